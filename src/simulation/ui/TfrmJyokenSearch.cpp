/*
 * Builds the race search screen, runs the search in the background and keeps its conditions
 * between sessions. The screen adopts the race condition frame's controls as its own pointers,
 * then adds eight payout rows and nine index condition rows spread over three tabs.
 * btnRaceIchiranClick reads the controls into a RaceSearchForm through Form, has the core check
 * and compile it, and starts RunRaceSearch on m_task, whose progress drives prgSearch and whose
 * result reaches Finished. StopSearch cancels and waits, ShowIdle restores the buttons and cursor,
 * and SaveSettings and LoadSettings move the same form values to and from the section kSection.
 */
#include "simulation/ui/TfrmJyokenSearch.h"

#include "betting/ui/TfraChushutsuJoken.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "index/ui/SisuSelector.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"
#include "simulation/ui/FormControls.h"
#include "simulation/ui/TfraRaceConditions.h"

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

// Every literal Japanese text on the screen passes through Q as UTF-8, and S turns control text
// back into UTF-8 for the form.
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
// The position of a name is the payout row: name i labels grid row i, and its keys and object
// names end in i+1.
const char* const kTypeNames[8] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};

} // namespace

TfrmJyokenSearch::TfrmJyokenSearch(RaceSearchScreenContext context, QWidget* parent)
    : QWidget(parent), m_ctx(std::move(context)) {
    setObjectName(QStringLiteral("frmJyokenSearch"));
    setWindowTitle(Q("レース検索"));
    auto* v = new QVBoxLayout(this);

    fraRace = new TfraRaceConditions(Q("レース条件"), this);
    cmbTozai = fraRace->cmbTozai, cmbJyoName = fraRace->cmbJyoName, cmbTrack = fraRace->cmbTrack;
    cmbBabaJyotai = fraRace->cmbBabaJyotai;
    edtYear1 = fraRace->edtYear1, edtMonth1 = fraRace->edtMonth1, edtDay1 = fraRace->edtDay1;
    edtYear2 = fraRace->edtYear2, edtMonth2 = fraRace->edtMonth2, edtDay2 = fraRace->edtDay2;
    chkDate = fraRace->chkDate, chkRaceNum = fraRace->chkRaceNum, chkTosu = fraRace->chkTosu;
    chkKyori = fraRace->chkKyori, chkRaceName = fraRace->chkRaceName;
    edtRaceNum1 = fraRace->edtRaceNum1, edtRaceNum2 = fraRace->edtRaceNum2, edtTosu1 = fraRace->edtTosu1;
    edtTosu2 = fraRace->edtTosu2, edtKyori1 = fraRace->edtKyori1, edtKyori2 = fraRace->edtKyori2;
    edtRaceName = fraRace->edtRaceName;

    auto* payouts = new QGroupBox(Q("配当条件"), this);
    auto* pg = new QGridLayout(payouts);
    pg->setVerticalSpacing(2);
    // Row n gets the suffix n in its names and sits at grid row n-1; RangeToggle ties the row's
    // check box to its second edit and its label, with the texts 円 and 円 ～.
    for (int n = 1; n <= 8; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        edtHaito1[i] = IntEdit(payouts, QStringLiteral("edtHaito1_%1").arg(n), 9, 80);
        edtHaito2[i] = IntEdit(payouts, QStringLiteral("edtHaito2_%1").arg(n), 9, 80);
        chkHaito[i] = NamedCheck(payouts, QStringLiteral("chkHaito%1").arg(n), Q("範囲指定"));
        // Range mode starts on; LoadSettings also falls back to true when the key is absent.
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
    top->addWidget(fraRace, 3);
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
    // Three pages of three rows make the nine index rows; the name lambda gives the suffix
    // page*3+k+1, so page 1, row 2 is suffix 6 and array slot 5.
    for (int page = 0; page < 3; ++page) {
        auto* w = new QWidget(pagKensaku);
        auto* grid = new QGridLayout(w);
        grid->setVerticalSpacing(2);
        IndexConditionRows rows;
        BuildIndexConditionRows(
            w, grid, 0, true, Q("範囲指定"),
            [page](const char* base, int k) { return Q(base) + QString::number(page * 3 + k + 1); }, rows);
        for (size_t k = 0; k < 3; ++k) {
            const size_t i = static_cast<size_t>(page) * 3 + k;
            chkRank1[i] = rows.rankOn[k], edtRank[i] = rows.rank[k], edtSisu1[i] = rows.sisu1[k];
            edtSisu2[i] = rows.sisu2[k], chkRank2[i] = rows.chkRank2[k];
            chkRankSa1[i] = rows.diffOn[k], edtRankSa1[i] = rows.rankSa1[k], edtRankSa2[i] = rows.rankSa2[k];
            edtSisuSa1[i] = rows.sisuSa1[k], edtSisuSa2[i] = rows.sisuSa2[k], chkRankSa2[i] = rows.chkRankSa2[k];
            // These two boxes start checked, the same default LoadSettings uses for them.
            chkRank2[i]->setChecked(true);
            chkRankSa2[i]->setChecked(true);
        }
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
    // Stop is enabled only while a search runs; btnRaceIchiranClick turns it on and ShowIdle turns
    // it off.
    btnStop->setEnabled(false);
    v->addLayout(b);
    v->addStretch();

    connect(btnRaceIchiran, &QPushButton::clicked, this, &TfrmJyokenSearch::btnRaceIchiranClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmJyokenSearch::btnStopClick);
    connect(btnAllClear, &QPushButton::clicked, this, &TfrmJyokenSearch::btnAllClearClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmJyokenSearch::btnCloseClick);
    connect(fraRace, &TfraRaceConditions::TozaiChanged, this, [this] { TozaiChanged(); });
    // The kind list is filled here even when there is no configuration or the ini file does not
    // load; LoadSettings fills it again after the frame's side is restored.
    TozaiChanged();
    LoadSettings();
    setFocusProxy(btnRaceIchiran);

    // The maximum is at least 1, so a total of 0 still gives a valid bar, and the value is capped
    // at the maximum, e.g. done 12 of total 10 shows 10.
    m_task.SetProgressHandler([this](int done, int total) {
        prgSearch->setMaximum(std::max(total, 1));
        prgSearch->setValue(std::min(done, prgSearch->maximum()));
    });
}

// The worker's closure captures this and reports through m_task, so the search is cancelled and
// waited for before the widgets go.
TfrmJyokenSearch::~TfrmJyokenSearch() {
    StopSearch();
}

void TfrmJyokenSearch::StopSearch() {
    // Does nothing when idle, so ShowIdle's restoreOverrideCursor runs only after
    // btnRaceIchiranClick set the busy cursor.
    if (!m_task.Running()) return;
    m_task.CancelAndWait();
    ShowIdle();
}

void TfrmJyokenSearch::ShowIdle() {
    QApplication::restoreOverrideCursor();
    btnRaceIchiran->setEnabled(true);
    btnAllClear->setEnabled(true);
    btnStop->setEnabled(false);
}

// The racecourse list follows in the frame; the kind list follows the side here.
void TfrmJyokenSearch::TozaiChanged() {
    // Any side other than NAR gets the JRA kind list.
    if (fraRace->SideOf() == Side::NAR)
        FillNarSelector(*m_ctx.sisu, cboShisuKubun, false);
    else
        FillJraSelector(*m_ctx.sisu, cboShisuKubun, false);
}

RaceSearchForm TfrmJyokenSearch::Form() const {
    RaceSearchForm f;
    SetRaceEntries(f, fraRace->Entries());
    f.tozaiIndex = fraRace->TozaiIndex();
    // An empty combo box reports -1; the form gets 0 instead.
    f.jyoIndex = std::max(cmbJyoName->currentIndex(), 0);
    f.trackIndex = std::max(cmbTrack->currentIndex(), 0);
    f.babaJyotaiIndex = std::max(cmbBabaJyotai->currentIndex(), 0);
    f.raceName = fraRace->RaceName(), f.chkRaceName = chkRaceName->isChecked();
    for (size_t i = 0; i < 8; ++i) {
        f.haito1[i] = S(edtHaito1[i]->text());
        f.haito2[i] = S(edtHaito2[i]->text());
        f.chkHaito[i] = chkHaito[i]->isChecked();
    }
    // -1 marks that no kind is listed at all, for the core's check to refuse.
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
    // A second click while a search runs is ignored.
    if (IsRunning()) return;
    const RaceSearchForm f = Form();
    // A refused form gets one message: the index-not-ready text, matched by value, opens the
    // index's own notice, any other goes to a warning. Then the named field is focused.
    if (auto failure = CheckRaceSearchForm(f, *m_ctx.sisu)) {
        if (failure->message == TSisu::kIndexNotReadyMessage)
            m_ctx.sisu->ShowIndexNotReady();
        else
            m_ctx.prompter->Warning(failure->message);
        FocusField(failure->field);
        return;
    }
    const RaceSearchConditions c = CompileRaceSearch(f);
    // Side and kind are taken at the start, so Finished shows the races under the form as it was
    // searched, not as edited since.
    m_runSide = f.SideOf();
    m_runKind = f.kindPosition;
    prgSearch->setValue(0);
    btnRaceIchiran->setEnabled(false);
    btnAllClear->setEnabled(false);
    btnStop->setEnabled(true);
    lblFound->setText(Q("しばらくお待ち下さい"));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    TSisu* sisu = m_ctx.sisu;
    struct Found {
        RaceSearchStatus status;
        std::vector<std::string> lines;
    };
    // The worker holds a copy of the compiled conditions, appends each found line, passes the
    // task's cancel token and forwards progress. An exception becomes kResultException with its
    // text, so Finished reports it instead of losing the result.
    m_task.Start(
        [this, c, sisu] {
            Found f;
            try {
                f.status = RunRaceSearch(
                    c, *sisu, [&f](Side, std::string_view line) { f.lines.emplace_back(line); }, &m_task.Token(),
                    [this](int done, int total) { m_task.ReportProgress(done, total); });
            } catch (const std::exception& e) {
                f.status.result = kResultException;
                f.status.message = e.what();
            }
            return f;
        },
        [this](Found f) { Finished(std::move(f.status), std::move(f.lines)); });
}

// The race frame's own fields are looked up first; a negative row is treated as 0, and at() throws
// for a row past the array.
QWidget* TfrmJyokenSearch::FieldWidget(const ConditionFieldRef& f) const {
    using F = ConditionField;
    if (QWidget* w = fraRace->FieldWidget(f.id)) return w;
    const auto row = static_cast<size_t>(std::max(f.row, 0));
    switch (f.id) {
    case F::IndexKind:
        return cboShisuKubun;
    case F::Rank:
        return edtRank.at(row);
    case F::IndexFrom:
        return edtSisu1.at(row);
    case F::IndexTo:
        return edtSisu2.at(row);
    case F::DiffRankA:
        return edtRankSa1.at(row);
    case F::DiffRankB:
        return edtRankSa2.at(row);
    case F::DiffFrom:
        return edtSisuSa1.at(row);
    case F::DiffTo:
        return edtSisuSa2.at(row);
    case F::PayoutFrom:
        return edtHaito1.at(row);
    case F::PayoutTo:
        return edtHaito2.at(row);
    default:
        return nullptr;
    }
}

void TfrmJyokenSearch::FocusField(const ConditionFieldRef& field) {
    QWidget* w = FieldWidget(field);
    if (!w) return;
    // The tab that holds the control is made current before focusing it; a control outside the
    // tabs leaves the current page as it is.
    for (int p = 0; p < 3; ++p)
        if (pagKensaku->widget(p)->isAncestorOf(w)) pagKensaku->setCurrentIndex(p);
    w->setFocus();
}

// The screen goes idle first, then the found count and each read error are shown; after that comes
// either the exception message, the nothing-found notice or the results callback when one is set.
// SearchFinished is emitted in every case.
void TfrmJyokenSearch::Finished(RaceSearchStatus status, std::vector<std::string> lines) {
    ShowIdle();
    m_status = std::move(status);
    lblFound->setText(Q("該当レース数：") + QString::number(m_status.found));
    for (const std::string& e : m_status.readErrors)
        m_ctx.prompter->Error(e);
    if (m_status.result == kResultException) {
        m_ctx.prompter->Error(m_status.message);
    } else if (lines.empty()) {
        m_ctx.prompter->Information(kRaceSearchNothingFound);
    } else if (m_ctx.showResults) {
        m_ctx.showResults(m_runSide, m_runKind, lines);
    }
    Q_EMIT SearchFinished();
}

// Every child line edit and check box is cleared, including the frame's and the range boxes that
// start checked; then the frame clears its own state, the kind list is refilled and its first
// entry chosen.
void TfrmJyokenSearch::btnAllClearClick() {
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->clear();
    for (QCheckBox* c : findChildren<QCheckBox*>())
        c->setChecked(false);
    fraRace->Clear();
    TozaiChanged();
    cboShisuKubun->setCurrentIndex(cboShisuKubun->count() > 0 ? 0 : -1);
}

void TfrmJyokenSearch::btnCloseClick() {
    // Inside an MDI sub-window the sub-window is closed, so its frame goes with the screen;
    // otherwise the widget closes itself.
    if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
        sub->close();
    else
        close();
}

// The search is stopped before the settings are written.
void TfrmJyokenSearch::closeEvent(QCloseEvent* event) {
    StopSearch();
    SaveSettings();
    QWidget::closeEvent(event);
}

void TfrmJyokenSearch::SaveSettings() const {
    // Without a configuration nothing is written, neither the ini section nor the side's kind.
    if (!m_ctx.config) return;
    const RaceSearchForm f = Form();
    IniFile::Update(m_ctx.config->IniPath(), [&](IniFile& ini) {
        auto ws = [&](const std::string& k, const std::string& v) { ini.WriteString(kSection, k, v); };
        auto wi = [&](const std::string& k, int64_t v) { ini.WriteInteger(kSection, k, v); };
        auto wb = [&](const std::string& k, bool v) { ini.WriteBool(kSection, k, v); };
        fraRace->Save(ini, kSection);
        for (int n = 1; n <= 8; ++n) {
            const size_t i = static_cast<size_t>(n - 1);
            const std::string s = std::to_string(n);
            ws("Haito1_" + s, f.haito1[i]), ws("Haito2_" + s, f.haito2[i]), wb("chkHaito" + s, f.chkHaito[i]);
        }
        // A kind position of -1 is stored as 0.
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
    // keeps in memory and saves, so it goes through the configuration.
    (f.SideOf() == Side::NAR ? m_ctx.config->NARSelectSisuNum : m_ctx.config->JRASelectSisuNum) =
        std::max(f.kindPosition, 0);
}

void TfrmJyokenSearch::LoadSettings() {
    if (!m_ctx.config) return;
    IniFile ini(m_ctx.config->IniPath());
    // When the file does not load, the controls keep the defaults the constructor gave them.
    if (!ini.Load()) return;
    auto rs = [&](const std::string& k) { return Q(ini.ReadString(kSection, k, "")); };
    auto ri = [&](const std::string& k) { return static_cast<int>(ini.ReadInteger(kSection, k, 0)); };
    auto rb = [&](const std::string& k, bool d = false) { return ini.ReadBool(kSection, k, d); };
    // An index outside the list falls back to the first entry.
    auto setIndex = [](QComboBox* box, int i) { box->setCurrentIndex(i >= 0 && i < box->count() ? i : 0); };
    fraRace->Load(ini, kSection);
    // The kind list is refilled for the side the frame just loaded, so the saved index points into
    // the right list.
    TozaiChanged();
    for (int n = 1; n <= 8; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        const std::string s = std::to_string(n);
        edtHaito1[i]->setText(rs("Haito1_" + s)), edtHaito2[i]->setText(rs("Haito2_" + s));
        chkHaito[i]->setChecked(rb("chkHaito" + s, true));
    }
    // Without the key the current kind selection is kept.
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
