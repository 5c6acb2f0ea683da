#pragma once
// The odds and payout tables below "db": per side, record kind and race day one text file
// db/<JRA|NAR>/<kind>/<yyyy>/<mmdd>.DAT holding the JV-Data records of that day exactly as the
// links deliver them (CP932, without their CR LF), one race per line in ascending race-key order.
//
// TJVTables (JRA) and TNVTables (southern Kanto, NV-Link) merge incoming records into these files:
// a record replaces the stored line of its race when it is newer, else it is inserted in key order.
// Payouts: the same or a later creation date. Odds: a later creation date; on the same date a later
// stage: final odds (data kind "2"-"5", announcement time "00000000") replace intermediate ones
// ("1"), among final odds the later data kind wins (confirmed "4" over final "3"), among
// intermediate odds the later announcement time; records of other data kinds (deleted "0",
// cancelled "9") go by announcement time as well. One day file is kept in memory while records of the same day and kind
// arrive and is written back (atomically) when the day or kind changes or the tables are closed.
//
// Result codes: 0 done (also when the stored line is kept), -903 record kind not wanted, kResultRefused
// failure (written to the activity log with the process "ClassTablesJV - ..." or
// "ClassTablesNV - ..."). A record that is not of its kind's length, or whose race key is not
// digits, is refused with kResultRefused and changes nothing.
//
// Race-day change records ("WH", "WE", "AV", "JC") are kept in memory only (ChangeRecords).
// NAR "WF" records (multi-race bets) go to a table of their own, db/NAR/WF/<yyyy>/<mmdd>.DAT,
// keyed by the race date alone; OpenTables still refuses the kind, so an import of stored data
// skips them.
#include "index/Side.h"
#include "platform/ResultCodes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TConfig;
class TErrorLog;

enum : int {
    kTablesOk = 0,
    kTablesFailed = kResultRefused,
    kTablesKindNotWanted = -903,
};

// Stored line length of a record kind (the record without CR LF), 0 for kinds without a table.
size_t TableLineLength(std::string_view kind);

// Whether a line (without CR LF) can be stored in the table of its kind: the kind's length, no
// control bytes, a race key of digits with a valid date. why (when given) gets the reason.
bool IsValidTableLine(std::string_view kind, std::string_view line, std::string* why = nullptr);

class TOddsTables {
public:
    // The reading operations are virtual so that a test can watch what an import does with them.
    TOddsTables(Side side, const TConfig& config, TErrorLog* log);
    virtual ~TOddsTables() = default;
    TOddsTables(const TOddsTables&) = delete;
    TOddsTables& operator=(const TOddsTables&) = delete;

    Side GetSide() const { return m_side; }

    // 0 for "HR", "O1".."O6" (NAR also "OA"): forgets the loaded file without saving it; -903 else.
    virtual int OpenTables(std::string_view kind);
    // Saves the loaded lines when there are any; 0, kResultRefused when saving fails or for a kind that
    // OpenTables refuses (NAR also accepts "WF"). The commit flag is not used.
    virtual int CloseTables(std::string_view kind, bool commit);
    // One record of stored data (with or without its CR LF).
    virtual int ReflectRecord(std::string_view record);
    // One record of real-time data: as ReflectRecord, but an invalid creation date counts as the
    // oldest possible date instead of 1980-01-01.
    virtual int ReflectSokuhoRecord(std::string_view record);
    // The two pairs around real-time reads (race-day information, odds): Begin forgets the loaded
    // file, End saves it. 0, or kResultRefused when saving fails.
    virtual int BeginRealTime();
    virtual int EndRealTime();
    virtual int BeginRealTimeOdds();
    virtual int EndRealTimeOdds();

    // Writes the forecast win odds of one race (156 bytes, CR LF allowed: date 1-8, racecourse
    // 9-10, race 11-12, 18 entries of 8 bytes from 13) as an "O1" line of 960 bytes into
    // <SolvantaDir>/db/<JRA|NAR>/<kindFolder>/<yyyy>/<mmdd>.DAT; an equal key is always replaced.
    int ReflectYosoOddsRecord(std::string_view record, std::string_view kindFolder);

    // Race-day change records received (without CR LF), oldest first.
    const std::vector<std::string>& ChangeRecords() const { return m_changes; }
    void ClearChangeRecords() { m_changes.clear(); }

    // The table file of a record, or empty when its key fields are not digits.
    std::filesystem::path TablePath(std::string_view kind, std::string_view record) const;
    // The loaded file and its lines (for inspection).
    const std::filesystem::path& LoadedPath() const { return m_loadedPath; }
    const std::vector<std::string>& LoadedLines() const { return m_lines; }

protected:
    // "ClassTablesJV" / "ClassTablesNV"
    virtual const char* ClassName() const = 0;
    virtual bool AcceptsTableKind(std::string_view kind) const;
    virtual bool AcceptsCloseKind(std::string_view kind) const;
    // NAR: odds of other racecourses than 42-45 are passed over.
    virtual bool PassesCourseFilter(std::string_view kind, int course) const;
    // The Solvanta side folder of a forecast record.
    virtual const char* YosoSideFolder(int course) const;

private:
    enum class Rule { Payout, Odds, Always, Date };
    int Reflect(std::string_view record, bool realTime);
    int MergeTable(std::string_view kind, std::string_view line, int creationDate, bool realTime);
    int MergeLine(const std::filesystem::path& path, std::string_view line, Rule rule, int creationDate, bool realTime,
                  const std::string& process, size_t detailLength);
    // Saves the loaded lines; false (logged under process) when the file cannot be written.
    bool SaveLoaded(const std::string& process, const std::string& detail);
    bool LoadFile(const std::filesystem::path& path, std::string& error);
    void Forget();
    void Fail(const std::string& process, std::string_view record, size_t detailLength, const std::string& content);
    std::string Process(const std::string& operation) const;

    Side m_side;
    const TConfig& m_config;
    TErrorLog* m_log;
    std::filesystem::path m_loadedPath;
    std::vector<std::string> m_lines;
    bool m_dirty = false;
    std::vector<std::string> m_changes;
};

class TJVTables : public TOddsTables {
public:
    TJVTables(const TConfig& config, TErrorLog* log) : TOddsTables(Side::JRA, config, log) {}

protected:
    const char* ClassName() const override { return "ClassTablesJV"; }
};

class TNVTables : public TOddsTables {
public:
    TNVTables(const TConfig& config, TErrorLog* log) : TOddsTables(Side::NAR, config, log) {}

protected:
    const char* ClassName() const override { return "ClassTablesNV"; }
    bool AcceptsTableKind(std::string_view kind) const override;
    bool AcceptsCloseKind(std::string_view kind) const override;
    bool PassesCourseFilter(std::string_view kind, int course) const override;
    const char* YosoSideFolder(int course) const override { return "NAR"; }
};

} // namespace varnello
