// The betting history screen, headless: opening it files the vote logs, a search fills the three
// grids, the curve and the breakdowns with the core's figures, the detail conditions filter, and
// the date checks warn.
#include "betting/ui/TfrmShushiKanri.h"

#include "HistoryFixtures.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "support/ScriptedPrompter.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

using namespace varnello;
using namespace varnello::test;

class HistoryScreenTest : public QObject {
    Q_OBJECT

    struct Screen {
        TempDir dir;
        ScriptedPrompter prompter;
        std::unique_ptr<TConfig> config;
        std::unique_ptr<TErrorLog> log;
        std::unique_ptr<TfrmShushiKanri> form;
        // more: writes further vote logs and payouts before the screen opens.
        explicit Screen(const std::function<void(const std::filesystem::path&)>& more = {}) {
            // 06R11 on 12/12: quinella box 1-2-3 x2 pays 1-3 870; a win on 5 x10 loses.
            // 44R03 (NAR) on 12/13: win on 4 x5 pays 310.
            VoteLine a;
            a.date = "20261212", a.type = 4, a.form = "2", a.masks = Masks({1, 2, 3}), a.units = 2;
            VoteLine b = a;
            b.type = 1, b.form = "0", b.masks = Masks({5}), b.units = 10;
            VoteLine n = a;
            n.tag = "NARGATELOG001", n.date = "20261213", n.course = "44", n.race = "03", n.type = 1, n.form = "0";
            n.masks = Masks({4}), n.units = 5;
            WriteVoteLog(dir.Path(), "ipat261212101500.log", {a.Text(), b.Text()});
            WriteVoteLog(dir.Path(), "nar261213101600.log", {n.Text()});
            WritePayoutDay(dir.Path(), "20261212", true, {HrRecord("20261212", "06", 11).Pay(4, 0, "0103", 870)});
            WritePayoutDay(dir.Path(), "20261213", false, {HrRecord("20261213", "44", 3).Pay(1, 0, "04", 310)});
            if (more) more(dir.Path());
            config = std::make_unique<TConfig>(dir.Path(), nullptr);
            log = std::make_unique<TErrorLog>(dir / "logs", nullptr);
            form = std::make_unique<TfrmShushiKanri>(*config, prompter, log.get());
            QSignalSpy filed(form.get(), &TfrmShushiKanri::WorkFinished);
            filed.wait(20000);
        }
        template <typename T> T* Find(const char* name) { return form->findChild<T*>(QString::fromUtf8(name)); }
        void Dates(const char* y1, const char* m1, const char* d1, bool range = false, const char* y2 = "",
                   const char* m2 = "", const char* d2 = "") {
            Find<QLineEdit>("edtYear1")->setText(QString::fromUtf8(y1));
            Find<QLineEdit>("edtMonth1")->setText(QString::fromUtf8(m1));
            Find<QLineEdit>("edtDay1")->setText(QString::fromUtf8(d1));
            Find<QCheckBox>("chkHaniShitei")->setChecked(range);
            Find<QLineEdit>("edtYear2")->setText(QString::fromUtf8(y2));
            Find<QLineEdit>("edtMonth2")->setText(QString::fromUtf8(m2));
            Find<QLineEdit>("edtDay2")->setText(QString::fromUtf8(d2));
        }
        bool Search() {
            QSignalSpy done(form.get(), &TfrmShushiKanri::WorkFinished);
            form->btnKensakuClick();
            if (!form->IsRunning()) return false;
            return done.wait(20000);
        }
        QString Cell(const char* grid, int row, int col) {
            QAbstractItemModel* m = Find<QTableView>(grid)->model();
            return m->data(m->index(row, col)).toString();
        }
    };

private Q_SLOTS:
    void OpeningFilesTheVoteLogsAndASearchFillsTheGrids() {
        Screen s;
        QVERIFY(!std::filesystem::exists(s.dir / "TohyoLog" / "ipat261212101500.log"));
        QVERIFY(std::filesystem::exists(s.dir / "TohyoLog" / "2026" / "12" / "sknar20261213.txt"));

        s.Dates("2026", "12", "12", true, "2026", "12", "13");
        QVERIFY(s.Search());
        QCOMPARE(s.Find<QTableView>("grdRace")->model()->rowCount(), 2);
        QCOMPARE(s.Cell("grdRace", 0, 0), QStringLiteral("2026/12/12"));
        QCOMPARE(s.Cell("grdRace", 0, 5), QStringLiteral("1,600"));
        QCOMPARE(s.Cell("grdRace", 0, 6), QStringLiteral("有"));
        QCOMPARE(s.Cell("grdRace", 0, 9), QStringLiteral("140"));
        QCOMPARE(s.Cell("grdRace", 1, 1), QStringLiteral("大井"));

        // The first race's bets: the win before the quinella box.
        QCOMPARE(s.Find<QTableView>("grdDetail")->model()->rowCount(), 2);
        QCOMPARE(s.Cell("grdDetail", 0, 3), QStringLiteral("単勝 05"));
        QCOMPARE(s.Cell("grdDetail", 0, 7), QStringLiteral("×"));
        QCOMPARE(s.Cell("grdDetail", 1, 7), QStringLiteral("○"));
        QCOMPARE(s.Cell("grdDetail", 1, 8), QStringLiteral("1,740"));
        s.form->ShowRace(1);
        QCOMPARE(s.Cell("grdDetail", 0, 8), QStringLiteral("1,550"));

        // Totals: stakes 2,100, payouts 3,290.
        const QStringList gokei = {QStringLiteral("2"),      QStringLiteral("2,100"), QStringLiteral("0"),
                                   QStringLiteral("2,100"),  QStringLiteral("3,290"), QStringLiteral("1,190"),
                                   QStringLiteral("100.0%"), QStringLiteral("156.7%")};
        for (int c = 0; c < gokei.size(); ++c)
            QCOMPARE(s.Cell("grdGokei", 0, c), gokei[c]);
        QCOMPARE(s.Find<QChartView>("chtProfit")->chart()->series().size(), 2);
        QCOMPARE(s.Find<QTableView>("grdByType")->model()->rowCount(), 2);
        QCOMPARE(s.Find<QTableView>("grdByCourse")->model()->rowCount(), 2);

        if (const QByteArray out = qgetenv("VARNELLO_SCREENSHOT_DIR"); !out.isEmpty()) {
            s.form->resize(1180, 720);
            s.form->grab().save(QString::fromUtf8(out) + QStringLiteral("/history.png"));
        }
    }

    // A history file or a payout file that cannot be read leaves its day's bets out of the totals:
    // the search logs it and says which days are missing.
    void FailuresAreLoggedAndTheDaysLeftOutNamed_data() {
        QTest::addColumn<QString>("unreadable"); // below the data folder; a folder takes its place
        QTest::addColumn<QString>("process");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("payout"); // of the other day only
        QTest::newRow("history file") << QStringLiteral("TohyoLog/2026/12/sknar20261213.txt")
                                      << QStringLiteral("投票履歴 - 投票履歴データ読込") << QStringLiteral("2026/12/13")
                                      << QStringLiteral("1,740");
        QTest::newRow("payout file") << QStringLiteral("db/JRA/HR/2026/1212.DAT")
                                     << QStringLiteral("ClassHaito - 払戻読込") << QStringLiteral("2026/12/12")
                                     << QStringLiteral("1,550");
    }
    void FailuresAreLoggedAndTheDaysLeftOutNamed() {
        QFETCH(QString, unreadable);
        QFETCH(QString, process);
        QFETCH(QString, day);
        QFETCH(QString, payout);
        // The window searches when it opens: a payout file is made unreadable before that, as the
        // judged lines would keep their payouts; the history file is filed by that first search.
        const bool payoutFile = unreadable.startsWith(QStringLiteral("db/"));
        auto spoil = [&](const std::filesystem::path& dir) {
            const std::filesystem::path path = dir / unreadable.toStdString();
            QVERIFY(std::filesystem::remove(path));
            std::filesystem::create_directories(path / "x");
        };
        Screen s([&](const std::filesystem::path& dir) {
            if (payoutFile) spoil(dir);
        });
        if (!payoutFile) spoil(s.dir.Path());
        s.Dates("2026", "12", "12", true, "2026", "12", "13");
        QVERIFY(s.Search());
        QCOMPARE(s.Cell("grdGokei", 0, 4), payout);
        const auto warning = std::find_if(s.prompter.ShownTexts().begin(), s.prompter.ShownTexts().end(),
                                          [](const auto& m) { return m.kind == MessageKind::Warning; });
        QVERIFY(warning != s.prompter.ShownTexts().end());
        const QString text = QString::fromStdString(warning->text);
        QVERIFY2(text.contains(QStringLiteral("次の日の投票は集計に含まれていません：") + day), qPrintable(text));
        QVERIFY2(text.contains(process), qPrintable(text));
        const QString log = QString::fromStdString(Cp932ToUtf8(ReadFile(s.log->Path())));
        QVERIFY2(log.contains(process), qPrintable(log));
    }

    // The first view searches the last month without a click; a race without payouts yet says
    // 未判定 instead of a loss and stays out of the curve; one judged day still draws a point; the
    // bet types list in the program's order.
    void OpeningSearchesTheLastMonthAndMarksUnjudgedRaces() {
        SetClockForTesting([] { return DateTime{Date{2026, 12, 14}, 18, 0, 0, 0}; });
        Screen s([](const std::filesystem::path& dir) {
            VoteLine w; // a wide box 1-2-3 on 12/14, whose payouts are not there yet
            w.date = "20261214", w.course = "06", w.race = "05", w.type = 5, w.form = "2", w.masks = Masks({1, 2, 3});
            w.units = 4;
            WriteVoteLog(dir, "ipat261214093000.log", {w.Text()});
        });
        SetClockForTesting({});
        QVERIFY(s.Find<QCheckBox>("chkHaniShitei")->isChecked());
        QCOMPARE(s.Find<QLineEdit>("edtMonth1")->text() + s.Find<QLineEdit>("edtDay1")->text(), QStringLiteral("1114"));
        QCOMPARE(s.Find<QLineEdit>("edtMonth2")->text() + s.Find<QLineEdit>("edtDay2")->text(), QStringLiteral("1214"));
        const QAbstractItemModel* races = s.Find<QTableView>("grdRace")->model();
        QCOMPARE(races->rowCount(), 3);
        QCOMPARE(s.Cell("grdRace", 2, 0), QStringLiteral("2026/12/14"));
        QCOMPARE(s.Cell("grdRace", 2, 9), QStringLiteral("未判定"));
        QCOMPARE(races->data(races->index(2, 9), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
        QCOMPARE(s.Cell("grdRace", 0, 9), QStringLiteral("140"));
        QVERIFY(s.prompter.ShownTexts().empty());
        // The breakdown by bet type: win, quinella, wide (code order, not the names' order).
        QCOMPARE(s.Cell("grdByType", 0, 0), QStringLiteral("単勝"));
        QCOMPARE(s.Cell("grdByType", 1, 0), QStringLiteral("馬連"));
        QCOMPARE(s.Cell("grdByType", 2, 0), QStringLiteral("ワイド"));
        // The curve: two judged days; the unjudged one adds no point.
        QChart* chart = s.Find<QChartView>("chtProfit")->chart();
        auto* profit = qobject_cast<QLineSeries*>(chart->series().value(0));
        QVERIFY(profit);
        QCOMPARE(profit->count(), 2);

        // JRA only: one judged day is one point, drawn as a mark.
        s.Find<QRadioButton>("radKensakuHohoShosai")->setChecked(true);
        s.Find<QComboBox>("cmbTohyoBasho")->setCurrentIndex(1);
        s.Dates("2026", "12", "12", true, "2026", "12", "14");
        QVERIFY(s.Search());
        QCOMPARE(races->rowCount(), 2);
        profit = qobject_cast<QLineSeries*>(chart->series().value(0));
        QVERIFY(profit);
        QCOMPARE(profit->count(), 1);
        QVERIFY(profit->pointsVisible());
    }

    void DetailConditionsFilterAndDateChecksWarn() {
        Screen s;
        auto* area = s.Find<QComboBox>("cmbTohyoBasho");
        QVERIFY(!area->isEnabled());
        s.Find<QRadioButton>("radKensakuHohoShosai")->setChecked(true);
        QVERIFY(area->isEnabled());
        area->setCurrentIndex(2);
        QCOMPARE(s.Find<QComboBox>("cmbJyoName")->count(), 5);
        s.Dates("2026", "", "");
        QVERIFY(s.Search());
        QCOMPARE(s.Find<QTableView>("grdRace")->model()->rowCount(), 1);
        QCOMPARE(s.Cell("grdGokei", 0, 7), QStringLiteral("310.0%"));

        area->setCurrentIndex(0);
        s.Find<QComboBox>("cmbShikibetsu")->setCurrentIndex(8); // trifecta: nothing
        QVERIFY(s.Search());
        QVERIFY(s.prompter.Saw("該当する投票履歴データがありません"));
        QCOMPARE(s.Find<QTableView>("grdRace")->model()->rowCount(), 0);

        s.prompter.Clear();
        s.Dates("2026", "2", "30");
        QVERIFY(!s.Search());
        QVERIFY(s.prompter.Saw("日付の値が不正です"));
        s.Dates("", "4", "");
        QVERIFY(!s.Search());
        QVERIFY(s.prompter.Saw("月を指定する場合は年の指定も必要です"));
    }
};

QTEST_MAIN(HistoryScreenTest)
#include "HistoryScreenTest.moc"
