/*
 * Builds the race-condition group box used by the simulation screen and the race condition search,
 * and moves its contents to and from RaceConditionEntries and an ini section. The constructor
 * places each field as a caption in column 0 and a horizontal line in column 1, then fills three
 * tables: edits with their entry member, key and field id, boxes with their entry member and key,
 * and combo lists with their key. Entries, SetEntries, FieldWidget, Save, Load and Clear just walk
 * those tables; the race name and its box are handled outside them. The east/west list decides the
 * racecourse list, which FillCourses refills at construction, on each change, on Load, Clear and
 * SetTozaiIndex.
 */
#include "simulation/ui/TfraRaceConditions.h"

#include "betting/ui/TfraChushutsuJoken.h"
#include "platform/IniFile.h"
#include "simulation/ui/FormControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>

namespace varnello {

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TfraRaceConditions::TfraRaceConditions(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    setObjectName(QStringLiteral("fraRaceConditions"));
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(3);
    int row = 0;
    // The lambda reads row by reference, so each caption must be added before the line's layout
    // takes row++.
    auto caption = [&](const char* text) { grid->addWidget(new QLabel(Q(text), this), row, 0); };

    cmbTozai = new QComboBox(this);
    cmbTozai->setObjectName(QStringLiteral("cmbTozai"));
    // The blank item is index 0; index 5 (南関東) is the one FillCourses and SideOf treat as NAR.
    for (const char* t : {"", "中央", "中央(関東)", "中央(関西)", "中央(ローカル)", "南関東"})
        cmbTozai->addItem(Q(t));
    cmbJyoName = new QComboBox(this);
    cmbJyoName->setObjectName(QStringLiteral("cmbJyoName"));
    cmbJyoName->setMinimumWidth(80);
    caption("東西：");
    auto* h0 = new QHBoxLayout;
    h0->addWidget(cmbTozai);
    h0->addWidget(new QLabel(Q("競馬場："), this));
    h0->addWidget(cmbJyoName);
    h0->addStretch();
    grid->addLayout(h0, row++, 1);

    edtYear1 = IntEdit(this, QStringLiteral("edtYear1"), 4);
    edtMonth1 = IntEdit(this, QStringLiteral("edtMonth1"), 2, 30);
    edtDay1 = IntEdit(this, QStringLiteral("edtDay1"), 2, 30);
    chkDate = NamedCheck(this, QStringLiteral("chkDate"), Q("範囲指定"));
    // The end date's three edits and their labels live in one container, so RangeToggle can show
    // or hide the whole end date with a single widget.
    auto* dateEnd = new QWidget(this);
    edtYear2 = IntEdit(dateEnd, QStringLiteral("edtYear2"), 4);
    edtMonth2 = IntEdit(dateEnd, QStringLiteral("edtMonth2"), 2, 30);
    edtDay2 = IntEdit(dateEnd, QStringLiteral("edtDay2"), 2, 30);
    auto* de = new QHBoxLayout(dateEnd);
    de->setContentsMargins(0, 0, 0, 0);
    de->addWidget(edtYear2);
    de->addWidget(new QLabel(Q("年"), dateEnd));
    de->addWidget(edtMonth2);
    de->addWidget(new QLabel(Q("月"), dateEnd));
    de->addWidget(edtDay2);
    de->addWidget(new QLabel(Q("日"), dateEnd));
    // Created empty: RangeToggle gives it "日" or "日 ～" at once from chkDate's current state.
    auto* dayLabel = new QLabel(this);
    caption("日付：");
    auto* h1 = new QHBoxLayout;
    h1->addWidget(edtYear1);
    h1->addWidget(new QLabel(Q("年"), this));
    h1->addWidget(edtMonth1);
    h1->addWidget(new QLabel(Q("月"), this));
    h1->addWidget(edtDay1);
    h1->addWidget(dayLabel);
    h1->addWidget(dateEnd);
    h1->addWidget(chkDate);
    h1->addStretch();
    grid->addLayout(h1, row++, 1);
    RangeToggle(chkDate, dateEnd, dayLabel, Q("日"), Q("日 ～"));

    // A number with its range end: the second edit, its unit and "～" appear with the box.
    auto pair = [&](const char* text, QLineEdit*& e1, QLineEdit*& e2, QCheckBox*& box, const char* n1, const char* n2,
                    const char* nb, const char* unit, int maxLength) {
        // Control names come as ASCII literals; the captions and units are UTF-8 and go through Q.
        e1 = IntEdit(this, QString::fromLatin1(n1), maxLength);
        e2 = IntEdit(this, QString::fromLatin1(n2), maxLength);
        box = NamedCheck(this, QString::fromLatin1(nb), Q("範囲指定"));
        // Its text comes from RangeToggle; unit2, after the second edit, is shown only with the
        // range.
        auto* unitLabel = new QLabel(this);
        auto* unit2 = new QLabel(Q(unit), this);
        caption(text);
        auto* h = new QHBoxLayout;
        h->addWidget(e1);
        h->addWidget(unitLabel);
        h->addWidget(e2);
        h->addWidget(unit2);
        h->addWidget(box);
        h->addStretch();
        grid->addLayout(h, row++, 1);
        // Example for the race number: with chkRaceNum off the line shows edtRaceNum1 and "R";
        // checked, it shows edtRaceNum1, "R ～", edtRaceNum2 and "R".
        RangeToggle(box, e2, unitLabel, Q(unit), Q(unit) + Q(" ～"), unit2);
    };
    pair("レース：", edtRaceNum1, edtRaceNum2, chkRaceNum, "edtRaceNum1", "edtRaceNum2", "chkRaceNum", "R", 2);
    pair("頭数：", edtTosu1, edtTosu2, chkTosu, "edtTosu1", "edtTosu2", "chkTosu", "頭", 2);

    edtRaceName = new QLineEdit(this);
    edtRaceName->setObjectName(QStringLiteral("edtRaceName"));
    // The race name is not in m_edits, so Entries leaves it out; Save and Load store it under
    // "RaceName" themselves.
    edtRaceName->setMaxLength(20);
    chkRaceName = NamedCheck(this, QStringLiteral("chkRaceName"), Q("完全一致"));
    caption("レース名：");
    auto* h2 = new QHBoxLayout;
    h2->addWidget(edtRaceName);
    h2->addWidget(chkRaceName);
    grid->addLayout(h2, row++, 1);

    cmbTrack = new QComboBox(this);
    cmbTrack->setObjectName(QStringLiteral("cmbTrack"));
    for (const char* t : {"", "芝", "ダート", "障害"})
        cmbTrack->addItem(Q(t));
    cmbBabaJyotai = new QComboBox(this);
    cmbBabaJyotai->setObjectName(QStringLiteral("cmbBabaJyotai"));
    for (const char* t : {"", "良", "稍重", "重", "不良"})
        cmbBabaJyotai->addItem(Q(t));
    caption("コース：");
    auto* h3 = new QHBoxLayout;
    h3->addWidget(cmbTrack);
    h3->addWidget(new QLabel(Q("馬場状態："), this));
    h3->addWidget(cmbBabaJyotai);
    h3->addStretch();
    grid->addLayout(h3, row++, 1);
    pair("距離：", edtKyori1, edtKyori2, chkKyori, "edtKyori1", "edtKyori2", "chkKyori", "m", 4);

    using E = RaceConditionEntries;
    using F = ConditionField;
    // Each entry ties an edit to its string member of RaceConditionEntries, its ini key and its
    // ConditionField id; this order is the order in which Save writes and Load reads the keys.
    m_edits = {
        {edtYear1, &E::year1, "Year1", F::YearFrom},
        {edtMonth1, &E::month1, "Month1", F::MonthFrom},
        {edtDay1, &E::day1, "Day1", F::DayFrom},
        {edtYear2, &E::year2, "Year2", F::YearTo},
        {edtMonth2, &E::month2, "Month2", F::MonthTo},
        {edtDay2, &E::day2, "Day2", F::DayTo},
        {edtRaceNum1, &E::raceFrom, "RaceNum1", F::RaceFrom},
        {edtRaceNum2, &E::raceTo, "RaceNum2", F::RaceTo},
        {edtTosu1, &E::runnersFrom, "Tosu1", F::RunnersFrom},
        {edtTosu2, &E::runnersTo, "Tosu2", F::RunnersTo},
        {edtKyori1, &E::distanceFrom, "Kyori1", F::DistanceFrom},
        {edtKyori2, &E::distanceTo, "Kyori2", F::DistanceTo},
    };
    // The four range boxes with their bool members and keys; chkRaceName is kept outside this
    // table.
    m_boxes = {
        {chkDate, &E::dateRange, "chkDate"},
        {chkRaceNum, &E::raceRange, "chkRaceNum"},
        {chkTosu, &E::runnersRange, "chkTosu"},
        {chkKyori, &E::distanceRange, "chkKyori"},
    };
    // The east/west list first: the racecourse list follows it.
    m_lists = {{cmbTozai, "TozaiIndex"},
               {cmbJyoName, "JyoIndex"},
               {cmbTrack, "TrackIndex"},
               {cmbBabaJyotai, "BabaJyotaiIndex"}};

    // Filled once before the signal is connected, so the racecourse list matches the blank
    // east/west choice from the start.
    FillCourses();
    // The list is refilled before TozaiChanged goes out, so a listener already sees the new
    // racecourse items.
    connect(cmbTozai, &QComboBox::currentIndexChanged, this, [this] {
        FillCourses();
        Q_EMIT TozaiChanged();
    });
}

void TfraRaceConditions::FillCourses() {
    // Index 5 gets the NAR courses, 0 or -1 (no item) all courses, and 1 to 4 the JRA courses.
    const int i = cmbTozai->currentIndex();
    if (i == 5)
        TfraChushutsuJoken::FillNarCourses(cmbJyoName);
    else if (i <= 0)
        TfraChushutsuJoken::FillAllCourses(cmbJyoName);
    else
        TfraChushutsuJoken::FillJraCourses(cmbJyoName);
}

int TfraRaceConditions::TozaiIndex() const {
    // -1, when the list has no current item, is reported as 0, the blank choice.
    return std::max(cmbTozai->currentIndex(), 0);
}

void TfraRaceConditions::SetTozaiIndex(int index) {
    // An index outside the list falls back to 0. When the index changes, the connected lambda also
    // refills and emits TozaiChanged; the explicit call covers an unchanged index.
    cmbTozai->setCurrentIndex(index >= 0 && index < cmbTozai->count() ? index : 0);
    FillCourses();
}

std::string TfraRaceConditions::RaceName() const {
    return edtRaceName->text().toUtf8().toStdString();
}

RaceConditionEntries TfraRaceConditions::Entries() const {
    RaceConditionEntries e;
    // The member pointer picks the field of e for each edit, so one loop fills all twelve strings;
    // the boxes do the same for the bools.
    for (const EditField& f : m_edits)
        e.*f.entry = f.edit->text().toUtf8().toStdString();
    for (const BoxField& f : m_boxes)
        e.*f.entry = f.box->isChecked();
    return e;
}

void TfraRaceConditions::SetEntries(const RaceConditionEntries& e) {
    for (const EditField& f : m_edits)
        f.edit->setText(QString::fromStdString(e.*f.entry));
    for (const BoxField& f : m_boxes)
        f.box->setChecked(e.*f.entry);
}

// Only the twelve edits are searched; an id of a box, list or another part of the form gives
// nullptr.
QWidget* TfraRaceConditions::FieldWidget(ConditionField id) const {
    for (const EditField& f : m_edits)
        if (f.id == id) return f.edit;
    return nullptr;
}

void TfraRaceConditions::Save(IniFile& ini, const char* section) const {
    for (const EditField& f : m_edits)
        ini.WriteString(section, f.key, f.edit->text().toUtf8().toStdString());
    for (const BoxField& f : m_boxes)
        ini.WriteBool(section, f.key, f.box->isChecked());
    for (const ListField& f : m_lists)
        ini.WriteInteger(section, f.key, std::max(f.list->currentIndex(), 0));
    ini.WriteString(section, "RaceName", RaceName());
    ini.WriteBool(section, "chkRaceName", chkRaceName->isChecked());
}

void TfraRaceConditions::Load(const IniFile& ini, const char* section) {
    // Lists come first, and the racecourse list is refilled right after cmbTozai is set, so
    // JyoIndex is checked against the new list's count rather than the old one.
    for (const ListField& f : m_lists) {
        const int64_t i = ini.ReadInteger(section, f.key, 0);
        // A stored index outside the list, say 9 for a five-item list, or a negative one, falls
        // back to 0.
        f.list->setCurrentIndex(i >= 0 && i < f.list->count() ? static_cast<int>(i) : 0);
        if (f.list == cmbTozai) FillCourses();
    }
    for (const EditField& f : m_edits)
        f.edit->setText(QString::fromStdString(ini.ReadString(section, f.key, "")));
    for (const BoxField& f : m_boxes)
        f.box->setChecked(ini.ReadBool(section, f.key, false));
    edtRaceName->setText(QString::fromStdString(ini.ReadString(section, "RaceName", "")));
    chkRaceName->setChecked(ini.ReadBool(section, "chkRaceName", false));
}

void TfraRaceConditions::Clear() {
    // Resets the edits and boxes through the same tables SetEntries uses; the race name and its
    // box are cleared separately below.
    SetEntries({});
    edtRaceName->clear();
    chkRaceName->setChecked(false);
    for (const ListField& f : m_lists) {
        // -1 is used only for an empty list; otherwise the first item.
        f.list->setCurrentIndex(f.list->count() > 0 ? 0 : -1);
        if (f.list == cmbTozai) FillCourses();
    }
}

} // namespace varnello
