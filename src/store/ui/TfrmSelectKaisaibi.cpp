/*
 * Qt window that lists the race days of the selected index kind for one side, JRA or NAR, and
 * opens a race list or the index entry for a chosen day. SetSelectionSide fills the kind combo
 * with m_filling set, so the fill does not fire KindChanged, then builds the list; any later kind
 * change rebuilds it. BuildList reads the days from the kind's folder into m_days and the grid.
 * Three zero-width columns hold year, month and day, and DayOfRow reads them back. Opening runs
 * the m_openRaceList or m_openInputCompi callback under OpeningGuard; the combo position is saved
 * to the config before each opening and on close.
 */
#include "store/ui/TfrmSelectKaisaibi.h"

#include "frame/CodeTables.h"
#include "frame/TConfig.h"
#include "frame/ui/StringGrid.h"
#include "frame/ui/TfrmProgress.h"
#include "index/TSisu.h"
#include "index/ui/SisuSelector.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace varnello {

namespace {

// Columns 3-5 get zero width; they hold the date parts that DayOfRow reads.
constexpr int kColDay = 0, kColCourses = 1, kColGraded = 2, kColYear = 3, kColMonth = 4, kColDayOfMonth = 5;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Restores the cursor, the button and the progress dialog however opening ends.
class OpeningGuard {
public:
    // Keeps the button's earlier enabled state so the destructor restores it instead of forcing it
    // on; progress may be null.
    OpeningGuard(QPushButton* button, TfrmProgress* progress) : m_button(button), m_progress(progress) {
        m_wasEnabled = button->isEnabled();
        button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_progress) m_progress->StartProgress(QStringLiteral("しばらくお待ち下さい"), false, false, true);
    }
    // Runs however the opening ends, including when the callback throws, so the wait cursor pushed
    // above is popped.
    ~OpeningGuard() {
        if (m_progress) m_progress->hide();
        QApplication::restoreOverrideCursor();
        m_button->setEnabled(m_wasEnabled);
    }

private:
    QPushButton* m_button;
    TfrmProgress* m_progress;
    bool m_wasEnabled = false;
};

} // namespace

TfrmSelectKaisaibi::TfrmSelectKaisaibi(TConfig& config, TSisu& sisu, Prompter& prompter, TfrmProgress* progress,
                                       QWidget* parent)
    : QWidget(parent), m_config(config), m_sisu(sisu), m_prompter(prompter), m_progress(progress) {
    setObjectName(QStringLiteral("frmSelectKaisaibi"));
    resize(760, 520);

    auto* label = new QLabel(QStringLiteral("指数区分"), this);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("cboShisuKubun"));
    m_kind->setMinimumWidth(220);
    m_raceList = new QPushButton(QStringLiteral("レース一覧"), this);
    m_raceList->setObjectName(QStringLiteral("btnRaceIchiran"));
    m_inputCompi = new QPushButton(QStringLiteral("指数入力"), this);
    m_inputCompi->setObjectName(QStringLiteral("btnInputCompi"));
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));

    m_grid = new StringGrid(this);
    m_grid->setObjectName(QStringLiteral("grdKaisaibi"));
    m_grid->SetColCount(6);
    m_grid->SetFixedRows(1);
    m_grid->SetRowCount(1);
    m_grid->SetRowSelect(true);
    const char* titles[] = {"開催日", "競馬場", "重賞"};
    // At least the widths of the original layout, wider when the font needs it for a date.
    const int dateWidth =
        std::max(110, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("26年 12月 31日（日）")) + 16);
    const int widths[] = {dateWidth, 140, 450, 0, 0, 0};
    for (int c = 0; c < 6; ++c) {
        // Only the first three columns get titles.
        if (c < 3) m_grid->SetCell(c, 0, QString::fromUtf8(titles[c]));
        m_grid->SetColWidth(c, widths[c]);
        m_grid->SetAlignment(c, 0, Qt::AlignCenter);
    }
    // The graded races take the rest of a wide or maximised window.
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(m_kind);
    top->addStretch(1);
    top->addWidget(m_raceList);
    top->addWidget(m_inputCompi);
    top->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);

    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        // Skips the index changes that the combo fill in SetSelectionSide causes.
        if (!m_filling) KindChanged();
    });
    // DayOfRow refuses row 0 and rows past the list, so the click does nothing then.
    connect(m_raceList, &QPushButton::clicked, this, [this] { OpenRaceListOfRow(m_grid->Row()); });
    connect(m_inputCompi, &QPushButton::clicked, this, [this] { OpenInputCompiOfRow(m_grid->Row()); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_grid, &StringGrid::CellDblClick, this, [this](int, int row) {
        // Only while the list is complete (the button is enabled once rows are there).
        if (m_raceList->isEnabled() && row >= 1) OpenRaceListOfRow(row);
    });
    // From the keyboard: Enter on a row does what a double click does.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // A widget shortcut fires only while the grid has focus, so Enter elsewhere in the window
        // is not taken.
        auto* enter = new QShortcut(QKeySequence(key), m_grid, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            if (m_raceList->isEnabled()) OpenRaceListOfRow(m_grid->Row());
        });
    }
}

TfrmSelectKaisaibi::~TfrmSelectKaisaibi() = default;

void TfrmSelectKaisaibi::SetSelectionSide(Side side) {
    m_side = side;
    m_filling = true;
    if (side == Side::JRA)
        FillJraSelector(m_sisu, m_kind, false);
    else
        FillNarSelector(m_sisu, m_kind, false);
    m_filling = false;
    setWindowTitle(QString::fromUtf8(side == Side::JRA ? kJraCaption : kNarCaption));
    // Runs after the fill, so the button and list follow the kind restored into the combo.
    UpdateEntryButton();
    BuildList();
}

void TfrmSelectKaisaibi::KindChanged() {
    UpdateEntryButton();
    m_grid->ClearBody(0);
    BuildList();
}

void TfrmSelectKaisaibi::UpdateEntryButton() {
    // The entry button is shown only when the selected kind's caption equals this one caption.
    m_inputCompi->setVisible(SelectedKindCaption(m_sisu, m_side, m_kind) == "日刊コンピ指数");
}

void TfrmSelectKaisaibi::BuildList() {
    // Disabled first, so double click and Enter do nothing while the list is empty or being
    // rebuilt.
    m_raceList->setEnabled(false);
    m_days.clear();
    m_grid->ClearBody(0);
    const std::filesystem::path folder = KindFolderPath(m_sisu, m_side, m_kind);
    // An empty folder path leaves the list empty.
    if (!folder.empty()) m_days = ListRaceDays(folder, m_side);
    // Repaints are held off while the cells are filled.
    m_grid->setUpdatesEnabled(false);
    m_grid->ClearBody(static_cast<int>(m_days.size()));
    for (size_t i = 0; i < m_days.size(); ++i) {
        const RaceDayRow& d = m_days[i];
        const int row = static_cast<int>(i) + 1;
        m_grid->SetCell(kColDay, row, Q(d.title));
        m_grid->SetCell(kColCourses, row, Q(d.CoursesText()));
        m_grid->SetCell(kColGraded, row, Q(d.GradedText()));
        m_grid->SetCell(kColYear, row, Q(d.yyyy));
        m_grid->SetCell(kColMonth, row, Q(d.mm));
        m_grid->SetCell(kColDayOfMonth, row, Q(d.dd));
    }
    m_grid->setUpdatesEnabled(true);
    // The first row is selected and the button enabled only when there are days.
    if (!m_days.empty()) {
        m_grid->SetRow(1);
        m_raceList->setEnabled(true);
        m_grid->setFocus();
    }
}

void TfrmSelectKaisaibi::StoreKindSelection() {
    const int pos = SelectorListPos(m_kind);
    // A negative position stores nothing, so the saved choice stays as it was.
    if (pos < 0) return;
    if (m_side == Side::JRA)
        m_config.JRASelectSisuNum = pos;
    else
        m_config.NARSelectSisuNum = pos;
}

bool TfrmSelectKaisaibi::DayOfRow(int row, ChosenDay& day) const {
    // Row r shows m_days[r - 1], so valid rows are 1..m_days.size(). The date is read from the
    // grid cells, not from m_days.
    if (row < 1 || row > static_cast<int>(m_days.size())) return false;
    const std::string yyyy = m_grid->Cell(kColYear, row).toStdString();
    const std::string mm = m_grid->Cell(kColMonth, row).toStdString();
    const std::string dd = m_grid->Cell(kColDayOfMonth, row).toStdString();
    day = {m_side, yyyy, mm, dd, RaceDayTitle(yyyy, mm, dd)};
    return true;
}

void TfrmSelectKaisaibi::OpenRaceListOfRow(int row) {
    ChosenDay day;
    if (!DayOfRow(row, day)) return;
    // The guard is built before the callback, so the button stays disabled and the wait cursor
    // shows while it runs.
    OpeningGuard guard(m_raceList, m_progress);
    StoreKindSelection();
    try {
        // An unset callback does nothing; a std::exception from it is shown to the user instead of
        // leaving the handler.
        if (m_openRaceList) m_openRaceList(day);
    } catch (const std::exception& e) {
        m_prompter.Error(std::string("レース一覧を開けませんでした。\r\n") + e.what());
    }
}

void TfrmSelectKaisaibi::OpenInputCompiOfRow(int row) {
    ChosenDay day;
    if (!DayOfRow(row, day)) return;
    OpeningGuard guard(m_inputCompi, m_progress);
    StoreKindSelection();
    try {
        if (m_openInputCompi) m_openInputCompi(day);
    } catch (const std::exception& e) {
        m_prompter.Error(std::string("指数入力を開けませんでした。\r\n") + e.what());
    }
}

void TfrmSelectKaisaibi::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A new window is made wide enough for its three columns.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // m_placed sizes the window only on its first show; maximised and non-MDI windows are left as
    // they are.
    if (m_placed || !sub || sub->isMaximized()) return;
    m_placed = true;
    // Example: 60 + a 110-px date column + 140 + 450 gives 760, which is then cut to the MDI
    // area's size.
    int width = 60;
    for (int c = 0; c < 2; ++c)
        width += m_grid->ColWidth(c);
    width += 450; // the graded races' column, which stretches
    QSize size(width, 520);
    if (QWidget* area = sub->parentWidget()) size = size.boundedTo(area->size());
    sub->resize(size);
}

void TfrmSelectKaisaibi::closeEvent(QCloseEvent* event) {
    // Saves the kind choice before the window goes, the same as before each opening.
    StoreKindSelection();
    QWidget::closeEvent(event);
}

} // namespace varnello
