/*
 * Reads the index day files of one kind folder into memory and keeps one list per side and kind
 * position. IndexLineStore::Collect reuses a held list whose range covers the request; otherwise
 * it runs CollectKindFolder, which gets the dated ".DAT" paths from ListDayFiles (year folders,
 * then files), reads each file whole and passes the bytes to AddDayFile. AddDayFile splits the
 * bytes into lines, checks each with IsWellFormedIndexLine and stores a view with its race key.
 * The map m_lists is the only shared state, and a list is stored only after it was fully read.
 */
#include "simulation/IndexLineStore.h"

#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "platform/FileIo.h"
#include "platform/ResultCodes.h"

#include <algorithm>
#include <cctype>

namespace varnello {

namespace fs = std::filesystem;

namespace {

// Branch-free over the whole range so the compiler can vectorise it: this runs on every byte of
// every race of a ten-year run.
bool DigitsOnly(const char* p, size_t n) {
    // Subtracting '0' as an unsigned char wraps bytes below '0' to large values, so one "> 9" test
    // rejects both sides: '/' (0x2F) gives 255 and ':' gives 10.
    unsigned bad = 0;
    for (size_t i = 0; i < n; ++i)
        bad |= static_cast<unsigned>(static_cast<unsigned char>(p[i] - '0') > 9);
    return bad == 0;
}

bool DigitsOrBlanks(const char* p, size_t n) {
    unsigned bad = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        // A byte fails only when both terms are 1, that is, when it is neither a digit nor a
        // blank.
        bad |= static_cast<unsigned>(static_cast<unsigned char>(c - '0') > 9) & static_cast<unsigned>(c != ' ');
    }
    return bad == 0;
}

bool IsDatFile(const fs::path& p) {
    std::string ext = p.extension().string();
    // The extension is upper-cased first, so ".dat" and ".Dat" count as well.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return ext == ".DAT";
}

struct Listed {
    std::string name;
    fs::path path;
};

// Entries of a folder that are folders (dirs) or regular files, sorted by name; false when the
// folder cannot be read.
bool ListFolder(const fs::path& folder, bool dirs, std::vector<Listed>& out) {
    out.clear();
    std::optional<std::vector<DirEntry>> entries = Files().List(folder);
    if (!entries) return false;
    for (const DirEntry& e : *entries) {
        FileKind kind = e.kind;
        if (kind == FileKind::Other) kind = KindOf(e.path); // a link: what it points to
        if (dirs ? kind == FileKind::Directory : kind == FileKind::Regular)
            out.push_back({e.path.filename().string(), e.path});
    }
    // Sorting by name puts year folders and "mmdd" file names of equal width in date order,
    // whatever order the file system lists them in.
    std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return true;
}

} // namespace

bool IsWellFormedIndexLine(std::string_view line) {
    if (line.size() != kIndexRecordLength && line.size() != kMiningIndexRecordLength) return false;
    const char* p = line.data();
    // Three ranges are tested: bytes 0 to 24 and 46 to 189 must be digits, and 190 to the end must
    // be digits or blanks. Bytes 25 to 45 are not checked.
    return DigitsOnly(p, 25) && DigitsOnly(p + 46, 190 - 46) && DigitsOrBlanks(p + 190, line.size() - 190);
}

void IndexLineList::AddDayFile(std::string contents) {
    // The bytes are moved into the deque before any view is taken. The views point into
    // m_files.back(), whose address a later push_back does not move.
    m_files.push_back(std::move(contents));
    const std::string& text = m_files.back();
    bytes += static_cast<int64_t>(text.size());
    ++files;
    // The offset makes every NAR key larger than every JRA key, so the lines of the two sides can
    // be merged by key.
    const int64_t offset = side == Side::NAR ? IndexLine::kSideKeyOffset : 0;
    size_t start = 0;
    const size_t n = text.size();
    while (start < n) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = n;
        size_t len = end - start;
        // A CRLF line loses its '\r' and a last line without '\n' runs to the end: "A\r\nB" gives
        // "A" and "B". Empty lines are passed over and not counted as skipped.
        if (len > 0 && text[start + len - 1] == '\r') --len;
        if (len > 0) {
            const std::string_view line(text.data() + start, len);
            if (IsWellFormedIndexLine(line))
                lines.push_back({line.data(), static_cast<uint32_t>(len), IndexRaceKey(line) + offset});
            else
                ++skippedLines;
        }
        start = end + 1;
    }
}

bool ListDayFiles(const fs::path& kindFolder, std::string_view from, std::string_view to, std::vector<fs::path>& files,
                  std::string& error) {
    files.clear();
    if (!IsDirectory(kindFolder)) return true; // no data of the kind: nothing to read
    // Year folders are filtered as text by the first four characters of each bound: from
    // "20230105" keeps folders "2023" and above.
    const std::string fromYear(from.substr(0, 4)), toYear(to.substr(0, 4));
    std::vector<Listed> years;
    if (!ListFolder(kindFolder, true, years)) {
        error = "年フォルダ検索例外\n" + kindFolder.string();
        return false;
    }
    std::vector<Listed> days;
    for (const Listed& year : years) {
        if (year.name < fromYear || year.name > toYear) continue;
        if (!ListFolder(year.path, false, days)) {
            error = "ファイル検索例外\n" + year.path.string();
            return false;
        }
        for (const Listed& day : days) {
            if (!IsDatFile(day.path)) continue;
            // Year folder "2023" and file "0105.DAT" give "20230105", which is kept when it lies
            // in [from, to] as text, both ends included.
            const std::string date = year.name + day.name.substr(0, 4);
            if (date < from || date > to) continue;
            files.push_back(day.path);
        }
    }
    return true;
}

CollectStatus CollectKindFolder(const fs::path& kindFolder, Side side, std::string_view from, std::string_view to,
                                IndexLineList& out, const CancelToken* cancel, const CollectProgress& progress) {
    out.side = side;
    CollectStatus status;
    std::vector<fs::path> files;
    std::string error;
    if (!ListDayFiles(kindFolder, from, to, files, error)) return {kResultException, error};
    // The reserve is only a capacity hint; days with more lines grow the vector as usual.
    out.lines.reserve(out.lines.size() + files.size() * 12);
    for (size_t i = 0; i < files.size(); ++i) {
        // A cancel stops before the next file, and the lines already added stay in out.
        if (cancel && cancel->Cancelled()) return {kResultCancelled, ""};
        std::optional<std::string> bytes = ReadFileBytes(files[i]);
        if (!bytes) return {kResultException, "ファイル読込例外\n" + files[i].string()};
        out.AddDayFile(std::move(*bytes));
        if (progress) progress(static_cast<int>(i + 1), static_cast<int>(files.size()));
    }
    // The status is still the default: result 0 and an empty message.
    return status;
}

const IndexLineList* IndexLineStore::Collect(Side side, int pos, std::string_view from, std::string_view to,
                                             CollectStatus& status, const CancelToken* cancel,
                                             const CollectProgress& progress) {
    status = {};
    const auto key = std::make_pair(static_cast<int>(side), pos);
    auto it = m_lists.find(key);
    // The held range is compared as text, so a list read for a wider range is returned as is and
    // can hold lines outside [from, to].
    if (it != m_lists.end() && it->second.from <= from && it->second.to >= to) return it->second.list.get();
    auto list = std::make_unique<IndexLineList>();
    list->side = side;
    const fs::path folder = m_sisu.KindFolderPath(side, pos);
    // An empty kind path reads nothing and stores an empty list for the range.
    if (!folder.empty()) {
        status = CollectKindFolder(folder, side, from, to, *list, cancel, progress);
        // On failure the new list is dropped, and any list held before for this key stays as it
        // was.
        if (status.result != 0) return nullptr;
    }
    // Storing replaces and destroys any list held for the key, so a pointer returned earlier for
    // it must not be used afterwards.
    Held& held = m_lists[key];
    held.from = std::string(from);
    held.to = std::string(to);
    held.list = std::move(list);
    return held.list.get();
}

bool IndexLineStore::Holds(Side side, int pos, std::string_view from, std::string_view to) const {
    auto it = m_lists.find(std::make_pair(static_cast<int>(side), pos));
    return it != m_lists.end() && it->second.from <= from && it->second.to >= to;
}

const IndexLineList* IndexLineStore::Put(Side side, int pos, std::string_view from, std::string_view to,
                                         std::unique_ptr<IndexLineList> list) {
    Held& held = m_lists[std::make_pair(static_cast<int>(side), pos)];
    held.from = std::string(from);
    held.to = std::string(to);
    held.list = std::move(list);
    return held.list.get();
}

const IndexLineList* IndexLineStore::Find(Side side, int pos) const {
    auto it = m_lists.find(std::make_pair(static_cast<int>(side), pos));
    return it == m_lists.end() ? nullptr : it->second.list.get();
}

int64_t IndexLineStore::SkippedLines() const {
    int64_t n = 0;
    for (const auto& [k, held] : m_lists)
        n += held.list->skippedLines;
    return n;
}

int64_t IndexLineStore::Bytes() const {
    int64_t n = 0;
    for (const auto& [k, held] : m_lists)
        n += held.list->bytes;
    return n;
}

} // namespace varnello
