// The ui layer later screens build on: the date input dialog, the progress dialog, the string grid
// and the window lookup.
#include "frame/ui/QtPrompter.h"
#include "frame/ui/StringGrid.h"
#include "frame/ui/TfrmDateInput.h"
#include "frame/ui/TfrmProgress.h"
#include "frame/ui/WindowLookup.h"
#include "support/ScriptedPrompter.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace varnello;
using varnello::test::ScriptedPrompter;

// Qt Test runs these private slots in the order they are declared. The `_data` slot feeds its rows
// to the test slot of the same name, which reads them with QFETCH.
class UiWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dateInputChecksTheDate_data();
    void dateInputChecksTheDate();
    void dateInputFieldsAndPlace();
    void progressCancelFlagAndLayout();
    void progressCursorFollowsThePointer();
    void gridAddressesFixedAndBodyCells();
    void gridHiddenColumnsHtmlAndCheckBoxes();
    void gridMergedCells();
    void gridSortsBodyRowsByKeys();
    void windowLookupByNameAndCaption();
    void prompterBoxesHaveJapaneseButtons();
};

namespace {

// Answers the next modal box by clicking the button with this text; records what it showed.
struct BoxAnswer {
    // `click` is the button text to press. The other fields start empty and stay so if no message
    // box is active when the timer fires.
    explicit BoxAnswer(QString button) : click(std::move(button)) {}
    QString click;
    QString caption, text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Must be called just before the prompter call that shows the box. The zero-delay timer only
    // fires once that call spins the box's own modal event loop. The lambda captures `this`, so
    // the BoxAnswer must outlive the box.
    void Arm() {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            // All button texts are recorded in the box's order before any click. This lets a test
            // compare the full list, including the buttons it did not press.
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            // Clicks every button whose text matches. With no match nothing is clicked and the box
            // stays open.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == click) b->click();
        });
    }
};

} // namespace

// Only the leap-day row is accepted, which is why the test compares any accepted date with
// 2024-02-29. 2023 is not a leap year, and month 13 is out of range.
void UiWidgetsTest::dateInputChecksTheDate_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("2023/02/29 does not exist") << QStringLiteral("20230229") << false;
    QTest::newRow("2024/02/29 leap day") << QStringLiteral("20240229") << true;
    QTest::newRow("month 13") << QStringLiteral("20241301") << false;
    QTest::newRow("letters read as 0") << QStringLiteral("2024ab01") << false;
}

// Each row builds its own prompter and dialog. `Saw` and `ShownTexts` therefore hold only this
// row's messages, and `front()` is the warning that the OK click raised.
void UiWidgetsTest::dateInputChecksTheDate() {
    QFETCH(QString, date);
    QFETCH(bool, accepted);
    ScriptedPrompter prompter;
    TfrmDateInput dialog(prompter);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("日付入力"));
    dialog.SetDateText(date);
    dialog.show();
    dialog.OkButton()->click();
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(prompter.Saw("入力された日付が不正です"), !accepted);
    if (!accepted) {
        // A rejected date shows its message with the Warning kind.
        QCOMPARE(prompter.ShownTexts().front().kind, MessageKind::Warning);
    } else {
        QCOMPARE(dialog.GetDate(), (Date{2024, 2, 29}));
    }
}

// An eight-character text is split 4/2/2, so "20240307" gives "2024", "03" and "07" with the
// leading zeros kept.
void UiWidgetsTest::dateInputFieldsAndPlace() {
    ScriptedPrompter prompter;
    TfrmDateInput dialog(prompter);
    dialog.SetDateText(QStringLiteral("20240307"));
    QCOMPARE(dialog.YearEdit()->text(), QStringLiteral("2024"));
    QCOMPARE(dialog.MonthEdit()->text(), QStringLiteral("03"));
    QCOMPARE(dialog.DayEdit()->text(), QStringLiteral("07"));
    dialog.SetDateText(QStringLiteral("2024037")); // any other length clears the fields
    QVERIFY(dialog.YearEdit()->text().isEmpty() && dialog.MonthEdit()->text().isEmpty() &&
            dialog.DayEdit()->text().isEmpty());
    dialog.show();
    // The place selector stays hidden until `ShowPlaceSelector` is called. It then offers two
    // entries, with the JRA side chosen first.
    QVERIFY(!dialog.PlaceSelector()->isVisible());
    dialog.ShowPlaceSelector();
    QVERIFY(dialog.PlaceSelector()->isVisible());
    QCOMPARE(dialog.PlaceSelector()->count(), 2);
    QVERIFY(dialog.IsJRASelected());
    dialog.PlaceSelector()->setCurrentText(QStringLiteral("南関東"));
    QVERIFY(!dialog.IsJRASelected());
    dialog.SetPrompt(QStringLiteral("開催日付・場所を指定して下さい"));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblMessage"))->text(),
             QStringLiteral("開催日付・場所を指定して下さい"));
}

// Passing all three flags shows the bar, the cancel button and the total-count label, puts the
// message at y 28 and starts the mouse timer.
void UiWidgetsTest::progressCancelFlagAndLayout() {
    QWidget owner;
    TfrmProgress progress(&owner);
    QCOMPARE(progress.windowTitle(), QStringLiteral("処理中"));
    progress.StartProgress(QStringLiteral("読込中"), true, true, true);
    QVERIFY(progress.isVisible());
    QCOMPARE(progress.MessageLabel()->y(), 28);
    QVERIFY(progress.Bar()->isVisible() && progress.CancelButton()->isVisible() &&
            progress.TotalCountLabel()->isVisible());
    QVERIFY(progress.MouseTimerActive());
    progress.Bar()->setMaximum(10);
    // `StepProgress` adds to the bar rather than setting it: 3 then 2 gives 5 on the bar and "5"
    // on the read-count label.
    progress.StepProgress(3);
    progress.StepProgress(2);
    QCOMPARE(progress.Bar()->value(), 5);
    QCOMPARE(progress.ReadCountLabel()->text(), QStringLiteral("5"));
    QVERIFY(!progress.ProgressCancelled());
    progress.CancelButton()->click();
    QVERIFY(progress.ProgressCancelled());
    // A new run starts uncancelled; without bar and button the message sits lower, no timer.
    progress.StartProgress(QStringLiteral("キャッシュファイル削除中"));
    QVERIFY(!progress.ProgressCancelled());
    QCOMPARE(progress.Bar()->value(), 0);
    QCOMPARE(progress.MessageLabel()->y(), 52);
    QVERIFY(!progress.CancelButton()->isVisible() && !progress.Bar()->isVisible());
    QVERIFY(!progress.MouseTimerActive());
    // With no arguments the default waiting message is shown.
    progress.StartProgress();
    QCOMPARE(progress.MessageLabel()->text(), QStringLiteral("しばらくお待ち下さい"));
}

void UiWidgetsTest::progressCursorFollowsThePointer() {
    QWidget owner;
    TfrmProgress progress(&owner);
    progress.StartProgress(QStringLiteral("x"), false, false, true);
    // `frameGeometry` includes the window frame, so the test checks against the outer edge.
    const QRect r = progress.frameGeometry();
    progress.UpdateCursorFor(r.topLeft()); // the edge counts as inside
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    // One pixel past the right edge: x plus width plus 1 lies outside, so the wait cursor returns.
    progress.UpdateCursorFor(r.topLeft() + QPoint(r.width() + 1, 0));
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    progress.close(); // stops the timer and gives the normal pointer back
    QVERIFY(!progress.MouseTimerActive());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// Cells are addressed as (column, row). Grid row 0 is the fixed title row shown in the horizontal
// header, so grid row r maps to table row r−1. `RowCount` 4 is one title row plus three body rows.
void UiWidgetsTest::gridAddressesFixedAndBodyCells() {
    StringGrid grid;
    grid.SetColCount(3);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    grid.SetRowCount(4);
    QCOMPARE(grid.RowCount(), 4);
    grid.SetCell(1, 0, QStringLiteral("馬名"));
    grid.SetCell(1, 1, QStringLiteral("first"));
    grid.SetCell(2, 3, QStringLiteral("last"));
    QCOMPARE(grid.Cell(1, 0), QStringLiteral("馬名"));
    // The title written at (1, 0) appears as the header text of column 1.
    QCOMPARE(grid.horizontalHeaderItem(1)->text(), QStringLiteral("馬名")); // row 0 is the title row
    // Body row 1 is table row 0.
    QCOMPARE(grid.item(0, 1)->text(), QStringLiteral("first"));
    QCOMPARE(grid.Cell(2, 3), QStringLiteral("last"));
    QCOMPARE(grid.Cell(0, 2), QString());
    QVERIFY(grid.IsFixedCell(0, 2) && grid.IsFixedCell(2, 0) && !grid.IsFixedCell(1, 1));
    grid.SetCell(0, 1, QStringLiteral("1"));
    QVERIFY(!(grid.item(0, 0)->flags() & Qt::ItemIsSelectable)); // fixed column
    // Writing at row 5 grows the grid to 6 rows, that is, row index plus one.
    grid.SetCell(1, 5, QStringLiteral("grows"));                 // writing past the end adds rows
    QCOMPARE(grid.RowCount(), 6);
    // Taking the fixed row away keeps the titles as the first row.
    grid.SetFixedRows(0);
    QCOMPARE(grid.RowCount(), 6);
    QCOMPARE(grid.Cell(1, 0), QStringLiteral("馬名"));
    QCOMPARE(grid.Cell(1, 1), QStringLiteral("first"));
    grid.SetFixedRows(1);
    QCOMPARE(grid.Cell(1, 0), QStringLiteral("馬名"));
    QCOMPARE(grid.Cell(1, 5), QStringLiteral("grows"));
    // `ClearBody(2)` leaves two empty body rows under the kept title row, giving a row count of 3.
    grid.ClearBody(2);
    QCOMPARE(grid.RowCount(), 3);
    QCOMPARE(grid.Cell(1, 1), QString());
    QCOMPARE(grid.Cell(1, 0), QStringLiteral("馬名"));
}

// A column width of 0 hides the column, and any later non-zero width shows it again with that
// width.
void UiWidgetsTest::gridHiddenColumnsHtmlAndCheckBoxes() {
    StringGrid grid;
    grid.SetColCount(4);
    grid.SetFixedRows(1);
    grid.SetRowCount(3);
    grid.SetColWidth(2, 0);
    QVERIFY(grid.IsHiddenColumn(2));
    QCOMPARE(grid.ColWidth(2), 0);
    grid.SetColWidth(2, 50);
    QVERIFY(!grid.IsHiddenColumn(2));
    QCOMPARE(grid.ColWidth(2), 50);

    // Only `SetHtmlCell` marks a cell as markup.
    grid.SetHtmlCell(1, 1, QStringLiteral("<font color=\"red\">◎</font>"));
    grid.SetCell(1, 2, QStringLiteral("1-2"));
    QVERIFY(grid.IsHtmlCell(1, 1));
    QVERIFY(!grid.IsHtmlCell(1, 2));
    // Data that looks like markup stays text, in cells and titles alike.
    grid.SetCell(2, 1, QStringLiteral("<h1>XSS</h1>"));
    QVERIFY(!grid.IsHtmlCell(2, 1));
    QCOMPARE(grid.Cell(2, 1), QStringLiteral("<h1>XSS</h1>"));
    grid.SetCell(3, 0, QStringLiteral("<font color=red size=7>X"));
    QCOMPARE(grid.horizontalHeaderItem(3)->text(), QStringLiteral("<font color=red size=7>X"));
    // Marking (1, 1) as markup again shows that a later `SetCell` clears the mark.
    grid.SetHtmlCell(1, 1, QStringLiteral("①"));
    grid.SetCell(1, 1, QStringLiteral("<b>x</b>")); // a later plain text is text again
    QVERIFY(!grid.IsHtmlCell(1, 1));

    // The spy records `CheckBoxClick` as (column, row, checked).
    QSignalSpy clicks(&grid, &StringGrid::CheckBoxClick);
    grid.AddCheckBox(0, 2, true);
    QVERIFY(grid.HasCheckBox(0, 2) && grid.IsChecked(0, 2));
    QVERIFY(!grid.HasCheckBox(0, 1));
    QCOMPARE(clicks.count(), 0);                   // setting by program is no click
    // Grid cell (0, 2) is table item (1, 0), because body row 2 sits one table row up.
    grid.item(1, 0)->setCheckState(Qt::Unchecked); // what a user's click does
    QCOMPARE(clicks.count(), 1);
    // The signal carries grid addresses, not table ones: column 0, row 2, now unchecked.
    QCOMPARE(clicks.front().at(0).toInt(), 0);
    QCOMPARE(clicks.front().at(1).toInt(), 2);
    QCOMPARE(clicks.front().at(2).toBool(), false);
    grid.SetCell(0, 2, QStringLiteral("text change")); // text changes are no click either
    QCOMPARE(clicks.count(), 1);
    grid.RemoveCheckBox(0, 2);
    QVERIFY(!grid.HasCheckBox(0, 2));
}

// Two fixed title rows are not used here, so body row 1 is table row 0.
void UiWidgetsTest::gridMergedCells() {
    StringGrid grid;
    grid.SetColCount(3);
    grid.SetFixedRows(1);
    grid.SetRowCount(4);
    // `MergeCells(0, 1, 1, 2)` spans one column and two rows from grid (0, 1). That shows as a row
    // span of 2 at table (0, 0).
    grid.MergeCells(0, 1, 1, 2);
    QVERIFY(grid.IsMergedCell(0, 1));
    QCOMPARE(grid.rowSpan(0, 0), 2);
    // A merge that starts on the title row is ignored.
    grid.MergeCells(1, 0, 2, 1); // the title row is not merged
    QVERIFY(!grid.IsMergedCell(1, 0));
    grid.SplitCells(0, 1);
    QVERIFY(!grid.IsMergedCell(0, 1));
}

// Rows 0 and 1 are both fixed and keep their place through every sort. Only rows 2 to 5 move.
void UiWidgetsTest::gridSortsBodyRowsByKeys() {
    StringGrid grid;
    grid.SetColCount(3);
    grid.SetFixedRows(2); // a second fixed row stays on top as well
    grid.SetRowCount(6);
    grid.SetCell(0, 0, QStringLiteral("title"));
    grid.SetCell(0, 1, QStringLiteral("sub title"));
    const QStringList names{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("b")};
    const QStringList odds{QStringLiteral("10.5"), QStringLiteral("2.1"), QStringLiteral("100"), QStringLiteral("2.1")};
    for (int i = 0; i < 4; ++i) {
        grid.SetCell(0, i + 2, names[i]);
        grid.SetCell(1, i + 2, odds[i]);
    }
    grid.AddCheckBox(2, 2, true); // cell attributes travel with their row
    auto column = [&](int col) {
        QStringList out;
        for (int r = 2; r < grid.RowCount(); ++r)
            out << grid.Cell(col, r);
        return out;
    };
    // The odds sort by value: 2.1 (a), 2.1 (b), 10.5 (c), 100 (d). The tie keeps a before b, and
    // "100" sorts after "10.5" rather than by text.
    grid.SortByColumn(1); // numbers by value, ties keep their order
    QCOMPARE(column(0),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    QCOMPARE(grid.Cell(0, 0), QStringLiteral("title"));
    QCOMPARE(grid.Cell(0, 1), QStringLiteral("sub title"));
    // The check box added on row 2 belongs to "c", so it follows "c" to row 4.
    QVERIFY(grid.IsChecked(2, 4)); // "c" moved from row 2 to row 4
    grid.SortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(column(0),
             (QStringList{QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    // Sort keys win over the text.
    for (int r = 2; r < 6; ++r)
        grid.SetSortKey(0, r, grid.Cell(0, r) == QStringLiteral("b") ? 0 : 1);
    // "b" has key 0 and every other row key 1, so "b" goes first whatever its text.
    grid.SortByColumn(0);
    QCOMPARE(grid.Cell(0, 2), QStringLiteral("b"));
    // A caller's compare gets the row numbers of the grid.
    grid.SortRows([&](int a, int b) { return grid.Cell(0, a) < grid.Cell(0, b); });
    QCOMPARE(column(0),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

// The lookup functions take no window argument, yet they find the screens added to this frame's
// MDI area. They match on object name or window title.
void UiWidgetsTest::windowLookupByNameAndCaption() {
    QMainWindow frame;
    auto* area = new QMdiArea(&frame);
    frame.setCentralWidget(area);
    auto addScreen = [&](const char* name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        w->setWindowTitle(caption);
        area->addSubWindow(w)->show();
        return w;
    };
    QWidget* jra = addScreen("frmKaisaibi", QStringLiteral("中央開催日選択"));
    QWidget* nar = addScreen("frmKaisaibi2", QStringLiteral("南関東開催日選択"));
    frame.show();
    QVERIFY(FindFormByName(QStringLiteral("frmKaisaibi2")));
    QVERIFY(!FindFormByName(QStringLiteral("frmSimulation")));
    QVERIFY(FindFormByCaption(QStringLiteral("中央開催日選択")));
    QVERIFY(!FindFormByCaption(QStringLiteral("レース検索")));
    // "nar" is activated first, so the change that `ShowFormByCaption` makes can be seen.
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(nar->parentWidget()));
    ShowFormByCaption(QStringLiteral("中央開催日選択"));
    QCOMPARE(area->activeSubWindow()->widget(), jra);
    ShowFormByCaption(QStringLiteral("none")); // nothing happens
    QCOMPARE(area->activeSubWindow()->widget(), jra);
    // Deleting the subwindow, not just its widget, removes the screen from the lookup.
    delete nar->parentWidget();
    QVERIFY(!FindFormByName(QStringLiteral("frmKaisaibi2")));
}

// Each BoxAnswer is armed right before the call that shows the box. The prompter blocks until the
// timer's click closes it.
void UiWidgetsTest::prompterBoxesHaveJapaneseButtons() {
    QtPrompter prompter;
    BoxAnswer yes(QStringLiteral("はい(&Y)"));
    yes.Arm();
    // A Confirmation question gets the 確認 caption, the question icon and はい/いいえ buttons. Pressing
    // はい returns true.
    QVERIFY(prompter.AskYesNo(MessageKind::Confirmation, "よろしいですか？"));
    QCOMPARE(yes.buttons, (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
    QCOMPARE(yes.caption, QStringLiteral("確認"));
    QCOMPARE(yes.text, QStringLiteral("よろしいですか？"));
    QCOMPARE(yes.icon, QMessageBox::Question);

    BoxAnswer no(QStringLiteral("いいえ(&N)"));
    no.Arm();
    // Pressing いいえ returns false.
    QVERIFY(!prompter.AskYesNo(MessageKind::Information, "x"));

    BoxAnswer cancel(QStringLiteral("キャンセル"));
    cancel.Arm();
    // Cancel in an OK/Cancel box returns false.
    QVERIFY(!prompter.AskOkCancel(MessageKind::Warning, "x"));
    QCOMPARE(cancel.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("キャンセル")}));

    BoxAnswer ok(QStringLiteral("OK"));
    ok.Arm();
    // An error box has the エラー caption, the critical icon and a single OK button.
    prompter.Error("ファイルがありません");
    QCOMPARE(ok.caption, QStringLiteral("エラー"));
    QCOMPARE(ok.icon, QMessageBox::Critical);
    QCOMPARE(ok.buttons, QStringList{QStringLiteral("OK")});
}

// QTEST_MAIN creates the QApplication that the widgets need. The moc include follows because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(UiWidgetsTest)
#include "UiWidgetsTest.moc"
