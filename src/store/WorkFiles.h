#pragma once
// The work files: the index day files the program builds itself from link data, in the index
// record format (IndexRecord.h). Four kinds:
//
//   MINTIM  time-type data mining ("DM") + race, runner, payout and going records, 688-byte records
//   MINOPP  match-type data mining ("TM") + the same, 688-byte records
//   NKNJRA  race cards for the manual entry of the daily computer index, 687-byte records
//   NKNNAN  the same for the southern-Kanto races (NV-Link), 687-byte records
//
// One file per kind and race day, <program folder>/<kind>/<yyyy>/<mmdd>.DAT, CP932, every record
// ended by CR LF, in ascending race-key order.
//
// TWorkFile holds one day file in memory while a group of link records is applied to it and
// writes it back in one atomic step (temporary file and rename) when it is closed: a crash or a
// kill at any moment leaves the old or the new file, never a torn record. A file whose last line
// was torn (another program crashed while writing it) is read up to its last whole record; the
// torn bytes are dropped, never extended, and reported through TornBytes().
//
// Writer result codes, shared by TFilesJV and TFilesNV and read by the link fetch loops.
#include "platform/ResultCodes.h"
#include "store/TDataMining.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

enum : int {
    kWorkOk = 0,
    kWorkNoFile = -2,             // no file is open for this record kind and day: skip the group
    kWorkFailed = kResultRefused, // failure, written to the activity log
    kWorkKindNotWanted = -903,    // record kind not wanted by the writer (or no stored race for it)
    kWorkNotNewer = -907,         // mining record not newer than the stored data
};

enum class WorkKind { MinTim, MinOpp, NknJra, NknNan };

// "MINTIM", "MINOPP", "NKNJRA", "NKNNAN": the kind code and folder name.
std::string_view WorkKindCode(WorkKind kind);
bool IsMiningKind(WorkKind kind);
// Record length without CR LF: 688 for the mining kinds, 687 otherwise.
size_t WorkRecordLength(WorkKind kind);
// "MINTIM/2026/1212.DAT" for the race date "20261212".
std::string WorkDayFileName(WorkKind kind, std::string_view raceDate);

// Length without CR LF of the link records the writers read: "RA" 1270, "SE" 553, "HR" 717,
// "WE" 40, "DM" 301, "TM" 139; 0 for any other kind.
size_t LinkRecordLength(std::string_view kind);

// The checks every link record passes before it may touch a work file: at least its kind's
// length, no control bytes (a CR LF at its end is allowed and dropped) and a valid race date at
// 12-19. body gets the record without its line end. why (when given) gets the reason of a refusal.
bool CheckLinkRecord(std::string_view record, std::string_view* body, std::string* why = nullptr);

// The race key of a link record ("yyyymmdd" + racecourse + race number, 12 bytes); for "WE" the
// first 10 bytes of it (no race number).
std::string LinkRaceKey(std::string_view record);
// Whether that key is all digits, as a work record's key must be (races abroad carry racecourse
// codes with letters: no work file holds them, the writers skip them with -903).
bool HasWorkRaceKey(std::string_view record);

// East/west code of a JRA racecourse on a day whose racecourses are dayCourses ("01".."10"):
// '1' east, '2' west, '3' local; 0 for a racecourse outside 01-10.
char EastWestCode(std::string_view course, const std::vector<std::string>& dayCourses);

// Field updates of a work record (687 or 688 bytes) from a link record that passed
// CheckLinkRecord. writeKey: the race key (1-12) is written from the link record too.
// Race record: start time, runners, track type, distance, going, short name and grade.
void ApplyRaceRecord(std::string& work, std::string_view ra, bool writeKey);
// Runner record: its final finishing position (when not "00") into the entry of its horse number;
// false when nothing changed (not run yet, or no entry carries the horse).
bool ApplyRunnerRecord(std::string& work, std::string_view se, bool writeKey);
// Payout record: the refund flags, and every payout slot whose combination is present.
void ApplyPayoutRecord(std::string& work, std::string_view hr, bool writeKey);
// Going record (change kinds "1" and "3" only; false otherwise): the going of the record's
// surface, 0 for a track that is neither turf nor dirt.
bool ApplyGoingRecord(std::string& work, std::string_view we);
// Mining entries in rank order: horse and index of entries 1..n; each horse keeps the finishing
// position it had in the record (the position field follows the horse, not the rank); the data
// type goes to position 688.
void ApplyMiningEntries(std::string& work, const std::vector<MiningIndex>& entries, char dataKind);

class TErrorLog;
class TWorkFile;

// Log helpers of the writers. A failure: the error entry (code kResultRefused, process, the first
// detailLength bytes of the record as detail, message) and the whole record as a second entry;
// control bytes show as "?". A torn day file: one entry naming the file and the bytes dropped.
std::string WorkLogText(std::string_view record);
void WorkLogFailure(TErrorLog* log, const std::string& process, std::string_view record, size_t detailLength,
                    const std::string& message);
void WorkLogTorn(TErrorLog* log, const std::string& process, const TWorkFile& file);

class TWorkFile {
public:
    explicit TWorkFile(WorkKind kind) : m_kind(kind) {}
    TWorkFile(const TWorkFile&) = delete;
    TWorkFile& operator=(const TWorkFile&) = delete;

    WorkKind Kind() const { return m_kind; }
    bool IsOpen() const { return m_open; }

    // Loads the day file of raceDate ("yyyymmdd") below programFolder. A missing file is opened
    // empty when create is set (it reaches the disk at Close once it holds a record), else the
    // result is kWorkNoFile. kWorkFailed when the file exists but cannot be read; err says why.
    int Open(const std::filesystem::path& programFolder, std::string_view raceDate, bool create,
             std::string* err = nullptr);
    // Writes the file back when its bytes changed (records in key order) and forgets it: kWorkOk,
    // or kWorkFailed when the write failed (the file on disk stays as it was). wrote (when given)
    // tells whether the file was written.
    int Close(std::string* err = nullptr, bool* wrote = nullptr);
    // Forgets the file without writing it.
    void Discard();

    const std::filesystem::path& Path() const { return m_path; }
    // "MINTIM/2026/1212.DAT"
    const std::string& RelativeName() const { return m_relative; }
    const std::string& RaceDate() const { return m_date; }
    // Bytes of a torn last line dropped when the file was read.
    size_t TornBytes() const { return m_tornBytes; }
    bool Changed() const { return m_changed; }

    // The records without their CR LF. Lines of another length than the kind's (damage) are kept
    // as they are but never matched.
    const std::vector<std::string>& Records() const { return m_records; }
    // The record with the 12-byte race key, or null.
    std::string* Find(std::string_view key);
    // A new record of "0" bytes with the key, appended; the file is put in key order at Close.
    std::string& Append(std::string_view key);
    // Every whole record whose first prefix.size() bytes equal prefix.
    std::vector<std::string*> WithPrefix(std::string_view prefix);
    // Marks the file as changed (after a record was written through a pointer).
    void Touch() { m_changed = true; }
    // Sorts the records by their text (the race key decides).
    void Sort();

private:
    bool IsWhole(const std::string& record) const;

    WorkKind m_kind;
    bool m_open = false;
    bool m_changed = false;
    bool m_appended = false;
    std::filesystem::path m_path;
    std::string m_relative;
    std::string m_date;
    size_t m_tornBytes = 0;
    std::string m_loaded; // the bytes read at Open
    std::vector<std::string> m_records;
};

} // namespace varnello
