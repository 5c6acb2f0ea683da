// The fake IPAT service as a program of its own, for tests that drive a host from the shell.
//
//   fake_ipat_server [--cert-dir DIR] [--refuse N]... [--lifetime SECONDS] [--practice]
//
// Serves HTTPS on 127.0.0.1 on a free port and prints, one line each:
//   port PORT
//   ca FILE                      the certificate a client must trust
//   request PATH [reqid=ID]      for every request, as it arrives
// --refuse N echoes the N-th bet of a page (1-based) as closed ("締切"), so the service refuses it.
// --practice keeps a practice account: it starts with no purchases or payouts and a purchase
// limit of 100,000 yen, and every vote takes its amount off the limit (as the NAR practice account
// does; nothing is ever paid out).
// The certificate goes to DIR (a temporary folder removed at exit when not given). The program
// ends on SIGTERM or SIGINT, when its standard input closes, or after the lifetime (60 s unless
// told), so a test that dies cannot leave it running.
#include "FakeIpat.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: fake_ipat_server [--cert-dir DIR] [--refuse N]... [--lifetime SECONDS] [--practice]\n");
    return 2;
}

bool ToPositive(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text && *end == '\0' && value > 0 && value <= 100000;
}

// Prints the requests not printed yet.
void PrintRequests(const fakeipat::FakeIpat& fake, size_t& printed) {
    const std::vector<fakeipat::Request> requests = fake.Requests();
    for (; printed < requests.size(); ++printed) {
        const fakeipat::Request& r = requests[printed];
        std::printf("request %s", r.path.c_str());
        if (r.Has("reqid")) std::printf(" reqid=%s", r.Field("reqid").c_str());
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path certDir;
    fakeipat::Behaviour behaviour;
    long lifetime = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--practice") {
            behaviour.keepAccount = true;
            behaviour.dkn = "0";
            behaviour.dhr = "0";
            behaviour.mzj = "00003abcde01000xyz";
            continue;
        }
        if (i + 1 >= argc) return Usage();
        long n = 0;
        if (arg == "--cert-dir") {
            certDir = argv[++i];
        } else if (arg == "--refuse" && ToPositive(argv[i + 1], n) && n <= 255) {
            behaviour.echoStatus[static_cast<int>(n - 1)] = '2';
            ++i;
        } else if (arg == "--lifetime" && ToPositive(argv[i + 1], n)) {
            lifetime = n;
            ++i;
        } else {
            return Usage();
        }
    }

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    bool ownDir = false;
    if (certDir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "fakeipat.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("fake_ipat_server: mkdtemp");
            return 1;
        }
        certDir = pattern;
        ownDir = true;
    }

    int code = 0;
    try {
        const fakeipat::Certificate certificate = fakeipat::MakeCertificate(certDir, "service");
        fakeipat::FakeIpat fake(certificate);
        fake.Configure(behaviour);
        const std::string url = fake.BaseUrl();
        std::printf("port %s\nca %s\n", url.substr(url.rfind(':') + 1).c_str(), certificate.certFile.c_str());
        std::fflush(stdout);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
        size_t printed = 0;
        while (!g_stop && std::chrono::steady_clock::now() < deadline) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 50) > 0) {
                char buffer[256];
                // Lines on standard input mean nothing; its end (or no input at all) means stop.
                if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
            }
            PrintRequests(fake, printed);
        }
        PrintRequests(fake, printed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake_ipat_server: %s\n", e.what());
        code = 1;
    }
    if (ownDir) {
        std::error_code ec;
        std::filesystem::remove_all(certDir, ec);
    }
    return code;
}
