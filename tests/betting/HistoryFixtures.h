#pragma once
// Hand-made vote-log lines and payout records for the betting history tests.
#include "store/OddsRecordLayout.h"
#include "support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace varnello::test {

// An 18-character mask with the given numbers set.
inline std::string Mask(std::initializer_list<int> numbers) {
    std::string m(18, '0');
    for (int n : numbers)
        m[static_cast<size_t>(n - 1)] = '1';
    return m;
}

inline std::string Masks(std::initializer_list<int> m1, std::initializer_list<int> m2 = {},
                         std::initializer_list<int> m3 = {}) {
    return Mask(m1) + Mask(m2) + Mask(m3);
}

// A JRA (or NAR with tag "NARGATELOG001") vote-log line of fifteen fields.
struct VoteLine {
    std::string tag = "BETGATELOG001";
    std::string voted = "20261212";
    std::string time = "10:15";
    std::string date = "20261213";
    std::string course = "06";
    std::string race = "11";
    int type = 4;
    std::string form = "2";
    std::string masks;
    std::string multi = "0";
    int units = 1;
    std::string Text() const {
        char u[8];
        std::snprintf(u, sizeof u, "%05d", units);
        return tag + "," + voted + ",0000," + time + ",00," + date + "," + course + "," + race + "," +
               std::to_string(type) + "," + form + "," + masks + "," + multi + "," + u + ",abc*****,1";
    }
};

// A payout record of a race: every slot empty, no refunds, 16 runners.
class HrRecord {
public:
    HrRecord(const std::string& date, const std::string& course, int race, int registered = 16)
        : m_rec(layout::hr::kLength, '0') {
        Put(1, "HR");
        Put(3, "2");
        Put(4, date);
        Put(12, date);
        Put(20, course);
        Put(22, "0105");
        Put(26, Num(race, 2));
        Put(28, Num(registered, 2));
        Put(30, Num(registered, 2));
    }
    // Slot i (0-based) of a bet type's block: the combination digits and the payout per 100 yen.
    HrRecord& Pay(int betType, int slot, const std::string& combo, long payout) {
        const layout::PayoutBlock* blocks[] = {nullptr,
                                               &layout::hr::kWin,
                                               &layout::hr::kPlace,
                                               &layout::hr::kBracket,
                                               &layout::hr::kQuinella,
                                               &layout::hr::kWide,
                                               &layout::hr::kExacta,
                                               &layout::hr::kTrio,
                                               &layout::hr::kTrifecta};
        const layout::PayoutBlock& b = *blocks[betType];
        const size_t pos = b.pos + static_cast<size_t>(slot) * b.SlotWidth();
        Put(pos, combo);
        Put(pos + b.comboWidth, Num(payout, 9));
        return *this;
    }
    HrRecord& RefundFlag(int betType) {
        Put(betType <= 5 ? 49 + static_cast<size_t>(betType) : 50 + static_cast<size_t>(betType), "1");
        return *this;
    }
    HrRecord& Scratched(int horse) {
        Put(layout::hr::kScratchedFlagBase + static_cast<size_t>(horse), "1");
        return *this;
    }
    HrRecord& BracketRefund(int bracket) {
        Put(86 + static_cast<size_t>(bracket), "1");
        return *this;
    }
    HrRecord& SameBracketRefund(int bracket) {
        Put(94 + static_cast<size_t>(bracket), "1");
        return *this;
    }
    const std::string& Text() const { return m_rec; }

    static std::string Num(long v, int width) {
        char b[32];
        std::snprintf(b, sizeof b, "%0*ld", width, v);
        return b;
    }

private:
    void Put(size_t pos, const std::string& s) { m_rec.replace(pos - 1, s.size(), s); }
    std::string m_rec;
};

// Writes the payout records of one day into db/<JRA|NAR>/HR/yyyy/mmdd.DAT of a program folder.
inline void WritePayoutDay(const std::filesystem::path& programDir, const std::string& date, bool jra,
                           const std::vector<HrRecord>& records) {
    std::string text;
    for (const HrRecord& r : records)
        text += r.Text() + "\r\n";
    WriteFile(programDir / "db" / (jra ? "JRA" : "NAR") / "HR" / date.substr(0, 4) / (date.substr(4, 4) + ".DAT"), text);
}

// Writes a vote log of lines into TohyoLog.
inline void WriteVoteLog(const std::filesystem::path& programDir, const std::string& name,
                         const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    WriteFile(programDir / "TohyoLog" / name, text);
}

} // namespace varnello::test
