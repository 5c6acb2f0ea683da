#pragma once
// What the three vendor member sites speak: the addresses and query keys of the authentication,
// download and purchase pages, the "RETURN=" answer codes and the check that an answer is an
// index bundle. Texts are UTF-8; answers and bundles are the bytes the sites send (CP932).
//
// The sites take the account in the query string of a GET; the addresses built here therefore
// hold passwords and must never be logged (RedactUrl of platform/THttpEx.h gives the loggable form).
#include "index/Side.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnello {

// The vendor values stored per kind ("GetDataABVJRA"...): "1" Brantis (競馬ブランティスの法則WEB),
// "2" the product's own site (ヴァルネロ), "3" Milda (ミルダの馬券術サイト).
bool IsVendorValue(std::string_view value);

// The base addresses of the three sites ("VendorSites" of Varnello.ini) and the CA file a test
// server's certificate is trusted through.
struct VendorSites {
    std::string brantis; // Brantis member site
    std::string milda;   // the maker's site (Milda)
    std::string product; // the product site (downloads, the product's own accounts)
    std::string caFile;
    // Bounds of one download (settings MaxBundleMB and TimeLimitSeconds): an answer larger than
    // this, or a get that has not ended in this time, ends the run with its message.
    size_t maxBundleBytes = 64u * 1024 * 1024;
    long timeLimitSeconds = 600;
    // The sites are the local demo service (varnello-demo-vendor): it knows the demo accounts,
    // which a run then uses where no account is stored.
    bool demo = false;
};

// A base address as the settings hold it: "http://" or "https://", a host, an optional path; the
// trailing "/" is removed. nullopt when it is no such address.
std::optional<std::string> NormalizeBaseUrl(std::string_view text);
// Why a site address cannot be used (UTF-8, for the user), or "" when it can: it must be such an
// address and, since the sites take the account in the query, "https://"; plain "http://" only to
// this machine (localhost, 127.0.0.0/8, [::1]). An empty text is "" (no site).
std::string SiteAddressProblem(std::string_view text);
// The host of an address is this machine (localhost, 127.0.0.0/8, [::1]).
bool IsLoopbackUrl(std::string_view url);

// Past periods: unit 1 one month, 2 three months, 3 one year; month 0 for a year.
struct PastPeriod {
    int unit = 1;
    int year = 0;
    int month = 0;
};

// "2015年04月", "2015年04～06月", "2015年"
std::string PeriodText(const PastPeriod& p);
// The "yymm" of the download: "201504", "20150406", "2015".
std::string PeriodYymm(const PastPeriod& p);
// The "tp" word of the Brantis past purchase page: "month", "three_month", "year".
const char* PeriodUnitWord(int unit);

// Query texts, each value percent-encoded.
std::string BrantisAuthUrl(const std::string& base, const std::string& id, const std::string& password,
                           const std::string& productCode, Side side);
std::string MildaAuthUrl(const std::string& base, const std::string& mail, const std::string& password,
                         const std::string& kindCode, Side side);
// Real-time when period is null.
std::string DownloadUrl(const std::string& base, const std::string& mail, const std::string& password,
                        const std::string& kindCode, const PastPeriod* period);
std::string BrantisRegistrationUrl(const std::string& base);
std::string ProductRegistrationUrl(const std::string& base);
std::string BrantisPurchaseUrl(const std::string& base, const std::string& productCode, Side side);
std::string MildaPurchaseUrl(const std::string& base);
std::string ProductPurchaseUrl(const std::string& base, const std::string& kindCode);
std::string BrantisPastPurchaseUrl(const std::string& base, const std::string& productCode, Side side,
                                   const PastPeriod& p);
std::string ProductPastPurchaseUrl(const std::string& base, const std::string& kindCode);

// The status of an authentication answer: the digit after the first "RETURN=" (a missing marker
// or a non-digit reads as 9); 0 gives 0, 8 gives 8, any other digit d gives -(9000 + d).
int DecodeStatusAnswer(std::string_view answer);
// A download answer with "RETURN=": -(9000 + d) for every digit (9 for a non-digit); nullopt
// without the marker (the answer is then meant to be the bundle).
std::optional<int> DecodeDownloadAnswer(std::string_view answer);
// An answer is a bundle when its first line is longer than 7 characters and starts with a date
// (year after 1985, month 1-12, day 1-31).
bool LooksLikeBundle(std::string_view answer);

} // namespace varnello
