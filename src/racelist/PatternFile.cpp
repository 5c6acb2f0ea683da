/*
 * Maps a PatternRec to the fixed item positions of a pattern file and back, and reads and writes
 * the file's single comma-text line. PatternToItems and PatternFromItems share the offset helpers
 * CondBase and BetBase, so both directions follow one layout. ItemReader turns an item into text,
 * a flag, an integer, a currency value or a mark row, and reports a bad number as a
 * PatternFormatError that names the item. ReadPatternFile reads only up to the first line break
 * before parsing. The decimal helpers keep the return rate as ten-thousandths in memory and as one
 * decimal in the file.
 */
#include "racelist/PatternFile.h"

#include "platform/CommaText.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"

#include <climits>
#include <memory>

namespace varnello {

namespace {

// Booleans are written as "1" or "0"; on reading, only "1" is true.
std::string Bool(bool b) {
    return b ? "1" : "0";
}

// Writes one position's 18 rank marks as 18 characters, character k for rank k + 1. MarkRow reads
// them back, so a short or missing string leaves the remaining marks off.
std::string Marks(const std::array<bool, kPatternRanks>& marks) {
    std::string s(kPatternRanks, '0');
    for (int k = 0; k < kPatternRanks; ++k)
        if (marks[k]) s[k] = '1';
    return s;
}

// A condition page takes 28 items: its kind, 3 rank rows of 4 and 3 difference rows of 5 (1 + 12 +
// 15). Page 2 therefore starts at 22 + 56 = 78, and the last page ends at 105, just before the bet
// type at 106.
int CondBase(int p) {
    return 22 + 28 * p;
}
// A bet page takes 17 items: kind, mode, 3 mark rows, 3 positions of 3 items and 3 percentages (2
// + 3 + 9 + 3). Page 2 runs from 143 to 159, just before the stake at 160.
int BetBase(int q) {
    return 109 + 17 * q;
}

// Reads items by position; a bad number names the item in the error.
class ItemReader {
public:
    // Only a reference to the items is kept, so the reader must not outlive the vector it was
    // given.
    explicit ItemReader(const std::vector<std::string>& items) : m_items(items) {}
    // An index past the end reads as the empty string. This is how a 163-item file yields empty
    // odds texts and an odds range of false.
    const std::string& Text(int i) const {
        static const std::string empty;
        return i < static_cast<int>(m_items.size()) ? m_items[i] : empty;
    }
    bool Flag(int i) const { return Text(i) == "1"; }
    // Empty reads as 0; anything else must be a 32-bit decimal integer.
    int32_t Int(int i) const {
        const std::string& t = Text(i);
        if (t.empty()) return 0;
        // A value that parses but falls outside int32, such as "3000000000", is refused like any
        // other non-integer.
        std::optional<int64_t> v = ParseInt(t);
        if (!v || *v < INT32_MIN || *v > INT32_MAX)
            throw PatternFormatError("item " + std::to_string(i) + " is not an integer: \"" + t + "\"");
        return static_cast<int32_t>(*v);
    }
    // Reads the return rate as ten-thousandths: "85.5" gives 855000, and an empty item gives 0.
    int64_t Currency(int i) const {
        const std::string& t = Text(i);
        if (t.empty()) return 0;
        std::optional<int64_t> v = ParseDecimal4(t);
        if (!v) throw PatternFormatError("item " + std::to_string(i) + " is not a number: \"" + t + "\"");
        return *v;
    }
    std::array<bool, kPatternRanks> MarkRow(int i) const {
        std::array<bool, kPatternRanks> marks{};
        const std::string& t = Text(i);
        for (size_t k = 0; k < marks.size() && k < t.size(); ++k)
            marks[k] = t[k] == '1';
        return marks;
    }

private:
    const std::vector<std::string>& m_items;
};

} // namespace

// Fills all 166 slots in file order. Text fields are copied unchanged; flags and integers are
// turned into text.
std::vector<std::string> PatternToItems(const PatternRec& r) {
    std::vector<std::string> it(kPatternItemCount);
    it[0] = r.startYear;
    it[1] = r.startMonth;
    it[2] = r.startDay;
    it[3] = r.endYear;
    it[4] = r.endMonth;
    it[5] = r.endDay;
    it[6] = Bool(r.dateRange);
    it[7] = r.courseCode;
    it[8] = r.raceFrom;
    it[9] = r.raceTo;
    it[10] = Bool(r.raceRange);
    it[11] = r.runnersFrom;
    it[12] = r.runnersTo;
    it[13] = Bool(r.runnersRange);
    it[14] = r.eastWest;
    it[15] = r.raceName;
    it[16] = Bool(r.raceNameExact);
    it[17] = r.track;
    it[18] = r.distanceFrom;
    it[19] = r.distanceTo;
    it[20] = Bool(r.distanceRange);
    it[21] = r.going;
    for (int p = 0; p < kPatternPages; ++p) {
        const TPatternConditionPage& c = r.conditions[p];
        const int base = CondBase(p);
        it[base] = c.kind;
        for (int row = 0; row < kPatternRows; ++row) {
            const TPatternRankRow& rr = c.ranks[row];
            // Rank row items of a page start one item after its kind. For example, row 1 of page 0
            // occupies items 27 to 30.
            const int i = base + 1 + 4 * row;
            it[i] = rr.rank;
            it[i + 1] = rr.indexFrom;
            it[i + 2] = rr.indexTo;
            it[i + 3] = Bool(rr.range);
        }
        for (int row = 0; row < kPatternRows; ++row) {
            const TPatternDiffRow& d = c.diffs[row];
            // Difference rows start 13 items into the page, after the kind and the 12 rank items.
            // Row 2 of page 0 occupies items 22 + 13 + 10 = 45 to 49.
            const int i = base + 13 + 5 * row;
            it[i] = d.rankA;
            it[i + 1] = d.rankB;
            it[i + 2] = d.diffFrom;
            it[i + 3] = d.diffTo;
            it[i + 4] = Bool(d.range);
        }
    }
    it[106] = std::to_string(r.betType);
    it[107] = std::to_string(r.betForm);
    it[108] = Bool(r.multi);
    for (int q = 0; q < kPatternPages; ++q) {
        const TPatternBetPage& b = r.bets[q];
        const int base = BetBase(q);
        it[base] = b.kind;
        it[base + 1] = std::to_string(b.mode);
        for (int k = 0; k < 3; ++k)
            it[base + 2 + k] = Marks(b.marks[k]);
        for (int k = 0; k < 3; ++k) {
            const TPatternBetPosition& pos = b.positions[k];
            // Index items per position: on page 0, position 1 uses items 114 to 116, position 2
            // uses 117 to 119 and position 3 uses 120 to 122.
            const int i = base + 5 + 3 * k;
            it[i] = pos.indexFrom;
            it[i + 1] = pos.indexTo;
            it[i + 2] = Bool(pos.range);
        }
        // The percentages come after all nine index items, at base + 14 to base + 16.
        for (int k = 0; k < 3; ++k)
            it[base + 14 + k] = b.positions[k].percent;
    }
    it[160] = r.stake;
    it[161] = std::to_string(r.aggregation);
    // Only one decimal is written, so a rate held as 123456 ten-thousandths is saved as "12.3" and
    // reads back as 123000.
    it[162] = FormatDecimal1(r.returnRate);
    it[163] = r.oddsFrom;
    it[164] = r.oddsTo;
    it[165] = Bool(r.oddsRange);
    return it;
}

// Produces one line ended by CR LF; the text bytes are written as they are held.
std::string PatternFileContents(const PatternRec& rec) {
    return ToCommaText(PatternToItems(rec)) + "\r\n";
}

bool WritePatternFile(const std::filesystem::path& path, const PatternRec& rec, std::string* err) {
    return WriteFileAtomic(path, PatternFileContents(rec), err);
}

// The item count is checked first, so a short file throws before any item is read.
void PatternFromItems(const std::vector<std::string>& items, PatternRec& out, bool withStake) {
    if (static_cast<int>(items.size()) < kPatternMinItemCount)
        throw PatternFormatError("a pattern needs at least " + std::to_string(kPatternMinItemCount) +
                                 " items; the file has " + std::to_string(items.size()));
    const ItemReader in(items);
    // Everything is read into a copy first, so a bad item leaves the caller's pattern as it was.
    PatternRec r;
    // The name is carried over from out, because the items hold no name.
    r.name = out.name;
    r.startYear = in.Text(0);
    r.startMonth = in.Text(1);
    r.startDay = in.Text(2);
    r.endYear = in.Text(3);
    r.endMonth = in.Text(4);
    r.endDay = in.Text(5);
    r.dateRange = in.Flag(6);
    r.courseCode = in.Text(7);
    r.raceFrom = in.Text(8);
    r.raceTo = in.Text(9);
    r.raceRange = in.Flag(10);
    r.runnersFrom = in.Text(11);
    r.runnersTo = in.Text(12);
    r.runnersRange = in.Flag(13);
    r.eastWest = in.Text(14);
    r.raceName = in.Text(15);
    r.raceNameExact = in.Flag(16);
    r.track = in.Text(17);
    r.distanceFrom = in.Text(18);
    r.distanceTo = in.Text(19);
    r.distanceRange = in.Flag(20);
    r.going = in.Text(21);
    for (int p = 0; p < kPatternPages; ++p) {
        TPatternConditionPage& c = r.conditions[p];
        const int base = CondBase(p);
        c.kind = in.Text(base);
        for (int row = 0; row < kPatternRows; ++row) {
            const int i = base + 1 + 4 * row;
            c.ranks[row] = {in.Text(i), in.Text(i + 1), in.Text(i + 2), in.Flag(i + 3)};
        }
        for (int row = 0; row < kPatternRows; ++row) {
            const int i = base + 13 + 5 * row;
            c.diffs[row] = {in.Text(i), in.Text(i + 1), in.Text(i + 2), in.Text(i + 3), in.Flag(i + 4)};
        }
    }
    r.betType = in.Int(106);
    r.betForm = in.Int(107);
    r.multi = in.Flag(108);
    for (int q = 0; q < kPatternPages; ++q) {
        TPatternBetPage& b = r.bets[q];
        const int base = BetBase(q);
        b.kind = in.Text(base);
        b.mode = in.Int(base + 1);
        for (int k = 0; k < 3; ++k)
            b.marks[k] = in.MarkRow(base + 2 + k);
        for (int k = 0; k < 3; ++k) {
            const int i = base + 5 + 3 * k;
            b.positions[k].indexFrom = in.Text(i);
            b.positions[k].indexTo = in.Text(i + 1);
            b.positions[k].range = in.Flag(i + 2);
            b.positions[k].percent = in.Text(base + 14 + k);
        }
    }
    // Without withStake, stake and aggregation keep the fresh record's defaults (empty and 0), not
    // the caller's values.
    if (withStake) {
        r.stake = in.Text(160);
        r.aggregation = in.Int(161);
    }
    r.returnRate = in.Currency(162);
    // Items 163-165 exist only in files written since the odds condition was added.
    r.oddsFrom = in.Text(163);
    r.oddsTo = in.Text(164);
    r.oddsRange = in.Flag(165);
    // The record is moved into out only after every item has parsed, so any throw above leaves out
    // untouched.
    out = std::move(r);
}

void ReadPatternFile(const std::filesystem::path& path, PatternRec& rec, bool withStake) {
    // Only the first line counts. It is read alone, and a line far longer than any pattern (a
    // file that is not a pattern at all) is refused instead of being read whole.
    constexpr size_t kMaxLine = 64 * 1024;
    // A failure to open and a read error both end as PatternFormatError, so callers catch one
    // exception type.
    std::unique_ptr<ReadableFile> in = Files().OpenForRead(path);
    if (!in) throw PatternFormatError("cannot open " + path.string());
    std::string line;
    char buffer[4096];
    // The limit is checked before each read, so at most one 4096-byte chunk is appended past 64
    // KiB before the loop stops and the check below throws.
    while (line.size() <= kMaxLine) {
        const long long got = in->Read(buffer, sizeof buffer);
        if (got < 0) throw PatternFormatError("cannot read " + path.string());
        const std::string_view chunk(buffer, static_cast<size_t>(got));
        // Either CR or LF ends the line, so files with CR LF, LF or CR line ends all work. The
        // rest of the chunk is dropped.
        const size_t end = chunk.find_first_of("\r\n");
        line.append(chunk.substr(0, end));
        // A read of 0 bytes means end of file, so a file with no line break is taken whole as its
        // first line.
        if (end != std::string_view::npos || got == 0) break;
    }
    if (line.size() > kMaxLine) throw PatternFormatError("the first line is too long for a pattern");
    PatternFromItems(FromCommaText(line), rec, withStake);
}

// Accepts optional blanks or tabs around an optional sign, digits and an optional fraction. Both
// "5." and ".5" count as numbers; a lone sign or a lone "." does not.
std::optional<int64_t> ParseDecimal4(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    text = text.substr(b, e - b);
    if (text.empty()) return std::nullopt;
    bool neg = false;
    size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        neg = text[0] == '-';
        ++i;
    }
    // Beyond 14 integer digits a value no longer fits four decimals in 64 bits.
    int64_t whole = 0;
    int wholeDigits = 0, fracDigits = 0;
    int64_t frac = 0;
    bool roundUp = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (++wholeDigits > 14) return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Only the fifth decimal decides rounding: "0.12345" gives 1234 + 1 = 1235, and
            // "0.123449" gives 1234 because digits after the fifth are ignored.
            if (fracDigits < 4) {
                frac = frac * 10 + (text[i] - '0');
            } else if (fracDigits == 4) {
                roundUp = text[i] >= '5';
            }
            ++fracDigits;
        }
    }
    // Any leftover character, as in "1,5" or "12%", rejects the whole text.
    if (i != text.size() || (wholeDigits == 0 && fracDigits == 0)) return std::nullopt;
    // Scales a short fraction to four digits: for "12.5" the whole part is 12 and frac is 5 →
    // 5000, giving 125000.
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    int64_t v = whole * 10000 + frac + (roundUp ? 1 : 0);
    // The sign is applied last, so a negative value is rounded away from zero: "-0.00005" gives
    // -1.
    return neg ? -v : v;
}

// Rounds the magnitude to tenths. For example, 123456 → (123456 + 500) / 1000 = 123 → "12.3", and
// 123500 → 124 → "12.4".
std::string FormatDecimal1(int64_t v) {
    const bool neg = v < 0;
    // The magnitude is computed as -(v + 1) + 1 in unsigned arithmetic, so INT64_MIN does not
    // overflow.
    const uint64_t mag = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    const uint64_t tenths = (mag + 500) / 1000;
    std::string s = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    // A negative value that rounds to zero prints "0.0", not "-0.0".
    return (neg && tenths != 0) ? "-" + s : s;
}

// Traces: east/west 4 with j = 3 gives "44"; east/west 5 with j = 12 gives "43"; east/west 5 with
// j = 7 stays "07"; j = 0 gives "00" for any list.
std::string PatternCourseCode(int eastWestIndex, int j) {
    int code = j;
    if (j == 0)
        code = 0;
    else if (eastWestIndex == 4)
        code = j + 41;
    else if (eastWestIndex == 5 && j > 10)
        code = j + 31;
    return ZeroPad(code, 2);
}

// Without the range flag only the lower bound counts, so an upper bound on its own is not an odds
// condition.
bool HasOddsCondition(const PatternRec& rec) {
    if (rec.oddsRange) return !rec.oddsFrom.empty() || !rec.oddsTo.empty();
    return !rec.oddsFrom.empty();
}

} // namespace varnello
