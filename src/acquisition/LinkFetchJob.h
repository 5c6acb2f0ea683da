#pragma once
// One link fetch with the program's own work-file writers, as the download dialogs, the race
// list's timed fetch and the CLI run it: the writer of the side and family (the JRA writer's
// normal entry points for the data-mining kinds, its NKN entry points for NKNJRA, the NAR writer
// for NKNNAN), watched for the day files whose bytes the run changed. Qt-free; texts UTF-8.
#include "acquisition/LinkFetch.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace varnello {

class Prompter;
class TConfig;
class TErrorLog;

// The kind folders a family's writer builds on a side: MINTIM and MINOPP, NKNJRA, or NKNNAN.
std::vector<std::string> LinkFetchKinds(Side side, LinkFetchFamily family);

// The writer a fetch of the family feeds (programDir: the data folder; log may be null).
std::unique_ptr<LinkFetchWriter> MakeLinkFetchWriter(Side side, LinkFetchFamily family,
                                                     const std::filesystem::path& programDir, TErrorLog* log);

enum class LinkFetchMode {
    RealTime,         // "リアルタイムデータ": option 1 from the stored from-time, then the real-time part
    Past,             // "過去データ": option 3 from the start month
    PastWithRealTime, // the same, then the real-time part (the CLI's --from-month)
    MiningTodayOnly,  // the race list's timed fetch: the real-time mining steps of today
};

struct LinkFetchRequest {
    Side side = Side::JRA;
    LinkFetchFamily family = LinkFetchFamily::Mining;
    LinkFetchMode mode = LinkFetchMode::RealTime;
    std::string fromTime; // Past modes: "yyyymm01000000"
    std::intptr_t parentWindow = 0;
    int pollMilliseconds = 500;
};

struct LinkFetchReport {
    int result = 0;
    int64_t records = 0;
    // "KIND/yyyy/mmdd.DAT" of the day files whose bytes changed, sorted.
    std::vector<std::string> dayFiles;
};

LinkFetchReport RunLinkFetchJob(const LinkFetchRequest& request, LinkComponent& link, TConfig& config, TErrorLog* log,
                                Prompter* prompter, ImportProgress& progress, CancelToken& cancel);

} // namespace varnello
