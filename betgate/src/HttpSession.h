#pragma once
// One HTTPS conversation with the service: a libcurl handle with its own cookie engine, form-encoded
// POSTs, certificate verification always on, https only (also for redirects). Nothing of a request
// (address, fields, cookies) is ever printed.
#include "Options.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace betgate {

// A request that got no HTTP answer: no connection, a refused certificate, a timeout.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpResponse {
    long status = 0;
    std::string body; // bytes as received
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpSession {
public:
    explicit HttpSession(const Options& options);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // POSTs the fields (UTF-8 values, sent as EUC-JP, form-encoded) to baseUrl + path. Throws
    // HttpError when no answer arrives.
    // freshConnection: send on a new connection (never a reused one), for posts that must not be
    // sent twice.
    HttpResponse Post(const std::string& path, const FormFields& fields, bool freshConnection = false);

private:
    Options m_options;
    void* m_curl;
};

// Form encoding of fields: name=value&... with every byte outside [A-Za-z0-9*-._] escaped.
std::string EncodeForm(const FormFields& fields);

} // namespace betgate
