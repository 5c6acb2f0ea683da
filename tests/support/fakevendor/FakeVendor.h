#pragma once
// A local stand-in for the three vendor member sites on 127.0.0.1 (plain HTTP, or HTTPS with a
// certificate made at test time): the Brantis and Milda authentication pages answer "RETURN=" with
// a chosen digit, the product site's download answers a bundle, a "RETURN=" code, an "ERROR" page,
// an empty page, a slow answer, or a connection that drops in the middle of the bundle. All three
// sites are served by one server (the tests point the three "VendorSites" settings at it). Every
// request is recorded with its decoded query.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fakevendor {

enum class DownloadAnswer {
    Bundle,    // the configured bundle bytes
    Return,    // "RETURN=<digit>"
    Error,     // "ERROR ..." (neither a code nor a bundle)
    Empty,     // 200 with no body
    Slow,      // the bundle after slowMs (ends early when the server stops)
    Drop,      // half the bundle, then the connection closes
    Status500, // HTTP 500
    Redirect,  // 302 to redirectTo
};

struct Behaviour {
    char brantisDigit = '8';
    char mildaDigit = '0';
    DownloadAnswer download = DownloadAnswer::Bundle;
    char downloadDigit = '2';
    std::string bundle;    // CP932 bytes
    std::string narBundle; // when set: the bundle of the southern-Kanto kinds ("comm" ending in "NAN")
    int slowMs = 5000;
    std::string redirectTo;
};

struct Request {
    std::string path;
    std::map<std::string, std::string> query; // decoded
    std::string rawTarget;                    // path and query as sent
};

// A bundle line of the sites: JRA 654 bytes, NAR 671 bytes, starting with date (yyyymmdd), course
// and race number; the runner entries carry `runners` horses with descending index values.
std::string BundleLine(bool jra, const std::string& date, int course, int race, int runners = 12);
// Lines of several days (CR LF), in shuffled order so the split has to sort them.
std::string Bundle(bool jra, const std::vector<std::string>& dates, int racesPerDay);

class FakeVendor {
public:
    // Plain HTTP.
    FakeVendor();
    // HTTPS with the given PEM certificate and key.
    FakeVendor(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
    ~FakeVendor();
    FakeVendor(const FakeVendor&) = delete;
    FakeVendor& operator=(const FakeVendor&) = delete;

    std::string BaseUrl() const; // "http://127.0.0.1:PORT" or "https://..."
    int Port() const;
    void Configure(const Behaviour& behaviour);
    std::vector<Request> Requests() const;
    std::vector<Request> RequestsTo(const std::string& path) const;
    void ClearRequests();

    struct Impl;

private:
    void Start();
    std::shared_ptr<Impl> m_impl;
};

} // namespace fakevendor
