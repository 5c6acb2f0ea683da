#pragma once
// The COM back end of the Windows varnello-link-bridge: JV-Link (ProgID "JVDTLab.JVLink") or
// NV-Link (ProgID "NVDTLabLib.NVLink") driven through IDispatch, every name resolved with
// GetIDsOfNames. The thread that makes the link is its apartment (single-threaded): the bridge's
// main thread makes every call.
//
// Records are read with the byte-array call (JVGets / NVGets), so their bytes arrive as the
// component holds them (CP932), never through a Unicode string. Texts (paths, file names, the
// Rakuten message) travel as UTF-8 here and as UTF-16 BSTRs to the component.
//
// The log (standard error) gets the names of calls that failed and their HRESULTs, never their
// arguments or results: no record, password, bet or account value is written anywhere.
#include "platform/LinkComponent.h"

#include <memory>
#include <string>

namespace varnello::bridge {

// The component's names for the calls of LinkComponent ("JV" or "NV" in front).
struct ComNames {
    const char* progId;
    const char* prefix;          // "JV" / "NV"
    const char* versionProperty; // "m_JVLinkVersion" / "m_NVLinkVersion"
};
const ComNames& ComNamesOf(LinkKind kind);

// Starts COM on the calling thread (single-threaded apartment) and creates the component by its
// ProgID. nullptr when that fails; error then says why (not installed, the 64-bit bridge for a
// 32-bit component, ...).
std::unique_ptr<LinkComponent> MakeComLink(LinkKind kind, std::string& error);

} // namespace varnello::bridge
