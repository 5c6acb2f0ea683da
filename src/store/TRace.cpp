/*
 * Loads one race's odds from fixed-width day files into flat integer tables and answers odds and
 * win-rate queries about it. SetRace clears all state and stores the race key; Load then uses
 * FindLine to locate the race's line in each of the "O1".."O6" files, reading into a shared
 * buffer, and hands that line to LoadO1 (win, place, bracket) or to the shared pair and triple
 * readers. Those readers store odds in tenths into cells indexed by horse or bracket numbers.
 * OddsCell, LookupOdds and OddsOf read the cells with the same index mapping, sorting the numbers
 * for unordered bet types. WinRatesFromIndex turns an index record into rates in tenths of a
 * percent, which AdjustWinRates then brings to a total of 1000.
 */
#include "store/TRace.h"

#include "frame/CodeTables.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "index/IndexRecord.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "store/OddsRecordLayout.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <system_error>
#include <vector>

namespace varnello {

namespace {

namespace o1 = layout::o1;

// Row length of the combination tables: one slot per horse number plus the unused slot 0, so a
// number can index directly without subtracting 1.
constexpr int kStride = kMaxHorse + 1;
constexpr int kBracketStride = kMaxBracket + 1;

// Cell of the pair (a, b) in a (kMaxHorse+1)² table; a selects the row, b the column.
inline int Idx2(int a, int b) {
    return a * kStride + b;
}
// Cell of (a, b, c) in a (kMaxHorse+1)³ table, laid out the same way one level deeper.
inline int Idx3(int a, int b, int c) {
    return (a * kStride + b) * kStride + c;
}

// Digits-only text as a number; false when a byte is not a digit (or the text is cut short).
inline bool ReadDigits(std::string_view s, size_t pos, size_t len, int64_t& out) {
    // pos is 1-based as in the record layouts, so pos 0 is rejected; the field must lie wholly
    // inside s. For example, s = "0123" with pos 2 and len 2 reads "12" and gives 12.
    if (pos == 0 || pos - 1 + len > s.size()) return false;
    int64_t v = 0;
    const char* p = s.data() + pos - 1;
    for (size_t i = 0; i < len; ++i) {
        // Bytes below '0' wrap around in the unsigned subtraction, so the single d > 9 test
        // rejects every non-digit.
        unsigned d = static_cast<unsigned char>(p[i]) - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// Narrows to int; the callers only read one- or two-digit fields, so the value fits.
inline bool ReadSmall(std::string_view s, size_t pos, size_t len, int& out) {
    int64_t v;
    if (!ReadDigits(s, pos, len, v)) return false;
    out = static_cast<int>(v);
    return true;
}

// An odds text: all "0" gives the no-votes sentinel, digits give the odds, anything else (a
// cancelled or unsold pool) leaves the cell as it was.
inline void StoreOdds(std::string_view s, size_t pos, size_t len, int32_t sentinel, int32_t& cell) {
    int64_t v;
    if (!ReadDigits(s, pos, len, v)) return;
    cell = v == 0 ? sentinel : static_cast<int32_t>(v);
}

// Place and wide: lowest (0), floored mean (1) or highest (2) odds; other settings leave the cell.
inline void StoreRangeOdds(std::string_view s, size_t lowPos, size_t len, int setting, int32_t sentinel,
                           int32_t& cell) {
    // The high odds field follows the low one directly, with the same width.
    const size_t highPos = lowPos + len;
    if (setting == 0) return StoreOdds(s, lowPos, len, sentinel, cell);
    if (setting == 2) return StoreOdds(s, highPos, len, sentinel, cell);
    if (setting != 1) return;
    int64_t low, high;
    if (!ReadDigits(s, lowPos, len, low) || !ReadDigits(s, highPos, len, high)) return;
    // Mean example: low 15 and high 20 give (15 + 20) / 2 = 17, that is 1.7. Only both fields at
    // zero count as no votes.
    cell = low == 0 && high == 0 ? sentinel : static_cast<int32_t>((low + high) / 2);
}

// 1-based; pos 0 wraps to a huge index and tests false, as does any position past the end.
inline bool IsBlankAt(std::string_view s, size_t pos) {
    return pos - 1 < s.size() && s[pos - 1] == ' ';
}

// Process label for the log, by file kind; any kind other than "O1".."O5" gets the trifecta label.
const char* LoadProcess(std::string_view kind) {
    if (kind == "O1") return "RaceClass - 単複枠オッズ読込";
    if (kind == "O2") return "RaceClass - 馬連オッズ読込";
    if (kind == "O3") return "RaceClass - ワイドオッズ読込";
    if (kind == "O4") return "RaceClass - 馬単オッズ読込";
    if (kind == "O5") return "RaceClass - ３連複オッズ読込";
    return "RaceClass - ３連単オッズ読込";
}

// The raw entry text for an error report, clipped at the end of the line and empty when pos lies
// beyond it.
std::string EntryText(std::string_view line, size_t pos, size_t width) {
    if (pos - 1 >= line.size()) return {};
    return std::string(line.substr(pos - 1, width));
}

} // namespace

RaceSettings::RaceSettings(const TConfig& config)
    : dbDir(config.DbDir), placeOddsRule(config.DenmaFukushoTekiyo), wideOddsRule(config.DenmaWideTekiyo) {}

TRace::TRace(RaceSettings settings, TErrorLog* log) : m_settings(std::move(settings)), m_log(log) {
    // 4 MiB up front, so most day files are read into the buffer without regrowing it.
    m_buffer.reserve(4u << 20);
}

TRace::TRace(const TConfig& config, TErrorLog* log) : TRace(RaceSettings(config), log) {
    // Setting m_config makes every Settings() call rebuild the settings from the config.
    m_config = &config;
}

const RaceSettings& TRace::Settings() const {
    // Rebuilds the mutable copy on each call, so the load in progress sees the config's current
    // values.
    if (m_config) m_settings = RaceSettings(*m_config);
    return m_settings;
}

void TRace::SetRace(std::string_view courseCode, int raceNumber, const Date& date) {
    // Resetting the tables is required: StoreOdds leaves a cell untouched for non-numeric text, so
    // without the reset a cancelled pool would still show the previous race's odds.
    m_t = Tables{};
    m_loaded.fill(false);
    m_votes.fill(0);
    m_winSold = false;
    m_course.assign(courseCode);
    m_raceNumber = raceNumber;
    m_date = date;
    m_dataKind = 0;
    m_announceTime.clear();
    m_placePayCount = -1;
    m_winRates.fill(0);
    m_winRateTotal = 0;
}

bool TRace::IsTypeLoaded(int betType) const {
    if (betType < 1 || betType > 8) return false;
    // LoadO1 sets m_loaded[1] even when win is not on sale, so win also needs m_winSold. Slot 0 of
    // the flag and vote arrays is unused; slots 1..8 are the bet types.
    if (betType == 1) return m_loaded[1] && m_winSold;
    return m_loaded[static_cast<size_t>(betType)];
}

int64_t TRace::VoteTotal(int betType) const {
    if (betType < 1 || betType > 8) return 0;
    return m_votes[static_cast<size_t>(betType)];
}

std::string TRace::RaceDetail() const {
    return "開催日 = " + FormatShortDate(m_date) + "\r\n競馬場 = " + m_course +
           "\r\nレース番号 = " + std::to_string(m_raceNumber);
}

// The optional entry is appended to the race detail; with no log attached, nothing is reported.
void TRace::ReportLoadError(int code, std::string_view kind, const std::string& content, const std::string& entry) {
    if (!m_log) return;
    std::string detail = RaceDetail();
    if (!entry.empty()) detail += "\r\n項目 = " + entry;
    m_log->ReportError(code, LoadProcess(kind), detail, content);
}

TRace::Find TRace::FindLine(Side side, std::string_view kind, std::string_view courseCode, int raceNumber,
                            const Date& date, std::string_view& line, std::string& error) {
    // Path form: <dbDir>/<side folder>/<kind>/<yyyy>/<mmdd>.DAT, with the year and day
    // zero-padded.
    const std::filesystem::path path = Settings().dbDir / SideFolder(side) / std::string(kind) / ZeroPad(date.year, 4) /
                                       (ZeroPad(date.month, 2) + ZeroPad(date.day, 2) + ".DAT");
    FileSystem& files = Files();
    const FileKind kindOfPath = files.KindOf(path);
    // A missing file is not an error: Load treats it as no data for "O1" and skips optional kinds.
    if (kindOfPath == FileKind::Missing) return Find::NoFile;
    int64_t course = 0;
    // The course code must be all digits; it is compared by value, so "05" matches a line field of
    // "05".
    if (courseCode.empty() || !ReadDigits(courseCode, 1, courseCode.size(), course)) return Find::NoLine;
    // A path that exists but is not a regular file is reported as a read error.
    std::unique_ptr<ReadableFile> f = kindOfPath == FileKind::Regular ? files.OpenForRead(path) : nullptr;
    if (!f) {
        error = "ファイルを読み込めません: " + path.string();
        return Find::ReadError;
    }
    // Read in chunks and stop at the race's line: races are looked up in ascending order, so most
    // lookups end well before the end of a day's trifecta file.
    constexpr size_t kChunk = 256 * 1024;
    // The returned line is a view into m_buffer, so it is valid only until the next FindLine call
    // clears the buffer; each caller uses it before searching again.
    m_buffer.clear();
    // Persists across chunks, so a partial line left at the end of one chunk is scanned again once
    // the next chunk is appended.
    size_t lineStart = 0;
    bool eof = false;
    Find result = Find::NoLine;
    while (!eof) {
        const size_t had = m_buffer.size();
        m_buffer.resize(had + kChunk);
        const long long got = f->Read(m_buffer.data() + had, kChunk);
        // Shrinks the buffer back to the bytes actually read; a negative count keeps only what was
        // there before.
        m_buffer.resize(had + static_cast<size_t>(std::max(got, 0LL)));
        if (got < 0) {
            error = "ファイルを読み込めません: " + path.string();
            result = Find::ReadError;
            break;
        }
        if (got == 0) eof = true;
        std::string_view all(m_buffer);
        while (lineStart < all.size()) {
            size_t end = all.find('\n', lineStart);
            if (end == std::string_view::npos) {
                // With the file ended, a last line without '\n' is still checked.
                if (!eof) break; // incomplete line: wait for the next chunk
                end = all.size();
            }
            std::string_view l = all.substr(lineStart, end - lineStart);
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            lineStart = end + 1;
            int c, r;
            // Course at 1-based position 20 and race number at position 26, each two digits; lines
            // whose fields are not numeric are skipped.
            if (ReadSmall(l, 20, 2, c) && ReadSmall(l, 26, 2, r) && c == course && r == raceNumber) {
                line = l;
                return Find::Found;
            }
        }
    }
    return result;
}

int TRace::LoadJRA() {
    return Load(Side::JRA);
}
int TRace::LoadNAR() {
    return Load(Side::NAR);
}

int TRace::Load(Side side) {
    std::string_view line;
    std::string error;
    // "O1" is required: a read error is logged and refuses the load, and a missing file or line
    // gives kResultNoData.
    Find f = FindLine(side, "O1", m_course, m_raceNumber, m_date, line, error);
    if (f == Find::ReadError) {
        ReportLoadError(kResultException, "O1", error, "");
        return kResultRefused;
    }
    if (f != Find::Found) return kResultNoData;
    // A non-zero code from LoadO1 (an unreadable win entry) ends the load before the other kinds
    // are read.
    if (int rc = LoadO1(line); rc != 0) return rc;

    static constexpr const char* kKinds[] = {"O2", "O3", "O4", "O5", "O6"};
    for (const char* kind : kKinds) {
        f = FindLine(side, kind, m_course, m_raceNumber, m_date, line, error);
        if (f == Find::ReadError) {
            ReportLoadError(kResultException, kind, error, "");
            return kResultRefused;
        }
        // The other kinds are optional; a missing file or line leaves that type unloaded. A read
        // error still refuses the whole load, and tables already filled keep their values.
        if (f != Find::Found) continue;
        switch (kind[1]) {
        case '2':
            LoadO2(line);
            break;
        case '3':
            LoadO3(line);
            break;
        case '4':
            LoadO4(line);
            break;
        case '5':
            LoadO5(line);
            break;
        case '6':
            LoadO6(line);
            break;
        }
    }
    return 0;
}

int TRace::LoadO1(std::string_view line) {
    // Data kind is the third byte; IsFinalOddsStored treats '1', '2' and '3' as odds that are not
    // final.
    m_dataKind = line.size() >= 3 ? line[2] : 0;
    // hh and mm of the announcement time mmddhhmm
    const size_t hh = layout::kAnnounced.pos + 3;
    // kAnnounced.pos is 1-based, so pos + 3 is the 0-based index of hh after mmdd. std::min keeps
    // substr from throwing on a short line, which gives an empty or short part instead.
    m_announceTime = std::string(line.substr(std::min<size_t>(hh, line.size()), 2)) + ":" +
                     std::string(line.substr(std::min<size_t>(hh + 2, line.size()), 2));
    int payCount;
    // A count of 0 or a non-digit keeps the previous value, -1 after SetRace.
    if (ReadSmall(line, o1::kPlacePayCountPos, 1, payCount) && payCount != 0) m_placePayCount = payCount;
    int64_t total;
    // Totals are kept only when the field is all digits; otherwise VoteTotal stays at 0.
    if (ReadDigits(line, o1::kWin.totalPos, layout::kVoteTotalWidth, total)) m_votes[1] = total;
    if (ReadDigits(line, o1::kPlace.totalPos, layout::kVoteTotalWidth, total)) m_votes[2] = total;
    if (ReadDigits(line, o1::kBracket.totalPos, layout::kVoteTotalWidth, total)) m_votes[3] = total;

    // A part is read only when its flag byte is '7'; a part without that flag keeps its cells at 0
    // and its loaded flag false.
    auto saleFlag = [&](size_t pos) { return pos - 1 < line.size() && line[pos - 1] == '7'; };

    // Win: an entry that cannot be read ends the load.
    m_winSold = saleFlag(o1::kWinSoldPos);
    if (m_winSold) {
        for (int i = 0; i < o1::kWin.entries; ++i) {
            const size_t pos = o1::kWin.pos + static_cast<size_t>(i) * o1::kWin.EntryWidth();
            if (IsBlankAt(line, pos)) continue;
            int horse;
            if (!ReadSmall(line, pos, 2, horse) || horse < 1 || horse > kMaxWinHorse) {
                m_loaded[1] = false;
                ReportLoadError(kResultException, "O1", "単勝オッズの項目を読み込めません",
                                EntryText(line, pos, o1::kWin.EntryWidth()));
                return kResultRefused;
            }
            // Win odds start right after the two-digit horse number; no-votes text becomes
            // kNoVotesWin.
            StoreOdds(line, pos + 2, o1::kWin.oddsWidth, kNoVotesWin, m_t.win[static_cast<size_t>(horse)]);
        }
    }
    // Set even when win is not on sale; IsTypeLoaded(1) also checks m_winSold.
    m_loaded[1] = true;

    if (saleFlag(o1::kPlaceSoldPos)) {
        // Read once for the whole part; Settings() rebuilds the settings on each call when
        // following a config.
        const int setting = Settings().placeOddsRule;
        m_loaded[2] = true;
        for (int i = 0; i < o1::kPlace.entries; ++i) {
            const size_t pos = o1::kPlace.pos + static_cast<size_t>(i) * o1::kPlace.EntryWidth();
            if (IsBlankAt(line, pos)) continue;
            int horse;
            if (!ReadSmall(line, pos, 2, horse) || horse < 1 || horse > kMaxWinHorse) {
                m_loaded[2] = false;
                ReportLoadError(kResultException, "O1", "複勝オッズの項目を読み込めません",
                                EntryText(line, pos, o1::kPlace.EntryWidth()));
                // Unlike win, a bad place entry only stops this part: cells stored before it
                // remain, and bracket is still read.
                break;
            }
            StoreRangeOdds(line, pos + 2, o1::kPlace.oddsWidth, setting, kNoVotesWin,
                           m_t.place[static_cast<size_t>(horse)]);
        }
    }

    if (saleFlag(o1::kBracketSoldPos)) {
        m_loaded[3] = true;
        for (int i = 0; i < o1::kBracket.entries; ++i) {
            const size_t pos = o1::kBracket.pos + static_cast<size_t>(i) * o1::kBracket.EntryWidth();
            if (IsBlankAt(line, pos)) continue;
            int a, b;
            if (!ReadSmall(line, pos, 1, a) || !ReadSmall(line, pos + 1, 1, b) || a < 1 || a > kMaxBracket || b < 1 ||
                b > kMaxBracket) {
                m_loaded[3] = false;
                ReportLoadError(kResultException, "O1", "枠連オッズの項目を読み込めません",
                                EntryText(line, pos, o1::kBracket.EntryWidth()));
                break;
            }
            // Bracket cells use a ≤ b, index a * 9 + b; for example, brackets 3 and 1 go to cell 1
            // * 9 + 3 = 12.
            if (a > b) std::swap(a, b);
            StoreOdds(line, pos + 2, o1::kBracket.oddsWidth, kNoVotesBracket,
                      m_t.bracket[static_cast<size_t>(a * kBracketStride + b)]);
        }
    }
    return 0;
}

namespace {

// Which block to read, whether the pair order matters (exacta) and the no-votes value of the
// table.
struct PairLayout {
    const layout::OddsBlock& block;
    bool ordered;
    int32_t sentinel;
};

} // namespace

// Shared reader of the two-horse tables (quinella, wide, exacta).
static bool LoadPairs(std::string_view line, const PairLayout& l, int setting, int32_t* table, int64_t& votes,
                      std::string& badEntry) {
    const layout::OddsBlock& block = l.block;
    for (int i = 0; i < block.entries; ++i) {
        // Entries are fixed-width; blank entries are skipped and a two-digit pair of distinct
        // horses is expected.
        const size_t pos = block.pos + static_cast<size_t>(i) * block.EntryWidth();
        if (IsBlankAt(line, pos)) continue;
        int a, b;
        if (!ReadSmall(line, pos, 2, a) || !ReadSmall(line, pos + 2, 2, b) || a < 1 || a > kMaxHorse || b < 1 ||
            b > kMaxHorse || a == b) {
            badEntry = EntryText(line, pos, block.EntryWidth());
            return false;
        }
        // For unordered pairs only the a < b cell is filled; for example, "0301" is stored in
        // Idx2(1, 3), where OddsCell also looks.
        if (!l.ordered && a > b) std::swap(a, b);
        int32_t& cell = table[Idx2(a, b)];
        if (block.range)
            StoreRangeOdds(line, pos + block.comboWidth, block.oddsWidth, setting, l.sentinel, cell);
        else
            StoreOdds(line, pos + block.comboWidth, block.oddsWidth, l.sentinel, cell);
    }
    int64_t total;
    // Reached only when every entry was read, so a failed block keeps its previous vote total.
    if (ReadDigits(line, block.totalPos, layout::kVoteTotalWidth, total)) votes = total;
    return true;
}

static bool LoadTriples(std::string_view line, const layout::OddsBlock& block, bool ordered, int32_t sentinel,
                        int32_t* table, int64_t& votes, std::string& badEntry) {
    const size_t width = block.EntryWidth();
    for (int i = 0; i < block.entries; ++i) {
        const size_t pos = block.pos + static_cast<size_t>(i) * width;
        if (IsBlankAt(line, pos)) continue;
        int h[3];
        if (!ReadSmall(line, pos, 2, h[0]) || !ReadSmall(line, pos + 2, 2, h[1]) ||
            !ReadSmall(line, pos + 4, 2, h[2])) {
            badEntry = EntryText(line, pos, width);
            return false;
        }
        // Trio entries with a horse number 0 are unused slots.
        if (!ordered && (h[0] == 0 || h[1] == 0 || h[2] == 0)) continue;
        bool ok = true;
        for (int k = 0; k < 3; ++k)
            ok = ok && h[k] >= 1 && h[k] <= kMaxHorse;
        ok = ok && h[0] != h[1] && h[0] != h[2] && h[1] != h[2];
        if (!ok) {
            badEntry = EntryText(line, pos, width);
            return false;
        }
        // Trio cells hold the ascending order only, matching the lookup in OddsCell.
        if (!ordered) std::sort(h, h + 3);
        StoreOdds(line, pos + block.comboWidth, block.oddsWidth, sentinel, table[Idx3(h[0], h[1], h[2])]);
    }
    int64_t total;
    if (ReadDigits(line, block.totalPos, layout::kVoteTotalWidth, total)) votes = total;
    return true;
}

void TRace::LoadO2(std::string_view line) {
    std::string bad;
    m_loaded[4] =
        LoadPairs(line, {layout::o2::kBlock, false, kNoVotesQuinella}, 0, m_t.quinella.data(), m_votes[4], bad);
    if (!m_loaded[4]) ReportLoadError(kResultException, "O2", "馬連オッズの項目を読み込めません", bad);
}

void TRace::LoadO3(std::string_view line) {
    std::string bad;
    // Wide follows the "DenmaWideTekiyo" rule and uses the bracket no-votes value.
    m_loaded[5] = LoadPairs(line, {layout::o3::kBlock, false, kNoVotesBracket}, Settings().wideOddsRule,
                            m_t.wide.data(), m_votes[5], bad);
    if (!m_loaded[5]) ReportLoadError(kResultException, "O3", "ワイドオッズの項目を読み込めません", bad);
}

void TRace::LoadO4(std::string_view line) {
    std::string bad;
    // Ordered: (a, b) and (b, a) are separate exacta cells.
    m_loaded[6] = LoadPairs(line, {layout::o4::kBlock, true, kNoVotesQuinella}, 0, m_t.exacta.data(), m_votes[6], bad);
    if (!m_loaded[6]) ReportLoadError(kResultException, "O4", "馬単オッズの項目を読み込めません", bad);
}

void TRace::LoadO5(std::string_view line) {
    std::string bad;
    m_loaded[7] = LoadTriples(line, layout::o5::kBlock, false, kNoVotesQuinella, m_t.trio.data(), m_votes[7], bad);
    if (!m_loaded[7]) ReportLoadError(kResultException, "O5", "３連複オッズの項目を読み込めません", bad);
}

void TRace::LoadO6(std::string_view line) {
    std::string bad;
    m_loaded[8] = LoadTriples(line, layout::o6::kBlock, true, kNoVotesTrifecta, m_t.trifecta.data(), m_votes[8], bad);
    if (!m_loaded[8]) ReportLoadError(kResultException, "O6", "３連単オッズの項目を読み込めません", bad);
}

// Only the "O1" file is checked; the year and day texts are used as given, without padding.
bool TRace::OddsFileExists(std::string_view yyyy, std::string_view mmdd, Side side) const {
    return Exists(Settings().dbDir / SideFolder(side) / "O1" / std::string(yyyy) / (std::string(mmdd) + ".DAT"));
}

bool TRace::IsFinalOddsStored(Side side, std::string_view courseCode, int raceNumber, const Date& date) {
    std::string_view line;
    std::string error;
    Find f = FindLine(side, "O1", courseCode, raceNumber, date, line, error);
    if (f == Find::ReadError) ReportLoadError(kResultException, "O1", error, "");
    // Overwrites the win loaded flag of whatever race is stored, while the search uses the given
    // race.
    m_loaded[1] = f == Find::Found;
    if (f != Find::Found) return false;
    const char kind = line.size() >= 3 ? line[2] : 0;
    // A line shorter than three bytes gives kind 0, which counts as final.
    return kind != '1' && kind != '2' && kind != '3';
}

// Uses the same index mapping as the loaders, with unordered numbers sorted and ordered ones as
// given; numbers out of range give 0 rather than an out-of-bounds read.
int32_t TRace::OddsCell(int betType, int a, int b, int c) const {
    auto horse = [](int h) { return h >= 1 && h <= kMaxHorse; };
    switch (betType) {
    case 1:
    case 2:
        if (a < 1 || a > kMaxWinHorse) return 0;
        return betType == 1 ? m_t.win[static_cast<size_t>(a)] : m_t.place[static_cast<size_t>(a)];
    case 3:
        if (a < 1 || a > kMaxBracket || b < 1 || b > kMaxBracket) return 0;
        if (a > b) std::swap(a, b);
        return m_t.bracket[static_cast<size_t>(a * kBracketStride + b)];
    case 4:
    case 5:
    case 6:
        if (!horse(a) || !horse(b) || a == b) return 0;
        if (betType == 6) return m_t.exacta[static_cast<size_t>(Idx2(a, b))];
        if (a > b) std::swap(a, b);
        return (betType == 4 ? m_t.quinella : m_t.wide)[static_cast<size_t>(Idx2(a, b))];
    case 7:
    case 8: {
        if (!horse(a) || !horse(b) || !horse(c) || a == b || a == c || b == c) return 0;
        if (betType == 8) return m_t.trifecta[static_cast<size_t>(Idx3(a, b, c))];
        int h[3] = {a, b, c};
        std::sort(h, h + 3);
        return m_t.trio[static_cast<size_t>(Idx3(h[0], h[1], h[2]))];
    }
    default:
        return 0;
    }
}

namespace {

// A bet the tables have a cell for: numbers within the bet type's range, distinct where needed.
bool IsValidBet(int betType, int a, int b, int c) {
    auto horse = [](int h) { return h >= 1 && h <= kMaxHorse; };
    bool valid = false;
    switch (betType) {
    case 1:
    case 2:
        valid = a >= 1 && a <= kMaxWinHorse;
        break;
    case 3:
        valid = a >= 1 && a <= kMaxBracket && b >= 1 && b <= kMaxBracket;
        break;
    case 4:
    case 5:
    case 6:
        valid = horse(a) && horse(b) && a != b;
        break;
    case 7:
    case 8:
        valid = horse(a) && horse(b) && horse(c) && a != b && a != c && b != c;
        break;
    default:
        break;
    }
    return valid;
}

} // namespace

bool TRace::LookupOdds(int betType, int a, int b, int c, double& odds, std::string& key) {
    // Built before validation, from the numbers as given, so the caller gets a key even for a
    // refused bet.
    key = CombinationKey(betType, a, b, c);
    const bool valid = IsValidBet(betType, a, b, c);
    if (!valid) {
        odds = 0;
        if (m_log) {
            std::string typeName = std::to_string(betType);
            // typeName starts as the number and is passed to BetTypeNameOf before being logged.
            BetTypeNameOf(betType, typeName);
            m_log->ReportError(kResultException, "RaceClass - オッズ参照関数",
                               RaceDetail() + "\r\n券種 = " + typeName + "\r\n馬番 = " + std::to_string(a) + "," +
                                   std::to_string(b) + "," + std::to_string(c) + "\r\n組番 = " + key,
                               "オッズを参照できない組み合わせです");
        }
        return false;
    }
    // Cell in tenths to odds: 153 gives 15.3, an unloaded cell gives 0.0 and the win sentinel 9999
    // gives 999.9.
    odds = OddsCell(betType, a, b, c) / 10.0;
    return true;
}

double TRace::OddsOf(int betType, int a, int b, int c) {
    // The common case needs no combination key.
    if (IsValidBet(betType, a, b, c)) return OddsCell(betType, a, b, c) / 10.0;
    double odds = 0;
    std::string key;
    // Only an invalid bet reaches here; LookupOdds logs it and sets odds to 0.
    LookupOdds(betType, a, b, c, odds, key);
    return odds;
}

int TRace::WinRatesFromIndex(std::string_view indexRecord) {
    constexpr int kMinRate = 1; // 0.1 %
    // These 0.1 % floors survive only on the early return below; otherwise every slot up to
    // kMaxHorse is rewritten.
    m_winRates.fill(kMinRate);
    m_winRateTotal = 0;
    const IndexRecord rec(indexRecord);
    std::array<int64_t, kMaxHorse + 1> weight{};
    std::array<bool, kMaxHorse + 1> hasEntry{};
    const int n = rec.RunnerCount();
    for (int rank = 1; rank <= n; ++rank) {
        const IndexRunner r = rec.Runner(rank);
        if (r.horse < 1 || r.horse > kMaxHorse) continue;
        // Weights can be zero or negative; a horse listed twice keeps the weight of its last rank.
        weight[static_cast<size_t>(r.horse)] = r.index - 39;
        hasEntry[static_cast<size_t>(r.horse)] = true;
    }
    const int64_t total = std::accumulate(weight.begin(), weight.end(), int64_t{0});
    // A total weight of 0 (or below, which no share can be taken of) gives no rates.
    if (total <= 0) return 0;
    for (int h = 1; h <= kMaxHorse; ++h) {
        int rate = 0;
        if (hasEntry[static_cast<size_t>(h)]) {
            // weight / total * 100 in tenths, halves rounded up (floor of x + 1/2).
            const int64_t num = 2000 * weight[static_cast<size_t>(h)] + total, den = 2 * total;
            int64_t q = num / den;
            // C++ division truncates toward zero, so a negative quotient with a remainder is
            // lowered by one to get the floor. Example: weights 30, 20, 10 (total 60) give
            // 60060/120 = 500, 40060/120 = 333 and 20060/120 = 167, totalling 1000; weight -5
            // gives -9940/120, truncated to -82 and lowered to -83.
            if (num % den != 0 && num < 0) --q;
            rate = static_cast<int>(q);
        }
        // Horses without an entry get 0 here, not the floor.
        m_winRates[static_cast<size_t>(h - 1)] = rate;
        m_winRateTotal += rate;
    }
    AdjustWinRates(indexRecord);
    return 0;
}

void TRace::AdjustWinRates(std::string_view indexRecord) {
    constexpr int kMinRate = 1;
    // d is the surplus in tenths over 100.0 %; negative when rates must be raised.
    int d = m_winRateTotal - 1000;
    if (d == 0) return;
    const IndexRecord rec(indexRecord);
    struct Runner {
        int horse;
        int rate;
    };
    std::vector<Runner> list;
    list.reserve(kMaxHorse);
    std::array<bool, kMaxHorse + 1> seen{};
    const int n = rec.RunnerCount();
    for (int rank = 1; rank <= n; ++rank) {
        const int h = rec.Runner(rank).horse;
        // Refunded, duplicate and out-of-range horses are left out and keep their rates, though
        // they still count in the recomputed total.
        if (h < 1 || h > kMaxHorse || seen[static_cast<size_t>(h)] || rec.IsRefunded(h)) continue;
        seen[static_cast<size_t>(h)] = true;
        list.push_back({h, m_winRates[static_cast<size_t>(h - 1)]});
    }
    if (list.empty()) return;
    std::sort(list.begin(), list.end(), [](const Runner& x, const Runner& y) { return x.horse < y.horse; });
    // Stable sort after sorting by horse: ranked by rate descending, ties in ascending horse
    // order.
    std::stable_sort(list.begin(), list.end(), [](const Runner& x, const Runner& y) { return x.rate > y.rate; });

    const size_t count = list.size();
    while (d != 0) {
        bool changed = false;
        if (d > 0) {
            for (size_t i = 0; i < count && d > 0; ++i) {
                const int next = i + 1 < count ? list[i + 1].rate : 0;
                // Lowers a runner only when it stays at or above the next runner (the last is
                // compared with 0), so the descending order holds. Example: 500, 334, 167 (d = 1)
                // lowers the first to 499.
                if (list[i].rate - 1 >= next && list[i].rate >= kMinRate) {
                    --list[i].rate;
                    --d;
                    changed = true;
                }
            }
        } else {
            for (size_t i = 1; i < count && d < 0; ++i) {
                // The top runner is never raised in this pass; the others rise only up to the rate
                // of the runner above. Example: 500, 333, 166 (d = -1) raises 333 to 334.
                if (list[i].rate + 1 <= list[i - 1].rate && list[i].rate < 1000) {
                    ++list[i].rate;
                    ++d;
                    changed = true;
                }
            }
        }
        if (changed) continue;
        if (d < 0) {
            // No runner could rise without passing the one above: the excess is added round-robin
            // from the top until d is 0.
            for (size_t i = 0; d < 0; i = (i + 1) % count) {
                ++list[i].rate;
                ++d;
            }
        } else if (count == 1 && list[0].rate > 0) {
            --list[0].rate;
            --d;
        } else {
            // No runner can give up a tenth without going below zero: nothing more to adjust.
            break;
        }
    }
    for (const Runner& r : list)
        m_winRates[static_cast<size_t>(r.horse - 1)] = r.rate;
    // Recomputed over all horses, so rates of runners outside the list also count.
    m_winRateTotal = 0;
    for (int h = 1; h <= kMaxHorse; ++h)
        m_winRateTotal += m_winRates[static_cast<size_t>(h - 1)];
}

double TRace::WinRate(int horse) const {
    // Range 1..24 checks only the index into m_winRates; slot h - 1 holds horse h.
    if (horse < 1 || horse > 24) return 0;
    return m_winRates[static_cast<size_t>(horse - 1)] / 10.0;
}

int TRace::WinRateTenths(int horse) const {
    if (horse < 1 || horse > 24) return 0;
    return m_winRates[static_cast<size_t>(horse - 1)];
}

// Tenths to percent; 1000 gives 100.0 once the rates are adjusted.
double TRace::WinRateTotal() const {
    return m_winRateTotal / 10.0;
}

} // namespace varnello
