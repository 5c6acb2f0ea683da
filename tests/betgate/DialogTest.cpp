// The confirmation dialog, drawn headless.
#include "BetPara.h"
#include "BetgateTestSupport.h"
#include "Clock.h"
#include "Options.h"
#include "TfrmInfo.h"
#include "UserInterface.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace betgate;
using betgate::test::HostRecord;

namespace {

// Builds the JSON reply the dialog reads. Each record is converted with its own index, its first
// character is replaced by the matching status character, and the list goes under "nb" with erc
// "000".
std::string Echo(const std::vector<std::string>& records, const std::string& statuses) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < records.size(); ++i) {
        std::string out;
        ConvertBetPara(static_cast<int>(i), records[i], out);
        out[0] = statuses[i];
        list.push_back(out);
    }
    return nlohmann::json{{"erc", "000"}, {"nb", list}}.dump();
}

std::string Text(QTableWidget* grid, int row, int column) {
    return grid->item(row, column)->text().toStdString();
}

// The clock is fixed so the converted records come out the same each run. The three bets are a
// single, a 3連単 formation with 2 units, and a multi wheel with 1 unit.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { SetClockForTesting(LocalTime{2024, 5, 10, 9, 30, 0}); }
    void TearDown() override { SetClockForTesting(std::nullopt); }
    const std::vector<std::string> bets = {
        HostRecord("05", "12", "05", "11", '0', '1', {5}, {}, {}, 2),
        HostRecord("05", "12", "06", "10", '1', '8', {1}, {2, 3}, {2, 3, 4}, 2),
        HostRecord("05", "12", "09", "01", '3', '6', {2}, {}, {5, 7}, 1, '1'),
    };
};

TEST_F(DialogTest, ShowsEachEchoedBetAndTheTotalOfTheAcceptedOnes) {
    TfrmInfo form;
    form.PrepareNormal();
    // With statuses "142", the rows marked '1' and '4' count toward the total. The '4' row is
    // shown as "同消". The '2' row is left out and is the single error counted.
    ASSERT_EQ(form.SetKaime(Echo(bets, "142")), 0);
    QTableWidget* grid = form.findChild<QTableWidget*>(QStringLiteral("gridKaime2"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text().toStdString(), "買い目");
    EXPECT_TRUE(grid->isColumnHidden(1));
    EXPECT_EQ(grid->columnWidth(4), 272);
    EXPECT_EQ(Text(grid, 0, 2), "東京");
    EXPECT_EQ(Text(grid, 0, 4), "単勝  5");
    EXPECT_EQ(Text(grid, 1, 1), "同消");
    EXPECT_EQ(Text(grid, 1, 4), "3連単 ﾌｫｰﾒｰｼｮﾝ 1>2,3>2,3,4");
    EXPECT_EQ(Text(grid, 1, 5), "200");
    EXPECT_EQ(Text(grid, 2, 2), "阪神");
    EXPECT_EQ(Text(grid, 2, 4), "馬単 流しマルチ 2>5,7");
    EXPECT_TRUE(grid->item(0, 5)->textAlignment() & Qt::AlignRight);
    // 200 yen single + 4 points x 200 yen; the closed wheel is left out.
    EXPECT_EQ(form.Kaime().GokeiKingaku, 1000);
    EXPECT_EQ(form.Kaime().ErrorCount, 1);
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblGokei"))->text().toStdString(), "1,000円");
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblMessage"))->text().toStdString(),
              "上記内容でよろしければ投票を実行してください");
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("btnOK"))->text().toStdString(), "投票実行");
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("btnOK"))->isHidden());
}

// A vote to a service on this machine is practice, and the confirmation says so; the real service
// (or an address that only looks local) gets the plain dialog.
TEST_F(DialogTest, ConfirmationSaysWhenTheServiceIsPractice) {
    // Only an https address whose host is a loopback name or address counts as practice.
    // "127.0.0.1.example.com" is not loopback, and the plain http address is skipped before any
    // form is built.
    const struct {
        const char* url;
        bool practice;
    } cases[] = {{"https://127.0.0.1:4443", true},
                 {"https://localhost/ipat", true},
                 {"https://[::1]:8443", true},
                 {"https://www.ipat.jra.go.jp", false},
                 {"https://127.0.0.1.example.com", false},
                 {"http://127.0.0.1:80", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsLocalServiceAddress(c.url), c.practice) << c.url;
        if (!IsHttpsAddress(c.url)) continue;
        // A form built after SetHostOptions reflects the address in its title and in lblPractice.
        ASSERT_EQ(SetHostOptions(c.url, nullptr, nullptr), 0) << c.url;
        TfrmInfo form;
        EXPECT_EQ(form.windowTitle().contains(QStringLiteral("練習")), c.practice) << c.url;
        EXPECT_EQ(!form.findChild<QLabel*>(QStringLiteral("lblPractice"))->isHidden(), c.practice) << c.url;
    }
    // The empty address is restored so that forms in later tests get the plain dialog.
    SetHostOptions("", nullptr, nullptr);
}

TEST_F(DialogTest, NothingAcceptedLeavesOnlyCancel) {
    TfrmInfo form;
    form.PrepareNormal();
    // With every row marked '2', nothing is accepted: OK and the total group are hidden, only
    // Cancel stays visible, and the closed-vote warning is set.
    ASSERT_EQ(form.SetKaime(Echo(bets, "222")), 0);
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblMessage"))->text().toStdString(), "有効な買い目がありません");
    EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("btnOK"))->isHidden());
    EXPECT_TRUE(form.findChild<QGroupBox*>(QStringLiteral("grpGokei"))->isHidden());
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("btnCancel"))->isHidden());
    EXPECT_TRUE(form.Kaime().ClosedVoteWarning);
    // SetKaime returns -900 for an empty list, for text that is not JSON, and for a record too
    // short to parse.
    EXPECT_EQ(form.SetKaime("{\"erc\":\"000\",\"nb\":[]}"), -900);
    EXPECT_EQ(form.SetKaime("not json"), -900);
    EXPECT_EQ(form.SetKaime("{\"erc\":\"000\",\"nb\":[\"12345\"]}"), -900);
}

TEST_F(DialogTest, Win5Layout) {
    TfrmInfo form;
    form.PrepareWin5();
    std::string core;
    for (int leg = 0; leg < 5; ++leg)
        core += leg == 0 ? "110000000000000000" : "100000000000000000";
    std::string record;
    // The first leg has horses 1 and 2 and the others have horse 1, so there are 2 points. With 3
    // units, each point costs 300 and the total is 600.
    ConvertWin5Para(0, core + "0003", record);
    ASSERT_EQ(form.SetWin5Kaime(nlohmann::json{{"erc", "000"}, {"gnb", {record}}}.dump()), 0);
    QTableWidget* grid = form.gridKaime2;
    ASSERT_EQ(grid->columnCount(), 4);
    EXPECT_EQ(Text(grid, 0, 2), "[1,2]-[1]-[1]-[1]-[1]");
    EXPECT_EQ(form.Kaime().GokeiKingaku, 600);
}

TEST_F(DialogTest, UserAnswersThroughTheButtons) {
    auto ui = MakeUserInterface(nullptr);
    KaimeConfirmation kaime;
    kaime.PrepareNormal();
    ASSERT_EQ(kaime.SetKaime(Echo(bets, "111")), 0);

    // The click is queued on a zero-delay timer, so it fires inside the event loop that
    // ConfirmKaime runs while the dialog is open, and it finds that dialog among the visible
    // top-level widgets.
    auto press = [](const char* button) {
        QTimer::singleShot(0, [button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TfrmInfo*>(w); form && form->isVisible())
                    form->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
    };
    press("btnCancel");
    EXPECT_FALSE(ui->ConfirmKaime(kaime, false, 0));
    press("btnOK");
    EXPECT_TRUE(ui->ConfirmKaime(kaime, false, 0));
    // Automatic mode confirms by itself after the pause; cancel does nothing there.
    kaime.bolAutoMode = true;
    press("btnCancel");
    EXPECT_TRUE(ui->ConfirmKaime(kaime, true, 20));
}

} // namespace

int main(int argc, char** argv) {
    // Unless a platform is already set, the offscreen one lets the widgets be built without a
    // display; the QApplication must exist before any form is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
