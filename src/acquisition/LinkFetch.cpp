/*
 * Fetches records through a link component and hands each one to a LinkFetchWriter, for the mining
 * or computer-index family of either side. Run does the normal or past fetch through LinkFetch,
 * which imports each data spec with ImportStep. In ImportStep, OpenAndWait downloads, then
 * ReadForWriter reads the records and writes them in groups of one kind and race day. Run may then
 * add the real-time part, built from RealTimeStep calls. Each step initialises the link and closes
 * it again, and the stored from-time in TConfig moves only after a clean normal fetch.
 * DayFileChangeWatch wraps a writer and reports which day files changed between its first open of
 * each and the end.
 */
#include "acquisition/LinkFetch.h"

#include "frame/CodeTables.h"
#include "frame/LinkDirs.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace varnello {

namespace {

int64_t Kilobytes(int64_t bytes) {
    // Rounds up to whole kilobytes: 1 and 1024 bytes give 1, 1025 bytes give 2, and zero or
    // negative gives 0.
    return bytes <= 0 ? 0 : (bytes + 1023) / 1024;
}

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Field(std::string_view record, size_t position, size_t length) {
    // Positions are 1-based. A record shorter than position-1 gives an empty field, and a short
    // tail is cut by substr; Field(r, 12, 8) is r[11] to r[18].
    if (record.size() < position - 1) return {};
    return std::string(record.substr(position - 1, length));
}

std::string RecordKind(std::string_view record) {
    return Field(record, 1, 2);
}
std::string RaceDate(std::string_view record) {
    return Field(record, 12, 8);
}

// A stored from-time worth using: 14 digits whose first 8 are a real date.
bool IsUsableStamp(const std::string& stamp) {
    // A stored value of 14 digits whose first eight are not a real date is refused, so LinkFetch
    // falls back to one month before now.
    return stamp.size() == 14 && IsDigits(stamp) && Date::FromYmd(stamp.substr(0, 8)).has_value();
}

std::string OneMonthBeforeNow() {
    DateTime t = Now();
    t.date = t.date.AddMonths(-1);
    return t.Stamp();
}

// Days whose mining data the service delivered wrongly; they are never written.
bool MiningDayLeftOut(std::string_view record) {
    const std::string date = RaceDate(record);
    if (date == "20030510") return true;
    if (date != "20051218" || Field(record, 20, 2) != "07") return false;
    // For the day checked together with a course, only the three race numbers listed here are left
    // out; other races of that day are kept.
    const std::string race = Field(record, 26, 2);
    return race == "09" || race == "10" || race == "11";
}

// Size and FNV-1a hash of a file's bytes; nullopt when it cannot be read.
std::optional<std::pair<size_t, uint64_t>> Fingerprint(const std::filesystem::path& path) {
    const std::optional<std::string> bytes = ReadFileBytes(Files(), path);
    if (!bytes) return std::nullopt;
    // These are the 64-bit FNV-1a offset basis and prime.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : *bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return std::make_pair(bytes->size(), h);
}

} // namespace

std::optional<LinkFetchFamily> LinkFetchFamilyOf(std::string_view kindCode) {
    if (kindCode.starts_with("MIN")) return LinkFetchFamily::Mining;
    if (kindCode.starts_with("NKN")) return LinkFetchFamily::ComputerIndex;
    return std::nullopt;
}

StartMonthCheck CheckStartMonth(const std::string& year, const std::string& month, const std::string& firstMonth) {
    StartMonthCheck r;
    auto refuse = [&](std::string message, const char* focus) {
        r.message = std::move(message);
        r.focus = focus;
        return r;
    };
    if (year.empty()) return refuse("取得開始年月の年を入力してください。", "edtYear");
    if (month.empty()) return refuse("取得開始年月の月を入力してください。", "edtMonth");
    // The edits take digits only; anything else reads as no number at all.
    if (!IsDigits(year)) return refuse("取得開始年月の年を入力してください。", "edtYear");
    // Only one or two digits are read, so "013" or "1a" becomes 0 and gets the range message.
    const int m = IsDigits(month) && month.size() <= 2 ? std::stoi(month) : 0;
    if (m < 1 || m > 12) return refuse("取得開始年月の月は1～12の間で指定してください。", "edtMonth");
    char mm[8];
    std::snprintf(mm, sizeof mm, "%.2d", m);
    // substr(0, 9) keeps at most nine year digits so the number fits a long long; with month "3",
    // asked is the year digits followed by "03".
    const long long asked = std::stoll(year.substr(0, 9) + mm);
    // The first available month is enforced only when firstMonth is six digits. It is checked
    // before the four-digit rule, so a year of "0000" gets this message whenever firstMonth is
    // valid.
    if (firstMonth.size() == 6 && IsDigits(firstMonth) && asked < std::stoll(firstMonth))
        return refuse("取得開始年月は" + firstMonth.substr(0, 4) + "年" + firstMonth.substr(4, 2) +
                          "月以降を指定してください。",
                      "edtYear");
    // The from-time needs a year of four digits.
    if (year.size() != 4 || year == "0000") return refuse("取得開始年月の年を入力してください。", "edtYear");
    r.ok = true;
    // Example: month "3" gives year + "03" + "01000000", the first second of the month.
    r.fromTime = year + mm + "01000000";
    return r;
}

TLinkFetch::TLinkFetch(Side side, LinkFetchFamily family, LinkComponent& link, LinkFetchWriter& writer, TConfig& config,
                       TErrorLog* log, Prompter* prompter, ImportProgress& progress, CancelToken& cancel)
    : m_side(side), m_family(family), m_link(link), m_writer(writer), m_config(config), m_log(log),
      m_prompter(prompter), m_progress(progress), m_cancel(cancel) {}

std::string& TLinkFetch::StoredFromTime() {
    // Mining keeps one stored from-time for both sides, while the computer-index family keeps one
    // per side. The reference lets Run and LinkFetch write straight into the config.
    if (m_family == LinkFetchFamily::Mining) return m_config.LatestDate;
    return m_side == Side::JRA ? m_config.LatestDateNKNJRA : m_config.LatestDateNKNNAN;
}

void TLinkFetch::Memo(bool silent, const std::string& line) {
    if (!silent) m_progress.Memo(line);
}

std::string TLinkFetch::ExceptionProcess() const {
    if (m_side == Side::NAR) return "FormDownloadNV - ImportJVData";
    return m_family == LinkFetchFamily::Mining ? "FormDownloadJV - ImportJVData" : "FormDownloadJV - ImportJVDataNKN";
}

void TLinkFetch::CloseLink() {
    const int rc = m_link.Close();
    if (rc != 0 && m_log)
        m_log->ReportError(rc, m_side == Side::JRA ? "JV-Link JVClose()" : "NV-Link NVClose()",
                           LinkCodeText(m_link.Kind(), rc), "終了エラー");
}

int TLinkFetch::Run(const std::string& fromTime, bool realTimeAfterPast) {
    const LinkCancelWatch watch(m_link, m_cancel);
    m_totals = {};
    const bool past = !fromTime.empty();
    // A non-empty fromTime means a past fetch with option 3 from that time; otherwise option 1
    // continues from the stored from-time.
    const int fetch = LinkFetch(past ? 3 : 1, fromTime);
    m_totals.fetchResult = fetch;
    // The stored from-time moves forward only after a clean normal fetch with a usable stamp; a
    // past fetch or any failure leaves it as it was.
    if (!past && fetch == 0 && IsUsableStamp(m_totals.lastFileTimestamp)) {
        StoredFromTime() = m_totals.lastFileTimestamp;
        if (!m_config.SaveToIni()) m_progress.Memo("Varnello.ini を保存できませんでした");
    }
    const bool fetched = fetch == 0 || fetch == kFetchNoNewData;
    bool realTime = false;
    // Real-time follows a past fetch only when asked and when the fetch succeeded or found nothing
    // new. Mining's normal fetch needs the same outcome, and the computer-index normal run always
    // goes on to real-time.
    if (past)
        realTime = realTimeAfterPast && fetched;
    else if (m_family == LinkFetchFamily::Mining)
        realTime = fetched;
    else
        realTime = true;
    // A stop asked for by the user ends the whole run.
    if (m_cancel.Cancelled()) realTime = false;
    if (!realTime) return fetch;
    m_totals.realTimeRan = true;
    m_totals.realTimeResult = RealTimePart();
    // Example: a fetch giving kFetchNoNewData and a real-time part giving 0 returns
    // kFetchNoNewData, while a failed real-time part after a good fetch returns the real-time
    // code. When the fetch itself failed, its code is returned.
    return fetched && m_totals.realTimeResult != 0 ? m_totals.realTimeResult : fetch;
}

int TLinkFetch::LinkFetch(int option, const std::string& fromTime) {
    const LinkCancelWatch watch(m_link, m_cancel);
    if (m_family == LinkFetchFamily::Mining && m_link.Kind() == LinkKind::JV && m_prompter &&
        LinkMajorVersion(m_link.Version()) < 4)
        m_prompter->Information(
            "データマイニングを取得する場合は、\r\n最新バージョンのJV-Linkをインストールしてください。");
    m_progress.Memo("通常データ取得開始");
    std::string from = fromTime;
    // Any option but 3 ignores fromTime and reads from the stored from-time, or from one month
    // back when that value is missing or unusable.
    if (option != 3) from = IsUsableStamp(StoredFromTime()) ? StoredFromTime() : OneMonthBeforeNow();

    const std::vector<std::string> specs = m_family == LinkFetchFamily::Mining
                                               ? std::vector<std::string>{"MING", "RACE"}
                                               : std::vector<std::string>{"RACE"};
    // Stays kFetchNoNewData unless some spec imports. The first spec failure returns at once,
    // before the end memo and without setting lastFileTimestamp.
    int result = kFetchNoNewData;
    std::string oldest;
    for (const std::string& spec : specs) {
        std::string stamp;
        const int rc = ImportStep(spec, from, option, &stamp);
        if (rc == kFetchNoNewData) continue;
        if (rc != 0) return rc;
        result = 0;
        // The next run starts at the older of the newest files of the specs read, so that no
        // spec's files are passed over; a file read twice changes nothing.
        if (IsUsableStamp(stamp) && (oldest.empty() || stamp < oldest)) oldest = stamp;
    }
    m_progress.Memo("通常データ取得終了");
    m_totals.lastFileTimestamp = oldest;
    return result;
}

int TLinkFetch::ImportStep(const std::string& dataSpec, const std::string& fromTime, int option) {
    const LinkCancelWatch watch(m_link, m_cancel);
    return ImportStep(dataSpec, fromTime, option, nullptr);
}

int TLinkFetch::ImportStep(const std::string& dataSpec, const std::string& fromTime, int option,
                           std::string* lastStamp) {
    // Option 2 is the quiet import used by MiningRealTimeToday: no progress memos here or while
    // reading.
    const bool silent = option == 2;
    Memo(silent, "データ種別：" + dataSpec);
    int openResult = 0, readResult = 0, linkCode = 0;
    try {
        m_link.Init(LinkSoftwareId(m_side));
        // A parent window is passed only to JV components whose version string compares at or
        // above "0200".
        if (m_link.Kind() == LinkKind::JV && m_link.Version() >= "0200") m_link.SetParentWindow(m_parentWindow);
        std::string stamp;
        openResult = OpenAndWait(dataSpec, fromTime, option, silent, stamp, linkCode);
        if (openResult == 0) readResult = ReadForWriter(silent, silent, fromTime.substr(0, 8));
        CloseLink();
        // The stamp is handed out only when both the download and the read succeeded, so a partial
        // import never moves the next from-time.
        if (openResult == 0 && readResult == 0 && lastStamp) *lastStamp = stamp;
    } catch (const std::exception& e) {
        if (m_log) m_log->ReportError(kImportException, ExceptionProcess(), "Exception", e.what());
        try {
            m_writer.CloseFiles();
            // Cleanup may throw again; that second exception is swallowed so the step still
            // returns kImportException.
            CloseLink();
        } catch (...) {
        }
        Memo(silent, "処理を中止します");
        return kImportException;
    }
    // The open result wins over the read result, which stays 0 when the read never ran.
    const int rc = openResult != 0 ? openResult : readResult;
    if (silent) return rc;
    if (rc == 0) {
        m_progress.Memo("全件ファイルに反映されました");
    } else if (rc == kImportException || rc == kImportStopped) {
        m_progress.Memo("処理を中止します");
    } else if (rc == kFetchNoNewData) {
        m_progress.Memo("新規データはありません");
    } else if (rc == kImportCancelled) {
        m_progress.Memo("キャンセルボタンが押されました");
    } else if (openResult == 0) {
        m_progress.Memo("ファイルに反映されなかったデータがあります");
        m_progress.Memo("読込処理エラーコード = " + std::to_string(readResult));
    } else {
        m_progress.Memo("ダウンロードできませんでした");
        // Shows the raw code kept by OpenAndWait when there is one, and otherwise the mapped open
        // result.
        m_progress.Memo("ダウンロード・エラーコード = " + std::to_string(linkCode != 0 ? linkCode : openResult));
    }
    return rc;
}

int TLinkFetch::OpenAndWait(const std::string& dataSpec, const std::string& fromTime, int option, bool silent,
                            std::string& lastStamp, int& linkCode) {
    Memo(silent, "> ダウンロード開始");
    int readCount = 0, downloadCount = 0;
    int rc = m_link.Open(dataSpec, fromTime, option, readCount, downloadCount, lastStamp);
    if (rc == 0 && downloadCount > 0) {
        for (;;) {
            m_progress.Pass();
            if (m_cancel.Cancelled()) {
                m_link.Cancel();
                m_progress.Memo("> ダウンロード キャンセル");
                return kImportCancelled;
            }
            const int status = m_link.Status();
            if (status < 0) {
                rc = status;
                break;
            }
            // Status is compared with the number of files to download: a value above it is treated
            // as a failure, and an equal value means the download is done.
            if (status > downloadCount) {
                rc = kImportFailed;
                break;
            }
            if (status == downloadCount) break;
            m_progress.Wait(m_pollMs, m_cancel);
        }
    }
    Memo(silent, "> ダウンロード終了");
    // No data maps to kFetchNoNewData and a cancelled setup to kImportCancelled. Any other code is
    // kept in linkCode; fatal codes end as kImportStopped with the component's fault text, and the
    // rest end as kImportFailed.
    if (rc == 0) return 0;
    if (rc == kLinkNoData) return kFetchNoNewData;
    if (rc == kLinkSetupCancelled) return kImportCancelled;
    linkCode = rc;
    if (IsLinkFatalCode(rc)) {
        m_progress.Memo("> ダウンロード・エラー：" + LinkCodeText(m_link.Kind(), rc));
        if (const std::string fault = m_link.LastFault(); !fault.empty()) m_progress.Memo("> " + fault);
        return kImportStopped;
    }
    return kImportFailed;
}

int TLinkFetch::ReadForWriter(bool realTime, bool silent, const std::string& fromDate) {
    Memo(silent, "> 読込処理開始");
    const bool jra = m_side == Side::JRA;
    // The bar counts kilobytes of the total read size and is capped at its maximum as reads and
    // skips add bytes.
    const int64_t maxKb = Kilobytes(m_link.TotalReadFileSize());
    int64_t doneBytes = 0;
    m_progress.ReadBar(maxKb, 0);
    auto advance = [&](int64_t bytes) {
        doneBytes += std::max<int64_t>(bytes, 0);
        m_progress.ReadBar(maxKb, std::min(maxKb, Kilobytes(doneBytes)));
    };

    // The group: one record kind of one race day.
    bool haveGroup = false, groupOpen = false;
    std::string groupKind, groupDate;
    int64_t groupCount = 0, fileCount = 0;
    bool afterSkip = false; // the last thing done was passing over a file the writer refused
    // Group changes sort the day file in real-time data; the computer-index loop of JV-Link and
    // the NV-Link loop sort at every change.
    const bool sortAtChange = realTime || m_family == LinkFetchFamily::ComputerIndex || !jra;

    // For a JRA "RA" group, this first calls WriteTozaiKubun and closes the files itself if that
    // fails. It then sorts when asked and closes, returning the sort error ahead of the close
    // result.
    auto finishGroup = [&](bool sort) -> int {
        if (!groupOpen) return 0;
        groupOpen = false;
        if (jra && groupKind == "RA") {
            if (const int rc = m_writer.WriteTozaiKubun(); rc != 0) {
                m_progress.Memo("> RA東西区分設定でエラー");
                m_writer.CloseFiles();
                return rc;
            }
        }
        if (!silent && !realTime)
            m_progress.Memo("> " + groupKind + groupDate + " " + std::to_string(groupCount) + "件");
        int rc = sort ? m_writer.SortFiles() : 0;
        const int closed = m_writer.CloseFiles();
        return rc != 0 ? rc : closed;
    };
    // Error and cancel exits go through here so that a group left open has its files closed.
    auto endRead = [&](int code) {
        if (groupOpen) m_writer.CloseFiles();
        groupOpen = false;
        return code;
    };
    auto skipFile = [&] {
        // Skip passes over the rest of the current file, and that file's whole size is added to
        // the bar.
        m_link.Skip();
        advance(m_link.CurrentFileSize());
        afterSkip = true;
    };

    std::string buffer, fileName;
    for (;;) {
        m_progress.Pass();
        if (m_cancel.Cancelled()) {
            m_progress.Memo("> 読込処理 キャンセル");
            return endRead(kImportCancelled);
        }
        const int rc = m_link.Read(buffer, kLinkReadBufferSize, fileName);
        if (rc > 0) {
            afterSkip = false;
            const std::string kind = RecordKind(buffer);
            const std::string date = RaceDate(buffer);
            // These filters run before the group check, so a dropped record neither starts nor
            // counts toward a group. JRA past reads drop records dated before fromDate, and
            // records without an eight-digit date pass.
            if (jra && !realTime && date.size() == 8 && IsDigits(date) && date < fromDate) continue;
            if (jra && m_family == LinkFetchFamily::Mining && MiningDayLeftOut(buffer)) continue;
            if (jra && m_family == LinkFetchFamily::ComputerIndex) {
                const std::string dataKind = Field(buffer, 3, 1);
                if (dataKind == "A" || dataKind == "B") continue;
            }
            if (!haveGroup || kind != groupKind || date != groupDate) {
                if (const int f = finishGroup(sortAtChange); f != 0) return endRead(f);
                haveGroup = true;
                groupKind = kind;
                groupDate = date;
                groupCount = 0;
                const int o = m_writer.OpenFiles(buffer);
                // The writer wants nothing of this kind: the rest of the file is skipped and
                // haveGroup is cleared, so the next record always starts a new group.
                if (o == kWriterKindNotWanted) {
                    haveGroup = false;
                    skipFile();
                    continue;
                }
                // haveGroup stays set with no files open, so later records of the same kind and
                // date are dropped until the group changes.
                if (o == kWriterNoFile) continue; // the group's records go nowhere
                if (o != 0) return endRead(o);
                groupOpen = true;
            }
            if (!groupOpen) continue;
            ++groupCount;
            ++fileCount;
            ++m_totals.records;
            m_progress.Counters(m_totals.records, m_totals.records);
            const int w = m_writer.ReflectRecord(buffer);
            if (w == 0) {
                // In real-time, each "DM" or "TM" record written adds a memo with the kind, date,
                // course name and race number; a race field that is not digits shows as 0.
                if (realTime && (kind == "DM" || kind == "TM")) {
                    const std::string race = Field(buffer, 26, 2);
                    m_progress.Memo("> " + kind + date + " " + CourseName(Field(buffer, 20, 2)) +
                                    std::to_string(IsDigits(race) ? std::stoi(race) : 0) + "R更新");
                }
            } else if (w == kWriterNotNewer) {
                // The stored forecast is as new or newer.
            } else if (w == kWriterKindNotWanted) {
                // On the NAR side, a record refused for its kind skips the rest of its file; on
                // the JRA side the record is only dropped.
                if (!jra) skipFile();
            } else {
                m_progress.Memo("> " + fileName + " " + std::to_string(fileCount) + "件目でエラー");
                return endRead(w);
            }
        } else if (rc == kLinkNoData) {
            // Handled as the end of one file: the bar advances by that file's size and the
            // per-file count restarts.
            advance(m_link.CurrentFileSize());
            fileCount = 0;
        } else if (rc == 0) {
            // Zero ends the read: the last group is finished, with sorting only in real-time, and
            // the bar is filled.
            if (const int f = finishGroup(realTime); f != 0) return endRead(f);
            m_progress.ReadBar(maxKb, maxKb);
            Memo(silent, "> 読込処理終了");
            return 0;
        } else if (!jra && rc == kLinkEmptyFile && afterSkip) {
            // A file of 0 bytes right after a refused one: nothing in it to lose.
            if (m_log) m_log->Add("JVRead()でエラー発生  ファイルサイズ０");
            m_progress.Memo("> " + fileName + " ファイルサイズ０エラー" + std::to_string(rc));
            fileCount = 0;
        } else {
            if (m_log) m_log->Add("JVRead()でエラー発生  " + LinkCodeText(m_link.Kind(), rc));
            if (const std::string fault = m_link.LastFault(); !fault.empty()) m_progress.Memo("> " + fault);
            m_progress.Memo("> " + fileName + " エラー" + std::to_string(rc));
            // Any other code here is negative; it is logged and ends the read.
            return endRead(rc);
        }
    }
}

int TLinkFetch::RealTimeStep(const std::string& dataSpec, const Date& day) {
    const std::string key = day.Ymd();
    int result = 0;
    try {
        m_link.Init(LinkSoftwareId(m_side));
        if (m_link.Kind() == LinkKind::JV && m_link.Version() >= "0200") m_link.SetParentWindow(m_parentWindow);
        const int rc = m_link.RTOpen(dataSpec, key);
        // No data for the day counts as success. The read runs as real-time and silent with no
        // fromDate, so no date filter applies.
        if (rc == 0)
            result = ReadForWriter(true, true, {});
        else if (rc != kLinkNoData)
            result = rc;
        CloseLink();
    } catch (const std::exception& e) {
        if (m_log)
            m_log->ReportError(kImportException,
                               m_side == Side::NAR ? "FormDownloadNV - ImportNVRTData"
                                                   : "FormDownloadJV - ImportJVRTData",
                               "Exception", e.what());
        try {
            m_writer.CloseFiles();
            CloseLink();
        } catch (...) {
        }
        result = kImportException;
    }
    // Cancellation is not reported here; callers see it in the result.
    if (result != 0 && result != kImportCancelled)
        m_progress.Memo("> " + dataSpec + " " + key + " エラー" + std::to_string(result));
    return result;
}

int TLinkFetch::MiningRealTimeToday() {
    const LinkCancelWatch watch(m_link, m_cancel);
    const DateTime now = Now();
    for (const char* spec : {"0B13", "0B17"})
        if (const int rc = RealTimeStep(spec, now.date); rc != 0) return rc;
    if (m_cancel.Cancelled()) return kImportCancelled;
    // A quiet RACE import from five days back runs between the real-time specs, and finding
    // nothing new does not stop the sequence.
    const int race = ImportStep("RACE", now.AddDays(-5).Stamp(), 2);
    if (race != 0 && race != kFetchNoNewData) return race;
    for (const char* spec : {"0B12", "0B14"})
        if (const int rc = RealTimeStep(spec, now.date); rc != 0) return rc;
    return 0;
}

int TLinkFetch::RealTimePart() {
    const LinkCancelWatch watch(m_link, m_cancel);
    m_progress.Memo("");
    m_progress.Memo("速報データ取得開始");
    const Date today = Now().date;
    int result = 0;
    auto steps = [&](std::initializer_list<const char*> specs, const Date& day) -> int {
        for (const char* spec : specs) {
            if (m_cancel.Cancelled()) return kImportCancelled;
            if (const int rc = RealTimeStep(spec, day); rc != 0) return rc;
        }
        return 0;
    };
    if (m_family == LinkFetchFamily::Mining) {
        // Mining covers the five days before today and tomorrow, three specs each, 18 steps at
        // most, and stops at the first non-zero result; today then runs through
        // MiningRealTimeToday.
        for (int d = -5; d <= 1 && result == 0; ++d)
            if (d != 0) result = steps({"0B13", "0B17", "0B15"}, today.AddDays(d));
        if (result == 0) result = MiningRealTimeToday();
    } else if (m_side == Side::JRA) {
        result = steps({"0B12", "0B14"}, today);
    } else {
        result = steps({"0B15", "0B14"}, today);
    }
    m_progress.Memo("速報データ取得終了");
    return result;
}

DayFileChangeWatch::DayFileChangeWatch(LinkFetchWriter& inner, std::filesystem::path programDir,
                                       std::vector<std::string> kinds)
    : m_inner(inner), m_programDir(std::move(programDir)), m_kinds(std::move(kinds)) {}

void DayFileChangeWatch::Keep(const std::string& relative) {
    // Only the first sighting of a file is fingerprinted, so the baseline is the file's state
    // before this watch first opened it, not its state between groups.
    if (m_before.contains(relative)) return;
    m_before[relative] = Fingerprint(m_programDir / relative);
}

int DayFileChangeWatch::OpenFiles(std::string_view record) {
    const std::string date = RaceDate(record);
    // Records without an eight-digit date register nothing; each watched kind adds
    // "<kind>/<yyyy>/<mmdd>.DAT" under programDir.
    if (date.size() == 8 && IsDigits(date))
        for (const std::string& kind : m_kinds)
            Keep(kind + "/" + date.substr(0, 4) + "/" + date.substr(4, 4) + ".DAT");
    return m_inner.OpenFiles(record);
}

std::vector<std::string> DayFileChangeWatch::ChangedFiles() const {
    std::vector<std::string> changed;
    for (const auto& [relative, before] : m_before)
        if (Fingerprint(m_programDir / relative) != before) changed.push_back(relative);
    return changed;
}

} // namespace varnello
