// varnello-link-bridge: serves one link component's calls over standard input and output, one
// request line and one answer line per call (platform/LinkBridgeProtocol.h). It opens no port:
// whoever starts it (the program directly, through WSL or through SSH) holds its pipes.
//
//   varnello-link-bridge --jv|--nv [--folder DIR]
//     --jv / --nv    JV-Link (JRA) or NV-Link (UmaConn, local racing)
//     --folder DIR   the folder-backed link of DIR instead of the COM component (Windows only)
#include "BridgeServer.h"
#include "platform/FolderLink.h"
#include "platform/LinkBridgeProtocol.h"

#ifdef VARNELLO_BRIDGE_PRACTICE_ACCOUNT
#include "betting/PracticeRakutenAccount.h"
#endif
#ifdef _WIN32
#include "ComLink.h"
// windows.h comes before every other Windows header.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#if defined(__GLIBC__)
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// The folder argument as a path. On Windows it is taken from the wide command line, so that a
// folder name the ANSI code page cannot hold arrives whole.
std::filesystem::path FolderArgument(char** argv, int index) {
#ifdef _WIN32
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::filesystem::path folder;
    if (wide && index < count) folder = wide[index];
    if (wide) ::LocalFree(wide);
    if (!folder.empty()) return folder;
#endif
    return std::filesystem::path(argv[index]);
}

constexpr const char* kUsage =
    "usage: varnello-link-bridge --jv|--nv [--folder DIR]\n"
    "  serves JV-Link (--jv) or NV-Link (--nv) over standard input and output, one call a line\n"
    "  --folder DIR  serve the folder-backed link of DIR instead of the COM component\n";

int Usage(const char* message) {
    if (message) std::fprintf(stderr, "varnello-link-bridge: %s\n", message);
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace varnello;
#if defined(__GLIBC__)
    // The bridge reads file after file into buffers of megabytes. By default the C library hands
    // each freed one back to the system and the next one is faulted in page by page again (the
    // largest part of the bridge's time); kept in the heap, they are reused.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#if defined(MADV_HUGEPAGE)
    // A fresh process still faults its heap in the first time, 4 KiB at a time. The heap is made
    // in one large step and offered for 2 MiB pages, so that one fault brings 2 MiB where the
    // system allows it (memory is still taken only where it is used).
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    if (void* first = std::malloc(1024 * 1024)) {
        constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(first) + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(sbrk(0));
        if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        std::free(first);
    }
#endif
#endif
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    int kind = 0; // 1 JV, 2 NV
    std::string folder;
    int folderIndex = 0;
    bool haveFolder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("varnello-link-bridge protocol %d\n", bridge::kProtocolVersion);
            return 0;
        }
        if (a == "--jv" || a == "--nv") {
            if (kind != 0) return Usage("give one of --jv and --nv");
            kind = a == "--jv" ? 1 : 2;
        } else if (a == "--folder") {
            if (haveFolder || i + 1 >= argc || argv[i + 1][0] == '\0') return Usage("--folder takes a folder");
            folderIndex = ++i;
            folder = argv[i];
            haveFolder = true;
        } else {
            return Usage(("unknown argument " + a).c_str());
        }
    }
    if (kind == 0) return Usage("give --jv or --nv");
    const LinkKind linkKind = kind == 1 ? LinkKind::JV : LinkKind::NV;

    std::unique_ptr<LinkComponent> link;
    if (haveFolder) {
#ifdef VARNELLO_BRIDGE_PRACTICE_ACCOUNT
        if (linkKind == LinkKind::NV) InstallPracticeRakutenAccount();
#endif
        link = std::make_unique<FolderLink>(linkKind, FolderArgument(argv, folderIndex));
        std::fprintf(stderr, "varnello-link-bridge: serving the folder-backed %s of %s\n", LinkName(linkKind),
                     folder.c_str());
    } else {
#ifdef _WIN32
        std::string error;
        link = bridge::MakeComLink(linkKind, error);
        if (!link) {
            std::fprintf(stderr, "varnello-link-bridge: %s\n", error.c_str());
            const std::string line = bridge::ErrorLine(kLinkInternalError, error) + "\n";
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            return 1;
        }
        std::fprintf(stderr, "varnello-link-bridge: serving %s\n", LinkName(linkKind));
#else
        const std::string error = "this build serves only link folders (--folder DIR); the COM components need the "
                                  "Windows build";
        std::fprintf(stderr, "varnello-link-bridge: %s\n", error.c_str());
        const std::string line = bridge::ErrorLine(kLinkInternalError, error) + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        return 1;
#endif
    }
    std::fflush(stderr);
    const int rc = bridge::Serve(*link, stdin, stdout, stderr);
    std::fprintf(stderr, "varnello-link-bridge: done\n");
    return rc;
}
