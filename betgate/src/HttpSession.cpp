/*
 * Sends form-encoded POSTs over one libcurl easy handle that is reused for the whole session and
 * collects each reply body. The constructor initializes libcurl once per process and sets the
 * options that last for the handle's life: in-memory cookies, peer and host verification, https
 * only for requests and redirects, timeouts from Options, and the Collect callback. Post sets the
 * address, body and buffers for one request, performs it, then clears every pointer into its
 * locals. Cookies therefore carry over between posts of one session. EncodeForm converts names and
 * values to EUC-JP before escaping them.
 */
#include "HttpSession.h"

#include "Text.h"

#include <curl/curl.h>
#include <mutex>

namespace betgate {
namespace {

constexpr size_t kMaxBody = 8 * 1024 * 1024;

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t n = size * count;
    // Returning fewer bytes than offered makes libcurl abort the transfer with a write error,
    // which Post turns into HttpError.
    if (body->size() + n > kMaxBody) return 0; // abort: no page of the service is this large
    body->append(data, n);
    return n;
}

void AppendEscaped(std::string& out, const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // Every other byte becomes "%" and two uppercase hex digits, e.g. byte 0xA4 gives
            // "%A4".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

} // namespace

std::string EncodeForm(const FormFields& fields) {
    std::string out;
    // Pairs are sent in the given order, and a repeated name is sent once for each pair.
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        AppendEscaped(out, Utf8ToEucJp(name));
        out += '=';
        AppendEscaped(out, Utf8ToEucJp(value));
    }
    return out;
}

HttpSession::HttpSession(const Options& options) : m_options(options) {
    static std::once_flag once;
    // call_once runs curl_global_init only for the first session constructed, even when several
    // threads construct sessions at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
    if (!m_curl) throw HttpError("HTTPクライアントを作成できません");
    CURL* c = static_cast<CURL*>(m_curl);
    // An empty file name turns on the cookie engine without reading any file.
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, ""); // cookie engine on, in memory only
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty caFile leaves libcurl's default certificate store in use.
    if (!m_options.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, m_options.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which matters inside a multithreaded
    // host.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, m_options.timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_options.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "betgate");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
}

HttpSession::~HttpSession() {
    curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

HttpResponse HttpSession::Post(const std::string& path, const FormFields& fields, bool freshConnection) {
    CURL* c = static_cast<CURL*>(m_curl);
    // Checked on every post, not only at construction, so a session never sends to a non-https
    // base.
    if (!IsHttpsAddress(m_options.baseUrl)) throw HttpError("接続先がhttpsではありません");
    std::string url = m_options.baseUrl + (path.empty() || path[0] != '/' ? "/" : "") + path;
    std::string body = EncodeForm(fields);
    HttpResponse response;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // An explicit size makes libcurl send exactly the encoded bytes rather than measuring the
    // string itself.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // On a reused keep-alive connection that the server closed, libcurl sends the request again
    // on a new one; for a vote that could buy the bets twice. A vote goes on a connection of its own.
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    CURLcode rc = curl_easy_perform(c);
    // Resetting afterwards keeps a fresh-connect request from affecting the next post and leaves
    // no pointers to the error buffer or body, which go out of scope.
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    // The body held codes: wipe it before it goes back to the heap.
    volatile char* p = body.data();
    for (size_t i = 0; i < body.size(); ++i)
        p[i] = 0;
    if (rc != CURLE_OK) {
        std::string text = curl_easy_strerror(rc);
        if (error[0]) text += " (" + std::string(error) + ")";
        throw HttpError(text);
    }
    // The status is read only after a successful transfer, so any HTTP status, including 4xx and
    // 5xx, is returned rather than thrown.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

} // namespace betgate
