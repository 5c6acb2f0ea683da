#pragma once
// A local stand-in for the IPAT web service, over HTTPS on 127.0.0.1 with a certificate made at
// test time. It serves the login pages (EUC-JP, with the hidden fields), the three JSON endpoints,
// echoes posted bets with a status per record, and can be told to misbehave step by step. Every
// request is recorded with its decoded fields.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fakeipat {

struct Certificate {
    std::filesystem::path certFile; // PEM, also the CA file a client trusts
    std::filesystem::path keyFile;
};

// A self-signed certificate for 127.0.0.1 made with the openssl command. Throws on failure.
Certificate MakeCertificate(const std::filesystem::path& folder, const std::string& name);

// The steps of a conversation, as the fake names them.
enum class Step { Login, InetId, Codes, Echo, Vote, Zandaka };

enum class Fault {
    None,
    NoInetIdField, // login page without the INET-ID input
    NoUh,          // page without the "uh" hidden field
    NoG,           // page without the "g" hidden field
    NoForms,       // subscriber page without FORM1-3
    Status500,     // HTTP 500 with a page
    Garbage,       // 200 with bytes that are neither a page nor JSON
    ErrorCode,     // JSON with erc other than "000"
    NoFigures,     // codes reply without "u"/"nm"/"mzj"
    Slow,          // answers after slowMs
};

struct Request {
    std::string path;
    std::vector<std::pair<std::string, std::string>> fields; // in order, values decoded from EUC-JP
    std::string rawBody;
    std::string cookie;
    int remotePort = 0; // the client's port: requests on one connection share it

    std::string Field(const std::string& name) const; // "" when absent
    bool Has(const std::string& name) const;
};

struct Behaviour {
    std::string inetId = "QZ7XK2WM", kanyushaNo = "87654329", anshoNo = "5917", parsNo = "8362";
    std::map<int, char> echoStatus; // index in the page (0-based) -> status in the echo ("1" otherwise)
    std::vector<int> echoOmit;      // indexes left out of the echo
    std::map<Step, Fault> faults;
    int slowMs = 1500;
    std::string errorCode = "E0123"; // erc when a step is told to fail
    std::string errorMessage = "締切時刻を過ぎています<BR>確認してください";
    std::string mzj = "00003abcde00150xyz";  // remaining count 3, limit 150 x 100 yen
    std::string dkn = "4800", dhr = "12300"; // account: purchases, payouts
    std::string tot;                         // purchase amount of a vote; "" for the posted tinp
    // Keeps the account as a practice service would: a vote adds its amount to the day's
    // purchases (dkn) and takes it off the purchase limit in mzj; a vote above the limit is refused.
    bool keepAccount = false;
};

class FakeIpat {
public:
    explicit FakeIpat(const Certificate& certificate);
    ~FakeIpat();
    FakeIpat(const FakeIpat&) = delete;
    FakeIpat& operator=(const FakeIpat&) = delete;

    std::string BaseUrl() const;
    // Changes the behaviour for the requests to come.
    void Configure(const Behaviour& behaviour);
    Behaviour Current() const;
    std::vector<Request> Requests() const;
    // Requests to a path ("/2017/pw_891_i.cgi").
    std::vector<Request> RequestsTo(const std::string& path) const;
    void ClearRequests();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace fakeipat
