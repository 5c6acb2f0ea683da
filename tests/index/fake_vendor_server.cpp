// The fake vendor sites as a program of their own, for tests that drive varnello-cli from the shell.
//
//   fake_vendor_server [--download bundle-jra|bundle-nar|bundle-both|error|return:D] [--brantis D] [--milda D]
//                      [--lifetime SECONDS]
//
// Serves plain HTTP on 127.0.0.1 on a free port and prints "port PORT", then "request TARGET" for
// every request as it arrives (the target with its query, so a test can see what was sent).
// bundle-both answers the southern-Kanto kinds ("comm" ending in "NAN") with the NAR bundle and the
// others with the JRA one. The bundles hold 12 races on each of 2025-01-05, 2025-01-06 and 2025-01-11. The program ends
// on SIGTERM or SIGINT, when its standard input closes, or after the lifetime (60 s unless told).
#include "FakeVendor.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

int Usage() {
    std::fprintf(
        stderr, "usage: fake_vendor_server [--download bundle-jra|bundle-nar|bundle-both|error|return:D] [--brantis D] "
                "[--milda D] [--lifetime SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    fakevendor::Behaviour b;
    const std::vector<std::string> days = {"20250105", "20250106", "20250111"};
    b.bundle = fakevendor::Bundle(true, days, 12);
    long lifetime = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string v = argv[++i];
        if (a == "--download") {
            if (v == "bundle-jra")
                b.download = fakevendor::DownloadAnswer::Bundle;
            else if (v == "bundle-nar")
                b.bundle = fakevendor::Bundle(false, days, 12);
            else if (v == "bundle-both")
                b.narBundle = fakevendor::Bundle(false, days, 12);
            else if (v == "error")
                b.download = fakevendor::DownloadAnswer::Error;
            else if (v.size() == 8 && v.starts_with("return:")) {
                b.download = fakevendor::DownloadAnswer::Return;
                b.downloadDigit = v[7];
            } else
                return Usage();
        } else if (a == "--brantis" && v.size() == 1) {
            b.brantisDigit = v[0];
        } else if (a == "--milda" && v.size() == 1) {
            b.mildaDigit = v[0];
        } else if (a == "--lifetime") {
            lifetime = std::strtol(v.c_str(), nullptr, 10);
            if (lifetime <= 0) return Usage();
        } else {
            return Usage();
        }
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    fakevendor::FakeVendor site;
    site.Configure(b);
    std::printf("port %d\n", site.Port());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    size_t printed = 0;
    while (!g_stop && std::chrono::steady_clock::now() < end) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[64];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
        }
        const auto requests = site.Requests();
        for (; printed < requests.size(); ++printed)
            std::printf("request %s\n", requests[printed].rawTarget.c_str());
        std::fflush(stdout);
    }
    // Requests that came in since the last look (a test closes standard input right after its last one).
    const auto requests = site.Requests();
    for (; printed < requests.size(); ++printed)
        std::printf("request %s\n", requests[printed].rawTarget.c_str());
    std::fflush(stdout);
    return 0;
}
