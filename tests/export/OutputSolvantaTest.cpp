// The dialog "Solvanta出力": settings in and out, the range warnings with their focus, a run with
// its memo, and a cancel pressed while the run works.
#include "export/ui/TfrmOutputSolvanta.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "frame/ui/VarnelloApplication.h"
#include "support/RaceFixtures.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace varnello;
using namespace varnello::test;

namespace {

// Three ABVJRA day files, for 2015-03-01 to 03-03, hold one two-runner record each. Solvanta
// output goes to solv below the temporary folder.
struct Fixture {
    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    TErrorLog log{dir / "logs", nullptr};
    ScriptedPrompter prompter;
    Fixture() {
        config.SolvantaDir = (dir / "solv").string();
        for (const char* day : {"0301", "0302", "0303"})
            WriteFile(dir / "ABVJRA/2015" / (std::string(day) + ".DAT"),
                      MakeIndexRecord({"2015" + std::string(day), "05", 1}, {{1, 60}, {2, 50}}) + "\r\n");
    }
};

} // namespace

class OutputSolvantaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsInAndOut();
    void rangeWarningsFocusTheirEdit();
    void runWritesAndLogs();
    void cancelDuringTheRun();
};

// Init fills the edits and checks from the config. Closing writes the edited end day and the
// cleared JRA check back into it.
void OutputSolvantaTest::settingsInAndOut() {
    Fixture f;
    f.config.SolvOutputYYYY1 = "2015";
    f.config.SolvOutputMM2 = "03";
    f.config.SolvOutputChkABVNAN = false;
    TfrmOutputSolvanta dialog(f.config, &f.log, f.prompter);
    dialog.Init();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Solvanta出力"));
    QCOMPARE(dialog.Edit(SolvantaField::StartYear)->text(), QStringLiteral("2015"));
    QCOMPARE(dialog.Edit(SolvantaField::EndMonth)->text(), QStringLiteral("03"));
    QVERIFY(dialog.JraCheck()->isChecked());
    QVERIFY(!dialog.NarCheck()->isChecked());
    QVERIFY(!dialog.CancelButton()->isEnabled());
    dialog.Edit(SolvantaField::EndDay)->setText(QStringLiteral("15"));
    dialog.JraCheck()->setChecked(false);
    dialog.CloseButton()->click();
    QCOMPARE(f.config.SolvOutputDD2, std::string("15"));
    QVERIFY(!f.config.SolvOutputChkABVJRA);
}

// The dialog is shown and exposed so the focus can be checked. A month given without a year gives
// one warning, moves focus to the year edit, and runs nothing.
void OutputSolvantaTest::rangeWarningsFocusTheirEdit() {
    Fixture f;
    TfrmOutputSolvanta dialog(f.config, &f.log, f.prompter);
    dialog.Init();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.Edit(SolvantaField::EndMonth)->setText(QStringLiteral("3"));
    dialog.StartButton()->click();
    QCOMPARE(f.prompter.ShownTexts().size(), size_t(1));
    QCOMPARE(f.prompter.ShownTexts()[0].kind, MessageKind::Warning);
    QCOMPARE(f.prompter.ShownTexts()[0].text, std::string("月を指定する場合は年の指定も必要です"));
    QCOMPARE(QApplication::focusWidget(), dialog.Edit(SolvantaField::EndYear));
    QVERIFY(dialog.Memo()->toPlainText().isEmpty()); // nothing ran
}

// Starting at 2015-03-02 with no end writes the days 0302 and 0303, two records. Afterwards the
// buttons are restored and no override cursor is left.
void OutputSolvantaTest::runWritesAndLogs() {
    Fixture f;
    TfrmOutputSolvanta dialog(f.config, &f.log, f.prompter);
    dialog.Init();
    dialog.Edit(SolvantaField::StartYear)->setText(QStringLiteral("2015"));
    dialog.Edit(SolvantaField::StartMonth)->setText(QStringLiteral("3"));
    dialog.Edit(SolvantaField::StartDay)->setText(QStringLiteral("2"));
    dialog.StartButton()->click();
    QCOMPARE(dialog.LastResult().result, 0);
    QCOMPARE(dialog.LastResult().records, 2);
    QCOMPARE(dialog.Memo()->toPlainText(),
             QStringLiteral("*** Solvanta出力開始 ***\nAB値（中央）20150302\nAB値（中央）20150303\n"
                            "*** Solvanta出力終了 ***\n"));
    QVERIFY(std::filesystem::exists(f.dir / "solv/db/JRA/ABV/2015/0303.DAT"));
    QVERIFY(dialog.StartButton()->isEnabled());
    QVERIFY(dialog.CloseButton()->isEnabled());
    QVERIFY(!dialog.CancelButton()->isEnabled());
    QVERIFY(!QGuiApplication::overrideCursor());
}

void OutputSolvantaTest::cancelDuringTheRun() {
    Fixture f;
    TfrmOutputSolvanta dialog(f.config, &f.log, f.prompter);
    dialog.Init();
    dialog.show();
    // The defaults are the opposite of what is expected, so the checks fail if the timer never
    // fires during the run.
    bool startEnabled = true, closeEnabled = true, cancelEnabled = false;
    // The first chance the run gives the window to take events: press "キャンセル", try to close.
    QTimer::singleShot(0, &dialog, [&] {
        startEnabled = dialog.StartButton()->isEnabled();
        closeEnabled = dialog.CloseButton()->isEnabled();
        cancelEnabled = dialog.CancelButton()->isEnabled();
        dialog.CancelButton()->click();
        dialog.close();
    });
    dialog.StartButton()->click();
    QVERIFY(!startEnabled);
    QVERIFY(!closeEnabled);
    QVERIFY(cancelEnabled);
    // The cancelled run reports -901 before all three days are written, and the close tried during
    // the run is refused.
    QCOMPARE(dialog.LastResult().result, -901);
    QVERIFY(dialog.LastResult().records < 3);
    QVERIFY(dialog.isVisible()); // not closed while the run was active
    QVERIFY(dialog.CancelButton()->isEnabled() == false);
}

// The application object is built before any widget the tests create.
int main(int argc, char** argv) {
    VarnelloApplication app(argc, argv);
    OutputSolvantaTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OutputSolvantaTest.moc"
