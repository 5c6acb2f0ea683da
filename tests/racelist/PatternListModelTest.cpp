/*
 * Tests the table models of the pattern list. PatternListModel is filled from PatternListRows of a
 * loaded TPattern and shown through a sort proxy and a view. The generic RowTableModel is built
 * from RowColumn descriptions and columns are found by enum value through SectionOf and ColumnAt,
 * not by position. It either holds rows given to SetRows, writing check boxes into the held row,
 * or shows a list it is given, handing check boxes and edits to callbacks by row index and needing
 * Reset once the list grows.
 */
#include "racelist/ui/PatternListModel.h"

#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "racelist/PatternFile.h"
#include "racelist/TPattern.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QTableView>
#include <QtTest>

using namespace varnello;

namespace {

// Writes a pattern with only bet type, form and return rate set, creating any subfolder. The rate
// is given as decimal text and parsed to the four-decimal value the record holds.
void SavePattern(const test::TempDir& dir, const std::string& relative, int betType, int betForm,
                 const char* returnRate) {
    PatternRec p;
    p.betType = betType;
    p.betForm = betForm;
    p.returnRate = *ParseDecimal4(returnRate);
    std::filesystem::create_directories((dir / "Patterns" / relative).parent_path());
    QVERIFY(WritePatternFile(dir / "Patterns" / relative, p));
}

// Goes through the generic model interface, so the same helper reads the proxy and the source
// model.
QString Cell(const QAbstractItemModel& m, int row, int section, int role = Qt::DisplayRole) {
    return m.data(m.index(row, section), role).toString();
}

} // namespace

class PatternListModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsAndSortsThePatternList() {
        test::TempDir dir;
        SavePattern(dir, "b.DAT", 4, 2, "112.5");   // 馬連 BOX
        SavePattern(dir, "a.DAT", 8, 1, "95.0");    // ３連単 ﾌｫｰﾒｰｼｮﾝ
        SavePattern(dir, "sub/c.DAT", 1, 0, "9.5"); // 単勝
        TConfig config(dir.Path(), nullptr);
        TSisu sisu(config, nullptr);
        test::ScriptedPrompter prompter;
        TPattern patterns(dir.Path(), sisu, prompter, nullptr);
        QCOMPARE(patterns.LoadPatternList(), 3);

        PatternListModel model;
        model.SetRows(PatternListRows(patterns));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 4);
        // Sections are looked up by column enum, so the checks below hold whatever order the model
        // gives its columns.
        const int name = model.SectionOf(PatternListColumn::Name);
        const int type = model.SectionOf(PatternListColumn::BetType);
        const int form = model.SectionOf(PatternListColumn::BetForm);
        const int rate = model.SectionOf(PatternListColumn::ReturnRate);
        QCOMPARE(model.headerData(rate, Qt::Horizontal).toString(), QStringLiteral("回収率"));
        QCOMPARE(model.ColumnAt(type), PatternListColumn::BetType);
        // List order is the folder's, then its subfolders'.
        QCOMPARE(Cell(model, 0, name), QStringLiteral("a"));
        QCOMPARE(Cell(model, 0, type), QStringLiteral("３連単"));
        QCOMPARE(Cell(model, 0, form), QStringLiteral("ﾌｫｰﾒｰｼｮﾝ"));
        QCOMPARE(Cell(model, 2, name), QStringLiteral("sub/c"));
        QCOMPARE(model.RowAt(2).fileName, std::string("sub/c.DAT"));
        QVERIFY(model.data(model.index(0, rate), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);

        // Sorting goes by value, not by text: "9.5" comes before "95.0" and "112.5".
        RowSortProxy proxy;
        proxy.setSourceModel(&model);
        proxy.sort(rate, Qt::AscendingOrder);
        QCOMPARE(Cell(proxy, 0, rate), QStringLiteral("9.5"));
        QCOMPARE(Cell(proxy, 1, rate), QStringLiteral("95.0"));
        QCOMPARE(Cell(proxy, 2, rate), QStringLiteral("112.5"));
        // Pattern a has bet type 8, the largest of 8, 4 and 1, so it leads the descending sort.
        // mapToSource turns the proxy's first row into the model row whose name is read.
        proxy.sort(type, Qt::DescendingOrder);
        QCOMPARE(model.RowAt(proxy.mapToSource(proxy.index(0, 0)).row()).name, std::string("a"));

        // A new list replaces the rows; the view follows.
        QTableView view;
        view.setModel(&proxy);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Emptying the model must reach the proxy through the model's signals; nothing tells the
        // proxy directly.
        model.SetRows({});
        QCOMPARE(proxy.rowCount(), 0);
    }

    void checkBoxesWriteThroughToTheRows() {
        enum class Col { Pick = 0, Name = 2 }; // column 1 is kept in the row only
        struct Row {
            std::string name;
            bool picked = false;
        };
        using Column = RowColumn<Row, Col>;
        RowTableModel<Row, Col> model({
            Column(Col::Pick, QStringLiteral("選択"), [](const Row&) { return QString(); })
                .CheckBox([](const Row& r) { return std::optional<bool>(r.picked); },
                          [](Row& r, bool on) { r.picked = on; }),
            Column(Col::Name, QStringLiteral("名前"), [](const Row& r) { return QString::fromStdString(r.name); }),
        });
        model.SetRows({{"x", false}, {"y", true}});
        // Sections count positions in the column list, not enum values: Name, valued 2, is section
        // 1, and value 1, used by no column, has no section.
        QCOMPARE(model.SectionOf(Col::Name), 1);
        QCOMPARE(model.SectionOf(static_cast<Col>(1)), -1);
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable));
        QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Checked));
        // Checking row 0 goes through the column's setter into the held row; the name column has
        // no check box, so the same call there is refused.
        QVERIFY(model.setData(model.index(0, 0), static_cast<int>(Qt::Checked), Qt::CheckStateRole));
        QVERIFY(model.RowAt(0).picked);
        QVERIFY(!model.setData(model.index(0, 1), static_cast<int>(Qt::Checked), Qt::CheckStateRole));
    }

    // Rows that belong to a list: the model reads them as they are, numbers them, and hands check
    // boxes and typed values to the list, which may refuse a value.
    void listRowsAreShownAndEditedThroughTheList() {
        enum class Col { No, Pick, Stake };
        struct Row {
            bool picked = false;
            int stake = 0;
        };
        std::vector<Row> list{{false, 100}, {true, 200}};
        std::vector<std::pair<int, bool>> picks;
        using Column = RowColumn<Row, Col>;
        // Unlike CheckBox, CheckBoxAt and Edit receive a row index, and the callbacks here change
        // or record the list themselves rather than the model changing a row.
        RowTableModel<Row, Col> model(
            {
                Column::Numbered(Col::No, QStringLiteral("No.")),
                Column(Col::Pick, QStringLiteral("選択"), [](const Row&) { return QString(); })
                    .CheckBoxAt([](const Row& r) { return std::optional<bool>(r.picked); },
                                [&](int row, bool on) { picks.emplace_back(row, on); }),
                Column(Col::Stake, QStringLiteral("購入額"), [](const Row& r) { return QString::number(r.stake); })
                    .Edit([&](int row, const QVariant& v) {
                        bool ok = false;
                        const int yen = v.toString().toInt(&ok);
                        // A stake is refused unless it parses as a whole number divisible by 100,
                        // so 150 is rejected and 300 taken.
                        if (!ok || yen % 100 != 0) return false;
                        list[static_cast<size_t>(row)].stake = yen;
                        return true;
                    }),
            },
            list);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("2"));
        QCOMPARE(model.data(model.index(1, 1), Qt::CheckStateRole).toInt(), static_cast<int>(Qt::Checked));
        QCOMPARE(bool(model.flags(model.index(0, 2)) & Qt::ItemIsEditable), true);
        // Only a column with an Edit callback is editable; the numbered column is not.
        QCOMPARE(bool(model.flags(model.index(0, 0)) & Qt::ItemIsEditable), false);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A refused value leaves the list and shown text unchanged and emits no dataChanged; an
        // accepted one emits it once.
        QVERIFY(!model.setData(model.index(0, 2), QStringLiteral("150")));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("100"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(model.setData(model.index(0, 2), QStringLiteral("300")));
        QCOMPARE(list[0].stake, 300);
        QCOMPARE(changed.count(), 1);
        QVERIFY(model.setData(model.index(1, 1), static_cast<int>(Qt::Unchecked), Qt::CheckStateRole));
        // Unchecking row 1 only reaches the callback, which records the pair (1, false).
        QCOMPARE(picks, (std::vector<std::pair<int, bool>>{{1, false}}));

        // The list grows; the model shows it after a reset.
        list.push_back({false, 0});
        model.Reset();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("3"));
    }
};

// QTEST_MAIN builds the application object and runs each private slot as a test function.
QTEST_MAIN(PatternListModelTest)
#include "PatternListModelTest.moc"
