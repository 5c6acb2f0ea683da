/*
 * Builds the vendor sites' addresses for authentication, download, registration and purchase from
 * a base address, a fixed path and URL-encoded query values. It checks and normalizes the base
 * addresses that the settings accept, and writes past periods both as display text and as request
 * fields. Site answers carry "RETURN=" followed by a digit: DecodeStatusAnswer and
 * DecodeDownloadAnswer turn that digit into result codes, and LooksLikeBundle tells a bundle apart
 * by a date at the start of its first line.
 */
#include "index/VendorProtocol.h"

#include "platform/THttpEx.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace varnello {

namespace {

using Query = std::initializer_list<std::pair<const char*, std::string>>;

std::string WithQuery(const std::string& base, const char* path, Query query) {
    std::string url = base + path;
    char sep = '?';
    for (const auto& [key, value] : query) {
        url += sep;
        url += key;
        url += '=';
        url += UrlEncode(value);
        sep = '&';
    }
    return url;
}

const char* BrantisSideCode(Side side) {
    // Any side other than JRA gets the second code.
    return side == Side::JRA ? "101" : "102";
}
const char* MildaSideCode(Side side) {
    return side == Side::JRA ? "JRA" : "NAN";
}

std::string Two(int v) {
    char buf[16];
    // "%.2d" pads to at least two digits without cutting: 3 gives "03" and 12 gives "12".
    std::snprintf(buf, sizeof buf, "%.2d", v);
    return buf;
}

// Returns 9 when the marker is missing, when nothing follows it and when a non-digit follows it;
// found tells the first case apart. "RETURN=3" gives 3, and "RETURN=x" gives 9 with found true.
int DigitAfterMarker(std::string_view answer, bool& found) {
    const size_t at = answer.find("RETURN=");
    found = at != std::string_view::npos;
    if (!found || at + 7 >= answer.size()) return 9;
    const char c = answer[at + 7];
    return c >= '0' && c <= '9' ? c - '0' : 9;
}

bool AllDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    // An empty view does not count as digits.
    return !s.empty();
}

} // namespace

bool IsVendorValue(std::string_view value) {
    return value == "1" || value == "2" || value == "3";
}

std::optional<std::string> NormalizeBaseUrl(std::string_view text) {
    std::string s(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '/'))
        s.pop_back();
    size_t hostStart = 0;
    if (s.starts_with("https://"))
        hostStart = 8;
    else if (s.starts_with("http://"))
        hostStart = 7;
    else
        return std::nullopt;
    if (s.size() == hostStart) return std::nullopt;
    // A space, a control character, a non-ASCII byte, '?', '#' or '@' anywhere rejects the
    // address.
    for (unsigned char c : s)
        if (c <= ' ' || c >= 0x7F || c == '?' || c == '#' || c == '@') return std::nullopt;
    return s;
}

bool IsLoopbackUrl(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return false;
    // The host is the text between "://" and the first '/'; "[::1]" counts alone or with a port,
    // and other hosts lose their ":port" before being compared.
    std::string_view host = url.substr(scheme + 3);
    host = host.substr(0, host.find('/'));
    if (host.starts_with("[::1]")) return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    if (host == "localhost") return true;
    // 127.a.b.c with three numbers of at most three digits.
    if (!host.starts_with("127.")) return false;
    int dots = 0, digits = 0;
    for (char c : host.substr(4)) {
        if (c == '.') {
            if (digits == 0) return false;
            ++dots;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 3) {
            ++digits;
        } else {
            return false;
        }
    }
    return dots == 2 && digits > 0;
}

std::string SiteAddressProblem(std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    // Blank input has no problem and means "no address"; an empty result always means the address
    // is accepted.
    if (t.empty()) return {};
    const std::optional<std::string> url = NormalizeBaseUrl(t);
    if (!url) return "アドレスの形式が正しくありません（https://ホスト名 の形で入力してください）";
    if (url->starts_with("http://") && !IsLoopbackUrl(*url))
        return "http:// はこのコンピュータのサイト（127.0.0.1、localhost）にだけ使えます。https:// "
               "のアドレスを入力してください";
    return {};
}

std::string PeriodText(const PastPeriod& p) {
    // Unit 1 is one month, unit 2 a three-month span labelled from month to month+2, and anything
    // else the whole year: {2019, 4, unit 2} gives "2019年04～06月".
    switch (p.unit) {
    case 1:
        return std::to_string(p.year) + "年" + Two(p.month) + "月";
    case 2:
        return std::to_string(p.year) + "年" + Two(p.month) + "～" + Two(p.month + 2) + "月";
    default:
        return std::to_string(p.year) + "年";
    }
}

std::string PeriodYymm(const PastPeriod& p) {
    // The same units as request fields: {2019, 4, unit 1} gives "201904", unit 2 gives "20190406",
    // and any other unit gives "2019".
    switch (p.unit) {
    case 1:
        return std::to_string(p.year) + Two(p.month);
    case 2:
        return std::to_string(p.year) + Two(p.month) + Two(p.month + 2);
    default:
        return std::to_string(p.year);
    }
}

const char* PeriodUnitWord(int unit) {
    switch (unit) {
    case 1:
        return "month";
    case 2:
        return "three_month";
    default:
        return "year";
    }
}

std::string BrantisAuthUrl(const std::string& base, const std::string& id, const std::string& password,
                           const std::string& productCode, Side side) {
    return WithQuery(base, "/members/varnello/download2014.cgi",
                     {{"I", id}, {"p", password}, {"sh", productCode}, {"bc", BrantisSideCode(side)}});
}

std::string MildaAuthUrl(const std::string& base, const std::string& mail, const std::string& password,
                         const std::string& kindCode, Side side) {
    // "sk" takes only the first three characters of the kind code, or the whole code when it is
    // shorter.
    return WithQuery(base, "/QuorvaneGoldData/commonNinsho.aspx",
                     {{"m", mail}, {"p", password}, {"sk", kindCode.substr(0, 3)}, {"bc", MildaSideCode(side)}});
}

std::string DownloadUrl(const std::string& base, const std::string& mail, const std::string& password,
                        const std::string& kindCode, const PastPeriod* period) {
    // A real-time request still sends span and yymm, both empty.
    if (!period)
        return WithQuery(
            base, "/ProviderIndexDownload.do",
            {{"m", mail}, {"p", password}, {"type", "real"}, {"span", ""}, {"yymm", ""}, {"comm", kindCode}});
    return WithQuery(base, "/ProviderIndexDownload.do",
                     {{"m", mail},
                      {"p", password},
                      {"type", "past"},
                      {"span", std::to_string(period->unit)},
                      {"yymm", PeriodYymm(*period)},
                      {"comm", kindCode}});
}

std::string BrantisRegistrationUrl(const std::string& base) {
    return base + "/user/join.cgi";
}
std::string ProductRegistrationUrl(const std::string& base) {
    return base + "/TopPageRegist.do";
}

std::string BrantisPurchaseUrl(const std::string& base, const std::string& productCode, Side side) {
    return WithQuery(base, "/authz_gw/varnello_data_agree.cgi", {{"sh", productCode}, {"bc", BrantisSideCode(side)}});
}

std::string MildaPurchaseUrl(const std::string& base) {
    return base + "/Link/MenuVN.aspx";
}

std::string ProductPurchaseUrl(const std::string& base, const std::string& kindCode) {
    return WithQuery(base, "/TopPageCommTop.do", {{"commodityCode", kindCode}});
}

std::string BrantisPastPurchaseUrl(const std::string& base, const std::string& productCode, Side side,
                                   const PastPeriod& p) {
    return WithQuery(
        base, "/authz_gw/varnello_pastdata_agree.cgi",
        {{"sh", productCode}, {"bc", BrantisSideCode(side)}, {"tp", PeriodUnitWord(p.unit)}, {"t", PeriodYymm(p)}});
}

std::string ProductPastPurchaseUrl(const std::string& base, const std::string& kindCode) {
    return WithQuery(base, "/TopPageCommTop.do", {{"commodityCode", kindCode}, {"pastDataFlag", "true"}});
}

int DecodeStatusAnswer(std::string_view answer) {
    bool found = false;
    const int d = DigitAfterMarker(answer, found);
    // 0 and 8 are passed through, and every other digit becomes -(9000 + digit); a missing marker
    // reads as 9 and gives -9009.
    if (d == 0 || d == 8) return d;
    return -(9000 + d);
}

std::optional<int> DecodeDownloadAnswer(std::string_view answer) {
    bool found = false;
    const int d = DigitAfterMarker(answer, found);
    // No marker gives nullopt, since the answer may be the bundle itself; with a marker the result
    // is always negative, so even "RETURN=0" gives -9000.
    if (!found) return std::nullopt;
    return -(9000 + d);
}

bool LooksLikeBundle(std::string_view answer) {
    // Only the first line, up to CR or LF, is examined.
    const size_t end = answer.find_first_of("\r\n");
    const std::string_view first = answer.substr(0, end);
    if (first.size() <= 7 || first.size() < 8 || !AllDigits(first.substr(0, 8))) return false;
    const int year = std::stoi(std::string(first.substr(0, 4)));
    const int month = std::stoi(std::string(first.substr(4, 2)));
    const int day = std::stoi(std::string(first.substr(6, 2)));
    // The eight digits are read as yyyymmdd, and a day is checked only against 1..31: "20240131"
    // passes, while "20241301" and "19850101" fail.
    return year > 1985 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace varnello
