#pragma once
// The index lines of a date range, held in memory for the simulation and the race search: one
// list per index kind and side, read from the kind's year folders and day files
// (<kind folder>/<yyyy>/<mmdd>.DAT). Each day file is opened once and read whole; its bytes stay
// in memory as read and the lines are views into them, so a list costs the bytes of its files
// plus one small entry per race.
//
// Day files are walked in ascending date order whatever order the file system lists them in, so
// the lines of a list are in ascending race-key order (the order inside each day file is the
// file's). A line that is not a well-formed index record (not 687 or 688 bytes, a non-digit in a
// numeric field) is left out and counted, so no total is ever computed from a shifted field.
//
// Lines are CP932 bytes without the line end. A list is read-only once collected and may then be
// read from several threads.
#include "index/Side.h"
#include "platform/CancelToken.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnello {

class TSisu;

// One race line. key orders the lines of both sides in one sequence: the 12-digit race key, plus
// kSideKeyOffset for the southern-Kanto side, whose lines follow the JRA lines in a two-side run.
struct IndexLine {
    const char* data = nullptr;
    uint32_t size = 0;
    int64_t key = 0;
    std::string_view Bytes() const { return {data, size}; }
    // yyyymmdd of the race.
    int32_t Date() const { return static_cast<int32_t>((key % kSideKeyOffset) / 10000); }
    static constexpr int64_t kSideKeyOffset = 10000000000000LL; // above every 12-digit key
};

// Whether a line is a well-formed index record: 687 or 688 bytes; digits in positions 1-25 and in
// the runner entries and refund flags (47-190); digits or blanks in the payout blocks (191 on).
bool IsWellFormedIndexLine(std::string_view line);

class IndexLineList {
public:
    Side side = Side::JRA;
    std::vector<IndexLine> lines;
    int64_t skippedLines = 0; // malformed lines left out
    int64_t bytes = 0;        // bytes of the day files held
    int files = 0;            // day files read

    // Appends the lines of one day file's bytes (taken over).
    void AddDayFile(std::string contents);

private:
    std::deque<std::string> m_files; // stable addresses for the line views
};

// What collecting reports between files: files done and files to do.
using CollectProgress = std::function<void(int done, int total)>;

struct CollectStatus {
    int result = 0; // 0; kResultCancelled; kResultException a folder could not be listed or a file read
    std::string message; // "年フォルダ検索例外", "ファイル検索例外", "ファイル読込例外" (+ the path)
};

// The day files ("*.DAT") of a kind folder whose date (year folder name + first four characters of
// the file name) lies in [from, to], in ascending date order. False with error ("年フォルダ検索例外"
// or "ファイル検索例外" and the path) when a folder cannot be listed; a missing kind folder is empty.
bool ListDayFiles(const std::filesystem::path& kindFolder, std::string_view from, std::string_view to,
                  std::vector<std::filesystem::path>& out, std::string& error);

// Reads the day files of one kind folder whose date (year folder name + first four characters of
// the file name) lies in [from, to] ("yyyymmdd" texts, compared as texts). A missing kind folder
// gives an empty list. cancel (may be null) is tested between files.
CollectStatus CollectKindFolder(const std::filesystem::path& kindFolder, Side side, std::string_view from,
                                std::string_view to, IndexLineList& out, const CancelToken* cancel,
                                const CollectProgress& progress = {});

// The lists of one run, or of many runs that share them (all patterns at once): one list per side
// and kind position, collected once for a date range and then only read.
class IndexLineStore {
public:
    explicit IndexLineStore(const TSisu& sisu) : m_sisu(sisu) {}

    // The list of the kind at position pos of the side's kind list for [from, to]; collects it
    // unless a list of that kind covering the range is held. A kind outside the list gives an
    // empty list.
    const IndexLineList* Collect(Side side, int pos, std::string_view from, std::string_view to, CollectStatus& status,
                                 const CancelToken* cancel, const CollectProgress& progress = {});
    // The held list, null when none.
    const IndexLineList* Find(Side side, int pos) const;
    // Whether a list of the kind covering [from, to] is held.
    bool Holds(Side side, int pos, std::string_view from, std::string_view to) const;
    // Takes over a list read elsewhere (several kinds read on several threads) for [from, to].
    const IndexLineList* Put(Side side, int pos, std::string_view from, std::string_view to,
                             std::unique_ptr<IndexLineList> list);
    void Clear() { m_lists.clear(); }
    int64_t SkippedLines() const;
    int64_t Bytes() const;
    const TSisu& Sisu() const { return m_sisu; }

private:
    struct Held {
        std::string from, to;
        std::unique_ptr<IndexLineList> list;
    };
    const TSisu& m_sisu;
    std::map<std::pair<int, int>, Held> m_lists;
};

} // namespace varnello
