#pragma once
// The vendors of the index kinds, their accounts and the sites' settings.
//
// Vendor values: "1" Brantis ("競馬ブランティスの法則WEB", ID and password), "2" the product's own
// site ("ヴァルネロ", mail address and password), "3" Milda ("ミルダの馬券術サイト", mail address and
// password). The accounts live in the per-user key ("BrantisID"/"BrantisPass", "VarnelloID"/
// "VarnelloPass", "QuorvaneID"/"QuorvanePass"; the passwords in the keychain), read into TConfig.
//
// The downloads also use the program's service account (mail address in "VendorSites" of
// Varnello.ini, key "ServiceMail"; password in the keychain as "ServicePass"), empty until set.
// The sites' base addresses are "Brantis", "Milda" and "Product" of "VendorSites"; "CAFile" names
// an extra trusted certificate authority. Texts are UTF-8.
#include "index/VendorProtocol.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnello {

class TConfig;
class UserStore;

constexpr const char* kVendorSitesSection = "VendorSites";
constexpr const char* kServicePassName = "ServicePass";

// "競馬ブランティスの法則WEB", "ヴァルネロ", "ミルダの馬券術サイト"; "" for other values.
const char* VendorName(std::string_view vendor);

// Lengths the options dialog allows for a vendor's account edits.
struct AccountLimits {
    int id;
    int password;
};
AccountLimits OptionAccountLimits(std::string_view vendor);
// The ID or mail edit of the account-entry dialogs.
constexpr int kAccountEntryIdMax = 80;

// A vendor's stored account as TConfig holds it.
struct VendorAccount {
    std::string id; // ID (Brantis) or mail address
    std::string password;
    bool Complete() const { return !id.empty() && !password.empty(); }
};
VendorAccount AccountOf(const TConfig& config, std::string_view vendor);

// Removes trailing blanks.
std::string TrimRight(std::string s);

// The checks of the account-entry dialogs: the ID or mail address must have 4 to 80 characters,
// the password at least 4. The message of the first failing check, or nullopt.
std::optional<std::string> CheckAccountEntry(std::string_view vendor, const std::string& id,
                                             const std::string& password);

// Trims both values, puts them into the configuration and writes the vendor's pair to the per-user
// key. 0 on success, kResultException when the write failed (TConfig logs and shows it).
int StoreVendorAccount(TConfig& config, std::string_view vendor, const std::string& id, const std::string& password);

// The service account of the downloads.
VendorAccount LoadServiceAccount(const TConfig& config, const UserStore* users);
// Trims both values; the mail address goes to Varnello.ini (saved), the password to the keychain.
// False with err when either could not be stored.
bool StoreServiceAccount(TConfig& config, UserStore* users, const std::string& mail, const std::string& password,
                         std::string* err);

// The accounts the demo vendor service knows: "1", "2", "3" the vendors', "service" the
// program's service account. Used only against the demo service (VendorSites::demo).
VendorAccount DemoVendorAccount(std::string_view vendor);
constexpr const char* kDemoServiceKey = "DemoService"; // "1" in "VendorSites" while the demo service serves
// The notice every screen driven by the demo service shows.
constexpr const char* kDemoVendorNotice = "デモ用の販売元サービス（このコンピュータ上、実際の購入は行われません）";

// The sites' settings as the file holds them now; an address SiteAddressProblem refuses reads as
// empty.
VendorSites LoadVendorSites(const TConfig& config);

} // namespace varnello
