/*
 * Writes the southern-Kanto race, runner, payout and going records of NV-Link into one NKNNAN day
 * file at a time. OpenFiles starts a group by closing the previous day file, remembering the group
 * kind and opening the day file of the first record. ReflectRecord merges race, runner and payout
 * records into the work line of their race key, switching the day file through OpenFor when the
 * race day changes, while going records only touch the open file. SortFiles orders the file after
 * a group of race records, and CloseFiles saves it and notes each written day once in m_written;
 * torn day files are collected once each in m_torn.
 */
#include "store/TFilesNV.h"

#include "frame/TErrorLog.h"
#include "platform/RecordFields.h"

#include <algorithm>
#include <exception>

namespace varnello {

namespace {

std::string Process(const char* step) {
    return std::string("ClassFilesNV - ") + step;
}

bool IsWanted(std::string_view kind) {
    return kind == "RA" || kind == "SE" || kind == "HR" || kind == "WE";
}

bool IsMinamiKanto(std::string_view course) {
    return course == "42" || course == "43" || course == "44" || course == "45";
}

} // namespace

TFilesNV::TFilesNV(std::filesystem::path programFolder, TErrorLog* log)
    : m_folder(std::move(programFolder)), m_log(log) {}

TFilesNV::~TFilesNV() {
    CloseFiles();
}

int TFilesNV::Fail(const std::string& process, std::string_view record, const std::string& message) {
    WorkLogFailure(m_log, process, record, 27, message);
    return kWorkFailed;
}

// Opens (or creates) the day file of the record's race day; a file of another day is closed first.
int TFilesNV::OpenFor(std::string_view record, const char* process) {
    const std::string date(FieldAt(record, 12, 8));
    // A file already open for the record's race day is kept, so the records of one group do not
    // reopen it.
    if (m_file.IsOpen() && m_file.RaceDate() == date) return kWorkOk;
    // Another day's file is saved before the switch; if that save fails, the new day is not opened
    // and the failure is returned.
    if (m_file.IsOpen() && CloseFiles() != kWorkOk) return kWorkFailed;
    std::string err;
    const int r = m_file.Open(m_folder, date, true, &err);
    if (r == kWorkFailed) {
        if (m_log)
            m_log->ReportError(kWorkFailed, Process(process), "レコード種別 = " + std::string(FieldAt(record, 1, 2)),
                               m_file.Path().string() + " : " + err);
        return kWorkFailed;
    }
    // A torn file is still used; its name goes into m_torn only the first time, even when the same
    // day is reopened later.
    if (m_file.TornBytes() > 0) {
        WorkLogTorn(m_log, Process(process), m_file);
        if (std::find(m_torn.begin(), m_torn.end(), m_file.RelativeName()) == m_torn.end())
            m_torn.push_back(m_file.RelativeName());
    }
    // Open can return without failing and yet leave no file open, which is reported as kWorkNoFile
    // rather than success.
    return m_file.IsOpen() ? kWorkOk : kWorkNoFile;
}

int TFilesNV::OpenFiles(std::string_view record) {
    try {
        const std::string kind(FieldAt(record, 1, 2));
        if (!IsWanted(kind)) return kWorkKindNotWanted;
        // The previous group's file is closed before the record is checked, so a refused first
        // record still leaves no file open.
        if (CloseFiles() != kWorkOk) return kWorkFailed;
        m_groupKind = kind;
        std::string why;
        std::string_view body;
        if (!CheckLinkRecord(record, &body, &why))
            return Fail(Process("OpenFiles"), record, "レコード種別 = " + kind + " : " + why);
        // A first record of a racecourse other than 42-45 starts the group but opens nothing and
        // returns 0.
        if (!IsMinamiKanto(FieldAt(body, 20, 2))) return kWorkOk;
        return OpenFor(body, "OpenFiles");
    } catch (const std::exception& e) {
        return Fail(Process("OpenFiles"), record, e.what());
    }
}

int TFilesNV::ReflectRecord(std::string_view record) {
    try {
        const std::string kind(FieldAt(record, 1, 2));
        if (!IsWanted(kind)) return kWorkKindNotWanted;
        std::string why;
        std::string_view body;
        if (!CheckLinkRecord(record, &body, &why)) return Fail(Process("WriteRecord"), record, why);
        if (!IsMinamiKanto(FieldAt(body, 20, 2))) return kWorkOk;
        if (!HasWorkRaceKey(body)) return kWorkKindNotWanted;
        // A going record never opens a file: without an open file of its race day it is passed
        // over with 0.
        if (kind == "WE")
            return m_file.IsOpen() && m_file.RaceDate() == FieldAt(body, 12, 8) ? WriteRecordRT(body) : kWorkOk;
        if (kind == "RA" && FieldAt(body, 3, 1) == "1") return kWorkOk;
        if (kind == "SE" && (FieldInt(body, 29, 2) == 0 || FieldInt(body, 31, 10) == 0)) return kWorkOk;
        const int opened = OpenFor(body, "ReflectRecord");
        if (opened != kWorkOk) return opened;
        return WriteRecord(kind, body);
    } catch (const std::exception& e) {
        return Fail(Process("ReflectRecord"), record, e.what());
    }
}

int TFilesNV::WriteRecord(std::string_view kind, std::string_view record) {
    const std::string key = LinkRaceKey(record);
    std::string* work = m_file.Find(key);
    // A race key not yet in the file gets a new work line, which the Apply call below then fills.
    if (!work) work = &m_file.Append(key);
    if (kind == "RA") {
        ApplyRaceRecord(*work, record, true);
        (*work)[24] = '4'; // southern Kanto
    } else if (kind == "SE") {
        ApplyRunnerRecord(*work, record, true);
    } else {
        ApplyPayoutRecord(*work, record, true);
    }
    m_file.Touch();
    return kWorkOk;
}

int TFilesNV::WriteRecordRT(std::string_view record) {
    bool changed = false;
    for (std::string* work : m_file.WithPrefix(LinkRaceKey(record)))
        changed = ApplyGoingRecord(*work, record) || changed;
    if (changed) m_file.Touch();
    return kWorkOk;
}

int TFilesNV::SortFiles() {
    try {
        // The file is also put in key order at its close whenever a group added races to it.
        if (m_groupKind == "RA" && m_file.IsOpen()) m_file.Sort();
        return kWorkOk;
    } catch (const std::exception& e) {
        return Fail(Process("SortFiles"), {}, e.what());
    }
}

int TFilesNV::CloseFiles() {
    if (!m_file.IsOpen()) return kWorkOk;
    std::string err;
    const std::string name = m_file.RelativeName();
    bool writes = false;
    if (m_file.Close(&err, &writes) != kWorkOk) return Fail(Process("CloseFiles"), {}, name + " : " + err);
    // A day file goes into m_written only when Close reports writes, and a failed close never adds
    // its name.
    if (writes && std::find(m_written.begin(), m_written.end(), name) == m_written.end()) m_written.push_back(name);
    return kWorkOk;
}

} // namespace varnello
