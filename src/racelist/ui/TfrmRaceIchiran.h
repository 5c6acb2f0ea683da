#pragma once
// The race list screen ("中央レース一覧" / "南関東レース一覧"): the races of a day ranked by index with
// win odds, payouts, the matching patterns and their hits, for one side and one index kind. It
// shows what the core's RaceListBuilder returns; the grid layout (three rows per race: race row,
// odds row, payout row; hidden key columns; one column per matched pattern group) is that of the
// core's column numbers.
//
// Day mode: SetSide, then ShowRaceDay. Search mode (the race condition search hands its result
// over): BeginSearchMode, AddSearchRace once per found race line, EndSearchMode; the statistics
// panel then shows the appearance rates of the found races.
//
// Services (configuration, kind lists, prompter, logs, progress dialog) are not owned. The screen
// owns its pattern engine, race model and builder. The real-time odds fetch, the real-time data
// fetch of the timer and the voting screen are reached through the hooks below, which the program
// wires at start (tests set their own).
#include "frame/ui/BackgroundTask.h"
#include "index/Side.h"
#include "platform/DateTime.h"
#include "racelist/RaceListBuilder.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTextDocument;

namespace varnello {

class ExceptionLog;
class Prompter;
class StringGrid;
class TConfig;
class TErrorLog;
class TfrmProgress;
class TPattern;
class TRace;
class TSisu;

struct RaceListServices {
    TConfig& config;
    TSisu& sisu;
    Prompter& prompter;
    TErrorLog* log = nullptr;           // activity log (may be null)
    ExceptionLog* exceptions = nullptr; // error.log (may be null)
    TfrmProgress* progress = nullptr;   // the shared progress dialog (may be null)
};

class TfrmRaceIchiran : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kJraCaption = "中央レース一覧";
    static constexpr const char* kNarCaption = "南関東レース一覧";

    // The real-time odds of one race (side, racecourse code, race number, date): 0 when fetched.
    using OddsFetcher = std::function<int(Side, const std::string&, int, const Date&)>;
    // The real-time data-mining steps of the timed fetch (JRA, today): 0 when done.
    using SokuhoFetcher = std::function<int()>;
    // The rows of "買い目抽出" for the voting screen.
    using TohyoSender = std::function<void(Side, const TohyoHandOff&)>;

    explicit TfrmRaceIchiran(RaceListServices services, QWidget* parent = nullptr);
    ~TfrmRaceIchiran() override;

    void SetOddsFetcher(OddsFetcher f) { m_fetchOdds = std::move(f); }
    void SetSokuhoFetcher(SokuhoFetcher f) { m_fetchSokuho = std::move(f); }
    void SetTohyoSender(TohyoSender f) { m_sendTohyo = std::move(f); }
    // The print step after the confirmation (default: Qt's print preview of the document).
    void SetPrintHandler(std::function<void(QTextDocument&)> f) { m_print = std::move(f); }

    // Opening a side: kind list with the saved kind, caption, empty list, day mode.
    void SetSide(Side side);
    Side CurrentSide() const { return m_side; }
    // The title "yyyy年 mm月 dd日（ddd）" of the day about to be shown (decides the timed fetch).
    void SetRaceDayTitle(const std::string& title) { m_dayTitle = title; }
    // Builds and shows the day (day mode).
    void ShowRaceDay(const std::string& yyyy, const std::string& mm, const std::string& dd);
    void ShowRaceDay(const Date& date);
    // Builds the shown day again from the files (after an import stored new odds or payouts),
    // keeping the kind, the pattern choice, the sort order and the scroll position. Nothing in
    // search mode or before a day is shown.
    void Reload();
    // The timed fetch's settings changed (options dialog): the timer is armed, re-timed or
    // stopped as they now ask.
    void TimerSettingsChanged();

    // ---- Search mode ---------------------------------------------------------------------------
    // Switches to search mode for the side and kind position and clears the list and statistics.
    void BeginSearchMode(Side side, int kindPosition);
    // One found race line (CP932, index day file format); false when it could not be read.
    bool AddSearchRace(const std::string& raceLine);
    // Shows the rows and the statistics.
    void EndSearchMode();
    bool SearchMode() const { return m_searchMode; }
    // --------------------------------------------------------------------------------------------

    // What the grid shows (after sorting).
    const RaceListResult& Result() const { return m_result; }
    StringGrid* Grid() const { return m_grid; }
    QTimer* SokuhoTimer() { return &m_timer; }
    // The document "印刷" prints: grid columns 0 to 26 of every row with the title.
    std::unique_ptr<QTextDocument> PrintDocument() const;

    // The buttons' work (also reachable from tests).
    void SendKaime(const std::vector<std::string>& entries);
    void ExportCsv();
    void FetchOdds();
    void PrintList();
    void OutputTekichuFile();
    void SortByColumn(int column);
    void SokuhoTick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildUi();
    void ApplyMode();
    void KindChanged();
    void Rebuild();
    void FillGrid();
    void FillStatistics();
    void ArmTimer();
    bool TimerWanted() const;
    void CellDoubleClicked(int col, int row);
    void ReportException(const char* location, const char* message, const std::exception& e);
    int KindPosition() const;

    RaceListServices m_s;
    std::unique_ptr<TPattern> m_pattern;
    std::unique_ptr<TRace> m_race;
    std::unique_ptr<RaceListBuilder> m_builder;

    Side m_side = Side::JRA;
    bool m_searchMode = false;
    Date m_date;
    std::string m_dayTitle;
    RaceListResult m_result;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    bool m_filling = false;
    bool m_placed = false;

    QLabel* m_lblDate;
    QComboBox* m_kind;
    QLabel* m_lblRaces;
    QLabel* m_lblFound;
    QLabel* m_lblNoOdds;
    QWidget* m_dayPanel;
    QComboBox* m_patternNames;
    QPushButton* m_btnKaime;
    QCheckBox* m_chkTenkai;
    QPushButton* m_btnPrint;
    QPushButton* m_btnCsv;
    QPushButton* m_btnOdds;
    QPushButton* m_btnTekichu;
    StringGrid* m_grid;
    QWidget* m_statsPanel;
    QComboBox* m_statsChoice;
    QStackedWidget* m_statsStack;
    StringGrid* m_statsRank;
    StringGrid* m_statsIndex;
    StringGrid* m_statsPercent;
    QTimer m_timer;

    OddsFetcher m_fetchOdds;
    SokuhoFetcher m_fetchSokuho;
    TohyoSender m_sendTohyo;
    std::function<void(QTextDocument&)> m_print;
    BackgroundTask m_buildTask{this}; // the day's build, on a worker
};

} // namespace varnello
