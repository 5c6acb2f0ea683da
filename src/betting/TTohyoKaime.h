#pragma once
// The vote sender ("馬券ナビゲーション"): turns the selected rows of the voting screen into bet
// records, votes them in pages of 50 (JRA through betgate, NAR through NV-Link's Rakuten
// operations), and appends every accepted bet to the vote logs (VoteLog.h) that the betting
// history reads back. Also the account figures of both sides and the IPAT instant deposit.
//
// A vote ends at the first page that was not bought; earlier pages stay bought and logged. What
// happened is told by the result's state and message, for the screen to show:
//   Done          every page bought (or the service refused some bets, which are not logged);
//   Stopped       a page failed before anything of it was bought;
//   MaybeBought   a page got no clear answer to its vote (betgate kResultException: a time-out, a lost
//                 connection, an answer that is not a result): its bets may have been bought. The
//                 user must check IPAT's inquiry menu;
//   ResendWarning nothing was sent: the list repeats a bet bought in the last 24 hours or holds
//                 one that may have been bought (RecentVotes.h, shared by every program on the data
//                 folder). A send told resendConfirmed (the user saw the warning) goes through.
// A bought page whose log could not be written keeps its lines in a fallback file beside the log
// folder (or, when even that fails, in the result); logFailed and the message say where.
#include "betting/IpatGateway.h"
#include "betting/KaimeRecords.h"
#include "betting/TohyoRow.h"
#include "platform/DateTime.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace varnello {

class LinkComponent;
class TConfig;
class TErrorLog;

// One page's outcome.
struct TohyoKekkaWork {
    int32_t result = 0;
    int32_t konyuKingaku = 0;   // JRA: amount bought; NAR: the vote's third number
    int32_t zanKen = 0;         // JRA: remaining count; NAR: the second number
    int32_t zanBet = 0;         // JRA: remaining bets; NAR: 0
    int32_t konyuGendogaku = 0; // JRA: purchase limit; NAR: the first number
    std::string flags;          // one character per record, "0" bought (NAR: the vote's message)
};

// A record with the date of its race ("yyyymmdd"; empty: the year nearest to the vote date).
struct TohyoKaimeRecord {
    std::string record;
    std::string raceDate;
};

enum class TohyoSendState { Done, Stopped, MaybeBought, ResendWarning };

struct TohyoSendResult {
    TohyoSendState state = TohyoSendState::Done;
    int lastResult = 0;                     // code of the last page sent
    int pagesSent = 0;                      // pages bought
    int64_t amount = 0;                     // yen bought
    size_t betsBought = 0;                  // records logged as bought
    std::vector<std::string> boughtBets;    // readable texts of the bought records
    std::vector<std::string> uncertainBets; // MaybeBought / ResendWarning: the bets that may have been bought
    std::vector<std::string> repeatedBets;  // ResendWarning: bets bought in the last 24 hours
    bool logFailed = false;                 // a bought page did not reach the log folder
    std::vector<std::string> logFiles;      // files that received lines (fallbacks included)
    std::vector<std::string> unloggedLines; // lines no file could take
    std::string message;                    // for the screen (UTF-8, "\r\n" between lines)
};

// Figures of the NAR account.
struct NarZandaka {
    int32_t konyuGendogaku = 0, konyuKingaku = 0, haraimodoshiKingaku = 0, zandaka = 0;
};

class TTohyoKaime {
public:
    struct Services {
        TConfig* config = nullptr;       // codes, Rakuten values, ProgramDir
        TErrorLog* errorLog = nullptr;   // may be null
        IpatGateway* ipat = nullptr;     // may be null for NAR-only use
        LinkComponent* nvLink = nullptr; // may be null for JRA-only use
        // Shows the IPAT credential dialog; true when it was confirmed.
        std::function<bool()> askIpatCodes;
    };

    explicit TTohyoKaime(Services services);

    void SetAutoMode(bool on) { m_autoMode = on; }
    void SetNVLink(LinkComponent* link) { m_s.nvLink = link; }

    // The records of the selected rows whose stake is at least 100 yen, in row order, at most limit.
    static std::vector<TohyoKaimeRecord> JraRecords(const std::vector<TohyoRow>& rows, size_t limit = kTohyoLimitJra);
    static std::vector<TohyoKaimeRecord> NarRecords(const std::vector<TohyoRow>& rows, size_t limit = kTohyoLimitNar);

    TohyoSendResult SendJRA(const std::vector<TohyoKaimeRecord>& records, size_t limit, const Date& voteDate,
                            bool resendConfirmed = false);
    TohyoSendResult SendNAR(const std::vector<TohyoKaimeRecord>& records, size_t limit, const Date& voteDate,
                            bool resendConfirmed = false);

    // The IPAT figures; asks for the codes first when none are in use (kResultRefused when not given).
    int GetIpatZandaka(int32_t& konyuGendogaku, int32_t& konyuKingaku, int32_t& haraimodoshiKingaku, int32_t& zanKen,
                       int32_t& zanBet);
    int SokuPatNyukin();
    // The NAR figures: login, balance, logout.
    int GetNarZandaka(NarZandaka& out);

    const std::vector<TohyoKekkaWork>& Pages() const { return m_pages; }

    static constexpr size_t kPageSize = 50;

private:
    bool EnsureIpatCodes();
    IpatCodes Codes() const;
    int RakutenLogin();
    // Checks the records against the recent votes and marks them as under way; false (r filled as
    // ResendWarning) when they repeat a vote and the user has not confirmed.
    bool CheckRepeats(bool jra, const std::vector<TohyoKaimeRecord>& records, bool resendConfirmed, TohyoSendResult& r);
    // Settles the marks of records[first, last): flags "0" bought, the rest not.
    void Settle(bool jra, const std::vector<TohyoKaimeRecord>& records, size_t first, size_t last,
                const std::string& flags);
    // Writes the accepted records of a page to the log; fills the result's log fields.
    void LogPage(bool jra, const std::vector<TohyoKaimeRecord>& records, size_t first, const std::string& flags,
                 const Date& voteDate, TohyoSendResult& result);

    Services m_s;
    bool m_autoMode = false;
    std::vector<TohyoKekkaWork> m_pages;
    std::set<std::string> m_uncertain; // records of pages that may have been bought (also kept on disk)
};

// A readable text of a record: "12/13 中山 11R 馬連 03-07 100円".
std::string DescribeJraRecord(const std::string& record);
std::string DescribeNarRecord(const std::string& record);

} // namespace varnello
