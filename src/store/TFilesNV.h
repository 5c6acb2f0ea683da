#pragma once
// The NAR work-file writer: turns the race ("RA"), runner ("SE"), payout ("HR") and going ("WE")
// records of NV-Link (JV-Data layouts) into the NKNNAN work files of the four southern-Kanto
// racecourses (42-45). Records of other racecourses are ignored (result 0).
//
// The link fetch loop drives it per group of records of one kind and race day:
//
//     OpenFiles(first record)            -903 skip the kind, kResultRefused stop
//     ReflectRecord(record) for each     0, -903 ignored, anything else stops the read
//     SortFiles()                        at every group change
//     CloseFiles()                       the day file reaches the disk here, atomically
//
// The race, runner and payout records open the day file of their race day themselves when none
// (or another day's) is open; a going record works only on an open file. Failures are written to
// the activity log (when one is given) with kResultRefused and the process "ClassFilesNV - <step>".
#include "store/WorkFiles.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TErrorLog;

class TFilesNV {
public:
    // programFolder: the data folder holding the kind folders. log may be null.
    TFilesNV(std::filesystem::path programFolder, TErrorLog* log);
    ~TFilesNV();
    TFilesNV(const TFilesNV&) = delete;
    TFilesNV& operator=(const TFilesNV&) = delete;

    int OpenFiles(std::string_view record);
    int ReflectRecord(std::string_view record);
    int SortFiles();
    int CloseFiles();

    // Day files written so far ("NKNNAN/2026/1212.DAT"), in the order they were first written.
    const std::vector<std::string>& WrittenDayFiles() const { return m_written; }
    // Day files found with a torn last line, each once.
    const std::vector<std::string>& TornDayFiles() const { return m_torn; }

private:
    int OpenFor(std::string_view record, const char* process);
    int WriteRecord(std::string_view kind, std::string_view record);
    int WriteRecordRT(std::string_view record);
    int Fail(const std::string& process, std::string_view record, const std::string& message);

    std::filesystem::path m_folder;
    TErrorLog* m_log;
    TWorkFile m_file{WorkKind::NknNan};
    std::string m_groupKind;
    std::vector<std::string> m_written;
    std::vector<std::string> m_torn;
};

} // namespace varnello
