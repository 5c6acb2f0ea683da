/*
 * Builds fixed-length test records by starting from a filled string and writing single fields at
 * set positions with SetField, so any field not set keeps the fill. LinkHead lays down the head
 * shared by every kind, and each Make function writes its own fields on top of it. Callers pass a
 * LinkRace for the race key and, for "RA", a RaceCard for the race details. Since unset fields
 * keep their fill, a test that needs more fields can patch the returned string.
 */
#pragma once
// Builders of the JV-Data records the work-file writers read ("RA", "SE", "HR", "WE", "DM", "TM"),
// for tests and benchmarks (header-only). Records are CP932 byte strings without CR LF, "0"
// filled (mining records blank filled) except for the fields set here.
#include "platform/RecordFields.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnello::test {

struct LinkRace {
    std::string date = "20261212"; // yyyymmdd
    std::string course = "05";
    int race = 1;
};

// The date is written into two head fields (at 4 and 12) and "0102" is a fixed value at 22. Only
// the kind, data kind, course and race vary. "WE" records leave the race-number field at the fill.
inline std::string LinkHead(std::string_view kind, char dataKind, const LinkRace& r, size_t length, char fill = '0') {
    std::string rec(length, fill);
    SetField(rec, 1, 2, kind);
    rec[2] = dataKind;
    SetField(rec, 4, 8, r.date);
    SetField(rec, 12, 8, r.date);
    SetField(rec, 20, 2, r.course);
    SetField(rec, 22, 4, "0102");
    if (kind != "WE") SetField(rec, 26, 2, ZeroPad(r.race, 2));
    return rec;
}

struct RaceCard {
    std::string start = "1540";
    int runners = 16;
    int trackCode = 11; // 10-22 turf, 23-29 dirt, 51-59 steeplechase
    int distance = 2000;
    int turfGoing = 1;
    int dirtGoing = 2;
    std::string name = "TESTRACE"; // CP932, up to 20 bytes
    char grade = 'A';
    char dataKind = '7';
};

inline std::string MakeLinkRA(const LinkRace& r, const RaceCard& c = {}) {
    std::string rec = LinkHead("RA", c.dataKind, r, 1270);
    // The name is padded with blanks to its 20-byte field, and a longer name is cut to 20 bytes.
    // rec[614] is one byte written directly.
    std::string name = c.name;
    name.resize(20, ' ');
    SetField(rec, 573, 20, name);
    rec[614] = c.grade;
    SetField(rec, 698, 4, ZeroPad(c.distance, 4));
    SetField(rec, 706, 2, ZeroPad(c.trackCode, 2));
    SetField(rec, 874, 4, c.start);
    SetField(rec, 882, 2, ZeroPad(c.runners, 2));
    SetField(rec, 889, 1, ZeroPad(c.turfGoing, 1));
    SetField(rec, 890, 1, ZeroPad(c.dirtGoing, 1));
    return rec;
}

inline std::string MakeLinkSE(const LinkRace& r, int horse, int finish, int64_t registration = 2019100001) {
    std::string rec = LinkHead("SE", '7', r, 553);
    SetField(rec, 29, 2, ZeroPad(horse, 2));
    SetField(rec, 31, 10, ZeroPad(registration, 10));
    SetField(rec, 335, 2, ZeroPad(finish, 2));
    return rec;
}

// Payout slots: bet type 1..8 -> (combination digits, payout yen).
struct PayoutEntry {
    int betType;
    int slot; // 0-based
    std::string combination;
    int64_t yen;
};

inline std::string MakeLinkHR(const LinkRace& r, const std::vector<PayoutEntry>& payouts,
                              std::string_view refunds = "000000000000000000") {
    // The refund field is written first, and every other field keeps the "0" fill. Each entry's
    // place comes from the block row for its bet type (row 0 unused). A slot is combination bytes
    // plus 9 payout bytes plus popularity bytes wide, so bet type 4, slot 2 lands at 246 + 2 * (4
    // + 9 + 3) = 278. Popularity is always written as 1.
    std::string rec = LinkHead("HR", '2', r, 717);
    SetField(rec, 59, 18, refunds);
    struct Block {
        size_t pos, combo, popularity;
    };
    static constexpr Block blocks[9] = {{0, 0, 0},   {103, 2, 2}, {142, 2, 2}, {207, 2, 2}, {246, 4, 3},
                                        {294, 4, 3}, {454, 4, 3}, {550, 6, 3}, {604, 6, 4}};
    for (const PayoutEntry& p : payouts) {
        const Block& b = blocks[p.betType];
        const size_t pos = b.pos + static_cast<size_t>(p.slot) * (b.combo + 9 + b.popularity);
        SetField(rec, pos, b.combo, p.combination);
        SetField(rec, pos + b.combo, 9, ZeroPad(p.yen, 9));
        SetField(rec, pos + b.combo + 9, b.popularity, ZeroPad(1, b.popularity));
    }
    return rec;
}

inline std::string MakeLinkWE(const LinkRace& r, char change, int turfGoing, int dirtGoing) {
    std::string rec = LinkHead("WE", '1', r, 40);
    rec[33] = change;
    SetField(rec, 36, 1, ZeroPad(turfGoing, 1));
    SetField(rec, 37, 1, ZeroPad(dirtGoing, 1));
    return rec;
}

// Time-type mining: (horse, forecast "mssHH" as a number, e.g. 13456 for 1:34.56).
inline std::string MakeLinkDM(const LinkRace& r, char dataKind, const std::vector<std::pair<int, int>>& times) {
    std::string rec = LinkHead("DM", dataKind, r, 301, ' ');
    // Entries start at 32 and are 15 bytes each: horse (2), time (5) and a fixed eight-digit tail.
    // The record is blank filled, so unused entries stay blank.
    size_t pos = 32;
    for (const auto& [horse, time] : times) {
        SetField(rec, pos, 2, ZeroPad(horse, 2));
        SetField(rec, pos + 2, 5, ZeroPad(time, 5));
        SetField(rec, pos + 7, 8, "00400050");
        pos += 15;
    }
    return rec;
}

// Match-type mining: (horse, score).
inline std::string MakeLinkTM(const LinkRace& r, char dataKind, const std::vector<std::pair<int, int>>& scores) {
    std::string rec = LinkHead("TM", dataKind, r, 139, ' ');
    // As for DM, but each entry is 6 bytes: horse and a 4-digit score.
    size_t pos = 32;
    for (const auto& [horse, score] : scores) {
        SetField(rec, pos, 2, ZeroPad(horse, 2));
        SetField(rec, pos + 2, 4, ZeroPad(score, 4));
        pos += 6;
    }
    return rec;
}

} // namespace varnello::test
