#pragma once
// The import of odds, payouts and race-day changes from a link component into the odds and payout
// tables: the work behind the two import dialogs, the real-time odds fetch of single races and
// the CLI's import commands. Qt-free; a screen drives it through ImportProgress (memo lines,
// status texts, bars, counters, a hook on every pass of a loop) and stops it through a
// CancelToken.
//
// Stored data: Init, Open(spec, from-time, option), wait for the downloads (Status() every 500 ms),
// read every file into the tables with a commit every CommitKensuJV records, Close. The stored
// from-time ("RACE" / "RACENV" of [DataImport]) moves to the last file's time stamp only after a
// run in which every record was reflected, so an interrupted or failed run is read again whole by
// the next one; the table writer's merge rules make that repeat harmless.
//
// Real-time data: the race-day information of a day from the specs that carry it (kRaceDaySpecs),
// RTOpen("0B30", day + racecourse + race) for the odds of one race, each read between the writer's
// Begin/End pair.
//
// Result codes: 0, -1 no data, kResultRefused error, kResultCancelled, -905 the import stopped on a fatal
// component error, kResultException stopped after an exception, or the writer's / component's own code for a
// read that ended on it. Texts are UTF-8.
#include "index/Side.h"
#include "platform/CancelToken.h"
#include "platform/DateTime.h"
#include "platform/LinkComponent.h"
#include "platform/ResultCodes.h"

#include <cstdint>
#include <string>

namespace varnello {

class TConfig;
class TErrorLog;
class TOddsTables;

enum : int {
    kImportFailed = kResultRefused,
    kImportCancelled = kResultCancelled,
    kImportStopped = -905,
    kImportException = kResultException,
};

// The real-time specs of a race day's information, opened with the day "yyyymmdd" in this order:
// "0B15" race, runner and payout records (RA, SE, HR) from the entries on, "0B14" the day's
// changes (weather and going WE, scratches AV, jockey changes JC).
inline constexpr const char* kRaceDaySpecs[] = {"0B15", "0B14"};

// What an import shows while it runs. Every method has a default that does nothing.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    // One line of the import log ("処理ログ").
    virtual void Memo(const std::string&) {}
    // Status panels: 1 component version, 2 current data spec, 3 current file name.
    virtual void StatusText(int, const std::string&) {}
    // Files downloaded of the download count (maximum 0: nothing to download, the bar is full).
    virtual void DownloadBar(int /*maximum*/, int /*position*/) {}
    // Data read, in kilobytes.
    virtual void ReadBar(int64_t /*maximumKb*/, int64_t /*positionKb*/) {}
    // "読込済件数" (records of finished files) and "処理中件数" (records of the current file).
    virtual void Counters(int64_t /*totalRead*/, int64_t /*reading*/) {}
    // Called on every pass of a loop; a screen processes its pending window messages here.
    virtual void Pass() {}
    // The pause between two download polls; the default sleeps, leaving early when cancel is set.
    virtual void Wait(int milliseconds, const CancelToken& cancel);
};

// The three modes of the import dialog.
enum class ImportMode { Differential = 0, Individual = 1, Setup = 2 };

// What a mode asks of the link.
struct ImportParameters {
    std::string dataSpec = "RACE";
    std::string fromTime; // "yyyymmddhhnnss"
    int option = 1;
};

// The dialog's inputs for the modes (texts as typed; the date edit's text is "yyyymmdd" and the
// time edit's "hhnnss", without the mask's separators).
struct ImportModeInputs {
    ImportMode mode = ImportMode::Differential;
    bool kobetsuRace = true;  // chkKobetsuRACE
    std::string kobetsuDate;  // edtKobetsuDateRACE
    std::string kobetsuTime;  // edtKobetsuTimeRACE
    bool optionSetup = false; // chkOptionSetup
    bool setupRace = true;    // chkSetupRACE
    std::string setupYear;    // edtSetupFromYY
    std::string setupMonth;   // edtSetupFromMM
};

struct ImportParameterCheck {
    bool ok = false;
    ImportParameters parameters;
    std::string message; // the refusal shown to the user
    std::string focus;   // the control that gets the focus on refusal
};

// The parameters of a mode, or the refusal. storedFromTime: "RACE" (JRA) or "RACENV" (NAR).
ImportParameterCheck MakeImportParameters(Side side, const ImportModeInputs& inputs, const std::string& storedFromTime);

// The software identification string given to Init.
std::string LinkSoftwareId(Side side);

// The version text as shown: characters 2 to 4 of the version property joined with "."
// ("0490" -> "4.9.0").
std::string LinkVersionDisplay(const std::string& version);

// What a stored import did.
struct ImportTotals {
    int openResult = 0;  // after mapping: 0, -1, kResultRefused, kResultCancelled, -905, kResultException
    int linkCode = 0;    // the component's own code of a failed open or wait
    int readResult = 0;  // 0, kResultCancelled or the code the read ended with
    int64_t records = 0; // records read (of the files not skipped)
    int files = 0;       // files read to their end
    int skippedFiles = 0;
    std::string lastFileTimestamp;
    bool reflected = false; // every record reached the tables and the from-time moved
    int realTimeResult = 0; // the race-day fetch of a differential run
};

class TLinkImport {
public:
    // Nothing is owned. log may be null. caption: the dialog's caption, the source of its
    // activity-log entries.
    TLinkImport(Side side, LinkComponent& link, TOddsTables& tables, TConfig& config, TErrorLog* log,
                ImportProgress& progress, CancelToken& cancel);

    void SetCaption(std::string caption) { m_caption = std::move(caption); }
    // Pause between two download polls (500 ms).
    void SetPollInterval(int milliseconds) { m_pollMs = milliseconds; }

    // The run of "ダウンロード実行" after its parameters were accepted: the stored import, in the
    // differential mode also the race-day fetch for today, then the configuration is saved.
    // Returns the stored import's result (or the race-day fetch's error when that alone failed).
    int RunImport(const ImportParameters& parameters, ImportMode mode);
    // The stored import alone (status, open, wait, read, close, report).
    int ImportStored(const ImportParameters& parameters);
    // The real-time race-day information of a day, spec by spec (kRaceDaySpecs): 0 (also when
    // there is nothing), kResultRefused or kResultCancelled; the first failing spec ends it.
    int FetchRaceDayInfo(const Date& day);
    // Real-time "0B30" for one race: 0, the open's code (-1 no data) or the read's.
    int FetchRaceOdds(const std::string& courseCode, int raceNumber, const Date& day);

    const ImportTotals& Totals() const { return m_totals; }

private:
    int OpenAndWait(const ImportParameters& p);
    int WaitForDownloads(int downloadCount);
    int ReadStored();
    int ReadRealTime(bool odds);
    void CloseLink();
    void ReadError(int code, const std::string& fileName, bool realTime);
    std::string SideWord() const;
    std::string FormName() const;
    const char* ReadLogPrefix(bool realTime) const;

    Side m_side;
    LinkComponent& m_link;
    TOddsTables& m_tables;
    TConfig& m_config;
    TErrorLog* m_log;
    ImportProgress& m_progress;
    CancelToken& m_cancel;
    std::string m_caption;
    int m_pollMs = 500;
    ImportTotals m_totals;
    int m_readCount = 0;
    int m_downloadCount = 0;
};

// The cache pre-fetch before a race weekend: Init, Open("RACE", 14 days before now, option 1),
// wait for the downloads, read every record without using it, Close. Errors are ignored; the
// result says how it went (0, or the first failing code) for the log.
int PrefetchLinkCache(LinkComponent& link, Side side, const CancelToken* cancel = nullptr, int pollMilliseconds = 500);

} // namespace varnello
