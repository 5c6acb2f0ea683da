/*
 * Writes JV-Data link records into work files. OpenFiles or OpenFilesNKN starts a group of records
 * of one kind and opens that day's files. ReflectRecord or ReflectRecordNKN then filters each
 * record of the group and applies it to the matching work lines, and SortFiles, WriteTozaiKubun
 * and CloseFiles finish the day. The main side keeps a time-type and a match-type mining file,
 * which gain races only from DM and TM records, while the NKN side keeps one file. Failures are
 * logged with a process name and the record's head, and each public step returns a kWork code
 * rather than throwing.
 */
#include "store/TFilesJV.h"

#include "frame/TErrorLog.h"
#include "platform/Cp932.h"
#include "platform/RecordFields.h"

#include <algorithm>
#include <exception>

namespace varnello {

namespace {

// This prefix starts every process name in the log, joined by Process.
constexpr const char* kClass = "ClassFilesJV - ";

std::string Process(const char* step) {
    return std::string(kClass) + step;
}

// Mining records are wanted only on the main side, where the mining files are kept.
bool IsWanted(std::string_view kind, bool nkn) {
    if (kind == "RA" || kind == "SE" || kind == "HR" || kind == "WE") return true;
    return !nkn && (kind == "DM" || kind == "TM");
}

} // namespace

// Log texts: control bytes become "?" so that a garbled record cannot break the log's lines.
std::string WorkLogText(std::string_view record) {
    std::string clean(record);
    for (char& c : clean) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes are replaced before the CP932 conversion, so the check applies to the raw record
        // bytes.
        if (b < 0x20 || b == 0x7F) c = '?';
    }
    return Cp932ToUtf8(clean);
}

void WorkLogFailure(TErrorLog* log, const std::string& process, std::string_view record, size_t detailLength,
                    const std::string& message) {
    // Without a log nothing is recorded, but callers still return their failure code.
    if (!log) return;
    // The error line carries the record's head, cut to detailLength, and the whole record follows
    // as a line of its own when there is one.
    log->ReportError(kWorkFailed, process, WorkLogText(Cp932Truncate(record, detailLength)), message);
    if (!record.empty()) log->Add(WorkLogText(record));
}

void WorkLogTorn(TErrorLog* log, const std::string& process, const TWorkFile& file) {
    // With no log, or nothing torn, nothing is written.
    if (!log || file.TornBytes() == 0) return;
    log->AddTagged(process, file.RelativeName() + " : 末尾の不完全なレコード (" + std::to_string(file.TornBytes()) +
                                " バイト) を読み飛ばしました");
}

TFilesJV::TFilesJV(std::filesystem::path programFolder, TErrorLog* log)
    : m_folder(std::move(programFolder)), m_log(log) {}

TFilesJV::~TFilesJV() {
    // Both sides are closed, so open files of either side go through Close and its logging.
    Close(false);
    Close(true);
}

int TFilesJV::Fail(const std::string& process, std::string_view record, const std::string& message) {
    // The first 19 bytes of the record go into the error line; returning kWorkFailed lets callers
    // return Fail's result directly.
    WorkLogFailure(m_log, process, record, 19, message);
    return kWorkFailed;
}

int TFilesJV::OpenOne(TWorkFile& file, const std::string& kind, const std::string& date, bool create,
                      const char* process) {
    std::string err;
    const int r = file.Open(m_folder, date, create, &err);
    // An open failure is logged with the kind and the file path and ends the open.
    if (r == kWorkFailed) {
        if (m_log)
            m_log->ReportError(kWorkFailed, Process(process), "レコード種別 = " + kind,
                               file.Path().string() + " : " + err);
        return kWorkFailed;
    }
    // A file opened with a torn tail is logged each time it is opened, but its name enters m_torn
    // only once.
    if (r == kWorkOk && file.TornBytes() > 0) {
        WorkLogTorn(m_log, Process(process), file);
        if (std::find(m_torn.begin(), m_torn.end(), file.RelativeName()) == m_torn.end())
            m_torn.push_back(file.RelativeName());
    }
    return r;
}

int TFilesJV::Open(std::string_view record, bool nkn) {
    const char* process = nkn ? "OpenFilesNKN" : "OpenFiles";
    try {
        const std::string kind(FieldAt(record, 1, 2));
        // An unwanted kind returns before Close, so the files of the current group stay open.
        if (!IsWanted(kind, nkn)) return kWorkKindNotWanted;
        // The previous group of this side is closed before the new record is checked, so even a
        // record that fails the check ends that group.
        Close(nkn);
        std::string why;
        std::string_view body;
        if (!CheckLinkRecord(record, &body, &why)) {
            WorkLogFailure(m_log, Process(process), record, 19, "レコード種別 = " + kind + " : " + why);
            return kWorkFailed;
        }
        (nkn ? m_groupKindNkn : m_groupKind) = kind;
        // The main side's group kind later picks the file SortFiles sorts; each RA group starts a
        // fresh list of written racecourses for WriteTozaiKubun.
        if (kind == "RA") m_courses.clear();
        const std::string date(FieldAt(body, 12, 8));
        if (nkn) {
            const int r = OpenOne(m_nkn, kind, date, true, process);
            // The NKN file is created when missing, and kWorkNoFile is returned if it is still not
            // open.
            return r == kWorkFailed ? r : (m_nkn.IsOpen() ? kWorkOk : kWorkNoFile);
        }
        // A mining day file is created only by its own mining records.
        if (kind != "TM" && OpenOne(m_mintim, kind, date, kind == "DM", process) == kWorkFailed) return kWorkFailed;
        if (kind != "DM" && OpenOne(m_minopp, kind, date, kind == "TM", process) == kWorkFailed) return kWorkFailed;
        // The result is OK when at least one file is open; RA, SE, HR and WE open both files
        // without creating them, so for a day without mining files they get kWorkNoFile.
        return m_mintim.IsOpen() || m_minopp.IsOpen() ? kWorkOk : kWorkNoFile;
    } catch (const std::exception& e) {
        return Fail(Process(process), record, e.what());
    }
}

int TFilesJV::OpenFiles(std::string_view record) {
    return Open(record, false);
}
int TFilesJV::OpenFilesNKN(std::string_view record) {
    return Open(record, true);
}

int TFilesJV::Reflect(std::string_view record, bool nkn) {
    const char* process = nkn ? "ReflectRecordNKN" : "ReflectRecord";
    try {
        const std::string kind(FieldAt(record, 1, 2));
        if (!IsWanted(kind, nkn)) return kWorkKindNotWanted;
        std::string why;
        std::string_view body;
        // A record that fails the link check is logged under the WriteRecord process names, not
        // the Reflect ones.
        if (!CheckLinkRecord(record, &body, &why))
            return Fail(Process(nkn ? "WriteRecordNKN" : "WriteRecord"), record, why);
        // Filters: special registrations of a race, runners without a number or a horse.
        if (kind == "RA" && FieldAt(body, 3, 1) == "1") return kWorkOk;
        if (kind == "SE" && (FieldInt(body, 29, 2) == 0 || FieldInt(body, 31, 10) == 0)) return kWorkOk;
        // A body without a work race key counts as not wanted rather than failed.
        if (!HasWorkRaceKey(body)) return kWorkKindNotWanted;

        std::vector<TWorkFile*> files;
        if (nkn) {
            files = {&m_nkn};
        } else if (kind == "DM") {
            files = {&m_mintim};
        } else if (kind == "TM") {
            files = {&m_minopp};
        } else {
            // RA, SE, HR and WE go to both mining files; WriteRecord keeps them out of races that
            // no mining record has created.
            files = {&m_mintim, &m_minopp};
        }
        const std::string date(FieldAt(body, 12, 8));
        int result = kWorkOk;
        bool any = false;
        for (TWorkFile* f : files) {
            if (!f->IsOpen()) continue;
            any = true;
            // A file opened for another day ends the record with a failure, while a file handled
            // earlier in the same loop stays written.
            if (f->RaceDate() != date)
                return Fail(Process(process), body, f->RelativeName() + " : 別の開催日のファイルが開いています");
            const int r = kind == "WE" ? WriteRecordRT(*f, body) : WriteRecord(*f, kind, body, nkn);
            if (r == kWorkFailed) return r;
            // The first result other than kWorkOk is kept, for example kWorkNotNewer from the time
            // file, and later files are still written.
            if (result == kWorkOk) result = r;
        }
        if (!any) return kWorkNoFile;
        // Courses are recorded only when every open file took the RA record.
        if (kind == "RA" && result == kWorkOk) {
            const std::string course(FieldAt(body, 20, 2));
            if (std::find(m_courses.begin(), m_courses.end(), course) == m_courses.end()) m_courses.push_back(course);
        }
        return result;
    } catch (const std::exception& e) {
        return Fail(Process(process), record, e.what());
    }
}

int TFilesJV::ReflectRecord(std::string_view record) {
    return Reflect(record, false);
}
int TFilesJV::ReflectRecordNKN(std::string_view record) {
    return Reflect(record, true);
}

int TFilesJV::WriteRecord(TWorkFile& file, std::string_view kind, std::string_view record, bool nkn) {
    const bool mining = kind == "DM" || kind == "TM";
    std::optional<std::vector<MiningIndex>> entries;
    if (mining) {
        // Mining records are converted first, so an unreadable one fails before any work line is
        // created; the log detail is the race date at 12-19.
        entries = TDataMining::FromRecord(record);
        if (!entries)
            return Fail(Process(kind == "DM" ? "SetWrkDM" : "SetWrkTM"), FieldAt(record, 12, 8),
                        "データマイニングの予想値が読めません");
    }
    const std::string key = LinkRaceKey(record);
    std::string* work = file.Find(key);
    if (work && mining) {
        // The stored byte at 688 is compared with the incoming record's byte at position 3; a
        // stored value equal or higher (2 against 2) means the record is not newer and is not
        // applied.
        const int64_t stored = FieldInt(*work, 688, 1);
        const int64_t incoming = FieldInt(record, 3, 1);
        if (stored >= incoming) return kWorkNotNewer;
    }
    if (!work) {
        // Mining files gain races only from mining records.
        if (IsMiningKind(file.Kind()) && !mining) return kWorkKindNotWanted;
        work = &file.Append(key);
    }
    if (kind == "RA") {
        ApplyRaceRecord(*work, record, nkn);
    } else if (kind == "SE") {
        ApplyRunnerRecord(*work, record, nkn);
    } else if (kind == "HR") {
        ApplyPayoutRecord(*work, record, nkn);
    } else {
        // record[2] is the byte at position 3 of the record, the value compared above.
        ApplyMiningEntries(*work, *entries, record[2]);
    }
    file.Touch();
    return kWorkOk;
}

int TFilesJV::WriteRecordRT(TWorkFile& file, std::string_view record) {
    bool changed = false;
    // Every work line whose key starts with the record's key gets the going; the WE layout has no
    // race number.
    for (std::string* work : file.WithPrefix(LinkRaceKey(record)))
        changed = ApplyGoingRecord(*work, record) || changed;
    // The file is touched only when a line changed, and the result is OK even when no line
    // matched.
    if (changed) file.Touch();
    return kWorkOk;
}

int TFilesJV::Sort(bool nkn) {
    try {
        // On the main side only the file of the last DM or TM group is sorted, because other kinds
        // cannot append lines to the mining files.
        if (nkn) {
            if (m_nkn.IsOpen()) m_nkn.Sort();
        } else if (m_groupKind == "DM" && m_mintim.IsOpen()) {
            m_mintim.Sort();
        } else if (m_groupKind == "TM" && m_minopp.IsOpen()) {
            m_minopp.Sort();
        }
        return kWorkOk;
    } catch (const std::exception& e) {
        return Fail(Process(nkn ? "SortFilesNKN" : "SortFiles"), {}, e.what());
    }
}

int TFilesJV::SortFiles() {
    return Sort(false);
}
int TFilesJV::SortFilesNKN() {
    return Sort(true);
}

int TFilesJV::WriteTozaiKubun() {
    try {
        for (TWorkFile* f : {&m_mintim, &m_minopp, &m_nkn}) {
            if (!f->IsOpen()) continue;
            // An empty prefix selects every work line of the file.
            for (std::string* work : f->WithPrefix({})) {
                const std::string_view code = FieldAt(*work, 25, 1);
                // A line whose code at position 25 is anything but "0" or blank keeps it; the byte
                // set below is that same position.
                if (code != "0" && code != " " && !code.empty()) continue;
                const char c = EastWestCode(FieldAt(*work, 9, 2), m_courses);
                // A racecourse that cannot be placed ends the whole step with a failure, and lines
                // already set before it stay set.
                if (c == 0)
                    return Fail(Process("WriteTozaiKubun"), *work,
                                "東西区分を決められない競馬場です : " + std::string(FieldAt(*work, 9, 2)));
                (*work)[24] = c;
                f->Touch();
            }
        }
        return kWorkOk;
    } catch (const std::exception& e) {
        return Fail(Process("WriteTozaiKubun"), {}, e.what());
    }
}

int TFilesJV::Close(bool nkn) {
    int result = kWorkOk;
    for (TWorkFile* f : nkn ? std::vector<TWorkFile*>{&m_nkn} : std::vector<TWorkFile*>{&m_mintim, &m_minopp}) {
        if (!f->IsOpen()) continue;
        std::string err;
        const std::string name = f->RelativeName();
        bool writes = false;
        // A failed close is logged and makes the result a failure, but the group's other files are
        // still closed; the names of files that were written are kept once in m_written.
        if (f->Close(&err, &writes) != kWorkOk)
            result = Fail(Process(nkn ? "CloseFilesNKN" : "CloseFiles"), {}, name + " : " + err);
        else if (writes && std::find(m_written.begin(), m_written.end(), name) == m_written.end())
            m_written.push_back(name);
    }
    return result;
}

int TFilesJV::CloseFiles() {
    return Close(false);
}
int TFilesJV::CloseFilesNKN() {
    return Close(true);
}

} // namespace varnello
