/*
 * Builds and drives the betting-simulation screen. Its parts are a race-condition frame, three
 * index-condition tabs and three bet tabs; together they make a PatternRec, which is checked and
 * turned into SimulationConditions for a background run. The run's result fills a row table, the
 * totals and a profit chart. BindFields ties each edit and check box to a pattern field, an ini
 * key and a check id, and ToPattern, FromPattern, SaveSettings and LoadSettings all walk those
 * same two tables. While code sets many controls at once it raises m_filling, so the mark and
 * point handlers stay quiet until a single RefreshBetTabs or RecountPoints runs at the end.
 */
#include "simulation/ui/TfrmSimulation.h"

#include "betting/ui/TfraChushutsuJoken.h"
#include "frame/CodeTables.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "frame/ui/FlowLayout.h"
#include "frame/ui/RowTableModel.h"
#include "index/TSisu.h"
#include "index/ui/SisuSelector.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "racelist/BetModel.h"
#include "racelist/TCountYukoBet.h"
#include "racelist/TPattern.h"
#include "racelist/TRaceOdds.h"
#include "simulation/SimulationConditions.h"
#include "simulation/ui/FormControls.h"
#include "simulation/ui/TfraRaceConditions.h"
#include "simulation/ui/TfraRuleDiscovery.h"
#include "store/TRace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

namespace varnello {

namespace {

// Converts between the UTF-8 byte strings the core uses and QString; S is the reverse, used
// whenever an edit's text is written into a pattern or an ini value.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// Suffix for each tab page: page 0 adds nothing and pages 1 and 2 add A1 and A2. This keeps the
// object names of the three copies of a control apart.
const char* const kSuffix[3] = {"", "A1", "A2"};
// Ini section shared by SaveSettings, LoadSettings and the race frame's own Save and Load.
const char* const kSection = "BakenSimulation";
// Order of the bet-type list. cmbKensyu keeps each code as item data, so code is found by findData
// and never by list position.
const int kBetTypes[] = {kBetTansho, kBetFukusho, kBetUmaren, kBetWide, kBetUmatan, kBetSanrenpuku, kBetSanrentan};

// Object name for a per-page control, e.g. Name("cboShisuKubun", 2) gives cboShisuKubunA2.
QString Name(const char* base, int page) {
    return QString::fromLatin1(base) + QString::fromLatin1(kSuffix[page]);
}
// Object name for a per-row, per-page control, e.g. Name("btnAll", 3, 1) gives btnAll3A1.
QString Name(const char* base, int row, int page) {
    return QString::fromLatin1(base) + QString::number(row) + QString::fromLatin1(kSuffix[page]);
}

QLabel* Label(QWidget* parent, const char* text) {
    return new QLabel(Q(text), parent);
}

// Percentage with one decimal. A zero denominator gives 0.0%, so empty runs and zero purchases
// never divide by zero; for example 3 hits of 40 points gives 7.5%.
QString Rate(int64_t num, int64_t den) {
    if (den == 0) return QStringLiteral("0.0%");
    return QString::asprintf("%.1f%%", static_cast<double>(num) * 100.0 / static_cast<double>(den));
}

// Yen amount with thousands separators as FormatThousands writes them.
QString Money(int64_t yen) {
    return Q(FormatThousands(yen));
}

// Row labels and mark limits of the mark grid by bet type and form (0: no limit).
struct RowSetup {
    // One label per visible mark row; the number of labels (0 to 3) decides how many grid rows
    // RefreshBetTab shows.
    std::vector<const char*> labels;
    // Highest number of ticks per row, applied by MarkChanged: 1 lets a new tick replace the old
    // one, 2 or 3 undo a tick over the cap with a warning, and 0 puts no cap on the row.
    std::array<int, 3> limits{};
};

// Chooses the rows first by bet type, then by form. For umaren, wide, umatan and sanrenpuku, a
// form the type lists no case for falls to that type's last return: an axis row capped at one mark
// plus a free row. A sanrentan form outside its switch, or an unknown type, gives no rows at all,
// and RefreshBetTab then hides all three grid rows.
RowSetup MarkRows(int type, int form) {
    switch (type) {
    case kBetTansho:
    case kBetFukusho:
        return {{"ﾗﾝｸ"}, {0, 0, 0}};
    case kBetUmaren:
    case kBetWide:
        // A single umaren or wide bet is chosen in one row, so that row is capped at two marks.
        if (form == kFormSingle) return {{"ﾗﾝｸ"}, {2, 0, 0}};
        if (form == kFormFormation) return {{"ﾗﾝｸ１", "ﾗﾝｸ２"}, {0, 0, 0}};
        if (form == kFormBox) return {{"ﾗﾝｸ"}, {0, 0, 0}};
        return {{"軸ﾗﾝｸ", "相手ﾗﾝｸ"}, {1, 0, 0}};
    case kBetUmatan:
        if (form == kFormSingle) return {{"１着ﾗﾝｸ", "２着ﾗﾝｸ"}, {1, 1, 0}};
        if (form == kFormFormation) return {{"１着ﾗﾝｸ", "２着ﾗﾝｸ"}, {0, 0, 0}};
        if (form == kFormBox) return {{"ﾗﾝｸ"}, {0, 0, 0}};
        // In this wheel form the fixed row is listed first, so the fixed row is the one that gets
        // the single-mark cap.
        if (form == kFormWheel2) return {{"２着ﾗﾝｸ", "１着ﾗﾝｸ"}, {1, 0, 0}};
        return {{"１着ﾗﾝｸ", "２着ﾗﾝｸ"}, {1, 0, 0}};
    case kBetSanrenpuku:
        if (form == kFormSingle) return {{"ﾗﾝｸ"}, {3, 0, 0}};
        if (form == kFormFormation) return {{"ﾗﾝｸ１", "ﾗﾝｸ２", "ﾗﾝｸ３"}, {0, 0, 0}};
        if (form == kFormBox) return {{"ﾗﾝｸ"}, {0, 0, 0}};
        // This wheel form fixes two marks in the axis row, hence the cap of 2.
        if (form == kFormWheel12) return {{"軸ﾗﾝｸ", "相手ﾗﾝｸ"}, {2, 0, 0}};
        return {{"軸ﾗﾝｸ", "相手ﾗﾝｸ"}, {1, 0, 0}};
    case kBetSanrentan:
        switch (form) {
        case kFormSingle:
            // A single sanrentan bet holds one mark per finishing position, so each of the three
            // rows is capped at one.
            return {{"１着ﾗﾝｸ", "２着ﾗﾝｸ", "３着ﾗﾝｸ"}, {1, 1, 1}};
        case kFormFormation:
            return {{"１着ﾗﾝｸ", "２着ﾗﾝｸ", "３着ﾗﾝｸ"}, {0, 0, 0}};
        case kFormBox:
            return {{"ﾗﾝｸ"}, {0, 0, 0}};
        case kFormWheel1:
            return {{"１着ﾗﾝｸ", "相手ﾗﾝｸ"}, {1, 0, 0}};
        case kFormWheel2:
            return {{"２着ﾗﾝｸ", "相手ﾗﾝｸ"}, {1, 0, 0}};
        case kFormWheel3:
            return {{"３着ﾗﾝｸ", "相手ﾗﾝｸ"}, {1, 0, 0}};
        case kFormWheel12:
            return {{"１着ﾗﾝｸ", "２着ﾗﾝｸ", "相手ﾗﾝｸ"}, {1, 1, 0}};
        case kFormWheel13:
            return {{"１着ﾗﾝｸ", "３着ﾗﾝｸ", "相手ﾗﾝｸ"}, {1, 1, 0}};
        case kFormWheel23:
            return {{"２着ﾗﾝｸ", "３着ﾗﾝｸ", "相手ﾗﾝｸ"}, {1, 1, 0}};
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Reached for unknown types and for sanrentan forms not handled above: no labels and no caps.
    return {{}, {0, 0, 0}};
}

// Labels of the index-range and percentage rows (formation and box only).
std::vector<const char*> RangeLabels(int type, int form) {
    // Box forms and the one-horse types use a single index row whatever their type; the others get
    // one row per position. RefreshBetTab shows as many rows as SelectionRowCountByRange returns
    // and leaves the label of any row past this list blank.
    if (type == kBetTansho || type == kBetFukusho || form == kFormBox) return {"指数："};
    if (type == kBetUmatan) return {"１着指数：", "２着指数："};
    if (type == kBetSanrentan) return {"１着指数：", "２着指数：", "３着指数："};
    if (type == kBetSanrenpuku) return {"指数１：", "指数２：", "指数３："};
    return {"指数１：", "指数２："};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The result grid: rows of the core shown as the grid's ten columns.

enum class SimulationResultColumn { Date, Course, Race, Bet, Hit, Purchase, Payout, PointHitRate, RaceHitRate, Profit };

namespace {

// The columns must stay in the order of SimulationResultColumn, the ten widths in BuildResults and
// the column-width keys in the settings. OnFinished hides the bet column by its index, 3.
std::vector<RowColumn<SimulationRow, SimulationResultColumn>> SimulationResultColumns() {
    using C = SimulationResultColumn;
    using Column = RowColumn<SimulationRow, C>;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    return {
        Column(C::Date, Q("日付"),
               [](const SimulationRow& r) {
                   // Row dates are yyyymmdd or yyyymm strings: the first shows as yyyy/mm/dd, and
                   // a six-character month row shows only yyyy/mm.
                   QString d = Q(r.date.substr(0, 4) + "/" + r.date.substr(4, 2));
                   if (r.date.size() >= 8) d += Q("/" + r.date.substr(6, 2));
                   return d;
               }),
        Column(C::Course, Q("場名"),
               [](const SimulationRow& r) { return r.isPeriod ? QString() : Q(CourseName(r.course)); }),
        Column(C::Race, Q("R"), [](const SimulationRow& r) { return r.isPeriod ? QString() : QString::number(r.race); })
            .Align(right),
        Column(C::Bet, Q("買い目"),
               [](const SimulationRow& r) { return r.isPeriod ? QString() : Q(r.betText).trimmed(); }),
        Column(C::Hit, Q("的中"), [](const SimulationRow& r) { return r.figures.hits > 0 ? Q("的中") : Q("×"); }),
        Column(C::Purchase, Q("購入金額"), [](const SimulationRow& r) { return Money(r.figures.purchase); })
            .Align(right),
        Column(C::Payout, Q("配当金"), [](const SimulationRow& r) { return Money(r.figures.payout); }).Align(right),
        Column(C::PointHitRate, Q("点的中率"),
               [](const SimulationRow& r) { return Rate(r.figures.hits, r.figures.points); })
            .Align(right),
        Column(C::RaceHitRate, Q("ﾚｰｽ的中率"),
               [](const SimulationRow& r) { return Rate(r.figures.hitRaces, r.figures.races); })
            .Align(right),
        Column(C::Profit, Q("収支"), [](const SimulationRow& r) { return Money(r.figures.Profit()); })
            .Align(right)
            .Looks([](const SimulationRow& r, int role) {
                // Only the foreground role is styled: a negative profit is painted red, and every
                // other role falls back to the default.
                return role == Qt::ForegroundRole && r.figures.Profit() < 0 ? QVariant(QColor(Qt::red)) : QVariant();
            }),
    };
}

} // namespace

// ---------------------------------------------------------------------------------------------

TfrmSimulation::TfrmSimulation(SimulationScreenContext context, QWidget* parent)
    : QWidget(parent), m_ctx(std::move(context)) {
    // The kind lists are filled with m_filling raised, so their index changes cannot recount
    // points on tabs that are not set up yet. LoadSettings then restores the stored positions into
    // lists that are already filled, and RefreshBetTabs sets rows, labels and point counts once at
    // the end.
    setObjectName(QStringLiteral("frmSimulation"));
    setWindowTitle(Q("馬券シミュレーション"));
    BuildUi();
    BindFields();
    m_filling = true;
    TozaiChanged();
    KensyuChanged();
    m_filling = false;
    LoadSettings();
    RefreshBetTabs();
    // The rule is usually the one of the last session: the run is one key away.
    setFocusProxy(btnSimulation);
    // With autoDefault, the focused run button also responds to Enter.
    btnSimulation->setAutoDefault(true);
}

// Stops any pending run first, so no worker that captured this widget is left running after it is
// gone.
TfrmSimulation::~TfrmSimulation() {
    StopRun();
}

// Does nothing when no run is pending. Because the finish is dropped, OnFinished will not run, so
// SetRunning(false) is called here to restore the buttons and the override cursor set at the
// start.
void TfrmSimulation::StopRun() {
    if (!m_task.Running()) return;
    m_task.CancelAndWait(); // its finish is dropped: the screen is closing
    SetRunning(false);
}

void TfrmSimulation::BuildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* split = new QSplitter(Qt::Vertical, this);
    // Neither pane can be dragged down to zero height, so the conditions and the results always
    // stay reachable.
    split->setChildrenCollapsible(false);
    outer->addWidget(split);

    // Conditions above (scrolling only when the window is too low for them); below, the run bar
    // and the results. The run bar belongs to the lower pane, so no divider position hides it.
    // The race conditions, the index conditions and the bet stand side by side where the window
    // is wide enough, else the bet goes below the other two (ArrangeConditions).
    auto* scroll = new QScrollArea(split);
    // The scroll area resizes its content to its own width, so the condition grid reflows instead
    // of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(80);
    auto* top = new QWidget(scroll);
    m_conditionGrid = new QGridLayout(top);
    m_conditionGrid->setContentsMargins(0, 0, 0, 0);
    m_conditionGrid->setSpacing(4);
    fraRace = new TfraRaceConditions(Q("レース抽出条件"), top);
    // A change of side refills the kind lists, because each side has its own set of kinds.
    connect(fraRace, &TfraRaceConditions::TozaiChanged, this, [this] { TozaiChanged(); });
    PagSisu = new QTabWidget(top);
    PagSisu->setObjectName(QStringLiteral("PagSisu"));
    // The three condition tabs are pages 0 to 2, matching cond[] and kSuffix.
    PagSisu->addTab(BuildCondTab(0), Q("通常"));
    PagSisu->addTab(BuildCondTab(1), Q("AND検索1"));
    PagSisu->addTab(BuildCondTab(2), Q("AND検索2"));
    // The bet group is built before ArrangeConditions, which places all three condition blocks
    // into the grid.
    m_betGroup = BuildBetGroup();
    // Starts in two rows; resizeEvent switches to a single row once the window is wide enough.
    ArrangeConditions(false);
    scroll->setWidget(top);
    split->addWidget(scroll);
    auto* lower = new QWidget(split);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(4);
    m_runBar = BuildRunGroup();
    lowerLayout->addWidget(m_runBar);
    lowerLayout->addWidget(BuildResults(), 1);
    split->addWidget(lower);
    // Extra height goes to the lower pane, so growing the window enlarges the results rather than
    // the conditions.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    m_split = split;
    m_conditions = top;
    // Once the user drags the divider, resizeEvent stops placing it.
    connect(split, &QSplitter::splitterMoved, this, [this] { m_sized = true; });

    // A total below 1 is treated as 1, so the bar never gets a zero maximum (which would show a
    // busy indicator), and done is clamped to that maximum. For example done 0 and total 0 give
    // maximum 1 and value 0.
    m_task.SetProgressHandler([this](int done, int total) {
        prgRun->setMaximum(std::max(total, 1));
        prgRun->setValue(std::min(done, std::max(total, 1)));
    });
}

// Builds index-condition tab p (0 to 2) into cond[p]. The row edits come from
// BuildIndexConditionRows; their names are the base, then the row number counted from 1, then the
// page suffix.
QWidget* TfrmSimulation::BuildCondTab(int p) {
    auto* w = new QWidget(this);
    auto* grid = new QGridLayout(w);
    grid->setVerticalSpacing(2);
    CondTab& t = cond[p];
    t.kind = new QComboBox(w);
    t.kind->setObjectName(Name("cboShisuKubun", p));
    t.kind->setMinimumWidth(160);
    grid->addWidget(Label(w, "指数区分："), 0, 0);
    // The kind list spans the eight columns of the row grid, left-aligned, so it does not stretch
    // across the tab.
    grid->addWidget(t.kind, 0, 1, 1, 8, Qt::AlignLeft);
    BuildIndexConditionRows(
        w, grid, 1, false, Q("範囲"), [p](const char* base, int k) { return Name(base, k + 1, p); }, t);
    return w;
}

QWidget* TfrmSimulation::BuildBetGroup() {
    auto* g = new QGroupBox(Q("買い目抽出条件"), this);
    auto* v = new QVBoxLayout(g);
    auto* h = new QHBoxLayout;
    cmbKensyu = new QComboBox(g);
    cmbKensyu->setObjectName(QStringLiteral("cmbKensyu"));
    // Each bet type is added with its code as item data, which BetTypeCode reads back.
    for (int t : kBetTypes)
        cmbKensyu->addItem(Q(BetTypeName(t)), t);
    cmbHosiki = new QComboBox(g);
    cmbHosiki->setObjectName(QStringLiteral("cmbHosiki"));
    cmbHosiki->setMinimumWidth(110);
    chkMulti = NamedCheck(g, QStringLiteral("chkMulti"), Q("マルチ"));
    chkTorikesiba = NamedCheck(g, QStringLiteral("chkTorikesiba"), Q("取消馬は買い目に含めない"));
    h->addWidget(Label(g, "馬券種類："));
    h->addWidget(cmbKensyu);
    h->addWidget(Label(g, "方式："));
    h->addWidget(cmbHosiki);
    h->addWidget(chkMulti);
    h->addSpacing(12);
    h->addWidget(chkTorikesiba);
    h->addSpacing(12);
    // The odds-condition frame gets the screen's prompter, which its own checks report through.
    fraNaviJoken = new TfraChushutsuJoken(*m_ctx.prompter, g);
    h->addWidget(fraNaviJoken);
    h->addStretch();
    v->addLayout(h);
    pagKaime = new QTabWidget(g);
    pagKaime->setObjectName(QStringLiteral("pagKaime"));
    pagKaime->addTab(BuildBetTab(0), Q("通常"));
    pagKaime->addTab(BuildBetTab(1), Q("AND条件1"));
    pagKaime->addTab(BuildBetTab(2), Q("AND条件2"));
    v->addWidget(pagKaime);
    // A type change rebuilds the form list, while a form or multi change only reshapes the tabs.
    // Switching the bet tab also rebuilds the form list, because ByMarks reads the current tab's
    // mode and BetFormList depends on that mode.
    connect(cmbKensyu, &QComboBox::currentIndexChanged, this, [this] { KensyuChanged(); });
    connect(cmbHosiki, &QComboBox::currentIndexChanged, this, [this] { RefreshBetTabs(); });
    connect(chkMulti, &QCheckBox::toggled, this, [this] { RefreshBetTabs(); });
    connect(pagKaime, &QTabWidget::currentChanged, this, [this] { KensyuChanged(); });
    return g;
}

// Builds bet tab q into bet[q]: the kind list, the mode radios, a read-only valid-point count and
// a stack. Page 0 of the stack is the 3×18 mark grid and page 1 holds the index or percentage
// rows; RefreshBetTab picks the page from the mode.
QWidget* TfrmSimulation::BuildBetTab(int q) {
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setSpacing(2);
    BetTab& t = bet[q];
    auto* h = new QHBoxLayout;
    t.kind = new QComboBox(w);
    t.kind->setObjectName(Name("cboShisuKubunK", q));
    t.kind->setMinimumWidth(160);
    t.radRank = new QRadioButton(Q("ランク"), w);
    t.radRank->setObjectName(Name("radRank", q));
    t.radSisu = new QRadioButton(Q("指数"), w);
    t.radSisu->setObjectName(Name("radSisu", q));
    t.radParcent = new QRadioButton(Q("パーセント"), w);
    t.radParcent->setObjectName(Name("radParcent", q));
    // Marks mode is the default; BetMode also falls back to marks when neither of the other two
    // radios is checked.
    t.radRank->setChecked(true);
    // The ids are never read. The group keeps the three radios of one tab exclusive and reports
    // each toggle to the connection at the end of this method.
    auto* modes = new QButtonGroup(w);
    modes->addButton(t.radRank, 1);
    modes->addButton(t.radSisu, 2);
    modes->addButton(t.radParcent, 3);
    h->addWidget(Label(w, "指数区分："));
    h->addWidget(t.kind);
    h->addSpacing(12);
    h->addWidget(t.radRank);
    h->addWidget(t.radSisu);
    h->addWidget(t.radParcent);
    h->addStretch();
    h->addWidget(Label(w, "有効点数："));
    t.yuko = new QLineEdit(w);
    t.yuko->setObjectName(Name("edtYukoTensu", q));
    // Filled only by RecountPoints and cleared outside marks mode, so the user cannot edit it;
    // btnAllClearClick also skips it because it is read-only.
    t.yuko->setReadOnly(true);
    t.yuko->setFixedWidth(60);
    t.yuko->setAlignment(Qt::AlignRight);
    h->addWidget(t.yuko);
    v->addLayout(h);

    t.stack = new QStackedWidget(w);
    auto* markPage = new QWidget(t.stack);
    auto* mh = new QHBoxLayout(markPage);
    mh->setContentsMargins(0, 0, 0, 0);
    // Three rows (one per position row from MarkRows) by 18 rank columns; each cell is a check
    // box.
    t.grdMark = new QTableWidget(3, 18, markPage);
    t.grdMark->setObjectName(Name("grdMark", q));
    QStringList heads;
    for (int k = 1; k <= 18; ++k)
        heads << QString::number(k) + Q("位");
    t.grdMark->setHorizontalHeaderLabels(heads);
    t.grdMark->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t.grdMark->horizontalHeader()->setMinimumSectionSize(26);
    t.grdMark->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t.grdMark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Width for 18 columns of 30 pixels plus the row header: 70 + 540 = 610 pixels.
    t.grdMark->setMinimumWidth(70 + 18 * 30);
    t.grdMark->verticalHeader()->setDefaultSectionSize(22);
    t.grdMark->verticalHeader()->setMinimumWidth(64);
    t.grdMark->setSelectionMode(QAbstractItemView::NoSelection);

    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 18; ++k) {
            auto* item = new QTableWidgetItem;
            // Cells can be ticked but not selected or edited, so itemChanged fires only for tick
            // changes.
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Unchecked);
            t.grdMark->setItem(r, k, item);
        }
    mh->addWidget(t.grdMark, 1, Qt::AlignTop);
    auto* buttons = new QGridLayout;
    buttons->setVerticalSpacing(0);
    for (int r = 0; r < 3; ++r) {
        auto* all = new QPushButton(Q("全通り"), markPage);
        all->setObjectName(Name("btnAll", r + 1, q));
        auto* clr = new QPushButton(Q("クリア"), markPage);
        clr->setObjectName(Name("btnClear", r + 1, q));
        all->setFixedHeight(22);
        clr->setFixedHeight(22);
        t.rowButtons[static_cast<size_t>(r)] = {all, clr};
        buttons->addWidget(all, r, 0);
        buttons->addWidget(clr, r, 1);
        QTableWidget* grid = t.grdMark;
        // m_filling keeps the itemChanged handler from running MarkChanged for each of the 18
        // cells, so the row caps are not applied to these bulk ticks; RecountPoints then runs once
        // afterwards.
        connect(all, &QPushButton::clicked, this, [this, q, r, grid] {
            m_filling = true;
            for (int k = 0; k < 18; ++k)
                grid->item(r, k)->setCheckState(Qt::Checked);
            m_filling = false;
            RecountPoints(q);
        });
        connect(clr, &QPushButton::clicked, this, [this, q, r, grid] {
            m_filling = true;
            for (int k = 0; k < 18; ++k)
                grid->item(r, k)->setCheckState(Qt::Unchecked);
            m_filling = false;
            RecountPoints(q);
        });
    }
    buttons->setRowMinimumHeight(0, 24);
    auto* bw = new QVBoxLayout;
    bw->addSpacing(24);
    bw->addLayout(buttons);
    bw->addStretch();
    mh->addLayout(bw);
    t.stack->addWidget(markPage);
    // Only user ticks reach MarkChanged; code that sets cells raises m_filling first.
    connect(t.grdMark, &QTableWidget::itemChanged, this, [this, q](QTableWidgetItem* item) {
        if (!m_filling) MarkChanged(q, item->row(), item->column());
    });

    auto* rangePage = new QWidget(t.stack);
    auto* rg = new QGridLayout(rangePage);
    // Three range rows, one per position; RefreshBetTab shows only as many as the bet type and
    // form need.
    for (int k = 1; k <= 3; ++k) {
        const int i = k - 1;
        auto* rowWidget = new QWidget(rangePage);
        auto* rh = new QHBoxLayout(rowWidget);
        rh->setContentsMargins(0, 0, 0, 0);
        t.rangeLabel[i] = new QLabel(rowWidget);
        t.rangeLabel[i]->setMinimumWidth(70);
        t.sisu1[i] = IntEdit(rowWidget, Name("radSisuEdt1_", k, q), 3, 36);
        t.sisu2[i] = IntEdit(rowWidget, Name("radSisuEdt2_", k, q), 3, 36);
        t.sisuChk[i] = NamedCheck(rowWidget, Name("radSisuChk1_", k, q), Q("範囲指定"));
        t.parcent[i] = IntEdit(rowWidget, Name("radParcentEdt1_", k, q), 3, 36);
        auto* tilde = new QLabel(Q("～"), rowWidget);
        auto* pct = new QLabel(Q("% (上位)"), rowWidget);
        rh->addWidget(t.rangeLabel[i]);
        rh->addWidget(t.sisu1[i]);
        rh->addWidget(tilde);
        rh->addWidget(t.sisu2[i]);
        rh->addWidget(t.sisuChk[i]);
        rh->addWidget(t.parcent[i]);
        rh->addWidget(pct);
        rh->addStretch();
        t.rangeRow[i] = rowWidget;
        rg->addWidget(rowWidget, i, 0);
        QLineEdit* second = t.sisu2[i];
        QCheckBox* box = t.sisuChk[i];
        // The second index edit and the tilde start hidden; showMode reveals them once the range
        // box is ticked.
        second->setVisible(false);
        tilde->setVisible(false);
        // Index edits in index mode, percentage edits in percentage mode.
        auto showMode = [this, q, i, tilde, pct, second, box]() {
            // The mode is read from the radios when the handler is called, so the handler is right
            // whichever toggle fired it. In index mode the second edit appears only with the range
            // box ticked; in percentage mode only the percent edit shows.
            const bool byIndex = BetMode(q) == kSelectIndex;
            bet[q].sisu1[i]->setVisible(byIndex);
            box->setVisible(byIndex);
            second->setVisible(byIndex && box->isChecked());
            tilde->setVisible(byIndex && box->isChecked());
            bet[q].parcent[i]->setVisible(!byIndex);
            pct->setVisible(!byIndex);
        };
        // The rank radio needs no handler here, because marks mode switches the stack to the grid
        // page and hides these rows anyway.
        connect(t.radSisu, &QRadioButton::toggled, this, showMode);
        connect(t.radParcent, &QRadioButton::toggled, this, showMode);
        connect(box, &QCheckBox::toggled, this, showMode);
    }
    // The empty fourth row takes the spare height, so the range rows stay packed at the top.
    rg->setRowStretch(3, 1);
    t.stack->addWidget(rangePage);
    v->addWidget(t.stack);
    // Only the radio that turns on reruns KensyuChanged, so one switch rebuilds the form list once
    // instead of twice; the list depends on marks versus range mode.
    connect(modes, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) KensyuChanged();
    });
    // A kind change recounts, because an empty kind clears the count and a chosen one shows it
    // again.
    connect(t.kind, &QComboBox::currentIndexChanged, this, [this, q] { RecountPoints(q); });
    return w;
}

// Builds the run bar: amount, aggregation unit, buttons and a thin progress bar. The amount, unit
// and buttons sit in a FlowLayout, which wraps them.
QWidget* TfrmSimulation::BuildRunGroup() {
    auto* g = new QWidget(this);
    g->setObjectName(QStringLiteral("pnlRun"));
    auto* v = new QVBoxLayout(g);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    // The amount, the unit and the buttons take one line in a wide window and two in a narrow one.
    auto* flow = new FlowLayout(nullptr, 6, 2);
    v->addLayout(flow);
    edtKingaku = IntEdit(g, QStringLiteral("edtKingaku"), 7, 80);
    edtKingaku->setAlignment(Qt::AlignRight);
    connect(edtKingaku, &QLineEdit::editingFinished, this,
            [this] { edtKingaku->setText(QString::number(ToIntDef(S(edtKingaku->text()), 0))); });
    auto* amount = new QWidget(g);
    auto* h = new QHBoxLayout(amount);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(Label(amount, "金額："));
    h->addWidget(edtKingaku);
    h->addWidget(Label(amount, "円"));
    flow->addWidget(amount);
    auto* syukei = new QGroupBox(Q("集計単位"), g);
    syukei->setObjectName(QStringLiteral("rdoGrpSyukei"));
    auto* sh = new QHBoxLayout(syukei);
    sh->setContentsMargins(6, 2, 6, 2);
    // The unit's position 0 to 3 becomes PatternRec::aggregation and the SyukeiIndex setting.
    const char* units[] = {"計のみ", "レース毎", "日毎", "月毎"};
    for (int i = 0; i < 4; ++i) {
        rdoGrpSyukei[i] = new QRadioButton(Q(units[i]), syukei);
        rdoGrpSyukei[i]->setObjectName(QStringLiteral("rdoSyukei%1").arg(i));
        sh->addWidget(rdoGrpSyukei[i]);
    }
    // Race-by-race totals are the default unit.
    rdoGrpSyukei[1]->setChecked(true);
    flow->addWidget(syukei);
    // The buttons stay together on one line.
    auto* buttons = new QWidget(g);
    auto* bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(buttons);
    // Each button is at least as wide as its text plus 24 pixels, so the FlowLayout never squeezes
    // the labels.
    auto button = [&](QPushButton*& p, const char* name, const char* text) {
        p = new QPushButton(Q(text), buttons);
        p->setObjectName(QString::fromLatin1(name));
        p->setMinimumWidth(p->fontMetrics().horizontalAdvance(p->text()) + 24);
        bh->addWidget(p);
    };
    button(btnSimulation, "btnSimulation", "シミュレーション");
    button(btnCancel, "btnCancel", "キャンセル");
    button(btnPatternLoad, "btnPatternLoad", "パターン読込");
    button(btnPatternSave, "btnPatternSave", "パターン保存");
    button(btnAllClear, "btnAllClear", "条件全クリア");
    button(btnClose, "btnClose", "閉じる");
    // Cancel is enabled only by SetRunning(true).
    btnCancel->setEnabled(false);
    prgRun = new QProgressBar(g);
    prgRun->setObjectName(QStringLiteral("prgRun"));
    prgRun->setTextVisible(false);
    prgRun->setFixedHeight(8);
    prgRun->setValue(0);
    v->addWidget(prgRun);
    connect(btnSimulation, &QPushButton::clicked, this, &TfrmSimulation::btnSimulationClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSimulation::btnCancelClick);
    connect(btnPatternLoad, &QPushButton::clicked, this, &TfrmSimulation::btnPatternLoadClick);
    connect(btnPatternSave, &QPushButton::clicked, this, &TfrmSimulation::btnPatternSaveClick);
    connect(btnAllClear, &QPushButton::clicked, this, &TfrmSimulation::btnAllClearClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmSimulation::btnCloseClick);
    return g;
}

// Builds the result tabs (table, profit chart, rule discovery) and the totals block beneath them.
QWidget* TfrmSimulation::BuildResults() {
    auto* w = new QWidget(this);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    pagResult = new QTabWidget(w);
    pagResult->setObjectName(QStringLiteral("pagResult"));
    grdSimulation = new QTableView(pagResult);
    grdSimulation->setObjectName(QStringLiteral("grdSimulation"));
    // After each replacement of m_result, ClearResults and OnFinished call m_model->Reset(), so
    // the view re-reads the rows.
    m_model = new SimulationResultModel(SimulationResultColumns(), m_result.rows, grdSimulation);
    grdSimulation->setModel(m_model);
    grdSimulation->verticalHeader()->setDefaultSectionSize(20);
    grdSimulation->verticalHeader()->hide();
    grdSimulation->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSimulation->setAlternatingRowColors(true);
    // One width per column of SimulationResultColumns; saved widths in LoadSettings override
    // these, and the bet column (3) stretches.
    const int widths[] = {80, 50, 30, 260, 40, 90, 90, 70, 70, 90};
    for (int c = 0; c < 10; ++c)
        grdSimulation->setColumnWidth(c, widths[c]);
    grdSimulation->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    connect(grdSimulation, &QTableView::doubleClicked, this,
            [this](const QModelIndex& i) { RowDoubleClicked(i.row()); });
    pagResult->addTab(grdSimulation, Q("結果一覧"));

    // The chart gets its series and axes from ShowCurve on each finished run.
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chtProfit = new QChartView(chart, pagResult);
    chtProfit->setObjectName(QStringLiteral("chtProfit"));
    chtProfit->setRenderHint(QPainter::Antialiasing);
    pagResult->addTab(chtProfit, Q("収支グラフ"));
    // The rule discovery is a long form: it scrolls in its tab rather than setting the height the
    // results need below the conditions.
    auto* discovery = new QScrollArea(pagResult);
    discovery->setWidgetResizable(true);
    discovery->setFrameShape(QFrame::NoFrame);
    fraRuleDiscovery = new TfraRuleDiscovery(m_ctx, discovery);
    discovery->setWidget(fraRuleDiscovery);
    pagResult->addTab(discovery, Q("ルール探索"));
    // Ctrl+Shift+R: the rule discovery tab, ready to run.
    auto* toDiscovery = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), this);
    // Switches to the discovery tab and focuses its run button, so Enter starts the discovery.
    connect(toDiscovery, &QShortcut::activated, this, [this, discovery] {
        pagResult->setCurrentWidget(discovery);
        fraRuleDiscovery->btnDiscover->setFocus();
    });
    v->addWidget(pagResult, 1);

    auto* totals = new QGridLayout;
    // Makes a right-aligned, read-only total field. Being read-only keeps it out of
    // btnAllClearClick's clearing, and the return rate is read back from edtReturnPercent by
    // ToPattern.
    auto ro = [&](QLineEdit*& e, const char* name) {
        e = new QLineEdit(w);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(90);
    };
    ro(edtReturnPercent, "edtReturnPercent");
    ro(edtTotalKonyugaku, "edtTotalKonyugaku");
    ro(edtTotalHaito, "edtTotalHaito");
    ro(edtTotalTenHitPercent, "edtTotalTenHitPercent");
    ro(edtTotalRaceHitPercent, "edtTotalRaceHitPercent");
    ro(edtTotalSyusi, "edtTotalSyusi");
    totals->addWidget(Label(w, "回収率："), 0, 0);
    totals->addWidget(edtReturnPercent, 0, 1);
    totals->addWidget(Label(w, "購入金額："), 0, 2);
    totals->addWidget(edtTotalKonyugaku, 0, 3);
    totals->addWidget(Label(w, "配当金："), 0, 4);
    totals->addWidget(edtTotalHaito, 0, 5);
    totals->addWidget(Label(w, "収支："), 0, 6);
    totals->addWidget(edtTotalSyusi, 0, 7);
    totals->addWidget(Label(w, "点的中率："), 1, 0);
    totals->addWidget(edtTotalTenHitPercent, 1, 1);
    totals->addWidget(Label(w, "ﾚｰｽ的中率："), 1, 2);
    totals->addWidget(edtTotalRaceHitPercent, 1, 3);
    lblTaishoRace = new QLabel(Q("対象レース数：0"), w);
    lblTaishoRace->setObjectName(QStringLiteral("lblTaishoRace"));
    lblTekichuRace = new QLabel(Q("的中レース数：0"), w);
    lblTekichuRace->setObjectName(QStringLiteral("lblTekichuRace"));
    totals->addWidget(lblTaishoRace, 1, 4, 1, 2);
    totals->addWidget(lblTekichuRace, 1, 6, 1, 2);
    lblMaxDrawdown = new QLabel(w);
    lblMaxDrawdown->setObjectName(QStringLiteral("lblMaxDrawdown"));
    lblLosingStreak = new QLabel(w);
    lblLosingStreak->setObjectName(QStringLiteral("lblLosingStreak"));
    lblLargestPayout = new QLabel(w);
    lblLargestPayout->setObjectName(QStringLiteral("lblLargestPayout"));
    lblSkipped = new QLabel(w);
    lblSkipped->setObjectName(QStringLiteral("lblSkipped"));
    totals->addWidget(lblMaxDrawdown, 2, 0, 1, 2);
    totals->addWidget(lblLosingStreak, 2, 2, 1, 2);
    totals->addWidget(lblLargestPayout, 2, 4, 1, 2);
    totals->addWidget(lblSkipped, 2, 6, 1, 2);
    // The empty ninth column takes the spare width, so the totals stay packed to the left.
    totals->setColumnStretch(8, 1);
    v->addLayout(totals);
    // Sets the initial totals texts. The chart view already exists here, so the chart is cleared
    // as well.
    ClearResults();
    return w;
}

// ---------------------------------------------------------------------------------------------
// Lists that follow other controls.

Side TfrmSimulation::RunSide() const {
    // The side comes from the race frame's east-west selection.
    return fraRace->SideOf();
}

// The racecourse list follows in the frame; the kind lists follow the side here.
void TfrmSimulation::TozaiChanged() {
    FillKindLists();
}

// The condition lists and bet tabs 1 and 2 are filled with the extra flag and moved to position 0.
// FromPattern counts on this: for these lists it shifts a found kind's position by one and picks 0
// when the kind is not found. Bet tab 0's list keeps whatever position the fill leaves.
void TfrmSimulation::FillKindLists() {
    TSisu& sisu = *m_ctx.sisu;
    const Side side = RunSide();
    for (int p = 0; p < 3; ++p) {
        if (side == Side::JRA)
            FillJraSelectorAt(sisu, cond[p].kind, -1, true);
        else
            FillNarSelectorAt(sisu, cond[p].kind, -1, true);
        cond[p].kind->setCurrentIndex(0);
    }
    for (int q = 0; q < 3; ++q) {
        if (side == Side::JRA)
            FillJraSelector(sisu, bet[q].kind, q > 0);
        else
            FillNarSelector(sisu, bet[q].kind, q > 0);
        if (q > 0) bet[q].kind->setCurrentIndex(0);
    }
}

// Index mode wins over percentage mode if both radios were somehow checked; with neither checked
// the tab is in marks mode.
int TfrmSimulation::BetMode(int q) const {
    if (bet[q].radSisu->isChecked()) return kSelectIndex;
    if (bet[q].radParcent->isChecked()) return kSelectPercent;
    return kSelectMarks;
}

bool TfrmSimulation::ByMarks() const {
    // Reads the current bet tab's mode; before pagKaime exists it reads tab 0.
    return BetMode(pagKaime ? pagKaime->currentIndex() : 0) == kSelectMarks;
}

int TfrmSimulation::BetTypeCode() const {
    // Gives 0 when no type is selected.
    return cmbKensyu->currentIndex() < 0 ? 0 : cmbKensyu->currentData().toInt();
}

int TfrmSimulation::BetFormCode() const {
    // Gives -1 when no form is selected; ToPattern stores that as 0.
    return cmbHosiki->currentIndex() < 0 ? -1 : cmbHosiki->currentData().toInt();
}

// A code not in the list gives index -1, which clears the selection, so BetTypeCode then returns
// 0.
void TfrmSimulation::SelectBetType(int code) {
    const int i = cmbKensyu->findData(code);
    cmbKensyu->setCurrentIndex(i);
    KensyuChanged();
}

void TfrmSimulation::SelectBetForm(int code) {
    // A code not in the current form list clears the selection, and BetFormCode then gives -1.
    int i = cmbHosiki->findData(code);
    cmbHosiki->setCurrentIndex(i);
    RefreshBetTabs();
}

// Rebuilds the form list for the selected type and the current tab's mode. The previous form is
// kept when the new list has it; otherwise the first entry is chosen, or none if the list is
// empty. m_filling is saved and restored rather than cleared, so a caller in the middle of filling
// keeps its guard, and the closing RefreshBetTabs then skips recounts until that caller finishes.
void TfrmSimulation::KensyuChanged() {
    // Guards calls made before both the form list and the bet tabs exist.
    if (!cmbHosiki || !pagKaime) return;
    const int type = BetTypeCode();
    const int keep = BetFormCode();
    const bool wasFilling = m_filling;
    m_filling = true;
    // Clearing the list fires currentIndexChanged, which runs RefreshBetTabs; the raised guard
    // keeps those passes from recounting points.
    cmbHosiki->clear();
    for (const BetFormEntry& e : BetFormList(type, ByMarks()))
        cmbHosiki->addItem(Q(e.name), e.code);
    const int again = cmbHosiki->findData(keep);
    cmbHosiki->setCurrentIndex(again >= 0 ? again : (cmbHosiki->count() > 0 ? 0 : -1));
    // The one-horse types have a single form, so the form list is disabled for them.
    const bool single = type == kBetTansho || type == kBetFukusho;
    cmbHosiki->setEnabled(!single);
    m_filling = wasFilling;
    RefreshBetTabs();
}

void TfrmSimulation::RefreshBetTabs() {
    for (int q = 0; q < 3; ++q)
        RefreshBetTab(q);
}

// In marks mode this shows as many grid rows and row buttons as MarkRows gives labels, sizes the
// grid to exactly those rows and stores their caps for MarkChanged. In the other modes it shows
// SelectionRowCountByRange rows of range edits, labelled from RangeLabels.
void TfrmSimulation::RefreshBetTab(int q) {
    BetTab& t = bet[q];
    const int type = BetTypeCode(), form = BetFormCode();
    const int mode = BetMode(q);
    t.stack->setCurrentIndex(mode == kSelectMarks ? 0 : 1);
    if (mode == kSelectMarks) {
        const RowSetup rows = MarkRows(type, form);
        QStringList labels;
        for (int r = 0; r < 3; ++r) {
            const bool used = r < static_cast<int>(rows.labels.size());
            labels << (used ? Q(rows.labels[static_cast<size_t>(r)]) : QString());
            t.grdMark->setRowHidden(r, !used);
            t.rowButtons[static_cast<size_t>(r)].first->setVisible(used);
            t.rowButtons[static_cast<size_t>(r)].second->setVisible(used);
        }
        t.grdMark->setVerticalHeaderLabels(labels);
        // At least one row of height is kept even when no rows are shown. For three rows the
        // height is the header plus 3 × 22 + 4 = 70 pixels.
        const int shown = std::max(1, static_cast<int>(rows.labels.size()));
        t.grdMark->setFixedHeight(t.grdMark->horizontalHeader()->sizeHint().height() + shown * 22 + 4);
        // MarkChanged reads the caps from t.limits, so they must be stored here whenever the type
        // or form changes.
        t.limits = rows.limits;
    } else {
        const std::vector<const char*> labels = RangeLabels(type, form);
        const int n = SelectionRowCountByRange(type, form);
        for (int k = 0; k < 3; ++k) {
            t.rangeRow[k]->setVisible(k < n);
            t.rangeLabel[k]->setText(k < static_cast<int>(labels.size()) ? Q(labels[static_cast<size_t>(k)])
                                                                         : QString());
        }
    }
    RecountPoints(q);
}

// Runs after the user ticks or unticks a cell. With cap 1 the other cells of the row are unticked,
// so the new tick replaces the old one. With cap 2 or 3 a tick that takes the row past the cap is
// undone with a warning; for example a third tick in a single umaren row (cap 2) is taken back.
void TfrmSimulation::MarkChanged(int q, int row, int col) {
    BetTab& t = bet[q];
    QTableWidgetItem* item = t.grdMark->item(row, col);
    // Unticking is never capped; it only recounts.
    if (item->checkState() == Qt::Checked) {
        const int limit = t.limits[static_cast<size_t>(row)];
        // The count is taken before any change and includes the new tick.
        int ticked = 0;
        for (int k = 0; k < 18; ++k)
            if (t.grdMark->item(row, k)->checkState() == Qt::Checked) ++ticked;
        // Guards the handler's own setCheckState calls, so they do not re-enter this method
        // through itemChanged.
        m_filling = true;
        if (limit == 1) {
            for (int k = 0; k < 18; ++k)
                if (k != col) t.grdMark->item(row, k)->setCheckState(Qt::Unchecked);
        } else if ((limit == 2 || limit == 3) && ticked > limit) {
            item->setCheckState(Qt::Unchecked);
            m_ctx.prompter->Warning(limit == 2 ? "2頭以上を選択することはできません"
                                               : "3頭以上を選択することはできません");
        }
        m_filling = false;
    }
    RecountPoints(q);
}

// Does nothing while filling. Outside marks mode, or with no kind chosen, the count is cleared.
// Otherwise it builds a whole pattern from the controls and passes this tab's marks, with the
// type, the form and the multi flag, to CountRankMarks.
void TfrmSimulation::RecountPoints(int q) {
    if (m_filling) return;
    BetTab& t = bet[q];
    if (BetMode(q) != kSelectMarks || t.kind->currentText().isEmpty()) {
        t.yuko->clear();
        return;
    }
    const PatternRec rec = ToPattern();
    // A sanrenpuku kFormWheel2 is counted as kFormWheel12, the same pairing FromPattern uses when
    // it looks up the form.
    const int form = rec.betType == kBetSanrenpuku && rec.betForm == kFormWheel2 ? kFormWheel12 : rec.betForm;
    t.yuko->setText(QString::number(TCountYukoBet::CountRankMarks(rec.betType, form, rec.multi, rec.bets[q].marks)));
}

// ---------------------------------------------------------------------------------------------
// Pattern <-> controls.

// The table of the bound fields: each line binds an edit or a box to its pattern field, its key of
// the section and the identifier the core's checks name it by.
void TfrmSimulation::BindFields() {
    using F = ConditionField;
    // A text binding keeps the edit, an accessor that returns a reference into a PatternRec, the
    // ini key and the check id. ToPattern writes through the accessor, FromPattern reads through
    // it, and FocusField finds the edit by the id.
    auto text = [this](QLineEdit* edit, std::function<std::string&(PatternRec&)> field, std::string key,
                       ConditionFieldRef id) {
        m_texts.push_back({edit, std::move(field), std::move(key), id});
    };
    // missing is the value LoadSettings gives the box when its key is absent from the ini.
    auto flag = [this](QCheckBox* box, std::function<bool&(PatternRec&)> field, std::string key, bool missing) {
        m_flags.push_back({box, std::move(field), std::move(key), missing});
    };
    // Three pages of three rows. The key suffix is the row number followed by A and the page for
    // pages 1 and 2; for example page 2, row 1 gives 1A2, so the key is Rank1A2.
    for (int p = 0; p < 3; ++p) {
        const CondTab& t = cond[p];
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i + 1) + (p == 0 ? "" : "A" + std::to_string(p));
            // The accessors capture p and i by value, so they stay valid after the loop.
            auto rank = [p, i](PatternRec& r) -> TPatternRankRow& { return r.conditions[p].ranks[i]; };
            auto diff = [p, i](PatternRec& r) -> TPatternDiffRow& { return r.conditions[p].diffs[i]; };
            text(t.rank[i], [rank](PatternRec & r) -> auto& { return rank(r).rank; }, "Rank" + n, {F::Rank, i, p});
            text(t.sisu1[i], [rank](PatternRec & r) -> auto& { return rank(r).indexFrom; }, "Sisu1_" + n,
                 {F::IndexFrom, i, p});
            text(t.sisu2[i], [rank](PatternRec & r) -> auto& { return rank(r).indexTo; }, "Sisu2_" + n,
                 {F::IndexTo, i, p});
            // Both range boxes of the condition rows default to ticked when the ini has no value
            // for them.
            flag(
                t.chkRank2[i], [rank](PatternRec & r) -> auto& { return rank(r).range; }, "chkRank2_" + n, true);
            text(t.rankSa1[i], [diff](PatternRec & r) -> auto& { return diff(r).rankA; }, "RankSa1_" + n,
                 {F::DiffRankA, i, p});
            text(t.rankSa2[i], [diff](PatternRec & r) -> auto& { return diff(r).rankB; }, "RankSa2_" + n,
                 {F::DiffRankB, i, p});
            text(t.sisuSa1[i], [diff](PatternRec & r) -> auto& { return diff(r).diffFrom; }, "SisuSa1_" + n,
                 {F::DiffFrom, i, p});
            text(t.sisuSa2[i], [diff](PatternRec & r) -> auto& { return diff(r).diffTo; }, "SisuSa2_" + n,
                 {F::DiffTo, i, p});
            flag(
                t.chkRankSa2[i], [diff](PatternRec & r) -> auto& { return diff(r).range; }, "chkRankSa2_" + n, true);
        }
    }
    // Bet-tab keys follow the same scheme; for example tab 1, position 3 gives edtRadSisu2_3A1 and
    // chkRadSisu3A1.
    for (int q = 0; q < 3; ++q) {
        const BetTab& t = bet[q];
        for (int k = 0; k < 3; ++k) {
            const std::string n = std::to_string(k + 1) + (q == 0 ? "" : "A" + std::to_string(q));
            auto pos = [q, k](PatternRec& r) -> TPatternBetPosition& { return r.bets[q].positions[k]; };
            text(t.sisu1[k], [pos](PatternRec & r) -> auto& { return pos(r).indexFrom; }, "edtRadSisu1_" + n,
                 {F::BetIndexFrom, k, q});
            text(t.sisu2[k], [pos](PatternRec & r) -> auto& { return pos(r).indexTo; }, "edtRadSisu2_" + n,
                 {F::BetIndexTo, k, q});
            flag(
                t.sisuChk[k], [pos](PatternRec & r) -> auto& { return pos(r).range; }, "chkRadSisu" + n, false);
            text(t.parcent[k], [pos](PatternRec & r) -> auto& { return pos(r).percent; }, "edtRadParcent1_" + n,
                 {F::BetPercent, k, q});
        }
    }
    // The stake is bound like the other edits, so it is saved, loaded and reported by
    // CheckSimulationStake through its id.
    text(edtKingaku, [](PatternRec & r) -> auto& { return r.stake; }, "Kingaku", {F::Stake});
    flag(
        chkMulti, [](PatternRec & r) -> auto& { return r.multi; }, "chkmulti", false);
    flag(chkTorikesiba, {}, "chkTorikesiba", false); // a setting of the run, not of the pattern
}

// Builds a pattern from the controls: first the bound text and flag fields, then the race frame,
// the list selections, the marks, the aggregation unit, the return rate and the odds. Bindings
// with an empty accessor are skipped here and take part only in the settings.
PatternRec TfrmSimulation::ToPattern() const {
    PatternRec r;
    for (const TextBinding& b : m_texts)
        if (b.field) b.field(r) = S(b.edit->text());
    for (const FlagBinding& b : m_flags)
        if (b.field) b.field(r) = b.box->isChecked();

    SetRaceEntries(r, fraRace->Entries());
    // Tozai index 0 is stored as code 5 and any other index as index minus 1, e.g. index 1 gives 0
    // and index 5 gives 4; FromPattern reverses this.
    const int ewCode = fraRace->TozaiIndex() == 0 ? 5 : fraRace->TozaiIndex() - 1;
    r.eastWest = std::to_string(ewCode);
    // A negative list position (no selection) is treated as 0 for the course, track and going.
    r.courseCode = PatternCourseCode(ewCode, std::max(fraRace->cmbJyoName->currentIndex(), 0));
    // The race name is stored in CP932 and converted back to UTF-8 by FromPattern.
    r.raceName = Utf8ToCp932(fraRace->RaceName());
    r.raceNameExact = fraRace->chkRaceName->isChecked();
    // Track and going are stored as list positions; FromPattern clamps them back into 0–3 and 0–4.
    r.track = std::to_string(std::max(fraRace->cmbTrack->currentIndex(), 0));
    r.going = std::to_string(std::max(fraRace->cmbBabaJyotai->currentIndex(), 0));

    const Side side = RunSide();
    for (int p = 0; p < 3; ++p)
        r.conditions[p].kind = TSisu::ShortCode(SelectedKindCode(*m_ctx.sisu, side, cond[p].kind));
    r.betType = BetTypeCode();
    r.betForm = std::max(BetFormCode(), 0);
    for (int q = 0; q < 3; ++q) {
        const BetTab& t = bet[q];
        TPatternBetPage& page = r.bets[q];
        page.kind = TSisu::ShortCode(SelectedKindCode(*m_ctx.sisu, side, t.kind));
        page.mode = BetMode(q);
        // Cells of hidden rows are stored as unticked, so rows the current type and form do not
        // show never add to the count or the saved marks.
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 18; ++k)
                page.marks[row][k] =
                    !t.grdMark->isRowHidden(row) && t.grdMark->item(row, k)->checkState() == Qt::Checked;
    }
    // The unit radios share one group box and are auto-exclusive, so exactly one position is
    // taken.
    for (int i = 0; i < 4; ++i)
        if (rdoGrpSyukei[i]->isChecked()) r.aggregation = i;
    // The return rate is read back from the displayed total, e.g. "85.3%" is parsed as 85.3; empty
    // or unparsable text gives 0.
    QString rate = edtReturnPercent->text();
    rate.remove(QLatin1Char('%'));
    r.returnRate = ParseDecimal4(S(rate)).value_or(0);
    const OddsCondition odds = fraNaviJoken->Odds();
    r.oddsFrom = odds.lower;
    r.oddsTo = odds.upper;
    r.oddsRange = odds.range;
    return r;
}

// Returns false and changes nothing when a kind code is not in the current side's lists. Otherwise
// it sets every control with m_filling raised and ends with a single RefreshBetTabs.
bool TfrmSimulation::FromPattern(const PatternRec& in) {
    PatternRec rec = in; // the bindings reach the fields through a pattern they may change
    // A single character from 0 to 4 is taken as that digit; anything else, including an empty
    // string, becomes 5. Code 4 selects the NAR side.
    const int ew =
        rec.eastWest.size() == 1 && rec.eastWest[0] >= '0' && rec.eastWest[0] <= '4' ? rec.eastWest[0] - '0' : 5;
    const Side side = ew == 4 ? Side::NAR : Side::JRA;
    // Every kind must be known before anything changes.
    for (const std::string* code : {&rec.conditions[0].kind, &rec.conditions[1].kind, &rec.conditions[2].kind,
                                    &rec.bets[0].kind, &rec.bets[1].kind, &rec.bets[2].kind}) {
        // An empty kind code is allowed and simply selects nothing.
        if (code->empty()) continue;
        if (SimulationKindPosition(*m_ctx.sisu, side, *code) < 0) {
            m_ctx.prompter->Warning("商品コードが一致しません[商品コード:" + *code + "]");
            return false;
        }
    }
    m_filling = true;
    // Reverses ToPattern's east-west coding, then refills the kind lists for that side before any
    // kind is selected.
    fraRace->SetTozaiIndex(ew == 5 ? 0 : ew + 1);
    TozaiChanged();
    // Courses 42–45 map to list positions 1–4 when the east-west code is 4 and to 11–14 otherwise,
    // and 1–10 map to themselves; anything else maps to 0. For example 43 gives 2 with code 4 and
    // 12 with code 0. A position past the end of the list falls back to 0.
    const int course = static_cast<int>(ToIntDef(rec.courseCode, 0));
    int j = 0;
    if (course >= 42 && course <= 45)
        j = ew == 4 ? course - 41 : course - 31;
    else if (course >= 1 && course <= 10)
        j = course;
    fraRace->cmbJyoName->setCurrentIndex(j < fraRace->cmbJyoName->count() ? j : 0);
    fraRace->SetEntries(RaceEntriesOf(rec));
    fraRace->edtRaceName->setText(Q(Cp932ToUtf8(rec.raceName)));
    fraRace->chkRaceName->setChecked(rec.raceNameExact);
    fraRace->cmbTrack->setCurrentIndex(static_cast<int>(std::clamp<int64_t>(ToIntDef(rec.track, 0), 0, 3)));
    fraRace->cmbBabaJyotai->setCurrentIndex(static_cast<int>(std::clamp<int64_t>(ToIntDef(rec.going, 0), 0, 4)));

    // For lists with a leading blank entry (withEmpty), a found kind at position 3 selects index 4
    // and an unknown kind selects the blank. Lists without the blank keep their current selection
    // when the kind is unknown.
    auto selectKind = [&](QComboBox* box, const std::string& code, bool withEmpty) {
        const int pos = SimulationKindPosition(*m_ctx.sisu, side, code);
        if (pos < 0)
            box->setCurrentIndex(withEmpty ? 0 : box->currentIndex());
        else
            box->setCurrentIndex(withEmpty ? pos + 1 : pos);
    };
    for (int p = 0; p < 3; ++p)
        selectKind(cond[p].kind, rec.conditions[p].kind, true);
    for (int q = 0; q < 3; ++q) {
        BetTab& t = bet[q];
        const TPatternBetPage& page = rec.bets[q];
        // Bet tab 0's list is filled without the blank entry, so its positions are not shifted.
        selectKind(t.kind, page.kind, q > 0);
        (page.mode == kSelectIndex     ? t.radSisu
         : page.mode == kSelectPercent ? t.radParcent
                                       : t.radRank)
            ->setChecked(true);
        // Marks are restored in all three rows, hidden ones included; RefreshBetTabs at the end
        // decides which rows show.
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 18; ++k)
                t.grdMark->item(row, k)->setCheckState(page.marks[row][k] ? Qt::Checked : Qt::Unchecked);
    }
    // Bound fields are written after the mode radios, so the edits end up with the pattern's
    // values whichever of them the mode shows.
    for (const TextBinding& b : m_texts)
        if (b.field) b.edit->setText(Q(b.field(rec)));
    for (const FlagBinding& b : m_flags)
        if (b.field) b.box->setChecked(b.field(rec));
    const int form = rec.betType == kBetSanrenpuku && rec.betForm == kFormWheel2 ? kFormWheel12 : rec.betForm;
    // The type is set and the form list rebuilt before the form is looked up. A form not in the
    // new list leaves no selection, and BetFormCode then gives -1.
    cmbKensyu->setCurrentIndex(cmbKensyu->findData(rec.betType));
    KensyuChanged();
    cmbHosiki->setCurrentIndex(cmbHosiki->findData(form));
    rdoGrpSyukei[static_cast<size_t>(std::clamp(rec.aggregation, 0, 3))]->setChecked(true);
    fraNaviJoken->SetOdds(Q(rec.oddsFrom), Q(rec.oddsTo), rec.oddsRange);
    // The guard is lowered before the closing refresh, so that refresh recounts the points once.
    m_filling = false;
    RefreshBetTabs();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Run.

void TfrmSimulation::FocusField(const ConditionFieldRef& f) {
    using F = ConditionField;
    QWidget* w = fraRace->FieldWidget(f.id);
    for (const TextBinding& b : m_texts)
        if (!w && b.id == f) w = b.edit;
    // The page is clamped to 0–2 before it indexes cond[] or bet[].
    const size_t page = static_cast<size_t>(std::clamp(f.page, 0, 2));
    if (!w) {
        switch (f.id) {
        case F::IndexKind:
            w = cond[page].kind;
            break;
        case F::BetKind:
            w = bet[page].kind;
            break;
        case F::Marks:
            w = bet[page].grdMark;
            break;
        case F::BetType:
            w = cmbKensyu;
            break;
        case F::BetForm:
            w = cmbHosiki;
            break;
        case F::OddsFrom:
            w = fraNaviJoken->edtOdds1;
            break;
        case F::OddsTo:
            w = fraNaviJoken->edtOdds2;
            break;
        default:
            break;
        }
    }
    if (f.page >= 0) {
        const bool betTab = f.id == F::BetKind || f.id == F::Marks || f.id == F::BetIndexFrom ||
                            f.id == F::BetIndexTo || f.id == F::BetPercent;
        (betTab ? pagKaime : PagSisu)->setCurrentIndex(f.page);
    }
    if (w) w->setFocus();
}

// Empties m_result and puts the totals back to their initial texts. Only the chart's series are
// removed here; ShowCurve removes the axes on the next run.
void TfrmSimulation::ClearResults() {
    m_result = {};
    m_model->Reset();
    for (QLineEdit* e : {edtReturnPercent, edtTotalKonyugaku, edtTotalHaito, edtTotalTenHitPercent,
                         edtTotalRaceHitPercent, edtTotalSyusi})
        e->clear();
    lblTaishoRace->setText(Q("対象レース数：0"));
    lblTekichuRace->setText(Q("的中レース数：0"));
    lblMaxDrawdown->setText(Q("最大ドローダウン："));
    lblLosingStreak->setText(Q("最長連敗："));
    lblLargestPayout->setText(Q("最高配当："));
    lblSkipped->clear();
    if (chtProfit) chtProfit->chart()->removeAllSeries();
}

// Each call with true sets an override cursor, which Qt stacks, so it must be matched by exactly
// one call with false; OnFinished and StopRun provide that call. When the run ends the bar is
// shown full.
void TfrmSimulation::SetRunning(bool running) {
    btnSimulation->setEnabled(!running);
    btnCancel->setEnabled(running);
    btnPatternLoad->setEnabled(!running);
    btnPatternSave->setEnabled(!running);
    btnAllClear->setEnabled(!running);
    if (running) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        prgRun->setValue(0);
    } else {
        QApplication::restoreOverrideCursor();
        prgRun->setValue(prgRun->maximum());
    }
}

// Checks the stake, then the conditions, then the odds, stopping at the first failure. An odds
// failure returns without any message from this method. Other failures show their message and
// focus the named field, except that a not-ready index gets its own notice. Results are cleared
// before the checks, so a refused run leaves an empty result.
void TfrmSimulation::btnSimulationClick() {
    if (IsRunning()) return;
    ClearResults();
    const PatternRec rec = ToPattern();
    auto failure = CheckSimulationStake(rec.stake);
    if (!failure) failure = CheckSimulationConditions(rec, *m_ctx.sisu);
    if (!failure && fraNaviJoken->CheckOdds() != 0) return;
    if (failure) {
        if (failure->message == TSisu::kIndexNotReadyMessage)
            m_ctx.sisu->ShowIndexNotReady();
        else
            m_ctx.prompter->Warning(failure->message);
        FocusField(failure->field);
        return;
    }
    const SimulationConditions c = BuildSimulationConditions(rec, chkTorikesiba->isChecked());
    // Kept for RowDoubleClicked, which uses it for rows that name no course.
    m_runSide = c.side;
    SetRunning(true);
    TConfig* config = m_ctx.config;
    TSisu* sisu = m_ctx.sisu;
    // The worker receives a copy of the conditions plus raw pointers, and builds its own TRace,
    // TRaceOdds and TSimulation, so it never reads the controls. Progress goes through m_task to
    // the handler set in BuildUi, and the run polls the task's token for a cancel request.
    m_task.Start(
        [this, c, config, sisu] {
            SimulationResult r;
            try {
                TRace race(*config, nullptr);
                TRaceOdds odds(race);
                TSimulation sim(*sisu);
                r = sim.Simulate(c, &odds, &m_task.Token(), true,
                                 [this](int done, int total) { m_task.ReportProgress(done, total); });
            } catch (const std::exception& e) {
                // Exceptions become a result code with a message, so OnFinished reports them like
                // any other failure.
                r.result = kResultException;
                r.message = std::string("シミュレーション例外\n") + e.what();
            }
            return r;
        },
        [this](SimulationResult r) { OnFinished(std::move(r)); });
}

// Shows the rows, totals and curve that came back, even for cancelled or failed runs, then shows
// at most one message. A cancel gives a notice, any other nonzero result gives an error and a log
// entry when a log exists, and a successful run gives a warning about skipped lines. RunFinished
// is emitted in every case.
void TfrmSimulation::OnFinished(SimulationResult result) {
    SetRunning(false);
    m_result = std::move(result);
    m_model->Reset();
    // Day and month rows name no bet: the column goes while they are shown.
    grdSimulation->setColumnHidden(3, std::none_of(m_result.rows.begin(), m_result.rows.end(),
                                                   [](const SimulationRow& row) { return !row.betText.empty(); }));
    ShowTotals(m_result);
    ShowCurve(m_result);
    if (m_result.result == kResultCancelled) {
        m_ctx.prompter->Information(kSimulationCancelledMessage);
    } else if (m_result.result != 0) {
        m_ctx.prompter->Error(m_result.message);
        if (m_ctx.log)
            m_ctx.log->LogException("TfrmSimulation.btnSimulationClick", m_result.message, "", m_result.message);
    } else if (m_result.skippedLines > 0) {
        m_ctx.prompter->Warning(SkippedLinesMessage(m_result.skippedLines));
    }
    Q_EMIT RunFinished();
}

// The return rate is payout over purchase; for example 8,500 yen back on 10,000 yen spent shows
// 85.0%, which ToPattern later reads back into the pattern.
void TfrmSimulation::ShowTotals(const SimulationResult& r) {
    const SimulationTotals& t = r.totals;
    edtTotalKonyugaku->setText(Money(t.purchase));
    edtTotalHaito->setText(Money(t.payout));
    edtTotalSyusi->setText(Money(t.Profit()));
    edtTotalTenHitPercent->setText(Rate(t.hits, t.points));
    edtTotalRaceHitPercent->setText(Rate(t.hitRaces, t.races));
    // A run with no purchases shows 0.0% rather than dividing by zero.
    edtReturnPercent->setText(Rate(t.payout, t.purchase));
    lblTaishoRace->setText(Q("対象レース数：") + QString::number(t.races));
    lblTekichuRace->setText(Q("的中レース数：") + QString::number(t.hitRaces));
    lblMaxDrawdown->setText(Q("最大ドローダウン：") + Money(r.maxDrawdown) + Q("円"));
    lblLosingStreak->setText(Q("最長連敗：") + QString::number(r.longestLosingStreak) + Q("レース"));
    lblLargestPayout->setText(Q("最高配当：") + Money(r.largestPayout) + Q("円"));
    lblSkipped->setText(r.skippedLines > 0 ? Q(SkippedLinesMessage(r.skippedLines)) : QString());
}

// Redraws the chart from the run's curve: cumulative profit on the left axis and return rate on
// the right, both against date.
void TfrmSimulation::ShowCurve(const SimulationResult& r) {
    QChart* chart = chtProfit->chart();
    chart->removeAllSeries();
    // The old axes are removed on every redraw; otherwise each run would add another set of axes
    // to the chart.
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a; // the chart gives up its ownership of a removed axis
    }
    // An empty curve leaves a blank chart.
    if (r.curve.empty()) return;
    auto* profit = new QLineSeries;
    profit->setName(Q("累積収支(円)"));
    auto* rate = new QLineSeries;
    rate->setName(Q("回収率(%)"));
    QList<QPointF> pp, rp;
    pp.reserve(static_cast<qsizetype>(r.curve.size()));
    rp.reserve(static_cast<qsizetype>(r.curve.size()));
    // The profit range starts at 0 on both sides, so 0 is always within the left axis; the rate
    // starts at 100, so the right axis reaches at least 110%.
    double minProfit = 0, maxProfit = 0, maxRate = 100;
    for (const ProfitCurvePoint& c : r.curve) {
        // Curve dates are yyyymmdd integers split by division; each point is placed at noon of its
        // day, and x is milliseconds since the epoch, as QDateTimeAxis expects.
        const QDateTime t(QDate(c.date / 10000, c.date / 100 % 100, c.date % 100), QTime(12, 0));
        const double x = static_cast<double>(t.toMSecsSinceEpoch());
        const double p = static_cast<double>(c.Profit());
        const double ret =
            c.purchase == 0 ? 0.0 : static_cast<double>(c.payout) * 100.0 / static_cast<double>(c.purchase);
        pp.append({x, p});
        rp.append({x, ret});
        minProfit = std::min(minProfit, p);
        maxProfit = std::max(maxProfit, p);
        maxRate = std::max(maxRate, ret);
    }
    profit->replace(pp);
    rate->replace(rp);
    chart->addSeries(profit);
    chart->addSeries(rate);
    auto* x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("yyyy/MM"));
    x->setTickCount(8);
    chart->addAxis(x, Qt::AlignBottom);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    // Padding is 5% of the profit span and at least 1,000. For example, from -20,000 to 30,000 the
    // span is 50,000 and the pad 2,500, giving -22,500 to 32,500 before the nice rounding.
    const double pad = std::max(1000.0, (maxProfit - minProfit) * 0.05);
    y->setRange(minProfit - pad, maxProfit + pad);
    y->setTickCount(5);
    y->applyNiceNumbers(); // round tick values (10,000 steps, not 2,571)
    chart->addAxis(y, Qt::AlignLeft);
    auto* y2 = new QValueAxis;
    y2->setLabelFormat(QStringLiteral("%.0f%%"));
    // Ten percent of headroom above the highest rate, capped at 1000%; for example a peak of 250%
    // gives an axis up to 275%.
    y2->setRange(0, std::min(maxRate * 1.1, 1000.0));
    y2->setTickCount(5);
    y2->applyNiceNumbers();
    chart->addAxis(y2, Qt::AlignRight);
    profit->attachAxis(x);
    profit->attachAxis(y);
    rate->attachAxis(x);
    rate->attachAxis(y2);
}

void TfrmSimulation::btnCancelClick() {
    // Only asks the task to stop. The buttons stay in the running state until the finish reaches
    // OnFinished.
    m_task.Cancel();
}

// Opens the race list only for day rows (eight-character dates) that parse as dates. The side
// comes from the row's course when it has one, and from the side of the last run otherwise; the
// kind comes from bet tab 0.
void TfrmSimulation::RowDoubleClicked(int row) {
    if (!m_ctx.openRaceList || row < 0 || row >= static_cast<int>(m_result.rows.size())) return;
    const SimulationRow& r = m_result.rows[static_cast<size_t>(row)];
    if (r.date.size() != 8) return; // a month row names no day
    const std::optional<Date> day = Date::FromYmd(r.date);
    if (!day) return;
    Side side = m_runSide;
    // An unparsable course code is read as 0 before the side is looked up.
    if (!r.course.empty()) side = SideOfCourse(static_cast<int>(ToIntDef(r.course, 0)));
    std::string kind = SelectedKindCode(*m_ctx.sisu, side, bet[0].kind);
    m_ctx.openRaceList(side, *day, kind);
}

// ---------------------------------------------------------------------------------------------
// Patterns, clearing, closing.

void TfrmSimulation::btnPatternSaveClick() {
    // Runs the same condition and odds checks as a run, without the stake check, so only patterns
    // that would pass those checks are saved.
    const PatternRec rec = ToPattern();
    if (auto failure = CheckSimulationConditions(rec, *m_ctx.sisu)) {
        m_ctx.prompter->Warning(failure->message);
        FocusField(failure->field);
        return;
    }
    if (fraNaviJoken->CheckOdds() != 0) return;
    TPattern pattern(m_ctx.config->ProgramDir, *m_ctx.sisu, *m_ctx.prompter, m_ctx.log);
    pattern.Pattern = rec;
    pattern.SavePatternFile();
}

void TfrmSimulation::btnPatternLoadClick() {
    // A nonzero result from loading aborts. FromPattern reports an unknown kind code itself, so
    // its false result needs no more handling here.
    TPattern pattern(m_ctx.config->ProgramDir, *m_ctx.sisu, *m_ctx.prompter, m_ctx.log);
    if (pattern.LoadPatternFile() != 0) return;
    FromPattern(pattern.Pattern);
}

// Clears every editable line edit and unticks every check box among the children, the race and
// odds frames included. Read-only fields such as the totals and the point counts are left alone.
// The bet tabs go back to marks mode with no ticks, and KensyuChanged runs after the guard is
// lowered, so the counts are redone.
void TfrmSimulation::btnAllClearClick() {
    m_filling = true;
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!e->isReadOnly()) e->clear();
    for (QCheckBox* c : findChildren<QCheckBox*>())
        c->setChecked(false);
    fraRace->Clear();
    TozaiChanged();
    for (BetTab& t : bet) {
        t.radRank->setChecked(true);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 18; ++k)
                t.grdMark->item(r, k)->setCheckState(Qt::Unchecked);
    }
    m_filling = false;
    KensyuChanged();
}

// When this screen sits in an MDI subwindow, the subwindow is closed instead of only this widget.
void TfrmSimulation::btnCloseClick() {
    if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
        sub->close();
    else
        close();
}

// In one row, the race, index and bet blocks fill columns 0–2, the bet column takes the spare
// width and the empty row 1 takes the spare height. In two rows, the bet block spans columns 0–1
// under the other two, those columns share the width and row 2 takes the height. Each widget is
// removed before it is re-added, so repeated calls do not pile up.
void TfrmSimulation::ArrangeConditions(bool oneRow) {
    m_oneRow = oneRow;
    for (QWidget* w : {static_cast<QWidget*>(fraRace), static_cast<QWidget*>(PagSisu), m_betGroup})
        m_conditionGrid->removeWidget(w);
    m_conditionGrid->addWidget(fraRace, 0, 0, Qt::AlignTop);
    m_conditionGrid->addWidget(PagSisu, 0, 1, Qt::AlignTop);
    if (oneRow)
        m_conditionGrid->addWidget(m_betGroup, 0, 2, Qt::AlignTop);
    else
        m_conditionGrid->addWidget(m_betGroup, 1, 0, 1, 2, Qt::AlignTop);
    for (int c = 0; c < 3; ++c)
        m_conditionGrid->setColumnStretch(c, oneRow ? (c == 2 ? 1 : 0) : (c < 2 ? 1 : 0));
    for (int r = 0; r < 3; ++r)
        m_conditionGrid->setRowStretch(r, r == (oneRow ? 1 : 2) ? 1 : 0);
}

void TfrmSimulation::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Side by side when the three fit at their natural widths.
    const int room = width() - 8 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int oneRowWidth = fraRace->sizeHint().width() + PagSisu->sizeHint().width() + m_betGroup->sizeHint().width() +
                            2 * m_conditionGrid->spacing();
    // The layout is only rebuilt when the fit changes, not on every resize.
    if ((room >= oneRowWidth) != m_oneRow) ArrangeConditions(room >= oneRowWidth);
    // The run bar keeps the height of its lines at this width (one or two), so that the lower pane
    // of the divider never gets less than the whole bar.
    const int barWidth = std::max(m_runBar->width(), width() - 8);
    // For example, if the buttons wrap to a second line at this width, the bar's minimum grows to
    // two lines, so the lower pane cannot be dragged over them.
    m_runBar->setMinimumHeight(m_runBar->heightForWidth(barWidth));
    if (m_sized) return; // the user placed the divider
    // The conditions take what they need, as long as the results keep their minimum below them.
    const int total = m_split->height();
    const int lowerMinimum = m_split->widget(1)->minimumSizeHint().height();
    // The conditions get their minimum height plus 4, but never so much that the lower pane drops
    // below its own minimum, and never less than 80. For example, with a total of 700, a lower
    // minimum of 300, a 6-pixel handle and conditions needing 450, the sizes are 394 and 306.
    const int top = std::max(
        80, std::min(m_conditions->minimumSizeHint().height() + 4, total - lowerMinimum - m_split->handleWidth()));
    m_split->setSizes({top, std::max(total - top, lowerMinimum)});
}

void TfrmSimulation::closeEvent(QCloseEvent* event) {
    // The run is stopped before saving, so the worker is not left running while the screen writes
    // its settings and closes.
    StopRun();
    SaveSettings();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The section "BakenSimulation".

void TfrmSimulation::SaveSettings() const {
    if (!m_ctx.config) return;
    const PatternRec r = ToPattern();
    IniFile::Update(m_ctx.config->IniPath(), [&](IniFile& ini) {
        auto ws = [&](const std::string& key, const std::string& value) { ini.WriteString(kSection, key, value); };
        auto wi = [&](const std::string& key, int64_t value) { ini.WriteInteger(kSection, key, value); };
        fraRace->Save(ini, kSection);
        for (const TextBinding& b : m_texts)
            ws(b.key, S(b.edit->text()));
        for (const FlagBinding& b : m_flags)
            ini.WriteBool(kSection, b.key, b.box->isChecked());
        // The lists and tabs by position.
        wi("ShisuKubunIndex", cond[0].kind->currentIndex());
        wi("ShisuKubun", cond[0].kind->currentIndex());
        wi("ShisuKubunA1", cond[1].kind->currentIndex());
        wi("ShisuKubunA2", cond[2].kind->currentIndex());
        wi("PageSisuIndex", PagSisu->currentIndex());
        wi("PageKaimeIndex", pagKaime->currentIndex());
        for (int q = 0; q < 3; ++q) {
            const std::string tab = q == 0 ? "" : "A" + std::to_string(q);
            // The marks of a tab become 54 characters of '1' and '0', row by row; LoadSettings
            // reads cell (row, k) back at position row × 18 + k.
            std::string marks;
            for (const auto& row : r.bets[q].marks)
                for (bool m : row)
                    marks += m ? '1' : '0';
            // The mode is stored minus one; LoadSettings reads 1 as index mode, 2 as percentage
            // mode and any other value as marks.
            wi("RadioKaimeIndex" + tab, r.bets[q].mode - 1);
            wi("ShisuKubunK" + tab, bet[q].kind->currentIndex());
            ws("Kaime" + tab, marks);
        }
        wi("KensyuIndex", cmbKensyu->currentIndex());
        wi("HosikiIndex", cmbHosiki->currentIndex());
        wi("SyukeiIndex", r.aggregation);
        ini.WriteBool(kSection, "chkOddsRange", r.oddsRange);
        ws("edtOdds1", r.oddsFrom);
        ws("edtOdds2", r.oddsTo);
        // When this screen is hosted in an MDI subwindow, the subwindow's geometry is saved
        // instead of the widget's own.
        const QWidget* frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
        ini.WriteInteger("FormSize", "FormSimulationTop", frame->y());
        ini.WriteInteger("FormSize", "FormSimulationLeft", frame->x());
        ini.WriteInteger("FormSize", "FormSimulationWidth", frame->width());
        ini.WriteInteger("FormSize", "FormSimulationHeight", frame->height());
        for (int c = 0; c < 10; ++c)
            ini.WriteInteger("ColWidths", "FormSimulationColWidths" + std::to_string(c), grdSimulation->columnWidth(c));
    });
}

// Restores what SaveSettings wrote, doing nothing when there is no config, the file does not load
// or the section is missing. The race frame is loaded first and the kind lists refilled, so the
// stored positions land in filled lists; a position out of range selects 0. Absent keys read as 0
// or empty, and flags take their bindings' missing value.
void TfrmSimulation::LoadSettings() {
    if (!m_ctx.config) return;
    IniFile ini(m_ctx.config->IniPath());
    if (!ini.Load() || !ini.SectionExists(kSection)) return;
    auto rs = [&](const std::string& key) { return ini.ReadString(kSection, key, ""); };
    auto ri = [&](const std::string& key) { return static_cast<int>(ini.ReadInteger(kSection, key, 0)); };
    auto setIndex = [](QComboBox* box, int i) { box->setCurrentIndex(i >= 0 && i < box->count() ? i : 0); };
    m_filling = true;
    fraRace->Load(ini, kSection);
    TozaiChanged();
    setIndex(cond[0].kind, ri("ShisuKubunIndex"));
    setIndex(cond[1].kind, ri("ShisuKubunA1"));
    setIndex(cond[2].kind, ri("ShisuKubunA2"));
    PagSisu->setCurrentIndex(std::clamp(ri("PageSisuIndex"), 0, 2));
    for (int q = 0; q < 3; ++q) {
        const std::string tab = q == 0 ? "" : "A" + std::to_string(q);
        BetTab& t = bet[q];
        const int mode = ri("RadioKaimeIndex" + tab);
        (mode == 1 ? t.radSisu : mode == 2 ? t.radParcent : t.radRank)->setChecked(true);
        setIndex(t.kind, ri("ShisuKubunK" + tab));
        const std::string marks = rs("Kaime" + tab);
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 18; ++k) {
                const size_t i = static_cast<size_t>(row * 18 + k);
                // A marks string that is shorter than 54 characters leaves the remaining cells
                // unticked.
                t.grdMark->item(row, k)->setCheckState(i < marks.size() && marks[i] == '1' ? Qt::Checked
                                                                                           : Qt::Unchecked);
            }
    }
    // Bound texts come after the mode radios, so every edit, shown or hidden, gets its stored
    // value.
    for (const TextBinding& b : m_texts)
        b.edit->setText(Q(rs(b.key)));
    for (const FlagBinding& b : m_flags)
        b.box->setChecked(ini.ReadBool(kSection, b.key, b.missing));
    pagKaime->setCurrentIndex(std::clamp(ri("PageKaimeIndex"), 0, 2));
    setIndex(cmbKensyu, ri("KensyuIndex"));
    // The form list is rebuilt for the restored type before HosikiIndex is applied, so the stored
    // form position indexes the right list.
    KensyuChanged();
    m_filling = true;
    setIndex(cmbHosiki, ri("HosikiIndex"));
    rdoGrpSyukei[static_cast<size_t>(std::clamp(ri("SyukeiIndex"), 0, 3))]->setChecked(true);
    fraNaviJoken->SetOdds(Q(rs("edtOdds1")), Q(rs("edtOdds2")), ini.ReadBool(kSection, "chkOddsRange", false));
    for (int c = 0; c < 10; ++c) {
        const int64_t wdt = ini.ReadInteger("ColWidths", "FormSimulationColWidths" + std::to_string(c), -1);
        // Only positive stored widths are applied; a missing key reads as -1 and keeps the default
        // width from BuildResults.
        if (wdt > 0) grdSimulation->setColumnWidth(c, static_cast<int>(wdt));
    }
    // The guard is lowered before the closing refresh, so rows, labels and point counts are set
    // once with all the restored values.
    m_filling = false;
    RefreshBetTabs();
}

} // namespace varnello
