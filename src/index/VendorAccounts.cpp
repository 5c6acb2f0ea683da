/*
 * Maps the vendor values "1", "2" and "3" to their names, their edit lengths, the TConfig fields
 * that hold their accounts and their demo accounts, and gives empty or default results for any
 * other value. Account entries are checked by character count, trimmed of trailing blanks and
 * written through TConfig. The service account is split between the ini file, which holds the mail
 * address, and the user store, which holds the password. LoadVendorSites reads the sites'
 * settings, treating refused addresses as empty, and keeps the defaults for numbers outside their
 * range.
 */
#include "index/VendorAccounts.h"

#include "frame/TConfig.h"
#include "platform/ResultCodes.h"
#include "platform/UserStore.h"

#include <algorithm>
#include <string>

namespace varnello {

const char* VendorName(std::string_view vendor) {
    if (vendor == "1") return "競馬ブランティスの法則WEB";
    if (vendor == "2") return "ヴァルネロ";
    if (vendor == "3") return "ミルダの馬券術サイト";
    return "";
}

AccountLimits OptionAccountLimits(std::string_view vendor) {
    // Vendor "1" gets 8 and 8; every other value, unknown ones included, gets 80 and 12.
    if (vendor == "1") return {8, 8};
    return {80, 12};
}

VendorAccount AccountOf(const TConfig& config, std::string_view vendor) {
    if (vendor == "1") return {config.BrantisID, config.BrantisPass};
    if (vendor == "2") return {config.VarnelloID, config.VarnelloPass};
    if (vendor == "3") return {config.QuorvaneID, config.QuorvanePass};
    // An unknown vendor gets an empty account, whose Complete() is false.
    return {};
}

std::string TrimRight(std::string s) {
    // Only space, tab, CR and LF are stripped, and leading blanks stay: "abc \r\n" becomes "abc".
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

namespace {
// Characters, not bytes: a mail address may hold non-ASCII text.
size_t CharCount(const std::string& utf8) {
    size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "あ" (three bytes)
    // counts as one.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
} // namespace

std::optional<std::string> CheckAccountEntry(std::string_view vendor, const std::string& id,
                                             const std::string& password) {
    const size_t idLength = CharCount(id);
    // The ID is checked before the password, so when both are wrong only the ID message comes
    // back; it speaks of an ID for vendor "1" and of a mail address otherwise.
    if (idLength < 4 || idLength > static_cast<size_t>(kAccountEntryIdMax))
        return std::string(vendor == "1" ? "IDの桁数が不正です" : "メールアドレスの桁数が不正です");
    if (CharCount(password) < 4) return std::string("パスワードの桁数が不正です");
    return std::nullopt;
}

int StoreVendorAccount(TConfig& config, std::string_view vendor, const std::string& id, const std::string& password) {
    std::string* fields[2] = {nullptr, nullptr};
    // An unknown vendor returns kResultRefused before any field is touched.
    if (vendor == "1")
        fields[0] = &config.BrantisID, fields[1] = &config.BrantisPass;
    else if (vendor == "2")
        fields[0] = &config.VarnelloID, fields[1] = &config.VarnelloPass;
    else if (vendor == "3")
        fields[0] = &config.QuorvaneID, fields[1] = &config.QuorvanePass;
    else
        return kResultRefused;
    *fields[0] = TrimRight(id);
    *fields[1] = TrimRight(password);
    // The trimmed values are already in config when the save runs, so they stay there whatever
    // SaveToReg returns; its result is passed through unchanged.
    return config.SaveToReg(std::string(vendor));
}

VendorAccount LoadServiceAccount(const TConfig& config, const UserStore* users) {
    VendorAccount a;
    a.id = config.CurrentIniValue(kVendorSitesSection, "ServiceMail").value_or("");
    // The password is read only when a store exists and its key exists; otherwise it stays empty
    // and Complete() is false.
    if (users && users->KeyExists()) a.password = users->ReadString(kServicePassName).value_or("");
    return a;
}

bool StoreServiceAccount(TConfig& config, UserStore* users, const std::string& mail, const std::string& password,
                         std::string* err) {
    if (!users) {
        if (err) *err = "no user store";
        return false;
    }
    // The password is written first, so a failing ini write below leaves the new password already
    // stored.
    if (!users->WriteString(kServicePassName, TrimRight(password), err)) return false;
    // The short-circuit skips SaveToIni when SetIniValue fails; either failure gives the same
    // message.
    if (!config.SetIniValue(kVendorSitesSection, "ServiceMail", TrimRight(mail)) || !config.SaveToIni()) {
        if (err) *err = "Varnello.ini could not be written";
        return false;
    }
    return true;
}

VendorAccount DemoVendorAccount(std::string_view vendor) {
    if (vendor == "1") return {"DEMO0001", "demo1234"};
    if (vendor == "2") return {"demo@varnello.invalid", "demo1234"};
    if (vendor == "3") return {"demo@milda.invalid", "demo1234"};
    if (vendor == "service") return {"service@varnello.invalid", "demo-service"};
    // Any other value gets an empty account.
    return {};
}

VendorSites LoadVendorSites(const TConfig& config) {
    // An address the settings dialog would refuse (plain http to another machine would carry the
    // account in clear) reads as no address.
    auto read = [&](const char* key) {
        const std::string text = config.CurrentIniValue(kVendorSitesSection, key).value_or("");
        // An empty or refused address becomes ""; an accepted one is stored in its normalized
        // form, without trailing spaces or slashes.
        return SiteAddressProblem(text).empty() ? NormalizeBaseUrl(text).value_or("") : std::string();
    };
    VendorSites s;
    s.brantis = read("Brantis");
    s.milda = read("Milda");
    s.product = read("Product");
    s.caFile = config.CurrentIniValue(kVendorSitesSection, "CAFile").value_or("");
    // A value that is no positive whole number (or an absurd one) keeps the default.
    auto number = [&](const char* key, long most) -> long {
        const std::string text = config.IniValue(kVendorSitesSection, key).value_or("");
        // At most six digits keeps std::stol far from overflow; 0 means "keep the default". With
        // MaxBundleMB "8" the limit is 8*1024*1024 = 8388608 bytes, while "0", "-5", "4097" and
        // "1.5" all keep the default.
        if (text.empty() || text.size() > 6 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        const long v = std::stol(text);
        return v > 0 && v <= most ? v : 0;
    };
    if (const long mb = number("MaxBundleMB", 4096)) s.maxBundleBytes = static_cast<size_t>(mb) * 1024 * 1024;
    if (const long seconds = number("TimeLimitSeconds", 86400)) s.timeLimitSeconds = seconds;
    // The demo accounts are offered only to a service on this machine.
    s.demo = config.CurrentIniValue(kVendorSitesSection, kDemoServiceKey).value_or("") == "1" && !s.product.empty();
    // Any site that is set and not on this machine turns demo mode off; sites left empty do not
    // count.
    for (const std::string* site : {&s.brantis, &s.milda, &s.product})
        if (!site->empty() && !IsLoopbackUrl(*site)) s.demo = false;
    return s;
}

} // namespace varnello
