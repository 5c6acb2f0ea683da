/*
 * Shows the betting history window: search conditions, race and bet grids, a cumulative profit
 * chart, breakdowns by bet type and by course, and a one-row grand total. A background task files
 * the vote logs and then searches. OnFinished keeps the result in m_result and fills every model
 * from it, and selecting a race copies its bets into m_shownBets for the detail grid. The
 * constructor starts a thirty-day search at once, flagged by m_opening. Closing stops the task and
 * writes sizes and detail column widths into the configuration.
 */
#include "betting/ui/TfrmShushiKanri.h"

#include "frame/CodeTables.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "frame/ui/RowTableModel.h"
#include "platform/DateTime.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"
#include "racelist/BetModel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace varnello {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}
// Formats with thousand separators; used for counts as well as yen amounts.
QString Yen(int64_t v) {
    return Q(FormatThousands(v));
}
// Sort key as qlonglong, so the proxy compares numbers rather than text.
QVariant Key(int64_t v) {
    return QVariant(static_cast<qlonglong>(v));
}

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCenter = Qt::AlignCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;

// A date that does not parse is shown as its raw text rather than dropped.
QString DateText(const std::string& ymd) {
    const auto d = Date::FromYmd(ymd);
    return d ? Q(FormatShortDate(*d)) : Q(ymd);
}

// "レース毎：" (columns as the grid numbers them).
enum class RaceCol { Date = 1, Course, Race, Bets, Points, Amount, Hit, Payout, Refund, Profit };
// "詳細：" (column 1 and the columns after 12 only carry data: fields of DetailBetInfo).
enum class DetailCol { Time = 2, Course, Race, Kaime, Points, UnitPrice, Amount, Hit, Payout, Refund, Profit };
// "総合計："
enum class GokeiCol { Races = 1, Amount, Refund, NetAmount, Payout, Profit, HitRate, ReturnRate };
// Breakdown columns, shared by the bet-type and course grids; only the first column's title and
// the units title differ between them.
enum class BreakCol { Name = 1, Bets, Units, Hits, Amount, Refund, Payout, Profit, ReturnRate };

using RaceModel = RowTableModel<RaceBetInfo, RaceCol>;
using DetailModel = RowTableModel<DetailBetInfo, DetailCol>;
using GokeiModel = RowTableModel<HistoryTotals, GokeiCol>;
using BreakModel = RowTableModel<BreakdownRow, BreakCol>;

// One row per race. Each row's firstBet and bets locate its bets in the result's detail list (see
// ShowRace).
RaceModel* MakeRaceModel(QObject* parent) {
    using C = RowColumn<RaceBetInfo, RaceCol>;
    return new RaceModel(
        {
            C(RaceCol::Date, QStringLiteral("日付"),
              [](const RaceBetInfo& r) {
                  return DateText(r.date);
              }).Align(kCenter),
            C(RaceCol::Course, QStringLiteral("場名"),
              [](const RaceBetInfo& r) {
                  return Q(CourseName(r.course));
              }).Align(kCenter),
            C(RaceCol::Race, QStringLiteral("R"),
              [](const RaceBetInfo& r) {
                  return QString::number(r.race);
              }).Align(kCenter),
            C(RaceCol::Bets, QStringLiteral("投票数"),
              [](const RaceBetInfo& r) {
                  return QString::number(r.bets);
              }).Align(kRight),
            C(RaceCol::Points, QStringLiteral("合計点数"),
              [](const RaceBetInfo& r) {
                  return Yen(r.points);
              }).Align(kRight),
            C(RaceCol::Amount, QStringLiteral("合計購入金額"),
              [](const RaceBetInfo& r) {
                  return Yen(r.amount);
              }).Align(kRight),
            C(RaceCol::Hit, QStringLiteral("的中"),
              [](const RaceBetInfo& r) {
                  return r.hit ? QStringLiteral("有") : QString();
              }).Align(kCenter),
            C(RaceCol::Payout, QStringLiteral("合計払戻金額"),
              [](const RaceBetInfo& r) {
                  return Yen(r.payout);
              }).Align(kRight),
            C(RaceCol::Refund, QStringLiteral("合計返還金額"),
              [](const RaceBetInfo& r) {
                  return Yen(r.refund);
              }).Align(kRight),
            // A race without its payouts yet has no profit: it says so instead of showing the stake as a loss.
            C(RaceCol::Profit, QStringLiteral("合計投票収支"),
              [](const RaceBetInfo& r) { return r.judged ? Yen(r.Profit()) : QStringLiteral("未判定"); })
                .Align(kRight)
                .Looks([](const RaceBetInfo& r, int role) -> QVariant {
                    // Unjudged is tested first, so a race without payouts is gray even though its
                    // stake-only profit would be negative.
                    if (role == Qt::ForegroundRole && !r.judged) return QColor(Qt::gray);
                    if (role == Qt::ForegroundRole && r.Profit() < 0) return QColor(Qt::red);
                    return {};
                }),
        },
        parent);
}

DetailModel* MakeDetailModel(QObject* parent) {
    using C = RowColumn<DetailBetInfo, DetailCol>;
    return new DetailModel(
        {
            C(DetailCol::Time, QStringLiteral("時刻"), [](const DetailBetInfo& d) { return Q(d.time); }).Align(kCenter),
            C(DetailCol::Course, QStringLiteral("場名"),
              [](const DetailBetInfo& d) {
                  return Q(CourseName(d.course));
              }).Align(kCenter),
            C(DetailCol::Race, QStringLiteral("R"),
              [](const DetailBetInfo& d) {
                  return QString::number(d.race);
              }).Align(kCenter),
            C(DetailCol::Kaime, QStringLiteral("買い目"), [](const DetailBetInfo& d) { return Q(DetailKaimeText(d)); })
                .Align(kLeft)
                .Looks([](const DetailBetInfo& d, int role) -> QVariant {
                    // The full bet text as a tooltip, for when the column is narrower than the
                    // text.
                    if (role == Qt::ToolTipRole) return Q(DetailKaimeText(d));
                    return {};
                }),
            C(DetailCol::Points, QStringLiteral("点数"),
              [](const DetailBetInfo& d) {
                  return Yen(d.points);
              }).Align(kRight),
            C(DetailCol::UnitPrice, QStringLiteral("単価"),
              [](const DetailBetInfo& d) {
                  return Yen(d.unitPrice);
              }).Align(kRight),
            C(DetailCol::Amount, QStringLiteral("購入金額"),
              [](const DetailBetInfo& d) {
                  return Yen(d.amount);
              }).Align(kRight),
            C(DetailCol::Hit, QStringLiteral("的中"),
              [](const DetailBetInfo& d) {
                  // Blank until judged. Then ○ for any payout of at least one yen and × otherwise,
                  // so a bet with only a refund shows ×.
                  if (!d.judged) return QString();
                  return d.payout >= 1 ? QStringLiteral("○") : QStringLiteral("×");
              }).Align(kCenter),
            C(DetailCol::Payout, QStringLiteral("払戻金額"),
              [](const DetailBetInfo& d) {
                  return Yen(d.payout);
              }).Align(kRight),
            C(DetailCol::Refund, QStringLiteral("返還金額"),
              [](const DetailBetInfo& d) {
                  return Yen(d.refund);
              }).Align(kRight),
            C(DetailCol::Profit, QStringLiteral("投票収支"),
              [](const DetailBetInfo& d) {
                  return Yen(d.Profit());
              }).Align(kRight),
        },
        parent);
}

GokeiModel* MakeGokeiModel(QObject* parent) {
    using C = RowColumn<HistoryTotals, GokeiCol>;
    return new GokeiModel(
        {
            C(GokeiCol::Races, QStringLiteral("レース数"),
              [](const HistoryTotals& t) {
                  return Yen(t.races);
              }).Align(kRight),
            C(GokeiCol::Amount, QStringLiteral("購入金額"),
              [](const HistoryTotals& t) {
                  return Yen(t.amount);
              }).Align(kRight),
            C(GokeiCol::Refund, QStringLiteral("返還金額"),
              [](const HistoryTotals& t) {
                  return Yen(t.refund);
              }).Align(kRight),
            C(GokeiCol::NetAmount, QStringLiteral("正味購入金額"),
              [](const HistoryTotals& t) {
                  return Yen(t.netAmount);
              }).Align(kRight),
            C(GokeiCol::Payout, QStringLiteral("払戻金額"),
              [](const HistoryTotals& t) {
                  return Yen(t.payout);
              }).Align(kRight),
            C(GokeiCol::Profit, QStringLiteral("収支"),
              [](const HistoryTotals& t) {
                  return Yen(t.profit);
              }).Align(kRight),
            C(GokeiCol::HitRate, QStringLiteral("レース的中率"),
              [](const HistoryTotals& t) {
                  // The rates come preformatted in the totals and are shown as given.
                  return Q(t.raceHitRate);
              }).Align(kRight),
            C(GokeiCol::ReturnRate, QStringLiteral("回収率"),
              [](const HistoryTotals& t) {
                  return Q(t.returnRate);
              }).Align(kRight),
        },
        parent);
}

BreakModel* MakeBreakModel(const QString& keyTitle, const QString& unitsTitle, QObject* parent) {
    using C = RowColumn<BreakdownRow, BreakCol>;
    return new BreakModel(
        {
            // Bet types and racecourses sort in the program's order (their codes), not by name.
            C(BreakCol::Name, keyTitle, [](const BreakdownRow& r) { return Q(r.name); })
                .SortBy([](const BreakdownRow& r) { return Key(std::atoi(r.key.c_str())); })
                .Align(kCenter),
            C(BreakCol::Bets, QStringLiteral("投票数"), [](const BreakdownRow& r) { return Yen(r.bets); })
                .SortBy([](const BreakdownRow& r) { return Key(r.bets); })
                .Align(kRight),
            C(BreakCol::Units, unitsTitle, [](const BreakdownRow& r) { return Yen(r.units); })
                .SortBy([](const BreakdownRow& r) { return Key(r.units); })
                .Align(kRight),
            C(BreakCol::Hits, QStringLiteral("的中"), [](const BreakdownRow& r) { return Yen(r.hits); })
                .SortBy([](const BreakdownRow& r) { return Key(r.hits); })
                .Align(kRight),
            C(BreakCol::Amount, QStringLiteral("購入金額"), [](const BreakdownRow& r) { return Yen(r.amount); })
                .SortBy([](const BreakdownRow& r) { return Key(r.amount); })
                .Align(kRight),
            C(BreakCol::Refund, QStringLiteral("返還金額"), [](const BreakdownRow& r) { return Yen(r.refund); })
                .SortBy([](const BreakdownRow& r) { return Key(r.refund); })
                .Align(kRight),
            C(BreakCol::Payout, QStringLiteral("払戻金額"), [](const BreakdownRow& r) { return Yen(r.payout); })
                .SortBy([](const BreakdownRow& r) { return Key(r.payout); })
                .Align(kRight),
            C(BreakCol::Profit, QStringLiteral("収支"), [](const BreakdownRow& r) { return Yen(r.Profit()); })
                .SortBy([](const BreakdownRow& r) { return Key(r.Profit()); })
                .Align(kRight),
            C(BreakCol::ReturnRate, QStringLiteral("回収率"),
              [](const BreakdownRow& r) { return Q(HistoryRateText(r.payout + r.refund, r.amount)); })
                .SortBy([](const BreakdownRow& r) {
                    // Sorts by the unrounded ratio rather than the shown text: a payout of 1,200
                    // plus a refund of 0 on an amount of 1,000 gives 1.2. A zero amount sorts as
                    // 0.0 instead of dividing by zero.
                    return QVariant(r.amount ? static_cast<double>(r.payout + r.refund) / static_cast<double>(r.amount)
                                             : 0.0);
                })
                .Align(kRight),
        },
        parent);
}

// Read-only grids that select one whole row at a time, with 22-pixel rows and no row numbers.
QTableView* MakeGrid(const QString& name, QWidget* parent) {
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->setDefaultSectionSize(22);
    v->verticalHeader()->setVisible(false);
    v->setAlternatingRowColors(true);
    return v;
}

QLineEdit* MakeDateEdit(const QString& name, int width, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

} // namespace

// Holds raw pointers only; the models and proxies are parented to the window, which deletes them.
struct TfrmShushiKanri::Models {
    RaceModel* race = nullptr;
    DetailModel* detail = nullptr;
    GokeiModel* gokei = nullptr;
    BreakModel* byType = nullptr;
    BreakModel* byCourse = nullptr;
    RowSortProxy* byTypeSort = nullptr;
    RowSortProxy* byCourseSort = nullptr;
};

TfrmShushiKanri::TfrmShushiKanri(TConfig& config, Prompter& prompter, TErrorLog* log, QWidget* parent)
    : QWidget(parent), m_config(config), m_prompter(prompter), m_log(log), m_models(std::make_unique<Models>()) {
    setObjectName(QStringLiteral("frmShushiKanri"));
    setWindowTitle(QStringLiteral("投票履歴"));
    BuildUi();
    const Date today = Now().date;
    edtYear1->setText(QString::number(today.year));
    edtMonth1->setText(QString::number(today.month));
    edtDay1->setText(QString::number(today.day));
    // Enables the detail filters to match the radio button that BuildUi checked.
    ApplySearchMode();
    // Enter in a date field searches.
    for (QLineEdit* e : {edtYear1, edtMonth1, edtDay1, edtYear2, edtMonth2, edtDay2})
        connect(e, &QLineEdit::returnPressed, this, [this] { btnKensakuClick(); });
    edtYear1->setFocus();
    resize(sizeHint());
    // The first view holds the history of the last month: the vote logs are filed, then searched.
    const Date from = today.AddDays(-30);
    edtYear2->setText(QString::number(today.year));
    edtMonth2->setText(QString::number(today.month));
    edtDay2->setText(QString::number(today.day));
    edtYear1->setText(QString::number(from.year));
    edtMonth1->setText(QString::number(from.month));
    edtDay1->setText(QString::number(from.day));
    // Checking the range box shows the second date through the toggled connection made in BuildUi.
    chkHaniShitei->setChecked(true);
    HistoryQuery first;
    first.from = from;
    first.to = today;
    // Marks the first result, so a no-data answer goes to the status label instead of a message
    // box (see OnFinished).
    m_opening = true;
    // Only the dates are set; the other query fields keep their defaults.
    StartWork(true, first);
}

QSize TfrmShushiKanri::sizeHint() const {
    // Saved sizes of 200 or less count as unset and give 1180 by 760.
    return {m_config.FormShushiKanriWidth > 200 ? m_config.FormShushiKanriWidth : 1180,
            m_config.FormShushiKanriHeight > 200 ? m_config.FormShushiKanriHeight : 760};
}

TfrmShushiKanri::~TfrmShushiKanri() {
    // The worker uses this window's task and progress callback, so it is cancelled and waited for
    // before the members go away.
    StopWork();
}

void TfrmShushiKanri::BuildUi() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    // Search conditions.
    auto* search = new QGroupBox(this);
    auto* sl = new QVBoxLayout(search);
    auto* row1 = new QHBoxLayout;
    auto* mode = new QGroupBox(QStringLiteral("検索方法"), search);
    mode->setObjectName(QStringLiteral("rgrKensakuHoho"));
    auto* ml = new QHBoxLayout(mode);
    m_radDate = new QRadioButton(QStringLiteral("日付"), mode);
    m_radDetail = new QRadioButton(QStringLiteral("詳細"), mode);
    m_radDate->setObjectName(QStringLiteral("radKensakuHohoHiduke"));
    m_radDetail->setObjectName(QStringLiteral("radKensakuHohoShosai"));
    // The date mode starts checked. Both radios share one button group, so toggling one toggles
    // the other, and one toggled signal is enough.
    m_radDate->setChecked(true);
    ml->addWidget(m_radDate);
    ml->addWidget(m_radDetail);
    auto* group = new QButtonGroup(this);
    group->addButton(m_radDate);
    group->addButton(m_radDetail);
    connect(m_radDate, &QRadioButton::toggled, this, [this] { ApplySearchMode(); });
    row1->addWidget(mode);

    row1->addWidget(new QLabel(QStringLiteral("レース日付："), search));
    edtYear1 = MakeDateEdit(QStringLiteral("edtYear1"), 56, search);
    edtMonth1 = MakeDateEdit(QStringLiteral("edtMonth1"), 36, search);
    edtDay1 = MakeDateEdit(QStringLiteral("edtDay1"), 36, search);
    row1->addWidget(edtYear1);
    row1->addWidget(new QLabel(QStringLiteral("年"), search));
    row1->addWidget(edtMonth1);
    row1->addWidget(new QLabel(QStringLiteral("月"), search));
    row1->addWidget(edtDay1);
    row1->addWidget(new QLabel(QStringLiteral("日"), search));
    m_secondDate = new QWidget(search);
    auto* sd = new QHBoxLayout(m_secondDate);
    sd->setContentsMargins(0, 0, 0, 0);
    sd->addWidget(new QLabel(QStringLiteral("～"), m_secondDate));
    edtYear2 = MakeDateEdit(QStringLiteral("edtYear2"), 56, m_secondDate);
    edtMonth2 = MakeDateEdit(QStringLiteral("edtMonth2"), 36, m_secondDate);
    edtDay2 = MakeDateEdit(QStringLiteral("edtDay2"), 36, m_secondDate);
    sd->addWidget(edtYear2);
    sd->addWidget(new QLabel(QStringLiteral("年"), m_secondDate));
    sd->addWidget(edtMonth2);
    sd->addWidget(new QLabel(QStringLiteral("月"), m_secondDate));
    sd->addWidget(edtDay2);
    sd->addWidget(new QLabel(QStringLiteral("日"), m_secondDate));
    row1->addWidget(m_secondDate);
    chkHaniShitei = new QCheckBox(QStringLiteral("範囲指定"), search);
    chkHaniShitei->setObjectName(QStringLiteral("chkHaniShitei"));
    // The second date shows only with 範囲指定 checked and starts hidden.
    connect(chkHaniShitei, &QCheckBox::toggled, this, [this](bool on) { m_secondDate->setVisible(on); });
    m_secondDate->setVisible(false);
    row1->addWidget(chkHaniShitei);
    row1->addStretch(1);
    sl->addLayout(row1);

    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("投票場所"), search));
    cmbTohyoBasho = new QComboBox(search);
    cmbTohyoBasho->setObjectName(QStringLiteral("cmbTohyoBasho"));
    // Index 0 is the blank entry for any area, 1 is central and 2 is local. btnKensakuClick casts
    // the index to HistoryArea, so this order matters.
    cmbTohyoBasho->addItems({QString(), QStringLiteral("中央"), QStringLiteral("地方")});
    connect(cmbTohyoBasho, &QComboBox::currentIndexChanged, this, [this] { FillCourses(); });
    row2->addWidget(cmbTohyoBasho);
    row2->addWidget(new QLabel(QStringLiteral("場名"), search));
    cmbJyoName = new QComboBox(search);
    cmbJyoName->setObjectName(QStringLiteral("cmbJyoName"));
    cmbJyoName->setMinimumWidth(90);
    row2->addWidget(cmbJyoName);
    row2->addWidget(new QLabel(QStringLiteral("賭式"), search));
    cmbShikibetsu = new QComboBox(search);
    cmbShikibetsu->setObjectName(QStringLiteral("cmbShikibetsu"));
    // Item data 0 stands for any bet type; types 1 to 8 carry their number.
    cmbShikibetsu->addItem(QString(), 0);
    for (int t = 1; t <= 8; ++t)
        cmbShikibetsu->addItem(Q(BetTypeName(t)), t);
    row2->addWidget(cmbShikibetsu);
    row2->addStretch(1);
    lblStatus = new QLabel(search);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    row2->addWidget(lblStatus);
    btnKensaku = new QPushButton(QStringLiteral("検索"), search);
    btnKensaku->setObjectName(QStringLiteral("btnKensaku"));
    btnCancel = new QPushButton(QStringLiteral("中止"), search);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("閉じる"), search);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnKensaku, &QPushButton::clicked, this, [this] { btnKensakuClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] {
        // Inside an MDI area the sub-window is closed, so its frame goes with the window;
        // otherwise the window closes itself.
        if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
            parentWidget()->close();
        else
            close();
    });
    row2->addWidget(btnKensaku);
    row2->addWidget(btnCancel);
    row2->addWidget(btnClose);
    sl->addLayout(row2);
    root->addWidget(search);
    // Filled once for the blank area, which lists both course groups.
    FillCourses();

    // Race and bet grids on the left, the curve and the breakdowns on the right.
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_leftSplit = new QSplitter(Qt::Vertical, split);
    auto* racePanel = new QWidget(m_leftSplit);
    auto* rl = new QVBoxLayout(racePanel);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(new QLabel(QStringLiteral("レース毎："), racePanel));
    grdRace = MakeGrid(QStringLiteral("grdRace"), racePanel);
    m_models->race = MakeRaceModel(this);
    grdRace->setModel(m_models->race);
    rl->addWidget(grdRace);
    auto* detailPanel = new QWidget(m_leftSplit);
    auto* dl = new QVBoxLayout(detailPanel);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(new QLabel(QStringLiteral("詳細："), detailPanel));
    grdDetail = MakeGrid(QStringLiteral("grdDetail"), detailPanel);
    m_models->detail = MakeDetailModel(this);
    grdDetail->setModel(m_models->detail);
    dl->addWidget(grdDetail);
    // Moving the current race row refills the detail grid.
    connect(grdRace->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { ShowRace(current.row()); });
    // A click on the 買い目 header re-sorts the shown bets with SortDetails and reloads them into the
    // model.
    connect(grdDetail->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == m_models->detail->SectionOf(DetailCol::Kaime)) SortDetailAgain();
    });
    const int16_t widths[] = {m_config.ColShushiKanriDetailTime,
                              m_config.ColShushiKanriDetailJomei,
                              m_config.ColShushiKanriDetailRaceNo,
                              m_config.ColShushiKanriDetailKaime,
                              m_config.ColShushiKanriDetailTensu,
                              m_config.ColShushiKanriDetailTanka,
                              m_config.ColShushiKanriDetailKonyuKingaku,
                              m_config.ColShushiKanriDetailTekichu,
                              m_config.ColShushiKanriDetailHaraimodoshiKingaku,
                              m_config.ColShushiKanriDetailHenkanKingaku,
                              m_config.ColShushiKanriDetailBetShushi};
    for (int c = 0; c < 11; ++c)
        grdDetail->setColumnWidth(c, std::max<int>(widths[c], 24));
    // One fixed width per race column, ten in all to match the race columns.
    const int raceWidths[] = {82, 50, 32, 54, 64, 90, 40, 90, 90, 90};
    for (int c = 0; c < m_models->race->columnCount(); ++c)
        grdRace->setColumnWidth(c, raceWidths[c]);

    auto* tabs = new QTabWidget(split);
    tabs->setObjectName(QStringLiteral("pgcBunseki"));
    chtProfit = new QChartView(tabs);
    chtProfit->setObjectName(QStringLiteral("chtProfit"));
    chtProfit->setRenderHint(QPainter::Antialiasing);
    chtProfit->chart()->setTitle(QStringLiteral("収支の推移（レース日付順）"));
    tabs->addTab(chtProfit, QStringLiteral("収支グラフ"));
    grdByType = MakeGrid(QStringLiteral("grdByType"), tabs);
    m_models->byType = MakeBreakModel(QStringLiteral("賭式"), QStringLiteral("判定済(票)"), this);
    // The breakdown grids sort through proxies, starting on column 0 ascending, which is code
    // order.
    m_models->byTypeSort = new RowSortProxy(this);
    m_models->byTypeSort->setSourceModel(m_models->byType);
    grdByType->setModel(m_models->byTypeSort);
    grdByType->setSortingEnabled(true);
    grdByType->sortByColumn(0, Qt::AscendingOrder);
    tabs->addTab(grdByType, QStringLiteral("賭式別"));
    grdByCourse = MakeGrid(QStringLiteral("grdByCourse"), tabs);
    m_models->byCourse = MakeBreakModel(QStringLiteral("場名"), QStringLiteral("判定済(R)"), this);
    m_models->byCourseSort = new RowSortProxy(this);
    m_models->byCourseSort->setSourceModel(m_models->byCourse);
    grdByCourse->setModel(m_models->byCourseSort);
    grdByCourse->setSortingEnabled(true);
    grdByCourse->sortByColumn(0, Qt::AscendingOrder);
    tabs->addTab(grdByCourse, QStringLiteral("場別"));
    for (QTableView* v : {grdByType, grdByCourse})
        for (int c = 0; c < 9; ++c)
            v->setColumnWidth(c, c == 0 ? 70 : 74);
    split->addWidget(m_leftSplit);
    split->addWidget(tabs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({720, 440});
    const int raceHeight = std::max<int>(m_config.ShushiKanriRaceHeight, 80);
    // The race grid gets the saved height, at least 80. The detail grid gets the rest of 420, but
    // at least 160, so a saved 300 gives 300 and 160.
    m_leftSplit->setSizes({raceHeight, std::max(420 - raceHeight, 160)});
    root->addWidget(split, 1);

    root->addWidget(new QLabel(QStringLiteral("総合計："), this));
    grdGokei = MakeGrid(QStringLiteral("grdGokei"), this);
    m_models->gokei = MakeGokeiModel(this);
    grdGokei->setModel(m_models->gokei);
    grdGokei->setSelectionMode(QAbstractItemView::NoSelection);
    // One row that always shows whole: the columns share the width.
    grdGokei->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdGokei->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdGokei->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grdGokei->horizontalHeader()->setMinimumSectionSize(60);
    // Header, one row and the frames, with two pixels to spare, so the single row fits without
    // scroll bars.
    grdGokei->setFixedHeight(grdGokei->horizontalHeader()->sizeHint().height() +
                             grdGokei->verticalHeader()->defaultSectionSize() + 2 * grdGokei->frameWidth() + 2);
    root->addWidget(grdGokei);
}

void TfrmShushiKanri::ApplySearchMode() {
    const bool detail = m_radDetail->isChecked();
    // The area, course and bet-type filters can be edited only in the 詳細 mode.
    cmbTohyoBasho->setEnabled(detail);
    cmbJyoName->setEnabled(detail);
    cmbShikibetsu->setEnabled(detail);
}

void TfrmShushiKanri::FillCourses() {
    cmbJyoName->clear();
    // The blank first entry has empty data, meaning any course.
    cmbJyoName->addItem(QString(), QString());
    const int area = cmbTohyoBasho->currentIndex();
    // Area index 0 lists both groups, 1 only codes 01 to 10, and 2 only 42 to 45.
    if (area != 2)
        for (int c = 1; c <= 10; ++c) {
            // Codes are two digits: 5 becomes "05" and 10 stays "10".
            const std::string code = (c < 10 ? "0" : "") + std::to_string(c);
            cmbJyoName->addItem(Q(CourseName(code)), Q(code));
        }
    if (area != 1)
        for (int c = 42; c <= 45; ++c)
            cmbJyoName->addItem(Q(CourseName(std::to_string(c))), Q(std::to_string(c)));
}

void TfrmShushiKanri::btnKensakuClick() {
    // A second search is ignored while one is running.
    if (IsRunning()) return;
    if (m_log) m_log->AddTagged("投票履歴", "「検索」ボタン");
    const DateRangeCheck check =
        CheckHistoryDates(S(edtYear1->text().trimmed()), S(edtMonth1->text().trimmed()), S(edtDay1->text().trimmed()),
                          chkHaniShitei->isChecked(), S(edtYear2->text().trimmed()), S(edtMonth2->text().trimmed()),
                          S(edtDay2->text().trimmed()));
    if (!check.ok) {
        m_prompter.Warning(check.message);
        QLineEdit* fields[] = {edtYear1, edtMonth1, edtDay1, edtYear2, edtMonth2, edtDay2};
        // check.field indexes the six date fields in this order; any other value moves no focus.
        if (check.field >= 0 && check.field < 6) fields[check.field]->setFocus();
        return;
    }
    HistoryQuery q;
    q.from = check.from;
    q.to = check.to;
    q.detail = m_radDetail->isChecked();
    // max guards the -1 index of a combo with no current item.
    q.area = static_cast<HistoryArea>(std::max(0, cmbTohyoBasho->currentIndex()));
    // The blank course entry gives an empty code.
    q.course = S(cmbJyoName->currentData().toString());
    q.betType = cmbShikibetsu->currentData().toInt();
    StartWork(true, q);
}

void TfrmShushiKanri::btnCancelClick() {
    // Only requests cancellation through the task; the cancelled result is handled in OnFinished.
    m_task.Cancel();
}

void TfrmShushiKanri::SetBusy(bool busy) {
    btnKensaku->setEnabled(!busy);
    btnCancel->setEnabled(busy);
    // Override cursors stack in Qt, so each busy call must be paired with one non-busy call to
    // restore the cursor.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmShushiKanri::StartWork(bool search, HistoryQuery query) {
    if (m_task.Running()) return; // its buttons are off meanwhile
    SetBusy(true);
    lblStatus->setText(search ? QStringLiteral("検索中…") : QStringLiteral("投票ログを整理中…"));
    // The directories are copied out of the configuration here, so the worker uses only its own
    // copies.
    const std::filesystem::path programDir = m_config.ProgramDir;
    const std::filesystem::path dbDir = m_config.DbDir;
    m_task.SetProgressHandler(
        [this](int done, int all) { lblStatus->setText(QStringLiteral("検索中… %1 / %2 日").arg(done).arg(all)); });
    struct Outcome {
        FoldResult fold;
        HistoryResult result;
    };
    // The worker always files the vote logs. The search runs only when search is true, with the
    // task's token for cancelling and progress reported through the task.
    m_task.Start(
        [=, this] {
            Outcome o;
            o.fold = FoldVoteLogs(TohyoLogDir(programDir));
            if (search)
                o.result = SearchHistory(programDir, dbDir, query, nullptr, &m_task.Token(),
                                         [this](int done, int all) { m_task.ReportProgress(done, all); });
            return o;
        },
        [this, search](Outcome o) { OnFinished(std::move(o.fold), std::move(o.result), search); });
}

void TfrmShushiKanri::StopWork() {
    if (!m_task.Running()) return;
    // Waits for the worker to stop, then ends the busy state that StartWork began.
    m_task.CancelAndWait();
    SetBusy(false);
}

void TfrmShushiKanri::OnFinished(FoldResult fold, HistoryResult result, bool search) {
    SetBusy(false);
    // Reads and clears the opening flag, so only the first result gets the quiet no-data
    // treatment.
    const bool opening = std::exchange(m_opening, false);
    lblStatus->clear();
    // The activity log is written on this thread only: the search collects its failures on the
    // worker and they are logged here.
    if (!fold.ok) {
        if (m_log) m_log->LogError(kResultException, "投票履歴 - 投票ログ取り込み", fold.error, "");
        m_prompter.Warning("投票ログを投票履歴に取り込めませんでした。\r\n" + fold.error);
    }
    if (m_log)
        for (const HistoryProblem& p : result.problems)
            m_log->LogError(kResultException, p.process, p.detail, p.content);
    // Fold counts are reported whether the search ran, was cancelled or was skipped.
    if (fold.unfiled > 0)
        m_prompter.Warning("日付の読めない投票ログ " + std::to_string(fold.unfiled) +
                           " 件を TohyoLog/unfiled.txt に残しました");
    if (fold.unreadable > 0)
        m_prompter.Warning("読めない投票ログの行 " + std::to_string(fold.unreadable) +
                           " 件を TohyoLog/unfiled.txt に残しました");
    // A run that only files the logs ends here without touching the grids.
    if (!search) {
        Q_EMIT WorkFinished();
        return;
    }
    // A cancelled search keeps the previous result and grids on screen.
    if (result.cancelled) {
        lblStatus->setText(QStringLiteral("中止しました"));
        Q_EMIT WorkFinished();
        return;
    }
    m_result = std::move(result);
    m_models->race->SetRows(m_result.races);
    // The totals row shows only on success; otherwise the grid is empty.
    m_models->gokei->SetRows(m_result.result == 0 ? std::vector<HistoryTotals>{m_result.totals}
                                                  : std::vector<HistoryTotals>{});
    ShowCurve();
    ShowBreakdowns();
    if (m_result.result != 0) {
        // On any failure the detail grid is emptied along with m_shownBets.
        m_shownBets.clear();
        m_models->detail->SetRows({});
        // No votes in the first view's month is no news worth a message box.
        if (m_result.result == kResultNoData && opening)
            lblStatus->setText(Q(m_result.message));
        else if (m_result.result == kResultNoData)
            m_prompter.Information(m_result.message);
        else
            m_prompter.Error(m_result.message);
    } else {
        // ShowRace is also called directly, since selecting row 0 gives no currentRowChanged when
        // that row was already current.
        grdRace->selectRow(0);
        ShowRace(0);
        lblStatus->setText(QStringLiteral("%1 レース").arg(m_result.races.size()));
    }
    // The failures met on the way, with the days whose bets the totals leave out.
    if (!m_result.problems.empty()) m_prompter.Warning(HistoryProblemSummary(m_result.problems));
    Q_EMIT WorkFinished();
}

void TfrmShushiKanri::ShowRace(int row) {
    // Out-of-range rows, including -1 when the selection is cleared, are ignored.
    if (row < 0 || row >= static_cast<int>(m_result.races.size())) return;
    const RaceBetInfo& r = m_result.races[static_cast<size_t>(row)];
    // firstBet and bets give the race's slice of m_result.details: firstBet 12 with 3 bets copies
    // entries 12 to 14. The copy lets the detail sort reorder it without touching m_result.
    const auto first = m_result.details.begin() + static_cast<std::ptrdiff_t>(r.firstBet);
    m_shownBets.assign(first, first + r.bets);
    m_models->detail->SetRows(m_shownBets);
}

void TfrmShushiKanri::SortDetailAgain() {
    // Sorts the shown copy only; switching races copies the slice again in its stored order.
    SortDetails(m_shownBets);
    m_models->detail->SetRows(m_shownBets);
}

void TfrmShushiKanri::ShowCurve() {
    QChart* chart = chtProfit->chart();
    // Clears the earlier series and axes, so each result starts a fresh chart.
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) {
        chart->removeAxis(a);
        delete a; // the chart gives up its ownership of a removed axis
    }
    const std::vector<ProfitPoint> curve = ProfitCurve(m_result);
    // An empty curve leaves the chart blank.
    if (curve.empty()) return;
    auto* profit = new QLineSeries;
    profit->setName(QStringLiteral("累積収支(円)"));
    auto* rate = new QLineSeries;
    rate->setName(QStringLiteral("回収率(%)"));
    // Starting at 0 and 100 keeps zero profit and a 100% rate inside the axes.
    double minProfit = 0, maxProfit = 0, maxRate = 100;
    QDateTime first, last;
    for (const ProfitPoint& p : curve) {
        // Each day is placed at noon, well inside its date.
        const QDateTime t(QDate(p.date.year, p.date.month, p.date.day), QTime(12, 0));
        if (!first.isValid()) first = t;
        last = t;
        const double x = static_cast<double>(t.toMSecsSinceEpoch());
        profit->append(x, static_cast<double>(p.Profit()));
        rate->append(x, p.ReturnRate());
        minProfit = std::min(minProfit, static_cast<double>(p.Profit()));
        maxProfit = std::max(maxProfit, static_cast<double>(p.Profit()));
        maxRate = std::max(maxRate, p.ReturnRate());
    }
    // Few race days draw their points too: a single day is a point, not an empty chart.
    const bool marks = curve.size() <= 31;
    for (QLineSeries* series : {profit, rate}) {
        series->setPointsVisible(marks);
        series->setMarkerSize(8);
    }
    chart->addSeries(profit);
    chart->addSeries(rate);
    auto* x = new QDateTimeAxis;
    // Spans over 120 days are labelled by year and month, shorter ones by month and day.
    x->setFormat(first.daysTo(last) > 120 ? QStringLiteral("yy/MM") : QStringLiteral("M/d"));
    // Ticks follow the point count from 2 to 5: one day gives 2 and ten days give 5.
    x->setTickCount(std::clamp(static_cast<int>(curve.size()), 2, 5));
    // A single day gets a range of one day on either side instead of a zero-width axis.
    if (first == last) x->setRange(first.addDays(-1), last.addDays(1));
    chart->addAxis(x, Qt::AlignBottom);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    // Padding is 8% of the spread but at least 1000. A minimum of -5000 and a maximum of 20000
    // give 2000, so the range is -7000 to 22000 before nice numbers.
    const double pad = std::max(1000.0, (maxProfit - minProfit) * 0.08);
    y->setRange(minProfit - pad, maxProfit + pad);
    y->setTickCount(5);
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    auto* y2 = new QValueAxis;
    y2->setLabelFormat(QStringLiteral("%.0f%%"));
    // The rate axis runs to 10% above the highest rate, capped at 1000.
    y2->setRange(0, std::min(maxRate * 1.1, 1000.0));
    y2->setTickCount(5);
    y2->applyNiceNumbers();
    chart->addAxis(y2, Qt::AlignRight);
    // Each series is attached only after its axes have been added to the chart.
    profit->attachAxis(x);
    profit->attachAxis(y);
    rate->attachAxis(x);
    rate->attachAxis(y2);
}

void TfrmShushiKanri::ShowBreakdowns() {
    m_models->byType->SetRows(BreakdownByType(m_result));
    m_models->byCourse->SetRows(BreakdownByCourse(m_result));
}

void TfrmShushiKanri::SaveSettings() {
    // In an MDI area the sub-window's size is saved, otherwise the window's own.
    const QWidget* frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
    m_config.FormShushiKanriHeight = frame->height();
    m_config.FormShushiKanriWidth = frame->width();
    int16_t* widths[] = {&m_config.ColShushiKanriDetailTime,
                         &m_config.ColShushiKanriDetailJomei,
                         &m_config.ColShushiKanriDetailRaceNo,
                         &m_config.ColShushiKanriDetailKaime,
                         &m_config.ColShushiKanriDetailTensu,
                         &m_config.ColShushiKanriDetailTanka,
                         &m_config.ColShushiKanriDetailKonyuKingaku,
                         &m_config.ColShushiKanriDetailTekichu,
                         &m_config.ColShushiKanriDetailHaraimodoshiKingaku,
                         &m_config.ColShushiKanriDetailHenkanKingaku,
                         &m_config.ColShushiKanriDetailBetShushi};
    // Widths are clamped to 0 to 2000 to fit the 16-bit fields.
    for (int c = 0; c < 11; ++c)
        *widths[c] = static_cast<int16_t>(std::clamp(grdDetail->columnWidth(c), 0, 2000));
    const QList<int> sizes = m_leftSplit->sizes();
    // A collapsed race pane keeps the saved height; larger heights are capped at 4000.
    if (!sizes.isEmpty() && sizes.front() > 0)
        m_config.ShushiKanriRaceHeight = static_cast<int16_t>(std::min(sizes.front(), 4000));
}

void TfrmShushiKanri::closeEvent(QCloseEvent* event) {
    // Stops the worker before saving, so no result arrives while the window closes.
    StopWork();
    if (m_log) m_log->AddTagged("投票履歴", "終了");
    SaveSettings();
    QWidget::closeEvent(event);
}

} // namespace varnello
