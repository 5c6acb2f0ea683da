#pragma once
// The index record: one fixed-width CP932 line per race of an index day file, 687 bytes (688 for
// the data-mining kinds, whose last byte is the mining data type). Positions are 1-based bytes.
//
//   1 year(4) 5 month(2) 7 day(2) 9 racecourse(2) 11 race number(2)   -> the 12-byte race key
//  13 start time "hhmm"(4) 17 runners(2) 19 track(1) 20 distance(4) 24 going(1) 25 east/west(1)
//  26 race short name(20, CP932) 46 grade(1)
//  47 18 runner entries of 7 bytes in rank order: horse(2) index value(3) finishing position(2)
// 173 refund flag per horse number 1-18 ("1" refunded)
// 191.. payout blocks per bet type (combination + payout in yen per 100 yen, 9 digits)
// 688 mining data type (MIN kinds only)
//
// IndexRecord is a view over the bytes (it does not own them). Every accessor is lenient: a field
// that is missing from a short line, or is not a number, reads as 0 (or empty text); nothing throws.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

constexpr size_t kIndexRecordLength = 687;
constexpr size_t kMiningIndexRecordLength = 688;
constexpr size_t kIndexKeyLength = 12;
constexpr int kIndexRunnerSlots = 18;
constexpr size_t kIndexRunnerPos = 47;
constexpr size_t kIndexRunnerWidth = 7;
constexpr size_t kIndexRefundPos = 173;

// The fields of the record, for every reader and writer: 1-based position and width in bytes.
namespace index_layout {
struct Field {
    size_t pos;
    size_t width;
};
inline constexpr Field kDate{1, 8}; // yyyymmdd
inline constexpr Field kYear{1, 4};
inline constexpr Field kMonth{5, 2};
inline constexpr Field kDay{7, 2};
inline constexpr Field kCourse{9, 2};
inline constexpr Field kRaceNumber{11, 2};
inline constexpr Field kStartTime{13, 4};
inline constexpr Field kRunners{17, 2};
inline constexpr Field kTrack{19, 1};
inline constexpr Field kDistance{20, 4};
inline constexpr Field kGoing{24, 1};
inline constexpr Field kEastWest{25, 1};
inline constexpr Field kRaceName{26, 20};
inline constexpr Field kGrade{46, 1};
// Within a runner entry (kIndexRunnerPos + (rank - 1) * kIndexRunnerWidth): 0-based offsets.
inline constexpr Field kEntryHorse{0, 2};
inline constexpr Field kEntryIndex{2, 3};
inline constexpr Field kEntryFinish{5, 2};

// The payouts of a bet type: slots of the combination (comboWidth digits) and the payout.
inline constexpr size_t kPayoutWidth = 9;
struct PayoutBlock {
    size_t pos;
    int slots;
    size_t comboWidth;
    constexpr size_t SlotWidth() const { return comboWidth + kPayoutWidth; }
};
// By bet type 1..8 (単勝, 複勝, 枠連, 馬連, ワイド, 馬単, ３連複, ３連単); entry 0 is empty.
inline constexpr PayoutBlock kPayoutBlocks[9] = {
    {0, 0, 0}, {191, 3, 2}, {224, 5, 2}, {279, 3, 2}, {345, 3, 4}, {384, 7, 4}, {475, 6, 4}, {553, 3, 6}, {598, 6, 6},
};
static_assert(kPayoutBlocks[8].pos + kPayoutBlocks[8].slots * kPayoutBlocks[8].SlotWidth() == kIndexRecordLength + 1);
} // namespace index_layout

struct IndexRunner {
    int horse = 0;  // horse number, 0 for an unused entry
    int index = 0;  // index value (mining kinds: the mining figure)
    int finish = 0; // finishing position, 0 when not run yet
};

struct IndexPayoutSlot {
    std::string_view combination; // 2 digits per horse (or bracket) number, "00..." when unused
    int64_t payout = 0;           // yen per 100-yen stake
    bool IsUsed() const;          // combination present and not all "0"
};

// The race key of a line (its first 12 bytes read as a number), or -1 when they are not 12 digits.
int64_t IndexRaceKey(std::string_view line);

class IndexRecord {
public:
    IndexRecord() = default;
    explicit IndexRecord(std::string_view bytes) : m_bytes(bytes) {}

    std::string_view Bytes() const { return m_bytes; }
    // 687 or 688 bytes with a 12-digit key: the shape the format prescribes.
    bool IsWellFormed() const;

    std::string_view KeyText() const;
    int64_t Key() const { return IndexRaceKey(m_bytes); }
    int Year() const;
    int Month() const;
    int Day() const;
    std::string_view CourseCode() const; // "05", "44"
    int Course() const;
    int RaceNumber() const;
    std::string_view StartTime() const; // "hhmm"
    int Runners() const;                // "頭数"
    std::string_view Track() const;     // "1" turf, "2" dirt, "3" steeplechase
    int Distance() const;
    std::string_view Going() const;    // "0".."4"
    std::string_view EastWest() const; // "1" east, "2" west, "3" local, "4" southern Kanto
    std::string_view RaceName() const; // 20 bytes CP932, blank padded
    std::string_view Grade() const;

    // Entry of rank 1..18 (entry 1 = rank 1).
    IndexRunner Runner(int rank) const;
    // Number of entries before the first one whose horse number is "00" (at most 18).
    int RunnerCount() const;
    // Rank (1..18) of the entry holding the horse number, 0 when none (searched up to RunnerCount).
    int RankOfHorse(int horse) const;
    // Index value of the horse, nullopt when it has no entry.
    std::optional<int> IndexOfHorse(int horse) const;
    // Refund flag of horse number 1..18.
    bool IsRefunded(int horse) const;

    // Payout slots by bet type 1..8 (単勝, 複勝, 枠連, 馬連, ワイド, 馬単, ３連複, ３連単).
    static int PayoutSlotCount(int betType);
    IndexPayoutSlot Payout(int betType, int slot) const; // slot 0-based

    // Mining data type (position 688): 1 前日, 2 当日, 3/7 直前; 0 when absent.
    int MiningDataType() const;

private:
    std::string_view m_bytes;
};

// The lines of an index day file (CP932, line ends removed, empty lines dropped); nullopt when the
// file is missing or cannot be read.
std::optional<std::vector<std::string>> ReadIndexDayFile(const std::filesystem::path& path);

// A cursor over the lines of one day file, for looking races up in ascending key order: Seek
// advances past smaller keys, stops on an equal key (found) or a larger one (not found, the
// cursor stays). Lines whose key is not 12 digits read as key -1 and are passed.
class IndexDayCursor {
public:
    IndexDayCursor() = default;
    explicit IndexDayCursor(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

    void Assign(std::vector<std::string> lines);
    void Clear();
    void Reset() { m_pos = 0; }
    bool Empty() const { return m_lines.empty(); }
    const std::vector<std::string>& Lines() const { return m_lines; }
    size_t Position() const { return m_pos; }

    // The line with the race key, or null.
    const std::string* Seek(int64_t key);

private:
    std::vector<std::string> m_lines;
    size_t m_pos = 0;
};

} // namespace varnello
