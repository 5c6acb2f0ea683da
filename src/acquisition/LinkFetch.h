#pragma once
// The link fetch of the index kinds the program builds itself: the data-mining kinds (MINTIM,
// MINOPP; JV-Link "MING" and "RACE" plus real-time mining forecasts) and the race cards of the
// daily computer index for manual entry (NKNJRA through JV-Link, NKNNAN through NV-Link). The
// records go to a work-file writer group by group (one record kind of one race day): open the
// writer's day files for the group's first record, reflect every record, then the east/west step
// after race records (JRA), the sorting step where it applies, and close.
//
// Qt-free. A screen or the CLI drives it through ImportProgress (memo lines, the read bar, the
// "読込済件数" counter, a hook on every pass) and stops it through a CancelToken, as the import
// loops. Texts are UTF-8, records CP932 bytes.
//
// Result codes: 0, kResultRefused error, kResultCancelled, kResultNoData no new data, -905 stopped on a fatal
// component error, kResultException stopped after an exception, or the writer's / component's own code that
// ended a read.
#include "acquisition/LinkImport.h"
#include "index/Side.h"
#include "platform/CancelToken.h"
#include "platform/DateTime.h"
#include "platform/LinkComponent.h"
#include "platform/ResultCodes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnello {

class Prompter;
class TConfig;
class TErrorLog;

enum : int {
    kFetchNoNewData = kResultNoData,
    kWriterNoFile = -2,
    kWriterKindNotWanted = -903,
    kWriterNotNewer = -907,
};

// The calls the fetch loops make on a work-file writer (the JRA writer's normal or NKN entry
// points, the NAR writer). Every call answers the writer's codes: 0, -2 no file for this group,
// -903 kind not wanted, -907 not newer, kResultRefused failure.
class LinkFetchWriter {
public:
    virtual ~LinkFetchWriter() = default;
    virtual int OpenFiles(std::string_view record) = 0;
    virtual int ReflectRecord(std::string_view record) = 0;
    virtual int SortFiles() = 0;
    // The east/west step of a group of race records (JRA writers only).
    virtual int WriteTozaiKubun() { return 0; }
    virtual int CloseFiles() = 0;
};

// Which fetch: the data-mining kinds (JRA only) or the cards of the daily computer index.
enum class LinkFetchFamily { Mining, ComputerIndex };

// The family of a kind code ("MINTIM" -> Mining, "NKNJRA" -> ComputerIndex); nullopt for the
// vendor kinds.
std::optional<LinkFetchFamily> LinkFetchFamilyOf(std::string_view kindCode);

// What one run did.
struct LinkFetchTotals {
    int64_t records = 0;           // records handed to the writer ("読込済件数")
    std::string lastFileTimestamp; // of the stored data read, "" when none was delivered
    int fetchResult = 0;           // the stored part
    int realTimeResult = 0;        // the real-time part (0 when it did not run)
    bool realTimeRan = false;
};

// The start-month check of "過去データの取得開始年月入力": year and month as typed, the kind's
// first month "yyyymm". ok with fromTime "yyyymm01000000", or the refusal and the edit that gets
// the focus ("edtYear" / "edtMonth").
struct StartMonthCheck {
    bool ok = false;
    std::string fromTime;
    std::string message;
    std::string focus;
};
StartMonthCheck CheckStartMonth(const std::string& year, const std::string& month, const std::string& firstMonth);

class TLinkFetch {
public:
    // Nothing is owned. log and prompter may be null. The side decides the link's rules (JRA:
    // JV-Link, date filter, east/west step; NAR: NV-Link, no date filter, size-0 files passed over
    // after a refused file).
    TLinkFetch(Side side, LinkFetchFamily family, LinkComponent& link, LinkFetchWriter& writer, TConfig& config,
               TErrorLog* log, Prompter* prompter, ImportProgress& progress, CancelToken& cancel);

    // Pause between two download polls (500 ms).
    void SetPollInterval(int milliseconds) { m_pollMs = milliseconds; }
    // The native handle given to JV-Link as parent of its dialogs (0: none).
    void SetParentWindow(std::intptr_t handle) { m_parentWindow = handle; }

    // The run of "インポート実行" for this family.
    //   fromTime empty: the real-time mode: the link fetch with option 1 from the stored from-time;
    //     when it delivered everything the newest file's time stamp becomes the stored from-time
    //     (saved); then the real-time part (mining: also after "no new data"; computer index:
    //     whatever the fetch returned, unless the user cancelled).
    //   fromTime "yyyymmddhhnnss": the past mode: the link fetch with option 3 from that moment;
    //     the real-time part only when realTimeAfterPast (the stored from-time stays).
    // Returns the fetch's result, or the real-time part's error when the fetch itself succeeded.
    int Run(const std::string& fromTime = {}, bool realTimeAfterPast = false);

    // "通常データ取得": the stored data (mining "MING" then "RACE"; computer index "RACE").
    int LinkFetch(int option, const std::string& fromTime);
    // The real-time part of the family.
    int RealTimePart();
    // The real-time mining steps of today alone (the race list's timed fetch): "0B13" and "0B17"
    // for today, the silent "RACE" step from five days before now, "0B12" and "0B14" for today.
    int MiningRealTimeToday();

    // One open of stored data and its read. option 2 is silent and read as real-time data.
    int ImportStep(const std::string& dataSpec, const std::string& fromTime, int option);

    const LinkFetchTotals& Totals() const { return m_totals; }
    // The stored from-time of the family and side ("LatestDate", "LatestDateNKNJRA",
    // "LatestDateNKNNAN").
    std::string& StoredFromTime();

private:
    int ImportStep(const std::string& dataSpec, const std::string& fromTime, int option, std::string* lastStamp);
    int OpenAndWait(const std::string& dataSpec, const std::string& fromTime, int option, bool silent,
                    std::string& lastStamp, int& linkCode);
    int RealTimeStep(const std::string& dataSpec, const Date& day);
    int ReadForWriter(bool realTime, bool silent, const std::string& fromDate);
    void CloseLink();
    std::string ExceptionProcess() const;
    void Memo(bool silent, const std::string& line);

    Side m_side;
    LinkFetchFamily m_family;
    LinkComponent& m_link;
    LinkFetchWriter& m_writer;
    TConfig& m_config;
    TErrorLog* m_log;
    Prompter* m_prompter;
    ImportProgress& m_progress;
    CancelToken& m_cancel;
    int m_pollMs = 500;
    std::intptr_t m_parentWindow = 0;
    LinkFetchTotals m_totals;
};

// A writer that notes which day files a run changed: before a group's files are opened it keeps
// a fingerprint (size and 64-bit hash of the bytes) of the group's day files of every kind the
// writer serves, and ChangedFiles() lists those whose bytes differ now ("KIND/yyyy/mmdd.DAT",
// sorted). File access through Files().
class DayFileChangeWatch : public LinkFetchWriter {
public:
    DayFileChangeWatch(LinkFetchWriter& inner, std::filesystem::path programDir, std::vector<std::string> kinds);
    int OpenFiles(std::string_view record) override;
    int ReflectRecord(std::string_view record) override { return m_inner.ReflectRecord(record); }
    int SortFiles() override { return m_inner.SortFiles(); }
    int WriteTozaiKubun() override { return m_inner.WriteTozaiKubun(); }
    int CloseFiles() override { return m_inner.CloseFiles(); }
    std::vector<std::string> ChangedFiles() const;

private:
    void Keep(const std::string& relative);
    LinkFetchWriter& m_inner;
    std::filesystem::path m_programDir;
    std::vector<std::string> m_kinds;
    // nullopt: the file was not there (or could not be read).
    std::map<std::string, std::optional<std::pair<size_t, uint64_t>>> m_before;
};

} // namespace varnello
