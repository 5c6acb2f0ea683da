#pragma once
// What the main window's tool entries ask of the two link components: the component's settings
// dialog, its save folder (for the cache deletion) and NV-Link's Rakuten account form and
// deposit.
#include "index/Side.h"

#include <filesystem>
#include <optional>

namespace varnello {

class TfrmMain;

namespace links {

// Shows the settings dialog of the side's component; a folder chosen there becomes the
// component's folder ("[Link] JVLinkDir" / "NVLinkDir").
void ShowLinkSettings(TfrmMain& main, Side side);
// The component's save folder (holding data/ and cache/), nullopt when it has none.
std::optional<std::filesystem::path> LinkSaveFolder(TfrmMain& main, Side side);
// NV-Link's Rakuten account form (login with "show", "form"). Returns the component's code.
int RakutenAccountForm(TfrmMain& main);
// A Rakuten deposit: login with the stored account, deposit, logout. Returns the component's code.
int RakutenDeposit(TfrmMain& main);

} // namespace links
} // namespace varnello
