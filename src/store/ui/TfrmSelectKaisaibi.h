#pragma once
// The race-day selection ("中央開催日選択" / "南関東開催日選択"): the 20 newest race days of the selected
// index kind, from which the user opens the race list of a day or, for the daily computer index,
// the manual index entry. One window per side, told apart by caption. The list is built by the core
// (ListRaceDays); this screen shows it and hands the chosen day on.
#include "index/Side.h"
#include "store/RaceDayList.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace varnello {

class Prompter;
class StringGrid;
class TConfig;
class TfrmProgress;
class TSisu;

class TfrmSelectKaisaibi : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kJraCaption = "中央開催日選択";
    static constexpr const char* kNarCaption = "南関東開催日選択";

    // A day chosen from the list: side, "yyyy", "mm", "dd" and the day's title
    // "yyyy年 mm月 dd日（ddd）".
    struct ChosenDay {
        Side side;
        std::string yyyy, mm, dd;
        std::string title;
    };
    using DayHandler = std::function<void(const ChosenDay&)>;

    // progress: the shared progress dialog (may be null). Not owned.
    TfrmSelectKaisaibi(TConfig& config, TSisu& sisu, Prompter& prompter, TfrmProgress* progress,
                       QWidget* parent = nullptr);
    ~TfrmSelectKaisaibi() override;

    // Fills the kind selector of the side, sets the caption and builds the list.
    void SetSelectionSide(Side side);
    Side SelectionSide() const { return m_side; }

    // What "レース一覧" (and a double click) and "指数入力" do with the chosen day.
    void SetOpenRaceList(DayHandler handler) { m_openRaceList = std::move(handler); }
    void SetOpenInputCompi(DayHandler handler) { m_openInputCompi = std::move(handler); }

    const std::vector<RaceDayRow>& Days() const { return m_days; }
    StringGrid* Grid() const { return m_grid; }

    void BuildList();
    void OpenRaceListOfRow(int row);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void KindChanged();
    void UpdateEntryButton();
    void StoreKindSelection();
    void OpenInputCompiOfRow(int row);
    bool DayOfRow(int row, ChosenDay& day) const;

    TConfig& m_config;
    TSisu& m_sisu;
    Prompter& m_prompter;
    TfrmProgress* m_progress;
    Side m_side = Side::JRA;
    QComboBox* m_kind;
    StringGrid* m_grid;
    QPushButton* m_raceList;
    QPushButton* m_inputCompi;
    QPushButton* m_close;
    std::vector<RaceDayRow> m_days;
    DayHandler m_openRaceList;
    DayHandler m_openInputCompi;
    bool m_filling = false;
    bool m_placed = false;
};

} // namespace varnello
