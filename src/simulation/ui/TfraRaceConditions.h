#pragma once
// The race conditions of the simulation screen and the race condition search: east/west and
// racecourse, dates, race number, runners, distance, track and going, race name. The controls
// carry the program's control names; each range box shows the second edit and turns the unit
// label into its range form ("日 ～", "R ～", ...). The race part's entries go to the core's one
// check (CheckRaceConditions) through Entries(); both screens keep them under the same keys of
// their own section of Varnello.ini.
#include "index/Side.h"
#include "simulation/RaceConditions.h"

#include <QGroupBox>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace varnello {

class IniFile;

class TfraRaceConditions : public QGroupBox {
    Q_OBJECT
public:
    TfraRaceConditions(const QString& title, QWidget* parent = nullptr);

    // The dates, race number, runners and distance as typed.
    RaceConditionEntries Entries() const;
    void SetEntries(const RaceConditionEntries& e);

    // cmbTozai: 0 blank, 1 中央, 2 中央(関東), 3 中央(関西), 4 中央(ローカル), 5 南関東.
    int TozaiIndex() const;
    Side SideOf() const { return TozaiIndex() == 5 ? Side::NAR : Side::JRA; }
    // Sets the east/west choice and refills the racecourse list at once.
    void SetTozaiIndex(int index);
    // The race name as typed (UTF-8).
    std::string RaceName() const;

    // The control of a race-part field; nullptr for a field of another part.
    QWidget* FieldWidget(ConditionField id) const;

    // The race part under the keys both screens use (Year1 ... chkRaceName, the list indexes).
    void Save(IniFile& ini, const char* section) const;
    void Load(const IniFile& ini, const char* section);
    // Every edit empty, every box off, every list on its first item.
    void Clear();

Q_SIGNALS:
    // The east/west choice changed; the racecourse list is refilled already.
    void TozaiChanged();

public:
    QComboBox *cmbTozai = nullptr, *cmbJyoName = nullptr, *cmbTrack = nullptr, *cmbBabaJyotai = nullptr;
    QLineEdit *edtYear1 = nullptr, *edtMonth1 = nullptr, *edtDay1 = nullptr;
    QLineEdit *edtYear2 = nullptr, *edtMonth2 = nullptr, *edtDay2 = nullptr;
    QCheckBox *chkDate = nullptr, *chkRaceNum = nullptr, *chkTosu = nullptr, *chkKyori = nullptr,
              *chkRaceName = nullptr;
    QLineEdit *edtRaceNum1 = nullptr, *edtRaceNum2 = nullptr, *edtTosu1 = nullptr, *edtTosu2 = nullptr;
    QLineEdit *edtKyori1 = nullptr, *edtKyori2 = nullptr, *edtRaceName = nullptr;

private:
    void FillCourses();

    // Each edit and box of the race part with its entry and its key.
    struct EditField {
        QLineEdit* edit;
        std::string RaceConditionEntries::*entry;
        const char* key;
        ConditionField id;
    };
    struct BoxField {
        QCheckBox* box;
        bool RaceConditionEntries::*entry;
        const char* key;
    };
    struct ListField {
        QComboBox* list;
        const char* key;
    };
    std::vector<EditField> m_edits;
    std::vector<BoxField> m_boxes;
    std::vector<ListField> m_lists;
};

} // namespace varnello
