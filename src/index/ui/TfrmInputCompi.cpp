/*
 * Shows one race day's computer index file as an editable grid and writes the edited races back.
 * Each race takes two rows, horse numbers above index values. LoadDay resolves the day file from
 * the side and date, fills the grid through AddRace, and keeps m_races and m_edited parallel to
 * the race blocks, with race i at rows 2i+1 and 2i+2. Typed text reaches TypeIntoCell through the
 * nested Delegate, and Enter moves the cursor through MoveByEnter whether or not an editor is
 * open. btnSaveClick sends only the races flagged in m_edited to SaveCompiDay. While m_modified is
 * set, closing or opening another day asks to save first, and the window geometry is restored in
 * showEvent and recorded in closeEvent.
 */
#include "index/ui/TfrmInputCompi.h"

#include "frame/CodeTables.h"
#include "frame/TConfig.h"
#include "frame/ui/StringGrid.h"
#include "index/TSisu.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace varnello {

namespace {

// Used both for the default section size and for each race row added in AddRace.
constexpr int kRowHeight = 30;
constexpr int kHeaderHeight = 20;
// Background of the value-row cells of real runners; kNoRunnerColor greys rank cells beyond the
// runner count on both rows.
const QColor kValueRowColor(255, 252, 232);
const QColor kNoRunnerColor(224, 224, 224);

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Zero is shown as an empty cell, so ranks with no horse or value stay blank instead of showing 0.
QString NumberText(int value) {
    return value == 0 ? QString() : QString::number(value);
}

// Zero-padded two-digit field, clamped to 0..99 first: 3 gives "03", 150 gives "99".
std::string Two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", std::clamp(v, 0, 99));
    return buf;
}

// Both the main Return key and the keypad Enter count as Enter.
bool IsEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The editor of the rank cells: a plain line edit; its text goes through TypeIntoCell, and Enter
// commits it and moves on as Enter does outside the editor.
class TfrmInputCompi::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TfrmInputCompi* form) : QStyledItemDelegate(form), m_form(form) {}

    // index.row() + 1 is the row number IsEntryCell and RaceOfRow expect, in which row 1 is the
    // first race's horse row.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int col = index.column(), row = index.row() + 1;
        if (!m_form->IsEntryCell(col, row)) return nullptr;
        const int race = m_form->RaceOfRow(row);
        // No editor opens past the runner count. With 12 runners, column 20 is rank 20 - 8 + 1 =
        // 13 > 12, so it returns nullptr and the greyed cell stays read-only.
        if (col - ColRank1 + 1 > m_form->m_races[static_cast<size_t>(race)].runners) return nullptr;
        auto* edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setMaxLength(4);
        return edit;
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        // While TypeIntoCell shows a message box directly, m_checking is set, and any commit that
        // arrives then is ignored instead of being checked a second time.
        if (!edit || m_form->m_checking) return;
        // The flag makes TypeIntoCell post its message instead of opening a box while the editor
        // still has focus.
        m_deferMessages = true;
        m_lastAccepted = m_form->TypeIntoCell(index.column(), index.row() + 1, edit->text());
        m_deferMessages = false;
    }
    // m_lastAccepted is set true first, then commitData runs setModelData, which overwrites it
    // with the check result. Only an accepted or unchanged value moves the cursor, so a refused
    // entry keeps the current cell. Returning true consumes the key.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && IsEnterKey(event)) {
            m_lastAccepted = true;
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (m_lastAccepted) m_form->MoveByEnter();
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    bool DeferMessages() const { return m_deferMessages; }

private:
    TfrmInputCompi* m_form;
    // mutable because setModelData and createEditor are const in the base class.
    mutable bool m_deferMessages = false;
    mutable bool m_lastAccepted = true;
};

TfrmInputCompi::TfrmInputCompi(TConfig& config, TSisu& sisu, Prompter& prompter, QWidget* parent)
    : QWidget(parent), m_config(config), m_sisu(sisu), m_prompter(prompter) {
    setObjectName(QStringLiteral("frmInputCompi"));
    // The saved size is used with floors of 400 by 300, so an unset or tiny stored size still
    // gives a usable window.
    resize(std::max(400, config.FormInputCompiWidth), std::max(300, config.FormInputCompiHeight));

    m_day = new QLineEdit(this);
    m_day->setObjectName(QStringLiteral("edtKaisaibi"));
    m_day->setReadOnly(true);
    // Wide enough for the longest date caption plus padding.
    m_day->setMinimumWidth(m_day->fontMetrics().horizontalAdvance(QStringLiteral("2026年 12月 31日（日）")) + 16);
    m_kindLabel = new QLabel(QStringLiteral("指数区分：日刊コンピ指数"), this);
    m_raceCount = new QLabel(this);
    m_raceCount->setObjectName(QStringLiteral("lblRaceCount"));
    m_save = new QPushButton(QStringLiteral("指数保存"), this);
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));

    m_grid = new StringGrid(this);
    m_grid->setObjectName(QStringLiteral("grdRaceIchiran"));
    m_grid->SetColCount(ColumnCount);
    m_grid->SetFixedRows(1);
    m_grid->SetRowCount(1);
    m_grid->SetFixedCols(ColRank1);
    m_grid->SetEditable(true);
    m_grid->setItemDelegate(new Delegate(this));
    m_grid->horizontalHeader()->setFixedHeight(kHeaderHeight);
    m_grid->horizontalHeader()->setMinimumSectionSize(16); // the rank columns are 30 wide
    m_grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    const char* titles[] = {"開催日", "場名", "R", "データ区分", "発走時刻", "頭数", "コース", "馬番/指数"};
    // A width of 0 hides a column while its text stays in the cells. This covers the date,
    // data-kind and runner columns here and the three key columns after the ranks. TypeIntoCell,
    // MoveByEnter and btnSaveClick still read the runner column.
    const int widths[] = {0, 40, 30, 0, 55, 0, 55, 68};
    for (int c = 0; c < ColumnCount; ++c) {
        // The header row titles the fixed columns and numbers the rank columns 1 to 18 over
        // columns 8 to 25. The key columns get no title.
        if (c < ColRank1)
            m_grid->SetCell(c, 0, QString::fromUtf8(titles[c]));
        else if (c < ColKeyDate)
            m_grid->SetCell(c, 0, QString::number(c - ColRank1 + 1));
        m_grid->SetColWidth(c, c < ColRank1 ? widths[c] : (c < ColKeyDate ? 30 : 0));
        m_grid->SetAlignment(c, 0, Qt::AlignCenter);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(m_day);
    top->addSpacing(12);
    top->addWidget(m_kindLabel);
    top->addSpacing(12);
    top->addWidget(m_raceCount);
    top->addStretch(1);
    top->addWidget(m_save);
    top->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    connect(m_save, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(m_close, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    // The grid's own filter handles Enter only when no editor is open; the delegate handles it
    // inside an editor.
    m_grid->installEventFilter(this);
    // Starts in the empty JRA state, so the caption and the race count exist before any day is
    // loaded.
    SetSide(Side::JRA);
}

TfrmInputCompi::~TfrmInputCompi() = default;

// Clears the day, file path, races and edit flags without asking; OpenDay asks about unsaved edits
// before calling it.
void TfrmInputCompi::SetSide(Side side) {
    m_side = side;
    setWindowTitle(side == Side::JRA ? QStringLiteral("日刊コンピ指数「中央」指数入力")
                                     : QStringLiteral("日刊コンピ指数「南関東」指数入力"));
    m_day->clear();
    m_path.clear();
    m_races.clear();
    m_edited.clear();
    m_grid->ClearBody(0);
    m_raceCount->setText(QStringLiteral("対象レース数：0"));
}

void TfrmInputCompi::LoadDay(int year, int month, int day) {
    const std::string yyyy = std::to_string(year), mm = Two(month), dd = Two(day);
    m_day->setText(Q(RaceDayTitle(yyyy, mm, dd)));
    m_races.clear();
    m_edited.clear();
    m_grid->ClearBody(0);
    m_path = CompiDayFilePath(m_sisu, m_side, year, month, day);
    CompiDay loaded;
    // With an empty path the default CompiDay is kept, and its found and error fields decide the
    // warning below.
    if (!m_path.empty()) loaded = LoadCompiDay(m_path);
    // Repainting is suspended during the bulk fill and resumed once every race is added.
    m_grid->setUpdatesEnabled(false);
    for (const CompiRace& race : loaded.races)
        AddRace(race);
    m_grid->setUpdatesEnabled(true);
    m_raceCount->setText(QStringLiteral("対象レース数：%1").arg(m_races.size()));
    // The grid now matches the file, so nothing counts as modified.
    m_modified = false;
    if (!m_races.empty()) {
        // setCurrentCell takes the form row minus one, so 0 is the horse row of the first race,
        // rank 1.
        m_grid->setCurrentCell(0, ColRank1);
        m_grid->setFocus();
    }
    // The warning comes after the grid is filled, so a file with torn bytes still shows the races
    // that were read.
    if (!loaded.found)
        m_prompter.Warning(loaded.error.empty() ? kCompiNoFileMessage : "指数ファイルを読めません: " + loaded.error);
    else if (loaded.tornBytes > 0)
        m_prompter.Warning(CompiTornMessage(loaded));
}

void TfrmInputCompi::AddRace(const CompiRace& race) {
    // The header is row 0 and each race adds two rows, so first is always odd. After two races
    // RowCount is 5, and the third race gets rows 5 and 6.
    const int first = m_grid->RowCount();
    m_grid->SetRowCount(first + 2);
    m_races.push_back(race);
    m_edited.push_back(false);
    // The first eight characters of the key are split 4/2/2 into a slash-separated date.
    const std::string dateText = race.key.substr(0, 4) + "/" + race.key.substr(4, 2) + "/" + race.key.substr(6, 2);
    // A four-character start such as "1525" becomes "15:25"; any other length is shown as stored.
    const QString start =
        race.start.size() == 4 ? Q(race.start.substr(0, 2) + ":" + race.start.substr(2)) : Q(race.start);
    for (int r = first; r < first + 2; ++r) {
        const bool horseRow = r == first;
        m_grid->SetRowHeightOf(r, kRowHeight);
        // Date, runners, row title and key columns are written on both rows, so TypeIntoCell and
        // MoveByEnter can read the runner count from whichever row is current.
        m_grid->SetCell(ColDate, r, Q(dateText));
        m_grid->SetCell(ColRunners, r, QString::number(race.runners));
        m_grid->SetCell(ColRowTitle, r, horseRow ? QStringLiteral("馬番") : QStringLiteral("指数"));
        for (int i = 0; i < kCompiMaxHorse; ++i) {
            const int col = ColRank1 + i;
            m_grid->SetCell(col, r, NumberText(horseRow ? race.horses[i] : race.values[i]));
            m_grid->SetAlignment(col, r, Qt::AlignRight | Qt::AlignVCenter);
            if (i >= race.runners)
                m_grid->SetCellColor(col, r, kNoRunnerColor);
            else if (!horseRow)
                m_grid->SetCellColor(col, r, kValueRowColor);
        }
        m_grid->SetCell(ColKeyDate, r, Q(race.key.substr(0, 8)));
        m_grid->SetCell(ColKeyCourse, r, Q(race.course));
        m_grid->SetCell(ColKeyRace, r, QString::number(race.race));
    }
    // These fields are written only on the first row and then merged two rows tall and centred.
    m_grid->SetCell(ColCourse, first, Q(CourseName(race.course)));
    m_grid->SetCell(ColRace, first, QString::number(race.race));
    m_grid->SetCell(ColStart, first, start);
    m_grid->SetCell(ColTrack, first, Q(TrackName(race.track)) + QString::number(race.distance));
    for (int col : {ColCourse, ColRace, ColStart, ColTrack}) {
        m_grid->MergeCells(col, first, 1, 2);
        m_grid->SetAlignment(col, first, Qt::AlignCenter);
    }
}

bool TfrmInputCompi::OpenDay(Side side, int year, int month, int day) {
    // SaveIfAsked returns false only when a chosen save fails. Answering No drops the edits and
    // the new day still opens.
    if (m_modified && !SaveIfAsked("内容が変更されています。\r\n別の日を開く前に保存しますか？")) return false;
    SetSide(side);
    LoadDay(year, month, day);
    return true;
}

int TfrmInputCompi::RaceOfRow(int row) const {
    if (row < 1) return -1;
    // Rows 1 and 2 give race 0, rows 3 and 4 give race 1. The header row and rows past the last
    // race give -1.
    const int race = (row - 1) / 2;
    return race < static_cast<int>(m_races.size()) ? race : -1;
}

bool TfrmInputCompi::IsEntryCell(int col, int row) const {
    return col >= ColRank1 && col < ColRank1 + kCompiMaxHorse && RaceOfRow(row) >= 0;
}

// Reads the 18 rank cells of one grid row back to numbers; the grid text, not m_races, holds the
// current values.
std::array<int, kCompiMaxHorse> TfrmInputCompi::RowValues(int row) const {
    std::array<int, kCompiMaxHorse> values{};
    for (int i = 0; i < kCompiMaxHorse; ++i)
        values[i] = CompiValueOfText(m_grid->Cell(ColRank1 + i, row).toStdString());
    return values;
}

bool TfrmInputCompi::TypeIntoCell(int col, int row, const QString& text) {
    if (!IsEntryCell(col, row)) return false;
    // Committing an unchanged cell skips the check and its messages and counts as accepted.
    if (text.trimmed() == m_grid->Cell(col, row)) return true; // nothing was changed
    const int race = RaceOfRow(row);
    // Odd rows are horse rows: row 1 gives (1-1)%2 == 0; row 2 is the value row.
    const bool horseRow = (row - 1) % 2 == 0;
    const int runners = m_grid->Cell(ColRunners, row).toInt();
    // The rank is 1-based (column 8 is rank 1), and the check sees the row's current values and
    // the runner count from the grid.
    const CompiCheck check = CheckCompiEntry(horseRow ? CompiRow::Horse : CompiRow::Value, RowValues(row), runners,
                                             col - ColRank1 + 1, text.toStdString());
    if (check.accepted) {
        // The cell gets the checked value, not the raw text, and a value of 0 shows as empty.
        m_grid->SetCell(col, row, NumberText(check.value));
        // Only an accepted value marks the race edited and the window modified.
        m_edited[static_cast<size_t>(race)] = true;
        m_modified = true;
    }
    if (!check.message.empty()) {
        auto* delegate = static_cast<Delegate*>(m_grid->itemDelegate());
        if (delegate->DeferMessages()) {
            // Shown once the editor is closed, so the box does not take the focus from it.
            QPointer<TfrmInputCompi> self(this);
            // The check is captured by value, and the QPointer drops the message if the window is
            // destroyed before the zero-delay timer fires.
            QTimer::singleShot(0, this, [self, check] {
                if (self) self->m_prompter.Message(check.kind, check.message);
            });
        } else {
            // m_checking covers the modal message, so setModelData ignores commits triggered while
            // the box has focus.
            m_checking = true;
            m_prompter.Message(check.kind, check.message);
            m_checking = false;
        }
    }
    return check.accepted;
}

void TfrmInputCompi::MoveByEnter() {
    const int row = m_grid->Row();
    const int col = m_grid->Col();
    if (RaceOfRow(row) < 0) return;
    const int runners = m_grid->Cell(ColRunners, row).toInt();
    // A fixed column jumps to rank 1 of the same row. A rank before the last runner moves one
    // column right. With 10 runners, column 16 goes to 17, while column 17 (rank 10) fails 17 < 10
    // + 8 - 1. It then goes to rank 1 of the next grid row, unless it is the last row.
    if (col < ColRank1)
        m_grid->setCurrentCell(row - 1, ColRank1);
    else if (col < runners + ColRank1 - 1)
        m_grid->setCurrentCell(row - 1, col + 1);
    else if (row + 1 < m_grid->RowCount())
        m_grid->setCurrentCell(row, ColRank1);
}

bool TfrmInputCompi::eventFilter(QObject* watched, QEvent* event) {
    // An open editor receives the keys itself, so this sees Enter only while the grid is just
    // navigating.
    if (watched == m_grid && IsEnterKey(event)) { // an open editor has the keys itself
        MoveByEnter();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmInputCompi::btnSaveClick() {
    // With nothing modified there is nothing to write, and it counts as success.
    if (!m_modified) return true;
    std::vector<CompiRaceEntry> entries;
    std::vector<size_t> which;
    for (size_t i = 0; i < m_races.size(); ++i) {
        if (!m_edited[i]) continue;
        // Race i's horse row is 2i+1, and its value row is the next one.
        const int row = static_cast<int>(i) * 2 + 1;
        CompiRaceEntry e;
        e.key = m_races[i].key;
        e.runners = m_grid->Cell(ColRunners, row).toInt();
        e.horses = RowValues(row);
        e.values = RowValues(row + 1);
        entries.push_back(e);
        which.push_back(i);
    }
    const CompiSaveResult result = SaveCompiDay(m_path, entries);
    // On an error nothing is treated as saved: m_edited and m_modified stay as they were, so the
    // edits can be saved again.
    if (!result.error.empty()) {
        m_prompter.Error(result.error);
        return false;
    }
    std::string missingText;
    // A race the file did not contain stays flagged as edited and is listed. Every other written
    // race has its flag cleared.
    for (size_t k = 0; k < entries.size(); ++k) {
        const bool missing =
            std::find(result.missing.begin(), result.missing.end(), entries[k].key) != result.missing.end();
        if (!missing) {
            m_edited[which[k]] = false;
            continue;
        }
        const CompiRace& race = m_races[which[k]];
        missingText += "\r\n" + CourseName(race.course) + " " + std::to_string(race.race) + "R";
    }
    // Recomputed from the remaining flags, so after a partial save the window is still modified.
    m_modified = std::find(m_edited.begin(), m_edited.end(), true) != m_edited.end();
    if (!missingText.empty()) {
        m_prompter.Error("次のレースは指数ファイルに見つからないため保存できませんでした。" + missingText);
        return false;
    }
    m_prompter.Information(kCompiSavedMessage);
    return true;
}

bool TfrmInputCompi::SaveIfAsked(const char* question) {
    // No clears m_modified without reverting the grid, so the typed values are simply dropped. Yes
    // returns the save's own result.
    if (!m_prompter.AskYesNo(MessageKind::Confirmation, question)) {
        m_modified = false;
        return true;
    }
    return btnSaveClick();
}

// Hosted in an MDI area, the frame is closed; otherwise the widget closes itself.
void TfrmInputCompi::btnCloseClick() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void TfrmInputCompi::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window comes back where and as large as it was closed (within the MDI area).
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // The saved geometry is applied once per window, and only to a non-maximized MDI frame.
    if (m_placed || !sub || sub->isMaximized()) return;
    m_placed = true;
    // At least as wide as the grid's columns, so all 18 ranks are in view.
    int gridWidth = m_grid->verticalScrollBar()->sizeHint().width() + 2 * m_grid->frameWidth() + 40;
    for (int c = 0; c < ColumnCount; ++c)
        gridWidth += m_grid->ColWidth(c);
    QRect r(m_config.FormInputCompiLeft, m_config.FormInputCompiTop,
            std::max({400, gridWidth, m_config.FormInputCompiWidth}), std::max(300, m_config.FormInputCompiHeight));
    // The rectangle is shrunk to the area, then moved inside it. In a 1000-wide area, a 900-wide
    // window saved at left 300 is moved to left 100.
    if (QWidget* area = sub->parentWidget()) {
        r.setWidth(std::min(r.width(), area->width()));
        r.setHeight(std::min(r.height(), area->height()));
        r.moveLeft(std::clamp(r.left(), 0, std::max(0, area->width() - r.width())));
        r.moveTop(std::clamp(r.top(), 0, std::max(0, area->height() - r.height())));
    }
    sub->setGeometry(r);
}

void TfrmInputCompi::closeEvent(QCloseEvent* event) {
    // A failed save keeps the window open: closing would drop what was typed.
    if (m_modified && !SaveIfAsked(kCompiCloseQuestion)) {
        event->ignore();
        return;
    }
    // When hosted, the MDI frame's position and size are recorded rather than the inner widget's.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    const bool maximized = frame->isMaximized();
    // A maximized geometry is not stored, so the last normal size survives; only the maximized
    // state is recorded.
    if (!maximized) {
        m_config.FormInputCompiTop = frame->y();
        m_config.FormInputCompiLeft = frame->x();
        m_config.FormInputCompiWidth = frame->width();
        m_config.FormInputCompiHeight = frame->height();
    }
    m_config.ChildFormMaximize = maximized;
    QWidget::closeEvent(event);
}

} // namespace varnello
