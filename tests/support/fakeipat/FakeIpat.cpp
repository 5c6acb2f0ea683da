/*
 * Runs an HTTPS server on a background thread that walks a client through a fixed conversation.
 * The root page sets a session cookie and serves the INET-ID form. pw_080_i.cgi checks that form
 * and serves the subscriber page, and pw_890_i.cgi checks the codes and returns figures as JSON.
 * pw_891_i.cgi echoes or books votes, and pw_892_i.cgi reports the account. Pages and JSON are
 * built in UTF-8 and sent as EUC-JP, and posted values are turned back into UTF-8. One mutex
 * guards the Behaviour and the request log, which tests use while the server thread answers.
 */
#include "FakeIpat.h"

#include "platform/Cp932.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace fakeipat {
namespace {

// Hidden-field values served on the two pages and demanded back by the next step, the session
// value handed out by the codes step, and the cookie whose presence later counts as logged in.
const char* const kUh1 = "aB3dE5";
const char* const kG1 = "123";
const char* const kUh2 = "Zy9Xw8";
const char* const kG2 = "456";
const char* const kSessionU = "SESSIONU0001";
const char* const kCookie = "ipatsid=f00dcafe";

std::string ToEuc(const std::string& utf8) {
    std::string out;
    varnello::ConvertText(utf8, "UTF-8", "EUC-JP-MS", out);
    return out;
}

std::string FromEuc(const std::string& euc) {
    std::string out;
    varnello::ConvertText(euc, "EUC-JP-MS", "UTF-8", out);
    return out;
}

// Each page fault leaves out exactly one element and keeps the rest of the page.
std::string LoginPage(Fault fault) {
    std::string page = "<html><head><title>ＩＰＡＴ ログイン</title></head><body>\n"
                       "<form name=\"LOGIN\" method=\"post\" action=\"pw_080_i.cgi\">\n";
    if (fault != Fault::NoInetIdField) page += "<input type=\"text\" name=\"inetid\" size=\"10\" maxlength=\"8\">\n";
    if (fault != Fault::NoUh) page += std::string("<INPUT TYPE=HIDDEN NAME=uh VALUE=\"") + kUh1 + "\">\n";
    if (fault != Fault::NoG) page += std::string("<INPUT TYPE=HIDDEN NAME=g VALUE=\"") + kG1 + "\">\n";
    page += "<p>INET-IDを入力してください</p></form></body></html>\n";
    return page;
}

std::string SubscriberPage(Fault fault) {
    std::string page = "<html><body><p>加入者番号・暗証番号・P-ARS番号を入力してください</p>\n";
    // Without NoForms the hidden fields below sit inside FORM3; with it they follow the paragraph
    // directly.
    if (fault != Fault::NoForms)
        page += "<form name=\"FORM1\"></form><form name=\"FORM2\"></form><form name=\"FORM3\">\n";
    if (fault != Fault::NoUh) page += std::string("<INPUT TYPE=HIDDEN NAME=uh VALUE=\"") + kUh2 + "\">\n";
    if (fault != Fault::NoG) page += std::string("<INPUT TYPE=HIDDEN NAME=g VALUE=\"") + kG2 + "\">\n";
    page += "</form></body></html>\n";
    return page;
}

// Splits on '&' and '=', URL-decodes both sides with '+' as space, and converts only the values
// from EUC-JP, keeping order and duplicates. An empty body gives no fields, and a pair without '='
// gets an empty value: "a=1&b" gives (a,"1"), (b,"").
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t pos = 0;
    while (pos <= body.size() && !body.empty()) {
        size_t end = body.find('&', pos);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(pos, end - pos);
        size_t eq = pair.find('=');
        std::string name = httplib::detail::decode_url(pair.substr(0, eq), true);
        std::string value = eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true);
        fields.emplace_back(name, FromEuc(value));
        pos = end + 1;
        if (end == body.size()) break;
    }
    return fields;
}

} // namespace

// Returns the first value when a name repeats.
std::string Request::Field(const std::string& name) const {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return "";
}

bool Request::Has(const std::string& name) const {
    for (const auto& f : fields)
        if (f.first == name) return true;
    return false;
}

Certificate MakeCertificate(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    Certificate c{folder / (name + ".pem"), folder / (name + ".key")};
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                          " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                          c.keyFile.string() + "' -out '" + c.certFile.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(c.certFile))
        throw std::runtime_error("openssl could not make a certificate");
    return c;
}

// Shared by the test thread and the server thread; the mutex guards behaviour and requests.
struct FakeIpat::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    Behaviour behaviour;
    std::vector<Request> requests;

    // A step with no entry in faults behaves normally.
    Fault FaultOf(Step step) const {
        auto it = behaviour.faults.find(step);
        return it == behaviour.faults.end() ? Fault::None : it->second;
    }

    // A vote of `tot` yen on the kept account; false (nothing booked) when it exceeds the limit.
    bool Book(const std::string& tot) {
        // atoll gives 0 for a non-numeric amount, so such a vote books nothing and passes.
        const long long yen = std::atoll(tot.c_str());
        std::string& mzj = behaviour.mzj;
        // The limit is the five characters at offset 10 of mzj, in hundreds of yen. The default
        // "00003abcde00150xyz" gives 150 x 100 = 15000 yen, and an mzj shorter than 15 characters
        // gives 0.
        const long long limit = mzj.size() >= 15 ? std::atoll(mzj.substr(10, 5).c_str()) * 100 : 0;
        if (yen < 0 || yen > limit) return false;
        char left[8];
        // The rest is written back in hundreds, truncated: booking 1200 of 15000 leaves 13800,
        // stored as "00138", and dkn goes from 4800 to 6000.
        std::snprintf(left, sizeof left, "%05lld", (limit - yen) / 100);
        mzj.replace(10, 5, left);
        behaviour.dkn = std::to_string(std::atoll(behaviour.dkn.c_str()) + yen);
        return true;
    }

    // Applies the generic faults; true when the answer is already made.
    bool Misbehave(Fault fault, httplib::Response& res) const {
        // Slow only delays and then lets the step answer normally (false). Status500 and Garbage
        // replace the answer, and any other fault is left to the step's handler.
        switch (fault) {
        case Fault::Slow:
            std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.slowMs));
            return false;
        case Fault::Status500:
            res.status = 500;
            res.set_content(ToEuc("<html><body>ただいま混み合っています</body></html>"), "text/html; charset=EUC-JP");
            return true;
        case Fault::Garbage:
            res.status = 200;
            // The explicit length keeps the embedded zero byte, which a plain C string would cut
            // off.
            res.set_content(std::string("\x8e\xff\x00\x01<<{{ not json", 17), "text/html");
            return true;
        default:
            return false;
        }
    }

    void Json(httplib::Response& res, const nlohmann::json& json) const {
        res.status = 200;
        // The JSON is dumped as UTF-8 and then converted, so non-ASCII texts such as erm arrive in
        // EUC-JP as the header declares.
        res.set_content(ToEuc(json.dump()), "application/json; charset=EUC-JP");
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        // The lock is held for the whole answer, so Configure, Requests and other requests wait
        // while a Slow fault sleeps.
        std::lock_guard lock(mutex);
        Request r{req.path, ParseForm(req.body), req.body, req.get_header_value("Cookie"), req.remote_port};
        // Every request is logged before any check, including those that fail or hit a fault.
        requests.push_back(r);
        const Behaviour& b = behaviour;
        // A substring match on the Cookie header, against the value the root page sets.
        const bool loggedIn = r.cookie.find(kCookie) != std::string::npos;

        if (req.path == "/") {
            // The root needs no cookie and sets one unless a fault answers first; login faults
            // shape both the generic answer and the page.
            if (Misbehave(FaultOf(Step::Login), res)) return;
            res.set_header("Set-Cookie", std::string(kCookie) + "; Path=/; Secure; HttpOnly");
            res.set_content(ToEuc(LoginPage(FaultOf(Step::Login))), "text/html; charset=EUC-JP");
            return;
        }
        if (req.path == "/pw_080_i.cgi") {
            if (Misbehave(FaultOf(Step::InetId), res)) return;
            // Every mismatch, including a missing cookie, gets the same error page instead of an
            // HTTP error.
            if (!loggedIn || r.Field("inetid") != b.inetId || r.Field("uh") != kUh1 || r.Field("g") != kG1) {
                res.set_content(ToEuc("<html><body>INET-IDが正しくありません</body></html>"), "text/html");
                return;
            }
            res.set_content(ToEuc(SubscriberPage(FaultOf(Step::InetId))), "text/html; charset=EUC-JP");
            return;
        }
        if (req.path == "/2017/pw_890_i.cgi") {
            Fault fault = FaultOf(Step::Codes);
            if (Misbehave(fault, res)) return;
            // u must be the three codes joined in order; with the defaults "87654329" + "5917" +
            // "8362" = "8765432959178362". The g field is not checked here.
            bool ok = loggedIn && r.Field("reqid") == "1001" && r.Field("inetid") == b.inetId &&
                      r.Field("uh") == kUh2 && r.Field("u") == b.kanyushaNo + b.anshoNo + b.parsNo;
            if (!ok || fault == Fault::NoFigures) {
                Json(res, {{"erc", "E0011"}, {"erm", "認証できませんでした"}});
                return;
            }
            // pw_891 later demands this u for echoes and this nm for votes.
            Json(res, {{"erc", "000"}, {"u", kSessionU}, {"nm", "競馬 太郎"}, {"mzj", b.mzj}});
            return;
        }
        if (req.path == "/2017/pw_891_i.cgi") {
            const std::string reqid = r.Field("reqid");
            // Only 2001 and 2101 are echoes, with 2101 reading the 50 gnb fields instead of the
            // 255 nb fields; every other reqid counts as a vote.
            const bool win5 = reqid == "2101" || reqid == "2102";
            const bool echo = reqid == "2001" || reqid == "2101";
            Fault fault = FaultOf(echo ? Step::Echo : Step::Vote);
            if (Misbehave(fault, res)) return;
            // A vote needs only the cookie; an echo also needs the session value.
            if (!loggedIn || (echo && r.Field("u") != kSessionU)) {
                Json(res, {{"erc", "E0900"}, {"erm", "セッションが切れました"}});
                return;
            }
            if (fault == Fault::ErrorCode) {
                Json(res, {{"erc", b.errorCode}, {"erm", b.errorMessage}});
                return;
            }
            if (echo) {
                nlohmann::json list = nlohmann::json::array();
                const int count = win5 ? 50 : 255;
                // Fields are numbered from 1 (nb001..nb255, gnb01..gnb50) while echoOmit and
                // echoStatus are 0-based, hence i - 1. Blank and "0" fields are skipped.
                // echoStatus {2:'9'} replaces the first character of nb003's value with '9'.
                for (int i = 1; i <= count; ++i) {
                    char name[8];
                    std::snprintf(name, sizeof name, win5 ? "gnb%02d" : "nb%03d", i);
                    std::string value = r.Field(name);
                    if (value.empty() || value == "0") continue;
                    if (std::find(b.echoOmit.begin(), b.echoOmit.end(), i - 1) != b.echoOmit.end()) continue;
                    auto it = b.echoStatus.find(i - 1);
                    if (it != b.echoStatus.end()) value[0] = it->second;
                    list.push_back(value);
                }
                Json(res, {{"erc", "000"}, {win5 ? "gnb" : "nb", list}});
                return;
            }
            // The vote must carry the name the codes step returned.
            if (r.Field("nm") != "競馬 太郎") {
                Json(res, {{"erc", "E0901"}, {"erm", "不正な要求です"}});
                return;
            }
            // A configured tot replaces the posted tinp in both the booking and the reply.
            const std::string tot = b.tot.empty() ? r.Field("tinp") : b.tot;
            // Book changes behaviour in place, so this reply and every later codes or pw_892
            // answer show the reduced limit and the raised dkn.
            if (behaviour.keepAccount && !Book(tot)) {
                Json(res, {{"erc", "E0310"}, {"erm", "購入限度額を超えています"}});
                return;
            }
            Json(res, {{"erc", "000"}, {"tot", tot}, {"mzj", behaviour.mzj}});
            return;
        }
        if (req.path == "/2017/pw_892_i.cgi") {
            Fault fault = FaultOf(Step::Zandaka);
            if (Misbehave(fault, res)) return;
            // A missing cookie or a wrong session gets the configured error code here, not a fixed
            // session error.
            if (!loggedIn || r.Field("u") != kSessionU || fault == Fault::ErrorCode) {
                Json(res, {{"erc", b.errorCode}, {"erm", b.errorMessage}});
                return;
            }
            Json(res, {{"erc", "000"}, {"dkn", b.dkn}, {"dhr", b.dhr}, {"mzj", b.mzj}});
            return;
        }
        // Any other path gets 404.
        res.status = 404;
    }
};

FakeIpat::FakeIpat(const Certificate& certificate) : m_impl(std::make_unique<Impl>()) {
    m_impl->server = std::make_unique<httplib::SSLServer>(certificate.certFile.c_str(), certificate.keyFile.c_str());
    if (!m_impl->server->is_valid()) throw std::runtime_error("the fake IPAT service cannot load its certificate");
    m_impl->server->set_tcp_nodelay(true);
    Impl* impl = m_impl.get();
    // Only POST is routed. The handler keeps a raw Impl pointer, which holds because the
    // destructor joins the server thread before m_impl goes.
    m_impl->server->Post(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); });
    // Binds loopback only, on a port the system picks; BaseUrl uses it.
    m_impl->port = m_impl->server->bind_to_any_port("127.0.0.1");
    if (m_impl->port <= 0) throw std::runtime_error("the fake IPAT service cannot bind");
    m_impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // Stopping a server whose loop has not started yet would leave the loop running for ever.
    while (!m_impl->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeIpat::~FakeIpat() {
    // stop has to come first, since listen_after_bind returns only after it.
    m_impl->server->stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

std::string FakeIpat::BaseUrl() const {
    return "https://127.0.0.1:" + std::to_string(m_impl->port);
}

void FakeIpat::Configure(const Behaviour& behaviour) {
    std::lock_guard lock(m_impl->mutex);
    // Replaces the whole Behaviour, including an account kept by Book, so mzj and dkn start over.
    m_impl->behaviour = behaviour;
}

Behaviour FakeIpat::Current() const {
    std::lock_guard lock(m_impl->mutex);
    // Returns a copy, which shows any bookings made so far.
    return m_impl->behaviour;
}

std::vector<Request> FakeIpat::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

// Filters a copy taken under the lock; paths are compared exactly.
std::vector<Request> FakeIpat::RequestsTo(const std::string& path) const {
    std::vector<Request> out;
    for (const Request& r : Requests())
        if (r.path == path) out.push_back(r);
    return out;
}

void FakeIpat::ClearRequests() {
    std::lock_guard lock(m_impl->mutex);
    // The Behaviour is left as it is.
    m_impl->requests.clear();
}

} // namespace fakeipat
