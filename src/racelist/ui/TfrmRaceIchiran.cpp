/*
 * Shows one race day's races, or the races of a search, in a grid with three rows per race, and
 * drives the list's buttons, its statistics panel and a periodic data fetch. RaceListBuilder
 * produces a RaceListResult into m_result, and FillGrid renders m_result. Sorting reorders
 * m_result.rows in place and renders again, so grid rows and result rows keep the same order. Day
 * mode runs ShowRaceDay, Rebuild and, from the timer, SokuhoTick. Search mode needs
 * BeginSearchMode, then AddSearchRace for each race line, then EndSearchMode. Window geometry, the
 * selected kind and panel choices are read from TConfig when the form is built and written back in
 * closeEvent.
 */
#include "racelist/ui/TfrmRaceIchiran.h"

#include "frame/CodeTables.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "frame/ui/KeepInFront.h"
#include "frame/ui/StringGrid.h"
#include "frame/ui/TfrmProgress.h"
#include "index/TSisu.h"
#include "index/ui/SisuSelector.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"
#include "platform/RecordFields.h"
#include "racelist/RaceListOutputs.h"
#include "racelist/TPattern.h"
#include "store/TRace.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace varnello {

namespace {

// fromStdString reads the bytes as UTF-8, so every std::string the builder and helpers return is
// shown through this.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A race row is twice the height of its odds row and its payout row.
constexpr int kRaceRowHeight = 40;
constexpr int kSmallRowHeight = 20;

// Colours of the settings are 0x00BBGGRR.
QColor SettingColor(int bgr) {
    // Each byte is taken apart in turn: 0x000000FF gives red 255, and 0x00FF0000 gives blue 255.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Disables a widget while work runs and enables it again however the work ends; its MDI window
// stays the active one.
class DisabledWhile {
public:
    // Override cursors stack in QApplication, and each object pushes one and pops one, so nested
    // uses restore the cursor correctly.
    explicit DisabledWhile(QWidget* w) : m_front(w), m_w(w) {
        m_w->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~DisabledWhile() {
        QApplication::restoreOverrideCursor();
        m_w->setEnabled(true);
    }

private:
    KeepInFront m_front; // made first, undone last: after the widget is enabled again
    QWidget* m_w;
};

// Used for every printed cell that is not a rank cell, so characters such as '<' and '&' appear
// literally in the HTML table.
QString HtmlEscaped(const std::string& s) {
    return Q(s).toHtmlEscaped();
}

} // namespace

// The builder is handed *m_pattern and *m_race, so both are created before it. The timer is only
// connected here; ArmTimer is what starts it.
TfrmRaceIchiran::TfrmRaceIchiran(RaceListServices services, QWidget* parent) : QWidget(parent), m_s(services) {
    setObjectName(QStringLiteral("frmRaceIchiran"));
    m_pattern = std::make_unique<TPattern>(m_s.config.ProgramDir, m_s.sisu, m_s.prompter, m_s.exceptions);
    m_race = std::make_unique<TRace>(m_s.config, m_s.log);
    m_builder = std::make_unique<RaceListBuilder>(m_s.sisu, *m_pattern, *m_race, m_s.log, m_s.exceptions);
    BuildUi();
    resize(m_s.config.FormIchiranWidth, m_s.config.FormIchiranHeight);
    m_timer.setObjectName(QStringLiteral("timSokuho"));
    connect(&m_timer, &QTimer::timeout, this, &TfrmRaceIchiran::SokuhoTick);
}

TfrmRaceIchiran::~TfrmRaceIchiran() = default;

// Creates the header bar, the day panel, the race grid and the statistics panel, wires their
// signals, and ends with ApplyMode so the panels already match m_searchMode.
void TfrmRaceIchiran::BuildUi() {
    m_lblDate = new QLabel(this);
    m_lblDate->setObjectName(QStringLiteral("lblKaisaibi"));
    QFont big = m_lblDate->font();
    big.setPointSize(big.pointSize() + 2);
    big.setBold(true);
    m_lblDate->setFont(big);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cboShisuKubun"));
    m_kind->setMinimumWidth(200);
    m_lblRaces = new QLabel(QStringLiteral("対象レース数：0"), this);
    m_lblRaces->setObjectName(QStringLiteral("lblRaceCount"));
    m_lblFound = new QLabel(QStringLiteral("該当レース数：0"), this);
    m_lblFound->setObjectName(QStringLiteral("lblGaitoRaceCount"));
    m_lblNoOdds = new QLabel(QStringLiteral("ｵｯｽﾞ未取得"), this);
    m_lblNoOdds->setObjectName(QStringLiteral("lblOddsMishutoku"));
    m_lblNoOdds->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_lblNoOdds->hide();

    // Builds a centred legend label whose background is a finishing colour taken from the
    // settings, the same colour FillGrid paints on rank cells.
    auto legend = [this](const QString& text, int bgr) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(40);
        const QColor c = SettingColor(bgr);
        l->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid gray; padding: 1px 4px;").arg(c.name()));
        return l;
    };

    auto* top = new QHBoxLayout;
    top->addWidget(m_lblDate);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("指数区分"), this));
    top->addWidget(m_kind);
    top->addSpacing(12);
    top->addWidget(m_lblRaces);
    top->addWidget(m_lblFound);
    top->addWidget(m_lblNoOdds);
    top->addStretch(1);
    top->addWidget(legend(QStringLiteral("1着"), m_s.config.BgColor1));
    top->addWidget(legend(QStringLiteral("2着"), m_s.config.BgColor2));
    top->addWidget(legend(QStringLiteral("3着"), m_s.config.BgColor3));

    m_dayPanel = new QWidget(this);
    m_dayPanel->setObjectName(QStringLiteral("pnlDay"));
    m_patternNames = new QComboBox(m_dayPanel);
    m_patternNames->setObjectName(QStringLiteral("cmbPatternName"));
    m_patternNames->setMinimumWidth(220);
    m_btnKaime = new QPushButton(QStringLiteral("買い目抽出"), m_dayPanel);
    m_btnKaime->setObjectName(QStringLiteral("btnPatternKaime"));
    m_chkTenkai = new QCheckBox(QStringLiteral("展開"), m_dayPanel);
    m_chkTenkai->setObjectName(QStringLiteral("chkTenkai"));
    m_chkTenkai->setChecked(m_s.config.IchiranTenkai);
    m_btnPrint = new QPushButton(QStringLiteral("印刷"), m_dayPanel);
    m_btnPrint->setObjectName(QStringLiteral("btnPrint"));
    m_btnCsv = new QPushButton(QStringLiteral("CSV出力"), m_dayPanel);
    m_btnCsv->setObjectName(QStringLiteral("btnCsv"));
    m_btnOdds = new QPushButton(QStringLiteral("ｵｯｽﾞ取得"), m_dayPanel);
    m_btnOdds->setObjectName(QStringLiteral("btnOddsGet"));
    m_btnTekichu = new QPushButton(QStringLiteral("的中ファイル出力"), m_dayPanel);
    m_btnTekichu->setObjectName(QStringLiteral("btnOutputTekichuFile"));
    auto* day = new QHBoxLayout(m_dayPanel);
    day->setContentsMargins(0, 0, 0, 0);
    day->addWidget(new QLabel(QStringLiteral("パターン名："), m_dayPanel));
    day->addWidget(m_patternNames);
    day->addWidget(m_btnKaime);
    day->addWidget(m_chkTenkai);
    day->addStretch(1);
    day->addWidget(m_btnTekichu);
    day->addWidget(m_btnOdds);
    day->addWidget(m_btnPrint);
    day->addWidget(m_btnCsv);

    // The grid starts with only its header row; FillGrid later sets the real column and row
    // counts.
    m_grid = new StringGrid(this);
    m_grid->setObjectName(QStringLiteral("grdRaceIchiran"));
    m_grid->SetColCount(kRaceListBaseColumns);
    m_grid->SetFixedRows(1);
    m_grid->SetRowCount(1);
    m_grid->setWordWrap(false);
    m_grid->horizontalHeader()->setSectionsClickable(true);

    // Statistics of search mode.
    m_statsPanel = new QWidget(this);
    m_statsPanel->setObjectName(QStringLiteral("pnlSyutugenritu"));
    m_statsChoice = new QComboBox(m_statsPanel);
    m_statsChoice->setObjectName(QStringLiteral("cmbSyutugenritu"));
    m_statsChoice->addItems({QStringLiteral("ランク"), QStringLiteral("指数"), QStringLiteral("パーセント")});
    m_statsStack = new QStackedWidget(m_statsPanel);
    // Column 0 and row 0 are fixed label cells, so data occupies columns 1..cols and rows 1..rows,
    // which is where FillStatistics writes.
    auto makeStats = [this](const char* name, int cols, int rows, int width) {
        auto* g = new StringGrid(m_statsStack);
        g->setObjectName(QString::fromLatin1(name));
        g->SetColCount(cols + 1);
        g->SetFixedRows(1);
        g->SetFixedCols(1);
        g->SetRowCount(rows + 1);
        g->SetColWidth(0, 90);
        for (int c = 1; c <= cols; ++c)
            g->SetColWidth(c, width);
        m_statsStack->addWidget(g);
        return g;
    };
    // The rank grid and the percent grid hold one row per finish (1 to 3). The index grid holds
    // two rows per finish.
    m_statsRank = makeStats("grdSyutugenRank", kRaceListRanks, 3, 50);
    m_statsIndex = makeStats("grdSyutugenSisu", 10, 6, 60);
    m_statsPercent = makeStats("grdSyutugenPercent", 9, 3, 70);
    for (int r = 1; r <= kRaceListRanks; ++r)
        m_statsRank->SetCell(r, 0, QString::number(r));
    // The percent columns count down in steps of ten: i = 1 gives "90%以内" and i = 9 gives "10%以内".
    for (int i = 1; i <= 9; ++i)
        m_statsPercent->SetCell(i, 0, QStringLiteral("%1%以内").arg((10 - i) * 10));
    for (int f = 1; f <= 3; ++f) {
        m_statsRank->SetCell(0, f, QStringLiteral("%1着出現率").arg(f));
        m_statsPercent->SetCell(0, f, QStringLiteral("%1着出現率").arg(f));
        // Finish f uses index-grid rows 2f-1 and 2f; for example, finish 2 takes rows 3 and 4.
        m_statsIndex->SetCell(0, 2 * f - 1, QStringLiteral("%1着 指数").arg(f));
        m_statsIndex->SetCell(0, 2 * f, QStringLiteral("%1着出現率").arg(f));
    }
    auto* stats = new QVBoxLayout(m_statsPanel);
    stats->setContentsMargins(0, 0, 0, 0);
    auto* statsTop = new QHBoxLayout;
    statsTop->addWidget(new QLabel(QStringLiteral("出現率"), m_statsPanel));
    statsTop->addWidget(m_statsChoice);
    statsTop->addStretch(1);
    stats->addLayout(statsTop);
    stats->addWidget(m_statsStack);
    m_statsPanel->setMaximumHeight(190);
    const int statsChoice = m_s.config.IchiranSyutugenritu;
    // A stored choice outside 0..2 falls back to the rank view.
    m_statsChoice->setCurrentIndex(statsChoice >= 0 && statsChoice < 3 ? statsChoice : 0);
    m_statsStack->setCurrentIndex(m_statsChoice->currentIndex());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_dayPanel);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_statsPanel);

    // Refilling the selector in SetSide or BeginSearchMode fires this signal. m_filling keeps that
    // refill from storing the kind in the config and from rebuilding.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) KindChanged();
    });
    connect(m_statsChoice, &QComboBox::currentIndexChanged, m_statsStack, &QStackedWidget::setCurrentIndex);
    // The combo box is empty when the result has no pattern entries, so nothing is sent then.
    connect(m_btnKaime, &QPushButton::clicked, this, [this] {
        const QString entry = m_patternNames->currentText();
        if (!entry.isEmpty()) SendKaime({entry.toStdString()});
    });
    connect(m_btnPrint, &QPushButton::clicked, this, &TfrmRaceIchiran::PrintList);
    connect(m_btnCsv, &QPushButton::clicked, this, &TfrmRaceIchiran::ExportCsv);
    connect(m_btnOdds, &QPushButton::clicked, this, &TfrmRaceIchiran::FetchOdds);
    connect(m_btnTekichu, &QPushButton::clicked, this, &TfrmRaceIchiran::OutputTekichuFile);
    // Clicking a header sorts by that column; clicking the same column again reverses the
    // direction.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmRaceIchiran::SortByColumn);
    connect(m_grid, &StringGrid::CellDblClick, this, &TfrmRaceIchiran::CellDoubleClicked);
    ApplyMode();
}

// Day mode shows the day panel and the race count. Search mode shows the statistics and the found
// count, and locks the kind selector because BeginSearchMode fixed the kind.
void TfrmRaceIchiran::ApplyMode() {
    m_dayPanel->setVisible(!m_searchMode);
    m_statsPanel->setVisible(m_searchMode);
    m_lblRaces->setVisible(!m_searchMode);
    m_lblFound->setVisible(m_searchMode);
    m_kind->setEnabled(!m_searchMode);
    // The hit report is offered only when the setting asks for it.
    m_btnTekichu->setVisible(!m_searchMode && m_s.config.IniValue("Option", "TekichuReport").value_or("0") == "1");
    m_grid->SetColWidth(kColDate, RaceListColumnWidth(kColDate, m_searchMode, false));
}

// Callers treat a negative position as "nothing selected" and store nothing for it.
int TfrmRaceIchiran::KindPosition() const {
    return SelectorListPos(m_kind);
}

// Resets the form to an empty day-mode list for the side. The timer is stopped and is armed again
// only by ShowRaceDay.
void TfrmRaceIchiran::SetSide(Side side) {
    m_timer.stop();
    m_side = side;
    m_filling = true;
    if (side == Side::JRA)
        FillJraSelector(m_s.sisu, m_kind, false);
    else
        FillNarSelector(m_s.sisu, m_kind, false);
    m_filling = false;
    setWindowTitle(QString::fromUtf8(side == Side::JRA ? kJraCaption : kNarCaption));
    m_lblDate->clear();
    m_result = RaceListResult{};
    m_result.side = side;
    m_date = Date{};
    m_searchMode = false;
    ApplyMode();
    FillGrid();
}

// Parts that are not numeric become 0 through ToIntDef, and Rebuild does nothing while m_date is
// not valid.
void TfrmRaceIchiran::ShowRaceDay(const std::string& yyyy, const std::string& mm, const std::string& dd) {
    ShowRaceDay(Date{static_cast<int>(ToIntDef(yyyy, 0)), static_cast<int>(ToIntDef(mm, 0)),
                     static_cast<int>(ToIntDef(dd, 0))});
}

// The mode is applied before Rebuild so that column widths follow day mode. ArmTimer runs after
// the build because TimerWanted compares the shown day with today.
void TfrmRaceIchiran::ShowRaceDay(const Date& date) {
    m_timer.stop();
    m_date = date;
    m_searchMode = false;
    ApplyMode();
    m_lblDate->setText(Q(RaceDayTitle(ZeroPad(date.year, 4), ZeroPad(date.month, 2), ZeroPad(date.day, 2))));
    Rebuild();
    ArmTimer();
}

// Rebuild resets the sort and FillGrid clears the pattern combo box. This method therefore saves
// the sort, the chosen pattern, the current cell and the scroll offsets, and restores them after
// the rebuild. The current cell is restored only if it still fits, since the day may now have
// fewer races.
void TfrmRaceIchiran::Reload() {
    if (m_searchMode || !m_date.IsValid()) return;
    const int top = m_grid->verticalScrollBar()->value();
    const int left = m_grid->horizontalScrollBar()->value();
    const int currentRow = m_grid->currentRow(), currentColumn = m_grid->currentColumn();
    const QString pattern = m_patternNames->currentText();
    const int sortColumn = m_sortColumn;
    const bool sortDescending = m_sortDescending;
    Rebuild();
    if (sortColumn >= 0) {
        m_sortColumn = sortColumn;
        m_sortDescending = sortDescending;
        SortRaceRows(m_result.rows, sortColumn, sortDescending);
        FillGrid();
    }
    if (const int i = m_patternNames->findText(pattern); i >= 0) m_patternNames->setCurrentIndex(i);
    if (currentRow >= 0 && currentRow < m_grid->rowCount() && currentColumn >= 0 &&
        currentColumn < m_grid->columnCount())
        m_grid->setCurrentCell(currentRow, currentColumn);
    m_grid->verticalScrollBar()->setValue(top);
    m_grid->horizontalScrollBar()->setValue(left);
}

// When the timer is idle this arms it, which also runs a tick at once. When the timer is running
// it is only stopped or given the new interval, with no immediate tick.
void TfrmRaceIchiran::TimerSettingsChanged() {
    if (m_searchMode || !m_date.IsValid()) return;
    if (!m_timer.isActive()) {
        ArmTimer();
        return;
    }
    if (!TimerWanted())
        m_timer.stop();
    else
        m_timer.setInterval(SokuhoIntervalMs(m_s.config.edtTime));
}

// The event loop keeps running while the build waits, so a timer tick, a kind change or a button
// could call this again. The Running() check turns such calls into no-ops.
void TfrmRaceIchiran::Rebuild() {
    if (!m_date.IsValid() || m_buildTask.Running()) return;
    DisabledWhile busy(this);
    // The day builds on a worker; the program stays live meanwhile and the progress dialog's
    // "キャンセル" stops the build.
    QMetaObject::Connection stop;
    if (m_s.progress) {
        m_s.progress->StartProgress(QStringLiteral("しばらくお待ち下さい"), false, false, true);
        stop = connect(m_s.progress->CancelButton(), &QPushButton::clicked, this, [this] { m_buildTask.Cancel(); });
    }
    m_builder->SetCancel(&m_buildTask.Token());
    try {
        // Side, date and kind are read on the GUI thread and copied into the task, so the builder
        // never touches the selector widget.
        const Side side = m_side;
        const Date date = m_date;
        const int kind = KindPosition();
        m_result = m_buildTask.RunAndWait([this, side, date, kind] { return m_builder->BuildDay(side, date, kind); });
        // BuildDay returns rows in builder order, so any previous sort indicator no longer
        // applies.
        m_sortColumn = -1;
    } catch (const std::exception& e) {
        // After an exception m_result keeps the previous day's content, and FillGrid below redraws
        // it.
        ReportException("TfrmRaceIchiran.ShowRaceDay", "レース一覧作成例外", e);
    }
    // The builder's cancel pointer is cleared so it no longer refers to this task's token once the
    // build is over.
    m_builder->SetCancel(nullptr);
    disconnect(stop);
    FillGrid();
    if (m_s.progress) m_s.progress->hide();
}

// Remembers the chosen kind separately for each side, then rebuilds the day list with it.
void TfrmRaceIchiran::KindChanged() {
    const int pos = KindPosition();
    if (pos >= 0) {
        if (m_side == Side::JRA)
            m_s.config.JRASelectSisuNum = pos;
        else
            m_s.config.NARSelectSisuNum = pos;
    }
    if (!m_searchMode) Rebuild();
}

// Race i uses grid rows 1+3i (race), 2+3i (odds) and 3+3i (payout); for example, i = 1 uses rows
// 4, 5 and 6. Columns are the base columns followed by m_result.patternColumns pattern columns.
// Each cell vector is indexed up to that column count.
void TfrmRaceIchiran::FillGrid() {
    StringGrid* g = m_grid;
    g->setUpdatesEnabled(false);
    const int columns = kRaceListBaseColumns + m_result.patternColumns;
    const int races = static_cast<int>(m_result.rows.size());
    g->ClearCells();
    g->SetColCount(columns);
    g->SetRowCount(1 + 3 * races);
    const std::vector<std::string> header = HeaderCells(m_result.patternColumns);
    for (int c = 0; c < columns; ++c) {
        g->SetCell(c, 0, Q(header[static_cast<size_t>(c)]));
        g->SetColWidth(c, RaceListColumnWidth(c, m_searchMode, m_result.miningKind));
    }
    const QColor finishColors[3] = {SettingColor(m_s.config.BgColor1), SettingColor(m_s.config.BgColor2),
                                    SettingColor(m_s.config.BgColor3)};
    QFont small = g->font();
    small.setPointSize(9);
    auto setSmall = [&](int col, int row) {
        if (QTableWidgetItem* item = g->item(row - 1, col)) item->setFont(small);
    };
    for (int i = 0; i < races; ++i) {
        const RaceListRow& race = m_result.rows[static_cast<size_t>(i)];
        const int raceRow = 1 + 3 * i, oddsRow = raceRow + 1, payRow = raceRow + 2;
        const std::vector<std::string> rc = RaceRowCells(race, m_result.patternColumns);
        const std::vector<std::string> oc = OddsRowCells(race, m_result.patternColumns);
        const std::vector<std::string> pc = PayoutRowCells(race, m_result.patternColumns, m_searchMode);
        for (int c = 0; c < columns; ++c) {
            // The rank cells carry the program's own markup (numbers only); every other cell,
            // race and pattern names included, is shown as text.
            const bool rankCell = c >= kColRank1 && c < kColRank1 + kRaceListRanks;
            if (!rc[static_cast<size_t>(c)].empty()) {
                if (rankCell)
                    g->SetHtmlCell(c, raceRow, Q(rc[static_cast<size_t>(c)]));
                else
                    g->SetCell(c, raceRow, Q(rc[static_cast<size_t>(c)]));
            }
            if (!oc[static_cast<size_t>(c)].empty()) g->SetCell(c, oddsRow, Q(oc[static_cast<size_t>(c)]));
            if (!pc[static_cast<size_t>(c)].empty()) g->SetCell(c, payRow, Q(pc[static_cast<size_t>(c)]));
        }
        // Odds values from 1 to 20 are drawn red, 21 to 100 blue, and above 100 in the default
        // colour. A value of 0 or less means no odds and keeps the normal font.
        for (size_t r = 0; r < race.ranks.size() && r < kRaceListRanks; ++r) {
            const int col = kColRank1 + static_cast<int>(r);
            const RaceListRank& k = race.ranks[r];
            if (k.finish >= 1 && k.finish <= 3) g->SetCellColor(col, raceRow, finishColors[k.finish - 1]);
            g->SetAlignment(col, oddsRow, Qt::AlignCenter);
            if (k.winOddsTenths > 0) {
                setSmall(col, oddsRow);
                if (k.winOddsTenths <= 20)
                    g->SetFontColor(col, oddsRow, Qt::red);
                else if (k.winOddsTenths <= 100)
                    g->SetFontColor(col, oddsRow, Qt::blue);
            }
        }
        for (int c : {kColCourse, kColRace, kColDataKind, kColStart, kColGoing})
            g->SetAlignment(c, raceRow, Qt::AlignCenter);
        // The merge runs from payCol up to the last rank column. Its width is kColRank1 +
        // kRaceListRanks - payCol.
        const int payCol = m_searchMode ? kColDate : kColCourse;
        if (!race.payoutText.empty()) setSmall(payCol, payRow);
        // The summary spans the race's columns (from the date column in search mode, where it
        // starts there), so it is never cut off.
        g->MergeCells(payCol, payRow, kColRank1 + kRaceListRanks - payCol, 1);
        // A pattern column may be narrower than its label (a folder's patterns share it): the
        // tool tip names every matched pattern in full.
        for (size_t n = 0; n < race.columns.size() && static_cast<int>(n) < m_result.patternColumns; ++n) {
            // Each pattern id in the column takes the name of the first match with that id. Ids
            // with no match add no line.
            QStringList names;
            for (int p : race.columns[n].patterns)
                for (const RaceListMatch& m : race.matches)
                    if (m.pattern == p) {
                        names << Q(m.name);
                        break;
                    }
            if (QTableWidgetItem* item = g->item(raceRow - 1, kColPattern1 + static_cast<int>(n)))
                item->setToolTip(names.join(QLatin1Char('\n')));
        }
        // A pattern column's payout row is written only when it holds text, and then it is drawn
        // small and blue.
        for (int n = 0; n < m_result.patternColumns; ++n) {
            const int col = kColPattern1 + n;
            if (g->Cell(col, payRow).isEmpty()) continue;
            setSmall(col, payRow);
            g->SetFontColor(col, payRow, Qt::blue);
        }
        g->SetRowHeightOf(raceRow, kRaceRowHeight);
        g->SetRowHeightOf(oddsRow, kSmallRowHeight);
        g->SetRowHeightOf(payRow, kSmallRowHeight);
    }
    // Pattern columns are at least 90 wide and as wide as their longest name or hit text.
    const QFontMetrics metrics(g->font());
    for (int n = 0; n < m_result.patternColumns; ++n) {
        int width = RaceListColumnWidth(kColPattern1 + n, m_searchMode, m_result.miningKind);
        for (int row = 1; row < g->RowCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(g->Cell(kColPattern1 + n, row)) + 14);
        g->SetColWidth(kColPattern1 + n, std::min(width, 400));
    }
    // The header shows the column the races are sorted by and the direction.
    g->horizontalHeader()->setSortIndicatorShown(m_sortColumn >= 0);
    if (m_sortColumn >= 0)
        g->horizontalHeader()->setSortIndicator(m_sortColumn,
                                                m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    g->setUpdatesEnabled(true);

    // Only one of the two labels is visible in each mode (see ApplyMode); the hidden one is set to
    // 0.
    m_lblRaces->setText(QStringLiteral("対象レース数：%1").arg(m_searchMode ? 0 : races));
    m_lblFound->setText(QStringLiteral("該当レース数：%1").arg(m_searchMode ? races : 0));
    // The warning shows only for a valid day whose result reports no stored odds.
    m_lblNoOdds->setVisible(!m_searchMode && m_date.IsValid() && !m_result.oddsStored);

    // The combo box is rebuilt from the result on every fill, which is why Reload selects the
    // pattern again by its text.
    m_patternNames->clear();
    for (const std::string& e : m_result.patternEntries)
        m_patternNames->addItem(Q(e));
    const bool anyPattern = !m_result.patternEntries.empty();
    m_patternNames->setEnabled(anyPattern);
    m_btnKaime->setEnabled(anyPattern);
    const bool anyRace = races > 0;
    m_btnPrint->setEnabled(anyRace);
    m_btnCsv->setEnabled(anyRace);
    // Odds can be fetched only for a valid day that OddsFetchAllowed accepts relative to today.
    m_btnOdds->setEnabled(m_date.IsValid() && OddsFetchAllowed(m_side, m_date, Now().date));
}

void TfrmRaceIchiran::FillStatistics() {
    const AppearanceStats& s = m_builder->Stats();
    // The tables are indexed [row][column] and are shifted by one past the fixed label row and
    // label column.
    auto put = [](StringGrid* g, const std::vector<std::vector<std::string>>& t) {
        for (size_t r = 0; r < t.size(); ++r)
            for (size_t c = 0; c < t[r].size(); ++c)
                g->SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, Q(t[r][c]));
    };
    put(m_statsRank, RankRateTable(s));
    put(m_statsIndex, IndexRateTable(s));
    put(m_statsPercent, PercentRateTable(s));
}

// ---- Search mode -------------------------------------------------------------------------------

void TfrmRaceIchiran::BeginSearchMode(Side side, int kindPosition) {
    // The selector is filled at the given position under m_filling, so no rebuild follows.
    // Clearing m_date makes Reload, TimerSettingsChanged and Rebuild do nothing in this mode. The
    // builder is reset before its empty result and statistics are shown.
    m_timer.stop();
    m_side = side;
    m_filling = true;
    if (side == Side::JRA)
        FillJraSelectorAt(m_s.sisu, m_kind, kindPosition, false);
    else
        FillNarSelectorAt(m_s.sisu, m_kind, kindPosition, false);
    m_filling = false;
    setWindowTitle(QString::fromUtf8(side == Side::JRA ? kJraCaption : kNarCaption));
    m_searchMode = true;
    m_date = Date{};
    m_lblDate->setText(QStringLiteral("検索結果"));
    ApplyMode();
    m_builder->BeginSearch(side, kindPosition);
    m_result = m_builder->Result();
    FillGrid();
    FillStatistics();
}

// The grid is not refreshed here; rows added by the builder appear when EndSearchMode runs.
// Exceptions are reported and turned into false.
bool TfrmRaceIchiran::AddSearchRace(const std::string& raceLine) {
    try {
        return m_builder->AddSearchRace(raceLine);
    } catch (const std::exception& e) {
        ReportException("TfrmRaceIchiran.AddSearchRace", "レース一覧作成例外", e);
        return false;
    }
}

void TfrmRaceIchiran::EndSearchMode() {
    // Takes the builder's accumulated result unsorted, then redraws the grid and the statistics.
    m_result = m_builder->Result();
    m_sortColumn = -1;
    FillGrid();
    FillStatistics();
}

// ---- Buttons -----------------------------------------------------------------------------------

void TfrmRaceIchiran::SortByColumn(int column) {
    // A new column starts in the direction SortsDescendingFirst gives for it, and each repeat
    // click flips the direction.
    if (column < 0) return;
    if (column == m_sortColumn)
        m_sortDescending = !m_sortDescending;
    else
        m_sortDescending = SortsDescendingFirst(column);
    m_sortColumn = column;
    SortRaceRows(m_result.rows, column, m_sortDescending);
    FillGrid();
}

// The grid row maps to a race as (row-1)/3, and only the first of the three rows acts. For
// example, row 7 is race 2's race row, while row 8 is its odds row and is ignored. A pattern
// column sends that column's label.
void TfrmRaceIchiran::CellDoubleClicked(int col, int row) {
    if (row < 1) return;
    const size_t race = static_cast<size_t>((row - 1) / 3);
    const bool raceRow = (row - 1) % 3 == 0;
    if (!raceRow || race >= m_result.rows.size()) return;
    const RaceListRow& r = m_result.rows[race];
    // In search mode the message is always shown, whatever the row matched.
    if (m_searchMode || r.matches.empty()) {
        m_s.prompter.Warning("一致するパターンがないので投票画面を表示できません");
        return;
    }
    const int n = col - kColPattern1;
    if (n >= 0 && n < static_cast<int>(r.columns.size())) SendKaime({r.columns[static_cast<size_t>(n)].label});
}

// Stores the selected kind for the side before the hand-off, as KindChanged does. A nonzero result
// from HandOffRows carries its own message. An empty set of rows means no pattern matched. Without
// a m_sendTohyo callback, only an information message is shown.
void TfrmRaceIchiran::SendKaime(const std::vector<std::string>& entries) {
    const int pos = KindPosition();
    if (pos >= 0) (m_side == Side::JRA ? m_s.config.JRASelectSisuNum : m_s.config.NARSelectSisuNum) = pos;
    try {
        const TohyoHandOff h = m_builder->HandOffRows(m_result.rows, entries, m_chkTenkai->isChecked(), Now());
        if (h.result != 0) {
            m_s.prompter.Warning(h.message);
            return;
        }
        if (h.rows.empty()) {
            m_s.prompter.Warning("一致するパターンがないので投票画面を表示できません");
            return;
        }
        if (m_sendTohyo)
            m_sendTohyo(m_side, h);
        else
            m_s.prompter.Information("投票画面はまだ用意されていません");
    } catch (const std::exception& e) {
        ReportException("TfrmRaceIchiran.btnPatternKaimeClick", "買い目投票連携例外", e);
    }
}

void TfrmRaceIchiran::ExportCsv() {
    // The dialog opens in the program directory and proposes "データ.csv".
    FileDialogRequest request{"", m_s.config.ProgramDir.string(), "データ.csv", "CSVファイル(*.csv)", "csv"};
    const std::optional<std::string> path = m_s.prompter.SaveFileName(request);
    // A cancelled dialog or an empty path writes nothing.
    if (!path || path->empty()) return;
    std::string err;
    if (!WriteFileAtomic(*path, RaceListCsvFile(m_result), &err))
        m_s.prompter.Error("CSV出力に失敗しました。\r\n" + err);
}

// Each side needs its own link, checked first. Races whose final odds are already stored are
// skipped. The loop checks for cancel before each race and stops at the first fetch that fails.
void TfrmRaceIchiran::FetchOdds() {
    const bool jra = m_side == Side::JRA;
    if (jra && !m_s.config.JVLinkAvailable) {
        m_s.prompter.Warning("JV-Linkがインストールされていません");
        return;
    }
    if (!jra && !m_s.config.NVLinkAvailable) {
        m_s.prompter.Warning("UmaConnがインストールされていません");
        return;
    }
    const char* location = jra ? "TfrmRaceIchiran.btnOddsGetClickJV" : "TfrmRaceIchiran.btnOddsGetClickNV";
    bool fetched = false, stopped = false;
    size_t finalStored = 0; // races whose final odds are stored already
    {
        DisabledWhile busy(this);
        if (m_s.progress) m_s.progress->StartProgress(QStringLiteral("しばらくお待ち下さい"), false, false, true);
        try {
            for (const RaceListRow& row : m_result.rows) {
                if (m_s.progress && m_s.progress->ProgressCancelled()) {
                    stopped = true;
                    break;
                }
                if (m_race->IsFinalOddsStored(m_side, row.courseCode, row.raceNumber, row.date)) {
                    ++finalStored;
                    continue;
                }
                // A missing fetch callback is reported through the catch below like any other
                // exception.
                if (!m_fetchOdds) throw std::runtime_error("オッズ取得機能が組み込まれていません");
                if (m_fetchOdds(m_side, row.courseCode, row.raceNumber, row.date) != 0) {
                    stopped = true;
                    if (m_s.progress) m_s.progress->hide();
                    m_s.prompter.Warning("オッズデータを取得できませんでした");
                    break;
                }
                fetched = true;
                // Letting events run between races keeps the progress dialog repainting and its
                // cancel button clickable.
                QApplication::processEvents();
            }
        } catch (const std::exception& e) {
            stopped = true;
            if (m_s.progress) m_s.progress->hide();
            ReportException(location, "オッズ取得例外", e);
        }
        if (m_s.progress) m_s.progress->hide();
    }
    // What was fetched before a failure or a cancel is shown all the same.
    if (fetched)
        Rebuild();
    else if (!stopped && !m_result.rows.empty() && finalStored == m_result.rows.size())
        m_s.prompter.Information("すでに確定オッズを表示中です");
}

// Builds an HTML table of the visible base columns up to the last rank column, leaving out pattern
// columns. Each race is printed as a race row, an odds row and a payout row that spans every
// printed column. Rank cells lose their markup through StripRankCellTags, and finishes 1 to 3 keep
// their grid colours.
std::unique_ptr<QTextDocument> TfrmRaceIchiran::PrintDocument() const {
    QString title = Q(m_result.kindCaption);
    if (!m_result.rows.empty()) title += QStringLiteral(" ") + Q(FormatShortDate(m_result.rows.front().date));
    std::vector<int> cols;
    for (int c = 0; c <= kColRank1 + kRaceListRanks - 1; ++c)
        if (RaceListColumnVisible(c, m_searchMode, m_result.miningKind)) cols.push_back(c);
    QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
                                  "style=\"font-size: 8pt;\"><tr>")
                       .arg(title.toHtmlEscaped());
    const std::vector<std::string> header = HeaderCells(0);
    for (int c : cols)
        html += QStringLiteral("<th>%1</th>").arg(HtmlEscaped(header[static_cast<size_t>(c)]));
    html += QStringLiteral("</tr>");
    for (const RaceListRow& row : m_result.rows) {
        const std::vector<std::string> rc = RaceRowCells(row, 0), oc = OddsRowCells(row, 0);
        html += QStringLiteral("<tr>");
        for (int c : cols) {
            const std::string& cell = rc[static_cast<size_t>(c)];
            const bool rank = c >= kColRank1 && c < kColRank1 + kRaceListRanks;
            QString text = rank ? Q(cell) : HtmlEscaped(cell);
            if (rank) {
                const size_t r = static_cast<size_t>(c - kColRank1);
                if (r < row.ranks.size() && row.ranks[r].finish >= 1 && row.ranks[r].finish <= 3) {
                    const int bgr[3] = {m_s.config.BgColor1, m_s.config.BgColor2, m_s.config.BgColor3};
                    html += QStringLiteral("<td align=\"center\" bgcolor=\"%1\">%2</td>")
                                .arg(SettingColor(bgr[row.ranks[r].finish - 1]).name(), Q(StripRankCellTags(cell)));
                    continue;
                }
                text = Q(StripRankCellTags(cell));
            }
            html += QStringLiteral("<td align=\"center\">%1</td>").arg(text);
        }
        html += QStringLiteral("</tr><tr>");
        for (int c : cols)
            html += QStringLiteral("<td align=\"center\">%1</td>").arg(HtmlEscaped(oc[static_cast<size_t>(c)]));
        html += QStringLiteral("</tr><tr><td colspan=\"%1\">%2</td></tr>")
                    .arg(static_cast<int>(cols.size()))
                    .arg(HtmlEscaped(row.payoutText));
    }
    html += QStringLiteral("</table>");
    auto doc = std::make_unique<QTextDocument>();
    doc->setHtml(html);
    return doc;
}

// After a confirmation, the document goes to the m_print callback when one is set. Otherwise it
// goes to a landscape print preview.
void TfrmRaceIchiran::PrintList() {
    if (!m_s.prompter.AskYesNo(MessageKind::Confirmation, "レース一覧を印刷します。よろしいですか？")) return;
    std::unique_ptr<QTextDocument> doc = PrintDocument();
    if (m_print) {
        m_print(*doc);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("印刷プレビュー"));
    // The lambda refers to doc, which lives until exec returns.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&doc](QPrinter* p) { doc->print(p); });
    preview.exec();
}

// Works only in day mode with a valid date. A nonzero result is logged when an exception log
// exists and is always shown to the user.
void TfrmRaceIchiran::OutputTekichuFile() {
    if (!m_date.IsValid() || m_searchMode) return;
    {
        DisabledWhile busy(this);
        const TekichuResult r = WriteTekichuReport(*m_builder, m_s.sisu, m_side, m_date, m_s.config.ProgramDir);
        if (r.result != 0) {
            if (m_s.exceptions)
                m_s.exceptions->LogException("TfrmRaceIchiran.btnOutputTekichuFileClick", "的中ファイル出力例外",
                                             "Exception", r.error);
            m_s.prompter.Error("的中ファイル出力例外\r\n" + r.error);
        }
    }
    Rebuild(); // the grid shows the selected kind again
}

// Compares the shown day and today as RaceDayTitle strings, and prefers m_dayTitle when it is set.
// The JRA kind code comes from the stored config position, not from the selector.
bool TfrmRaceIchiran::TimerWanted() const {
    const Date today = Now().date;
    const std::string todayTitle = RaceDayTitle(ZeroPad(today.year, 4), ZeroPad(today.month, 2), ZeroPad(today.day, 2));
    const std::string shown =
        m_dayTitle.empty() ? RaceDayTitle(ZeroPad(m_date.year, 4), ZeroPad(m_date.month, 2), ZeroPad(m_date.day, 2))
                           : m_dayTitle;
    const std::string storedJraCode = m_s.sisu.Code(Side::JRA, m_s.config.JRASelectSisuNum);
    return SokuhoTimerWanted(m_s.config.JVLinkAvailable, m_side, shown, todayTitle, storedJraCode,
                             m_s.config.chkSokuhoTimer);
}

void TfrmRaceIchiran::ArmTimer() {
    m_timer.stop();
    if (!TimerWanted()) return;
    m_timer.setInterval(SokuhoIntervalMs(m_s.config.edtTime));
    m_timer.start();
    // The zero-delay single shot runs the first fetch once the current event finishes, instead of
    // a full interval later.
    QTimer::singleShot(0, this, &TfrmRaceIchiran::SokuhoTick);
}

// AutoFetchRunning lives in the shared config. While it is set, a tick returns without stopping
// the timer, so it tries again at the next interval.
void TfrmRaceIchiran::SokuhoTick() {
    if (m_s.config.AutoFetchRunning) return; // a download runs: the timer keeps running
    // The timer stays stopped during the fetch and the rebuild, because the event loop runs
    // meanwhile and ticks would otherwise pile up.
    m_timer.stop();
    m_s.config.AutoFetchRunning = true;
    try {
        if (m_fetchSokuho) m_fetchSokuho();
        Rebuild();
    } catch (const std::exception& e) {
        ReportException("TfrmRaceIchiran.timSokuhoTimer", "速報データ自動取得例外", e);
    }
    // The flag is cleared after both success and a caught exception.
    m_s.config.AutoFetchRunning = false;
    // The settings may have changed while the fetch ran (the options dialog stays usable).
    if (TimerWanted()) m_timer.start();
}

// Logs only when an exception log is present; the error dialog is shown in every case.
void TfrmRaceIchiran::ReportException(const char* location, const char* message, const std::exception& e) {
    if (m_s.exceptions) m_s.exceptions->LogException(location, message, e);
    m_s.prompter.Error(std::string(message) + "\r\n" + e.what());
}

void TfrmRaceIchiran::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window comes back where and as large as it was closed (within the MDI area).
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // Placement happens once, and only for a subwindow that is not maximized.
    if (m_placed || !sub || sub->isMaximized()) return;
    m_placed = true;
    QRect r(m_s.config.FormIchiranLeft, m_s.config.FormIchiranTop, m_s.config.FormIchiranWidth,
            m_s.config.FormIchiranHeight);
    if (QWidget* area = sub->parentWidget()) {
        // The saved rectangle is sized to at least 640x400, then fitted inside the MDI area. For
        // example, a saved 300x200 at left 2000 in a 1200x800 area becomes 640x400 at left 560.
        r.setWidth(std::min(std::max(r.width(), 640), area->width()));
        r.setHeight(std::min(std::max(r.height(), 400), area->height()));
        r.moveLeft(std::clamp(r.left(), 0, std::max(0, area->width() - r.width())));
        r.moveTop(std::clamp(r.top(), 0, std::max(0, area->height() - r.height())));
    }
    sub->setGeometry(r);
}

void TfrmRaceIchiran::closeEvent(QCloseEvent* event) {
    // The close is refused while a build runs; the window stays open until the user closes it
    // again after the build has stopped.
    if (m_buildTask.Running()) {
        // Closing while the day builds asks the build to stop; the window stays until it has.
        m_buildTask.Cancel();
        event->ignore();
        return;
    }
    m_timer.stop();
    // Geometry is taken from the MDI frame when there is one, and is saved only when the window is
    // not maximized.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    const bool maximized = frame->isMaximized();
    if (!maximized) {
        m_s.config.FormIchiranTop = frame->y();
        m_s.config.FormIchiranLeft = frame->x();
        m_s.config.FormIchiranWidth = frame->width();
        m_s.config.FormIchiranHeight = frame->height();
    }
    m_s.config.ChildFormMaximize = maximized;
    const int pos = KindPosition();
    // The kind is saved only in day mode, so the kind a search fixed does not overwrite the stored
    // day choice.
    if (pos >= 0 && !m_searchMode)
        (m_side == Side::JRA ? m_s.config.JRASelectSisuNum : m_s.config.NARSelectSisuNum) = pos;
    m_s.config.IchiranSyutugenritu = m_statsChoice->currentIndex();
    m_s.config.IchiranTenkai = m_chkTenkai->isChecked();
    // The statistics choice and the 展開 check box are saved with the geometry in one write.
    m_s.config.SaveToIni();
    QWidget::closeEvent(event);
}

} // namespace varnello
