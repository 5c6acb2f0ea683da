#include "app/LinkActions.h"

#include "acquisition/ui/TfrmLinkImport.h"
#include "acquisition/ui/TfrmLinkSettings.h"
#include "app/Screens.h"
#include "app/TfrmMain.h"
#include "betting/PracticeRakutenAccount.h"
#include "frame/TConfig.h"
#include "platform/DateTime.h"
#include "platform/FolderLink.h"
#include "platform/Prompter.h"

namespace varnello::links {

namespace fs = std::filesystem;

namespace {

// The side's import window, made hidden when missing: it holds the component.
TfrmLinkImport* ImportWindow(TfrmMain& main, Side side) {
    if (side == Side::JRA) return TfrmJVLink::Ensure(&main);
    return TfrmNVLink::Ensure(&main);
}

// Asks the component to log in to Rakuten; a session left open is closed and the login tried once more.
int RakutenLogin(LinkComponent& link, const std::string& userId, const std::string& password) {
    int rc = link.RakutenLogin(userId, password);
    if (rc == kLinkNotClosed) {
        link.RakutenLogout();
        rc = link.RakutenLogin(userId, password);
    }
    return rc;
}

} // namespace

void ShowLinkSettings(TfrmMain& main, Side side) {
    TfrmLinkImport* window = ImportWindow(main, side);
    if (!window) return;
    if (window->Running()) {
        main.Prompt().Information("データを取り込んでいます。\r\n取込が終わってから設定して下さい。");
        return;
    }
    // The folder-backed component's settings dialog is the program's link settings (folder and
    // bridge command); with a bridge the same settings are shown directly.
    const LinkKind kind = side == Side::JRA ? LinkKind::JV : LinkKind::NV;
    std::optional<std::pair<std::string, std::string>> chosen;
    const auto show = [&] {
        TfrmLinkSettings dialog(side, main.Links().Dir(kind), main.Config().ProgramDir, main.Prompt(), &main,
                                main.Links().Bridge(kind));
        if (dialog.exec() == QDialog::Accepted)
            chosen = std::make_pair(dialog.FolderText().toStdString(), dialog.BridgeText().toStdString());
        return 0;
    };
    if (auto* folderLink = dynamic_cast<FolderLink*>(&window->Link())) {
        folderLink->SetSettingsDialog([&](FolderLink&) { return show(); });
        window->Link().SettingsDialog();
    } else {
        show();
    }
    if (!chosen) return;
    main.SetLinkSettings(side, chosen->first, chosen->second);
    // The import window serves the old folder: it is made again, on the new one, when next used.
    const bool wasVisible = window->isVisible();
    delete window;
    if (wasVisible) screens::ShowImportWindow(main, side);
}

std::optional<fs::path> LinkSaveFolder(TfrmMain& main, Side side) {
    TfrmLinkImport* window = ImportWindow(main, side);
    if (!window) return std::nullopt;
    const std::string folder = window->LinkSaveFolder();
    // A component that was never set up (no link folder, nothing downloaded) has no save folder
    // whose cache could be deleted.
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return std::nullopt;
    return fs::path(folder);
}

int RakutenAccountForm(TfrmMain& main) {
    TfrmLinkImport* window = ImportWindow(main, Side::NAR);
    if (!window) return kLinkInternalError;
    const int rc = window->Link().RakutenLogin("show", "form");
    if (rc != kLinkOk)
        main.Prompt().Warning("楽天アカウントの画面を開けませんでした。\r\n" + LinkCodeDisplay(LinkKind::NV, rc));
    return rc;
}

int RakutenDeposit(TfrmMain& main) {
    TfrmLinkImport* window = ImportWindow(main, Side::NAR);
    if (!window) return kLinkInternalError;
    LinkComponent& link = window->Link();
    TConfig& config = main.Config();
    int rc = RakutenLogin(link, config.RakutenLoginId[0], config.RakutenPassword[0]);
    if (rc == kLinkOk) {
        rc = link.RakutenDeposit();
        link.RakutenLogout();
    }
    // Whatever session the votes held is gone now.
    config.RakutenLoggedIn = false;
    if (rc != kLinkOk) {
        main.Prompt().Warning("楽天入金を開始できませんでした。\r\n" + LinkCodeDisplay(LinkKind::NV, rc));
    } else if (auto* folderLink = dynamic_cast<FolderLink*>(&link);
               folderLink && PracticeRakutenAccountExists(folderLink->LinkDir())) {
        PracticeRakutenAccount account(folderLink->LinkDir() / "rakuten");
        PracticeRakutenAccount::State state;
        if (account.Load(state))
            main.Prompt().Information(std::string(kPracticeAccountNotice) + "\r\n入金しました。残高：" +
                                      FormatThousands(state.balance) + "円");
    }
    return rc;
}

} // namespace varnello::links
