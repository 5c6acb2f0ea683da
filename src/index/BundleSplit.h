#pragma once
// The split of a downloaded index bundle into index day files ("ファイル切り分け").
//
// A bundle is CP932 text, one race per line, the races of many days mixed. A JRA bundle line has
// 654 bytes (the index record without its reserved 33-byte block); a NAR line has 671 bytes (room
// for 16 runners and 16 refund flags). Each line becomes a 687-byte index record: JRA bytes 1-311,
// 33 "0", bytes 312-654; NAR bytes 1-158, 14 "0" (entries 17 and 18), bytes 159-174, "00" (refund
// flags 17 and 18), bytes 175-671. Bytes beyond these counts are not copied.
//
// The lines are sorted by race key (the first 12 bytes, so each day's races are in key order) and
// grouped by their date (the first 8 bytes); each group replaces the day file
// <kind folder>/<yyyy>/<mmdd>.DAT. A race the bundle holds more than once is written once, from its
// last line; the others are counted as duplicates.
// A line that is short, does not start with a valid date or holds control bytes goes into no file;
// the result counts it. Nothing is written before every line has been read: a cancelled or failed
// split leaves every existing day file as it was. The new day files are first written beside
// their targets and then put in place one rename each.
#include "index/Side.h"
#include "platform/CancelToken.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

constexpr size_t kJraBundleLineLength = 654;
constexpr size_t kNarBundleLineLength = 671;

struct BundleSplitResult {
    int result = 0;                    // 0, kResultCancelled, kResultRefused a day file could not be written
    int lines = 0;                     // lines written into day files
    int refused = 0;                   // lines that went into no file (short, undated, control bytes)
    int duplicates = 0;                // lines left out because a later line held the same race
    std::vector<std::string> dayFiles; // written files relative to the program folder, "ABVJRA/2025/0105.DAT"
    std::string error;                 // why writing failed
};

// The index record of a bundle line (687 bytes), or "" when the line is refused.
std::string BundleLineToRecord(std::string_view line, Side side);
// The bundle line a site sends for an index record (the reverse of BundleLineToRecord: the bytes
// the split fills with "0" are left out), or "" for a record shorter than 687 bytes.
std::string RecordToBundleLine(std::string_view record, Side side);

struct BundleSplitOptions {
    Side side = Side::JRA;
    std::filesystem::path programDir; // the day files go below programDir / kindFolder
    std::string kindFolder;
    const CancelToken* cancel = nullptr; // tested before each line
    // Called after each line with (lines done, line count); may be empty.
    std::function<void(int, int)> progress;
};

// Splits bundle bytes into day files as described above.
BundleSplitResult SplitBundle(std::string_view bundle, const BundleSplitOptions& options);

} // namespace varnello
