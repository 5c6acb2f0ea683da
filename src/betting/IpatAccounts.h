#pragma once
// The five IPAT accounts of the user's key: "IPATCODE1" to "IPATCODE5", each the comma text of
// six items: "1" for the account in use else "0", a free label, INET-ID (8 letters or digits),
// 加入者番号 (8 digits), 暗証番号 (4), P-ARS番号 (4 digits). The values hold PINs: the user store
// keeps them in the keychain only, and nothing here logs or shows a code in clear.
#include "platform/UserStore.h"

#include <array>
#include <string>

namespace varnello {

class TConfig;

struct IpatAccountRow {
    bool use = false;
    std::string name, inetId, kanyushaNo, anshoNo, parsNo;

    // A row counts when any of its four codes is filled in (the label alone does not).
    bool Counts() const { return !inetId.empty() || !kanyushaNo.empty() || !anshoNo.empty() || !parsNo.empty(); }
};

using IpatAccountRows = std::array<IpatAccountRow, 5>;

// The five rows; a missing value, or one of five items or fewer, leaves its row empty.
IpatAccountRows LoadIpatAccounts(const UserStore& store);
// Writes the five rows. False (with err) when a value could not be written.
bool SaveIpatAccounts(UserStore& store, const IpatAccountRows& rows, std::string* err = nullptr);
// The stored value of a row (comma text of the six items).
std::string IpatAccountValue(const IpatAccountRow& row);

enum class IpatCodeField { None, InetId, KanyushaNo, AnshoNo, ParsNo };

struct IpatAccountCheck {
    int row = 0; // 1-5: the first row that failed; 0 when all are good
    IpatCodeField field = IpatCodeField::None;
    std::string message; // the error text
    int chosen = 0;      // 1-5: the counting row checked as in use (the last wins); 0 none
};

// The checks of the account dialog's OK, rows 1 to 5 in turn: lengths first (the dialog's texts),
// then the characters (letters and digits for INET-ID, digits for the others but the PIN).
IpatAccountCheck CheckIpatAccounts(const IpatAccountRows& rows);

// Puts the chosen row's codes into the configuration as the codes in use (all emptied for 0).
void UseIpatAccount(TConfig& config, const IpatAccountRows& rows, int chosen);

// Characters the dialog's fields take: INET-ID letters A-Z, a-z and digits; the number fields digits.
bool IsInetIdChar(char c);
bool IsCodeDigit(char c);

// "****" for a filled code (one "*" per character), "" for an empty one: how a code is shown.
std::string MaskedCode(const std::string& code);

} // namespace varnello
