#pragma once
// The screens that the main window (and the screens that open one another) start, one function
// each. This is the single place where a screen plugs in: fill in the body of its function in
// Screens.cpp. Until then the function does nothing (or makes no screen) and the menu entry that
// calls it stays quiet.
//
// The main window keeps the guards around these calls: single instance by name or caption, the
// busy toolbar button and the hourglass, AutoFetchRunning around the link-side downloads, the
// activity-log lines and the messages. The functions only make and run their screens; they reach
// the program-wide objects through the TfrmMain they are given.
#include "app/LinkActions.h"
#include "index/Side.h"
#include "platform/DateTime.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace varnello {

class TfrmMain;
struct TohyoHandOff;

namespace screens {

// ---- MDI screens --------------------------------------------------------------------------
// Each returns a new screen (without a parent; the main window names it, adds it to its MDI
// area and shows it), or null while the screen does not exist yet.

// The race-day selection of a side; it sets its caption to RaceDaySelectionCaption(side), by
// which the main window finds it again.
QWidget* NewRaceDaySelection(TfrmMain& main, Side side);
// The race list of one day for one index kind (opened by the race-day selection).
QWidget* NewRaceList(TfrmMain& main, Side side, const Date& day, const std::string& kindCode);
// The race condition search, "frmJyokenSearch".
QWidget* NewRaceSearch(TfrmMain& main);
// The betting simulation, "frmSimulation".
QWidget* NewSimulation(TfrmMain& main);
// The betting history, "frmShushiKanri".
QWidget* NewBettingHistory(TfrmMain& main);
// The manual index entry, "frmInputCompi"; the day is told by SetInputCompiDay.
QWidget* NewInputCompi(TfrmMain& main);
// Tells the manual index entry screen (new or already open) its side and day.
void SetInputCompiDay(QWidget* inputCompi, Side side, const Date& day);
// The bulk voting screen, "frmTohyo"; the race list hands its rows over to the screen it gets.
QWidget* NewVotingScreen(TfrmMain& main);
// "買い目抽出" of the race list: opens (or finds) the voting screen and hands it the rows, one bet
// at a time, with the started-race flag and the side.
void SendToVotingScreen(TfrmMain& main, Side side, const TohyoHandOff& rows);

// ---- Modal dialogs and the import windows -------------------------------------------------

// The plain index download dialog of a side (vendor sites), run modally.
void RunIndexDownload(TfrmMain& main, Side side);
// The JV-Link-side (JRA) or NV-Link-side (NAR) index download dialog, run modally in its normal
// mode or in its mode for the data of the manual index entry. The main window sets and clears
// AutoFetchRunning around it.
enum class LinkDownloadMode { Normal, ManualEntryData };
void RunLinkIndexDownload(TfrmMain& main, Side side, LinkDownloadMode mode);
// The odds and payout import window of a side (TfrmJVLink / TfrmNVLink): made on first use,
// kept, shown without blocking.
void ShowImportWindow(TfrmMain& main, Side side);
// The options dialog, run modally.
void RunOptions(TfrmMain& main);
// The IPAT credential dialog, run modally; true when the user confirmed it.
bool RunIpatCodeSettings(TfrmMain& main);
// The IPAT instant deposit with the stored credentials (the caller has made sure they exist).
void RunSokuPatDeposit(TfrmMain& main);

// The caption of a side's race-day selection: "中央開催日選択" or "南関東開催日選択".
const char* RaceDaySelectionCaption(Side side);

// The screens as the main window calls them: the functions above by default; tests put fakes in
// their place (MainWindowSetup::screens).
struct ScreenTable {
    std::function<QWidget*(TfrmMain&, Side)> raceDaySelection = NewRaceDaySelection;
    std::function<QWidget*(TfrmMain&)> raceSearch = NewRaceSearch;
    std::function<QWidget*(TfrmMain&)> simulation = NewSimulation;
    std::function<QWidget*(TfrmMain&)> bettingHistory = NewBettingHistory;
    std::function<QWidget*(TfrmMain&)> inputCompi = NewInputCompi;
    std::function<void(QWidget*, Side, const Date&)> setInputCompiDay = SetInputCompiDay;
    std::function<void(TfrmMain&, Side)> indexDownload = RunIndexDownload;
    std::function<void(TfrmMain&, Side, LinkDownloadMode)> linkIndexDownload = RunLinkIndexDownload;
    std::function<void(TfrmMain&, Side)> importWindow = ShowImportWindow;
    std::function<void(TfrmMain&)> options = RunOptions;
    std::function<bool(TfrmMain&)> ipatCodeSettings = RunIpatCodeSettings;
    std::function<void(TfrmMain&)> sokuPatDeposit = RunSokuPatDeposit;
    // The link components (LinkActions.h).
    std::function<void(TfrmMain&, Side)> linkSettings = links::ShowLinkSettings;
    std::function<std::optional<std::filesystem::path>(TfrmMain&, Side)> linkSaveFolder = links::LinkSaveFolder;
    std::function<int(TfrmMain&)> rakutenAccountForm = links::RakutenAccountForm;
    std::function<int(TfrmMain&)> rakutenDeposit = links::RakutenDeposit;
};

} // namespace screens
} // namespace varnello
