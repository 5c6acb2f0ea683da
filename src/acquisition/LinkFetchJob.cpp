/*
 * Runs one link fetch from start to finish. It picks the work-file writer for the side and family,
 * wraps it in a DayFileChangeWatch that fingerprints day files before each group opens, and drives
 * a TLinkFetch over that watch in the requested mode. The three writer classes only forward the
 * LinkFetchWriter calls, either to TFilesJV's normal or NKN entry points or to TFilesNV. After the
 * run the writer is destroyed first; then the record count and the changed day files are collected
 * into the report.
 */
#include "acquisition/LinkFetchJob.h"

#include "frame/TConfig.h"
#include "store/TFilesJV.h"
#include "store/TFilesNV.h"

#include <exception>

namespace varnello {

namespace {

// The JRA writer seen through its normal entry points (MINTIM, MINOPP).
class MiningWriter : public LinkFetchWriter {
public:
    // Each adapter owns its store object, built from the data folder and the optional log, so the
    // store lives and dies with the adapter.
    MiningWriter(const std::filesystem::path& dir, TErrorLog* log) : m_files(dir, log) {}
    int OpenFiles(std::string_view r) override { return m_files.OpenFiles(r); }
    int ReflectRecord(std::string_view r) override { return m_files.ReflectRecord(r); }
    int SortFiles() override { return m_files.SortFiles(); }
    int WriteTozaiKubun() override { return m_files.WriteTozaiKubun(); }
    int CloseFiles() override { return m_files.CloseFiles(); }

private:
    TFilesJV m_files;
};

// The JRA writer seen through its NKN entry points (NKNJRA).
class ComputerIndexWriterJV : public LinkFetchWriter {
public:
    ComputerIndexWriterJV(const std::filesystem::path& dir, TErrorLog* log) : m_files(dir, log) {}
    int OpenFiles(std::string_view r) override { return m_files.OpenFilesNKN(r); }
    int ReflectRecord(std::string_view r) override { return m_files.ReflectRecordNKN(r); }
    int SortFiles() override { return m_files.SortFilesNKN(); }
    int WriteTozaiKubun() override { return m_files.WriteTozaiKubun(); }
    int CloseFiles() override { return m_files.CloseFilesNKN(); }

private:
    TFilesJV m_files;
};

// The NAR writer (NKNNAN); it has no east/west step.
class ComputerIndexWriterNV : public LinkFetchWriter {
public:
    ComputerIndexWriterNV(const std::filesystem::path& dir, TErrorLog* log) : m_files(dir, log) {}
    int OpenFiles(std::string_view r) override { return m_files.OpenFiles(r); }
    int ReflectRecord(std::string_view r) override { return m_files.ReflectRecord(r); }
    int SortFiles() override { return m_files.SortFiles(); }
    int CloseFiles() override { return m_files.CloseFiles(); }

private:
    TFilesNV m_files;
};

} // namespace

// Mining gives both mining kinds whatever the side. The other family gives the single NKN kind of
// the side, e.g. Side::NAR gives NKNNAN.
std::vector<std::string> LinkFetchKinds(Side side, LinkFetchFamily family) {
    if (family == LinkFetchFamily::Mining) return {"MINTIM", "MINOPP"};
    return {side == Side::JRA ? "NKNJRA" : "NKNNAN"};
}

std::unique_ptr<LinkFetchWriter> MakeLinkFetchWriter(Side side, LinkFetchFamily family,
                                                     const std::filesystem::path& programDir, TErrorLog* log) {
    // The side is tested before the family, so a NAR request gets the NV writer even with the
    // Mining family.
    if (side == Side::NAR) return std::make_unique<ComputerIndexWriterNV>(programDir, log);
    if (family == LinkFetchFamily::Mining) return std::make_unique<MiningWriter>(programDir, log);
    return std::make_unique<ComputerIndexWriterJV>(programDir, log);
}

LinkFetchReport RunLinkFetchJob(const LinkFetchRequest& request, LinkComponent& link, TConfig& config, TErrorLog* log,
                                Prompter* prompter, ImportProgress& progress, CancelToken& cancel) {
    LinkFetchReport report;
    // The NAR side has no data-mining kinds.
    const LinkFetchFamily family = request.side == Side::NAR ? LinkFetchFamily::ComputerIndex : request.family;
    std::unique_ptr<LinkFetchWriter> writer = MakeLinkFetchWriter(request.side, family, config.ProgramDir, log);
    // The fetch writes through the watch. Every group's OpenFiles therefore fingerprints that
    // group's day files of these kinds before the real writer opens them.
    DayFileChangeWatch watch(*writer, config.ProgramDir, LinkFetchKinds(request.side, family));
    TLinkFetch fetch(request.side, family, link, watch, config, log, prompter, progress, cancel);
    fetch.SetPollInterval(request.pollMilliseconds);
    fetch.SetParentWindow(request.parentWindow);
    switch (request.mode) {
    case LinkFetchMode::RealTime:
        report.result = fetch.Run();
        break;
    case LinkFetchMode::Past:
    case LinkFetchMode::PastWithRealTime:
        report.result = fetch.Run(request.fromTime, request.mode == LinkFetchMode::PastWithRealTime);
        break;
    case LinkFetchMode::MiningTodayOnly:
        // The today-only mining steps exist only for the Mining family; a computer-index request
        // gets kImportFailed without any link call.
        report.result = family == LinkFetchFamily::Mining ? fetch.MiningRealTimeToday() : kImportFailed;
        break;
    }
    // Files still open after a failure reach the disk (or not) here, before they are compared.
    writer.reset();
    report.records = fetch.Totals().records;
    // Compares against the fingerprints only after the writer is gone, so bytes written while it
    // was destroyed are counted as changes.
    report.dayFiles = watch.ChangedFiles();
    return report;
}

} // namespace varnello
