#pragma once
// Every record layout the demo data writes, in one place: the index record of the index day files,
// the JV-Data records served by the link folders and kept in the odds and payout tables (RA, SE,
// HR, WE, O1-O6, OA, DM, TM) and the product files. Records are CP932 byte
// strings without their CR LF; positions in the comments are 1-based byte positions.
#include "DemoModel.h"
#include "index/IndexRecord.h"
#include "store/LinkRecordLayout.h"

#include <string>
#include <vector>

namespace varnello::demo {

// Record lengths without CR LF (the index record's is kIndexRecordLength).
constexpr size_t kRaLength = layout::ra::kLength;
constexpr size_t kSeLength = layout::se::kLength;
constexpr size_t kHrLength = layout::hr::kLength;
constexpr size_t kWeLength = layout::we::kLength;
constexpr size_t kO1Length = layout::o1::kLength;
constexpr size_t kO2Length = layout::o2::kLength;
constexpr size_t kO3Length = layout::o3::kLength;
constexpr size_t kO4Length = layout::o4::kLength;
constexpr size_t kO5Length = layout::o5::kLength;
constexpr size_t kO6Length = layout::o6::kLength;
constexpr size_t kOaLength = layout::oa::kLength;
constexpr size_t kDmLength = layout::dm::kLength;
constexpr size_t kTmLength = layout::tm::kLength;

// Index record of one race for index kind k (0 NKN, 1 ABV, 2 HIT).
void AppendIndexRecord(std::string& out, const RaceData& race, int kind);

// JV-Data records of a race. Results and payouts are the race's when it is settled; a race not run
// yet gets the data kinds of a card and early odds, created the day before.
void AppendRa(std::string& out, const RaceData& race);
void AppendSe(std::string& out, const RaceData& race, const Runner& runner);
void AppendHr(std::string& out, const RaceData& race);
// Weather and going of a course day (first announcement, in the morning).
void AppendWe(std::string& out, const CourseDay& day);
// The stage of the odds a record carries: intermediate odds during the sale (data kind 1, with
// their announcement time), final odds after the close (3) and confirmed odds after the race (4),
// both with the announcement "00000000". Current: the odds the tables keep, confirmed for a race
// run, the early odds of the evening before for a race not run yet.
enum class OddsStage { Current, Intermediate, Final, Confirmed };

// Odds records "O1" to "O6" (kind 1-6) and the NAR bracket exacta "OA" (kind 7). Every block keeps
// a slot for each combination of a full field; the combinations the race lacks stay blank.
void AppendOdds(std::string& out, RaceData& race, int kind, OddsStage stage = OddsStage::Current);
// Data-mining records: data kind 1 前日, 2 当日, 3 直前.
void AppendDm(std::string& out, const RaceData& race, char dataKind);
void AppendTm(std::string& out, const RaceData& race, char dataKind);

// Product file lines (comma text, CP932) of the JRA ("itemjra.dat") and NAR ("itemnan.dat") lists.
std::vector<std::string> ProductLines(Side side);
// Kind codes in product-file order.
const char* KindCode(Side side, int kind);

} // namespace varnello::demo
