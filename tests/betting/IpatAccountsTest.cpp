// The five IPAT accounts: the checks of the account dialog and their storage in the user's key.
#include "betting/IpatAccounts.h"
#include "frame/TConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;

namespace {

// Account builds an unnamed row whose default codes pass the dialog's checks: an eight-character
// INET-ID, an eight-digit subscriber number, and a four-digit PIN and P-ARS.
IpatAccountRow Account(bool use, std::string inet = "QZ7XK2WM", std::string kanyusha = "87654329",
                       std::string ansho = "5917", std::string pars = "8362") {
    return {use, "", inet, kanyusha, ansho, pars};
}

} // namespace

// In each case, row 0 with field None means the accounts pass, and chosen is then the 1-based row
// in use, or 0 when no row counts; otherwise row and field name the first code refused.
TEST(IpatAccounts, ChecksOfTheDialog) {
    struct Case {
        const char* what;
        IpatAccountRows rows;
        int row;
        IpatCodeField field;
        int chosen;
    };
    // A row with a name but no codes shows that a label alone does not make a row checked; the
    // account in use is then the second row.
    IpatAccountRow labelOnly;
    labelOnly.name = "メモだけ";
    IpatAccountRow checkedEmpty;
    checkedEmpty.use = true;
    const Case cases[] = {
        {"one good account in use", {Account(true)}, 0, IpatCodeField::None, 1},
        {"a row with only a label is not checked", {labelOnly, Account(true)}, 0, IpatCodeField::None, 2},
        {"a checked empty row is not chosen", {checkedEmpty}, 0, IpatCodeField::None, 0},
        {"two rows in use: the later wins", {Account(true), Account(false), Account(true)}, 0, IpatCodeField::None, 3},
        {"a 3-digit PIN in row 4 stops OK even with row 1 chosen",
         {Account(true), {}, {}, Account(false, "QZ7XK2WM", "87654329", "591")},
         4,
         IpatCodeField::AnshoNo,
         1},
        {"INET-ID is checked before the others", {Account(false, "SHORT", "1", "1", "1")}, 1, IpatCodeField::InetId, 0},
        {"subscriber number length", {Account(false, "QZ7XK2WM", "8765432")}, 1, IpatCodeField::KanyushaNo, 0},
        {"P-ARS length", {Account(false, "QZ7XK2WM", "87654329", "5917", "83")}, 1, IpatCodeField::ParsNo, 0},
        {"INET-ID of letters and digits only", {Account(false, "QZ7-K2WM")}, 1, IpatCodeField::InetId, 0},
        {"subscriber number of digits only", {Account(false, "QZ7XK2WM", "8765432A")}, 1, IpatCodeField::KanyushaNo, 0},
    };
    for (const Case& c : cases) {
        const IpatAccountCheck check = CheckIpatAccounts(c.rows);
        EXPECT_EQ(check.row, c.row) << c.what;
        EXPECT_EQ(check.field, c.field) << c.what;
        // Chosen matters only when every row passed, and a refusal must always carry a message for
        // the dialog.
        if (c.row == 0) EXPECT_EQ(check.chosen, c.chosen) << c.what;
        if (c.row != 0) EXPECT_FALSE(check.message.empty()) << c.what;
    }
    // The short PIN of the fourth row refuses the whole dialog even though the first row is
    // complete and in use.
    EXPECT_EQ(CheckIpatAccounts({Account(true), {}, {}, Account(false, "QZ7XK2WM", "87654329", "591")}).message,
              "暗証番号は4文字でなければなりません");
}

TEST(IpatAccounts, StoredInTheKeychainReadBackAndUsed) {
    varnello::test::TempDir dir;
    MemorySecretStore secrets;
    UserStore store(dir / "registry.ini", &secrets);
    IpatAccountRows rows{Account(false), Account(true, "AB12CD34", "11112222", "1234", "5678")};
    // A name with a comma and quotes must survive storage unchanged.
    rows[1].name = "第二口座, \"予備\"";
    ASSERT_TRUE(SaveIpatAccounts(store, rows));

    // No code in the plain file.
    const std::string plain = varnello::test::ReadFile(dir / "registry.ini");
    // The codes must not appear in the plain settings file, which is why UserStore is given the
    // secret store.
    for (const char* code : {"QZ7XK2WM", "87654329", "5917", "AB12CD34", "1234"})
        EXPECT_EQ(plain.find(code), std::string::npos) << code;

    const IpatAccountRows back = LoadIpatAccounts(store);
    EXPECT_EQ(back[1].name, rows[1].name);
    EXPECT_TRUE(back[1].use);
    EXPECT_EQ(back[1].anshoNo, "1234");
    // The third row was never filled in, so it comes back as a row that does not count.
    EXPECT_FALSE(back[2].Counts());

    // The configuration finds the same account in use as the dialog chose.
    TConfig config(dir.Path(), &store);
    config.LoadIpatCodes();
    EXPECT_EQ(config.IpatInetId, "AB12CD34");
    // IpatSlot is 1-based: the row at index 1 that the dialog would choose is slot 2.
    EXPECT_EQ(config.IpatSlot, 2);
    // Choosing 0 leaves the configuration with no INET-ID and no PIN.
    UseIpatAccount(config, back, 0);
    EXPECT_TRUE(config.IpatInetId.empty());
    EXPECT_TRUE(config.IpatAnshoNo.empty());
    EXPECT_EQ(MaskedCode("5917"), "****");
}
