/*
 * Downloads one address over HTTP or HTTPS into a memory buffer with libcurl. It works under a
 * cancel token, a size cap, and a connect, a stall and a total time limit. GetFileFromInternet
 * runs Get, turns a thrown exception into kResultException, and reports cancels and failures
 * through the optional trace and prompter hooks. Get drives one easy handle through a multi
 * handle, so it can look at the cancel token between waits, and it follows each redirect itself
 * once RedirectRefusal accepts it. The address, the answer and redirect targets are zeroed with
 * WipeString before their memory is given up.
 */
#include "platform/THttpEx.h"

#include "platform/Prompter.h"
#include "platform/ResultCodes.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string.h>
#include <typeinfo>

namespace varnello {

namespace {

const char* const kTraceCancelled = "THttpEx.GetFileFromInternet, ダウンロードがキャンセルされました";
const char* const kTraceReadFailed = "THttpEx.GetFileFromInternet, サーバからのデータ読込に失敗しました";
const char* const kCancelled = "ダウンロードがキャンセルされました";
const char* const kReadFailed = "サーバからのデータ読込に失敗しました";

// Get stores this as the last error for a body of zero bytes, and GetFileFromInternet compares
// against it to leave that case to the caller.
const char* const kEmptyAnswer = "empty answer";

// How often a waiting get looks at the cancel flag.
constexpr int kPollMs = 50;

// curl_global_init must run once per process before any handle is made; call_once makes the first
// THttpEx constructed do it, from whichever thread.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the write and progress callbacks share through their user pointer: the answer buffer, the
// cancel token, the byte cap, and the flag telling Get that the cap stopped the transfer.
struct Transfer {
    std::string* buffer;
    const CancelToken* cancel;
    size_t maxBytes;
    bool* tooLarge;
};

// Both refusals return 0. Get later tells them apart by the cancel token and the tooLarge flag,
// not by libcurl's result code.
size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel->Cancelled()) return 0; // makes libcurl stop with a write error
    const size_t n = size * count;
    if (t->buffer->size() + n > t->maxBytes) { // an answer without end must not eat the memory
        *t->tooLarge = true;
        return 0;
    }
    // The answer grows in blocks, so a large bundle is not copied again for every chunk.
    if (t->buffer->capacity() < t->buffer->size() + n) t->buffer->reserve(t->buffer->size() + n + THttpEx::kBlockSize);
    t->buffer->append(data, n);
    return n;
}

// libcurl calls this while the transfer runs, even when no data arrives, so a cancel is also seen
// on a silent connection. A non-zero return aborts the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel->Cancelled() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// "64MB", or "4,096バイト" for a bound that is no whole number of megabytes.
std::string SizeText(size_t bytes) {
    // For 67108864 bytes this gives "64MB". For 4096 the loop inserts one comma at index 1
    // ("4,096"); for 1234567 it inserts at index 4 and then 1, giving "1,234,567".
    constexpr size_t kMB = 1024 * 1024;
    if (bytes >= kMB && bytes % kMB == 0) return std::to_string(bytes / kMB) + "MB";
    std::string digits = std::to_string(bytes);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return digits + "バイト";
}

} // namespace

THttpEx::THttpEx() {
    GlobalInit();
}

THttpEx::~THttpEx() {
    Wipe();
}

void THttpEx::Cancel() {
    cancel->Cancel();
}

void THttpEx::Wipe() {
    WipeString(Url);
    WipeString(Buffer);
}

// The last error is cleared first, so a message from an earlier get cannot be reported for this
// one. The prompter messages below depend on flags Get leaves behind: too large is checked first,
// then the total time, then any failure other than an empty body.
int THttpEx::GetFileFromInternet() {
    m_lastError.clear();
    int result = kResultException;
    try {
        result = Get();
    } catch (const std::exception& e) {
        m_lastError = e.what();
        if (logException) logException("THttpEx.Get", typeid(e).name(), e.what());
        return kResultException;
    }
    if (result == kResultCancelled) {
        if (trace) trace(kTraceCancelled);
        if (prompter) prompter->Information(kCancelled);
    } else if (result == kResultRefused) {
        if (trace) {
            trace(kTraceReadFailed);
            // The address without its query values: the account must never reach a log.
            trace("THttpEx.GetFileFromInternet, " + RedactUrl(Url) + ", " + m_lastError);
        }
        // An empty answer is no read failure: the caller tells the user what it means.
        if (prompter && m_tooLarge)
            prompter->Error("ダウンロードしたデータが大きすぎるため中止しました（上限 " + SizeText(MaxBytes) + "）");
        else if (prompter && m_timedOut)
            prompter->Error("ダウンロードが制限時間（" + std::to_string(TotalTimeoutMs / 1000) +
                            "秒）内に終わらなかったため中止しました");
        else if (prompter && m_lastError != kEmptyAnswer)
            prompter->Error(kReadFailed);
    }
    return result;
}

namespace {

struct UrlParts {
    std::string scheme; // lower case
    std::string host;   // lower case, without brackets
};

// Parses an address with libcurl's URL interface into a lower-cased scheme and host. It gives
// nullopt when the address does not parse or either part is missing, which RedirectRefusal treats
// as an unreadable target.
std::optional<UrlParts> PartsOf(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u) return std::nullopt;
    const std::string text(url);
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    UrlParts parts;
    for (auto [part, out] : {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
        char* value = nullptr;
        if (curl_url_get(u.get(), part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
        *out = value;
        curl_free(value);
        std::transform(out->begin(), out->end(), out->begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    }
    // An IPv6 host comes back in brackets; stripping them lets "[::1]" match the loopback test.
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    return parts;
}

// Only names and the textual prefix are compared, with no lookup: "localhost", "::1" and any host
// starting with "127." count.
bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

} // namespace

// Empty text accepts a redirect; any other text is the reason for refusing it. A target must be
// http or https. A target with the same scheme is accepted whatever its host. A change of scheme
// needs the same host, and a step down from https is taken only between two loopback hosts.
std::string RedirectRefusal(std::string_view from, std::string_view to) {
    const std::optional<UrlParts> a = PartsOf(from), b = PartsOf(to);
    if (!a || !b) return "リダイレクト先のアドレスが読めません";
    if (b->scheme != "http" && b->scheme != "https") return "リダイレクト先がhttpでもhttpsでもありません";
    if (a->scheme == b->scheme) return "";
    if (a->scheme == "https" && !(IsLoopback(a->host) && IsLoopback(b->host)))
        return "httpsからhttpへのリダイレクトは受け付けません";
    if (a->host != b->host) return "別のホストの別の方式へのリダイレクトは受け付けません";
    return "";
}

// Each hop runs one request with the easy handle added to the multi handle, then removes it so it
// can be added again for the next address. Every failing return leaves Buffer empty, so a caller
// never gets a partial or redirect body; success leaves the answer in Buffer and returns 0.
int THttpEx::Get() {
    WipeString(Buffer);
    m_tooLarge = false;
    m_timedOut = false;
    // The flags are reset before this early exit, so GetFileFromInternet never reports those of an
    // earlier get.
    if (cancel->Cancelled()) return kResultCancelled;

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw std::runtime_error("libcurl could not be started");

    // Shared by every hop. Because Buffer is emptied before each request, the byte cap applies to
    // each response, not to their sum.
    Transfer transfer{&Buffer, cancel, MaxBytes, &m_tooLarge};
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, one at a time, so that each target can be checked first.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    // A transfer that moves less than one byte a second for the stall time is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes the stall time in whole seconds: 30000 ms gives 30, and anything under 1000 ms
    // is raised to 1 rather than 0, which would switch the check off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, StallTimeoutMs / 1000));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, CaFile.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    struct curl_slist* headers = nullptr;
    if (!Header.empty()) headers = curl_slist_append(headers, Header.c_str());
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // Owns the header list so that every return frees it.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);

    // The whole get (every redirect included) must end within the total time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1L, TotalTimeoutMs));
    std::string url = Url;
    // The local copy of the address changes with each redirect, and this guard zeroes it on every
    // return path. The member Url is left for Wipe.
    struct WipeOnExit {
        std::string& s;
        ~WipeOnExit() { WipeString(s); }
    } wipeUrl{url};
    // hop counts the requests already made. A redirect answered at hop 0 to 4 is followed and one
    // at hop 5 is refused, so at most five redirects are followed.
    constexpr int kMaxRedirects = 5;
    for (int hop = 0;; ++hop) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_timedOut = true;
            m_lastError = "total time limit reached";
            WipeString(Buffer);
            return kResultRefused;
        }
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Each hop gets only the time left until the shared deadline, so a chain of redirects
        // cannot stretch the total limit.
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // Empties the body of the previous hop, such as a redirect page, before this request
        // writes into it.
        WipeString(Buffer);
        curl_multi_add_handle(multi.get(), c);
        CURLcode code = CURLE_OK;
        bool done = false;
        // curl_multi_perform does what it can without blocking, and curl_multi_poll waits at most
        // kPollMs, so the cancel token is checked about every 50 ms even while the server is
        // silent. A handle that stops running without a done message leaves done false, and counts
        // as a receive error below.
        while (!done) {
            if (cancel->Cancelled()) break;
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                code = CURLE_RECV_ERROR;
                break;
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    code = msg->data.result;
                    done = true;
                }
            }
            if (done || running == 0) break;
            curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
        }
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        std::string next = location ? location : "";
        // The status and redirect target are read before the handle is removed. Removing it lets
        // the same easy handle be added again on the next hop.
        curl_multi_remove_handle(multi.get(), c);

        // A cancel is checked before the other outcomes. The callbacks' refusal also ends the
        // transfer with an error code, and that must not be reported as a read failure.
        if (cancel->Cancelled()) {
            WipeString(Buffer);
            WipeString(next);
            return kResultCancelled;
        }
        if (m_tooLarge) {
            m_lastError = "answer larger than " + std::to_string(MaxBytes) + " bytes";
            WipeString(Buffer);
            WipeString(next);
            return kResultRefused;
        }
        if (!done || code != CURLE_OK) {
            // curl keeps its own clock and may end the transfer a moment before this one reaches
            // the deadline: a timeout that close to it is the total limit, not a stall.
            constexpr auto kClockSlack = std::chrono::milliseconds(200);
            if (code == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() + kClockSlack >= deadline) {
                m_timedOut = true;
                m_lastError = "total time limit reached";
            } else {
                m_lastError = curl_easy_strerror(done ? code : CURLE_RECV_ERROR);
            }
            WipeString(Buffer);
            WipeString(next);
            return kResultRefused;
        }
        // A 3xx status with no target falls through, and if it has a body it is returned as
        // success.
        if (status >= 300 && status < 400 && !next.empty()) {
            const std::string refusal = RedirectRefusal(url, next);
            if (!refusal.empty() || hop >= kMaxRedirects) {
                m_lastError = refusal.empty() ? "too many redirects" : refusal;
                WipeString(Buffer);
                WipeString(next);
                return kResultRefused;
            }
            WipeString(url);
            url = std::move(next);
            continue;
        }
        WipeString(next);
        if (status >= 400) {
            m_lastError = "HTTP status " + std::to_string(status);
            WipeString(Buffer);
            return kResultRefused;
        }
        if (Buffer.empty()) {
            m_lastError = kEmptyAnswer;
            return kResultRefused;
        }
        return 0;
    }
}

std::string RedactUrl(std::string_view url) {
    std::string_view rest = url;
    std::string out;
    const size_t scheme = rest.find("://");
    if (scheme != std::string_view::npos) {
        out.append(rest.substr(0, scheme + 3));
        rest.remove_prefix(scheme + 3);
        // user information ("name:secret@host") is dropped
        const size_t slash = rest.find_first_of("/?#");
        // Only the authority is searched, meaning the part before the first '/', '?' or '#', so an
        // '@' in the path or query is kept.
        const size_t at = rest.substr(0, slash).rfind('@');
        if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    const size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    const size_t q = rest.find('?');
    out.append(rest.substr(0, q));
    if (q == std::string_view::npos) return out;
    out += '?';
    std::string_view query = rest.substr(q + 1);
    bool first = true;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        if (!first) out += '&';
        out.append(pair.substr(0, eq));
        first = false;
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

// Percent-encodes every byte except letters, digits and - . _ ~, using upper-case hex, so "a b/c"
// gives "a%20b%2Fc".
std::string UrlEncode(std::string_view value) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void WipeString(std::string& s) {
    // explicit_bzero zeroes the bytes in a way the compiler may not drop as a dead store, so the
    // text does not linger in the buffer. clear then sets the size to 0.
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

} // namespace varnello
