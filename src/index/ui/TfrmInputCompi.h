#pragma once
// The manual entry of the daily computer index ("日刊コンピ指数「中央」指数入力" /
// "日刊コンピ指数「南関東」指数入力"): the day file of the side's NKN kind as a grid with two rows per
// race, the horse numbers of ranks 1-18 above their index values. Typed values are checked by the
// core (CheckCompiEntry), messages go through the prompter, and "指数保存" writes the races the
// user edited into the day file as it is on disk then (SaveCompiDay). One window, "frmInputCompi".
#include "index/CompiEntry.h"
#include "index/Side.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varnello {

class Prompter;
class StringGrid;
class TConfig;
class TSisu;

class TfrmInputCompi : public QWidget {
    Q_OBJECT
public:
    // Grid columns.
    enum Column {
        ColDate = 0,
        ColCourse = 1,
        ColRace = 2,
        ColDataKind = 3,
        ColStart = 4,
        ColRunners = 5,
        ColTrack = 6,
        ColRowTitle = 7,
        ColRank1 = 8, // ranks 1..18 in columns 8..25
        ColKeyDate = 26,
        ColKeyCourse = 27,
        ColKeyRace = 28,
        ColumnCount = 29
    };

    // config, sisu and prompter are not owned and outlive the window.
    TfrmInputCompi(TConfig& config, TSisu& sisu, Prompter& prompter, QWidget* parent = nullptr);
    ~TfrmInputCompi() override;

    // Takes the side: caption, empty day, header-only grid, race count 0.
    void SetSide(Side side);
    Side CurrentSide() const { return m_side; }
    // Shows the day and loads its file (when it exists); selects rank 1 of the first race.
    void LoadDay(int year, int month, int day);
    // What the main window and the race-day selection call: asks first when there are unsaved
    // edits (Yes saves, No drops them), then SetSide and LoadDay. False when the user's save failed
    // (the window keeps its day).
    bool OpenDay(Side side, int year, int month, int day);

    // A value typed into a cell: checked, shown or refused with its message. True when accepted
    // (or when the text is the one the cell already shows).
    bool TypeIntoCell(int col, int row, const QString& text);
    // Enter: the next rank column of the race, else rank 1 of the next grid row.
    void MoveByEnter();

    // "指数保存": writes the edited races; true when everything was written.
    bool btnSaveClick();
    // "閉じる": asks to save when modified, then closes.
    void btnCloseClick();

    bool IsModified() const { return m_modified; }
    int RaceCount() const { return static_cast<int>(m_races.size()); }
    const std::filesystem::path& DayFilePath() const { return m_path; }
    StringGrid* Grid() const { return m_grid; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Delegate;
    friend class Delegate;

    int RaceOfRow(int row) const; // index into m_races, -1 outside
    bool IsEntryCell(int col, int row) const;
    std::array<int, kCompiMaxHorse> RowValues(int row) const;
    void AddRace(const CompiRace& race);
    bool SaveIfAsked(const char* question);

    TConfig& m_config;
    TSisu& m_sisu;
    Prompter& m_prompter;
    Side m_side = Side::JRA;
    std::filesystem::path m_path;
    std::vector<CompiRace> m_races;
    std::vector<bool> m_edited; // per race: typed into since load or save
    bool m_modified = false;
    bool m_placed = false;
    bool m_checking = false;

    QLineEdit* m_day;
    QLabel* m_kindLabel;
    QLabel* m_raceCount;
    QPushButton* m_save;
    QPushButton* m_close;
    StringGrid* m_grid;
};

} // namespace varnello
