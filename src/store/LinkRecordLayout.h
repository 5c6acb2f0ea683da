#pragma once
// The JV-Data record layouts the work-file writers read, in one place for every reader and writer:
// race details "RA", runner "SE", weather and going "WE", and the data-mining records "DM" (time
// type) and "TM" (match type). The payout record "HR" and the odds records are in
// OddsRecordLayout.h, with the common head (kind, data kind, creation date, race key) every race
// record starts with. Positions are 1-based byte positions in the record without its CR LF; widths
// are in bytes.
#include "store/OddsRecordLayout.h"

namespace varnello::layout {

namespace ra {
inline constexpr size_t kLength = 1270;
inline constexpr Field kShortName{573, 20}; // CP932, blank padded
inline constexpr Field kGrade{615, 1};
inline constexpr Field kDistance{698, 4}; // metres
inline constexpr Field kTrackCode{706, 2};
inline constexpr Field kStartTime{874, 4};  // "hhmm"
inline constexpr Field kRegistered{882, 2}; // registered runners
inline constexpr Field kTurfGoing{889, 1};
inline constexpr Field kDirtGoing{890, 1};
} // namespace ra

namespace se {
inline constexpr size_t kLength = 553;
inline constexpr Field kBracket{28, 1};
inline constexpr Field kHorse{29, 2};         // horse number
inline constexpr Field kRegistration{31, 10}; // horse registration number
inline constexpr Field kFinish{335, 2};       // final finishing position, "00" when not run yet
} // namespace se

// "WE" has no race number: its head ends with the racecourse day at 24-25.
namespace we {
inline constexpr size_t kLength = 40;
inline constexpr Field kAnnounced{26, 8}; // mmddhhmm
inline constexpr Field kChangeKind{34, 1};
inline constexpr Field kWeather{35, 1};
inline constexpr Field kTurfGoing{36, 1};
inline constexpr Field kDirtGoing{37, 1};
} // namespace we

// The mining records: 18 entries from kEntriesPos, each starting with the horse number (2).
namespace dm {
inline constexpr size_t kLength = 301;
inline constexpr Field kCreatedTime{28, 4}; // hhmm
inline constexpr size_t kEntriesPos = 32;
inline constexpr size_t kEntryWidth = 15; // horse 2, forecast time 5 (m ss hh), error margins 8
inline constexpr Field kEntryTime{2, 5};  // offset within the entry
} // namespace dm

namespace tm {
inline constexpr size_t kLength = 139;
inline constexpr Field kCreatedTime{28, 4};
inline constexpr size_t kEntriesPos = 32;
inline constexpr size_t kEntryWidth = 6;  // horse 2, score 4
inline constexpr Field kEntryScore{2, 4}; // offset within the entry
} // namespace tm

inline constexpr int kMiningEntries = 18;
static_assert(dm::kEntriesPos + kMiningEntries * dm::kEntryWidth - 1 == dm::kLength);
static_assert(tm::kEntriesPos + kMiningEntries * tm::kEntryWidth - 1 == tm::kLength);

} // namespace varnello::layout
