// varnello-demo-vendor: the three vendor member sites for a demo data folder, on this machine.
//
//   varnello-demo-vendor --data-dir DIR [--port N]
//
// Serves HTTPS on 127.0.0.1 (port N, or a free one) with a certificate made at start (openssl,
// kept in DIR/DemoVendor/cert), writes its address and that certificate into DIR's Varnello.ini
// ("VendorSites": Brantis, Milda, Product, CAFile, and DemoService=1 so the program offers the
// demo accounts), prints "listening on https://127.0.0.1:PORT" as its first line and serves until
// it gets SIGTERM or SIGINT, or its parent process ends.
//
// What it serves comes from DIR/DemoVendor/<kind code>/<yyyy>/<mmdd>.DAT, the index day files the
// demo generator keeps for it (varnello-demo-data --vendor-service): today's data is the newest
// day there, a past period every day of that period, each record sent as the bundle line a site
// sends. The authentications and the download take only the demo accounts (DemoVendorAccount);
// every other page is a short notice that this is a demo service.
#include "index/BundleSplit.h"
#include "index/IndexRecord.h"
#include "index/Side.h"
#include "index/VendorAccounts.h"
#include "platform/IniFile.h"

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace varnello;

namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) {
    g_stop.store(true);
}

int Usage() {
    std::fprintf(stderr, "usage: varnello-demo-vendor --data-dir DIR [--port N]\n");
    return 2;
}

// Runs a program with arguments, no shell; true when it exits 0.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsKindCode(const std::string& code) {
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
           (code.ends_with("JRA") || code.ends_with("NAN"));
}

bool Digits(const std::string& s, size_t n) {
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The day files of a kind kept for the service, "yyyymmdd" -> path, oldest first.
std::vector<std::pair<std::string, fs::path>> DayFiles(const fs::path& kindDir) {
    std::vector<std::pair<std::string, fs::path>> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(kindDir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string year = p.parent_path().filename().string(), name = p.filename().string();
        if (it->is_regular_file(ec) && Digits(year, 4) && name.size() == 8 && name.ends_with(".DAT") &&
            Digits(name.substr(0, 4), 4))
            out.emplace_back(year + name.substr(0, 4), p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The bundle of some day files: every record as a site's bundle line, CR LF.
std::string BundleOf(const std::vector<fs::path>& files, Side side) {
    std::string out;
    for (const fs::path& f : files) {
        const std::string data = ReadAll(f);
        size_t pos = 0;
        while (pos < data.size()) {
            size_t end = data.find("\r\n", pos);
            if (end == std::string::npos) end = data.size();
            const std::string line = RecordToBundleLine(std::string_view(data).substr(pos, end - pos), side);
            if (!line.empty()) out += line + "\r\n";
            pos = end + 2;
        }
    }
    return out;
}

class DemoVendor {
public:
    explicit DemoVendor(fs::path store) : m_store(std::move(store)) {}

    void Handle(const httplib::Request& req, httplib::Response& res) const {
        auto param = [&](const char* key) { return req.has_param(key) ? req.get_param_value(key) : std::string(); };
        auto is = [&](const char* vendor, const std::string& id, const std::string& password) {
            const VendorAccount a = DemoVendorAccount(vendor);
            return id == a.id && password == a.password;
        };
        if (req.path == "/members/varnello/download2014.cgi")
            return Text(res, is("1", param("I"), param("p")) ? "RETURN=8\r\n" : "RETURN=1\r\n");
        if (req.path == "/QuorvaneGoldData/commonNinsho.aspx")
            return Text(res, is("3", param("m"), param("p")) ? "RETURN=0\r\n" : "RETURN=1\r\n");
        if (req.path == "/ProviderIndexDownload.do") {
            const bool real = param("type") == "real";
            if (!is("service", param("m"), param("p")) && !(real && is("2", param("m"), param("p"))))
                return Text(res, "RETURN=1\r\n");
            const std::string code = param("comm");
            if (!IsKindCode(code)) return Text(res, "RETURN=2\r\n");
            const std::string bundle = real ? Today(code) : Past(code, param("span"), param("yymm"));
            return Text(res, bundle.empty() ? "RETURN=4\r\n" : bundle);
        }
        std::string page = "<html><head><meta charset=\"UTF-8\"><title>デモ用の販売元サービス</title></head><body>"
                           "<h1>デモ用の販売元サービス</h1><p>このサービスはVarnelloのデモ用です。"
                           "登録や購入は行われません。デモ用のアカウントはVarnelloが自動で使います。</p><ul>";
        for (const char* vendor : {"1", "2", "3"})
            page += "<li>" + std::string(VendorName(vendor)) + "：" + DemoVendorAccount(vendor).id + "</li>";
        page += "</ul></body></html>";
        res.set_content(page, "text/html; charset=UTF-8");
    }

private:
    static void Text(httplib::Response& res, const std::string& body) { res.set_content(body, "text/plain"); }
    static Side SideOf(const std::string& code) { return code.ends_with("JRA") ? Side::JRA : Side::NAR; }

    // Today's data: the newest day kept.
    std::string Today(const std::string& code) const {
        const auto days = DayFiles(m_store / code);
        if (days.empty()) return {};
        return BundleOf({days.back().second}, SideOf(code));
    }

    // span 1: "yyyymm"; 2: "yyyymm" and the last month "mm"; 3: "yyyy".
    std::string Past(const std::string& code, const std::string& span, const std::string& yymm) const {
        std::string from, to;
        if (span == "1" && Digits(yymm, 6))
            from = to = yymm;
        else if (span == "2" && Digits(yymm, 8))
            from = yymm.substr(0, 6), to = yymm.substr(0, 4) + yymm.substr(6, 2);
        else if (span == "3" && Digits(yymm, 4))
            from = yymm + "01", to = yymm + "12";
        else
            return {};
        std::vector<fs::path> files;
        for (const auto& [day, path] : DayFiles(m_store / code))
            if (day.substr(0, 6) >= from && day.substr(0, 6) <= to) files.push_back(path);
        return BundleOf(files, SideOf(code));
    }

    fs::path m_store;
};

} // namespace

int main(int argc, char** argv) {
    fs::path dataDir;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        if (arg == "--data-dir") {
            dataDir = argv[++i];
        } else if (arg == "--port") {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > 65535) return Usage();
            port = static_cast<int>(n);
        } else {
            return Usage();
        }
    }
    if (dataDir.empty()) return Usage();
    std::error_code ec;
    if (!fs::is_directory(dataDir, ec)) {
        std::fprintf(stderr, "varnello-demo-vendor: no data folder %s\n", dataDir.c_str());
        return 1;
    }
    // The service ends with the process that started it (scripts/run and the program it runs).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const fs::path store = dataDir / "DemoVendor";
    const fs::path certDir = store / "cert";
    fs::create_directories(certDir, ec);
    const fs::path cert = certDir / "service.pem", key = certDir / "service.key";
    if (!Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
              "7", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key.string(), "-out",
              cert.string()})) {
        std::fprintf(stderr, "varnello-demo-vendor: openssl could not make a certificate in %s\n", certDir.c_str());
        return 1;
    }
    httplib::SSLServer server(cert.c_str(), key.c_str());
    if (!server.is_valid()) {
        std::fprintf(stderr, "varnello-demo-vendor: the certificate cannot be loaded\n");
        return 1;
    }
    const DemoVendor vendor(store);
    server.Get(".*", [&vendor](const httplib::Request& req, httplib::Response& res) { vendor.Handle(req, res); });
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "varnello-demo-vendor: cannot listen on 127.0.0.1%s\n",
                     port < 0 ? " (the port is in use)" : "");
        return 1;
    }
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    std::string err;
    const bool written = IniFile::Update(
        dataDir / "Varnello.ini",
        [&](IniFile& ini) {
            for (const char* site : {"Brantis", "Milda", "Product"})
                ini.WriteString(kVendorSitesSection, site, base);
            ini.WriteString(kVendorSitesSection, "CAFile", cert.string());
            ini.WriteString(kVendorSitesSection, kDemoServiceKey, "1");
        },
        &err);
    if (!written) {
        std::fprintf(stderr, "varnello-demo-vendor: cannot write %s: %s\n", (dataDir / "Varnello.ini").c_str(),
                     err.c_str());
        return 1;
    }
    std::printf("listening on %s\n", base.c_str());
    std::fflush(stdout);
    std::thread listener([&server] { server.listen_after_bind(); });
    while (!g_stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    listener.join();
    return 0;
}
