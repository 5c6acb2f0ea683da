/*
 * Resolves the library's settings from three layers kept in mutex-guarded globals: values set by
 * the host, then environment variables, then built-in defaults. CurrentOptions builds a new
 * Options snapshot on each call, so a change affects only later snapshots. The file also holds the
 * address checks that run before any request and builds the dated log-folder path.
 */
#include "Options.h"

#include "BetPara.h"
#include "Clock.h"
#include "Text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace betgate {

const char* const kDefaultBaseUrl = "https://www.ipat.jra.go.jp";

namespace {

std::mutex g_mutex;
std::optional<std::string> g_baseUrl, g_caFile, g_logDir;
std::optional<long> g_timeoutMs, g_connectTimeoutMs;

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::filesystem::path ExecutableDir() {
    std::error_code ec;
    // The /proc/self/exe link gives the running program's path on Linux. When it cannot be read,
    // the current directory is used instead.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

// Removes every trailing slash so Post can join the base and the path with exactly one "/".
std::string TrimSlash(std::string url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

bool IsHttpsAddress(const std::string& url) {
    const std::string scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return url[scheme.size()] != '/';
}

bool IsLocalServiceAddress(const std::string& url) {
    if (!IsHttpsAddress(url)) return false;
    std::string host = url.substr(std::string("https://").size());
    host = host.substr(0, host.find('/'));
    // The IPv6 loopback is checked before the port is cut, because the colons inside the brackets
    // would split the host.
    if (host.rfind("[::1]", 0) == 0) return true;
    // Cuts the port, e.g. "localhost:8443" becomes "localhost".
    host = host.substr(0, host.find(':'));
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host == "127.0.0.1" || host == "localhost";
}

Options CurrentOptions() {
    std::lock_guard lock(g_mutex);
    Options o;
    std::string base = g_baseUrl ? *g_baseUrl : Env("BETGATE_BASE_URL");
    o.baseUrl = TrimSlash(base.empty() ? kDefaultBaseUrl : base);
    o.caFile = g_caFile ? *g_caFile : Env("BETGATE_CA_FILE");
    std::string logDir = g_logDir ? *g_logDir : Env("BETGATE_LOG_DIR");
    o.logRoot = logDir.empty() ? ExecutableDir() / "IpatLog" : std::filesystem::path(logDir);
    int pause = 0;
    // The pause from the environment is used only when it parses as a non-negative integer;
    // otherwise the default stays.
    if (ParseInt(Env("BETGATE_AUTO_CONFIRM_MS"), pause) && pause >= 0) o.autoConfirmMs = pause;
    if (g_timeoutMs) o.timeoutMs = *g_timeoutMs;
    if (g_connectTimeoutMs) o.connectTimeoutMs = *g_connectTimeoutMs;
    return o;
}

int SetHostOptions(const char* baseUrl, const char* caFile, const char* logDir) {
    std::lock_guard lock(g_mutex);
    if (baseUrl) {
        std::string url = baseUrl;
        // A non-https base returns before anything changes, so caFile and logDir from the same
        // call are not applied either.
        if (!url.empty() && !IsHttpsAddress(url)) return kResultRefused;
        g_baseUrl = url.empty() ? std::optional<std::string>() : url;
    }
    // An empty string resets the value to nullopt, so the environment or the default applies
    // again.
    if (caFile) g_caFile = *caFile ? std::optional<std::string>(caFile) : std::nullopt;
    if (logDir) g_logDir = *logDir ? std::optional<std::string>(logDir) : std::nullopt;
    return kResultOk;
}

void SetTimeoutsForTesting(std::optional<long> timeoutMs, std::optional<long> connectTimeoutMs) {
    std::lock_guard lock(g_mutex);
    g_timeoutMs = timeoutMs;
    g_connectTimeoutMs = connectTimeoutMs;
}

std::filesystem::path CurrentLogDir(const Options& options) {
    LocalTime t = Now();
    char year[8], month[8];
    // Each buffer holds a zero-padded field, e.g. a year of 2024 and a month of 3 give
    // ".../2024/03".
    std::snprintf(year, sizeof year, "%04d", t.year);
    std::snprintf(month, sizeof month, "%02d", t.month);
    return options.logRoot / year / month;
}

} // namespace betgate
