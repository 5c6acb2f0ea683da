/*
 * Supplies the screen factories and actions that the main window calls, each taking the main
 * window and, where it matters, the JRA or other side. RaceDaySelectionCaption picks a title by
 * side. ShowImportWindow opens one of two link import dialogs with the main window as owner.
 */
#include "frame/ui/Screens.h"

#include "acquisition/ui/TfrmLinkImport.h"
#include "frame/ui/TfrmMain.h"

namespace varnello::screens {

const char* RaceDaySelectionCaption(Side side) {
    // Only Side::JRA gets the first caption; every other side gets the second.
    return side == Side::JRA ? "中央開催日選択" : "南関東開催日選択";
}

QWidget* NewRaceDaySelection(TfrmMain&, Side) {
    return nullptr;
}

QWidget* NewRaceList(TfrmMain&, Side, const Date&, const std::string&) {
    return nullptr;
}

QWidget* NewRaceSearch(TfrmMain&) {
    return nullptr;
}

QWidget* NewSimulation(TfrmMain&) {
    return nullptr;
}

QWidget* NewBettingHistory(TfrmMain&) {
    return nullptr;
}

QWidget* NewInputCompi(TfrmMain&) {
    return nullptr;
}

void SetInputCompiDay(QWidget*, Side, const Date&) {}

QWidget* NewVotingScreen(TfrmMain&) {
    return nullptr;
}

void RunIndexDownload(TfrmMain&, Side) {}

void RunLinkIndexDownload(TfrmMain&, Side, LinkDownloadMode) {}

void ShowImportWindow(TfrmMain& main, Side side) {
    // JRA imports go through TfrmJVLink; every other side goes through TfrmNVLink.
    if (side == Side::JRA)
        TfrmJVLink::ShowDialog(&main);
    else
        TfrmNVLink::ShowDialog(&main);
}

void RunOptions(TfrmMain&) {}

bool RunIpatCodeSettings(TfrmMain&) {
    return false;
}

void RunSokuPatDeposit(TfrmMain&) {}

} // namespace varnello::screens
