/*
 * Simulates a Rakuten voting account in a folder: account.ini holds the balance, daily purchase
 * limit, deposit amount and vote counters, and votes/<yyyymmdd>.txt holds one numbered line per
 * bought record. Login must succeed before Vote, Balance or Deposit; each takes the folder lock
 * and calls Load, and Vote and Deposit write back through Save. Load rolls the day over and
 * replays vote lines numbered after LastVote, so a vote whose lines were written but whose ini
 * save failed is still charged. InstallPracticeRakutenAccount makes FolderLink build these
 * accounts, and CreatePracticeRakutenAccount writes a starting ini.
 */
#include "betting/PracticeRakutenAccount.h"

#include "betmath/BetMath.h"
#include "betting/KaimeRecords.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/FolderLink.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace varnello {

const char* const kPracticeAccountNotice = "練習用口座（実際の投票は行われません）";

namespace {

constexpr const char* kSection = "Account";
// Returned by Vote when nothing is bought: the first when at least one record was valid but none
// fit the money left, the second when no record was valid.
constexpr int kVoteNothingBought = -802;
constexpr int kVoteNoValidBet = -803;

std::filesystem::path VotesFile(const std::filesystem::path& folder, const std::string& day) {
    return folder / "votes" / (day + ".txt");
}

struct VoteLine {
    int64_t number = 0;
    int64_t amount = 0;
};

// The vote lines of a day's file (nullopt when the file exists but cannot be read).
std::optional<std::vector<VoteLine>> ReadVotes(const std::filesystem::path& file) {
    std::vector<VoteLine> out;
    if (!Exists(file)) return out;
    std::optional<std::string> bytes = ReadFileBytes(file);
    if (!bytes) return std::nullopt;
    for (const std::string& line : SplitLines(*bytes)) {
        // The number is read before the first comma and the amount after the last, so the record
        // between them may hold anything; a line with fewer than two commas is skipped, and a
        // non-numeric field reads as 0.
        const size_t comma = line.find(',');
        const size_t last = line.rfind(',');
        if (comma == std::string::npos || last == comma) continue;
        out.push_back({std::atoll(line.substr(0, comma).c_str()), std::atoll(line.substr(last + 1).c_str())});
    }
    return out;
}

// Points of a NAR record, counted as IPAT counts a bet record of the program's codes.
int PointsOfNarRecord(const std::string& record) {
    const int type = BetTypeOfNarCode(record[9]);
    const int form = BetFormOfNarCode(record[10]);
    // Each position occupies 24 characters from index 11.
    std::array<std::string, 3> masks{record.substr(11, 24), record.substr(35, 24), record.substr(59, 24)};
    if (form == 0) {
        // One horse per position, as many positions as the type has, none above 16.
        int set = 0;
        for (const std::string& mask : masks) {
            const auto ones = std::count(mask.begin(), mask.end(), '1');
            if (ones > 1) return 0;
            set += ones == 1;
        }
        return set == betmath::PlacesOfType(type) ? 1 : 0;
    }
    // Past the single case only the first 18 characters of each slot count, and the NarRecord swap
    // is undone before counting.
    for (std::string& mask : masks)
        mask.resize(18);
    if (NarMasksSwapped(type, form)) std::swap(masks[1], masks[2]);
    return RecordLayoutPoints(type, form, record[89] == '1', masks);
}

std::string Today() {
    return Now().date.Ymd();
}

} // namespace

PracticeRakutenAccount::PracticeRakutenAccount(std::filesystem::path folder) : m_folder(std::move(folder)) {}

bool PracticeRakutenAccount::Load(State& s) {
    IniFile ini(m_folder / "account.ini");
    // A missing or unreadable account.ini fails, so Login refuses a folder without one.
    if (!ini.Load()) return false;
    s.balance = ini.ReadInteger(kSection, "Balance", 0);
    // The purchase limit defaults to the balance and the deposit to 10000 yen when their keys are
    // absent.
    s.purchaseLimit = ini.ReadInteger(kSection, "PurchaseLimit", s.balance);
    s.depositAmount = ini.ReadInteger(kSection, "DepositAmount", 10000);
    s.day = ini.ReadString(kSection, "Day", "");
    s.purchased = ini.ReadInteger(kSection, "Purchased", 0);
    s.lastVote = ini.ReadInteger(kSection, "LastVote", 0);
    s.lastVoteDay = ini.ReadString(kSection, "LastVoteDay", "");
    const std::string today = Today();
    bool changed = false;
    // A new day starts the daily purchase total at 0.
    if (s.day != today) {
        s.day = today;
        s.purchased = 0;
        changed = true;
    }
    // Vote lines written but not yet counted (the program stopped between the two writes).
    std::vector<std::string> days{today};
    // The earlier vote day is read first, so its remaining lines come off the balance but not
    // today's purchases.
    if (!s.lastVoteDay.empty() && s.lastVoteDay != today) days.insert(days.begin(), s.lastVoteDay);
    for (const std::string& day : days) {
        auto votes = ReadVotes(VotesFile(m_folder, day));
        if (!votes) return false;
        for (const VoteLine& v : *votes) {
            // Lines numbered at or below LastVote are already counted; each later one is deducted
            // once and advances LastVote.
            if (v.number <= s.lastVote) continue;
            s.balance -= v.amount;
            if (day == today) s.purchased += v.amount;
            s.lastVote = v.number;
            s.lastVoteDay = day;
            changed = true;
        }
    }
    // Writes only when something changed.
    return !changed || Save(s);
}

bool PracticeRakutenAccount::Save(const State& s) {
    IniFile ini(m_folder / "account.ini");
    ini.Load(); // keeps comments and other keys of the file
    ini.WriteInteger(kSection, "Balance", s.balance);
    ini.WriteInteger(kSection, "PurchaseLimit", s.purchaseLimit);
    ini.WriteInteger(kSection, "DepositAmount", s.depositAmount);
    ini.WriteString(kSection, "Day", s.day);
    ini.WriteInteger(kSection, "Purchased", s.purchased);
    ini.WriteInteger(kSection, "LastVote", s.lastVote);
    ini.WriteString(kSection, "LastVoteDay", s.lastVoteDay);
    return ini.Save();
}

int PracticeRakutenAccount::Login(const std::string&, const std::string&) {
    // A second Login without Logout is refused.
    if (m_loggedIn) return kLinkNotClosed;
    const FileLock lock(m_folder, FileLock::Target::Folder);
    State s;
    if (!Load(s)) return kLinkInternalError;
    m_loggedIn = true;
    return kLinkOk;
}

int PracticeRakutenAccount::Logout() {
    m_loggedIn = false;
    return kLinkOk;
}

int PracticeRakutenAccount::Vote(const std::string&, const std::string& bets, int, RakutenVoteResult& result) {
    result = {};
    if (!m_loggedIn) return kLinkInternalError;
    // Two programs voting at once take turns: each reads the account and the day's votes as the
    // other left them.
    const FileLock lock(m_folder, FileLock::Target::Folder);
    State s;
    if (!Load(s)) return kLinkInternalError;
    // A trailing part shorter than a record is ignored.
    const size_t count = bets.size() / kNarRecordLength;
    // Flags turn '0' only for records bought; invalid or unaffordable records keep '1'.
    std::string flags(count, '1');
    int64_t bought = 0, boughtCount = 0;
    bool anyValid = false;
    const DateTime now = Now();
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    std::string lines;
    // Vote numbers continue from LastVote, one per bought record.
    int64_t number = s.lastVote;
    for (size_t i = 0; i < count; ++i) {
        const std::string record = bets.substr(i * kNarRecordLength, kNarRecordLength);
        if (!CheckNarRecord(record).empty()) continue;
        const int points = PointsOfNarRecord(record);
        if (points <= 0) continue;
        anyValid = true;
        // Units times 100 yen per point: units "00005" with 6 points give 5 × 100 × 6 = 3000 yen.
        const int64_t amount = std::atoll(record.substr(83, 5).c_str()) * 100 * points;
        // The smaller of the balance and the day's remaining limit, both less this call's
        // purchases; a record that does not fit is skipped, yet a later cheaper one may still be
        // bought.
        const int64_t left = std::min(s.balance - bought, s.purchaseLimit - s.purchased - bought);
        if (amount > left) continue;
        flags[i] = '0';
        bought += amount;
        ++boughtCount;
        lines += std::to_string(++number) + "," + time + "," + record + "," + std::to_string(points) + "," +
                 std::to_string(amount) + "\r\n";
    }
    result.message = flags;
    if (boughtCount == 0) {
        // The purchasable amount, never below 0.
        result.numbers[0] = std::max<int64_t>(0, std::min(s.balance, s.purchaseLimit - s.purchased));
        return anyValid ? kVoteNothingBought : kVoteNoValidBet;
    }
    // First the bets, then the balance: a stop in between is made good by the next Load.
    const std::filesystem::path file = VotesFile(m_folder, s.day);
    std::string existing;
    if (Exists(file)) {
        auto bytes = ReadFileBytes(file);
        if (!bytes) return kLinkInternalError;
        existing = *bytes;
        // Adds a CRLF when the last line has none, so the new lines start on their own line.
        if (!existing.empty() && existing.back() != '\n') existing += "\r\n";
    }
    if (!WriteFileAtomic(file, existing + lines)) return kLinkInternalError;
    s.balance -= bought;
    s.purchased += bought;
    s.lastVote = number;
    s.lastVoteDay = s.day;
    Save(s); // when this fails the next Load counts the lines
    // numbers carry the amount still purchasable, the count of records bought and the yen spent.
    result.numbers[0] = std::max<int64_t>(0, std::min(s.balance, s.purchaseLimit - s.purchased));
    result.numbers[1] = boughtCount;
    result.numbers[2] = bought;
    return kLinkOk;
}

int PracticeRakutenAccount::Balance(const std::string&, RakutenBalanceResult& result) {
    result = {};
    if (!m_loggedIn) return kLinkInternalError;
    const FileLock lock(m_folder, FileLock::Target::Folder);
    State s;
    if (!Load(s)) return kLinkInternalError;
    // values carry the purchasable amount, today's purchases, 0 and the balance.
    result.values[0] = std::max<int64_t>(0, std::min(s.balance, s.purchaseLimit - s.purchased));
    result.values[1] = s.purchased;
    result.values[2] = 0;
    result.values[3] = s.balance;
    return kLinkOk;
}

int PracticeRakutenAccount::Deposit() {
    if (!m_loggedIn) return kLinkInternalError;
    const FileLock lock(m_folder, FileLock::Target::Folder);
    State s;
    if (!Load(s)) return kLinkInternalError;
    // Each deposit adds DepositAmount, with no limit on how often.
    s.balance += s.depositAmount;
    return Save(s) ? kLinkOk : kLinkInternalError;
}

int PracticeRakutenAccount::AccountDialog() {
    // Without a dialog set, succeeds at once.
    return m_dialog ? m_dialog(*this) : kLinkOk;
}

bool PracticeRakutenAccountExists(const std::filesystem::path& nvLinkDir) {
    return IsRegularFile(nvLinkDir / "rakuten" / "account.ini");
}

void InstallPracticeRakutenAccount(std::function<int(PracticeRakutenAccount&)> dialog) {
    // Each folder FolderLink opens gets its own account, with a copy of the dialog function when
    // that is non-empty.
    FolderLink::SetDefaultRakutenAccountFactory([dialog](const std::filesystem::path& folder) {
        auto account = std::make_unique<PracticeRakutenAccount>(folder);
        if (dialog) account->SetDialog(dialog);
        return std::unique_ptr<RakutenAccount>(std::move(account));
    });
}

bool CreatePracticeRakutenAccount(const std::filesystem::path& nvLinkDir, int64_t balance, int64_t purchaseLimit,
                                  std::string* err) {
    // The starting file has two comment lines and always sets DepositAmount to 10000; it is
    // converted to CP932 before writing.
    const std::string text =
        std::string("; ") + kPracticeAccountNotice +
        "\r\n; Balance: 残高（円） PurchaseLimit: 1日の購入限度額（円） DepositAmount: 入金1回の額（円）\r\n"
        "[Account]\r\nBalance=" +
        std::to_string(balance) + "\r\nPurchaseLimit=" + std::to_string(purchaseLimit) + "\r\nDepositAmount=10000\r\n";
    return WriteFileAtomic(nvLinkDir / "rakuten" / "account.ini", Utf8ToCp932(text), err);
}

} // namespace varnello
