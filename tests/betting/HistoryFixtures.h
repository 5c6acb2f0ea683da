#pragma once
// Hand-made vote-log lines and payout records for the betting history tests.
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

// A payout record ("HR") of a race: every slot empty, no refunds, 16 runners. Every field is put
// at its published 1-based position, written out here and not taken from the program's layout, so
// that a wrong position in the program shows as a wrong payout.
class HrRecord {
public:
    HrRecord(const std::string& date, const std::string& course, int race, int registered = 16) : m_rec(717, '0') {
        Put(1, "HR");
        Put(3, "2");
        Put(4, date);                // creation date
        Put(12, date);               // race date 12-19
        Put(20, course);             // racecourse 20-21
        Put(22, "0105");             // meeting and day 22-25
        Put(26, Num(race, 2));       // race number 26-27
        Put(28, Num(registered, 2)); // registered runners 28-29
        Put(30, Num(registered, 2)); // starters 30-31
    }
    // Slot i (0-based) of a bet type's block: the combination digits, the payout per 100 yen and a
    // popularity.
    HrRecord& Pay(int betType, int slot, const std::string& combo, long payout) {
        const Block& b = kBlocks[betType];
        const size_t pos = b.pos + static_cast<size_t>(slot) * (b.combo + 9 + b.popularity);
        Put(pos, combo);
        Put(pos + b.combo, Num(payout, 9));
        Put(pos + b.combo + 9, Num(slot + 1, static_cast<int>(b.popularity)));
        return *this;
    }
    // Refund flags by bet type: 50 win, 51 place, 52 bracket quinella, 53 quinella, 54 wide,
    // 56 exacta, 57 trio, 58 trifecta.
    HrRecord& RefundFlag(int betType) {
        static constexpr size_t kFlagPos[9] = {0, 50, 51, 52, 53, 54, 56, 57, 58};
        Put(kFlagPos[betType], "1");
        return *this;
    }
    // Refunded horses: one flag per horse number from 59.
    HrRecord& Scratched(int horse) {
        Put(58 + static_cast<size_t>(horse), "1");
        return *this;
    }
    // Refunded brackets: one flag per bracket from 87; same-bracket pairs from 95.
    HrRecord& BracketRefund(int bracket) {
        Put(86 + static_cast<size_t>(bracket), "1");
        return *this;
    }
    HrRecord& SameBracketRefund(int bracket) {
        Put(94 + static_cast<size_t>(bracket), "1");
        return *this;
    }
    const std::string& Text() const { return m_rec; }

    // Slots per bet type 1..8.
    static int Slots(int betType) { return kBlocks[betType].slots; }

    static std::string Num(long v, int width) {
        char b[32];
        std::snprintf(b, sizeof b, "%0*ld", width, v);
        return b;
    }

private:
    // The payout blocks: first position, slots, combination digits (two per horse, one per
    // bracket), popularity digits; each slot holds the combination, the payout (9) and the
    // popularity.
    struct Block {
        size_t pos;
        int slots;
        size_t combo, popularity;
    };
    static constexpr Block kBlocks[9] = {
        {0, 0, 0, 0},   {103, 3, 2, 2}, // win
        {142, 5, 2, 2},                 // place
        {207, 3, 2, 2},                 // bracket quinella
        {246, 3, 4, 3},                 // quinella
        {294, 7, 4, 3},                 // wide
        {454, 6, 4, 3},                 // exacta
        {550, 3, 6, 3},                 // trio
        {604, 6, 6, 4},                 // trifecta, its last slot ending at 717
    };
    void Put(size_t pos, const std::string& s) { m_rec.replace(pos - 1, s.size(), s); }
    std::string m_rec;
};

// Writes the payout records of one day into db/<JRA|NAR>/HR/yyyy/mmdd.DAT of a program folder.
inline void WritePayoutDay(const std::filesystem::path& programDir, const std::string& date, bool jra,
                           const std::vector<HrRecord>& records) {
    std::string text;
    for (const HrRecord& r : records)
        text += r.Text() + "\r\n";
    WriteFile(programDir / "db" / (jra ? "JRA" : "NAR") / "HR" / date.substr(0, 4) / (date.substr(4, 4) + ".DAT"),
              text);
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
