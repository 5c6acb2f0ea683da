/*
 * The betting screen: it keeps a list of bet rows in m_list (from a hand-off, a saved file or
 * added rows) and shows it through a table model built over those rows, where the stake can be
 * edited and the selection check decides which rows count. Every change to m_list is followed by a
 * model Reset (the row count changed) or Refresh (same rows), and then by CalcTotal or ShowTotals.
 * The buttons spread funds over the selected rows, extract rows by odds, fetch odds, print, save,
 * load, query the balance and send the vote, mostly through callbacks held in the screen context
 * m_c. BusyWhile disables widgets around blocking calls. TfrmUwagakiKakunin is the dialog that
 * answers 1, 2 or 3 when a saved file is overwritten or a load meets a non-empty list.
 */
#include "betting/ui/TfrmTohyo.h"

#include "betting/THaibun.h"
#include "betting/TKaimeSave.h"
#include "betting/ui/TfraChushutsuJoken.h"
#include "frame/CodeTables.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "frame/ui/KeepInFront.h"
#include "frame/ui/TfrmProgress.h"
#include "platform/FileIo.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"
#include "racelist/RaceListBuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

#include <charconv>
#include <filesystem>

namespace varnello {

namespace {

// QString::fromStdString reads the bytes as UTF-8, and S below writes UTF-8 back, so texts
// round-trip between the core's std::string and Qt.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// The trimmed text is parsed as a 64-bit integer; empty, non-numeric or overflowing text gives 0,
// so callers cannot tell a typed 0 from bad input. For example " 500 " gives 500 and "12a" gives
// 0.
int64_t IntOf(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Column widths: key n of "FormTohyoColWidths<n>" for grid column n (0-7); key 12 holds the odds
// column 8 and keys 8-11 the columns 9-12.
int WidthKeyOfColumn(int column) {
    // Worked mapping: column 3 gives key 3, column 8 gives key 12, column 9 gives key 8, and
    // column 12 gives key 11. Reading and saving both go through this function, so the keys stay
    // stable.
    if (column <= 7) return column;
    if (column == kTohyoColOdds) return 12;
    return column - 1;
}
// Indexed by key, not by column: kDefaultWidths[12] = 62 is the odds column's default, and
// kDefaultWidths[8] = 38 belongs to column 9.
constexpr int kDefaultWidths[kTohyoShownColumns] = {48, 32, 320, 46, 46, 22, 46, 260, 38, 62, 62, 62, 62}; // by key

// Disables a widget and shows the hourglass until the scope ends, on every way out. The screen (the
// first widget's window in the MDI area) stays the active one meanwhile and afterwards.
class BusyWhile {
public:
    // m_front is declared first, so it is built before any widget is disabled. It is given the
    // last widget of the list: in Tohyo that is the screen itself. Null entries are skipped. Each
    // instance pushes exactly one override cursor, so nested instances restore in balance.
    explicit BusyWhile(std::vector<QWidget*> widgets)
        : m_front(widgets.empty() ? nullptr : widgets.back()), m_widgets(widgets.begin(), widgets.end()) {
        for (auto& w : m_widgets)
            if (w) w->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyWhile() {
        QApplication::restoreOverrideCursor();
        // The widgets are held as QPointer, so a widget deleted while busy is null here and is not
        // touched.
        for (auto& w : m_widgets)
            if (w) w->setEnabled(true);
    }
    // Not copyable, so the cursor is restored and the widgets re-enabled exactly once per scope.
    BusyWhile(const BusyWhile&) = delete;
    BusyWhile& operator=(const BusyWhile&) = delete;

private:
    KeepInFront m_front; // made first, undone last: after the widgets are enabled again
    std::vector<QPointer<QWidget>> m_widgets;
};

// "購入額": a positive-integer editor of at most 7 characters.
class StakeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Only the stake column gets the custom editor; the other columns keep the default editor.
        if (index.column() != kTohyoColStake) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("edtStake"));
        // Seven digits cap the typed stake at 9,999,999. The validator accepts only digits, so
        // minus signs and decimals cannot be typed, but an empty text passes and the stake edit
        // handler takes it as 0.
        e->setMaxLength(7);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        return e;
    }
};

// Prints a document page by page with the title at the top centre, the date at the top right and
// the page number at the bottom centre.
void PrintWithTitle(QTextDocument& doc, QPrinter* printer) {
    QPainter painter(printer);
    // The page size is taken in device pixels. LayOutPrintPages paginates the document to that
    // size before any page is painted, and every page after the first starts with newPage.
    const QSizeF page = printer->pageRect(QPrinter::DevicePixel).size();
    const int pages = LayOutPrintPages(doc, printer, page);
    for (int p = 0; p < pages; ++p) {
        if (p > 0) printer->newPage();
        PaintPrintPage(doc, painter, page, p);
    }
}

} // namespace

// ---- Printing --------------------------------------------------------------------------------------

namespace {
// Height of the title band above and the page-number band below the table.
qreal PrintBand(const QSizeF& page) {
    // For example, a page 7000 pixels high gives bands of 350 pixels and leaves a body of 6300
    // pixels for the table.
    return page.height() * 0.05;
}
} // namespace

// Must run before PaintPrintPage. The body height it sets here (page minus two bands) is the same
// bodyHeight PaintPrintPage slices by, so the page count matches the painted slices.
int LayOutPrintPages(QTextDocument& doc, QPaintDevice* device, const QSizeF& page) {
    // Laid out in the device's own resolution, so that the table's points are the paper's points
    // and its 100% is the paper's width (a screen-resolution layout would fill a corner of it).
    doc.documentLayout()->setPaintDevice(device);
    doc.setPageSize(QSizeF(page.width(), page.height() - 2 * PrintBand(page)));
    return doc.pageCount();
}

// Worked example with band 350 and body 6300, for page index 1: the painter is moved by 350 − 6300
// = −5950, and the document rectangle y 6300..12600 is drawn at 350..6650, just under the title
// band. save and restore keep this page's fonts and translation from leaking into the next page.
// The date is read again for each page.
void PaintPrintPage(QTextDocument& doc, QPainter& painter, const QSizeF& page, int index) {
    const qreal band = PrintBand(page);
    const qreal bodyHeight = page.height() - 2 * band;
    const Date today = Now().date;
    painter.save();
    QFont title = doc.defaultFont();
    title.setPointSizeF(12);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, page.width(), band), Qt::AlignCenter,
                     doc.metaInformation(QTextDocument::DocumentTitle));
    QFont small = doc.defaultFont();
    small.setPointSizeF(9);
    painter.setFont(small);
    painter.drawText(QRectF(0, 0, page.width(), band), Qt::AlignRight | Qt::AlignVCenter,
                     QString::asprintf("%04d/%02d/%02d", today.year, today.month, today.day));
    painter.drawText(QRectF(0, page.height() - band, page.width(), band), Qt::AlignCenter, QString::number(index + 1));
    painter.translate(0, band - index * bodyHeight);
    doc.drawContents(&painter, QRectF(0, index * bodyHeight, page.width(), bodyHeight));
    painter.restore();
}

// ---- The grid's cells --------------------------------------------------------------------------------

QString TohyoCellText(const TohyoRow& r, int rowNumber, int column) {
    // rowNumber is used only by the No. column. The grid passes 0 because its numbered column
    // fills that in, and the print passes i + 1. The select column falls to default and gets an
    // empty text, and an unset payout shows as an empty cell.
    switch (column) {
    case kTohyoColNo:
        return QString::number(rowNumber);
    case kTohyoColPattern:
        return Q(r.patternName);
    case kTohyoColDate:
        return Q(TohyoDateText(r.date));
    case kTohyoColCourse:
        return Q(CourseName(r.courseCode));
    case kTohyoColRace:
        return QString::number(r.raceNumber);
    case kTohyoColType:
        return Q(BetTypeName(r.betType));
    case kTohyoColKaime:
        return Q(r.kaimeText);
    case kTohyoColOdds:
        return Q(TohyoOddsText(r.oddsTenths));
    case kTohyoColPoints:
        return QString::number(r.points);
    case kTohyoColStake:
        return QString::number(r.stake);
    case kTohyoColTotal:
        return QString::number(r.TotalStake());
    case kTohyoColPayout:
        return r.payout ? QString::number(*r.payout) : QString();
    default:
        return {};
    }
}

namespace {

Qt::Alignment TohyoCellAlignment(int column) {
    // The Date..Type range relies on those columns being consecutive, which they are in the titles
    // order. PrintDocument applies the same alignment rule to its HTML cells.
    if (column == kTohyoColSelect || (column >= kTohyoColDate && column <= kTohyoColType)) return Qt::AlignCenter;
    if (column == kTohyoColPattern || column == kTohyoColKaime) return Qt::AlignLeft | Qt::AlignVCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}

} // namespace

// Builds one column per shown column. No. is numbered by the model, the select column is a
// checkbox that writes into m_list, the bet column gets a tooltip, and the stake column is
// editable. The stake callback reads m_grid and m_model only when an edit is committed, by which
// time BuildUi has created both.
void TfrmTohyo::BuildModel() {
    static const char* const titles[kTohyoShownColumns] = {"No.",    "選択",     "パターン名", "日付",   "場名",
                                                           "R",      "賭式",     "買い目",     "オッズ", "点数",
                                                           "購入額", "総購入額", "払戻額"};
    using Column = RowColumn<TohyoRow, TohyoColumn>;
    std::vector<Column> columns;
    for (int c = 0; c < kTohyoShownColumns; ++c) {
        const auto col = static_cast<TohyoColumn>(c);
        const QString title = QString::fromUtf8(titles[c]);
        if (c == kTohyoColNo) {
            columns.push_back(Column::Numbered(col, title).Align(TohyoCellAlignment(c)));
        } else if (c == kTohyoColSelect) {
            // The check decides which rows are voted and counted in the totals.
            columns.push_back(Column(col, title, [](const TohyoRow&) { return QString(); })
                                  .Align(TohyoCellAlignment(c))
                                  .CheckBoxAt([](const TohyoRow& r) { return std::optional<bool>(r.selected); },
                                              [this](int row, bool on) {
                                                  // Only the labels are redrawn here; the row's own
                                                  // cells do not depend on the check.
                                                  m_list.SetSelected(static_cast<size_t>(row), on);
                                                  ShowTotals();
                                              }));
        } else {
            Column column = Column(col, title, [c](const TohyoRow& r) {
                                return TohyoCellText(r, 0, c);
                            }).Align(TohyoCellAlignment(c));
            if (c == kTohyoColKaime) // a long formation does not fit the column
                column = Column(std::move(column)).Looks([](const TohyoRow& r, int role) {
                    return role == Qt::ToolTipRole ? QVariant(Q(r.kaimeText)) : QVariant();
                });
            if (c == kTohyoColStake)
                column = Column(std::move(column)).Edit([this](int row, const QVariant& value) {
                    // An empty cell counts as a valid 0 yen, while text that does not parse leaves
                    // ok false. Either a parse failure or a value SetStake refuses shows
                    // kTohyoStakeUnitMessage.
                    const QString typed = value.toString().trimmed();
                    bool ok = typed.isEmpty();
                    const qlonglong yen = ok ? 0 : typed.toLongLong(&ok);
                    if (!ok || !m_list.SetStake(static_cast<size_t>(row), yen)) {
                        m_c.prompter->Warning(kTohyoStakeUnitMessage);
                        // The cell stays in edit.
                        QPointer<TohyoGrid> grid = m_grid;
                        const QModelIndex index = m_model->index(row, m_model->SectionOf(kTohyoColStake));
                        QTimer::singleShot(0, this, [grid, index] {
                            if (!grid) return;
                            grid->setCurrentIndex(index);
                            grid->edit(index);
                        });
                        // false tells the model that the value was not stored, so the cell keeps
                        // the old stake.
                        return false;
                    }
                    ShowTotals();
                    return true;
                });
            columns.push_back(std::move(column));
        }
    }
    // The model is parented to the screen. Its header is centred in a 9-point font.
    m_model = new TohyoModel(std::move(columns), m_list.Rows(), this);
    m_model->SetHeaderLooks([](int role) -> QVariant {
        if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter);
        if (role == Qt::FontRole) {
            QFont f;
            f.setPointSize(9);
            return f;
        }
        return {};
    });
}

void TohyoGrid::MoveDown() {
    // Nothing happens on the last row or when no cell is current.
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() + 1 < model()->rowCount())
        setCurrentIndex(model()->index(cur.row() + 1, cur.column()));
}

void TohyoGrid::keyPressEvent(QKeyEvent* event) {
    // Outside editing, Enter moves to the next row, just as Enter does when it closes the stake
    // editor. While editing, the key is left to the editor.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        MoveDown();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TohyoGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // SubmitModelCache is the hint an editor closed with Enter gives; Escape and Tab give other
    // hints and do not move.
    QTableView::closeEditor(editor, hint);
    // Enter in the stake editor: on to the next row (a refused value reopens the editor instead).
    if (hint == QAbstractItemDelegate::SubmitModelCache) MoveDown();
}

// ---- TfrmTohyo -------------------------------------------------------------------------------------

TfrmTohyo::TfrmTohyo(TohyoScreenContext context, QWidget* parent) : QWidget(parent), m_c(std::move(context)) {
    setObjectName(QStringLiteral("frmTohyo"));
    setWindowTitle(QString::fromUtf8(kCaption));
    // The odds helper starts on the JRA side; SetJRA and ReceiveHandOff switch it later.
    m_odds = std::make_unique<TohyoRaceOdds>(*m_c.config, Side::JRA, m_c.log);
    // BuildUi must come first because LoadSettings writes into its fields and sets its grid column
    // widths.
    BuildUi();
    LoadSettings();
    ShowAccount();
    ShowTotals();
    m_startTimer.setObjectName(QStringLiteral("timHasso"));
    // Every 30 seconds the started-race warning is checked again against the clock.
    m_startTimer.setInterval(30'000);
    connect(&m_startTimer, &QTimer::timeout, this, &TfrmTohyo::UpdateStartedLabel);
    m_startTimer.start();
    // With no saved size, or a size whose sides are not positive, the screen falls back to 1000 ×
    // 640.
    const QSize last = m_c.lastSize ? *m_c.lastSize : QSize();
    resize(last.width() > 0 ? last.width() : 1000, last.height() > 0 ? last.height() : 640);
}

TfrmTohyo::~TfrmTohyo() = default;

void TfrmTohyo::BuildUi() {
    // Top to bottom: the row of three groups, the grid (which takes the spare height through
    // stretch 1), the totals bar with the buttons, and the started-race warning.
    auto* top = new QVBoxLayout(this);

    // The account box, the allocation group and the extraction group side by side.
    auto* upper = new QHBoxLayout;
    grpKoza = new QGroupBox(QStringLiteral("投票口座情報"), this);
    grpKoza->setObjectName(QStringLiteral("grpKoza"));
    auto* koza = new QGridLayout(grpKoza);
    // Each field is a read-only, right-aligned yen figure in its own grid row, with its caption to
    // the left and "円" to the right.
    auto field = [this, koza](const char* caption, const char* name, int row) {
        koza->addWidget(new QLabel(QString::fromUtf8(caption), grpKoza), row, 0);
        auto* e = new QLineEdit(grpKoza);
        e->setObjectName(QString::fromUtf8(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setMinimumWidth(100);
        koza->addWidget(e, row, 1);
        koza->addWidget(new QLabel(QStringLiteral("円"), grpKoza), row, 2);
        return e;
    };
    edtKaishiZandaka = field("開始残高：", "edtKaishiZandaka", 0);
    edtHonjitsuToshi = field("本日投資額：", "edtHonjitsuToshi", 1);
    edtHonjitsuHaraimodoshi = field("本日払戻額：", "edtHonjitsuHaraimodoshi", 2);
    edtKonyuGendo = field("購入限度額：", "edtKonyuGendo", 3);
    btnZandaka = new QPushButton(QStringLiteral("投票口座残高取得"), grpKoza);
    btnZandaka->setObjectName(QStringLiteral("btnZandaka"));
    koza->addWidget(btnZandaka, 4, 0, 1, 3);
    lblKozaNote = new QLabel(grpKoza);
    lblKozaNote->setObjectName(QStringLiteral("lblKozaNote"));
    lblKozaNote->setStyleSheet(QStringLiteral("color: #c00000;"));
    lblKozaNote->setWordWrap(true);
    // The note stays hidden until ShowAccount finds one for the current side.
    lblKozaNote->hide();
    koza->addWidget(lblKozaNote, 5, 0, 1, 3);
    upper->addWidget(grpKoza);

    grpHaibun = new QGroupBox(QStringLiteral("購入資金一括入力"), this);
    grpHaibun->setObjectName(QStringLiteral("grpHaibun"));
    auto* haibun = new QGridLayout(grpHaibun);
    radKintoKai = new QRadioButton(QStringLiteral("均等買い"), grpHaibun);
    radKintoKai->setObjectName(QStringLiteral("radKintoKai"));
    radKintoHaraimodoshi = new QRadioButton(QStringLiteral("均等払い戻し"), grpHaibun);
    radKintoHaraimodoshi->setObjectName(QStringLiteral("radKintoHaraimodoshi"));
    lblTanka = new QLabel(QStringLiteral("投票単価："), grpHaibun);
    edtTanka = new QLineEdit(grpHaibun);
    edtTanka->setObjectName(QStringLiteral("edtTanka"));
    edtTanka->setMaxLength(7);
    lblTotalKingaku = new QLabel(QStringLiteral("トータル金額："), grpHaibun);
    edtTotalKingaku = new QLineEdit(grpHaibun);
    edtTotalKingaku->setObjectName(QStringLiteral("edtTotalKingaku"));
    // Eight characters for the total and seven for the unit. The digits-only validator set just
    // below rules out negative amounts.
    edtTotalKingaku->setMaxLength(8);
    for (QLineEdit* e : {edtTanka, edtTotalKingaku}) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setMinimumWidth(90);
    }
    btnHaibun = new QPushButton(QStringLiteral("一括入力"), grpHaibun);
    btnHaibun->setObjectName(QStringLiteral("btnHaibun"));
    haibun->addWidget(radKintoKai, 0, 0);
    haibun->addWidget(lblTanka, 0, 1);
    haibun->addWidget(edtTanka, 0, 2);
    haibun->addWidget(new QLabel(QStringLiteral("円"), grpHaibun), 0, 3);
    haibun->addWidget(radKintoHaraimodoshi, 1, 0);
    haibun->addWidget(lblTotalKingaku, 1, 1);
    haibun->addWidget(edtTotalKingaku, 1, 2);
    haibun->addWidget(new QLabel(QStringLiteral("円"), grpHaibun), 1, 3);
    haibun->addWidget(btnHaibun, 2, 0, 1, 4);
    // The empty stretch row keeps the three rows at the top of the group.
    haibun->setRowStretch(3, 1);
    upper->addWidget(grpHaibun);

    grpChushutsu = new QGroupBox(QStringLiteral("抽出条件"), this);
    grpChushutsu->setObjectName(QStringLiteral("grpChushutsu"));
    auto* chushutsu = new QVBoxLayout(grpChushutsu);
    fraNaviJoken = new TfraChushutsuJoken(*m_c.prompter, grpChushutsu);
    chushutsu->addWidget(fraNaviJoken);
    btnKaimeChushutsu = new QPushButton(QStringLiteral("買い目抽出"), grpChushutsu);
    btnKaimeChushutsu->setObjectName(QStringLiteral("btnKaimeChushutsu"));
    chushutsu->addWidget(btnKaimeChushutsu);
    chushutsu->addStretch(1);
    upper->addWidget(grpChushutsu);
    upper->addStretch(1);
    top->addLayout(upper);

    // The grid.
    m_grid = new TohyoGrid(this);
    // BuildModel needs the grid to exist, and the grid needs the model before setModel.
    BuildModel();
    grdList = m_grid;
    m_grid->setObjectName(QStringLiteral("grdList"));
    m_grid->setModel(m_model);
    // The delegate is parented to the grid, so it is deleted with it.
    m_grid->setItemDelegate(new StakeDelegate(m_grid));
    // AnyKeyPressed lets typing a digit on a stake cell open the editor with that digit.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->verticalHeader()->hide();
    // Rows are sized to the font height plus 6 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->setWordWrap(false);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    top->addWidget(m_grid, 1);

    // The totals bar, the warning label below it and the buttons.
    auto* totals = new QHBoxLayout;
    lblTensu = new QLabel(QStringLiteral("0"), this);
    lblTensu->setObjectName(QStringLiteral("lblTensu"));
    lblKingaku = new QLabel(QStringLiteral("0"), this);
    lblKingaku->setObjectName(QStringLiteral("lblKingaku"));
    for (QLabel* l : {lblTensu, lblKingaku}) {
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        l->setFont(f);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(80);
    }
    totals->addWidget(new QLabel(QStringLiteral("選択："), this));
    totals->addWidget(lblTensu);
    totals->addWidget(new QLabel(QStringLiteral("点"), this));
    totals->addSpacing(16);
    totals->addWidget(new QLabel(QStringLiteral("合計："), this));
    totals->addWidget(lblKingaku);
    totals->addWidget(new QLabel(QStringLiteral("円"), this));
    totals->addStretch(1);
    auto button = [this, totals](const char* caption, const char* name) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        totals->addWidget(b);
        return b;
    };
    btnKaimeSave = button("買い目保存", "btnKaimeSave");
    btnKaimeLoad = button("買い目読込", "btnKaimeLoad");
    btnOddsGet = button("ｵｯｽﾞ取得", "btnOddsGet");
    btnPrint = button("印刷", "btnPrint");
    btnTohyo = button("投　票", "btnTohyo");
    btnClose = button("閉じる", "btnClose");
    QFont voteFont = btnTohyo->font();
    voteFont.setBold(true);
    btnTohyo->setFont(voteFont);
    top->addLayout(totals);
    // Hidden until UpdateStartedLabel finds a started race.
    lblHassoWarning = new QLabel(QString::fromUtf8(kTohyoStartedLabel), this);
    lblHassoWarning->setObjectName(QStringLiteral("lblHassoWarning"));
    lblHassoWarning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblHassoWarning->hide();
    top->addWidget(lblHassoWarning);

    // toggled fires for both the button turned on and the one turned off, so a switch runs
    // HaibunMethodChanged twice. It reads the current state each time, so the result is the same.
    connect(radKintoKai, &QRadioButton::toggled, this, [this] { HaibunMethodChanged(); });
    connect(radKintoHaraimodoshi, &QRadioButton::toggled, this, [this] { HaibunMethodChanged(); });
    connect(btnHaibun, &QPushButton::clicked, this, &TfrmTohyo::Haibun);
    connect(btnKaimeChushutsu, &QPushButton::clicked, this, &TfrmTohyo::KaimeChushutsu);
    connect(btnOddsGet, &QPushButton::clicked, this, &TfrmTohyo::OddsGet);
    connect(btnTohyo, &QPushButton::clicked, this, &TfrmTohyo::Tohyo);
    connect(btnZandaka, &QPushButton::clicked, this, &TfrmTohyo::ZandakaGet);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmTohyo::PrintList);
    connect(btnKaimeSave, &QPushButton::clicked, this, &TfrmTohyo::KaimeSave);
    connect(btnKaimeLoad, &QPushButton::clicked, this, &TfrmTohyo::KaimeLoad);
    // Inside an MDI area the sub-window frame is closed, so the frame goes away together with the
    // screen.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
}

void TfrmTohyo::LoadSettings() {
    TConfig& c = *m_c.config;
    // When the default-apply flag is set, the default unit, method and total replace the last-used
    // ones.
    edtTanka->setText(QString::number(c.TohyoTanka));
    int method = c.TohyoHaibunType;
    int total = c.TohyoHaibunTotalKingaku;
    if (c.TohyoDefaultHaibunTekiyo) {
        edtTanka->setText(QString::number(c.TohyoDefaultHaibunTanka));
        method = c.TohyoDefaultHaibunType;
        total = c.TohyoDefaultHaibunTotalKingaku;
    }
    edtTotalKingaku->setText(QString::number(total));
    // Method 0 checks even buying and 2 checks equal payout; any other value leaves both
    // unchecked, and Haibun then does nothing. Checking a radio fires HaibunMethodChanged, which
    // clears the field that method does not use, including the total or unit just set above.
    if (method == 0)
        radKintoKai->setChecked(true);
    else if (method == 2)
        radKintoHaraimodoshi->setChecked(true);
    fraNaviJoken->SetOdds(Q(c.TohyoJokenOdds), Q(c.TohyoJokenOdds2), c.TohyoJokenOddsRange);

    // If the INI file cannot be loaded, the defaults are used. A width outside 1..1999 leaves the
    // grid's own width for that column.
    IniFile ini(c.IniPath());
    const bool loaded = ini.Load();
    for (int col = 0; col < kTohyoShownColumns; ++col) {
        const int key = WidthKeyOfColumn(col);
        int64_t w = kDefaultWidths[key];
        if (loaded) w = ini.ReadInteger("ColWidths", "FormTohyoColWidths" + std::to_string(key), w);
        if (w > 0 && w < 2000) m_grid->setColumnWidth(col, static_cast<int>(w));
    }
}

void TfrmTohyo::SaveSettings() {
    TConfig& c = *m_c.config;
    // The method is written only when a radio is checked, so the saved value stays as it was
    // otherwise.
    if (radKintoKai->isChecked()) c.TohyoHaibunType = 0;
    if (radKintoHaraimodoshi->isChecked()) c.TohyoHaibunType = 2;
    // Invalid text becomes 0, and the value is clamped into 0..INT32_MAX before it is narrowed to
    // int.
    c.TohyoTanka = static_cast<int>(std::clamp<int64_t>(IntOf(edtTanka->text()), 0, INT32_MAX));
    c.TohyoHaibunTotalKingaku = static_cast<int>(std::clamp<int64_t>(IntOf(edtTotalKingaku->text()), 0, INT32_MAX));
    const OddsCondition odds = fraNaviJoken->Odds();
    c.TohyoJokenOddsRange = odds.range;
    c.TohyoJokenOdds = odds.lower;
    c.TohyoJokenOdds2 = odds.upper;
    // Widths are written under the same keys LoadSettings reads, through WidthKeyOfColumn.
    IniFile::Update(c.IniPath(), [this](IniFile& ini) {
        for (int col = 0; col < kTohyoShownColumns; ++col)
            ini.WriteInteger("ColWidths", "FormTohyoColWidths" + std::to_string(WidthKeyOfColumn(col)),
                             m_grid->columnWidth(col));
    });
    c.SaveToIni();
}

void TfrmTohyo::HaibunMethodChanged() {
    // Even buying uses only the unit, and equal payout uses only the total. The unused field is
    // cleared and disabled; with neither radio checked, both stay enabled.
    const bool even = radKintoKai->isChecked();
    const bool equal = radKintoHaraimodoshi->isChecked();
    if (even) edtTotalKingaku->clear();
    if (equal) edtTanka->clear();
    edtTanka->setEnabled(!equal);
    lblTanka->setEnabled(!equal);
    edtTotalKingaku->setEnabled(!even);
    lblTotalKingaku->setEnabled(!even);
}

void TfrmTohyo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs only on the first show. The constructor's resize sizes the widget, but inside an MDI
    // area the sub-window frame has to be given the saved size, and this is skipped when it is
    // maximized.
    if (m_placed) return;
    m_placed = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
        sub && !sub->isMaximized() && m_c.lastSize && m_c.lastSize->width() > 0)
        sub->resize(*m_c.lastSize);
}

void TfrmTohyo::closeEvent(QCloseEvent* event) {
    // The frame is the MDI sub-window when there is one. Its size is saved only in the normal
    // state, so a maximized or minimized size never replaces the saved one, while the maximized
    // flag goes to the config.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    const bool maximized = frame->isMaximized();
    if (!maximized && !frame->isMinimized() && m_c.lastSize) *m_c.lastSize = frame->size();
    m_c.config->ChildFormMaximize = maximized;
    m_startTimer.stop();
    SaveSettings();
    QWidget::closeEvent(event);
}

void TfrmTohyo::ReportException(const char* location, const char* message, const std::exception& e, bool showBox) {
    // The exception is logged when an exception log exists, and the box is shown only when showBox
    // is set.
    if (m_c.exceptions) m_c.exceptions->LogException(location, message, e);
    if (showBox) m_c.prompter->Error(std::string(message) + "\r\n" + e.what());
}

// ---- Filling ---------------------------------------------------------------------------------------

void TfrmTohyo::ClearKaime() {
    // Clearing the rows also drops the started flag and the loaded odds, so nothing from the old
    // list carries over to the next one.
    m_list.ClearKaime();
    m_raceStarted = false;
    m_odds->ResetLoaded();
    m_model->Reset();
    ShowTotals();
    UpdateStartedLabel();
}

void TfrmTohyo::ReceiveHandOff(Side side, const TohyoHandOff& handOff) {
    // The odds helper is switched to the hand-off's side and its cache is forgotten before the
    // rows are added, so each row's odds lookup reads that side. SetRaceStarted comes last, so the
    // warning reflects the hand-off's flag.
    ClearKaime();
    m_odds->SetSide(side);
    m_odds->Forget();
    m_model->Reset();
    AddHandOffRows(m_list, handOff.rows, [this](const TohyoRow& r) { return m_odds->Lookup(r); });
    RowsReplaced();
    SetJRA(side == Side::JRA);
    SetRaceStarted(handOff.raceStarted);
}

void TfrmTohyo::AddRows(const std::vector<TohyoRow>& rows) {
    // Rows are appended to the existing list; callers that replace the list clear it first.
    for (const TohyoRow& r : rows)
        m_list.Add(r);
    RowsReplaced();
}

void TfrmTohyo::RowsReplaced() {
    // Reset rather than Refresh because the row count changed, then the totals are recomputed and
    // the warning rechecked.
    m_model->Reset();
    CalcTotal();
    UpdateStartedLabel();
}

void TfrmTohyo::CalcTotal() {
    // If the calculation throws, the exception is reported and the labels keep their previous
    // figures.
    try {
        m_list.CalcTotal();
        ShowTotals();
    } catch (const std::exception& e) {
        ReportException("TfrmTohyo.CalcTotal", "合計値計算 例外", e);
    }
}

void TfrmTohyo::ShowTotals() {
    // The count of selected rows and the stake total, the latter with thousands separators.
    lblTensu->setText(QString::number(m_list.Totals().selected));
    lblKingaku->setText(Q(FormatThousands(m_list.Totals().stake)));
}

void TfrmTohyo::SetJRA(bool jra) {
    m_jra = jra;
    m_odds->SetSide(jra ? Side::JRA : Side::NAR);
    // With an empty list the odds button is enabled. Otherwise only the first row's date decides:
    // a date that does not parse, or one OddsFetchAllowed refuses for this side and today,
    // disables the button.
    bool allowed = true;
    if (!m_list.Empty()) {
        const std::optional<Date> first = Date::FromYmd(m_list.Rows().front().date);
        allowed = first && OddsFetchAllowed(jra ? Side::JRA : Side::NAR, *first, Now().date);
    }
    btnOddsGet->setEnabled(allowed);
    ShowAccount();
}

void TfrmTohyo::SetRaceStarted(bool started) {
    m_raceStarted = started;
    UpdateStartedLabel();
}

void TfrmTohyo::UpdateStartedLabel() {
    // The warning shows for a non-empty list when either the hand-off said a race has started or
    // m_list finds one whose start has passed. This call passes false, while Tohyo passes true.
    const bool show = !m_list.Empty() && (m_raceStarted || m_list.HoldsStartedRace(Now(), false));
    lblHassoWarning->setVisible(show);
}

// Sums points and total stake over the rows to be voted. For example, rows with 3 and 5 points and
// totals of 300 and 500 yen give "2件（8点）" and 合計金額 800円. A non-empty account note goes first,
// followed by a blank line.
std::string TfrmTohyo::NarVoteQuestion(const std::vector<TohyoRow>& rows) const {
    int points = 0;
    int64_t total = 0;
    for (const TohyoRow& r : rows) {
        points += r.points;
        total += r.TotalStake();
    }
    const std::string note = m_c.accountNote ? m_c.accountNote(Side::NAR) : std::string();
    return (note.empty() ? std::string() : note + "\r\n\r\n") + "南関東の投票を行います。\r\n\r\n買い目：" +
           std::to_string(rows.size()) + "件（" + std::to_string(points) + "点）\r\n合計金額：" +
           FormatThousands(total) + "円\r\n\r\nよろしいですか？";
}

void TfrmTohyo::ShowAccount() {
    // The box shows the account of the side the rows are voted on: IPAT's figures for JRA, the
    // NAR account's for southern-Kanto rows (each from its own last query).
    const TConfig& c = *m_c.config;
    // The figures show only after a query: for JRA that means a stored query time in the config,
    // and for NAR a query time kept on this screen.
    const bool queried = m_jra ? !c.PatZandakaTime.empty() : !m_narZandakaTime.isEmpty();
    const int64_t limit = m_jra ? c.PatKonyuGendogaku : m_narBalance.konyuGendogaku;
    const int64_t bought = m_jra ? c.PatKonyuKingaku : m_narBalance.konyuKingaku;
    const int64_t paid = m_jra ? c.PatHaraimodoshiKingaku : m_narBalance.haraimodoshiKingaku;
    // NAR does not give a start balance, so it is derived from the other figures. For example,
    // limit 8,000, bought 3,000 and paid 1,000 give a start of 10,000.
    const int64_t start = m_jra ? c.PatKaishiKingaku : limit + bought - paid;
    auto show = [queried](QLineEdit* e, int64_t v) { e->setText(queried ? Q(FormatThousands(v)) : QString()); };
    show(edtKaishiZandaka, start);
    show(edtHonjitsuToshi, bought);
    show(edtHonjitsuHaraimodoshi, paid);
    show(edtKonyuGendo, limit);
    const QString time = m_jra ? Q(c.PatZandakaTime) : m_narZandakaTime;
    grpKoza->setTitle(queried ? QStringLiteral("投票口座情報 (") + time + QStringLiteral(")")
                              : QStringLiteral("投票口座情報"));
    const std::string note = m_c.accountNote ? m_c.accountNote(m_jra ? Side::JRA : Side::NAR) : std::string();
    lblKozaNote->setText(Q(note));
    lblKozaNote->setVisible(!note.empty());
}

void TfrmTohyo::FocusStakeCell(int row) {
    m_grid->setFocus();
    // A row out of range, such as one a check does not point to, only focuses the grid.
    if (row >= 0 && row < m_model->rowCount()) m_grid->setCurrentIndex(m_model->index(row, kTohyoColStake));
}

// ---- Buttons ---------------------------------------------------------------------------------------

void TfrmTohyo::Haibun() {
    try {
        // If neither radio is checked, the method is decided but the function returns before using
        // it.
        const HaibunMethod method = radKintoHaraimodoshi->isChecked() ? HaibunMethod::EqualPayout : HaibunMethod::Even;
        if (!radKintoKai->isChecked() && !radKintoHaraimodoshi->isChecked()) return;
        std::vector<HaibunRow> rows;
        rows.reserve(m_list.Size());
        bool anyOdds = false;
        for (const TohyoRow& r : m_list.Rows()) {
            // One HaibunRow per list row in the same order, so the stakes that come back line up
            // with m_list by index.
            rows.push_back({r.selected, TohyoOddsText(r.oddsTenths), r.points, r.betForm});
            anyOdds = anyOdds || r.oddsTenths > 0;
        }
        // The rows carry their odds themselves (from this screen's race model or a saved list).
        const HaibunOutcome o = ApplyHaibun(method, rows, anyOdds || m_odds->AnyOddsLoaded(), S(edtTanka->text()),
                                            S(edtTotalKingaku->text()), m_c.exceptions);
        if (!o.message.empty()) m_c.prompter->Warning(o.message);
        // A non-zero result means the input was refused: the message is shown and focus goes to
        // the field it names, and no stake changes.
        if (o.result != 0) {
            if (o.focus == HaibunFocus::Tanka) edtTanka->setFocus();
            if (o.focus == HaibunFocus::TotalKingaku) edtTotalKingaku->setFocus();
            return;
        }
        // Stakes are applied up to the shorter of the two lengths, and SetStake's answer is not
        // checked here. Refresh rather than Reset, because the rows stay the same.
        for (size_t i = 0; i < o.stakes.size() && i < m_list.Size(); ++i)
            m_list.SetStake(i, o.stakes[i]);
        m_model->Refresh();
        CalcTotal();
    } catch (const std::exception& e) {
        ReportException("TfrmTohyo.btnHaibunClick", "一括入力例外", e, false);
    }
}

void TfrmTohyo::KaimeChushutsu() {
    // The frame checks its odds condition first; a non-zero answer stops the extraction.
    if (fraNaviJoken->CheckOdds() != 0) return;
    try {
        // Extract changes the selection by the odds condition. Its message, if any, is shown after
        // the grid and totals are redrawn.
        const std::string message = m_list.Extract(fraNaviJoken->Odds());
        m_model->Refresh();
        ShowTotals();
        if (!message.empty()) m_c.prompter->Warning(message);
    } catch (const std::exception& e) {
        ReportException("TfrmTohyo.btnKaimeChushutsuClick", "買い目抽出例外", e);
    }
}

void TfrmTohyo::OddsGet() {
    const Side side = m_jra ? Side::JRA : Side::NAR;
    const char* location = m_jra ? "TfrmTohyo.btnOddsGetClickJV" : "TfrmTohyo.btnOddsGetClickNV";
    // The whole screen is disabled for the rest of the function, including the early returns for a
    // missing JV-Link or UmaConn.
    BusyWhile busy({this});
    if (m_jra && !m_c.config->JVLinkAvailable) {
        m_c.prompter->Warning("JV-Linkがインストールされていません");
        return;
    }
    if (!m_jra && !m_c.config->NVLinkAvailable) {
        m_c.prompter->Warning("UmaConnがインストールされていません");
        return;
    }
    // Hides the progress window on every way out after this point, exceptions included.
    struct ProgressClose {
        TfrmProgress* p;
        ~ProgressClose() {
            if (p) p->hide();
        }
    } progress{m_c.progress};
    if (m_c.progress) m_c.progress->StartProgress(QStringLiteral("しばらくお待ち下さい"));
    try {
        bool allFinal = true;
        // One fetch per race, using the race's first row. Races whose final odds are already
        // stored are skipped, and if every race is skipped (or there are none) allFinal stays
        // true.
        for (const auto& [key, first] : m_list.Races()) {
            const TohyoRow& row = m_list.Rows()[first];
            if (m_odds->IsFinalOddsStored(row)) continue;
            allFinal = false;
            const std::optional<Date> day = Date::FromYmd(row.date);
            // A missing date, a missing fetch callback or a non-zero fetch result gives a non-zero
            // r. That shows one warning and stops the loop, while races already done keep their
            // new odds.
            const int r = day && m_c.fetchOdds ? m_c.fetchOdds(side, row.courseCode, row.raceNumber, *day) : -1;
            if (r != 0) {
                if (m_c.progress) m_c.progress->hide();
                m_c.prompter->Warning("オッズデータを取得できませんでした");
                break;
            }
            // New odds are written into the race's rows only when they load; a failure to reflect
            // them is reported, and the loop goes on to the next race.
            if (m_odds->Load(row) == 0) {
                try {
                    m_list.ReflectNewOdds(key, [this](const TohyoRow& x) { return m_odds->Lookup(x); });
                } catch (const std::exception& e) {
                    ReportException("TfrmTohyo.ReflectNewOdds", "オッズの反映例外", e);
                }
            }
            // Keeps the window painted between races. Clicks on the screen are ignored meanwhile
            // because BusyWhile has disabled it.
            QApplication::processEvents();
        }
        m_model->Refresh();
        ShowTotals();
        UpdateStartedLabel();
        const bool anySingle =
            std::any_of(m_list.Rows().begin(), m_list.Rows().end(), [](const TohyoRow& r) { return r.IsSingle(); });
        // The note appears only when nothing needed fetching and some row is a single bet.
        if (allFinal && anySingle) {
            if (m_c.progress) m_c.progress->hide();
            m_c.prompter->Information("すでに確定オッズを表示中です");
        }
    } catch (const std::exception& e) {
        if (m_c.progress) m_c.progress->hide();
        ReportException(location, "オッズ取得例外", e);
    }
}

void TfrmTohyo::Tohyo() {
    try {
        // Totals are recomputed first so the vote check sees current stakes. A failed check either
        // points to the installer or warns and focuses the offending row.
        CalcTotal();
        const TohyoVoteCheck check = m_list.CheckVote(m_jra, m_c.config->NVLinkAvailable);
        if (check.result != 0) {
            if (check.openInstaller) {
                m_c.prompter->Information(check.message);
                if (m_c.openUmaConnInstaller) m_c.openUmaConnInstaller();
                return;
            }
            m_c.prompter->Warning(check.message);
            FocusStakeCell(check.row);
            return;
        }
        // The start times are checked again now: a race may have started since the list was made.
        UpdateStartedLabel();
        const bool startedSelected = m_list.HoldsStartedRace(Now(), true);
        // When no row carries a start time, the hand-off's started flag alone decides whether to
        // ask.
        const bool noStartTimes = std::none_of(m_list.Rows().begin(), m_list.Rows().end(),
                                               [](const TohyoRow& r) { return !r.startTime.empty(); });
        if ((startedSelected || (m_raceStarted && noStartTimes)) &&
            !m_c.prompter->AskYesNo(MessageKind::Warning, kTohyoStartedQuestion)) {
            m_grid->setFocus();
            return;
        }
        // With no INET ID stored, the codes are asked for; a missing callback or a refusal ends
        // the vote.
        if (m_jra && m_c.config->IpatInetId.empty()) {
            if (!m_c.askIpatCodes || !m_c.askIpatCodes()) return;
        }
        const std::vector<TohyoRow> rows = m_list.VoteRows(m_jra);
        if (!m_c.sendVote) {
            m_c.prompter->Warning("投票機能が組み込まれていません");
            return;
        }
        // IPAT shows the bets and their total before it buys; the NAR account does not, so the
        // screen asks with the same figures first.
        if (!m_jra && !m_c.prompter->AskYesNo(MessageKind::Confirmation, NarVoteQuestion(rows))) {
            m_grid->setFocus();
            return;
        }
        TohyoSendOutcome outcome;
        {
            BusyWhile busy({m_grid, btnTohyo, btnClose, this});
            outcome = m_c.sendVote(m_jra ? Side::JRA : Side::NAR, rows, Now().date, false);
        }
        // On a resend warning, the rows are sent again with the last flag set, but only after the
        // user confirms.
        if (outcome.state == TohyoSendOutcome::State::ResendWarning) {
            if (!m_c.prompter->AskYesNo(MessageKind::Warning, outcome.message)) return;
            BusyWhile busy({m_grid, btnTohyo, btnClose, this});
            outcome = m_c.sendVote(m_jra ? Side::JRA : Side::NAR, rows, Now().date, true);
        }
        // Account figures shown before the vote are out of date now: they are queried again.
        if (outcome.state == TohyoSendOutcome::State::Done &&
            (m_jra ? !m_c.config->PatZandakaTime.empty() : !m_narZandakaTime.isEmpty()))
            ZandakaGet();
        // An empty message shows no box. A stopped send is shown as an error, and any state other
        // than done or stopped as a warning.
        if (outcome.message.empty()) return;
        switch (outcome.state) {
        case TohyoSendOutcome::State::Done:
            m_c.prompter->Information(outcome.message);
            break;
        case TohyoSendOutcome::State::Stopped:
            m_c.prompter->Error(outcome.message);
            break;
        default:
            m_c.prompter->Warning(outcome.message);
            break;
        }
    } catch (const std::exception& e) {
        ReportException("TfrmTohyo.btnTohyoClick", "投票例外", e);
    }
}

void TfrmTohyo::ZandakaGet() {
    // Without a query callback the button does nothing.
    if (!m_c.queryBalance) return;
    TohyoBalance b;
    {
        BusyWhile busy({btnZandaka});
        try {
            b = m_c.queryBalance(m_jra ? Side::JRA : Side::NAR);
        } catch (const std::exception& e) {
            if (m_c.exceptions) m_c.exceptions->LogException("TfrmTohyo.btnZandakaClick", "残高照会例外", e);
            b.result = kResultException;
        }
    }
    if (b.result != 0) {
        m_c.prompter->Error("残高を照会できませんでした");
        return;
    }
    // JRA figures are stored in the config, shared through it, and NAR figures stay on this
    // screen, stamped with the local month, day, hour and minute.
    if (m_jra) {
        m_c.config->SetPatZandaka(b.konyuKingaku, b.haraimodoshiKingaku, b.konyuGendogaku);
    } else {
        m_narBalance = b;
        const DateTime now = Now();
        m_narZandakaTime = QString::asprintf("%02d/%02d %02d:%02d", now.date.month, now.date.day, now.hour, now.minute);
    }
    ShowAccount();
}

std::unique_ptr<QTextDocument> TfrmTohyo::PrintDocument() const {
    QString html = QStringLiteral(
        "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"font-size: 8pt;\"><tr>");
    // Only the columns up to 購入額 are printed, leaving out 総購入額 and 払戻額. Headers come from the
    // model, so they match the grid.
    for (int c = 0; c <= kTohyoColStake; ++c)
        html += QStringLiteral("<th>%1</th>").arg(m_model->headerData(c, Qt::Horizontal).toString().toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (size_t i = 0; i < m_list.Size(); ++i) {
        const TohyoRow& r = m_list.Rows()[i];
        html += QStringLiteral("<tr>");
        for (int c = 0; c <= kTohyoColStake; ++c) {
            // The check shows as ✓. Rows are numbered from 1, and the alignment follows the same
            // rule as TohyoCellAlignment; every text is HTML-escaped.
            const QString text = c == kTohyoColSelect ? (r.selected ? QStringLiteral("✓") : QString())
                                                      : TohyoCellText(r, static_cast<int>(i) + 1, c);
            const char* align = (c == kTohyoColPattern || c == kTohyoColKaime)                         ? "left"
                                : (c == kTohyoColSelect || (c >= kTohyoColDate && c <= kTohyoColType)) ? "center"
                                                                                                       : "right";
            html += QStringLiteral("<td align=\"%1\">%2</td>").arg(QString::fromLatin1(align), text.toHtmlEscaped());
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    auto doc = std::make_unique<QTextDocument>();
    doc->setHtml(html);
    // PaintPrintPage reads this title for the top band of each page.
    doc->setMetaInformation(QTextDocument::DocumentTitle, QString::fromUtf8(kPrintTitle));
    return doc;
}

void TfrmTohyo::PrintList() {
    if (!m_c.prompter->AskYesNo(MessageKind::Confirmation, "買い目を印刷します。よろしいですか？")) return;
    std::unique_ptr<QTextDocument> doc = PrintDocument();
    // If the context supplies a print callback, the document goes to it and no preview opens.
    if (m_c.print) {
        m_c.print(*doc);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("印刷プレビュー"));
    // The preview may ask for a repaint several times (on zoom, on print), and each request lays
    // out and paints the whole document again. doc outlives the modal exec.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&doc](QPrinter* p) { PrintWithTitle(*doc, p); });
    preview.exec();
}

void TfrmTohyo::KaimeSave() {
    try {
        if (m_list.Empty()) {
            m_c.prompter->Warning(kKaimeNothingToSaveMessage);
            return;
        }
        // Files go to the Kaime folder under the program directory, which is created if it is
        // missing.
        const std::filesystem::path folder = m_c.config->ProgramDir / "Kaime";
        CreateDirectories(folder);
        const std::optional<std::string> file =
            m_c.prompter->SaveFileName({"買い目保存", folder.string(), "", "買い目データ（*.dat）", "dat"});
        if (!file || file->empty()) return;
        const std::filesystem::path path(*file);
        TKaimeSave save(m_c.exceptions, m_c.prompter);
        if (Exists(path)) {
            // 1 overwrites with the current rows only. 2 loads the existing file first, so the
            // current rows are appended to its bets. Anything else ends the save, including 3 when
            // there is no callback.
            const int answer = m_c.askUwagaki ? m_c.askUwagaki(UwagakiKind::Save, path.filename().string()) : 3;
            if (answer == 2) {
                if (save.LoadFromFile(path) != 0) {
                    m_c.prompter->Error("買い目データを読み込めませんでした");
                    return;
                }
            } else if (answer != 1) {
                return;
            }
        }
        for (const TohyoRow& r : m_list.Rows())
            save.AddRow(r);
        if (save.SaveToFile(path) != 0) m_c.prompter->Error("買い目を保存できませんでした");
    } catch (const std::exception& e) {
        ReportException("TfrmTohyo.btnKaimeSaveClick", "買い目保存例外", e, false);
    }
}

void TfrmTohyo::KaimeLoad() {
    try {
        const std::filesystem::path folder = m_c.config->ProgramDir / "Kaime";
        const std::optional<std::string> file =
            m_c.prompter->OpenFileName({"買い目読込", folder.string(), "", "買い目データ（*.dat）", "dat"});
        if (!file || file->empty()) return;
        const std::filesystem::path path(*file);
        if (!m_list.Empty()) {
            // With rows already on screen, 1 replaces them (ClearKaime) and 2 appends. Anything
            // else, including the default 3, ends the load before the file is read.
            const int answer = m_c.askUwagaki ? m_c.askUwagaki(UwagakiKind::Load, path.filename().string()) : 3;
            if (answer == 1)
                ClearKaime();
            else if (answer != 2)
                return;
        }
        TKaimeSave load(m_c.exceptions);
        if (load.LoadFromFile(path) != 0) {
            m_c.prompter->Error("買い目データを読み込めませんでした");
            return;
        }
        if (load.Count() == 0) {
            m_c.prompter->Warning(kKaimeEmptyFileMessage);
            return;
        }
        std::vector<TohyoRow> rows;
        for (int i = 0; i < load.Count(); ++i) {
            KaimeSaveWork w;
            // The first unreadable row stops reading, and the rows read before it are still added
            // below.
            if (load.GetKaime(i, w) != 0) {
                m_c.prompter->Warning(std::to_string(i + 1) + "行目の買い目を読み込めませんでした");
                break;
            }
            std::optional<TohyoRow> row = TohyoRowOfKaime(w);
            if (!row) {
                m_c.prompter->Warning(std::to_string(i + 1) + "行目の買い目を読み込めませんでした");
                break;
            }
            rows.push_back(std::move(*row));
        }
        const bool wasEmpty = m_list.Empty();
        AddRows(rows);
        // Only a list loaded into an empty screen sets the side. Appended rows keep the side
        // already chosen.
        if (wasEmpty && !rows.empty()) {
            // A list loaded into an empty screen decides its side by its racecourses.
            int course = 0;
            const std::string& code = m_list.Rows().front().courseCode;
            // A code that does not parse leaves course at 0, which goes to NAR. For example "05"
            // gives 5 and JRA, while "42" gives NAR.
            std::from_chars(code.data(), code.data() + code.size(), course);
            SetJRA(course >= 1 && course <= 10);
        }
    } catch (const std::exception& e) {
        ReportException("TfrmTohyo.btnKaimeLoadClick", "買い目読込例外", e, false);
    }
}

// ---- TfrmUwagakiKakunin -------------------------------------------------------------------------------

TfrmUwagakiKakunin::TfrmUwagakiKakunin(UwagakiKind kind, const QString& fileName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmUwagakiKakunin"));
    // The save form shows the file name and a second line; the load form shows only its question.
    const bool save = kind == UwagakiKind::Save;
    setWindowTitle(save ? QStringLiteral("ファイル保存の確認") : QStringLiteral("ファイル読込の確認"));
    auto* layout = new QVBoxLayout(this);
    lblMessage1 = new QLabel(save ? QStringLiteral("以下のファイルはすでに存在しています。")
                                  : QStringLiteral("どのように読み込みますか？"),
                             this);
    lblMessage1->setObjectName(QStringLiteral("lblMessage1"));
    lblFileName = new QLabel(save ? fileName : QString(), this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblMessage2 = new QLabel(save ? QStringLiteral("どのように保存しますか？") : QString(), this);
    lblMessage2->setObjectName(QStringLiteral("lblMessage2"));
    layout->addWidget(lblMessage1);
    if (save) {
        layout->addWidget(lblFileName);
        layout->addWidget(lblMessage2);
    }
    auto* buttons = new QHBoxLayout;
    // Each button stores its answer (1 上書き, 2 追加, 3 キャンセル) and accepts the dialog, so the caller
    // reads the stored answer rather than the accept/reject result.
    auto button = [this, buttons](const char* caption, const char* name, int answer) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromUtf8(name));
        connect(b, &QPushButton::clicked, this, [this, answer] {
            m_answer = answer;
            accept();
        });
        buttons->addWidget(b);
        return b;
    };
    btnUwagaki = button("上書き", "btnUwagaki", 1);
    btnTsuika = button("追加", "btnTsuika", 2);
    btnCancel = button("キャンセル", "btnCancel", 3);
    layout->addLayout(buttons);
}

} // namespace varnello
