#pragma once
// Settings of the library: the host's (IPATDLLSetOptions) win over the environment
// (BETGATE_BASE_URL, BETGATE_CA_FILE, BETGATE_LOG_DIR, BETGATE_AUTO_CONFIRM_MS), which wins over
// the defaults (the IPAT site, the system's trusted certificates, "IpatLog" beside the host
// program, a 3-second automatic-mode pause).
#include <filesystem>
#include <optional>
#include <string>

namespace betgate {

struct Options {
    std::string baseUrl;           // https address without a trailing "/"
    std::string caFile;            // "" for the system's certificates
    std::filesystem::path logRoot; // receives the year and month folders
    int autoConfirmMs = 3000;
    long timeoutMs = 60000; // whole request
    long connectTimeoutMs = 20000;
};

extern const char* const kDefaultBaseUrl;

Options CurrentOptions();
// Host values; a null keeps the current one, "" returns to the default. kResultRefused for a base address
// that is not https.
int SetHostOptions(const char* baseUrl, const char* caFile, const char* logDir);
// Request time limits for tests (nullopt: the defaults). Not exported.
void SetTimeoutsForTesting(std::optional<long> timeoutMs, std::optional<long> connectTimeoutMs);

// True for an address the library may send codes to: "https://" and a host.
bool IsHttpsAddress(const std::string& url);
// True for a service on this machine (127.0.0.1, localhost, [::1]): never the real IPAT, so what
// a vote there buys is practice.
bool IsLocalServiceAddress(const std::string& url);

// "<logRoot>/yyyy/mm" of the current moment.
std::filesystem::path CurrentLogDir(const Options& options);

} // namespace betgate
