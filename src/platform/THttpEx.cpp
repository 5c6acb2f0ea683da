#include "platform/THttpEx.h"

#include "platform/Prompter.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string.h>
#include <typeinfo>

namespace varnello {

namespace {

const char* const kTraceCancelled = "THttpEx.GetFileFromInternet, ダウンロードがキャンセルされました";
const char* const kTraceReadFailed = "THttpEx.GetFileFromInternet, サーバからのデータ読込に失敗しました";
const char* const kCancelled = "ダウンロードがキャンセルされました";
const char* const kReadFailed = "サーバからのデータ読込に失敗しました";

const char* const kEmptyAnswer = "empty answer";

// How often a waiting get looks at the cancel flag.
constexpr int kPollMs = 50;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string* buffer;
    std::atomic<bool>* cancel;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel->load()) return 0; // makes libcurl stop with a write error
    const size_t n = size * count;
    // The answer grows in blocks, so a large bundle is not copied again for every chunk.
    if (t->buffer->capacity() < t->buffer->size() + n)
        t->buffer->reserve(t->buffer->size() + n + THttpEx::kBlockSize);
    t->buffer->append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

} // namespace

THttpEx::THttpEx() { GlobalInit(); }

THttpEx::~THttpEx() { Wipe(); }

void THttpEx::Cancel() { cancelFlag->store(true); }

void THttpEx::Wipe() {
    WipeString(Url);
    WipeString(Buffer);
}

int THttpEx::GetFileFromInternet() {
    m_lastError.clear();
    int result = -999;
    try {
        result = Get();
    } catch (const std::exception& e) {
        m_lastError = e.what();
        if (logException) logException("THttpEx.Get", typeid(e).name(), e.what());
        return -999;
    }
    if (result == -901) {
        if (trace) trace(kTraceCancelled);
        if (prompter) prompter->Information(kCancelled);
    } else if (result == -900) {
        if (trace) {
            trace(kTraceReadFailed);
            // The address without its query values: the account must never reach a log.
            trace("THttpEx.GetFileFromInternet, " + RedactUrl(Url) + ", " + m_lastError);
        }
        // An empty answer is no read failure: the caller tells the user what it means.
        if (prompter && m_lastError != kEmptyAnswer) prompter->Error(kReadFailed);
    }
    return result;
}

int THttpEx::Get() {
    WipeString(Buffer);
    if (cancelFlag->load()) return -901;

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw std::runtime_error("libcurl could not be started");

    Transfer transfer{&Buffer, cancelFlag};
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    // A transfer that moves less than one byte a second for the stall time is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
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

    curl_multi_add_handle(multi.get(), c);
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        if (cancelFlag->load()) break;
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
    curl_multi_remove_handle(multi.get(), c);
    if (headers) curl_slist_free_all(headers);

    if (cancelFlag->load()) {
        WipeString(Buffer);
        return -901;
    }
    if (!done || code != CURLE_OK) {
        m_lastError = curl_easy_strerror(done ? code : CURLE_RECV_ERROR);
        WipeString(Buffer);
        return -900;
    }
    if (status >= 400) {
        m_lastError = "HTTP status " + std::to_string(status);
        WipeString(Buffer);
        return -900;
    }
    if (Buffer.empty()) {
        m_lastError = kEmptyAnswer;
        return -900;
    }
    return 0;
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
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

} // namespace varnello
