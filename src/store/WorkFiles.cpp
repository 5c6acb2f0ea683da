/*
 * Keeps the program's own index day files. It maps a work kind and a race date to a folder path
 * and a record length, screens incoming link records, and writes their fields into fixed-width
 * work records. TWorkFile loads one day file into a vector of lines at Open. Callers then find,
 * append or list records by key and edit them through pointers. At Close it sorts the records if
 * any were appended and writes the CR LF text only when it differs from the bytes read; Close and
 * Discard both reset the open state. The Apply functions overwrite positions in a work string
 * through Put, which skips any write that would run past the string's end.
 */
#include "store/WorkFiles.h"

#include "frame/CodeTables.h"
#include "index/IndexRecord.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "store/LinkRecordLayout.h"

#include <algorithm>

namespace varnello {

namespace {

// An empty field counts as not digits, so a missing date or key never passes.
bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns false so a check can refuse with its reason in one statement; why may be null.
bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Lets callers pass a layout field constant instead of a position and width; positions are
// 1-based, as the date slicing below shows.
std::string_view FieldAt(std::string_view record, layout::Field field) {
    return varnello::FieldAt(record, field.pos, field.width);
}

} // namespace

std::string_view WorkKindCode(WorkKind kind) {
    switch (kind) {
    case WorkKind::MinTim:
        return "MINTIM";
    case WorkKind::MinOpp:
        return "MINOPP";
    case WorkKind::NknJra:
        return "NKNJRA";
    case WorkKind::NknNan:
        return "NKNNAN";
    }
    // Reached only for a value outside the four enumerators; the empty code then gives a file name
    // starting with "/".
    return "";
}

bool IsMiningKind(WorkKind kind) {
    return kind == WorkKind::MinTim || kind == WorkKind::MinOpp;
}

size_t WorkRecordLength(WorkKind kind) {
    return IsMiningKind(kind) ? kMiningIndexRecordLength : kIndexRecordLength;
}

// The year folder is bytes 1-4 of raceDate and the file name is bytes 5-8, so the date must be
// yyyymmdd.
std::string WorkDayFileName(WorkKind kind, std::string_view raceDate) {
    std::string name(WorkKindCode(kind));
    name += '/';
    name += FieldAt(raceDate, 1, 4);
    name += '/';
    name += FieldAt(raceDate, 5, 4);
    name += ".DAT";
    return name;
}

// The 0 for an unknown kind is what CheckLinkRecord turns into its "unknown record kind" refusal.
size_t LinkRecordLength(std::string_view kind) {
    if (kind == "RA") return layout::ra::kLength;
    if (kind == "SE") return layout::se::kLength;
    if (kind == "HR") return layout::hr::kLength;
    if (kind == "WE") return layout::we::kLength;
    if (kind == "DM") return layout::dm::kLength;
    if (kind == "TM") return layout::tm::kLength;
    return 0;
}

bool CheckLinkRecord(std::string_view record, std::string_view* body, std::string* why) {
    // Strips one line end, whether CR LF, a lone LF or a lone CR.
    std::string_view r = record;
    if (r.ends_with("\r\n"))
        r.remove_suffix(2);
    else if (r.ends_with('\n') || r.ends_with('\r'))
        r.remove_suffix(1);
    // body is set before any check, so a caller gets the stripped text even when the record is
    // refused.
    if (body) *body = r;
    const size_t length = LinkRecordLength(FieldAt(r, layout::kKind));
    if (length == 0) return Refuse(why, "unknown record kind");
    // Only a minimum length is enforced; a longer record passes.
    if (r.size() < length) return Refuse(why, "record too short");
    // Bytes from 0x80 up pass, so CP932 text is kept. ASCII controls and DEL refuse, which also
    // catches a CR or LF left inside the record.
    for (char c : r) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return Refuse(why, "control byte in the record");
    }
    const std::string_view date = FieldAt(r, layout::kRaceDate);
    if (!AllDigits(date)) return Refuse(why, "race date is not digits");
    const Date d{static_cast<int>(FieldInt(date, 1, 4)), static_cast<int>(FieldInt(date, 5, 2)),
                 static_cast<int>(FieldInt(date, 7, 2))};
    // Example: "20261212" gives year 2026, month 12, day 12. A valid date before 1970 is refused
    // as well.
    if (!d.IsValid() || d.year < 1970) return Refuse(why, "invalid race date");
    return true;
}

bool HasWorkRaceKey(std::string_view record) {
    return AllDigits(LinkRaceKey(record));
}

// Example: an RA record dated 20261212 at course "05" race "11" gives "20261212" + "05" + "11". A
// WE key stops after the course, so as a prefix it matches every race of that course and day.
std::string LinkRaceKey(std::string_view record) {
    std::string key(FieldAt(record, layout::kRaceDate));
    key += FieldAt(record, layout::kCourse);
    if (FieldAt(record, layout::kKind) != "WE") key += FieldAt(record, layout::kRaceNumber);
    return key;
}

// Example: "03" gives '3' when "05" or "06" also race that day, else '1'. "07" gives '3' when "08"
// or "09" race, else '2'.
char EastWestCode(std::string_view course, const std::vector<std::string>& dayCourses) {
    auto has = [&](std::string_view c) {
        return std::find(dayCourses.begin(), dayCourses.end(), c) != dayCourses.end();
    };
    if (course == "01" || course == "02") return '3';
    if (course == "03" || course == "04") return has("05") || has("06") ? '3' : '1';
    if (course == "05" || course == "06") return '1';
    if (course == "07" || course == "10") return has("08") || has("09") ? '3' : '2';
    if (course == "08" || course == "09") return '2';
    return 0;
}

// Damaged or other-length lines stay in m_records but fail this test, so Find and WithPrefix never
// return them.
bool TWorkFile::IsWhole(const std::string& record) const {
    return record.size() == WorkRecordLength(m_kind);
}

int TWorkFile::Open(const std::filesystem::path& programFolder, std::string_view raceDate, bool create,
                    std::string* err) {
    // Discard first, so a second Open drops the earlier file's unsaved records without writing
    // them.
    Discard();
    m_date = std::string(raceDate);
    m_relative = WorkDayFileName(m_kind, raceDate);
    m_path = programFolder / m_relative;
    std::string why;
    const FileKind kind = Files().KindOf(m_path);
    if (kind == FileKind::Missing) {
        // A missing file with create set is opened with no records and an empty m_loaded; Close
        // writes it only once a record was appended.
        if (!create) return kWorkNoFile;
        m_open = true;
        return kWorkOk;
    }
    std::optional<std::string> bytes = ReadFileBytes(Files(), m_path, &why);
    if (!bytes) {
        // Falls back to a text naming the path when the reader gave no reason.
        if (err) *err = why.empty() ? "cannot read " + m_path.string() : why;
        return kWorkFailed;
    }
    // Whole records end with CR LF (CP932 never has CR or LF inside a character). A last line
    // without its line end was torn by a crash of its writer: it is dropped, never continued.
    std::string_view text = *bytes;
    const size_t lastEnd = text.find_last_of('\n');
    // keep is the byte count up to and including the last LF; with no LF at all, every byte counts
    // as the tail.
    const size_t keep = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
    m_records = SplitLines(text.substr(0, keep));
    std::string_view tail = text.substr(keep);
    if (tail.ends_with('\r')) tail.remove_suffix(1);
    // Example: a 688-byte MINTIM tail, with or without a trailing CR, is kept as a record. A
    // 300-byte tail is dropped and m_tornBytes becomes 300, its CR included if it had one.
    if (!tail.empty() && tail.size() == WorkRecordLength(m_kind)) {
        // A whole record that only lost its line end.
        m_records.emplace_back(tail);
        // Marked changed so Close rewrites the file with the missing CR LF added.
        m_changed = true;
    } else {
        m_tornBytes = text.size() - keep;
        // Close rewrites the file without the torn bytes. If no whole record was read, Close
        // writes nothing and the file stays as it is.
        if (m_tornBytes > 0) m_changed = true;
    }
    m_loaded = std::move(*bytes);
    m_open = true;
    return kWorkOk;
}

int TWorkFile::Close(std::string* err, bool* wrote) {
    if (wrote) *wrote = false;
    if (!m_open) return kWorkOk;
    int result = kWorkOk;
    // An empty record list is never written, so an existing file is not emptied and a created one
    // reaches disk only with a record.
    if (m_changed && !m_records.empty()) {
        // Only Append can put a record out of order, so sorting is skipped otherwise.
        if (m_appended) Sort();
        const std::string bytes = JoinLinesCrLf(m_records);
        std::string why;
        // If the edits produced the same text as was read, for example after Touch with unchanged
        // values, no write happens.
        if (bytes == m_loaded) {
            // Same bytes as on disk: nothing to write.
        } else if (!WriteFileAtomic(Files(), m_path, bytes, &why)) {
            if (err) *err = why;
            result = kWorkFailed;
        } else if (wrote) {
            *wrote = true;
        }
    }
    // Runs after a failed write too, so those records are dropped and the caller only sees
    // kWorkFailed.
    Discard();
    return result;
}

void TWorkFile::Discard() {
    m_open = false;
    m_changed = false;
    m_appended = false;
    m_tornBytes = 0;
    m_loaded.clear();
    m_records.clear();
}

// Returns the first whole record whose leading key.size() bytes equal key. A pointer into
// m_records can be invalidated by a later Append that grows the vector.
std::string* TWorkFile::Find(std::string_view key) {
    for (std::string& r : m_records)
        if (IsWhole(r) && std::string_view(r).substr(0, key.size()) == key) return &r;
    return nullptr;
}

std::string& TWorkFile::Append(std::string_view key) {
    // Example: a 12-byte key into a 687-byte record gives the key in bytes 1-12 and '0' in the
    // rest. A key longer than the record is cut to its length.
    std::string record(WorkRecordLength(m_kind), '0');
    record.replace(0, std::min(key.size(), record.size()), key.substr(0, record.size()));
    m_records.push_back(std::move(record));
    m_changed = true;
    m_appended = true;
    return m_records.back();
}

std::vector<std::string*> TWorkFile::WithPrefix(std::string_view prefix) {
    std::vector<std::string*> out;
    for (std::string& r : m_records)
        if (IsWhole(r) && std::string_view(r).starts_with(prefix)) out.push_back(&r);
    return out;
}

void TWorkFile::Sort() {
    // The is_sorted check leaves m_changed untouched when the order is already right. stable_sort
    // keeps records with equal text in their existing order.
    if (std::is_sorted(m_records.begin(), m_records.end())) return;
    std::stable_sort(m_records.begin(), m_records.end());
    m_changed = true;
}

} // namespace varnello

namespace varnello {

namespace {

namespace il = index_layout;
// Entry slot e starts at kEntryPos + e * kEntryWidth, and the entry field positions are added to
// that start.
constexpr size_t kEntryPos = kIndexRunnerPos;
constexpr size_t kEntryWidth = kIndexRunnerWidth;

// The payout record's blocks by bet type 1..8; the work record has the same ones without the
// popularity (il::kPayoutBlocks).
constexpr const layout::PayoutBlock* kPayoutRecordBlocks[9] = {
    nullptr,
    &layout::hr::kWin,
    &layout::hr::kPlace,
    &layout::hr::kBracket,
    &layout::hr::kQuinella,
    &layout::hr::kWide,
    &layout::hr::kExacta,
    &layout::hr::kTrio,
    &layout::hr::kTrifecta,
};

// pos is 1-based. A value that would run past the end is dropped whole, not cut, so the string
// never grows. Example: 2 bytes at pos 687 of a 687-byte record need 688 bytes and are skipped.
void Put(std::string& work, size_t pos, std::string_view value) {
    if (pos - 1 + value.size() <= work.size()) work.replace(pos - 1, value.size(), value);
}
void Put(std::string& work, il::Field field, std::string_view value) {
    Put(work, field.pos, value);
}

void PutKey(std::string& work, std::string_view link) {
    // A WE key is 10 bytes, so the race number bytes of the work record keep their value.
    Put(work, 1, LinkRaceKey(link));
}

} // namespace

void ApplyRaceRecord(std::string& work, std::string_view ra, bool writeKey) {
    if (writeKey) PutKey(work, ra);
    const std::string_view trackCode = FieldAt(ra, layout::ra::kTrackCode);
    Put(work, il::kStartTime, FieldAt(ra, layout::ra::kStartTime));
    Put(work, il::kRunners, FieldAt(ra, layout::ra::kRegistered));
    std::string track = TrackTypeOfCode(trackCode);
    // Any track type text that is not exactly one byte is stored as "0".
    if (track.size() != 1) track = "0";
    Put(work, il::kTrack, track);
    Put(work, il::kDistance, FieldAt(ra, layout::ra::kDistance));
    const auto goingOf = [&](layout::Field f) { return static_cast<int>(FieldInt(ra, f.pos, f.width)); };
    const int going = PickBySurface(static_cast<int>(FieldInt(trackCode, 1, 2)), goingOf(layout::ra::kTurfGoing),
                                    goingOf(layout::ra::kDirtGoing));
    // The chosen going is written as a single padded digit in kGoing.
    Put(work, il::kGoing, ZeroPad(going, 1));
    Put(work, il::kRaceName, FieldAt(ra, layout::ra::kShortName));
    Put(work, il::kGrade, FieldAt(ra, layout::ra::kGrade));
}

bool ApplyRunnerRecord(std::string& work, std::string_view se, bool writeKey) {
    if (writeKey) PutKey(work, se);
    const std::string_view finish = FieldAt(se, layout::se::kFinish);
    // For a "00" finish nothing is placed; the result is true only if the key was written.
    if (finish == "00") return writeKey;
    const std::string_view horse = FieldAt(se, layout::se::kHorse);
    // Finds the entry slot whose horse number equals the record's and writes the finish there;
    // only the first match is used.
    for (int e = 0; e < kIndexRunnerSlots; ++e) {
        const size_t pos = kEntryPos + static_cast<size_t>(e) * kEntryWidth;
        if (FieldAt(work, pos + il::kEntryHorse.pos, il::kEntryHorse.width) == horse) {
            Put(work, pos + il::kEntryFinish.pos, finish);
            return true;
        }
    }
    return writeKey;
}

void ApplyPayoutRecord(std::string& work, std::string_view hr, bool writeKey) {
    if (writeKey) PutKey(work, hr);
    // Copies kIndexRunnerSlots flag bytes, starting one byte after kScratchedFlagBase, to
    // kIndexRefundPos.
    Put(work, kIndexRefundPos, FieldAt(hr, layout::hr::kScratchedFlagBase + 1, kIndexRunnerSlots));
    // Bet types run 1..8; the null entry at index 0 is never read.
    for (int betType = 1; betType <= 8; ++betType) {
        const layout::PayoutBlock& from = *kPayoutRecordBlocks[betType];
        const il::PayoutBlock& to = il::kPayoutBlocks[betType];
        static_assert(il::kPayoutWidth == 9); // the payout record's payouts have the same width
        // Reads each source slot at the source slot width but copies only the work slot's width
        // from its start, so the source slot's trailing bytes are left out.
        for (int i = 0; i < to.slots; ++i) {
            const size_t at = from.pos + static_cast<size_t>(i) * from.SlotWidth();
            const std::string_view combo = FieldAt(hr, at, from.comboWidth);
            // A blank or all-zero combination means no payout in that slot, and the work slot
            // keeps what it held.
            if (FieldIsBlank(hr, at, from.comboWidth) || combo.find_first_not_of('0') == std::string_view::npos)
                continue;
            Put(work, to.pos + static_cast<size_t>(i) * to.SlotWidth(), FieldAt(hr, at, to.SlotWidth()));
        }
    }
}

bool ApplyGoingRecord(std::string& work, std::string_view we) {
    const std::string_view change = FieldAt(we, layout::we::kChangeKind);
    // Other change kinds leave the work record untouched and return false.
    if (change != "1" && change != "3") return false;
    const std::string_view track = FieldAt(work, il::kTrack.pos, il::kTrack.width);
    std::string_view going =
        track == "1" ? FieldAt(we, layout::we::kTurfGoing) : (track == "2" ? FieldAt(we, layout::we::kDirtGoing) : "0");
    // A going that is not one digit is stored as "0".
    if (going.size() != 1 || going[0] < '0' || going[0] > '9') going = "0";
    Put(work, il::kGoing, going);
    return true;
}

void ApplyMiningEntries(std::string& work, const std::vector<MiningIndex>& entries, char dataKind) {
    // Finishing positions already stored belong to horses; a new ranking must not move them.
    std::string finishOf[100];
    for (int e = 0; e < kIndexRunnerSlots; ++e) {
        const size_t pos = kEntryPos + static_cast<size_t>(e) * kEntryWidth;
        const int64_t horse = FieldInt(work, pos + il::kEntryHorse.pos, il::kEntryHorse.width, -1);
        // Horse numbers outside 1..99 are not remembered.
        if (horse > 0 && horse < 100)
            finishOf[horse] = std::string(FieldAt(work, pos + il::kEntryFinish.pos, il::kEntryFinish.width));
    }
    // At most kIndexRunnerSlots entries are written. Slots past entries.size() keep their old
    // contents.
    for (size_t r = 0; r < entries.size() && r < static_cast<size_t>(kIndexRunnerSlots); ++r) {
        const size_t pos = kEntryPos + r * kEntryWidth;
        const int horse = entries[r].horse;
        Put(work, pos + il::kEntryHorse.pos, ZeroPad(horse, 2));
        Put(work, pos + il::kEntryIndex.pos, ZeroPad(entries[r].index, 3));
        // Example: horse 7 stored with finish "02" and now ranked first gets slot 1 with "07", its
        // index and "02". A horse without a stored 2-byte finish gets "00".
        const std::string& finish = horse > 0 && horse < 100 ? finishOf[horse] : std::string();
        Put(work, pos + il::kEntryFinish.pos, finish.size() == 2 ? std::string_view(finish) : std::string_view("00"));
    }
    // Only records of mining length get the data kind in their last byte, position 688; 687-byte
    // records are left alone.
    if (work.size() >= kMiningIndexRecordLength) work[kMiningIndexRecordLength - 1] = dataKind;
}

} // namespace varnello
