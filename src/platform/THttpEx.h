#pragma once
// A plain HTTP(S) GET of one address into memory, for the vendor sites' status pages and index
// bundles. No extra request headers; nothing is cached (every get goes to the server); the
// system's proxy settings apply (the http_proxy / https_proxy / no_proxy environment variables).
// Certificates are always verified (CaFile adds a trusted authority, for test servers).
//
// The answer is read in blocks; the cancel flag is tested before each block and while waiting
// for the server, so a cancel ends the get at once. Timeouts keep a dead server from hanging the
// caller: a connection must be made within ConnectTimeoutMs, a transfer that moves no byte for
// StallTimeoutMs ends as a read failure, and so does a get (redirects included) that has not ended
// after TotalTimeoutMs or whose answer grows past MaxBytes (each with its own message).
//
// Redirects (at most 5) are followed one by one, each target checked first: a redirect from https
// to plain http is refused (unless both hosts are this machine's loopback), and so is one that
// changes the scheme and the host at once.
//
// Results: 0 with the answer in Buffer; kResultCancelled; kResultRefused the connection or a read failed, the
// server answered with an HTTP error status, or the answer was empty; kResultException an exception.
// The address may carry an account in its query string: it is never written to a trace line or
// an error text (see RedactUrl), and the copies this object holds are wiped when it is done.
#include "platform/CancelToken.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace varnello {

class Prompter;

class THttpEx {
public:
    static constexpr size_t kBlockSize = 900000;

    THttpEx();
    ~THttpEx();
    THttpEx(const THttpEx&) = delete;
    THttpEx& operator=(const THttpEx&) = delete;

    std::string Url;
    std::string Header; // request header text; empty: none is sent
    std::string Buffer; // the answer (bytes as the server sent them)
    std::string CaFile; // extra trusted certificate authority (PEM); empty: the system's only
    long ConnectTimeoutMs = 15000;
    long StallTimeoutMs = 60000;
    long TotalTimeoutMs = 600000;
    size_t MaxBytes = 64u * 1024 * 1024;

    // Messages for the user (the cancelled information and the read failure error box); may be null.
    Prompter* prompter = nullptr;
    // Trace lines of the download layer ("stdout.log"); may be empty.
    std::function<void(const std::string&)> trace;
    // Exceptions ("THttpEx.Get"): method, class name, text; may be empty.
    std::function<void(const std::string&, const std::string&, const std::string&)> logException;
    // The stop request: the caller's own (shared by the steps of a run) or this object's.
    CancelToken* cancel = &m_ownCancel;

    // Fetches Url; see the results above.
    int GetFileFromInternet();
    // Sets the cancel flag and wakes a waiting get. Safe from any thread.
    void Cancel();
    // Why the last get failed (no address in it), for tests and diagnostics.
    const std::string& LastError() const { return m_lastError; }
    // Overwrites Url and Buffer with zero bytes and empties them.
    void Wipe();

private:
    int Get();
    CancelToken m_ownCancel;
    std::atomic<void*> m_multi{nullptr};
    std::string m_lastError;
    bool m_tooLarge = false;
    bool m_timedOut = false;
};

// Why a redirect from one address to the other is refused, or "" when it may be followed.
std::string RedirectRefusal(std::string_view from, std::string_view to);

// The address without its query values, for logs: "http://host:port/path?m&p&type". Fragments
// and user information are dropped too.
std::string RedactUrl(std::string_view url);

// Percent-encodes a query value (RFC 3986 unreserved characters stay).
std::string UrlEncode(std::string_view value);

// Overwrites the characters of a string with zero bytes, then empties it.
void WipeString(std::string& s);

} // namespace varnello
