#pragma once
// The JRA work-file writer: turns JV-Data records read through JV-Link into the work files of
// WorkFiles.h. The normal entry points serve the data-mining kinds MINTIM ("DM") and MINOPP
// ("TM"), completed with race ("RA"), runner ("SE"), payout ("HR") and going ("WE") records; the
// NKN entry points serve NKNJRA, the race cards of the manual compi entry.
//
// The link fetch loop drives it per group of records of one kind and race day:
//
//     OpenFiles(first record)            -903 skip the kind, -2 skip the group, kResultRefused stop
//     ReflectRecord(record) for each     0, -903 / -907 ignored, anything else stops the read
//     WriteTozaiKubun()                  at the end of a group of "RA" records
//     SortFiles()                        in real-time mode
//     CloseFiles()                       the day files reach the disk here, atomically
//
// (NKN: OpenFilesNKN, ReflectRecordNKN, WriteTozaiKubun, SortFilesNKN, CloseFilesNKN.)
//
// Records are JV-Data records with or without their CR LF. A record that is short, carries
// control bytes or has an invalid race date is refused with kResultRefused (logged with its first 19
// bytes) and changes nothing. Every failure is written to the activity log (when one is given)
// with the code kResultRefused and the process "ClassFilesJV - <step>". Texts are UTF-8.
#include "store/WorkFiles.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TErrorLog;

class TFilesJV {
public:
    // programFolder: the data folder holding the kind folders. log may be null.
    TFilesJV(std::filesystem::path programFolder, TErrorLog* log);
    // Closes (and so saves) the files still open.
    ~TFilesJV();
    TFilesJV(const TFilesJV&) = delete;
    TFilesJV& operator=(const TFilesJV&) = delete;

    // Normal entry points (MINTIM, MINOPP).
    int OpenFiles(std::string_view record);
    int ReflectRecord(std::string_view record);
    int SortFiles();
    int CloseFiles();

    // NKN entry points (NKNJRA).
    int OpenFilesNKN(std::string_view record);
    int ReflectRecordNKN(std::string_view record);
    int SortFilesNKN();
    int CloseFilesNKN();

    // The east/west step on every open day file (both sets of entry points).
    int WriteTozaiKubun();

    // Day files written so far ("MINTIM/2026/1212.DAT"), in the order they were first written.
    const std::vector<std::string>& WrittenDayFiles() const { return m_written; }
    // Day files found with a torn last line ("NKNJRA/2026/1212.DAT"), each once.
    const std::vector<std::string>& TornDayFiles() const { return m_torn; }

private:
    int Open(std::string_view record, bool nkn);
    int Reflect(std::string_view record, bool nkn);
    int Close(bool nkn);
    int Sort(bool nkn);
    int OpenOne(TWorkFile& file, const std::string& kind, const std::string& date, bool create, const char* process);
    int WriteRecord(TWorkFile& file, std::string_view kind, std::string_view record, bool nkn);
    int WriteRecordRT(TWorkFile& file, std::string_view record);
    int Fail(const std::string& process, std::string_view record, const std::string& message);

    std::filesystem::path m_folder;
    TErrorLog* m_log;
    TWorkFile m_mintim{WorkKind::MinTim};
    TWorkFile m_minopp{WorkKind::MinOpp};
    TWorkFile m_nkn{WorkKind::NknJra};
    std::string m_groupKind;            // kind of the current group of the normal entry points
    std::string m_groupKindNkn;         // the same for the NKN entry points
    std::vector<std::string> m_courses; // racecourses of the current group of "RA" records
    std::vector<std::string> m_written;
    std::vector<std::string> m_torn;
};

} // namespace varnello
