// The manual compi entry screen, headless: the grid of a day, typing with Enter, the messages, the
// save (the same file as varnello-cli compi set), the close question.
#include "index/ui/TfrmInputCompi.h"

#include "frame/TConfig.h"
#include "frame/ui/StringGrid.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "support/RaceFixtures.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

using namespace varnello;
using namespace varnello::test;

namespace {

// Races 1 (3 runners), 2 (10 runners with leftovers in entries 11-12) and 3 (2 runners, already
// typed) of 中山 on 2026/12/13, nothing typed in races 1 and 2.
std::string DayFile() {
    std::string race2 = MakeIndexRecord(RaceId{"20261213", "06", 2}, std::vector<IndexEntry>(12, {0, 0, 0}));
    race2.replace(16, 2, "10");
    race2.replace(46 + 10 * 7, 14, "09077010807711");
    return JoinLinesCrLf({MakeIndexRecord(RaceId{"20261213", "06", 1}, std::vector<IndexEntry>(3, {0, 0, 0})), race2,
                          MakeIndexRecord(RaceId{"20261213", "06", 3}, {{4, 81, 0}, {2, 66, 0}})});
}

struct Folder {
    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    ScriptedPrompter prompter;
    std::unique_ptr<TSisu> sisu;
    std::filesystem::path dayFile = dir / "NKNJRA" / "2026" / "1213.DAT";

    Folder() {
        WriteFile(
            dir / "Data" / "itemjra.dat",
            Utf8ToCp932("日刊コンピ指数,NKNJRA,手入力用データ,201604,0,NKN101\r\nABV指数,ABVJRA,x,201001,1,77\r\n"));
        WriteFile(dir / "Data" / "itemnan.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNNAN,手入力用データ,201604,0,NKN102\r\n"));
        WriteFile(dayFile, DayFile());
        sisu = std::make_unique<TSisu>(config, &prompter);
        sisu->LoadJraKinds();
        sisu->LoadNarKinds();
    }
};

// Types text into the current cell from the keyboard and presses Enter.
void TypeAndEnter(StringGrid* grid, const QString& text) {
    // The first key opens the editor, which takes the rest.
    QTest::keyClicks(grid, text.left(1));
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();                                  // the deferred messages
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid)); // ready for the next value
}

} // namespace

class InputCompiScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheDayAsAGridOfTwoRowsPerRace() {
        Folder f;
        TfrmInputCompi screen(f.config, *f.sisu, f.prompter);
        screen.SetSide(Side::NAR);
        QCOMPARE(screen.windowTitle(), QStringLiteral("日刊コンピ指数「南関東」指数入力"));
        screen.SetSide(Side::JRA);
        QCOMPARE(screen.windowTitle(), QStringLiteral("日刊コンピ指数「中央」指数入力"));
        screen.LoadDay(2026, 12, 13);
        StringGrid* g = screen.Grid();
        QCOMPARE(g->RowCount(), 1 + 3 * 2);
        QCOMPARE(screen.findChild<QLineEdit*>(QStringLiteral("edtKaisaibi"))->text(),
                 QStringLiteral("2026年 12月 13日（日）"));
        QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("lblRaceCount"))->text(), QStringLiteral("対象レース数：3"));
        const char* race3Top[] = {"2026/12/13", "中山", "3", "", "15:30", "2", "芝1600", "馬番", "4", "2", ""};
        for (int c = 0; c < 11; ++c)
            QCOMPARE(g->Cell(c, 5), QString::fromUtf8(race3Top[c]));
        QCOMPARE(g->Cell(TfrmInputCompi::ColRowTitle, 6), QStringLiteral("指数"));
        QCOMPARE(g->Cell(TfrmInputCompi::ColRank1, 6), QStringLiteral("81"));
        QCOMPARE(g->Cell(TfrmInputCompi::ColRunners, 6), QStringLiteral("2"));
        QCOMPARE(g->Cell(TfrmInputCompi::ColKeyDate, 6), QStringLiteral("20261213"));
        QCOMPARE(g->Cell(TfrmInputCompi::ColKeyCourse, 6), QStringLiteral("06"));
        QCOMPARE(g->Cell(TfrmInputCompi::ColKeyRace, 6), QStringLiteral("3"));
        for (int col : {TfrmInputCompi::ColDate, TfrmInputCompi::ColDataKind, TfrmInputCompi::ColRunners,
                        TfrmInputCompi::ColKeyDate, TfrmInputCompi::ColKeyCourse, TfrmInputCompi::ColKeyRace})
            QVERIFY(g->IsHiddenColumn(col));
        QCOMPARE(g->Row(), 1);
        QCOMPARE(g->Col(), int(TfrmInputCompi::ColRank1));
        QVERIFY(!screen.IsModified());
        QVERIFY(f.prompter.ShownTexts().empty());

        // A day without a file says so and shows no race.
        screen.LoadDay(2026, 12, 14);
        QCOMPARE(screen.RaceCount(), 0);
        QVERIFY(f.prompter.Saw(kCompiNoFileMessage));
    }

    void typingWithEnterSavesTheSameFileAsTheCli() {
        Folder screenFolder, cliFolder;
        TfrmInputCompi screen(screenFolder.config, *screenFolder.sisu, screenFolder.prompter);
        screen.SetSide(Side::JRA);
        screen.LoadDay(2026, 12, 13);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        StringGrid* g = screen.Grid();
        ScriptedPrompter& p = screenFolder.prompter;

        // Race 1, horse row: 2, 19 (refused: the cursor stays), 1, then the same horse twice.
        TypeAndEnter(g, QStringLiteral("2"));
        QCOMPARE(g->Col(), 9);
        TypeAndEnter(g, QStringLiteral("19"));
        QVERIFY(p.Saw(kCompiHorseRangeMessage));
        QCOMPARE(g->Cell(9, 1), QString());
        QCOMPARE(g->Col(), 9);
        TypeAndEnter(g, QStringLiteral("1"));
        TypeAndEnter(g, QStringLiteral("2"));
        QVERIFY(p.Saw(kCompiSameHorseMessage));
        QCOMPARE(g->Cell(10, 1), QStringLiteral("2")); // kept all the same
        // Rank 3 was the last runner: Enter went to rank 1 of the index row.
        QCOMPARE(g->Row(), 2);
        QCOMPARE(g->Col(), int(TfrmInputCompi::ColRank1));
        TypeAndEnter(g, QStringLiteral("39"));
        QVERIFY(p.Saw(kCompiValueRangeMessage));
        TypeAndEnter(g, QStringLiteral("80"));
        TypeAndEnter(g, QStringLiteral("85"));
        QVERIFY(p.Saw(kCompiAboveHigherRankMessage));
        TypeAndEnter(g, QStringLiteral("60"));
        QCOMPARE(g->Row(), 3);
        // Back to the horse of rank 3: 3 instead of the second 2.
        g->setCurrentCell(0, 10);
        TypeAndEnter(g, QStringLiteral("3"));
        QVERIFY(screen.IsModified());
        QCOMPARE(p.ShownTexts().size(), size_t(4));

        // Race 2 (10 runners): ranks past the runner count take no editor.
        g->setCurrentCell(2, TfrmInputCompi::ColRank1 + 10);
        QTest::keyClicks(g, QStringLiteral("5"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(g));
        QCOMPARE(g->Cell(TfrmInputCompi::ColRank1 + 10, 3), QStringLiteral("9"));

        // A real-time fetch writes a finishing position into race 3 before the save: it stays.
        std::string onDisk = ReadFile(screenFolder.dayFile);
        onDisk.replace(2 * 689 + 46 + 5, 2, "01");
        WriteFile(screenFolder.dayFile, onDisk);
        QVERIFY(screen.btnSaveClick());
        QVERIFY(p.Saw(kCompiSavedMessage));
        QVERIFY(!screen.IsModified());

        // The same entry through varnello-cli gives the same bytes.
        QProcess cli;
        cli.setProcessChannelMode(QProcess::MergedChannels);
        cli.start(QStringLiteral(VARNELLO_CLI_PATH),
                  {QStringLiteral("--data-dir"), QString::fromStdString(cliFolder.dir.Path().string()),
                   QStringLiteral("compi"), QStringLiteral("set"), QStringLiteral("--side"), QStringLiteral("jra"),
                   QStringLiteral("--date"), QStringLiteral("20261213"), QStringLiteral("--course"),
                   QStringLiteral("06"), QStringLiteral("--race"), QStringLiteral("1"), QStringLiteral("--horses"),
                   QStringLiteral("2,1,3"), QStringLiteral("--values"), QStringLiteral("80,85,60")});
        QVERIFY(cli.waitForFinished(30000));
        const QString output = QString::fromUtf8(cli.readAll());
        QVERIFY2(cli.exitCode() == 0, qPrintable(output));
        QVERIFY(output.contains(QString::fromUtf8(kCompiAboveHigherRankMessage)));
        std::string cliFile = ReadFile(cliFolder.dayFile);
        cliFile.replace(2 * 689 + 46 + 5, 2, "01");
        QVERIFY(ReadFile(screenFolder.dayFile) == cliFile);
        QVERIFY(ReadFile(screenFolder.dayFile) != DayFile());

        // A refused value saves nothing, even the values before it, and exits 1 with the warning.
        const std::string beforeRefusal = ReadFile(cliFolder.dayFile);
        QStringList args = cli.arguments();
        args[args.indexOf(QStringLiteral("80,85,60"))] = QStringLiteral("70,65,91");
        cli.start(QStringLiteral(VARNELLO_CLI_PATH), args);
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY(QString::fromUtf8(cli.readAll()).contains(QString::fromUtf8(kCompiValueRangeMessage)));
        QVERIFY(ReadFile(cliFolder.dayFile) == beforeRefusal);
    }

    void closeAsksWhenModified() {
        for (bool yes : {false, true}) {
            Folder f;
            auto* screen = new TfrmInputCompi(f.config, *f.sisu, f.prompter);
            screen->setAttribute(Qt::WA_DeleteOnClose);
            QPointer<TfrmInputCompi> alive(screen);
            screen->OpenDay(Side::JRA, 2026, 12, 13);
            screen->show();
            QVERIFY(screen->TypeIntoCell(TfrmInputCompi::ColRank1, 1, QStringLiteral("7")));
            f.prompter.QueueAnswer(yes);
            screen->btnCloseClick();
            QVERIFY(f.prompter.Saw(kCompiCloseQuestion));
            QTRY_VERIFY(alive.isNull());
            QCOMPARE(ReadFile(f.dayFile) == DayFile(), !yes);
        }
    }
};

QTEST_MAIN(InputCompiScreenTest)
#include "InputCompiScreenTest.moc"
