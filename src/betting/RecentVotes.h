#pragma once
// The votes of the last hours, kept in "<data folder>/RecentVotes.txt" so that every program on
// the data folder (the voting screen, "ipat vote", "nar vote", a second copy of either) sees what
// the others sent:
//   Bought     a bet the service bought, with the moment of the vote; kept 24 hours;
//   Uncertain  a bet whose vote is under way or got no clear answer: it may have been bought. It
//              is marked before its page is sent and settled by the answer, so a program that dies
//              mid-vote leaves it marked. Kept until a vote the user confirmed settles it (at most
//              30 days, when its race is long over).
// A vote that repeats a bought bet of the last 24 hours (same race, bet and stake: the same
// record) or holds an uncertain one is not sent unless the user confirmed it after a warning.
//
// The file is ASCII with CR LF, one bet a line: "yyyymmddhhnnss,<J|N>,<B|U>,<record>". Every change
// is made under a lock of "RecentVotes.lock" beside it, on the file as it is then, and written
// atomically; a line that cannot be read is dropped at the next write.
#include "platform/DateTime.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnello {

class RecentVotes {
public:
    enum class Side : char { JRA = 'J', NAR = 'N' };
    enum class Mark : char { Bought = 'B', Uncertain = 'U' };
    struct Entry {
        DateTime when;
        Side side = Side::JRA;
        Mark mark = Mark::Bought;
        std::string record;
    };
    struct Check {
        std::vector<Entry> bought;    // records of the list bought in the last 24 hours
        std::vector<Entry> uncertain; // records of the list that may have been bought
        bool Repeats() const { return !bought.empty() || !uncertain.empty(); }
        bool stored = true; // the marks reached the file (else: error says why)
        std::string error;
    };

    explicit RecentVotes(std::filesystem::path programDir);

    // Under the lock: finds the records that repeat a vote; when none does, or confirmed, marks
    // every record Uncertain (the vote is about to leave; confirmed drops their older Uncertain
    // marks) and writes the file. A repeat without confirmed writes nothing.
    Check Reserve(Side side, const std::vector<std::string>& records, bool confirmed, const DateTime& now);

    // Settles records marked by Reserve: bought ones become Bought at now, the others (refused,
    // not sent, a page that failed before its vote) lose their mark. False when the file could not
    // be written (err says why).
    bool Settle(Side side, const std::vector<std::string>& bought, const std::vector<std::string>& notBought,
                const DateTime& now, std::string* err = nullptr);

    // What the file holds now (without the expired lines).
    std::vector<Entry> Entries(const DateTime& now) const;

    std::filesystem::path File() const { return m_dir / "RecentVotes.txt"; }

private:
    std::filesystem::path m_dir;
};

} // namespace varnello
