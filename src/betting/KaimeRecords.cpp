/*
 * Builds the fixed-width JRA and NAR bet records from a TohyoRow, checks records read back from
 * files, turns accepted records into vote-log lines, converts between the program's and NAR's bet
 * type and form codes, counts the points of a record layout and picks the year of an "mmdd" race
 * date. NarRecord and NarVoteLogLine both go through NarMasksSwapped, so a swap made when writing
 * is undone when logging. The field helpers clamp out-of-range values rather than fail.
 */
#include "betting/KaimeRecords.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "betmath/BetMath.h"

namespace varnello {
namespace {

std::string TwoDigits(int value) {
    char text[8];
    // Negative values become "00" and larger ones keep their last two digits: 7 gives "07", 123
    // gives "23".
    std::snprintf(text, sizeof text, "%02d", value < 0 ? 0 : value % 100);
    return text;
}

std::string Units(int32_t stake) {
    char text[16];
    // Yen to units of 100, rounded down and capped at five digits: 1050 gives "00010", 0 or less
    // "00000", 12,000,000 (120000 units) "99999".
    const int32_t units = stake > 0 ? stake / 100 : 0;
    std::snprintf(text, sizeof text, "%05d", units > 99999 ? 99999 : units);
    return text;
}

char FormChar(int form) {
    // Form 10 is written as 'A', which CheckJraRecord also accepts; anything else outside 0-10
    // becomes '0'.
    if (form >= 0 && form <= 9) return static_cast<char>('0' + form);
    if (form == 10) return 'A';
    return '0';
}

// The month and day of a "yyyymmdd" date ("0000" when the date is too short).
std::string MonthDay(const std::string& date) {
    return date.size() >= 8 ? date.substr(4, 4) : "0000";
}

// A racecourse code as two characters.
std::string Course(const std::string& code) {
    // Takes at most two characters and pads on the left: "5" gives "05", "" gives "00".
    std::string c = code.substr(0, 2);
    while (c.size() < 2)
        c.insert(c.begin(), '0');
    return c;
}

std::string Mask(int horse, size_t length, int highest) {
    std::string m(length, '0');
    if (horse >= 1 && horse <= highest) m[static_cast<size_t>(horse - 1)] = '1';
    return m;
}

bool AllDigits(const std::string& text, size_t from, size_t count) {
    // A text too short for the range fails instead of reading past its end.
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool OnlyMaskChars(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] != '0' && text[i] != '1') return false;
    return true;
}

std::string HeadFields(const char* tag, const DateTime& now, const std::string& raceDate) {
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", now.hour, now.minute);
    // Six fields ending in a comma, so callers append the record's fields directly after the race
    // date.
    return std::string(tag) + "," + now.date.Ymd() + ",0000," + time + ",00," + raceDate + ",";
}

std::string TailFields(const VoteLogAccount& account) {
    return MaskedAccountName(account.name) + "," + std::to_string(account.number);
}

bool IsYmd(const std::string& text) {
    return Date::FromYmd(text).has_value();
}

} // namespace

std::string JraRecord(const TohyoRow& row) {
    // Nine leading digits, "0", mmdd, course and race, which CheckJraRecord checks as characters
    // 0-8.
    std::string r = "0" + MonthDay(row.date) + Course(row.courseCode) + TwoDigits(row.raceNumber);
    // JRA records put the form at index 9 and the type at index 10, the reverse of the NAR order;
    // a single row always writes form '0'.
    r += row.IsSingle() ? '0' : FormChar(row.betForm);
    r += static_cast<char>('0' + (row.betType >= 0 && row.betType <= 9 ? row.betType : 0));
    for (int p = 0; p < 3; ++p)
        r += row.PositionMask(p);
    // Units, '0' and the multi flag land at indices 65-69, 70 and 71.
    r += Units(row.stake);
    r += '0';
    r += row.IsSingle() ? '0' : (row.multi ? '1' : '0');
    return r;
}

// Types 1-3 keep their digit, then 4 to '5', 5 to '7', 6 to '6', 7 to '8', 8 to '9'; no program
// type produces '4'.
char NarBetTypeCode(int betType) {
    switch (betType) {
    case 1:
        return '1';
    case 2:
        return '2';
    case 3:
        return '3';
    case 4:
        return '5';
    case 5:
        return '7';
    case 6:
        return '6';
    case 7:
        return '8';
    case 8:
        return '9';
    default:
        return '0';
    }
}

// The inverse of NarBetTypeCode, except that '4' gives 9, which CheckNarRecord rejects as outside
// 1-8.
int BetTypeOfNarCode(char narType) {
    switch (narType) {
    case '1':
        return 1;
    case '2':
        return 2;
    case '3':
        return 3;
    case '4':
        return 9;
    case '5':
        return 4;
    case '6':
        return 6;
    case '7':
        return 5;
    case '8':
        return 7;
    case '9':
        return 8;
    default:
        return 0;
    }
}

// Forms 0 and 5-8 keep their digit, 1 becomes '9', 3 '1', 4 '2'; form 2 becomes '3' for types 3,
// 4, 5 and 7, '4' for 6 and 8, else '0'.
char NarBetFormCode(int betType, int betForm) {
    switch (betForm) {
    case 0:
        return '0';
    case 1:
        return '9';
    case 2:
        if (betType == 3 || betType == 4 || betType == 5 || betType == 7) return '3';
        if (betType == 6 || betType == 8) return '4';
        return '0';
    case 3:
        return '1';
    case 4:
        return '2';
    case 5:
    case 6:
    case 7:
    case 8:
        return static_cast<char>('0' + betForm);
    default:
        return '0';
    }
}

// Both '3' and '4' return to form 2, so the type-dependent choice of NarBetFormCode is undone
// without the type.
int BetFormOfNarCode(char narForm) {
    switch (narForm) {
    case '0':
    case '5':
    case '6':
    case '7':
    case '8':
        return narForm - '0';
    case '1':
        return 3;
    case '2':
        return 4;
    case '3':
    case '4':
        return 2;
    case '9':
        return 1;
    default:
        return 0;
    }
}

// Form 0 is never swapped for any type.
bool NarMasksSwapped(int betType, int betForm) {
    switch (betType) {
    case 4:
    case 5:
    case 7:
        return betForm == 3;
    case 6:
        return betForm == 3 || betForm == 4;
    case 8:
        return betForm == 3 || betForm == 4 || betForm == 5;
    default:
        return false;
    }
}

std::string NarRecord(const TohyoRow& row) {
    std::string r = "0" + MonthDay(row.date) + Course(row.courseCode) + TwoDigits(row.raceNumber);
    r += NarBetTypeCode(row.betType);
    // A single row carries one horse per mask rather than the row's position masks; each
    // 24-character mask takes only horses 1-16, and the record ends with "00" in place of '0' and
    // the multi flag.
    if (row.IsSingle()) {
        r += '0';
        for (int p = 0; p < 3; ++p)
            r += Mask(row.horses[static_cast<size_t>(p)], 24, 16);
        r += Units(row.stake);
        r += "00";
        return r;
    }
    r += NarBetFormCode(row.betType, row.betForm);
    const bool swapped = NarMasksSwapped(row.betType, row.betForm);
    // When swapped, the third-position mask goes into the second slot and the second into the
    // third; six '0's pad each mask to a 24-character slot.
    for (int p : swapped ? std::array<int, 3>{0, 2, 1} : std::array<int, 3>{0, 1, 2})
        r += row.PositionMask(p) + "000000";
    r += Units(row.stake);
    r += '0';
    r += row.multi ? '1' : '0';
    return r;
}

std::string MaskedAccountName(const std::string& name) {
    // Counts bytes; a name shorter than three is kept whole, so "ab" gives "ab*****".
    return name.substr(0, 3) + "*****";
}

std::string CheckJraRecord(const std::string& record) {
    if (record.size() != kJraRecordLength) return "72文字の買い目ではありません";
    if (!AllDigits(record, 0, 9)) return "日付・場・レースが数字ではありません";
    const char form = record[9];
    if (!((form >= '0' && form <= '9') || form == 'A')) return "方式コードが不正です";
    if (record[10] < '1' || record[10] > '8') return "賭式コードが不正です";
    // The three 18-character masks occupy characters 11-64, and only '0' and '1' pass.
    if (!OnlyMaskChars(record, 11, 54)) return "馬番の指定が不正です";
    // Units at 65-69 must be digits and not all zero; index 70 need only be a digit, while the
    // multi flag at 71 must be '0' or '1'.
    if (!AllDigits(record, 65, 5) || record.substr(65, 5) == "00000") return "金額が不正です";
    if (!AllDigits(record, 70, 1) || (record[71] != '0' && record[71] != '1')) return "マルチ指定が不正です";
    return {};
}

std::string CheckNarRecord(const std::string& record) {
    if (record.size() != kNarRecordLength) return "90文字の買い目ではありません";
    if (!AllDigits(record, 0, 11)) return "日付・場・レース・賭式・方式が数字ではありません";
    // The type at index 9 goes through BetTypeOfNarCode, so '0' and '4' fail here.
    if (BetTypeOfNarCode(record[9]) < 1 || BetTypeOfNarCode(record[9]) > 8) return "賭式コードが不正です";
    // NAR masks span characters 11-82, three of 24, then units at 83-87, a digit at 88 and the
    // multi flag at 89.
    if (!OnlyMaskChars(record, 11, 72)) return "馬番の指定が不正です";
    if (!AllDigits(record, 83, 5) || record.substr(83, 5) == "00000") return "金額が不正です";
    if (!AllDigits(record, 88, 1) || (record[89] != '0' && record[89] != '1')) return "マルチ指定が不正です";
    return {};
}

std::optional<std::string> JraVoteLogLine(const std::string& record, const std::string& raceDate,
                                          const VoteLogAccount& account, const DateTime& now) {
    if (record.size() != kJraRecordLength || !IsYmd(raceDate)) return std::nullopt;
    // Fields come from fixed positions: course 5-6, race 7-8, type 10, form 9, masks 11-64, multi
    // 71, units 65-69.
    return HeadFields("BETGATELOG001", now, raceDate) + record.substr(5, 2) + "," + record.substr(7, 2) + "," +
           record.substr(10, 1) + "," + record.substr(9, 1) + "," + record.substr(11, 54) + "," + record.substr(71, 1) +
           "," + record.substr(65, 5) + "," + TailFields(account);
}

std::optional<std::string> NarVoteLogLine(const std::string& record, const std::string& raceDate,
                                          const VoteLogAccount& account, const DateTime& now) {
    if (record.size() != kNarRecordLength || !IsYmd(raceDate)) return std::nullopt;
    // NAR codes are turned back into program codes, so both log kinds share type and form codes.
    const int type = BetTypeOfNarCode(record[9]);
    const int form = BetFormOfNarCode(record[10]);
    // Only the first 18 characters of each 24-character slot are logged, matching the JRA mask
    // width.
    std::string masks[3] = {record.substr(11, 18), record.substr(35, 18), record.substr(59, 18)};
    // Undoes the swap of NarRecord, so the log carries the masks as 1st, 2nd, 3rd.
    if (form != 0 && NarMasksSwapped(type, form)) std::swap(masks[1], masks[2]);
    return HeadFields("NARGATELOG001", now, raceDate) + record.substr(5, 2) + "," + record.substr(7, 2) + "," +
           std::to_string(type) + "," + std::to_string(form) + "," + masks[0] + masks[1] + masks[2] + "," +
           record.substr(89, 1) + "," + record.substr(83, 5) + "," + TailFields(account);
}

int RecordLayoutPoints(int betType, int betForm, bool multi, const std::array<std::string, 3>& masks) {
    if (betForm == 0) return 1;
    std::vector<int> h[3];
    // Up to 18 characters per mask are read; h[p] lists the horses of mask p in ascending order,
    // so the axis below is mask 1's lowest horse.
    for (size_t p = 0; p < 3; ++p)
        for (size_t k = 0; k < masks[p].size() && k < 18; ++k)
            if (masks[p][k] == '1') h[p].push_back(static_cast<int>(k) + 1);
    // Form 1 maps to 4 (three masks) and form 2 to 3 (mask 1 only); any other form is a wheel, 2
    // with multi and 1 without, so form 3 with multi gives 2.
    const int hoshiki3 = betForm == 1 ? 4 : betForm == 2 ? 3 : multi ? 2 : 1;
    const int axis = h[0].empty() ? 0 : h[0].front();
    betmath::CombinationMatrix m;
    switch (betType) {
    case 1:
    case 2:
        for (int a : h[0])
            m.Set(a, 0, 0);
        break;
    case 3:
    case 4:
    case 5:
        // A wheel pairs the axis with each partner in mask 3; for these types a multi wheel adds
        // nothing.
        if (hoshiki3 == 1 && axis)
            for (int p : h[2])
                betmath::AddPair(m, axis, p, false);
        if (hoshiki3 == 3)
            for (int a : h[0])
                for (int b : h[0])
                    betmath::AddPair(m, a, b, false);
        if (hoshiki3 == 4)
            for (int a : h[0])
                for (int b : h[1])
                    betmath::AddPair(m, a, b, false);
        break;
    case 6:
        // For type 6 a multi wheel also adds each pair in the reverse order.
        if ((hoshiki3 == 1 || hoshiki3 == 2) && axis)
            for (int p : h[2]) {
                betmath::AddPair(m, axis, p, true);
                if (hoshiki3 == 2) betmath::AddPair(m, p, axis, true);
            }
        if (hoshiki3 == 3)
            for (int a : h[0])
                for (int b : h[0])
                    betmath::AddPair(m, a, b, true);
        if (hoshiki3 == 4)
            for (int a : h[0])
                for (int b : h[1])
                    betmath::AddPair(m, a, b, true);
        break;
    case 7:
        // Type 7 goes by the form itself, so multi makes no difference: form 3 wheels the axis
        // over pairs of mask 3, form 6 takes a second axis from mask 2 above the first, form 2
        // uses mask 1 alone, and form 1 all three masks.
        if (betForm == 3 && axis)
            for (int p : h[2])
                for (int q : h[2])
                    betmath::AddTriple(m, axis, p, q, false);
        if (betForm == 6 && axis)
            for (int b : h[1])
                if (b > axis)
                    for (int p : h[2])
                        betmath::AddTriple(m, axis, b, p, false);
        if (betForm == 2)
            for (int a : h[0])
                for (int b : h[0])
                    for (int c : h[0])
                        betmath::AddTriple(m, a, b, c, false);
        if (betForm == 1)
            for (int a : h[0])
                for (int b : h[1])
                    for (int c : h[2])
                        betmath::AddTriple(m, a, b, c, false);
        break;
    case 8:
        if ((hoshiki3 == 1 || hoshiki3 == 2) && axis) {
            // Forms 3-5 take the second horse from mask 3 as well; other forms take it from mask
            // 2.
            const bool partnersOnly = betForm >= 3 && betForm <= 5;
            const std::vector<int>& second = partnersOnly ? h[2] : h[1];
            for (int b : second)
                for (int p : h[2]) {
                    // With multi, each wheel adds all orders of the three horses instead of one
                    // fixed placement.
                    if (hoshiki3 == 2 && betForm >= 3 && betForm <= 8) {
                        betmath::AddAllOrders(m, axis, b, p);
                        continue;
                    }
                    // Without multi the axis goes first for forms 3 and 6, second for 4 and third
                    // for 5; form 7 puts the mask-3 horse before the mask-2 one, and form 8 adds
                    // nothing here.
                    switch (betForm) {
                    case 3:
                        betmath::AddTriple(m, axis, b, p, true);
                        break;
                    case 4:
                        betmath::AddTriple(m, b, axis, p, true);
                        break;
                    case 5:
                        betmath::AddTriple(m, b, p, axis, true);
                        break;
                    case 6:
                        betmath::AddTriple(m, axis, b, p, true);
                        break;
                    case 7:
                        betmath::AddTriple(m, axis, p, b, true);
                        break;
                    default:
                        break;
                    }
                }
            // Form 8 without multi takes its triples from the three masks with the mask-3 horse
            // first.
            if (hoshiki3 == 1 && betForm == 8)
                for (int a : h[0])
                    for (int b : h[1])
                        for (int p : h[2])
                            betmath::AddTriple(m, p, a, b, true);
        }
        if (hoshiki3 == 3)
            for (int a : h[0])
                for (int b : h[0])
                    for (int c : h[0])
                        betmath::AddTriple(m, a, b, c, true);
        if (hoshiki3 == 4)
            for (int a : h[0])
                for (int b : h[1])
                    for (int c : h[2])
                        betmath::AddTriple(m, a, b, c, true);
        break;
    default:
        break;
    }
    return m.CountPoints(betType);
}

std::optional<Date> NearestRaceDate(const std::string& mmdd, const Date& today) {
    if (mmdd.size() != 4 || !AllDigits(mmdd, 0, 4)) return std::nullopt;
    const int month = std::stoi(mmdd.substr(0, 2)), day = std::stoi(mmdd.substr(2, 2));
    std::optional<Date> best;
    int64_t bestDistance = 0;
    // Only last, this and next year are tried, and the strict comparison keeps the earlier year on
    // a tie: in late December "0105" resolves to the coming January, days away, rather than the
    // one nearly a year back.
    for (int year = today.year - 1; year <= today.year + 1; ++year) {
        const Date d{year, month, day};
        // "0229" is valid only in a leap year among the three; with none, the result is nullopt.
        if (!d.IsValid()) continue;
        const int64_t distance = std::llabs(d.ToDays() - today.ToDays());
        if (!best || distance < bestDistance) {
            best = d;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace varnello
