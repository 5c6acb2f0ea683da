#pragma once
// Expected win odds for Solvanta, the maker's sibling product, which reads JV-Data style "O1"
// records from its own data folder. The AB index values of a date range (kinds "ABVJRA" and
// "ABVNAN") become win rates through the race model and then expected odds (payout rate / win
// rate), written as 960-byte "O1" lines into <Solvanta folder>/db/<JRA|NAR>/ABV/<yyyy>/<mmdd>.DAT,
// one line per race in key order: a race already there is replaced, a new one inserted in its
// place.
#include "platform/CancelToken.h"
#include "platform/DateTime.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TConfig;
class TErrorLog;
class TRace;

// The date range as typed into the six edits (empty or "*": not given).
struct SolvantaRangeTexts {
    std::string startYear, startMonth, startDay, endYear, endMonth, endDay;
};

enum class SolvantaField { StartYear, StartMonth, StartDay, EndYear, EndMonth, EndDay };

struct SolvantaRange {
    bool ok = false;
    Date start, end;       // when ok
    std::string message;   // the warning, when not ok
    SolvantaField field{}; // the edit that gets the focus, when not ok
};

// Checks the six texts and turns them into the first and last day: no start year (or one up to
// 1985) is 1986-01-01, a year alone its 1 January, year and month the 1st; no end year is
// 2099-12-31, a year alone its 31 December, year and month the month's last day.
SolvantaRange ParseSolvantaRange(const SolvantaRangeTexts& texts);

// The payout rate of a race in tenths of a percent (800 = 80 %), by racecourse and race date;
// 0 for a racecourse without one.
int SolvantaPayoutRate(int course, const Date& raceDate);

// The forecast record of one index record: race date (8), racecourse (2), race number (2) and 18
// win entries of 8 bytes (horse number, expected odds x 10 as 4 digits, "00"; a refunded horse
// "------", a horse number above the field size six blanks). nullopt when the race key is not
// digits. The race model computes the win rates.
std::optional<std::string> SolvantaForecastRecord(std::string_view indexRecord, TRace& race);

struct SolvantaFileWritten {
    std::string path; // UTF-8
    int records = 0;  // races written into it by this run
};

struct SolvantaResult {
    int result = 0; // 0 done, kResultCancelled, kResultException failed (memo and activity log say why)
    int records = 0;
    int skippedRecords = 0; // index lines that are not a race (no 12-digit key)
    std::vector<SolvantaFileWritten> files;
};

class SolvantaExport {
public:
    // config: the program folder and SolvantaDir (not owned). log: the activity log (may be null).
    SolvantaExport(const TConfig& config, TErrorLog* log);

    // Memo lines of the run, as the dialog shows them.
    std::function<void(const std::string&)> memo;
    // Tested before each year folder and each day file; a stop request ends the run (may be null).
    const CancelToken* cancel = nullptr;

    // The JRA pass ("AB値（中央）") and/or the NAR pass ("AB値（南関東）") over the range.
    SolvantaResult Run(const Date& start, const Date& end, bool jra, bool nar);

private:
    bool Pass(bool jra, const Date& start, const Date& end, SolvantaResult& result);
    void Memo(const std::string& line);

    const TConfig& m_config;
    TErrorLog* m_log;
};

} // namespace varnello
