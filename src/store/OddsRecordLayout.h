#pragma once
// The JV-Data record layouts of the odds and payout tables, in one place for every reader and
// writer: the payout record "HR", the odds records "O1" to "O6" and the NAR bracket exacta "OA".
// Positions are 1-based byte positions in the record without its CR LF; widths are in bytes. Every
// record starts with the common head below.
#include <cstddef>
#include <string_view>

namespace varnello::layout {

struct Field {
    size_t pos;
    size_t width;
};

// Common head of the race records.
inline constexpr Field kKind{1, 2}; // "HR", "O1", ...
// Odds data kinds: "1" intermediate, "2" last of the pre-day sale, "3" final after the close, "4"
// confirmed, "5" confirmed on Monday, "9" race cancelled, "0" record deleted.
inline constexpr Field kDataKind{3, 1};
inline constexpr Field kCreated{4, 8};   // creation date yyyymmdd
inline constexpr Field kRaceDate{12, 8}; // yyyymmdd (year 12-15, month and day 16-19)
inline constexpr Field kCourse{20, 2};   // racecourse code
inline constexpr Field kKai{22, 2};
inline constexpr Field kNichi{24, 2};
inline constexpr Field kRaceNumber{26, 2};
inline constexpr Field kAnnounced{28, 8};  // odds: announcement mmddhhmm, "00000000" unless intermediate
inline constexpr Field kRegistered{36, 2}; // odds: registered runners
inline constexpr Field kStarters{38, 2};   // odds: starters

// A block of odds entries: entries of width bytes from pos; each entry is the combination
// (comboWidth digits: two per horse, one per bracket), the odds in tenths (oddsWidth digits; the
// lowest and then the highest for place and wide) and the popularity (popularityWidth digits).
// The pool's vote total (11 digits) follows at totalPos.
struct OddsBlock {
    size_t pos;
    int entries;
    size_t comboWidth;
    size_t oddsWidth;
    bool range;
    size_t popularityWidth;
    size_t totalPos;
    constexpr size_t EntryWidth() const { return comboWidth + oddsWidth * (range ? 2 : 1) + popularityWidth; }
};
inline constexpr size_t kVoteTotalWidth = 11;

namespace o1 {
inline constexpr size_t kLength = 960;
inline constexpr size_t kWinSoldPos = 40; // "7": sold
inline constexpr size_t kPlaceSoldPos = 41;
inline constexpr size_t kBracketSoldPos = 42;
inline constexpr size_t kPlacePayCountPos = 43; // 1 digit: places paid
inline constexpr OddsBlock kWin{44, 28, 2, 4, false, 2, 928};
inline constexpr OddsBlock kPlace{268, 28, 2, 4, true, 2, 939};
inline constexpr OddsBlock kBracket{604, 36, 2, 5, false, 2, 950};
} // namespace o1

// "O2" to "O6" and "OA": the sale flag at 40, one block from 41.
inline constexpr size_t kSoldPos = 40;
namespace o2 { // quinella
inline constexpr size_t kLength = 2040;
inline constexpr OddsBlock kBlock{41, 153, 4, 6, false, 3, 2030};
} // namespace o2
namespace o3 { // wide
inline constexpr size_t kLength = 2652;
inline constexpr OddsBlock kBlock{41, 153, 4, 5, true, 3, 2642};
} // namespace o3
namespace o4 { // exacta
inline constexpr size_t kLength = 4029;
inline constexpr OddsBlock kBlock{41, 306, 4, 6, false, 3, 4019};
} // namespace o4
namespace o5 { // trio
inline constexpr size_t kLength = 12291;
inline constexpr OddsBlock kBlock{41, 816, 6, 6, false, 3, 12281};
} // namespace o5
namespace o6 { // trifecta
inline constexpr size_t kLength = 83283;
inline constexpr OddsBlock kBlock{41, 4896, 6, 7, false, 4, 83273};
} // namespace o6
// NAR bracket exacta. No public definition of this record is known; its layout is derived from the
// record's own length: 64 entries (every ordered pair of brackets 1-8, "11" to "88", same bracket
// included) of 10 bytes from 41 (brackets 1 + 1, odds 6 as for the other exacta pools, popularity
// 2) reach the vote total at 681, which ends the 691-byte record.
namespace oa {
inline constexpr size_t kLength = 691;
inline constexpr OddsBlock kBlock{41, 64, 2, 6, false, 2, 681};
} // namespace oa

// Payouts: slots of the combination (comboWidth digits), the payout per 100 yen (9 digits) and the
// popularity (popularityWidth digits).
struct PayoutBlock {
    size_t pos;
    int slots;
    size_t comboWidth;
    size_t popularityWidth;
    constexpr size_t SlotWidth() const { return comboWidth + 9 + popularityWidth; }
};

namespace hr {
inline constexpr size_t kLength = 717;
inline constexpr Field kRegistered{28, 2};
inline constexpr Field kStarters{30, 2};
inline constexpr Field kRefundFlags{50, 9};      // per bet type, "1": refunds
inline constexpr size_t kScratchedFlagBase = 58; // horse h at kScratchedFlagBase + h
inline constexpr PayoutBlock kWin{103, 3, 2, 2};
inline constexpr PayoutBlock kPlace{142, 5, 2, 2};
inline constexpr PayoutBlock kBracket{207, 3, 2, 2};
inline constexpr PayoutBlock kQuinella{246, 3, 4, 3};
inline constexpr PayoutBlock kWide{294, 7, 4, 3};
inline constexpr PayoutBlock kExacta{454, 6, 4, 3};
inline constexpr PayoutBlock kTrio{550, 3, 6, 3};
inline constexpr PayoutBlock kTrifecta{604, 6, 6, 4};
} // namespace hr

// NAR multi-race bets ("WF"), kept in a table of their own.
namespace wf {
inline constexpr size_t kLength = 7213;
}

// Stored line length of a record kind, 0 for kinds without a table.
constexpr size_t RecordLength(std::string_view kind) {
    if (kind == "HR") return hr::kLength;
    if (kind == "O1") return o1::kLength;
    if (kind == "O2") return o2::kLength;
    if (kind == "O3") return o3::kLength;
    if (kind == "O4") return o4::kLength;
    if (kind == "O5") return o5::kLength;
    if (kind == "O6") return o6::kLength;
    if (kind == "OA") return oa::kLength;
    if (kind == "WF") return wf::kLength;
    return 0;
}

// The blocks check themselves: each record ends with its last vote total.
static_assert(o2::kBlock.pos + o2::kBlock.entries * o2::kBlock.EntryWidth() == o2::kBlock.totalPos);
static_assert(o3::kBlock.pos + o3::kBlock.entries * o3::kBlock.EntryWidth() == o3::kBlock.totalPos);
static_assert(o4::kBlock.pos + o4::kBlock.entries * o4::kBlock.EntryWidth() == o4::kBlock.totalPos);
static_assert(o5::kBlock.pos + o5::kBlock.entries * o5::kBlock.EntryWidth() == o5::kBlock.totalPos);
static_assert(o6::kBlock.pos + o6::kBlock.entries * o6::kBlock.EntryWidth() == o6::kBlock.totalPos);
static_assert(oa::kBlock.pos + oa::kBlock.entries * oa::kBlock.EntryWidth() == oa::kBlock.totalPos);
static_assert(o6::kBlock.totalPos + kVoteTotalWidth - 1 == o6::kLength);
static_assert(o1::kWin.pos + o1::kWin.entries * o1::kWin.EntryWidth() == o1::kPlace.pos);
static_assert(o1::kPlace.pos + o1::kPlace.entries * o1::kPlace.EntryWidth() == o1::kBracket.pos);
static_assert(o1::kBracket.totalPos + kVoteTotalWidth - 1 == o1::kLength);
static_assert(oa::kBlock.totalPos + kVoteTotalWidth - 1 == oa::kLength);
static_assert(hr::kTrifecta.pos + hr::kTrifecta.slots * hr::kTrifecta.SlotWidth() - 1 == hr::kLength);

} // namespace varnello::layout
