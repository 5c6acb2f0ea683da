/*
 * Converts the five IPAT account rows between the user store and memory, validates them for the
 * account dialog, and copies the chosen row's codes into the configuration. A typical path is
 * LoadIpatAccounts, then edits, then CheckIpatAccounts, then SaveIpatAccounts and UseIpatAccount
 * with the check's chosen row.
 */
#include "betting/IpatAccounts.h"

#include "frame/TConfig.h"
#include "platform/CommaText.h"

namespace varnello {

IpatAccountRows LoadIpatAccounts(const UserStore& store) {
    IpatAccountRows rows;
    for (int n = 1; n <= 5; ++n) {
        const std::vector<std::string> items =
            FromCommaText(store.ReadString("IPATCODE" + std::to_string(n)).value_or(""));
        // Index 5 is read, so six items are needed; a value with fewer leaves its row at the
        // defaults, and items past the sixth are ignored.
        if (items.size() <= 5) continue;
        IpatAccountRow& r = rows[static_cast<size_t>(n - 1)];
        // Only the exact text "1" marks the row in use.
        r.use = items[0] == "1";
        r.name = items[1];
        r.inetId = items[2];
        r.kanyushaNo = items[3];
        r.anshoNo = items[4];
        r.parsNo = items[5];
    }
    return rows;
}

std::string IpatAccountValue(const IpatAccountRow& row) {
    return ToCommaText({row.use ? "1" : "0", row.name, row.inetId, row.kanyushaNo, row.anshoNo, row.parsNo});
}

bool SaveIpatAccounts(UserStore& store, const IpatAccountRows& rows, std::string* err) {
    // Rows are written in order and the loop stops at the first failed write, leaving earlier rows
    // written.
    for (size_t i = 0; i < rows.size(); ++i)
        if (!store.WriteString("IPATCODE" + std::to_string(i + 1), IpatAccountValue(rows[i]), err)) return false;
    return true;
}

bool IsInetIdChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool IsCodeDigit(char c) {
    return c >= '0' && c <= '9';
}

namespace {

bool AllOf(const std::string& text, bool (*ok)(char)) {
    for (char c : text)
        if (!ok(c)) return false;
    return true;
}

} // namespace

IpatAccountCheck CheckIpatAccounts(const IpatAccountRows& rows) {
    IpatAccountCheck check;
    for (int n = 1; n <= 5; ++n) {
        const IpatAccountRow& r = rows[static_cast<size_t>(n - 1)];
        // A row without codes is skipped entirely, so its use flag can never make it the chosen
        // row.
        if (!r.Counts()) continue;
        // On failure the returned check still carries any chosen row set by earlier rows.
        auto fail = [&](IpatCodeField field, const char* message) {
            check.row = n;
            check.field = field;
            check.message = message;
            return check;
        };
        // All four lengths are checked before any characters, and lengths are in bytes, so a
        // multibyte character makes a field too long.
        if (r.inetId.size() != 8) return fail(IpatCodeField::InetId, "INET-IDは8文字でなければなりません");
        if (r.kanyushaNo.size() != 8) return fail(IpatCodeField::KanyushaNo, "加入者番号は8文字でなければなりません");
        if (r.anshoNo.size() != 4) return fail(IpatCodeField::AnshoNo, "暗証番号は4文字でなければなりません");
        if (r.parsNo.size() != 4) return fail(IpatCodeField::ParsNo, "P-ARS番号は4文字でなければなりません");
        if (!AllOf(r.inetId, IsInetIdChar)) return fail(IpatCodeField::InetId, "INET-IDは英数字で入力して下さい");
        if (!AllOf(r.kanyushaNo, IsCodeDigit))
            return fail(IpatCodeField::KanyushaNo, "加入者番号は数字で入力して下さい");
        if (!AllOf(r.anshoNo, IsCodeDigit)) return fail(IpatCodeField::AnshoNo, "暗証番号は数字で入力して下さい");
        if (!AllOf(r.parsNo, IsCodeDigit)) return fail(IpatCodeField::ParsNo, "P-ARS番号は数字で入力して下さい");
        // A later counting row with use set overwrites an earlier one.
        if (r.use) check.chosen = n;
    }
    return check;
}

void UseIpatAccount(TConfig& config, const IpatAccountRows& rows, int chosen) {
    // Any number outside 1-5, such as a check's 0, empties the four codes; label and use are never
    // copied.
    if (chosen < 1 || chosen > 5) {
        config.IpatInetId.clear();
        config.IpatKanyushaNo.clear();
        config.IpatAnshoNo.clear();
        config.IpatParsNo.clear();
        return;
    }
    const IpatAccountRow& r = rows[static_cast<size_t>(chosen - 1)];
    config.IpatInetId = r.inetId;
    config.IpatKanyushaNo = r.kanyushaNo;
    config.IpatAnshoNo = r.anshoNo;
    config.IpatParsNo = r.parsNo;
}

// One '*' per byte: "1234" gives "****", "" gives "".
std::string MaskedCode(const std::string& code) {
    return std::string(code.size(), '*');
}

} // namespace varnello
