// A link bridge that misbehaves on cue, for the fault tests of BridgeLink: it serves a link folder
// as varnello-link-bridge does, until the n-th request of one call, which it answers wrongly.
//
//   fake_link_bridge --jv|--nv --folder DIR [--fault KIND --at CALL [--nth N]] [--delay CALL MS]
//     KIND  die        ends without answering
//           garble     answers a line that is not the protocol's
//           oversize   answers a line longer than the protocol allows
//           silent     answers neither this request nor any later one (and keeps reading)
//           version    greets with another protocol version (CALL not needed)
//           refuse     greets with an error: the component cannot be started
//     --delay CALL MS  waits MS milliseconds before answering every CALL
#include "BridgeServer.h"

#include "platform/FolderLink.h"
#include "platform/LinkBridgeProtocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace varnello;

int main(int argc, char** argv) {
    LinkKind kind = LinkKind::JV;
    std::string folder, fault, at, delayCall;
    int nth = 1, delayMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--jv")
            kind = LinkKind::JV;
        else if (a == "--nv")
            kind = LinkKind::NV;
        else if (a == "--folder" && i + 1 < argc)
            folder = argv[++i];
        else if (a == "--fault" && i + 1 < argc)
            fault = argv[++i];
        else if (a == "--at" && i + 1 < argc)
            at = argv[++i];
        else if (a == "--nth" && i + 1 < argc)
            nth = std::atoi(argv[++i]);
        else if (a == "--delay" && i + 2 < argc) {
            delayCall = argv[++i];
            delayMs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "fake_link_bridge: bad argument %s\n", a.c_str());
            return 2;
        }
    }
    FolderLink link(kind, folder);
    if (fault == "refuse") {
        std::printf("%s\n", bridge::ErrorLine(kLinkInternalError, "no such component").c_str());
        return 1;
    }
    if (fault == "version")
        std::printf("%s 99 %s 0490\n", bridge::kGreetingWord, kind == LinkKind::JV ? "JV" : "NV");
    else
        std::printf("%s\n", bridge::Greeting(kind == LinkKind::NV, link.Version()).c_str());
    std::fflush(stdout);

    char buffer[1 << 16];
    int seen = 0;
    bool mute = false;
    std::string line;
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        line += buffer;
        if (line.empty() || line.back() != '\n') continue;
        line.pop_back();
        const std::string call = line.substr(0, line.find(' '));
        if (mute) {
            line.clear();
            continue;
        }
        if (call == delayCall) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (call == at && ++seen == nth) {
            if (fault == "die") return 3;
            if (fault == "garble") {
                std::printf("OK twelve ~~\n");
            } else if (fault == "oversize") {
                std::string big(bridge::kMaxLineBytes + 10, 'A');
                std::printf("OK 1 %s\n", big.c_str());
            } else if (fault == "silent") {
                mute = true;
                line.clear();
                continue;
            }
            std::fflush(stdout);
            line.clear();
            continue;
        }
        bool quit = false;
        const std::string answer = bridge::Answer(link, line, quit, stderr);
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
        line.clear();
        if (quit) break;
    }
    return 0;
}
