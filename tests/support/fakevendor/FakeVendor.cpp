/*
 * Serves GET requests on one loopback server for the two authentication pages and the download
 * page, where Behaviour picks the download's answer; BundleLine and Bundle build the fixed-width
 * race lines it serves. Each request is logged, then answered from a copy of the Behaviour taken
 * under the mutex, so a slow answer holds no lock. Start, shared by both constructors, routes,
 * binds and waits for the listening thread. The destructor raises stopping before stopping the
 * server so that a Slow answer ends early.
 */
#include "FakeVendor.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace fakevendor {

std::string BundleLine(bool jra, const std::string& date, int course, int race, int runners) {
    char head[64];
    std::snprintf(head, sizeof head, "%s%02d%02d1540%02d1180024", date.c_str(), course, race, runners);
    std::string line = head; // 25 bytes: key, time, runners, track, distance, going, east/west
    line += "TEST RACE";
    line.resize(45, ' '); // race short name, 20 bytes
    line += "0";          // grade
    const int slots = jra ? 18 : 16;
    for (int rank = 1; rank <= slots; ++rank) {
        char entry[16];
        if (rank <= runners)
            std::snprintf(entry, sizeof entry, "%02d%03d%02d", (rank * 7) % runners + 1, 90 - rank * 2, rank);
        else
            std::snprintf(entry, sizeof entry, "0000000");
        line += entry;
    }
    line.append(jra ? 18 : 16, '0'); // refund flags
    // With an 8-character date, 190 bytes (JRA) or 174 (NAR) are built by now; the filler puts the
    // digit k % 10 at each offset k.
    const size_t length = jra ? 654 : 671;
    // Payout blocks: a recognisable digit pattern up to the line length.
    while (line.size() < length)
        line += static_cast<char>('0' + line.size() % 10);
    return line;
}

std::string Bundle(bool jra, const std::vector<std::string>& dates, int racesPerDay) {
    std::vector<std::string> lines;
    // Every date gets racesPerDay lines at one course, each with the default 12 runners.
    const int course = jra ? 5 : 44;
    for (const std::string& d : dates)
        for (int r = 1; r <= racesPerDay; ++r)
            lines.push_back(BundleLine(jra, d, course, r));
    // The fixed seed gives the same shuffled order on every run; every line, the last included,
    // ends in CR LF.
    std::mt19937 rng(42);
    std::shuffle(lines.begin(), lines.end(), rng);
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

struct FakeVendor::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool https = false;
    // Read by the server thread without the mutex, hence atomic.
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    Behaviour behaviour;
    std::vector<Request> requests;

    Behaviour Current() {
        std::lock_guard lock(mutex);
        return behaviour;
    }

    void Record(const httplib::Request& req) {
        Request r;
        r.path = req.path;
        r.rawTarget = req.target;
        // Values come already decoded from httplib's parsed params; a repeated key keeps only the
        // last value stored.
        for (const auto& [k, v] : req.params)
            r.query[k] = v;
        std::lock_guard lock(mutex);
        requests.push_back(std::move(r));
    }

    static void Text(httplib::Response& res, const std::string& body) { res.set_content(body, "text/plain"); }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        Record(req);
        // A copy, so the lock is released before any slow answer.
        const Behaviour b = Current();
        if (req.path == "/members/varnello/download2014.cgi")
            return Text(res, std::string("RETURN=") + b.brantisDigit + "\r\n");
        if (req.path == "/QuorvaneGoldData/commonNinsho.aspx")
            return Text(res, std::string("RETURN=") + b.mildaDigit + "\r\n");
        if (req.path != "/ProviderIndexDownload.do") {
            res.status = 404;
            return;
        }
        const std::string comm = req.has_param("comm") ? req.get_param_value("comm") : std::string();
        // Checked before the switch: only a Bundle answer gives narBundle, and only to a comm
        // ending in NAN; the other answers ignore it.
        if (b.download == DownloadAnswer::Bundle && !b.narBundle.empty() && comm.ends_with("NAN"))
            return Text(res, b.narBundle);
        switch (b.download) {
        case DownloadAnswer::Bundle:
            return Text(res, b.bundle);
        case DownloadAnswer::Return:
            return Text(res, std::string("RETURN=") + b.downloadDigit + "\r\n");
        case DownloadAnswer::Error:
            return Text(res, "ERROR: no data\r\n");
        case DownloadAnswer::Empty:
            return Text(res, "");
        case DownloadAnswer::Status500:
            res.status = 500;
            return Text(res, "internal error");
        case DownloadAnswer::Redirect:
            res.status = 302;
            res.set_header("Location", b.redirectTo);
            return Text(res, "moved");
        case DownloadAnswer::Slow: {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(b.slowMs);
            // Waits in 10 ms slices that check stopping, so shutdown cuts the wait to about one
            // slice.
            while (!stopping.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return Text(res, b.bundle);
        }
        case DownloadAnswer::Drop: {
            const std::string body = b.bundle;
            // The provider declares the full length but writes only the first half; the next call,
            // at that offset, returns false and the connection ends short. A 1000-byte bundle
            // sends 500 bytes, and a 1-byte bundle sends none. The body is copied into the lambda
            // because the provider runs after Handle returns.
            res.set_content_provider(body.size(), "text/plain", [body](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset >= body.size() / 2) return false; // connection closes
                sink.write(body.data(), body.size() / 2);
                return true;
            });
            return;
        }
        }
    }
};

FakeVendor::FakeVendor() : m_impl(std::make_shared<Impl>()) {
    m_impl->server = std::make_unique<httplib::Server>();
    Start();
}

FakeVendor::FakeVendor(const std::filesystem::path& certFile, const std::filesystem::path& keyFile)
    : m_impl(std::make_shared<Impl>()) {
    m_impl->server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    // A certificate or key that cannot be loaded throws here, before any port is bound.
    if (!m_impl->server->is_valid()) throw std::runtime_error("the fake vendor site cannot load its certificate");
    m_impl->https = true;
    Start();
}

void FakeVendor::Start() {
    Impl* impl = m_impl.get();
    // Only GET is routed; the raw pointer stays valid because the destructor joins the thread
    // first.
    m_impl->server->Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); });
    m_impl->port = m_impl->server->bind_to_any_port("127.0.0.1");
    if (m_impl->port <= 0) throw std::runtime_error("the fake vendor site cannot bind");
    m_impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // Returns only once the listen loop runs, so the destructor's stop always has a loop to end.
    while (!m_impl->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeVendor::~FakeVendor() {
    // Set before stop so that a Slow answer in progress gives up its wait.
    m_impl->stopping.store(true);
    m_impl->server->stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

std::string FakeVendor::BaseUrl() const {
    return std::string(m_impl->https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_impl->port);
}

int FakeVendor::Port() const {
    return m_impl->port;
}

void FakeVendor::Configure(const Behaviour& behaviour) {
    std::lock_guard lock(m_impl->mutex);
    // Affects requests that arrive afterwards; an answer in progress keeps its copy.
    m_impl->behaviour = behaviour;
}

std::vector<Request> FakeVendor::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

std::vector<Request> FakeVendor::RequestsTo(const std::string& path) const {
    std::vector<Request> out;
    for (const Request& r : Requests())
        if (r.path == path) out.push_back(r);
    return out;
}

void FakeVendor::ClearRequests() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->requests.clear();
}

} // namespace fakevendor
