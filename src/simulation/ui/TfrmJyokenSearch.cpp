#include "simulation/ui/TfrmJyokenSearch.h"

#include "betting/ui/TfraChushutsuJoken.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "index/ui/SisuSelector.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace varnello {

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

const char* const kSection = "KensakuJyoken";
const char* const kTypeNames[8] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};

QLineEdit* IntEdit(QWidget* parent, const QString& name, int maxLength, int width = 44) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setFixedWidth(width);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

QCheckBox* Check(QWidget* parent, const QString& name, const QString& text = QString()) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

// The second edit of a range and its "～" show with the box.
void RangeToggle(QCheckBox* box, QWidget* second, QLabel* label, const QString& plain, const QString& ranged) {
    QObject::connect(box, &QCheckBox::toggled, second, [second, label, plain, ranged](bool on) {
        second->setVisible(on);
        label->setText(on ? ranged : plain);
    });
    second->setVisible(box->isChecked());
    label->setText(box->isChecked() ? ranged : plain);
}

} // namespace

TfrmJyokenSearch::TfrmJyokenSearch(RaceSearchScreenContext context, QWidget* parent)
    : QWidget(parent), m_ctx(std::move(context)) {
    setObjectName(QStringLiteral("frmJyokenSearch"));
    setWindowTitle(Q("レース検索"));
    auto* v = new QVBoxLayout(this);

    auto* race = new QGroupBox(Q("レース条件"), this);
    auto* g = new QGridLayout(race);
    g->setVerticalSpacing(3);
    int row = 0;
    cmbTozai = new QComboBox(race);
    cmbTozai->setObjectName(QStringLiteral("cmbTozai"));
    for (const char* t : {"", "中央", "中央(関東)", "中央(関西)", "中央(ローカル)", "南関東"})
        cmbTozai->addItem(Q(t));
    cmbJyoName = new QComboBox(race);
    cmbJyoName->setObjectName(QStringLiteral("cmbJyoName"));
    cmbJyoName->setMinimumWidth(80);
    auto* h0 = new QHBoxLayout;
    h0->addWidget(cmbTozai);
    h0->addWidget(new QLabel(Q("競馬場："), race));
    h0->addWidget(cmbJyoName);
    h0->addStretch();
    g->addWidget(new QLabel(Q("東西："), race), row, 0);
    g->addLayout(h0, row++, 1);

    edtYear1 = IntEdit(race, QStringLiteral("edtYear1"), 4);
    edtMonth1 = IntEdit(race, QStringLiteral("edtMonth1"), 2, 30);
    edtDay1 = IntEdit(race, QStringLiteral("edtDay1"), 2, 30);
    edtYear2 = IntEdit(race, QStringLiteral("edtYear2"), 4);
    edtMonth2 = IntEdit(race, QStringLiteral("edtMonth2"), 2, 30);
    edtDay2 = IntEdit(race, QStringLiteral("edtDay2"), 2, 30);
    chkDate = Check(race, QStringLiteral("chkDate"), Q("範囲指定"));
    auto* dateEnd = new QWidget(race);
    auto* de = new QHBoxLayout(dateEnd);
    de->setContentsMargins(0, 0, 0, 0);
    de->addWidget(edtYear2);
    de->addWidget(new QLabel(Q("年"), dateEnd));
    de->addWidget(edtMonth2);
    de->addWidget(new QLabel(Q("月"), dateEnd));
    de->addWidget(edtDay2);
    de->addWidget(new QLabel(Q("日"), dateEnd));
    auto* dayLabel = new QLabel(race);
    auto* h1 = new QHBoxLayout;
    h1->addWidget(edtYear1);
    h1->addWidget(new QLabel(Q("年"), race));
    h1->addWidget(edtMonth1);
    h1->addWidget(new QLabel(Q("月"), race));
    h1->addWidget(edtDay1);
    h1->addWidget(dayLabel);
    h1->addWidget(dateEnd);
    h1->addWidget(chkDate);
    h1->addStretch();
    RangeToggle(chkDate, dateEnd, dayLabel, Q("日"), Q("日 ～"));
    g->addWidget(new QLabel(Q("日付："), race), row, 0);
    g->addLayout(h1, row++, 1);

    auto pair = [&](const char* caption, QLineEdit*& e1, QLineEdit*& e2, QCheckBox*& box, const char* n1,
                    const char* n2, const char* nb, const char* unit, int maxLength) {
        e1 = IntEdit(race, QString::fromLatin1(n1), maxLength);
        e2 = IntEdit(race, QString::fromLatin1(n2), maxLength);
        box = Check(race, QString::fromLatin1(nb), Q("範囲指定"));
        auto* l = new QLabel(race);
        auto* h = new QHBoxLayout;
        h->addWidget(e1);
        h->addWidget(l);
        h->addWidget(e2);
        h->addWidget(box);
        h->addStretch();
        RangeToggle(box, e2, l, Q(unit), Q(unit) + Q(" ～"));
        g->addWidget(new QLabel(Q(caption), race), row, 0);
        g->addLayout(h, row++, 1);
    };
    pair("レース：", edtRaceNum1, edtRaceNum2, chkRaceNum, "edtRaceNum1", "edtRaceNum2", "chkRaceNum", "R", 2);
    pair("頭数：", edtTosu1, edtTosu2, chkTosu, "edtTosu1", "edtTosu2", "chkTosu", "頭", 2);
    pair("距離：", edtKyori1, edtKyori2, chkKyori, "edtKyori1", "edtKyori2", "chkKyori", "m", 4);
    cmbTrack = new QComboBox(race);
    cmbTrack->setObjectName(QStringLiteral("cmbTrack"));
    for (const char* t : {"", "芝", "ダート", "障害"})
        cmbTrack->addItem(Q(t));
    cmbBabaJyotai = new QComboBox(race);
    cmbBabaJyotai->setObjectName(QStringLiteral("cmbBabaJyotai"));
    for (const char* t : {"", "良", "稍重", "重", "不良"})
        cmbBabaJyotai->addItem(Q(t));
    auto* h2 = new QHBoxLayout;
    h2->addWidget(cmbTrack);
    h2->addWidget(new QLabel(Q("馬場状態："), race));
    h2->addWidget(cmbBabaJyotai);
    h2->addStretch();
    g->addWidget(new QLabel(Q("コース："), race), row, 0);
    g->addLayout(h2, row++, 1);
    edtRaceName = new QLineEdit(race);
    edtRaceName->setObjectName(QStringLiteral("edtRaceName"));
    edtRaceName->setMaxLength(20);
    chkRaceName = Check(race, QStringLiteral("chkRaceName"), Q("完全一致"));
    auto* h3 = new QHBoxLayout;
    h3->addWidget(edtRaceName);
    h3->addWidget(chkRaceName);
    g->addWidget(new QLabel(Q("レース名："), race), row, 0);
    g->addLayout(h3, row++, 1);

    auto* payouts = new QGroupBox(Q("配当条件"), this);
    auto* pg = new QGridLayout(payouts);
    pg->setVerticalSpacing(2);
    for (int n = 1; n <= 8; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        edtHaito1[i] = IntEdit(payouts, QStringLiteral("edtHaito1_%1").arg(n), 9, 80);
        edtHaito2[i] = IntEdit(payouts, QStringLiteral("edtHaito2_%1").arg(n), 9, 80);
        chkHaito[i] = Check(payouts, QStringLiteral("chkHaito%1").arg(n), Q("範囲指定"));
        chkHaito[i]->setChecked(true);
        auto* l = new QLabel(payouts);
        pg->addWidget(new QLabel(Q(kTypeNames[i]), payouts), static_cast<int>(i), 0);
        pg->addWidget(edtHaito1[i], static_cast<int>(i), 1);
        pg->addWidget(l, static_cast<int>(i), 2);
        pg->addWidget(edtHaito2[i], static_cast<int>(i), 3);
        pg->addWidget(chkHaito[i], static_cast<int>(i), 4);
        RangeToggle(chkHaito[i], edtHaito2[i], l, Q("円"), Q("円 ～"));
    }
    pg->setColumnStretch(5, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(race, 3);
    top->addWidget(payouts, 2);
    v->addLayout(top);

    auto* indexBox = new QGroupBox(Q("指数条件"), this);
    auto* iv = new QVBoxLayout(indexBox);
    auto* kh = new QHBoxLayout;
    cboShisuKubun = new QComboBox(indexBox);
    cboShisuKubun->setObjectName(QStringLiteral("cboShisuKubun"));
    cboShisuKubun->setMinimumWidth(180);
    kh->addWidget(new QLabel(Q("指数区分："), indexBox));
    kh->addWidget(cboShisuKubun);
    kh->addStretch();
    iv->addLayout(kh);
    pagKensaku = new QTabWidget(indexBox);
    pagKensaku->setObjectName(QStringLiteral("pagKensaku"));
    for (int page = 0; page < 3; ++page) {
        auto* w = new QWidget(pagKensaku);
        auto* grid = new QGridLayout(w);
        grid->setVerticalSpacing(2);
        for (int k = 0; k < 3; ++k) {
            const int n = page * 3 + k + 1;
            const size_t i = static_cast<size_t>(n - 1);
            chkRank1[i] = Check(w, QStringLiteral("chkRank1_%1").arg(n));
            edtRank[i] = IntEdit(w, QStringLiteral("edtRank%1").arg(n), 2, 30);
            edtSisu1[i] = IntEdit(w, QStringLiteral("edtSisu1_%1").arg(n), 3, 36);
            edtSisu2[i] = IntEdit(w, QStringLiteral("edtSisu2_%1").arg(n), 3, 36);
            chkRank2[i] = Check(w, QStringLiteral("chkRank2_%1").arg(n), Q("範囲指定"));
            chkRank2[i]->setChecked(true);
            auto* l = new QLabel(w);
            grid->addWidget(chkRank1[i], k, 0);
            grid->addWidget(new QLabel(Q("ランク"), w), k, 1);
            grid->addWidget(edtRank[i], k, 2);
            grid->addWidget(new QLabel(Q("位の馬の指数："), w), k, 3, 1, 3);
            grid->addWidget(edtSisu1[i], k, 6);
            grid->addWidget(l, k, 7);
            grid->addWidget(edtSisu2[i], k, 8);
            grid->addWidget(chkRank2[i], k, 9);
            RangeToggle(chkRank2[i], edtSisu2[i], l, QString(), Q("～"));
        }
        for (int k = 0; k < 3; ++k) {
            const int n = page * 3 + k + 1;
            const size_t i = static_cast<size_t>(n - 1);
            const int r = 3 + k;
            chkRankSa1[i] = Check(w, QStringLiteral("chkRankSa1_%1").arg(n));
            edtRankSa1[i] = IntEdit(w, QStringLiteral("edtRankSa1_%1").arg(n), 2, 30);
            edtRankSa2[i] = IntEdit(w, QStringLiteral("edtRankSa2_%1").arg(n), 2, 30);
            edtSisuSa1[i] = IntEdit(w, QStringLiteral("edtSisuSa1_%1").arg(n), 3, 36);
            edtSisuSa2[i] = IntEdit(w, QStringLiteral("edtSisuSa2_%1").arg(n), 3, 36);
            chkRankSa2[i] = Check(w, QStringLiteral("chkRankSa2_%1").arg(n), Q("範囲指定"));
            chkRankSa2[i]->setChecked(true);
            auto* l = new QLabel(w);
            grid->addWidget(chkRankSa1[i], r, 0);
            grid->addWidget(new QLabel(Q("ランク"), w), r, 1);
            grid->addWidget(edtRankSa1[i], r, 2);
            grid->addWidget(new QLabel(Q("位と"), w), r, 3);
            grid->addWidget(edtRankSa2[i], r, 4);
            grid->addWidget(new QLabel(Q("位の馬の指数差："), w), r, 5);
            grid->addWidget(edtSisuSa1[i], r, 6);
            grid->addWidget(l, r, 7);
            grid->addWidget(edtSisuSa2[i], r, 8);
            grid->addWidget(chkRankSa2[i], r, 9);
            RangeToggle(chkRankSa2[i], edtSisuSa2[i], l, QString(), Q("～"));
        }
        grid->setColumnStretch(10, 1);
        pagKensaku->addTab(w, Q("検索%1").arg(page + 1));
    }
    iv->addWidget(pagKensaku);
    v->addWidget(indexBox);

    auto* b = new QHBoxLayout;
    auto button = [&](QPushButton*& p, const char* name, const char* text) {
        p = new QPushButton(Q(text), this);
        p->setObjectName(QString::fromLatin1(name));
        b->addWidget(p);
    };
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    prgSearch = new QProgressBar(this);
    prgSearch->setObjectName(QStringLiteral("prgSearch"));
    prgSearch->setTextVisible(false);
    prgSearch->setFixedHeight(10);
    b->addWidget(lblFound);
    b->addWidget(prgSearch, 1);
    button(btnRaceIchiran, "btnRaceIchiran", "レース一覧");
    button(btnStop, "btnStop", "中止");
    button(btnAllClear, "btnAllClear", "条件全クリア");
    button(btnClose, "btnClose", "閉じる");
    btnStop->setEnabled(false);
    v->addLayout(b);
    v->addStretch();

    connect(btnRaceIchiran, &QPushButton::clicked, this, &TfrmJyokenSearch::btnRaceIchiranClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmJyokenSearch::btnStopClick);
    connect(btnAllClear, &QPushButton::clicked, this, &TfrmJyokenSearch::btnAllClearClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmJyokenSearch::btnCloseClick);
    connect(cmbTozai, &QComboBox::currentIndexChanged, this, [this] { TozaiChanged(); });
    TozaiChanged();
    LoadSettings();
    setFocusProxy(btnRaceIchiran);

    auto* timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, [this] {
        prgSearch->setMaximum(std::max(m_total.load(), 1));
        prgSearch->setValue(std::min(m_done.load(), prgSearch->maximum()));
    });
    timer->start();
}

TfrmJyokenSearch::~TfrmJyokenSearch() {
    m_cancel = true;
    JoinWorker();
}

void TfrmJyokenSearch::JoinWorker() {
    if (m_worker && m_worker->joinable()) m_worker->join();
    m_worker.reset();
}

void TfrmJyokenSearch::TozaiChanged() {
    const int i = cmbTozai->currentIndex();
    if (i == 5)
        TfraChushutsuJoken::FillNarCourses(cmbJyoName);
    else if (i == 0)
        TfraChushutsuJoken::FillAllCourses(cmbJyoName);
    else
        TfraChushutsuJoken::FillJraCourses(cmbJyoName);
    if (i == 5)
        FillNarSelector(*m_ctx.sisu, cboShisuKubun, false);
    else
        FillJraSelector(*m_ctx.sisu, cboShisuKubun, false);
}

RaceSearchForm TfrmJyokenSearch::Form() const {
    RaceSearchForm f;
    f.tozaiIndex = std::max(cmbTozai->currentIndex(), 0);
    f.jyoIndex = std::max(cmbJyoName->currentIndex(), 0);
    f.year1 = S(edtYear1->text()), f.month1 = S(edtMonth1->text()), f.day1 = S(edtDay1->text());
    f.year2 = S(edtYear2->text()), f.month2 = S(edtMonth2->text()), f.day2 = S(edtDay2->text());
    f.chkDate = chkDate->isChecked();
    f.raceNum1 = S(edtRaceNum1->text()), f.raceNum2 = S(edtRaceNum2->text()), f.chkRaceNum = chkRaceNum->isChecked();
    f.tosu1 = S(edtTosu1->text()), f.tosu2 = S(edtTosu2->text()), f.chkTosu = chkTosu->isChecked();
    f.kyori1 = S(edtKyori1->text()), f.kyori2 = S(edtKyori2->text()), f.chkKyori = chkKyori->isChecked();
    f.trackIndex = std::max(cmbTrack->currentIndex(), 0);
    f.babaJyotaiIndex = std::max(cmbBabaJyotai->currentIndex(), 0);
    f.raceName = S(edtRaceName->text()), f.chkRaceName = chkRaceName->isChecked();
    for (size_t i = 0; i < 8; ++i) {
        f.haito1[i] = S(edtHaito1[i]->text());
        f.haito2[i] = S(edtHaito2[i]->text());
        f.chkHaito[i] = chkHaito[i]->isChecked();
    }
    f.kindPosition = cboShisuKubun->count() == 0 ? -1 : cboShisuKubun->currentIndex();
    for (size_t i = 0; i < 9; ++i) {
        f.chkRank1[i] = chkRank1[i]->isChecked();
        f.rank[i] = S(edtRank[i]->text()), f.sisu1[i] = S(edtSisu1[i]->text()), f.sisu2[i] = S(edtSisu2[i]->text());
        f.chkRank2[i] = chkRank2[i]->isChecked();
        f.chkRankSa1[i] = chkRankSa1[i]->isChecked();
        f.rankSa1[i] = S(edtRankSa1[i]->text()), f.rankSa2[i] = S(edtRankSa2[i]->text());
        f.sisuSa1[i] = S(edtSisuSa1[i]->text()), f.sisuSa2[i] = S(edtSisuSa2[i]->text());
        f.chkRankSa2[i] = chkRankSa2[i]->isChecked();
    }
    return f;
}

void TfrmJyokenSearch::btnRaceIchiranClick() {
    if (IsRunning()) return;
    const RaceSearchForm f = Form();
    if (auto failure = CheckRaceSearchForm(f, *m_ctx.sisu)) {
        if (failure->message == TSisu::kIndexNotReadyMessage)
            m_ctx.sisu->ShowIndexNotReady();
        else
            m_ctx.prompter->Warning(failure->message);
        if (auto* w = findChild<QWidget*>(Q(failure->control))) {
            for (int p = 0; p < 3; ++p)
                if (pagKensaku->widget(p)->isAncestorOf(w)) pagKensaku->setCurrentIndex(p);
            w->setFocus();
        }
        return;
    }
    const RaceSearchConditions c = CompileRaceSearch(f);
    m_runSide = f.SideOf();
    m_runKind = f.kindPosition;
    m_cancel = false;
    m_done = 0;
    m_total = 1;
    btnRaceIchiran->setEnabled(false);
    btnAllClear->setEnabled(false);
    btnStop->setEnabled(true);
    lblFound->setText(Q("しばらくお待ち下さい"));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    TSisu* sisu = m_ctx.sisu;
    m_worker = std::make_unique<std::thread>([this, c, sisu] {
        std::vector<std::string> lines;
        RaceSearchStatus status;
        try {
            status = RunRaceSearch(
                c, *sisu, [&lines](Side, std::string_view line) { lines.emplace_back(line); }, &m_cancel,
                [this](int done, int total) {
                    m_done = done;
                    m_total = total;
                });
        } catch (const std::exception& e) {
            status.result = -999;
            status.message = e.what();
        }
        QMetaObject::invokeMethod(
            this, [this, s = std::move(status), l = std::move(lines)]() mutable { Finished(std::move(s), std::move(l)); },
            Qt::QueuedConnection);
    });
}

void TfrmJyokenSearch::Finished(RaceSearchStatus status, std::vector<std::string> lines) {
    JoinWorker();
    QApplication::restoreOverrideCursor();
    btnRaceIchiran->setEnabled(true);
    btnAllClear->setEnabled(true);
    btnStop->setEnabled(false);
    m_status = std::move(status);
    lblFound->setText(Q("該当レース数：") + QString::number(m_status.found));
    for (const std::string& e : m_status.readErrors)
        m_ctx.prompter->Error(e);
    if (m_status.result == -999) {
        m_ctx.prompter->Error(m_status.message);
    } else if (lines.empty()) {
        m_ctx.prompter->Information(kRaceSearchNothingFound);
    } else if (m_ctx.showResults) {
        m_ctx.showResults(m_runSide, m_runKind, lines);
    }
    Q_EMIT SearchFinished();
}

void TfrmJyokenSearch::btnAllClearClick() {
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->clear();
    for (QCheckBox* c : findChildren<QCheckBox*>())
        c->setChecked(false);
    for (QComboBox* c : {cmbTozai, cmbJyoName, cmbTrack, cmbBabaJyotai, cboShisuKubun})
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
}

void TfrmJyokenSearch::btnCloseClick() {
    if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
        sub->close();
    else
        close();
}

void TfrmJyokenSearch::closeEvent(QCloseEvent* event) {
    m_cancel = true;
    JoinWorker();
    SaveSettings();
    QWidget::closeEvent(event);
}

void TfrmJyokenSearch::SaveSettings() const {
    if (!m_ctx.config) return;
    const RaceSearchForm f = Form();
    IniFile::Update(m_ctx.config->IniPath(), [&](IniFile& ini) {
        auto ws = [&](const std::string& k, const std::string& v) { ini.WriteString(kSection, k, v); };
        auto wi = [&](const std::string& k, int64_t v) { ini.WriteInteger(kSection, k, v); };
        auto wb = [&](const std::string& k, bool v) { ini.WriteBool(kSection, k, v); };
        ws("Year1", f.year1), ws("Month1", f.month1), ws("Day1", f.day1);
        ws("Year2", f.year2), ws("Month2", f.month2), ws("Day2", f.day2), wb("chkDate", f.chkDate);
        wi("JyoIndex", f.jyoIndex);
        ws("RaceNum1", f.raceNum1), ws("RaceNum2", f.raceNum2), wb("chkRaceNum", f.chkRaceNum);
        ws("Tosu1", f.tosu1), ws("Tosu2", f.tosu2), wb("chkTosu", f.chkTosu);
        ws("Kyori1", f.kyori1), ws("Kyori2", f.kyori2), wb("chkKyori", f.chkKyori);
        wi("TrackIndex", f.trackIndex), wi("BabaJyotaiIndex", f.babaJyotaiIndex), wi("TozaiIndex", f.tozaiIndex);
        ws("RaceName", f.raceName), wb("chkRaceName", f.chkRaceName);
        for (int n = 1; n <= 8; ++n) {
            const size_t i = static_cast<size_t>(n - 1);
            const std::string s = std::to_string(n);
            ws("Haito1_" + s, f.haito1[i]), ws("Haito2_" + s, f.haito2[i]), wb("chkHaito" + s, f.chkHaito[i]);
        }
        wi("ShisuKubunIndex", std::max(f.kindPosition, 0));
        for (int n = 1; n <= 9; ++n) {
            const size_t i = static_cast<size_t>(n - 1);
            const std::string s = std::to_string(n);
            wb("chkRank1_" + s, f.chkRank1[i]), ws("Rank" + s, f.rank[i]), ws("Sisu1_" + s, f.sisu1[i]);
            ws("Sisu2_" + s, f.sisu2[i]), wb("chkRank2_" + s, f.chkRank2[i]);
            wb("chkRankSa1_" + s, f.chkRankSa1[i]), ws("RankSa1_" + s, f.rankSa1[i]), ws("RankSa2_" + s, f.rankSa2[i]);
            ws("SisuSa1_" + s, f.sisuSa1[i]), ws("SisuSa2_" + s, f.sisuSa2[i]), wb("chkRankSa2_" + s, f.chkRankSa2[i]);
        }
    });
    // The kind chosen here becomes the side's kind of the program: it is a setting the configuration
    // keeps in memory and saves, so it goes through the configuration (a value written into the
    // file here would be overwritten by the next save of the settings).
    (f.SideOf() == Side::NAR ? m_ctx.config->NARSelectSisuNum : m_ctx.config->JRASelectSisuNum) =
        std::max(f.kindPosition, 0);
}

void TfrmJyokenSearch::LoadSettings() {
    if (!m_ctx.config) return;
    IniFile ini(m_ctx.config->IniPath());
    if (!ini.Load()) return;
    auto rs = [&](const std::string& k) { return Q(ini.ReadString(kSection, k, "")); };
    auto ri = [&](const std::string& k) { return static_cast<int>(ini.ReadInteger(kSection, k, 0)); };
    auto rb = [&](const std::string& k, bool d = false) { return ini.ReadBool(kSection, k, d); };
    auto setIndex = [](QComboBox* box, int i) { box->setCurrentIndex(i >= 0 && i < box->count() ? i : 0); };
    setIndex(cmbTozai, ri("TozaiIndex"));
    TozaiChanged();
    setIndex(cmbJyoName, ri("JyoIndex"));
    edtYear1->setText(rs("Year1")), edtMonth1->setText(rs("Month1")), edtDay1->setText(rs("Day1"));
    edtYear2->setText(rs("Year2")), edtMonth2->setText(rs("Month2")), edtDay2->setText(rs("Day2"));
    chkDate->setChecked(rb("chkDate"));
    edtRaceNum1->setText(rs("RaceNum1")), edtRaceNum2->setText(rs("RaceNum2")), chkRaceNum->setChecked(rb("chkRaceNum"));
    edtTosu1->setText(rs("Tosu1")), edtTosu2->setText(rs("Tosu2")), chkTosu->setChecked(rb("chkTosu"));
    edtKyori1->setText(rs("Kyori1")), edtKyori2->setText(rs("Kyori2")), chkKyori->setChecked(rb("chkKyori"));
    setIndex(cmbTrack, ri("TrackIndex"));
    setIndex(cmbBabaJyotai, ri("BabaJyotaiIndex"));
    edtRaceName->setText(rs("RaceName")), chkRaceName->setChecked(rb("chkRaceName"));
    for (int n = 1; n <= 8; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        const std::string s = std::to_string(n);
        edtHaito1[i]->setText(rs("Haito1_" + s)), edtHaito2[i]->setText(rs("Haito2_" + s));
        chkHaito[i]->setChecked(rb("chkHaito" + s, true));
    }
    if (ini.ValueExists(kSection, "ShisuKubunIndex")) setIndex(cboShisuKubun, ri("ShisuKubunIndex"));
    for (int n = 1; n <= 9; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        const std::string s = std::to_string(n);
        chkRank1[i]->setChecked(rb("chkRank1_" + s)), edtRank[i]->setText(rs("Rank" + s));
        edtSisu1[i]->setText(rs("Sisu1_" + s)), edtSisu2[i]->setText(rs("Sisu2_" + s));
        chkRank2[i]->setChecked(rb("chkRank2_" + s, true));
        chkRankSa1[i]->setChecked(rb("chkRankSa1_" + s)), edtRankSa1[i]->setText(rs("RankSa1_" + s));
        edtRankSa2[i]->setText(rs("RankSa2_" + s)), edtSisuSa1[i]->setText(rs("SisuSa1_" + s));
        edtSisuSa2[i]->setText(rs("SisuSa2_" + s)), chkRankSa2[i]->setChecked(rb("chkRankSa2_" + s, true));
    }
}

} // namespace varnello
