#include "frame/ui/Screens.h"

#include "acquisition/ui/TfrmLinkImport.h"
#include "frame/ui/TfrmMain.h"
#include "index/VendorAccounts.h"
#include "index/ui/TfrmDownload.h"
#include "index/ui/TfrmOption.h"

#include <QAction>
#include <QUrl>

namespace varnello::screens {

const char* RaceDaySelectionCaption(Side side) {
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

namespace {

void OpenUrl(TfrmMain& main, const std::string& url) {
    main.SetWebOpenAddress(QUrl(QString::fromStdString(url)));
    if (QAction* open = main.Action(QStringLiteral("actWebOpen"))) open->trigger();
}

DownloadEnvironment DownloadEnv(TfrmMain& main) {
    DownloadEnvironment env;
    env.config = &main.Config();
    env.sisu = main.Sisu();
    env.prompter = &main.Prompt();
    env.users = main.Users();
    env.exceptions = &main.Exceptions();
    env.openUrl = [&main](const std::string& url) { OpenUrl(main, url); };
    env.openOptions = [&main] { RunOptions(main); };
    return env;
}

} // namespace

void RunIndexDownload(TfrmMain& main, Side side) {
    if (!main.Sisu()) return;
    TfrmDownload dialog(side, DownloadEnv(main), &main);
    dialog.exec();
}

void RunLinkIndexDownload(TfrmMain& main, Side side, LinkDownloadMode mode) {
    if (!main.Sisu()) return;
    const bool manualEntry = mode == LinkDownloadMode::ManualEntryData;
    if (side == Side::JRA) {
        TfrmDownloadJV dialog(manualEntry, DownloadEnv(main), &main);
        dialog.exec();
    } else {
        TfrmDownloadNV dialog(manualEntry, DownloadEnv(main), &main);
        dialog.exec();
    }
}

void ShowImportWindow(TfrmMain& main, Side side) {
    if (side == Side::JRA)
        TfrmJVLink::ShowDialog(&main);
    else
        TfrmNVLink::ShowDialog(&main);
}

void RunOptions(TfrmMain& main) {
    if (!main.Sisu()) return;
    TfrmOption dialog(main.Config(), *main.Sisu(), main.Prompt(), [&main](const std::string& url) { OpenUrl(main, url); },
                      LoadVendorSites(main.Config()).product, &main);
    dialog.exec();
}

bool RunIpatCodeSettings(TfrmMain&) {
    return false;
}

void RunSokuPatDeposit(TfrmMain&) {}

} // namespace varnello::screens
