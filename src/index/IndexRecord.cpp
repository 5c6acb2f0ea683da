/*
 * Reads the fields of fixed-width index records by 1-based position and looks races up in a day
 * file's lines by key. Numeric fields go through Digits, which yields 0 for anything short or not
 * all digits; text fields go through Field, which yields shortened or empty text. The day cursor
 * keeps one position across Seek calls, so lookups must come in ascending key order or follow
 * Reset or Assign.
 */
#include "index/IndexRecord.h"

#include "platform/FileIo.h"

namespace varnello {

namespace {

// Digits-only field as a number; 0 when missing, short or not digits.
int64_t Digits(std::string_view record, size_t pos, size_t len) {
    // pos 0, a field reaching past the end or any non-digit (" 12", "1-2") reads as 0.
    if (pos == 0 || pos - 1 + len > record.size()) return 0;
    int64_t v = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = record[pos - 1 + i];
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string_view Field(std::string_view record, size_t pos, size_t len) {
    // Unlike Digits, a field cut off by the end comes back shortened: a 30-byte line gives 5 bytes
    // of the 20-byte race name at 26.
    if (pos == 0 || pos > record.size()) return {};
    return record.substr(pos - 1, len);
}

int64_t Digits(std::string_view record, index_layout::Field f) {
    return Digits(record, f.pos, f.width);
}
std::string_view Field(std::string_view record, index_layout::Field f) {
    return Field(record, f.pos, f.width);
}

} // namespace

bool IndexPayoutSlot::IsUsed() const {
    // A combination of only '0' and blanks is an unused slot.
    if (combination.empty()) return false;
    for (char c : combination)
        if (c != '0' && c != ' ') return true;
    return false;
}

int64_t IndexRaceKey(std::string_view line) {
    // 12 digits fit in int64, and with the fixed width numeric order equals text order;
    // "202501050611" reads 202501050611.
    if (line.size() < kIndexKeyLength) return -1;
    int64_t v = 0;
    for (size_t i = 0; i < kIndexKeyLength; ++i) {
        char c = line[i];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool IndexRecord::IsWellFormed() const {
    return (m_bytes.size() == kIndexRecordLength || m_bytes.size() == kMiningIndexRecordLength) && Key() >= 0;
}

std::string_view IndexRecord::KeyText() const {
    return Field(m_bytes, 1, kIndexKeyLength);
}
int IndexRecord::Year() const {
    return static_cast<int>(Digits(m_bytes, index_layout::kYear));
}
int IndexRecord::Month() const {
    return static_cast<int>(Digits(m_bytes, index_layout::kMonth));
}
int IndexRecord::Day() const {
    return static_cast<int>(Digits(m_bytes, index_layout::kDay));
}
std::string_view IndexRecord::CourseCode() const {
    return Field(m_bytes, index_layout::kCourse);
}
int IndexRecord::Course() const {
    return static_cast<int>(Digits(m_bytes, index_layout::kCourse));
}
int IndexRecord::RaceNumber() const {
    return static_cast<int>(Digits(m_bytes, index_layout::kRaceNumber));
}
std::string_view IndexRecord::StartTime() const {
    return Field(m_bytes, index_layout::kStartTime);
}
int IndexRecord::Runners() const {
    return static_cast<int>(Digits(m_bytes, index_layout::kRunners));
}
std::string_view IndexRecord::Track() const {
    return Field(m_bytes, index_layout::kTrack);
}
int IndexRecord::Distance() const {
    return static_cast<int>(Digits(m_bytes, index_layout::kDistance));
}
std::string_view IndexRecord::Going() const {
    return Field(m_bytes, index_layout::kGoing);
}
std::string_view IndexRecord::EastWest() const {
    return Field(m_bytes, index_layout::kEastWest);
}
std::string_view IndexRecord::RaceName() const {
    return Field(m_bytes, index_layout::kRaceName);
}
std::string_view IndexRecord::Grade() const {
    return Field(m_bytes, index_layout::kGrade);
}

IndexRunner IndexRecord::Runner(int rank) const {
    if (rank < 1 || rank > kIndexRunnerSlots) return {};
    namespace il = index_layout;
    // pos is 1-based and the entry offsets 0-based, so rank 2's index value starts at 47 + 7 + 2 =
    // 56.
    const size_t pos = kIndexRunnerPos + static_cast<size_t>(rank - 1) * kIndexRunnerWidth;
    return {static_cast<int>(Digits(m_bytes, pos + il::kEntryHorse.pos, il::kEntryHorse.width)),
            static_cast<int>(Digits(m_bytes, pos + il::kEntryIndex.pos, il::kEntryIndex.width)),
            static_cast<int>(Digits(m_bytes, pos + il::kEntryFinish.pos, il::kEntryFinish.width))};
}

int IndexRecord::RunnerCount() const {
    int n = 0;
    // Counting stops at the first gap, so filled entries after a "00" are not counted.
    while (n < kIndexRunnerSlots) {
        size_t pos = kIndexRunnerPos + static_cast<size_t>(n) * kIndexRunnerWidth;
        std::string_view horse = Field(m_bytes, pos, 2);
        // A missing entry (short line) ends the list like "00".
        if (horse.size() < 2 || horse == "00") break;
        ++n;
    }
    return n;
}

int IndexRecord::RankOfHorse(int horse) const {
    if (horse <= 0) return 0;
    const int n = RunnerCount();
    // Only ranks up to RunnerCount are searched, so a horse after a "00" entry gives 0.
    for (int rank = 1; rank <= n; ++rank)
        if (Runner(rank).horse == horse) return rank;
    return 0;
}

std::optional<int> IndexRecord::IndexOfHorse(int horse) const {
    int rank = RankOfHorse(horse);
    if (rank == 0) return std::nullopt;
    return Runner(rank).index;
}

bool IndexRecord::IsRefunded(int horse) const {
    // Byte 173 + horse - 1; a record too short to hold it reads as not refunded.
    if (horse < 1 || horse > 18) return false;
    std::string_view f = Field(m_bytes, kIndexRefundPos + static_cast<size_t>(horse - 1), 1);
    return f == "1";
}

int IndexRecord::PayoutSlotCount(int betType) {
    if (betType < 1 || betType > 8) return 0;
    return index_layout::kPayoutBlocks[betType].slots;
}

IndexPayoutSlot IndexRecord::Payout(int betType, int slot) const {
    // PayoutSlotCount rejects bet types outside 1..8, so the empty block 0 is never used. Bet type
    // 2 slot 1 starts at 224 + 1 * 11 = 235: combination 235-236, payout 237-245.
    if (slot < 0 || slot >= PayoutSlotCount(betType)) return {};
    const index_layout::PayoutBlock& b = index_layout::kPayoutBlocks[betType];
    const size_t pos = b.pos + static_cast<size_t>(slot) * b.SlotWidth();
    return {Field(m_bytes, pos, b.comboWidth), Digits(m_bytes, pos + b.comboWidth, index_layout::kPayoutWidth)};
}

int IndexRecord::MiningDataType() const {
    // Only 688-byte mining records hold this byte; a 687-byte record reads 0.
    return static_cast<int>(Digits(m_bytes, kMiningIndexRecordLength, 1));
}

std::optional<std::vector<std::string>> ReadIndexDayFile(const std::filesystem::path& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    std::vector<std::string> lines = SplitLines(*bytes);
    // Empty lines are dropped, so cursor positions count only non-empty lines.
    std::erase_if(lines, [](const std::string& l) { return l.empty(); });
    return lines;
}

void IndexDayCursor::Assign(std::vector<std::string> lines) {
    m_lines = std::move(lines);
    m_pos = 0;
}

void IndexDayCursor::Clear() {
    m_lines.clear();
    m_pos = 0;
}

const std::string* IndexDayCursor::Seek(int64_t key) {
    // The cursor only moves forward: after a miss it stays on the larger key so a later, larger
    // Seek resumes there, and a key already passed is not found until Reset. Lines keyed -1 sort
    // below every real key and are passed.
    while (m_pos < m_lines.size()) {
        int64_t k = IndexRaceKey(m_lines[m_pos]);
        if (k > key) return nullptr;
        if (k == key) return &m_lines[m_pos];
        ++m_pos;
    }
    return nullptr;
}

} // namespace varnello
