/*
 * Link-folder actions of the main window, choosing the JRA folder or the other one by side.
 */
#include "frame/ui/LinkActions.h"

#include "frame/LinkDirs.h"
#include "frame/ui/TfrmLinkSettings.h"
#include "frame/ui/TfrmMain.h"

namespace varnello::links {

namespace fs = std::filesystem;

namespace {

const fs::path& LinkDirOf(const TfrmMain& main, Side side) {
    // Any side other than JRA takes the nv folder.
    return side == Side::JRA ? main.Links().jv : main.Links().nv;
}

} // namespace

void ShowLinkSettings(TfrmMain& main, Side side) {
    TfrmLinkSettings dialog(side, LinkDirOf(main, side), main.Config().ProgramDir, main.Prompt(), &main);
    // A cancelled dialog leaves the folder as it was.
    if (dialog.exec() != QDialog::Accepted) return;
    main.SetLinkDir(side, dialog.FolderText().toStdString());
}

std::optional<fs::path> LinkSaveFolder(TfrmMain& main, Side side) {
    const fs::path& dir = LinkDirOf(main, side);
    // No save path when the link folder is unavailable.
    if (!LinkAvailable(dir)) return std::nullopt;
    return dir / "save";
}

int RakutenAccountForm(TfrmMain&) {
    return -401;
}

int RakutenDeposit(TfrmMain&) {
    return -401;
}

} // namespace varnello::links
