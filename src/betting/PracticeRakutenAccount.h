#pragma once
// The NAR practice account: what NV-Link's Rakuten operations reach when the folder-backed NV-Link
// holds "<NV link folder>/rakuten/account.ini". No bet leaves the machine; every screen that shows
// this account's balance or votes says so (kPracticeAccountNotice).
//
//   rakuten/account.ini   [Account] Balance (yen on the account), PurchaseLimit (most one day's
//                         votes may buy), DepositAmount (what a deposit adds, 10,000 unless set),
//                         and the account's own bookkeeping: Day, Purchased (bought on Day),
//                         LastVote (number of the last vote line counted), LastVoteDay.
//   rakuten/votes/yyyymmdd.txt   one line per accepted bet: "number,hh:nn:ss,record,points,yen"
//
// A vote appends its accepted bets to the day's votes file and then lowers the balance; both files
// are replaced atomically, and a vote line that is in the votes file but not yet counted in the
// account (a crash between the two writes) is counted at the next call, so the balance always
// matches the votes. Every call that reads or changes the account holds a lock of the "rakuten"
// folder, so two programs voting at once take turns on it.
//
// Answers: Login -202 when already logged in; every other call -401 when not logged in or when the
// files cannot be read or written. Vote: 0 when at least one bet was bought; -802 when the balance
// or the day's limit left nothing to buy, -803 when no bet was well-formed (the session stays).
// The vote's message holds one flag per record ("0" bought, "1" refused); its numbers are the
// purchase limit left, the count of bets bought and the amount bought. Balance values: purchase
// limit left, bought today, paid out today (always 0 here), balance.
#include "platform/LinkComponent.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace varnello {

extern const char* const kPracticeAccountNotice; // "練習用口座（実際の投票は行われません）"

class PracticeRakutenAccount : public RakutenAccount {
public:
    explicit PracticeRakutenAccount(std::filesystem::path folder);

    // What AccountDialog shows (the screens install one); without it AccountDialog answers 0.
    void SetDialog(std::function<int(PracticeRakutenAccount&)> dialog) { m_dialog = std::move(dialog); }

    int Login(const std::string& userId, const std::string& password) override;
    int Logout() override;
    int Vote(const std::string& account, const std::string& bets, int flag, RakutenVoteResult& result) override;
    int Balance(const std::string& account, RakutenBalanceResult& result) override;
    int Deposit() override;
    int AccountDialog() override;

    const std::filesystem::path& Folder() const { return m_folder; }

    struct State {
        int64_t balance = 0, purchaseLimit = 0, depositAmount = 10000, purchased = 0;
        std::string day;
        int64_t lastVote = 0;
        std::string lastVoteDay;
    };
    // The account as stored (after counting any vote not yet counted); false when unreadable.
    bool Load(State& state);

private:
    bool Save(const State& state);
    std::filesystem::path m_folder;
    bool m_loggedIn = false;
    std::function<int(PracticeRakutenAccount&)> m_dialog;
};

// Whether the NV link folder holds the practice account.
bool PracticeRakutenAccountExists(const std::filesystem::path& nvLinkDir);
// Makes the folder-backed NV-Link use the practice account (for the whole process). dialog: what
// the account dialog shows, may be empty.
void InstallPracticeRakutenAccount(std::function<int(PracticeRakutenAccount&)> dialog = {});
// Writes a new practice account into the NV link folder (the demo data and first-time set-up).
bool CreatePracticeRakutenAccount(const std::filesystem::path& nvLinkDir, int64_t balance, int64_t purchaseLimit,
                                  std::string* err = nullptr);

} // namespace varnello
