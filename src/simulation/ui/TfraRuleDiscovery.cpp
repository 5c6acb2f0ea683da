/*
 * Runs the rule search: it turns the panel's side, index kind, training and validation periods,
 * fold count, top count and search space into a DiscoveryRequest, hands it to DiscoverRules on a
 * background task, and shows the report's rules in a table and its summary in a text box. The
 * worker reports progress into atomic counters and a mutex-guarded text; a 100 ms timer copies
 * them into the bar and label while SetRunning keeps the inputs locked. OnFinished restores the
 * controls and fills the table, and a selected row's pattern can then be saved as a pattern file.
 */
#include "simulation/ui/TfraRuleDiscovery.h"

#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "frame/ui/RowTableModel.h"
#include "index/TSisu.h"
#include "platform/DateTime.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"
#include "racelist/TPattern.h"
#include "racelist/TRaceOdds.h"
#include "simulation/IndexLineStore.h"
#include "store/TRace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace varnello {

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// One decimal and a percent sign, e.g. 87.26 gives "87.3%".
QString Pct(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f%%", v);
    return QString::fromLatin1(b);
}

// Money amounts in yen with thousands separators, as FormatThousands writes them.
QString Money(int64_t v) {
    return Q(FormatThousands(v));
}

// Zero-padded yyyymmdd, the eight-digit form the period edits hold and ParsePeriod reads back.
std::string Ymd(const Date& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
    return b;
}

// Parallel to kTypeNames: box i shows kTypeNames[i], is named after kTypes[i] ("chkType4" for 馬連)
// and adds kTypes[i] to the request.
const int kTypes[7] = {1, 2, 4, 5, 6, 7, 8};
const char* const kTypeNames[7] = {"単勝", "複勝", "馬連", "ワイド", "馬単", "３連複", "３連単"};

// Adapts TRaceOdds to the RaceOdds interface and owns the TRace it reads through; race is declared
// before odds, so it is built first and odds can be constructed over it. The factory given to
// DiscoverRules makes a new one per call.
struct TableOdds : RaceOdds {
    explicit TableOdds(TConfig& config) : race(config, nullptr), odds(race) {}
    void EnsureRace(const Date& d, std::string_view course, int raceNo) override { odds.EnsureRace(d, course, raceNo); }
    int32_t OddsTenths(int type, int a, int b, int c) override { return odds.OddsTenths(type, a, b, c); }
    TRace race;
    TRaceOdds odds;
};

} // namespace

TfraRuleDiscovery::TfraRuleDiscovery(SimulationScreenContext context, QWidget* parent)
    : QWidget(parent), m_ctx(std::move(context)) {
    setObjectName(QStringLiteral("fraRuleDiscovery"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    // Row 1: what to search and over which periods.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    auto label = [&](const char* t) { return new QLabel(Q(t), this); };
    cmbSide = new QComboBox(this);
    cmbSide->setObjectName(QStringLiteral("cmbSide"));
    cmbSide->addItems({Q("中央"), Q("南関東")});
    cmbKind = new QComboBox(this);
    cmbKind->setObjectName(QStringLiteral("cmbKind"));
    cmbKind->setMinimumContentsLength(10);
    // The validator lets through zero to eight digits, so half-typed dates pass here; ParsePeriod
    // judges the full text when the search starts.
    const auto dateEdit = [&](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), e));
        e->setMaxLength(8);
        // Wide enough for eight digits plus the edit's frame and margins.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 14);
        return e;
    };
    edtTrainFrom = dateEdit("edtTrainFrom");
    edtTrainTo = dateEdit("edtTrainTo");
    edtValidateFrom = dateEdit("edtValidateFrom");
    edtValidateTo = dateEdit("edtValidateTo");
    const auto spin = [&](const char* name, int lo, int hi, int value) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(lo, hi);
        s->setValue(value);
        return s;
    };
    // Ranges and defaults: 1-24 folds (2), top 1-100 (10), ranks up to 1-18 (5), sets of 1-6
    // horses (2), and at least 1-100000 training races (100).
    spnFolds = spin("spnFolds", 1, 24, 2);
    spnTop = spin("spnTop", 1, 100, 10);
    spnMaxRank = spin("spnMaxRank", 1, 18, 5);
    spnSetSize = spin("spnSetSize", 1, 6, 2);
    spnMinRaces = spin("spnMinRaces", 1, 100000, 100);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(label("対象"));
    row1->addWidget(cmbSide);
    row1->addWidget(label("指数"));
    row1->addWidget(cmbKind);
    row1->addSpacing(8);
    row1->addWidget(label("学習期間"));
    row1->addWidget(edtTrainFrom);
    row1->addWidget(label("～"));
    row1->addWidget(edtTrainTo);
    row1->addSpacing(8);
    row1->addWidget(label("検証期間"));
    row1->addWidget(edtValidateFrom);
    row1->addWidget(label("～"));
    row1->addWidget(edtValidateTo);
    row1->addSpacing(8);
    row1->addWidget(label("分割"));
    row1->addWidget(spnFolds);
    row1->addWidget(label("上位"));
    row1->addWidget(spnTop);
    row1->addStretch(1);
    v->addLayout(row1);

    // Row 2: the space.
    auto* row2 = new QHBoxLayout;
    row2->addWidget(label("馬券"));
    for (size_t i = 0; i < 7; ++i) {
        chkTypes[i] = new QCheckBox(Q(kTypeNames[i]), this);
        chkTypes[i]->setObjectName(QStringLiteral("chkType%1").arg(kTypes[i]));
        // Only the first two types, 単勝 and 複勝, start checked.
        chkTypes[i]->setChecked(i < 2);
        row2->addWidget(chkTypes[i]);
    }
    row2->addSpacing(8);
    chkBox = new QCheckBox(Q("BOX"), this);
    chkBox->setObjectName(QStringLiteral("chkBox"));
    chkBox->setChecked(true);
    chkWheel = new QCheckBox(Q("流し"), this);
    chkWheel->setObjectName(QStringLiteral("chkWheel"));
    row2->addWidget(chkBox);
    row2->addWidget(chkWheel);
    row2->addSpacing(8);
    row2->addWidget(label("順位"));
    row2->addWidget(spnMaxRank);
    row2->addWidget(label("位まで"));
    row2->addWidget(label("組"));
    row2->addWidget(spnSetSize);
    row2->addWidget(label("頭まで"));
    row2->addStretch(1);
    v->addLayout(row2);

    auto* row3 = new QHBoxLayout;
    chkIndexBounds = new QCheckBox(Q("指数の範囲"), this);
    chkIndexBounds->setObjectName(QStringLiteral("chkIndexBounds"));
    chkIndexBounds->setChecked(true);
    chkEachCourse = new QCheckBox(Q("競馬場ごと"), this);
    chkEachCourse->setObjectName(QStringLiteral("chkEachCourse"));
    chkEachCourse->setChecked(true);
    chkDistance = new QCheckBox(Q("距離帯"), this);
    chkDistance->setObjectName(QStringLiteral("chkDistance"));
    chkDistance->setChecked(true);
    chkField = new QCheckBox(Q("頭数帯"), this);
    chkField->setObjectName(QStringLiteral("chkField"));
    chkField->setChecked(true);
    row3->addWidget(label("条件"));
    row3->addWidget(chkIndexBounds);
    row3->addWidget(chkEachCourse);
    row3->addWidget(chkDistance);
    row3->addWidget(chkField);
    row3->addSpacing(8);
    row3->addWidget(label("最少レース数"));
    row3->addWidget(spnMinRaces);
    row3->addSpacing(12);
    btnDiscover = new QPushButton(Q("探索"), this);
    btnDiscover->setObjectName(QStringLiteral("btnDiscover"));
    btnDiscoverCancel = new QPushButton(Q("キャンセル"), this);
    btnDiscoverCancel->setObjectName(QStringLiteral("btnDiscoverCancel"));
    btnDiscoverCancel->setEnabled(false);
    btnRuleSave = new QPushButton(Q("パターン保存"), this);
    btnRuleSave->setObjectName(QStringLiteral("btnRuleSave"));
    btnRuleSave->setEnabled(false);
    row3->addWidget(btnDiscover);
    row3->addWidget(btnDiscoverCancel);
    row3->addWidget(btnRuleSave);
    prgDiscover = new QProgressBar(this);
    prgDiscover->setObjectName(QStringLiteral("prgDiscover"));
    prgDiscover->setTextVisible(false);
    prgDiscover->setFixedHeight(10);
    prgDiscover->setMinimumWidth(120);
    row3->addWidget(prgDiscover, 1);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    row3->addWidget(lblProgress);
    v->addLayout(row3);

    using Column = RowColumn<DiscoveredRule, Col>;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m_model = new RowTableModel<DiscoveredRule, Col>(
        {
            Column(Col::Fold, Q("分割"), [](const DiscoveredRule& r) { return QString::number(r.fold); }).Align(right),
            Column(Col::Rule, Q("ルール"), [](const DiscoveredRule& r) { return Q(r.description); }),
            Column(Col::TrainRaces, Q("学習ﾚｰｽ"),
                   [](const DiscoveredRule& r) { return QString::number(r.train.races); })
                .Align(right),
            Column(Col::TrainRate, Q("学習回収率"), [](const DiscoveredRule& r) { return Pct(r.train.returnRate); })
                .Align(right),
            Column(Col::TrainLow, Q("補正下限"), [](const DiscoveredRule& r) { return Pct(r.train.returnRateLow); })
                .Align(right),
            Column(Col::Races, Q("検証ﾚｰｽ"), [](const DiscoveredRule& r) { return QString::number(r.validate.races); })
                .Align(right),
            Column(Col::Hits, Q("的中"), [](const DiscoveredRule& r) { return QString::number(r.validate.hits); })
                .Align(right),
            Column(Col::Rate, Q("検証回収率"), [](const DiscoveredRule& r) { return Pct(r.validate.returnRate); })
                .Align(right)
                .Looks([](const DiscoveredRule& r, int role) -> QVariant {
                    // Rules whose Profitable() holds get a bold validation rate; every other role
                    // falls back to the default look.
                    if (role == Qt::FontRole && r.Profitable()) {
                        QFont f;
                        f.setBold(true);
                        return f;
                    }
                    return {};
                }),
            Column(Col::Interval, Q("95%区間"),
                   [](const DiscoveredRule& r) {
                       return Pct(r.validate.returnRateLow) + QStringLiteral(" - ") + Pct(r.validate.returnRateHigh);
                   })
                .Align(right),
            Column(Col::Profit, Q("検証収支"), [](const DiscoveredRule& r) { return Money(r.validate.Profit()); })
                .Align(right),
            Column(Col::Drawdown, Q("最大ﾄﾞﾛｰﾀﾞｳﾝ"),
                   [](const DiscoveredRule& r) { return Money(r.validate.maxDrawdown); })
                .Align(right),
        },
        this);
    grdRules = new QTableView(this);
    grdRules->setObjectName(QStringLiteral("grdRules"));
    grdRules->setModel(m_model);
    grdRules->verticalHeader()->hide();
    grdRules->verticalHeader()->setDefaultSectionSize(20);
    grdRules->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRules->setSelectionMode(QAbstractItemView::SingleSelection);
    grdRules->setAlternatingRowColors(true);
    grdRules->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 1 is the rule text, which takes the remaining width while the figure columns fit
    // their contents.
    grdRules->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grdRules->setMinimumHeight(110); // a few rules stay in view in a small window
    v->addWidget(grdRules, 1);

    // Three lines of fixed height: a wrapped label would take its height from the table.
    memVerdict = new QPlainTextEdit(this);
    memVerdict->setObjectName(QStringLiteral("memVerdict"));
    memVerdict->setReadOnly(true);
    memVerdict->setFrameShape(QFrame::NoFrame);
    memVerdict->viewport()->setAutoFillBackground(false);
    // Three text lines plus a small margin, so the verdict never pushes the table around.
    memVerdict->setFixedHeight(memVerdict->fontMetrics().lineSpacing() * 3 + 8);
    memVerdict->setPlainText(Q("学習期間で選んだルールを、その後の検証期間で確かめます。回収率の95%区間の下限が100%"
                               "を超えたルールだけを、控除率を上回ったとみなします。"));
    v->addWidget(memVerdict);

    // Default periods: the last half year validates what the year and a half before it taught.
    const Date today = Now().date;
    // Training ends the day before validation starts, so the defaults already pass ToRequest's
    // check that validation begins after training.
    edtValidateTo->setText(Q(Ymd(today)));
    edtValidateFrom->setText(Q(Ymd(today.AddMonths(-6))));
    edtTrainTo->setText(Q(Ymd(today.AddMonths(-6).AddDays(-1))));
    edtTrainFrom->setText(Q(Ymd(today.AddMonths(-24))));

    connect(cmbSide, &QComboBox::currentIndexChanged, this, [this] { FillKinds(); });
    connect(btnDiscover, &QPushButton::clicked, this, [this] { btnDiscoverClick(); });
    connect(btnDiscoverCancel, &QPushButton::clicked, this, [this] { btnDiscoverCancelClick(); });
    connect(btnRuleSave, &QPushButton::clicked, this, [this] { btnRuleSaveClick(); });
    // Saving needs an idle panel and a current row; the same test is in SetRunning and
    // btnRuleSaveClick.
    connect(grdRules->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { btnRuleSave->setEnabled(!IsRunning() && grdRules->currentIndex().isValid()); });

    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The maximum is at least 1 so a total of 0 never gives an empty range, and done is
        // clamped so the bar never overruns.
        prgDiscover->setMaximum(std::max(m_total.load(), 1));
        prgDiscover->setValue(std::min(m_done.load(), prgDiscover->maximum()));
        // m_what is written by the worker thread, so it is read only under the same lock.
        std::lock_guard<std::mutex> lock(m_whatLock);
        lblProgress->setText(Q(m_what));
    });
    FillKinds();
}

TfraRuleDiscovery::~TfraRuleDiscovery() {
    // Waiting here keeps the worker, which uses this object's members, from outliving them; the
    // finish callback is not expected to show anything.
    m_task.CancelAndWait(); // the report is not shown
}

void TfraRuleDiscovery::FillKinds() {
    cmbKind->clear();
    // Without a TSisu the list stays empty, and ToRequest then stops at the missing kind.
    if (!m_ctx.sisu) return;
    const Side side = cmbSide->currentIndex() == 1 ? Side::NAR : Side::JRA;
    for (const TIndexKind& k : m_ctx.sisu->Kinds(side))
        cmbKind->addItem(Q(k.caption), Q(k.code));
}

std::optional<DiscoveryRequest> TfraRuleDiscovery::ToRequest() {
    DiscoveryRequest r;
    r.side = cmbSide->currentIndex() == 1 ? Side::NAR : Side::JRA;
    r.kind = cmbKind->currentData().toString().toStdString();
    // Warns, moves focus to the offending control and returns nullopt, so each check below ends
    // the function in one statement.
    auto fail = [&](const char* message, QWidget* focus) {
        m_ctx.prompter->Warning(message);
        focus->setFocus();
        return std::nullopt;
    };
    if (r.kind.empty()) return fail("指数区分を選択して下さい。", cmbKind);
    // ParsePeriod takes the two edits joined as "from-to"; an empty edit still yields text that it
    // judges.
    const std::string train = edtTrainFrom->text().toStdString() + "-" + edtTrainTo->text().toStdString();
    const std::string validate = edtValidateFrom->text().toStdString() + "-" + edtValidateTo->text().toStdString();
    if (!ParsePeriod(train, r.trainFrom, r.trainTo)) return fail("学習期間が不正です。", edtTrainFrom);
    if (!ParsePeriod(validate, r.validateFrom, r.validateTo)) return fail("検証期間が不正です。", edtValidateFrom);
    // Validation must start strictly after training ends; a validation start equal to the training
    // end is rejected.
    if (r.validateFrom <= r.trainTo) return fail("検証期間は学習期間の後にして下さい。", edtValidateFrom);
    r.folds = spnFolds->value();
    r.top = spnTop->value();
    DiscoverySpace& s = r.space;
    s.betTypes.clear();
    for (size_t i = 0; i < 7; ++i)
        if (chkTypes[i]->isChecked()) s.betTypes.push_back(kTypes[i]);
    if (s.betTypes.empty()) return fail("馬券種類を選択して下さい。", chkTypes[0]);
    s.forms.clear();
    if (chkBox->isChecked()) s.forms.push_back("box");
    if (chkWheel->isChecked()) s.forms.push_back("wheel");
    // At least one of box and wheel must be chosen; the forms go as the words "box" and "wheel".
    if (s.forms.empty()) return fail("方式を選択して下さい。", chkBox);
    s.maxRank = spnMaxRank->value();
    s.maxSetSize = spnSetSize->value();
    s.minRaces = spnMinRaces->value();
    // An unchecked condition replaces its list in the space with the single pair {0, 0}; a checked
    // one leaves the space's own list as it is.
    if (!chkIndexBounds->isChecked()) s.indexBounds = {{0, 0}};
    s.eachCourse = chkEachCourse->isChecked();
    if (!chkDistance->isChecked()) s.distanceBands = {{0, 0}};
    if (!chkField->isChecked()) s.fieldSizes = {{0, 0}};
    return r;
}

// Locks every input of the request while a search runs and unlocks it after; the save button
// follows the current row as well.
void TfraRuleDiscovery::SetRunning(bool running) {
    btnDiscover->setEnabled(!running);
    btnDiscoverCancel->setEnabled(running);
    btnRuleSave->setEnabled(!running && grdRules->currentIndex().isValid());
    for (QWidget* w : std::initializer_list<QWidget*>{
             cmbSide, cmbKind, edtTrainFrom, edtTrainTo, edtValidateFrom, edtValidateTo, spnFolds, spnTop, spnMaxRank,
             spnSetSize, spnMinRaces, chkBox, chkWheel, chkEachCourse, chkDistance, chkField, chkIndexBounds})
        w->setEnabled(!running);
    for (QCheckBox* c : chkTypes)
        c->setEnabled(!running);
    if (running) {
        prgDiscover->setValue(0);
        m_timer->start();
    } else {
        m_timer->stop();
        // On stop the bar is shown full and the progress text is cleared.
        prgDiscover->setValue(prgDiscover->maximum());
        lblProgress->clear();
    }
}

void TfraRuleDiscovery::btnDiscoverClick() {
    // A second click while running is ignored; the cancel button is the only way to act on a
    // running search.
    if (IsRunning()) return;
    const std::optional<DiscoveryRequest> req = ToRequest();
    if (!req) return;
    m_model->SetRows({});
    // The counters are reset before the timer starts, so the first tick shows an empty bar instead
    // of the last run's figures.
    m_done = 0;
    m_total = 1;
    SetRunning(true);
    memVerdict->setPlainText(Q("探索中です…"));
    TConfig* config = m_ctx.config;
    const TSisu* sisu = m_ctx.sisu;
    // The worker gets a copy of the request and the config and sisu pointers; it still uses this
    // for the cancel token and the progress members, which the destructor's wait keeps alive.
    m_task.Start(
        [this, r = *req, config, sisu] {
            DiscoveryReport report;
            try {
                // Each run reads its index lines into its own store, which is dropped with the
                // run.
                IndexLineStore store(*sisu);
                report = DiscoverRules(
                    *sisu, store, r, &m_task.Token(),
                    [this](const DiscoveryProgress& p) {
                        // Called on the worker thread: the counts go into atomics and the text
                        // under m_whatLock, for the timer to pick up.
                        m_done = p.done;
                        m_total = p.total;
                        std::lock_guard<std::mutex> lock(m_whatLock);
                        m_what = p.what;
                    },
                    [config]() -> std::unique_ptr<RaceOdds> { return std::make_unique<TableOdds>(*config); });
            } catch (const std::exception& e) {
                // An exception ends the run as a failed report with its text, so OnFinished
                // handles it like any other error.
                report.result = kResultException;
                report.message = std::string("ルール探索例外\n") + e.what();
            }
            return report;
        },
        [this](DiscoveryReport report) { OnFinished(std::move(report)); });
}

void TfraRuleDiscovery::btnDiscoverCancelClick() {
    m_task.Cancel();
}

void TfraRuleDiscovery::OnFinished(DiscoveryReport report) {
    SetRunning(false);
    m_report = std::move(report);
    // On failure the table stays empty, as it was cleared at the start; a cancel only informs,
    // while any other error is shown and logged.
    if (m_report.result != 0) {
        memVerdict->setPlainText(Q(m_report.message));
        if (m_report.result == kResultCancelled)
            m_ctx.prompter->Information("ルール探索がキャンセルされました。");
        else {
            m_ctx.prompter->Error(m_report.message);
            if (m_ctx.log)
                m_ctx.log->LogException("TfraRuleDiscovery.btnDiscoverClick", m_report.message, "", m_report.message);
        }
        Q_EMIT DiscoveryFinished();
        return;
    }
    m_model->SetRows(m_report.rules);
    char buf[160];
    // Reports how many candidates were built and how many met the minimum race count in the
    // training period.
    std::snprintf(buf, sizeof buf, "候補ルール %lld件（学習期間のレース数を満たす候補 %lld件）。",
                  static_cast<long long>(m_report.candidates), static_cast<long long>(m_report.eligibleCandidates));
    const PeriodFigures& o = m_report.outOfSample;
    // The summary adds the validation return rate of the chosen rules with its interval, then the
    // report's verdict on a new line.
    memVerdict->setPlainText(Q(buf) + Q(" 選んだルールの検証期間の合計: 回収率 ") + Pct(o.returnRate) +
                             QStringLiteral(" [") + Pct(o.returnRateLow) + QStringLiteral(" - ") +
                             Pct(o.returnRateHigh) + QStringLiteral("]\n") + Q(m_report.verdict));
    // Selecting the first rule fires selectionChanged, which enables the save button.
    if (!m_report.rules.empty()) grdRules->selectRow(0);
    Q_EMIT DiscoveryFinished();
}

void TfraRuleDiscovery::btnRuleSaveClick() {
    const QModelIndex current = grdRules->currentIndex();
    // The row is checked against the report's rules, the same list the table was filled from.
    if (IsRunning() || !current.isValid() || current.row() >= static_cast<int>(m_report.rules.size())) return;
    TPattern pattern(m_ctx.config->ProgramDir, *m_ctx.sisu, *m_ctx.prompter, m_ctx.log);
    // Only the chosen rule's pattern is copied into a fresh TPattern, which then writes its
    // pattern file.
    pattern.Pattern = m_report.rules[static_cast<size_t>(current.row())].pattern;
    pattern.SavePatternFile();
}

} // namespace varnello
