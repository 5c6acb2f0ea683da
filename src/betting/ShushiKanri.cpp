/*
 * Judges the vote history files under TohyoLog and reports on them. SearchHistory lists the day
 * files in the query's range. For each line it calls JudgeHistoryLine, which expands the bet's
 * masks into combinations (ExpandLoggedBet), finds the race's payout record through HaitoReader,
 * counts hits and refunds (JudgeAgainstPayout) and writes the figures into the line's fields.
 * Changed lines are written back under the vote log lock. The lines are then sorted by race and
 * grouped into per-race and per-bet results, which the totals, rate texts, profit curve and
 * breakdowns read. HaitoReader keeps the last day file and the last race between calls.
 */
#include "betting/ShushiKanri.h"

#include "betting/VoteLog.h"
#include "frame/CodeTables.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "racelist/BetModel.h"
#include "store/OddsRecordLayout.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace varnello {

namespace {

namespace hr = layout::hr;

// Process names written to the error log and shown in the problem summary.
constexpr const char* kProcessLoad = "投票履歴 - 投票履歴データ読込";
constexpr const char* kProcessJudge = "投票履歴 - 的中判定";
constexpr const char* kProcessMonth = "投票履歴 - 月データ読込";
constexpr const char* kProcessWork = "投票履歴 - ワーク取り込み";
constexpr const char* kNoData = "該当する投票履歴データがありません";
constexpr const char* kPayoutReadProcess = "ClassHaito - 払戻読込";

int64_t ToInt(std::string_view s, int64_t fallback = 0) {
    return ToIntDef(s, fallback);
}

// An empty string does not count as all digits, so an empty field fails every check that uses
// this.
bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pads to two digits, so 7 gives "07". Numbers of two or more digits are printed as they are.
std::string TwoDigits(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// With no log given, nothing is recorded.
void LogError(TErrorLog* log, const char* process, const std::string& detail, const std::string& content) {
    if (log) log->LogError(kResultException, process, detail, content);
}

// ---- Expansion -------------------------------------------------------------------------------

// Chosen numbers of one 18-character mask (missing characters count as "0").
struct Chosen {
    // Count of chosen numbers. Only the first n entries of v are set.
    int n = 0;
    uint8_t v[18];
};

// Each character k of the 18 starting at start that is not '0' chooses number k+1, in ascending
// order. Characters past the end of masks count as '0'. For example, "0101" followed by zeros
// gives n=2 and v={2,4}.
Chosen ChosenOf(std::string_view masks, size_t start) {
    Chosen c;
    for (size_t k = 0; k < 18; ++k) {
        const size_t i = start + k;
        if (i < masks.size() && masks[i] != '0') c.v[c.n++] = static_cast<uint8_t>(k + 1);
    }
    return c;
}

// Collects combinations without repeats.
class ComboSet {
public:
    // All sets share one table of marks per thread. The destructor clears exactly the marks of the
    // combinations in out, so the table is all zero again before the next expansion. out keeps the
    // order in which combinations were first added.
    explicit ComboSet(std::vector<LoggedCombination>& out) : m_out(out) { m_out.clear(); }
    ~ComboSet() {
        for (const LoggedCombination& x : m_out)
            Mark(x.a, x.b, x.c) = 0;
    }
    ComboSet(const ComboSet&) = delete;
    ComboSet& operator=(const ComboSet&) = delete;
    void Add(int a, int b, int c) {
        uint8_t& m = Mark(a, b, c);
        if (m) return;
        m = 1;
        m_out.push_back({static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)});
    }
    // Unordered pair or triple: ascending; numbers must differ (bracket pairs may repeat).
    void Pair(int a, int b, bool allowSame = false) {
        // Pair(5,2) stores (2,5,0). allowSame lets (3,3,0) through for a bracket paired with
        // itself.
        if (a == b && !allowSame) return;
        Add(std::min(a, b), std::max(a, b), 0);
    }
    void Ordered(int a, int b) {
        if (a != b) Add(a, b, 0);
    }
    void Triple(int a, int b, int c) {
        // Numbers are sorted, so Triple(7,3,5) stores (3,5,7). Any repeated number adds nothing.
        if (a == b || a == c || b == c) return;
        int x[3] = {a, b, c};
        std::sort(x, x + 3);
        Add(x[0], x[1], x[2]);
    }
    void Order3(int a, int b, int c) {
        if (a == b || a == c || b == c) return;
        Add(a, b, c);
    }
    void Six(int a, int b, int c) {
        // All six orders of three numbers. If two numbers are equal, Order3 rejects every order
        // and nothing is added.
        Order3(a, b, c), Order3(a, c, b), Order3(b, a, c), Order3(b, c, a), Order3(c, a, b), Order3(c, b, a);
    }

private:
    static uint8_t& Mark(int a, int b, int c) {
        // Indexes run from 0 to 18: chosen numbers are 1 to 18, and 0 fills the unused places of a
        // pair or a single.
        thread_local uint8_t marks[19][19][19] = {};
        return marks[a][b][c];
    }
    std::vector<LoggedCombination>& m_out;
};

} // namespace

std::filesystem::path TohyoLogDir(const std::filesystem::path& programDir) {
    return programDir / "TohyoLog";
}

// A kind outside the three listed falls back to the JRA prefix.
const char* HistoryPrefix(HistoryKind kind) {
    switch (kind) {
    case HistoryKind::JRA:
        return "skjra";
    case HistoryKind::NAR:
        return "sknar";
    case HistoryKind::WIN5:
        return "skwin5";
    }
    return "skjra";
}

std::filesystem::path HistoryFilePath(const std::filesystem::path& logDir, HistoryKind kind, std::string_view date) {
    const std::string d(date);
    // Builds logDir/yyyy/mm/<prefix>yyyymmdd.txt from the leading characters of date.
    return logDir / d.substr(0, 4) / d.substr(4, 2) / (std::string(HistoryPrefix(kind)) + d + ".txt");
}

// Keeps empty fields: "a,,b" gives three fields, an empty line gives one empty field and a
// trailing comma gives a trailing empty field. JoinHistoryFields undoes this exactly.
std::vector<std::string> SplitHistoryFields(std::string_view line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = line.find(',', from);
        if (comma == std::string_view::npos) {
            out.emplace_back(line.substr(from));
            return out;
        }
        out.emplace_back(line.substr(from, comma - from));
        from = comma + 1;
    }
}

std::string JoinHistoryFields(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += fields[i];
    }
    return out;
}

// '0'–'9' give 0–9, and 'A' or 'a' gives 10. Anything else, including text of more than one
// character, gives -1, which no case of ExpandLoggedBet accepts, so such a bet expands to nothing.
int LoggedFormCode(std::string_view text) {
    if (text.size() != 1) return -1;
    if (text[0] >= '0' && text[0] <= '9') return text[0] - '0';
    if (text[0] == 'A' || text[0] == 'a') return 10;
    return -1;
}

// Turns a logged bet into its combinations: masks holds three 18-character masks, first, second
// and third. Single numbers are stored as (x,0,0) and pairs as (x,y,0). Unordered types (3, 4, 5,
// 7) are stored ascending so they match the sorted payout numbers. A form or count that fits no
// branch leaves out empty.
void ExpandLoggedBet(int betType, int form, bool multi, std::string_view masks, std::vector<LoggedCombination>& out) {
    ComboSet s(out);
    const Chosen m1 = ChosenOf(masks, 0), m2 = ChosenOf(masks, 18), m3 = ChosenOf(masks, 36);
    const int c1 = m1.n, c2 = m2.n, c3 = m3.n;
    switch (betType) {
    case 1:
    case 2:
        // Types 1 and 2 need exactly one chosen number in the first mask.
        if (c1 == 1) s.Add(m1.v[0], 0, 0);
        break;
    case 3: // bracket quinella: one bracket may be paired with itself
        if (form == 0 && c1 == 1 && c2 == 1)
            s.Pair(m1.v[0], m2.v[0], true);
        else if (form == 1 && c1 >= 1 && c2 >= 1) {
            for (int i = 0; i < c1; ++i) {
                for (int k = 0; k < c2; ++k)
                    s.Pair(m1.v[i], m2.v[k], true);
                for (int k = 0; k < c3; ++k)
                    s.Pair(m1.v[i], m3.v[k], true);
            }
        } else if (form == 2 && c1 >= 2) {
            for (int i = 0; i < c1; ++i)
                for (int k = i + 1; k < c1; ++k)
                    s.Pair(m1.v[i], m1.v[k]);
        } else if (form == 3 && c1 >= 1 && c3 >= 1) {
            for (int k = 0; k < c3; ++k)
                s.Pair(m1.v[0], m3.v[k], true);
        }
        break;
    case 4:
    case 5:
        if (form == 0 && c1 == 1 && c2 == 1)
            s.Pair(m1.v[0], m2.v[0]);
        else if (form == 1 && c1 >= 1 && c2 >= 1) {
            for (int i = 0; i < c1; ++i)
                for (int k = 0; k < c2; ++k)
                    s.Pair(m1.v[i], m2.v[k]);
        } else if (form == 2 && c1 >= 2) {
            for (int i = 0; i < c1; ++i)
                for (int k = i + 1; k < c1; ++k)
                    s.Pair(m1.v[i], m1.v[k]);
        } else if (form == 3 && c1 == 1 && c3 >= 1) {
            for (int k = 0; k < c3; ++k)
                s.Pair(m1.v[0], m3.v[k]);
        }
        break;
    case 6: {
        // With reverse, both orders are added: 3 and 5 give (3,5) and (5,3).
        auto both = [&](int a, int b, bool reverse) {
            s.Ordered(a, b);
            if (reverse) s.Ordered(b, a);
        };
        if (form == 0 && c1 == 1 && c2 == 1)
            both(m1.v[0], m2.v[0], multi);
        else if (form == 1 && c1 >= 1 && c2 >= 1) {
            for (int i = 0; i < c1; ++i)
                for (int k = 0; k < c2; ++k)
                    both(m1.v[i], m2.v[k], multi);
        } else if (form == 2 && c1 >= 2) {
            // All ordered pairs of distinct numbers in the first mask: three chosen numbers give 6
            // pairs.
            for (int i = 0; i < c1; ++i)
                for (int k = 0; k < c1; ++k)
                    s.Ordered(m1.v[i], m1.v[k]);
        } else if ((form == 3 || form == 4 || form == 9) && c1 == 1 && c3 >= 1) {
            for (int k = 0; k < c3; ++k) {
                if (form == 3)
                    both(m1.v[0], m3.v[k], multi);
                else if (form == 4)
                    both(m3.v[k], m1.v[0], multi);
                else
                    both(m1.v[0], m3.v[k], true);
            }
        }
        break;
    }
    case 7:
        if (form == 0 && c1 == 1 && c2 == 1 && c3 == 1)
            s.Triple(m1.v[0], m2.v[0], m3.v[0]);
        else if (form == 1 && c1 >= 1 && c2 >= 1 && c3 >= 1) {
            for (int i = 0; i < c1; ++i)
                for (int j = 0; j < c2; ++j)
                    for (int k = 0; k < c3; ++k)
                        s.Triple(m1.v[i], m2.v[j], m3.v[k]);
        } else if (form == 2 && c1 >= 3) {
            for (int i = 0; i < c1; ++i)
                for (int j = i + 1; j < c1; ++j)
                    for (int k = j + 1; k < c1; ++k)
                        s.Triple(m1.v[i], m1.v[j], m1.v[k]);
        } else if (form == 3 && c1 == 1 && c3 >= 2) {
            for (int j = 0; j < c3; ++j)
                for (int k = j + 1; k < c3; ++k)
                    s.Triple(m1.v[0], m3.v[j], m3.v[k]);
        } else if (form == 6 && c1 == 1 && c2 == 1 && c3 >= 1) {
            for (int k = 0; k < c3; ++k)
                s.Triple(m1.v[0], m2.v[0], m3.v[k]);
        }
        break;
    case 8: {
        // With multi, every order of the three numbers is added; without it, only the order given.
        auto put = [&](int a, int b, int c) {
            if (multi)
                s.Six(a, b, c);
            else
                s.Order3(a, b, c);
        };
        if (form == 0 && c1 == 1 && c2 == 1 && c3 == 1)
            put(m1.v[0], m2.v[0], m3.v[0]);
        else if (form == 1 && c1 >= 1 && c2 >= 1 && c3 >= 1) {
            for (int i = 0; i < c1; ++i)
                for (int j = 0; j < c2; ++j)
                    for (int k = 0; k < c3; ++k)
                        put(m1.v[i], m2.v[j], m3.v[k]);
        } else if (form == 2 && c1 >= 3) {
            // Form 2 adds all six orders whatever multi is: four chosen numbers give 4 × 6 = 24
            // combinations.
            for (int i = 0; i < c1; ++i)
                for (int j = i + 1; j < c1; ++j)
                    for (int k = j + 1; k < c1; ++k)
                        s.Six(m1.v[i], m1.v[j], m1.v[k]);
        } else if ((form == 3 || form == 4 || form == 5 || form == 9) && c1 == 1 && c3 >= 2) {
            const int x = m1.v[0];
            for (int j = 0; j < c3; ++j)
                for (int k = 0; k < c3; ++k) {
                    if (j == k) continue;
                    const int p = m3.v[j], q = m3.v[k];
                    if (form == 9)
                        s.Six(x, p, q);
                    else if (form == 3)
                        put(x, p, q);
                    else if (form == 4)
                        put(p, x, q);
                    else
                        put(p, q, x);
                }
        } else if ((form == 6 || form == 7 || form == 8) && c1 == 1 && c2 == 1 && c3 >= 1) {
            // Two fixed numbers with each third-mask number p: form 6 gives (x,y,p), form 7 gives
            // (x,p,y) and form 8 gives (p,x,y).
            const int x = m1.v[0], y = m2.v[0];
            for (int k = 0; k < c3; ++k) {
                const int p = m3.v[k];
                if (form == 6)
                    put(x, y, p);
                else if (form == 7)
                    put(x, p, y);
                else
                    put(p, x, y);
            }
        }
        break;
    }
    // An unknown bet type leaves out empty, because ComboSet cleared it.
    default:
        break;
    }
}

namespace {

const layout::PayoutBlock* PayoutBlockOf(int betType) {
    switch (betType) {
    case 1:
        return &hr::kWin;
    case 2:
        return &hr::kPlace;
    case 3:
        return &hr::kBracket;
    case 4:
        return &hr::kQuinella;
    case 5:
        return &hr::kWide;
    case 6:
        return &hr::kExacta;
    case 7:
        return &hr::kTrio;
    case 8:
        return &hr::kTrifecta;
    default:
        return nullptr;
    }
}

// Position of the refund flag of a bet type (character 55 belongs to a type not sold here).
size_t RefundFlagPos(int betType) {
    // Flag positions are 1-based: type 1 reads 50, type 5 reads 54, type 6 reads 56 and type 8
    // reads 58.
    return betType <= 5 ? 49 + static_cast<size_t>(betType) : 50 + static_cast<size_t>(betType);
}

// rec is read 1-based. A position outside the record reads as '0', so a short record shows no
// flag.
char At(std::string_view rec, size_t pos) {
    return pos >= 1 && pos <= rec.size() ? rec[pos - 1] : '0';
}

} // namespace

// Walks the bet type's payout slots in the record. Each slot holds combination digits (2 per
// horse, 1 per bracket) followed by a 9-digit amount. A slot that matches one of combos adds a hit
// and amount × units: an amount of 350 with units 3 adds 1,050. The combinations are then checked
// for refunds. An unknown bet type gives all zero.
JudgeFigures JudgeAgainstPayout(int betType, int units, const std::vector<LoggedCombination>& combos,
                                std::string_view rec) {
    JudgeFigures f;
    const layout::PayoutBlock* block = PayoutBlockOf(betType);
    if (!block) return f;
    const bool bracket = betType == 3;
    const int places = PlacesOfType(betType);
    const bool ordered = IsOrderedType(betType);
    const size_t digits = bracket ? 1 : 2;
    for (int i = 0; i < block->slots; ++i) {
        const size_t pos = block->pos + static_cast<size_t>(i) * block->SlotWidth();
        const std::string_view combo = FieldAt(rec, pos, block->comboWidth);
        const std::optional<int64_t> pay = FieldNumber(rec, pos + block->comboWidth, 9);
        // The walk stops at the first slot whose combination is not all digits or whose amount is
        // missing or not positive.
        if (!AllDigits(combo) || !pay || *pay <= 0) break;
        int n[3] = {0, 0, 0};
        // Numbers past the type's places stay 0, which matches the zeros ExpandLoggedBet puts in
        // unused places.
        for (int k = 0; k < places && static_cast<size_t>(k) * digits < combo.size(); ++k)
            n[k] = static_cast<int>(ToInt(combo.substr(static_cast<size_t>(k) * digits, digits)));
        // A slot whose first number is 0 ends the walk.
        if (n[0] == 0) break;
        // Unordered types are sorted, just as ComboSet stored them. Only the first two numbers are
        // sorted for pairs, so the trailing 0 stays last.
        if (!ordered && places >= 2) std::sort(n, n + (places == 2 ? 2 : 3));
        for (const LoggedCombination& c : combos)
            if (c.a == n[0] && c.b == n[1] && c.c == n[2]) {
                ++f.hits;
                f.payout += *pay * units;
                // One slot counts at most one hit. Combos holds no repeats, so a second match
                // cannot occur.
                break;
            }
    }
    // Refunds are checked only when the type's refund flag is '1'. Each refunded combination
    // returns units × 100: units 3 gives 300.
    if (At(rec, RefundFlagPos(betType)) == '1') {
        const int registered = static_cast<int>(FieldInt(rec, hr::kRegistered.pos, hr::kRegistered.width));
        // Numbers outside 1..registered never count as scratched, so the 0 of a pair's third place
        // is ignored.
        auto scratched = [&](int h) {
            return h >= 1 && h <= registered && At(rec, hr::kScratchedFlagBase + static_cast<size_t>(h)) == '1';
        };
        for (const LoggedCombination& c : combos) {
            bool refunded;
            if (bracket)
                refunded =
                    c.a == c.b ? At(rec, 94 + c.a) == '1' : (At(rec, 86 + c.a) == '1' || At(rec, 86 + c.b) == '1');
            else
                refunded = scratched(c.a) || scratched(c.b) || scratched(c.c);
            if (refunded) {
                ++f.refunds;
                f.refund += int64_t{units} * 100;
            }
        }
    }
    return f;
}

// ---- Payout reader ----------------------------------------------------------------------------

HaitoReader::HaitoReader(std::filesystem::path dbDir, TErrorLog* log) : m_dbDir(std::move(dbDir)), m_log(log) {}

// Returns the HR line of one race, or nullptr. The key of the last race asked for is kept, so
// asking again for the same race returns the stored answer (also a nullptr) without looking again.
// Course codes up to 10 read the JRA folder, others the NAR folder.
const std::string* HaitoReader::Find(std::string_view date, std::string_view course, int race) {
    std::string key(date);
    key += course;
    key += TwoDigits(race);
    if (key == m_raceKey) return m_race;
    m_raceKey = key;
    m_race = nullptr;
    // The key is stored before this check, so a bad date or course is also answered from the
    // stored nullptr the next time.
    if (date.size() != 8 || !AllDigits(date) || course.size() != 2 || !AllDigits(course)) return nullptr;
    const int courseCode = static_cast<int>(ToInt(course));
    const bool jra = courseCode <= 10;
    std::string dayKey(1, jra ? 'J' : 'N');
    dayKey += date;
    if (dayKey != m_dayKey) {
        // A day file is read once and its races indexed, however the bets of the day interleave.
        m_dayKey = dayKey;
        // The stored race pointers and m_race point into m_dayLines, so all three are dropped
        // together when another day is loaded.
        m_dayLines.clear();
        m_dayRaces.clear();
        const std::filesystem::path path = m_dbDir / (jra ? "JRA" : "NAR") / "HR" / std::string(date.substr(0, 4)) /
                                           (std::string(date.substr(4, 4)) + ".DAT");
        // A missing day file simply leaves the day without races. Only a failed read is logged and
        // passed to the failure callback.
        if (Exists(path)) {
            std::string err;
            auto bytes = ReadFileBytes(Files(), path, &err);
            if (bytes) {
                m_dayLines = SplitLines(*bytes);
            } else {
                const std::string detail = "開催日 = " + std::string(date) + " 競馬場 = " + std::string(course) +
                                           " レース番号 = " + std::to_string(race);
                if (m_log) m_log->LogError(kResultException, kPayoutReadProcess, detail, err);
                if (m_onReadFailure) m_onReadFailure(date, detail, err);
            }
        }
        for (const std::string& line : m_dayLines) {
            // Only lines at least hr::kLength long that start with "HR" and carry the requested
            // date are indexed. The key is course × 100 + race, so course 44 race 11 gives 4411.
            if (line.size() < hr::kLength || FieldAt(line, 1, 2) != "HR" || FieldAt(line, 12, 8) != date) continue;
            const auto c = FieldNumber(line, 20, 2), r = FieldNumber(line, 26, 2);
            if (c && r) m_dayRaces.emplace_back(static_cast<int>(*c * 100 + *r), &line);
        }
    }
    const int raceKey = courseCode * 100 + race;
    // The first indexed line with the key wins.
    for (const auto& [k, rec] : m_dayRaces)
        if (k == raceKey) {
            m_race = rec;
            break;
        }
    return m_race;
}

// ---- Judging one line --------------------------------------------------------------------------

bool JudgeHistoryLine(std::string& line, HaitoReader& payouts) {
    // Fills in a line's points and amount when they are still "0", and its judged flag, hits,
    // payout, refunds and refund when the race's payout record is found. Returns true only when
    // the rewritten text differs from the line, which is the case SearchHistory writes back.
    std::vector<std::string> f = SplitHistoryFields(line);
    // A line without masks cannot be expanded. A line already judged (field 17 is "1") is left as
    // it is, so its record is never read again.
    if (f.size() < 11 || f[10].empty()) return false;
    if (f.size() >= 18 && f[17] == "1") return false;
    // A shorter line is padded with "0" fields, so a line that had fewer fields comes back changed
    // even when its race has no payout yet.
    if (f.size() < kHistoryFieldCount) f.resize(kHistoryFieldCount, "0");
    const int betType = static_cast<int>(ToInt(f[8]));
    const int form = LoggedFormCode(f[9]);
    const bool multi = f[11] == "1";
    const int units = static_cast<int>(ToInt(f[12]));
    // Kept per thread so its storage is reused from line to line. ComboSet clears it before each
    // expansion.
    thread_local std::vector<LoggedCombination> combos;
    ExpandLoggedBet(betType, form, multi, f[10], combos);
    if (f[15] == "0") {
        // Form 0 always counts one point. Other forms count their combinations: units 2 with 6
        // combinations gives 6 points and 1,200.
        const int points = form == 0 ? 1 : static_cast<int>(combos.size());
        f[15] = std::to_string(points);
        f[16] = std::to_string(int64_t{units} * points * 100);
    }
    // A race field that is not a number becomes -1. Without a payout record, the line stays
    // unjudged and is tried again at the next search.
    if (const std::string* rec = payouts.Find(f[5], f[6], static_cast<int>(ToInt(f[7], -1)))) {
        const JudgeFigures j = JudgeAgainstPayout(betType, units, combos, *rec);
        f[17] = "1";
        f[18] = std::to_string(j.hits);
        f[19] = std::to_string(j.payout);
        f[20] = std::to_string(j.refunds);
        f[21] = std::to_string(j.refund);
    }
    std::string judged = JoinHistoryFields(f);
    if (judged == line) return false;
    line = std::move(judged);
    return true;
}

// ---- Date fields -------------------------------------------------------------------------------

DateRangeCheck CheckHistoryDates(std::string_view y1, std::string_view m1, std::string_view d1, bool range,
                                 std::string_view y2, std::string_view m2, std::string_view d2) {
    // Checks the year, month and day texts of the start date and, with range, of the end date. An
    // empty text or "*" means not given. Fields 0–2 name the start parts and 3–5 the end parts. A
    // year alone asks for PeriodStart/PeriodEnd of the year, and a year with a month asks for them
    // of the month. On the first error only message and field are set.
    DateRangeCheck r;
    auto given = [](std::string_view s) { return !s.empty() && s != "*"; };
    struct Parts {
        int y = 0, m = 0, d = 0;
    };
    auto check = [&](std::string_view y, std::string_view m, std::string_view d, int base, Parts& p) -> bool {
        const std::string_view texts[3] = {y, m, d};
        static const char* const notNumber[3] = {"年を正しく指定して下さい", "月を正しく指定して下さい",
                                                 "日を正しく指定して下さい"};
        int values[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            if (!given(texts[i])) continue;
            const std::optional<int64_t> v = ParseInt(texts[i]);
            // Signs or other non-digits, or values above 9999, report the part that is not a
            // number.
            if (!AllDigits(texts[i]) || !v || *v > 9999) {
                r.message = notNumber[i];
                r.field = base + i;
                return false;
            }
            values[i] = static_cast<int>(*v);
        }
        if (given(m) && !given(y)) {
            r.message = "月を指定する場合は年の指定も必要です";
            r.field = base + 1;
            return false;
        }
        if (given(d) && !given(y)) {
            r.message = "日を指定する場合は年の指定も必要です";
            r.field = base + 2;
            return false;
        }
        if (given(d) && !given(m)) {
            r.message = "日を指定する場合は月の指定も必要です";
            r.field = base + 2;
            return false;
        }
        // The year must be at least 1 and the month 1–12, and a full date must exist. The field
        // named is the most specific part given.
        if (given(y) && (values[0] < 1 || (given(m) && (values[1] < 1 || values[1] > 12)) ||
                         (given(d) && !IsValidDate(values[0], values[1], values[2])))) {
            r.message = "日付の値が不正です";
            r.field = base + (given(d) ? 2 : given(m) ? 1 : 0);
            return false;
        }
        p = {values[0], values[1], values[2]};
        return true;
    };
    Parts a, b;
    if (!check(y1, m1, d1, 0, a)) return r;
    if (range && !check(y2, m2, d2, 3, b)) return r;
    // Without range, the end is taken from the same parts, so a single year runs from its start to
    // its end.
    if (!range) b = a;
    if (a.y) r.from = PeriodStart(a.y, a.m, a.d);
    if (b.y) r.to = PeriodEnd(b.y, b.m, b.d);
    // A PeriodStart or PeriodEnd with no value counts as an invalid date. The field named is 0 for
    // the start and 3 for the end.
    if ((a.y && !r.from) || (b.y && !r.to)) {
        r.message = "日付の値が不正です";
        r.field = a.y && !r.from ? 0 : 3;
        return r;
    }
    r.ok = true;
    return r;
}

// ---- Search ------------------------------------------------------------------------------------

std::string HistoryRateText(int64_t numerator, int64_t denominator) {
    // A zero denominator never divides. 3 of 8 gives "37.5%", with one decimal.
    if (numerator == 0 || denominator == 0) return "0.0%";
    char b[48];
    std::snprintf(b, sizeof b, "%.1f%%", static_cast<double>(numerator) * 100.0 / static_cast<double>(denominator));
    return b;
}

// Every race counts in races, but the money figures come only from judged races. A race whose
// whole amount was refunded is left out of the hit rate. Amount 1,000, refund 200 and payout 1,500
// give a net amount of 800, a profit of 700 and a return rate of "170.0%".
HistoryTotals TotalsOf(const std::vector<RaceBetInfo>& races) {
    HistoryTotals t;
    t.races = static_cast<int>(races.size());
    for (const RaceBetInfo& r : races) {
        if (!r.judged) continue;
        t.amount += r.amount;
        t.refund += r.refund;
        t.payout += r.payout;
        if (r.amount != r.refund) {
            ++t.ratedRaces;
            if (r.hit) ++t.hitRaces;
        }
    }
    t.netAmount = t.amount - t.refund;
    t.profit = t.payout + t.refund - t.amount;
    t.raceHitRate = HistoryRateText(t.hitRaces, t.ratedRaces);
    t.returnRate = HistoryRateText(t.payout + t.refund, t.amount);
    return t;
}

void SortDetails(std::vector<DetailBetInfo>& bets) {
    // Orders by bet type, then form. Masks sort descending, so a bet whose mask starts with a
    // chosen number comes before one starting with '0': number 1 comes before number 2. Equal bets
    // keep their order in the file.
    std::stable_sort(bets.begin(), bets.end(), [](const DetailBetInfo& x, const DetailBetInfo& y) {
        if (x.betType != y.betType) return x.betType < y.betType;
        if (x.form != y.form) return x.form < y.form;
        return x.masks > y.masks;
    });
}

// Bet type name, then the form name unless the form is 0, then the chosen numbers of each mask as
// two digits joined by ','. Masks are joined by '>' for types 6 and 8 and by '-' otherwise, and a
// multi bet ends with マルチ. For type 6, masks choosing 3 and then 5 and 7 give "… 03>05,07".
std::string DetailKaimeText(const DetailBetInfo& bet) {
    std::string text = BetTypeName(bet.betType);
    const std::string formName = bet.form == 0 ? std::string() : BetFormName(bet.betType, bet.form);
    if (!formName.empty()) text += " " + formName;
    const bool ordered = bet.betType == 6 || bet.betType == 8;
    const std::string separator = ordered ? ">" : "-";
    std::string horses;
    for (const std::string& mask : bet.masks) {
        std::string numbers;
        for (size_t k = 0; k < mask.size() && k < 18; ++k)
            if (mask[k] != '0') {
                if (!numbers.empty()) numbers += ',';
                numbers += TwoDigits(static_cast<int>(k) + 1);
            }
        if (numbers.empty()) continue;
        if (!horses.empty()) horses += separator;
        horses += numbers;
    }
    text += " " + horses;
    if (bet.multi) text += " マルチ";
    return text;
}

namespace {

struct MonthFile {
    std::filesystem::path path;
};

// Walks year folders (4 digits) and month folders (2 digits) that fall within the query's range,
// comparing fixed-width digit text. Without bounds, "00000000" and "99999999" let everything
// through. In each month, JRA files come first and then NAR files, each in ListSorted order. WIN5
// files are never listed. A file's date must belong to its folder's year and month.
std::vector<std::filesystem::path> HistoryFilesOf(const std::filesystem::path& logDir, const HistoryQuery& q) {
    std::vector<std::filesystem::path> out;
    const std::string from = q.from ? q.from->Ymd() : std::string("00000000");
    const std::string to = q.to ? q.to->Ymd() : std::string("99999999");
    for (const DirEntry& year : ListSorted(logDir)) {
        const std::string y = year.path.filename().string();
        if (year.kind != FileKind::Directory || y.size() != 4 || !AllDigits(y)) continue;
        if (y < from.substr(0, 4) || y > to.substr(0, 4)) continue;
        for (const DirEntry& month : ListSorted(year.path)) {
            const std::string m = month.path.filename().string();
            if (month.kind != FileKind::Directory || m.size() != 2 || !AllDigits(m)) continue;
            if (y + m < from.substr(0, 6) || y + m > to.substr(0, 6)) continue;
            const std::vector<DirEntry> files = ListSorted(month.path);
            for (HistoryKind kind : {HistoryKind::JRA, HistoryKind::NAR}) {
                const std::string prefix = HistoryPrefix(kind);
                for (const DirEntry& f : files) {
                    const std::string name = f.path.filename().string();
                    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0 ||
                        name.compare(prefix.size() + 8, 4, ".txt") != 0)
                        continue;
                    const std::string date = name.substr(prefix.size(), 8);
                    if (!AllDigits(date) || date.compare(0, 6, y + m) != 0 || date < from || date > to) continue;
                    out.push_back(f.path);
                }
            }
        }
    }
    return out;
}

bool PassesFilter(const HistoryQuery& q, std::string_view course, int betType) {
    // Filters apply only to detail queries. A course that is not a number reads as -1 and so
    // counts as JRA.
    if (!q.detail) return true;
    const int64_t code = ToInt(course, -1);
    if (q.area == HistoryArea::JRA && code > 10) return false;
    if (q.area == HistoryArea::NAR && code <= 10) return false;
    if (!q.course.empty() && q.course != course) return false;
    if (q.betType != 0 && q.betType != betType) return false;
    return true;
}

} // namespace

HistoryResult SearchHistory(const std::filesystem::path& programDir, const std::filesystem::path& dbDir,
                            const HistoryQuery& query, TErrorLog* log, const CancelToken* cancel,
                            const std::function<void(int, int)>& progress) {
    HistoryResult result;
    // Every failure is logged and kept for the summary, with the day whose bets it leaves out.
    auto problem = [&](const char* process, const std::string& detail, const std::string& content,
                       std::string_view day) {
        LogError(log, process, detail, content);
        result.problems.push_back({process, detail, content, std::string(day)});
    };
    const std::filesystem::path logDir = TohyoLogDir(programDir);
    std::vector<std::filesystem::path> files;
    // A failure while listing is recorded and the search goes on with no files, which ends as no
    // data.
    try {
        files = HistoryFilesOf(logDir, query);
    } catch (const std::exception& e) {
        problem(kProcessMonth, logDir.string(), e.what(), "");
    }
    // The reader gets no log of its own: its read failures reach the log through problem, which
    // also keeps the day.
    HaitoReader payouts(dbDir, nullptr);
    payouts.OnReadFailure([&](std::string_view day, const std::string& detail, const std::string& err) {
        problem(kPayoutReadProcess, detail, err, day);
    });
    // Each line enters the work list keyed by race, so that sorting orders it by race and then by
    // the rest of the line.
    std::vector<std::string> work;
    for (size_t i = 0; i < files.size(); ++i) {
        // Checked before each file. A cancelled search returns before any race is built.
        if (cancel && cancel->Cancelled()) {
            result.cancelled = true;
            result.result = kResultCancelled;
            return result;
        }
        if (progress) progress(static_cast<int>(i), static_cast<int>(files.size()));
        const std::filesystem::path& path = files[i];
        // skjra<yyyymmdd>.txt: the day of the file's bets.
        const std::string stem = path.stem().string();
        const std::string fileDay = stem.size() >= 8 ? stem.substr(stem.size() - 8) : std::string();
        std::string err;
        const std::optional<std::string> bytes = ReadFileBytes(Files(), path, &err);
        if (!bytes) {
            problem(kProcessLoad, path.string(), err, fileDay);
            continue;
        }
        std::vector<std::string> lines = SplitLines(*bytes);
        auto judge = [&](std::vector<std::string>& all, bool count) {
            bool changed = false;
            for (std::string& line : all) {
                try {
                    if (JudgeHistoryLine(line, payouts)) {
                        changed = true;
                        if (count) ++result.judgedNow;
                    }
                } catch (const std::exception& e) {
                    // Reported once, on the first pass; the pass under the lock meets the same line.
                    if (!count) problem(kProcessJudge, path.string() + " " + line, e.what(), fileDay);
                }
            }
            return changed;
        };
        // The first pass works without the lock and counts nothing. Only when it changed a line is
        // the file read again under the lock, judged again and written back.
        if (judge(lines, false)) {
            // The judged lines go back under the lock the fold takes, on the file as it is then:
            // a bet another program filed since the read above is judged and kept, not written over.
            const VoteLogLock lock(logDir);
            const std::optional<std::string> now = ReadFileBytes(Files(), path, &err);
            // When the read under the lock fails, lines still holds the lines judged in the first
            // pass, so they count in the results, and unsaved is raised.
            if (!now) {
                problem(kProcessLoad, path.string(), err, fileDay);
                ++result.unsaved;
            } else {
                lines = SplitLines(*now);
                // The bets judged now count in the totals all the same; they are judged again next time.
                if (judge(lines, true) && !WriteFileAtomic(Files(), path, JoinLinesCrLf(lines), &err)) {
                    problem(kProcessLoad, path.string(), err, "");
                    ++result.unsaved;
                }
            }
        }
        // Each work entry is the date, the course and the race number padded to two digits,
        // followed by the line from its first comma on. Because the rest begins at that comma, the
        // field numbers of an entry match those of the line, with field 0 replaced by the race
        // key.
        for (const std::string& line : lines) {
            const size_t c1 = line.find(',');
            const std::vector<std::string> f = SplitHistoryFields(line);
            if (c1 == std::string::npos || f.size() < 13) continue;
            std::string race = f[7];
            if (race.size() < 2) race.insert(0, 2 - race.size(), '0');
            work.push_back(f[5] + f[6] + race + line.substr(c1));
        }
    }
    if (progress) progress(static_cast<int>(files.size()), static_cast<int>(files.size()));
    // No readable line in any file.
    if (work.empty()) {
        result.result = kResultNoData;
        result.message = kNoData;
        return result;
    }
    std::sort(work.begin(), work.end());
    try {
        std::string currentKey;
        for (const std::string& w : work) {
            const std::vector<std::string> f = SplitHistoryFields(w);
            // Lines without masks are skipped here as they are in judging.
            if (f.size() < 13 || f[10].empty()) continue;
            const int betType = static_cast<int>(ToInt(f[8]));
            if (!PassesFilter(query, f[6], betType)) continue;
            DetailBetInfo d;
            d.date = f[5];
            d.course = f[6];
            d.race = static_cast<int>(ToInt(f[7]));
            d.receipt = f[2];
            d.time = f[3];
            d.betType = betType;
            d.form = std::max(0, LoggedFormCode(f[9]));
            // The masks field is cut into three 18-character masks, each padded with '0'.
            for (size_t k = 0; k < 3; ++k) {
                std::string mask = f[10].size() > k * 18 ? f[10].substr(k * 18, 18) : std::string();
                mask.resize(18, '0');
                d.masks[k] = mask;
            }
            d.multi = f[11] == "1";
            d.unitPrice = ToInt(f[12]) * 100;
            auto field = [&](size_t i) { return i < f.size() ? ToInt(f[i]) : 0; };
            d.judged = f.size() > 17 && f[17] == "1";
            d.points = static_cast<int>(field(15));
            d.amount = field(16);
            d.payout = field(19);
            d.refund = field(21);
            const std::string key = d.date + d.course + TwoDigits(d.race);
            // Sorting keeps a race's lines together, so a new race starts only when the key
            // changes. firstBet indexes into details, and bets removed by the filter count
            // nowhere.
            if (key != currentKey || result.races.empty()) {
                currentKey = key;
                RaceBetInfo r;
                r.date = d.date;
                r.course = d.course;
                r.race = d.race;
                r.firstBet = result.details.size();
                result.races.push_back(r);
            }
            RaceBetInfo& r = result.races.back();
            ++r.bets;
            r.points += d.points;
            r.amount += d.amount;
            r.refund += d.refund;
            r.payout += d.payout;
            // A race is a hit when any of its bets paid out, and it is judged when any of its bets
            // was.
            if (d.payout > 0) r.hit = true;
            if (d.judged) r.judged = true;
            result.details.push_back(std::move(d));
        }
    } catch (const std::exception& e) {
        problem(kProcessWork, "", e.what(), "");
        result.result = kResultException;
        result.message = e.what();
        return result;
    }
    // Each race's bets, the range [firstBet, firstBet + bets) of details, are sorted in place.
    for (const RaceBetInfo& r : result.races) {
        auto first = result.details.begin() + static_cast<std::ptrdiff_t>(r.firstBet);
        std::vector<DetailBetInfo> bets(std::make_move_iterator(first), std::make_move_iterator(first + r.bets));
        SortDetails(bets);
        std::move(bets.begin(), bets.end(), first);
    }
    // Lines were read, but the filter left none.
    if (result.races.empty()) {
        result.result = kResultNoData;
        result.message = kNoData;
        return result;
    }
    result.totals = TotalsOf(result.races);
    return result;
}

// Reports the count of problems, the distinct yyyymmdd days they left out (sorted and shown as
// yyyy/mm/dd), and the first five problems. With 7 problems, 5 are shown followed by "ほか 2 件". No
// problems give an empty text.
std::string HistoryProblemSummary(const std::vector<HistoryProblem>& problems) {
    if (problems.empty()) return {};
    std::string text =
        "投票履歴の検索中にエラーが " + std::to_string(problems.size()) + " 件ありました（ログに記録しました）。";
    std::vector<std::string> days;
    for (const HistoryProblem& p : problems)
        if (p.day.size() == 8 && std::find(days.begin(), days.end(), p.day) == days.end()) days.push_back(p.day);
    std::sort(days.begin(), days.end());
    if (!days.empty()) {
        text += "\r\n次の日の投票は集計に含まれていません：";
        for (size_t i = 0; i < days.size(); ++i)
            text += (i ? "、" : "") + days[i].substr(0, 4) + "/" + days[i].substr(4, 2) + "/" + days[i].substr(6, 2);
    }
    constexpr size_t kShown = 5;
    for (size_t i = 0; i < problems.size() && i < kShown; ++i) {
        const HistoryProblem& p = problems[i];
        text += "\r\n" + p.process + "：" + p.detail;
        if (!p.content.empty()) text += "（" + p.content + "）";
    }
    if (problems.size() > kShown) text += "\r\nほか " + std::to_string(problems.size() - kShown) + " 件";
    return text;
}

// ---- Figures beyond the grids ------------------------------------------------------------------

std::vector<ProfitPoint> ProfitCurve(const HistoryResult& result) {
    // Running totals over judged races, one point per date. Races come sorted by date, course and
    // race, so races of the same date follow each other and update the last point. Races whose
    // date does not parse are skipped.
    std::vector<ProfitPoint> out;
    int64_t amount = 0, returned = 0;
    for (const RaceBetInfo& r : result.races) {
        if (!r.judged) continue;
        const std::optional<Date> d = Date::FromYmd(r.date);
        if (!d) continue;
        amount += r.amount;
        returned += r.payout + r.refund;
        if (out.empty() || out.back().date != *d)
            out.push_back({*d, amount, returned});
        else {
            out.back().amount = amount;
            out.back().returned = returned;
        }
    }
    std::sort(out.begin(), out.end(), [](const ProfitPoint& a, const ProfitPoint& b) { return a.date < b.date; });
    return out;
}

// One row per bet type, in ascending type order. bets counts every bet, while units and the money
// figures count only judged bets, and hits counts judged bets that paid out.
std::vector<BreakdownRow> BreakdownByType(const HistoryResult& result) {
    std::map<int, BreakdownRow> rows;
    for (const DetailBetInfo& d : result.details) {
        BreakdownRow& row = rows[d.betType];
        row.key = std::to_string(d.betType);
        row.name = BetTypeName(d.betType);
        ++row.bets;
        if (!d.judged) continue;
        ++row.units;
        row.amount += d.amount;
        row.refund += d.refund;
        row.payout += d.payout;
        if (d.payout > 0) ++row.hits;
    }
    std::vector<BreakdownRow> out;
    for (auto& [type, row] : rows)
        out.push_back(std::move(row));
    return out;
}

// One row per course text, in ascending order. bets adds up the races' bets, while units, the
// money figures and hits count judged races only.
std::vector<BreakdownRow> BreakdownByCourse(const HistoryResult& result) {
    std::map<std::string, BreakdownRow> rows;
    for (const RaceBetInfo& r : result.races) {
        BreakdownRow& row = rows[r.course];
        row.key = r.course;
        row.name = CourseName(r.course);
        row.bets += r.bets;
        if (!r.judged) continue;
        ++row.units;
        row.amount += r.amount;
        row.refund += r.refund;
        row.payout += r.payout;
        if (r.hit) ++row.hits;
    }
    std::vector<BreakdownRow> out;
    for (auto& [course, row] : rows)
        out.push_back(std::move(row));
    return out;
}

} // namespace varnello
