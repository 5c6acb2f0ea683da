/*
 * Imports link data into the odds tables and provides small helpers for the import screens.
 * TLinkImport runs the stored import as open, wait for downloads, read file by file into
 * TOddsTables, and close. It then saves the newest file time stamp as the next from-time, and in
 * differential mode it continues with the real-time race-day specs. The same instance also fetches
 * one race's real-time odds. Memo lines, bars and cancellation go through ImportProgress and
 * CancelToken on every pass, and m_totals collects the counts and codes of the last stored import.
 */
#include "acquisition/LinkImport.h"

#include "VarnelloVersion.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "store/TOddsTables.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace varnello {

namespace {

// Rounds up to whole kilobytes, so a partly read kilobyte still shows on the bar: 1 byte gives 1
// and 1025 bytes give 2. Zero or negative sizes give 0.
int64_t Kilobytes(int64_t bytes) {
    return bytes <= 0 ? 0 : (bytes + 1023) / 1024;
}

// Needs at least one character, so an empty string is not digits.
bool IsDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number as typed (an optional sign, then digits; blanks around it allowed).
bool ParseWhole(const std::string& text, long long& value) {
    // Only spaces are trimmed. A leading '+' or '-' is stripped, but only '-' makes the value
    // negative, so " -12 " gives -12 and "+7" gives 7. A lone sign leaves no digits and is
    // refused, and more than nine digits are refused, which keeps stoll within range.
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    std::string t = text.substr(b, e - b);
    const bool negative = !t.empty() && (t[0] == '-' || t[0] == '+');
    const std::string digits = negative ? t.substr(1) : t;
    if (!IsDigits(digits) || digits.size() > 9) return false;
    value = std::stoll(digits) * (t[0] == '-' ? -1 : 1);
    return true;
}

// Precision on an integer conversion means at least two digits with leading zeros: 4 gives "04",
// 12 stays "12" and -4 gives "-04".
std::string Pad2(long long v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%.2lld", v);
    return buf;
}

// The first two bytes of a record name its kind; a record shorter than two bytes gives what it
// has.
std::string RecordKind(const std::string& record) {
    return record.substr(0, std::min<size_t>(2, record.size()));
}

} // namespace

// Sleeps in slices of at most 20 ms and stops early once cancelled, so a 500 ms wait notices a
// cancel within about 20 ms. A zero or negative wait returns at once.
void ImportProgress::Wait(int milliseconds, const CancelToken& cancel) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!cancel.Cancelled() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 20)));
}

ImportParameterCheck MakeImportParameters(Side side, const ImportModeInputs& in, const std::string& storedFromTime) {
    // The refuse lambda fills the message and the edit to focus, then returns a copy of r, so each
    // check can return at once. Only a full pass sets ok.
    ImportParameterCheck r;
    auto refuse = [&](const char* message, const char* focus) {
        r.ok = false;
        r.message = message;
        r.focus = focus;
        return r;
    };
    switch (in.mode) {
    case ImportMode::Differential:
        // Differential mode reads RACE with option 1 from the stored from-time as given, without
        // checking it.
        r.parameters = {"RACE", storedFromTime, 1};
        break;
    case ImportMode::Individual: {
        if (!in.kobetsuRace) return refuse("取得対象データ種別が指定されていません", "chkKobetsuRACE");
        const std::string from = in.kobetsuDate + in.kobetsuTime;
        // Date and time are joined as typed and only their total length is checked: "20150401"
        // plus "120000" makes 14.
        if (from.size() != 14) return refuse("日付・時刻の指定が不正です", "edtKobetsuDateRACE");
        r.parameters = {"RACE", from, in.optionSetup ? 3 : 1};
        break;
    }
    case ImportMode::Setup: {
        long long year = 0, month = 0;
        // The checks run in a fixed order: year, month, the side's lowest year, then the RACE box.
        // The first one that fails decides the message and the focused edit.
        if (!ParseWhole(in.setupYear, year)) return refuse("開始年の指定が不正です", "edtSetupFromYY");
        if (!ParseWhole(in.setupMonth, month)) return refuse("開始月の指定が不正です", "edtSetupFromMM");
        // JRA needs the year 1986 or later, NAR needs 2010 or later.
        if (side == Side::JRA && year <= 1985)
            return refuse("開始年は1986年以降である必要があります", "edtSetupFromYY");
        if (side == Side::NAR && year < 2010) return refuse("開始年は2010年以降である必要があります", "edtSetupFromYY");
        if (!in.setupRace) return refuse("取得対象データ種別が指定されていません", "chkSetupRACE");
        // Year 2015 and month 4 give "20150401000000": the first of the month at midnight, read
        // with option 3.
        r.parameters = {"RACE", std::to_string(year) + Pad2(month) + "01" + "000000", 3};
        break;
    }
    }
    r.ok = true;
    return r;
}

std::string LinkSoftwareId(Side side) {
    // The identifier the services give software that is not registered with them, the product
    // and its version.
    (void)side;
    return "UNKNOWN/Varnello/Ver." VARNELLO_VERSION;
}

// Drops the first character and joins the second to fourth with dots, so "4512" gives "5.1.2". A
// string of one character or less gives "".
std::string LinkVersionDisplay(const std::string& version) {
    std::string out;
    for (size_t i = 1; i < 4 && i < version.size(); ++i) {
        if (!out.empty()) out += '.';
        out += version[i];
    }
    return out;
}

TLinkImport::TLinkImport(Side side, LinkComponent& link, TOddsTables& tables, TConfig& config, TErrorLog* log,
                         ImportProgress& progress, CancelToken& cancel)
    : m_side(side), m_link(link), m_tables(tables), m_config(config), m_log(log), m_progress(progress),
      m_cancel(cancel),
      m_caption(side == Side::JRA ? "JRA-VAN Data Lab.データ インポート処理" : "地方競馬データ インポート処理") {}

std::string TLinkImport::SideWord() const {
    return m_side == Side::JRA ? "中央競馬" : "地方競馬";
}

std::string TLinkImport::FormName() const {
    return m_side == Side::JRA ? "FormJVLink" : "FormNVLink";
}

// The JRA prefix is the same for both reads, while the NAR prefix tells the stored read from the
// real-time read.
const char* TLinkImport::ReadLogPrefix(bool realTime) const {
    if (m_side == Side::JRA) return "JVRead()でエラー発生  ";
    return realTime ? "ExecNVReadSokuho#NVRead()でエラー発生：" : "ExecNVReadChikuseki#NVRead()でエラー発生：";
}

// A nonzero close code is only logged under the side's component name; it never changes a result.
void TLinkImport::CloseLink() {
    const int rc = m_link.Close();
    if (rc != 0 && m_log) {
        const bool jv = m_side == Side::JRA;
        m_log->ReportError(rc, jv ? "JV-Link JVClose()" : "NV-Link NVClose()", LinkCodeText(m_link.Kind(), rc),
                           "終了エラー");
    }
}

int TLinkImport::RunImport(const ImportParameters& parameters, ImportMode mode) {
    const LinkCancelWatch watch(m_link, m_cancel);
    m_progress.Memo(SideWord() + "　蓄積系データのインポート開始");
    const int rc = ImportStored(parameters);
    // A stop or an exception ends the run here, with no closing memo, no real-time part and no ini
    // save.
    if (rc == kImportStopped || rc == kImportException) return rc;
    m_progress.Memo("");
    m_progress.Memo(SideWord() + "　蓄積系データのインポート終了");
    int result = rc;
    if (mode == ImportMode::Differential) {
        m_progress.Memo("");
        m_progress.Memo(SideWord() + "　速報系データのインポート開始");
        // The real-time part runs only in differential mode and only for today, whatever the
        // stored part returned.
        m_totals.realTimeResult = FetchRaceDayInfo(Now().date);
        m_progress.Memo(SideWord() + "　速報系データのインポート終了");
        // Its error replaces the result only when the stored part succeeded or had no new data.
        // For example, stored 0 with a real-time kImportFailed gives kImportFailed, while a stored
        // read error is kept.
        if ((rc == 0 || rc == kLinkNoData) && m_totals.realTimeResult != 0) result = m_totals.realTimeResult;
    }
    // Saved on every path that reaches this point, whatever the result.
    m_config.SaveToIni();
    return result;
}

int TLinkImport::ImportStored(const ImportParameters& p) {
    const LinkCancelWatch watch(m_link, m_cancel);
    // Resets the totals so the counts, codes and time stamp belong to this import alone.
    m_totals = {};
    try {
        m_progress.StatusText(2, "データ種別：" + p.dataSpec + "を処理中");
        m_progress.Memo("");
        m_progress.Memo("データ種別：" + p.dataSpec);

        int openResult = 0;
        // An exception from the open is handled by side. NAR turns it into kImportException, which
        // ends the import after the close. JRA only logs it, openResult stays 0, and the read
        // still runs.
        try {
            openResult = OpenAndWait(p);
        } catch (const std::exception& e) {
            if (m_side == Side::NAR) {
                if (m_log) m_log->AddTagged(m_caption, "蓄積系ダウンロード　例外発生：リターンコード：0");
                m_progress.Memo("> 蓄積系ダウンロード　例外発生：0");
                openResult = kImportException;
            } else if (m_log) {
                m_log->Add("蓄積系ダウンロード 例外発生");
            }
        }
        m_totals.openResult = openResult;
        int readResult = 0;
        // The read only follows a clean open, and the link is closed before any outcome is
        // reported.
        if (openResult == 0) readResult = ReadStored();
        m_totals.readResult = readResult;
        CloseLink();

        if (openResult == kImportStopped || openResult == kImportException) {
            m_progress.Memo("処理を中止します");
            return openResult;
        }
        if (openResult == kLinkNoData) {
            m_progress.Memo("新規データはありません");
            return openResult;
        }
        if (openResult != 0) {
            m_progress.Memo("ダウンロードできませんでした");
            m_progress.Memo("ダウンロード・エラーコード = " +
                            std::to_string(m_totals.linkCode != 0 ? m_totals.linkCode : openResult));
            return openResult;
        }
        if (readResult != 0) {
            m_progress.Memo("DBに反映されなかったデータがあります");
            m_progress.Memo("読込処理エラーコード = " + std::to_string(readResult));
            return readResult;
        }
        m_progress.Memo("全件DBに反映されました");
        // Only a real time stamp becomes the next from-time (an open that failed by an exception
        // reported none).
        if (m_totals.lastFileTimestamp.size() != 14) return 0;
        // The from-time is stored per side and per data spec, so each keeps its own.
        if (m_side == Side::JRA)
            m_config.SetLastFetchJV(p.dataSpec, m_totals.lastFileTimestamp);
        else
            m_config.SetLastFetchNV(p.dataSpec, m_totals.lastFileTimestamp);
        m_totals.reflected = true;
        if (!m_config.SaveToIni()) {
            // The tables hold everything; only the from-time could not be kept, so the next run
            // reads the same files again.
            m_progress.Memo("Varnello.ini を保存できませんでした");
        }
        return 0;
    } catch (const std::exception& e) {
        if (m_log)
            m_log->ReportError(kImportException, FormName() + " - Import" + (m_side == Side::JRA ? "JVData" : "NVData"),
                               "Exception", e.what());
        m_progress.Memo("DBに反映されなかったデータがあります");
        try {
            CloseLink();
        } catch (...) {
        }
        return kImportException;
    }
}

int TLinkImport::OpenAndWait(const ImportParameters& p) {
    m_progress.Memo("");
    m_progress.Memo("> ダウンロード開始");
    // The link is initialised with the software id before every open.
    m_link.Init(LinkSoftwareId(m_side));
    std::string lastStamp;
    m_readCount = m_downloadCount = 0;
    // Open reports the read count, the download count and the newest file's time stamp through its
    // reference arguments; the stamp is kept even when the open fails.
    int rc = m_link.Open(p.dataSpec, p.fromTime, p.option, m_readCount, m_downloadCount, lastStamp);
    m_totals.lastFileTimestamp = lastStamp;
    m_progress.DownloadBar(m_downloadCount, 0);
    m_progress.ReadBar(m_readCount, 0);
    // Downloads are waited for only when some are pending; with none, the download bar is set to 0
    // of 0.
    if (rc == 0 && m_downloadCount > 0) rc = WaitForDownloads(m_downloadCount);
    if (rc == 0 && m_downloadCount <= 0) m_progress.DownloadBar(0, 0);

    int mapped = rc;
    // No data and cancel pass through unchanged. Any other nonzero code is kept in linkCode and
    // becomes kImportStopped when the component calls it fatal, with its text and last fault
    // shown, or kImportFailed otherwise.
    if (rc != 0 && rc != kLinkNoData && rc != kImportCancelled) {
        m_totals.linkCode = rc;
        if (IsLinkFatalCode(rc)) {
            m_progress.Memo("> ダウンロード・エラー：" + LinkCodeText(m_link.Kind(), rc));
            if (const std::string fault = m_link.LastFault(); !fault.empty()) m_progress.Memo("> " + fault);
            mapped = kImportStopped;
        } else {
            mapped = kImportFailed;
        }
    }
    m_progress.Memo("> ダウンロード終了");
    return mapped;
}

int TLinkImport::WaitForDownloads(int downloadCount) {
    // Each pass runs the screen's hook, then polls Status against the download total. Equal to the
    // total ends with 0, above it gives kImportFailed, and a negative value is returned as it is.
    // A cancel asks the link to cancel and returns kImportCancelled.
    for (;;) {
        m_progress.Pass();
        if (m_cancel.Cancelled()) {
            m_link.Cancel();
            m_progress.Memo("> ダウンロード キャンセル");
            return kImportCancelled;
        }
        const int status = m_link.Status();
        if (status < 0) return status;
        if (status > downloadCount) return kImportFailed;
        if (status == downloadCount) {
            m_progress.DownloadBar(downloadCount, downloadCount);
            return 0;
        }
        m_progress.DownloadBar(downloadCount, status);
        // Waits m_pollMs between polls but wakes early on a cancel.
        m_progress.Wait(m_pollMs, m_cancel);
    }
}

void TLinkImport::ReadError(int code, const std::string& fileName, bool realTime) {
    if (m_log) m_log->Add(ReadLogPrefix(realTime) + LinkCodeText(m_link.Kind(), code));
    m_progress.Memo("> " + fileName + " エラー" + std::to_string(code));
    if (const std::string fault = m_link.LastFault(); !fault.empty()) {
        m_progress.Memo("> " + fault);
        if (m_log) m_log->Add(fault);
    }
}

int TLinkImport::ReadStored() {
    m_progress.Memo("> 読込処理開始");
    // The bar runs in kilobytes of the total read size. Each file's size is added when the file
    // ends or is skipped, and the shown value is capped at the maximum.
    const int64_t maxKb = Kilobytes(m_link.TotalReadFileSize());
    int64_t doneBytes = 0;
    m_progress.ReadBar(maxKb, 0);
    int64_t totalRead = 0, reading = 0;
    m_progress.Counters(0, 0);
    // Records are committed in batches of CommitKensuJV, with a floor of 1, so a setting of 0 or
    // less commits after every record.
    const int commitEvery = std::max<int>(1, m_config.CommitKensuJV);

    std::string buffer, fileName, kind, openFile;
    bool fileOpen = false; // the tables are open for the current file
    bool newFile = true;   // the next record is the first of a file
    int batch = 0;
    auto advance = [&](int64_t bytes) {
        doneBytes += std::max<int64_t>(bytes, 0);
        m_progress.ReadBar(maxKb, std::min(maxKb, Kilobytes(doneBytes)));
    };
    auto skipFile = [&](const std::string& name) {
        m_progress.Memo("> " + name + " (" + kind + ") スキップ");
        m_link.Skip();
        advance(m_link.CurrentFileSize());
        ++m_totals.skippedFiles;
        fileOpen = false;
        newFile = true;
        batch = 0;
    };
    auto fail = [&](int code) {
        // What this file brought since the last commit goes as far as the writer takes it; the
        // from-time stays, so the next import reads the file again.
        if (fileOpen) m_tables.CloseTables(kind, false);
        fileOpen = false;
        return code;
    };

    for (;;) {
        m_progress.Pass();
        if (m_cancel.Cancelled()) {
            m_progress.Memo("> 読込処理 キャンセル");
            return fail(kImportCancelled);
        }
        // The branches below treat a positive answer as a record, kLinkNoData as the end of one
        // file, 0 as the end of all data and any other value as an error.
        const int rc = m_link.Read(buffer, kLinkReadBufferSize, fileName);
        if (rc > 0) {
            // The first record of a file decides its kind and opens the tables for it. A kind the
            // tables do not want makes the link skip the whole file.
            if (newFile) {
                newFile = false;
                kind = RecordKind(buffer);
                openFile = fileName;
                m_progress.StatusText(3, fileName);
                reading = 0;
                m_progress.Counters(totalRead, reading);
                const int w = m_tables.OpenTables(kind);
                if (w == kTablesKindNotWanted) {
                    skipFile(fileName);
                    continue;
                }
                if (w != 0) return fail(w);
                fileOpen = true;
                batch = 0;
            }
            ++reading;
            ++m_totals.records;
            m_progress.Counters(totalRead, reading);
            const int w = m_tables.ReflectRecord(buffer);
            if (w == 0) {
                // With CommitKensuJV 100, the 100th reflected record of a file commits, the tables
                // reopen and the batch count starts again from 0.
                if (++batch >= commitEvery) {
                    const int c = m_tables.CloseTables(kind, true);
                    if (c != 0) {
                        fileOpen = false;
                        m_progress.Memo("> " + fileName + " " + std::to_string(reading) + "件目でエラー");
                        return c;
                    }
                    m_tables.OpenTables(kind);
                    batch = 0;
                }
            } else if (w == kTablesKindNotWanted) {
                // Keep what this file already brought, then pass over the rest of it.
                const int c = m_tables.CloseTables(kind, true);
                fileOpen = false;
                if (c != 0) return c;
                skipFile(fileName);
            } else if (w != -907) { // -907: the record is not newer than what is stored and is passed over
                // A writer error takes the same close path as a cancel, then reports the record's
                // number within the file.
                fail(w);
                m_progress.Memo("> " + fileName + " " + std::to_string(reading) + "件目でエラー");
                return w;
            }
        } else if (rc == kLinkNoData) {
            // The end of one file.
            totalRead += reading;
            m_progress.Counters(totalRead, reading);
            advance(m_link.CurrentFileSize());
            if (fileOpen) {
                fileOpen = false;
                const int c = m_tables.CloseTables(kind, true);
                if (c != 0) {
                    m_progress.Memo("> " + fileName + " " + std::to_string(reading) + "件目でエラー");
                    return c;
                }
            }
            m_progress.Memo("> " + fileName + " " + std::to_string(reading) + "件");
            ++m_totals.files;
            reading = 0;
            newFile = true;
            batch = 0;
        } else if (rc == 0) {
            m_progress.ReadBar(maxKb, maxKb);
            m_progress.Memo("> 読込処理終了");
            return 0;
        } else {
            // An error may arrive with an empty file name, so the name of the last file opened is
            // shown instead.
            ReadError(rc, fileName.empty() ? openFile : fileName, false);
            return fail(rc);
        }
    }
}

int TLinkImport::ReadRealTime(bool odds) {
    // Real-time reading brackets all records in a single Begin/End pair of the odds or race kind,
    // and End still runs after a failure or a cancel.
    const int begin = odds ? m_tables.BeginRealTimeOdds() : m_tables.BeginRealTime();
    int result = begin == 0 ? 0 : kImportFailed;
    const int64_t maxKb = Kilobytes(m_link.TotalReadFileSize());
    int64_t doneBytes = 0, count = 0, fileCount = 0;
    std::string buffer, fileName;
    while (result == 0) {
        m_progress.Pass();
        if (m_cancel.Cancelled()) {
            result = kImportCancelled;
            break;
        }
        const int rc = m_link.Read(buffer, kLinkReadBufferSize, fileName);
        if (rc > 0) {
            const int w = m_tables.ReflectSokuhoRecord(buffer);
            // Records that are not newer (-907) are counted like reflected ones. Unwanted kinds
            // are passed over uncounted, and any other code ends the loop.
            if (w == 0 || w == -907) {
                ++count;
                ++fileCount;
                m_progress.Counters(count, fileCount);
            } else if (w != kTablesKindNotWanted) {
                result = kImportFailed;
            }
        } else if (rc == kLinkNoData) {
            // Unlike the stored read, a file end commits nothing; it only moves the bar and
            // reports the file's record count.
            doneBytes += std::max<int64_t>(m_link.CurrentFileSize(), 0);
            m_progress.ReadBar(maxKb, std::min(maxKb, Kilobytes(doneBytes)));
            m_progress.Memo("> " + fileName + " " + std::to_string(fileCount) + "件");
            fileCount = 0;
        } else if (rc == 0) {
            break;
        } else {
            ReadError(rc, fileName, true);
            result = kImportFailed;
        }
    }
    const int end = odds ? m_tables.EndRealTimeOdds() : m_tables.EndRealTime();
    // An End failure only changes a result that was still 0, so a cancel stays a cancel.
    if (result == 0 && end != 0) result = kImportFailed;
    if (result == 0) {
        m_progress.ReadBar(maxKb, maxKb);
        m_progress.Memo("> 読込処理終了");
    } else if (result == kImportCancelled) {
        m_progress.Memo("> 読込処理キャンセル");
    } else {
        m_progress.Memo("> 読込処理中にエラー");
    }
    return result;
}

int TLinkImport::FetchRaceDayInfo(const Date& day) {
    const LinkCancelWatch watch(m_link, m_cancel);
    const std::string key = day.Ymd();
    int result = 0;
    // Specs run in order, each with its own init, open, read and close, all for the same day key.
    // No data counts as success, and the first failure or cancel stops the remaining specs.
    for (const char* spec : kRaceDaySpecs) {
        if (m_cancel.Cancelled()) return kImportCancelled;
        if (m_log) m_log->AddTagged(m_caption, std::string("速報系ダウンロード実行（") + spec + "," + key + "）");
        m_progress.StatusText(2, std::string("データ種別：") + spec + "を処理中");
        try {
            m_link.Init(LinkSoftwareId(m_side));
            const int rc = m_link.RTOpen(spec, key);
            if (rc == kLinkNoData)
                result = 0;
            else if (rc == 0)
                result = ReadRealTime(false);
            else
                result = kImportFailed;
        } catch (const std::exception& e) {
            if (m_log)
                m_log->ReportError(kImportException, FormName() + " - 速報レース情報取得", "開催日 = " + key, e.what());
            result = kImportFailed;
        }
        try {
            CloseLink();
        } catch (const std::exception&) {
        }
        if (result != 0) break;
    }
    return result;
}

int TLinkImport::FetchRaceOdds(const std::string& courseCode, int raceNumber, const Date& day) {
    const LinkCancelWatch watch(m_link, m_cancel);
    // The key is the day's Ymd, then the course code, then the race number in two digits; race 9,
    // for example, adds "09".
    const std::string key = day.Ymd() + courseCode + Pad2(raceNumber);
    if (m_log) m_log->AddTagged(m_caption, "速報オッズ取得メソッド");
    int result = 0;
    try {
        m_link.Init(LinkSoftwareId(m_side));
        // Any nonzero open code, no data included, is returned as it is without a read.
        result = m_link.RTOpen("0B30", key);
        if (result == 0) result = ReadRealTime(true);
    } catch (const std::exception& e) {
        if (m_log)
            m_log->ReportError(kImportException,
                               m_side == Side::JRA ? "FormJVLink - 速報オッズ取得" : "FormNVLink - 地方速報オッズ取得",
                               "Key = " + key, e.what());
        result = kImportFailed;
    }
    try {
        CloseLink();
    } catch (const std::exception&) {
    }
    return result;
}

// Downloads and reads the RACE data of the last fourteen days with option 1 and discards every
// record, with no progress reporting. The cancel token is optional and is checked on each poll and
// each read.
int PrefetchLinkCache(LinkComponent& link, Side side, const CancelToken* cancel, int pollMilliseconds) {
    int result = 0;
    try {
        link.Init(LinkSoftwareId(side));
        int readCount = 0, downloadCount = 0;
        std::string lastStamp;
        const std::string from = Now().AddDays(-14).Stamp();
        result = link.Open("RACE", from, 1, readCount, downloadCount, lastStamp);
        // Waits with a plain sleep, so a cancel is only seen between polls.
        if (result == 0 && downloadCount > 0) {
            for (;;) {
                if (cancel && cancel->Cancelled()) {
                    link.Cancel();
                    result = kImportCancelled;
                    break;
                }
                const int status = link.Status();
                if (status < 0 || status > downloadCount) {
                    result = status < 0 ? status : kImportFailed;
                    break;
                }
                if (status == downloadCount) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
            }
        }
        if (result == 0) {
            std::string buffer, fileName;
            for (;;) {
                if (cancel && cancel->Cancelled()) break;
                const int rc = link.Read(buffer, kLinkReadBufferSize, fileName);
                if (rc == 0) break;
                // A 0 or any code below -1 ends the read; a positive record or -1 keeps it going.
                if (rc < -1) {
                    result = rc;
                    break;
                }
            }
        }
    } catch (const std::exception&) {
        result = kImportException;
    }
    try {
        // The link is closed on every path, even after an exception, and anything the close throws
        // is ignored.
        link.Close();
    } catch (const std::exception&) {
    }
    return result;
}

} // namespace varnello
