/*
 * A Qt frame holding the extraction conditions: an odds row and rows for hit rate, expected value,
 * evaluation value, hit-rate total and an average hit-rate coefficient, each with a lower edit, an
 * upper edit and a range check box. The constructor hides every row except the odds row, so the
 * embedding screens see only odds. Each edit is checked when its editing finishes; a refused value
 * brings a warning through the prompter, is cleared (except on the average row) and gets the focus
 * back after the current event. Odds() gathers the odds row into an OddsCondition, which CheckOdds
 * and AcceptOdds hand to the free functions of the same names. The Fill methods put the racecourse
 * names into a combo box.
 */
#include "betting/ui/TfraChushutsuJoken.h"

#include "frame/CodeTables.h"
#include "platform/Prompter.h"
#include "racelist/PatternFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace varnello {

namespace {

// Converters between the UTF-8 std::string of the betting code and QString.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// A decimal text in ten-thousandths, nullopt when it is not a number.
std::optional<int64_t> Value(const QLineEdit* e) {
    return ParseDecimal4(S(e->text()));
}

// Racecourse names in the order the Fill methods add them after the empty first entry.
const char* const kJraCourses[] = {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"};
const char* const kNarCourses[] = {"浦和", "船橋", "大井", "川崎"};

} // namespace

TfraChushutsuJoken::TfraChushutsuJoken(Prompter& prompter, QWidget* parent) : QWidget(parent), m_prompter(prompter) {
    setObjectName(QStringLiteral("fraNaviJoken"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // AddRow appends to the vertical layout in call order, so the rows stand: hit rate, expected
    // value, evaluation value, odds, total, average. Only the evaluation row accepts a minus sign.
    m_tekichu = AddRow(Q("的中率："), "edtTekichuRitsu1", "edtTekichuRitsu2", "chkTekichuRitsuRange", Q("%以上"),
                       Q("%未満"), false, 6);
    m_kitaichi =
        AddRow(Q("期待値："), "edtKitaichi1", "edtKitaichi2", "chkKitaichiRange", Q("%以上"), Q("%未満"), false, 6);
    m_hyouka =
        AddRow(Q("評価値："), "edtHyoukachi1", "edtHyoukachi2", "chkHyoukachiRange", Q("以上"), Q("未満"), true, 5);

    // The odds row, the one the screens show.
    auto* odds = new QWidget(this);
    auto* oddsLayout = new QHBoxLayout(odds);
    oddsLayout->setContentsMargins(0, 0, 0, 0);
    oddsLayout->addWidget(new QLabel(Q("オッズ："), odds));
    edtOdds1 = new QLineEdit(odds);
    edtOdds1->setObjectName(QStringLiteral("edtOdds1"));
    edtOdds2 = new QLineEdit(odds);
    edtOdds2->setObjectName(QStringLiteral("edtOdds2"));
    // The validator lets through digits and dots in any order, such as "1.2.3"; whether the text
    // is a valid odds value is decided by OddsFieldValid once editing finishes.
    for (QLineEdit* e : {edtOdds1, edtOdds2}) {
        e->setMaxLength(6);
        e->setFixedWidth(60);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), e));
        connect(e, &QLineEdit::editingFinished, this, [this, e] { CheckOddsField(e); });
    }
    lblOdds1 = new QLabel(Q("倍以上"), odds);
    lblOdds1->setObjectName(QStringLiteral("lblOdds1"));
    lblOdds2 = new QLabel(Q("倍"), odds);
    lblOdds2->setObjectName(QStringLiteral("lblOdds2"));
    chkOddsRange = new QCheckBox(Q("範囲指定"), odds);
    chkOddsRange->setObjectName(QStringLiteral("chkOddsRange"));
    oddsLayout->addWidget(edtOdds1);
    oddsLayout->addWidget(lblOdds1);
    oddsLayout->addWidget(edtOdds2);
    oddsLayout->addWidget(lblOdds2);
    oddsLayout->addWidget(chkOddsRange);
    oddsLayout->addStretch();
    layout->addWidget(odds);
    connect(chkOddsRange, &QCheckBox::toggled, this, &TfraChushutsuJoken::SetOddsRange);

    m_gokei = AddRow(Q("的中率合計："), "edtTekichuRitsuGokei1", "edtTekichuRitsuGokei2", "chkTekichuRitsuGokeiRange",
                     Q("%以上"), Q("%未満"), false, 6);
    m_heikin = AddRow(Q("平均的中率 ×"), "edtHeikinTekichuRitsuKeisu1", "edtHeikinTekichuRitsuKeisu2",
                      "chkHeikinTekichuRitsuKeisuRange", Q("以上"), Q("未満"), false, 7);
    // The "有効" box is added after the row's stretch. It starts unchecked, which emits no toggled
    // signal, so SetAverageEnabled(false) is called directly to set the starting enabled states.
    m_heikinEnabled = new QCheckBox(Q("有効"), m_heikin.row);
    m_heikinEnabled->setObjectName(QStringLiteral("chkHeikinTekichuRitsuEnabled"));
    m_heikin.row->layout()->addWidget(m_heikinEnabled);
    connect(m_heikinEnabled, &QCheckBox::toggled, this, &TfraChushutsuJoken::SetAverageEnabled);
    SetAverageEnabled(false);

    // Hit rate and total accept 0 to 101 percent, expected value any non-negative number; the
    // average row checks its two edits together.
    connect(m_tekichu.first, &QLineEdit::editingFinished, this,
            [this] { CheckPercentField(m_tekichu.first, "的中率の値が不正です"); });
    connect(m_tekichu.second, &QLineEdit::editingFinished, this,
            [this] { CheckPercentField(m_tekichu.second, "的中率の値が不正です"); });
    connect(m_kitaichi.first, &QLineEdit::editingFinished, this,
            [this] { CheckNonNegativeField(m_kitaichi.first, "期待値の値が不正です"); });
    connect(m_kitaichi.second, &QLineEdit::editingFinished, this,
            [this] { CheckNonNegativeField(m_kitaichi.second, "期待値の値が不正です"); });
    connect(m_gokei.first, &QLineEdit::editingFinished, this,
            [this] { CheckPercentField(m_gokei.first, "的中率合計の値が不正です"); });
    connect(m_gokei.second, &QLineEdit::editingFinished, this,
            [this] { CheckPercentField(m_gokei.second, "的中率の値が不正です"); });
    connect(m_heikin.first, &QLineEdit::editingFinished, this, [this] { CheckAverage(m_heikin.first); });
    connect(m_heikin.second, &QLineEdit::editingFinished, this, [this] { CheckAverage(m_heikin.second); });

    // The screens that embed the frame use the odds row only.
    for (const Row* r : {&m_tekichu, &m_kitaichi, &m_hyouka, &m_gokei, &m_heikin})
        r->row->hide();
    // Called directly because the unchecked box never emits toggled: this hides the upper odds
    // edit and sets the "倍以上" label.
    SetOddsRange(false);
}

TfraChushutsuJoken::Row TfraChushutsuJoken::AddRow(const QString& caption, const char* first, const char* second,
                                                   const char* rangeBox, const QString& label1, const QString& label2,
                                                   bool allowMinus, int maxLength) {
    Row r;
    r.row = new QWidget(this);
    auto* l = new QHBoxLayout(r.row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(caption, r.row));
    r.first = new QLineEdit(r.row);
    r.first->setObjectName(QString::fromLatin1(first));
    r.second = new QLineEdit(r.row);
    r.second->setObjectName(QString::fromLatin1(second));
    const QString pattern = allowMinus ? QStringLiteral("-?[0-9.]*") : QStringLiteral("[0-9.]*");
    for (QLineEdit* e : {r.first, r.second}) {
        e->setMaxLength(maxLength);
        e->setFixedWidth(60);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    }
    r.range = new QCheckBox(QString::fromUtf8("範囲指定"), r.row);
    r.range->setObjectName(QString::fromLatin1(rangeBox));
    auto* l1 = new QLabel(label1, r.row);
    auto* l2 = new QLabel(label2, r.row);
    l->addWidget(r.first);
    l->addWidget(l1);
    l->addWidget(r.second);
    l->addWidget(l2);
    l->addWidget(r.range);
    l->addStretch();
    // The upper edit and its label stay hidden until the range box is checked; the lambda holds
    // pointers to children of r.row, which live as long as the row.
    r.second->setVisible(false);
    l2->setVisible(false);
    QLineEdit* secondEdit = r.second;
    connect(r.range, &QCheckBox::toggled, this, [secondEdit, l2](bool on) {
        secondEdit->setVisible(on);
        l2->setVisible(on);
    });
    // layout() is the QVBoxLayout the constructor sets before its first AddRow call; without it
    // qobject_cast gives null.
    qobject_cast<QVBoxLayout*>(layout())->addWidget(r.row);
    return r;
}

void TfraChushutsuJoken::SetOddsRange(bool on) {
    edtOdds2->setVisible(on);
    lblOdds2->setVisible(on);
    // With a range the lower label reads "倍～" before the upper edit and "倍"; without one it reads
    // "倍以上".
    lblOdds1->setText(on ? Q("倍～") : Q("倍以上"));
    // Checked only when different, so a call from SetOdds sets the box without a needless toggle.
    if (chkOddsRange->isChecked() != on) chkOddsRange->setChecked(on);
}

int TfraChushutsuJoken::CheckOdds() {
    const int rc = varnello::CheckOdds(Odds(), &m_prompter);
    // The lower odds edit gets the focus on any refusal, whichever of the two fields caused it.
    if (rc != 0) edtOdds1->setFocus();
    return rc;
}

bool TfraChushutsuJoken::AcceptOdds(const QString& oddsText) const {
    return varnello::AcceptOdds(Odds(), S(oddsText));
}

OddsCondition TfraChushutsuJoken::Odds() const {
    return {S(edtOdds1->text()), S(edtOdds2->text()), chkOddsRange->isChecked()};
}

void TfraChushutsuJoken::SetOdds(const QString& lower, const QString& upper, bool range) {
    edtOdds1->setText(lower);
    edtOdds2->setText(upper);
    SetOddsRange(range);
}

// A refused field gets the focus back once the focus change that left it is over.
static void Refocus(QLineEdit* edit) {
    // A zero-delay timer runs after the focus change in progress; with edit as context the call is
    // dropped if the edit is destroyed first.
    QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
}

void TfraChushutsuJoken::CheckOddsField(QLineEdit* edit) {
    if (OddsFieldValid(S(edit->text()))) return;
    m_prompter.Warning(kOddsValueMessage);
    edit->clear();
    Refocus(edit);
}

void TfraChushutsuJoken::CheckPercentField(QLineEdit* edit, const char* message) {
    if (edit->text().isEmpty()) return;
    const auto v = Value(edit);
    // Values are ten-thousandths, so the bound is 101 percent: "100.5" gives 1005000 and passes,
    // "102" gives 1020000 and is refused. Empty text always passes.
    if (v && *v >= 0 && *v <= 101 * 10000) return;
    m_prompter.Warning(message);
    edit->clear();
    Refocus(edit);
}

void TfraChushutsuJoken::CheckNonNegativeField(QLineEdit* edit, const char* message) {
    if (edit->text().isEmpty()) return;
    const auto v = Value(edit);
    if (v && *v >= 0) return;
    m_prompter.Warning(message);
    edit->clear();
    Refocus(edit);
}

void TfraChushutsuJoken::CheckAverage(QLineEdit* edit) {
    if (!m_heikinEnabled->isChecked() || edit->text().isEmpty()) return;
    // An empty upper edit counts as kMax and an empty lower one as 0; both must lie in 0..kMax
    // with lower strictly below upper. Lower "1.5" with upper empty passes (15000 < kMax); "2" and
    // "2" are refused; unparsable text gives -1 or nullopt and is refused. The text is kept, only
    // refocused.
    constexpr int64_t kMax = 999999LL * 10000;
    const auto a = Value(m_heikin.first);
    const auto b = m_heikin.second->text().isEmpty() ? std::optional<int64_t>(kMax) : Value(m_heikin.second);
    const int64_t first = m_heikin.first->text().isEmpty() ? 0 : a.value_or(-1);
    if (first >= 0 && first <= kMax && b && *b >= 0 && *b <= kMax && first < *b) return;
    m_prompter.Warning("平均的中率の指定が不正です");
    Refocus(edit);
}

void TfraChushutsuJoken::SetAverageEnabled(bool on) {
    // The hit-rate row and the average row are enabled alternately, never both.
    m_tekichu.first->setEnabled(!on);
    m_tekichu.second->setEnabled(!on);
    m_tekichu.range->setEnabled(!on);
    m_heikin.first->setEnabled(on);
    m_heikin.second->setEnabled(on);
    m_heikin.range->setEnabled(on);
}

void TfraChushutsuJoken::FillJraCourses(QComboBox* list) {
    list->clear();
    // The empty first item means no racecourse and stays selected after filling.
    list->addItem(QString());
    for (const char* n : kJraCourses)
        list->addItem(Q(n));
    list->setCurrentIndex(0);
}

void TfraChushutsuJoken::FillNarCourses(QComboBox* list) {
    list->clear();
    list->addItem(QString());
    for (const char* n : kNarCourses)
        list->addItem(Q(n));
    list->setCurrentIndex(0);
}

void TfraChushutsuJoken::FillAllCourses(QComboBox* list) {
    list->clear();
    list->addItem(QString());
    // JRA names come first, so the first NAR name is at index 11 (after the empty item and ten JRA
    // names).
    for (const char* n : kJraCourses)
        list->addItem(Q(n));
    for (const char* n : kNarCourses)
        list->addItem(Q(n));
    list->setCurrentIndex(0);
}

} // namespace varnello
