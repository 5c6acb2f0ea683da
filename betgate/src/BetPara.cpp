/*
 * Converts fixed-width host bet records into the shorter service records, and parses service
 * records back for display and point counting. ConvertBetPara checks every field of a 72-character
 * record and maps the form code to a three-way code. It packs the three horse masks, a zero bit
 * and the multi flag into 14 hex digits, and appends a suffix for the few racecourses numbered
 * above 10. TBetPara::SetBetPara splits such a record back into fields and masks; its getters
 * decode the hex, and CountKaimeKensu fills a CombinationMatrix to count points. The WIN5 pair
 * does the same with five 18-horse legs.
 */
#include "BetPara.h"

#include "Clock.h"

#include <cstdio>
#include <exception>

namespace betgate {

using betmath::CombinationMatrix;
using betmath::kMaxHorseNumber;

namespace {

// An empty field is not digits, so a blank field fails validation instead of parsing as zero.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Unlike AllDigits, an empty string passes; callers only hand it fixed-length substrings.
bool IsMask(std::string_view s) {
    for (char c : s)
        if (c != '0' && c != '1') return false;
    return true;
}

// -1 marks a non-hex character; upper and lower case give the same value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool AllHex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (HexValue(c) < 0) return false;
    return true;
}

// Accumulates most significant digit first, e.g. "1F" gives 1*16+15 = 31; every caller checks
// AllHex first, since a -1 would corrupt the sum.
int HexNumber(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 16 + HexValue(c);
    return v;
}

// Bits (as '0'/'1' characters, a multiple of 4) to upper-case hex digits.
std::string BitsToHex(std::string_view bits) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Trailing bits that do not fill a group of four are dropped; e.g. "1010" gives "A", and 56
    // bits give 14 digits.
    for (size_t i = 0; i + 4 <= bits.size(); i += 4) {
        int v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v * 2 + (bits[i + k] == '1' ? 1 : 0);
        out += digits[v];
    }
    return out;
}

// Expands each hex digit to four bits, most significant first, so it inverts BitsToHex: 14 digits
// give 56 bits.
std::string HexToBits(std::string_view hex) {
    std::string bits;
    for (char c : hex) {
        int v = HexValue(c);
        for (int k = 3; k >= 0; --k)
            bits += (v >> k) & 1 ? '1' : '0';
    }
    return bits;
}

std::string Hex(int value, int width, bool upper) {
    char b[16];
    // The width zero-pads the value, e.g. Hex(5, 2, true) gives "05" and Hex(300, 4, false) gives
    // "012c".
    std::snprintf(b, sizeof b, upper ? "%0*X" : "%0*x", width, value);
    return b;
}

// Racecourses above 10 that the service takes, with the suffix that follows their record.
const char* RacecourseSuffix(int code) {
    // Only these four codes map to a suffix; any other code outside 1-10 gets nullptr, which
    // ConvertBetPara refuses.
    switch (code) {
    case 30:
        return "38";
    case 43:
        return "57";
    case 48:
        return "26";
    case 50:
        return "13";
    default:
        return nullptr;
    }
}

// Lists the 1-based positions of '1' characters, e.g. "0100100" gives "2,5"; a mask with no '1'
// gives "".
std::string HorseList(std::string_view mask) {
    std::string out;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != '1') continue;
        if (!out.empty()) out += ',';
        out += std::to_string(i + 1);
    }
    return out;
}

} // namespace

std::string YobiCodeOf(int year, int month, int day) {
    int dow = DayOfWeek(year, month, day);
    // Shifts DayOfWeek's 0-6 up by one; its -1 for an impossible date becomes the empty string
    // that callers test for.
    return dow < 0 ? std::string() : std::to_string(dow + 1);
}

std::string KakeshikiName(std::string_view code) {
    static const char* names[] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "3連複", "3連単"};
    // A single digit '1'..'8' indexes the eight names; any other length or character falls to the
    // placeholder.
    if (code.size() == 1 && code[0] >= '1' && code[0] <= '8') return names[code[0] - '1'];
    return "？？";
}

std::string Hoshiki9Caption(std::string_view code) {
    static const char* captions[] = {"",          "ﾌｫｰﾒｰｼｮﾝ",  "BOX",       "流し",      "2着流し",  "3着流し",
                                     "1･2着流し", "1･3着流し", "2･3着流し", "軸1頭流し", "軸2頭流し"};
    // Digits index the table directly and "A" takes the eleventh caption; ConvertBetPara relies on
    // the placeholder to refuse an unknown form.
    if (code.size() != 1) return "？？";
    if (code[0] >= '0' && code[0] <= '9') return captions[code[0] - '0'];
    if (code[0] == 'A') return captions[10];
    return "？？";
}

std::string RacecourseName(std::string_view joCode) {
    static const char* names[] = {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"};
    int code = 0;
    // Only exactly two digits are read; "5" or "0A" leave code 0 and fall to the placeholder.
    if (joCode.size() == 2 && AllDigits(joCode)) code = (joCode[0] - '0') * 10 + (joCode[1] - '0');
    return code >= 1 && code <= 10 ? names[code - 1] : "？？";
}

std::string StatusCaption(std::string_view status) {
    if (status == "1") return "正常";
    if (status == "2") return "締切";
    if (status == "4") return "同消";
    return "？？";
}

// Every field is checked before anything is built; a throw from stoi or substr becomes
// kResultException with out cleared.
int ConvertBetPara(int indexInPage, std::string_view record, std::string& out) {
    out.clear();
    try {
        // An empty record is a blank slot and gets "0" even when indexInPage is out of range.
        if (record.empty()) {
            out = "0";
            return kResultOk;
        }
        if (record.size() != kHostRecordLength) return kResultRefused;
        // The index is written as two hex digits of Renban, so it must fit 0-255.
        if (indexInPage < 0 || indexInPage > 0xFF) return kResultRefused;
        // Positions are 1-based to match the layout in the header; e.g. field(12, 54) covers
        // characters 12-65, the three masks.
        auto field = [&](size_t pos, size_t len) { return record.substr(pos - 1, len); };

        std::string_view month = field(2, 2), day = field(4, 2), jo = field(6, 2), race = field(8, 2);
        std::string_view hoshiki9 = field(10, 1), kakeshiki = field(11, 1), masks = field(12, 54);
        std::string_view units = field(66, 5), soNagashi = field(71, 1), multi = field(72, 1);
        // A garbled field is refused rather than guessed: what is posted is bought.
        if (!AllDigits(month) || !AllDigits(day) || !AllDigits(jo) || !AllDigits(race) || !AllDigits(units))
            return kResultRefused;
        if (!IsMask(masks) || !IsMask(multi)) return kResultRefused;
        // The one-character fields can be indexed directly because the record length was fixed
        // above.
        if (kakeshiki[0] < '1' || kakeshiki[0] > '8') return kResultRefused;
        if (Hoshiki9Caption(hoshiki9) == "？？") return kResultRefused;
        if (soNagashi[0] < '0' || soNagashi[0] > '9') return kResultRefused;

        int joCode = std::stoi(std::string(jo));
        int raceNo = std::stoi(std::string(race));
        int maisu = std::stoi(std::string(units));
        // Race 1-12 fits one hex digit ("1".."C"), and units up to 0xFFFF fit the four hex digits
        // of HexMaisu.
        if (raceNo < 1 || raceNo > 12) return kResultRefused;
        if (maisu < 1 || maisu > 0xFFFF) return kResultRefused;
        const char* suffix = nullptr;
        // Racecourses 1-10 fit one hex digit ("1".."A"); any other code needs a suffix, and its
        // hex slot becomes "0".
        if (joCode < 1 || joCode > 10) {
            suffix = RacecourseSuffix(joCode);
            if (!suffix) return kResultRefused;
        }
        // Only month and day are in the record, so the year comes from the clock; for example,
        // February 29 is refused in a non-leap year.
        std::string yobi = YobiCodeOf(Now().year, std::stoi(std::string(month)), std::stoi(std::string(day)));
        if (yobi.empty()) return kResultRefused;

        std::string hoshiki3;
        // Form 0 maps to "0", form 1 to "4", form 2 to "3", and any other form to "2" with the
        // multi flag or "1" without; CountKaimeKensu branches on these values.
        switch (hoshiki9[0]) {
        case '0':
            hoshiki3 = "0";
            break;
        case '1':
            hoshiki3 = "4";
            break;
        case '2':
            hoshiki3 = "3";
            break;
        default:
            hoshiki3 = multi[0] == '1' ? "2" : "1";
            break;
        }

        // 54 mask bits, a zero bit and the multi flag make 56 bits, exactly 14 hex digits.
        std::string bits(masks);
        bits += '0';
        bits += multi[0];

        // Field widths 1+1+1+2+1+1+1+1+1+14+4 add up to the 28 characters of kServiceRecordLength.
        std::string r = "1";
        r += soNagashi;
        r += hoshiki3;
        r += Hex(indexInPage, 2, true);
        r += suffix ? "0" : Hex(joCode, 1, true);
        r += Hex(raceNo, 1, true);
        r += yobi;
        r += hoshiki9;
        r += kakeshiki;
        r += BitsToHex(bits);
        r += Hex(maisu, 4, false);
        // The length is checked before the suffix is added, so a suffixed record comes out at 30
        // characters.
        if (r.size() != kServiceRecordLength) return kResultRefused;
        if (suffix) r += suffix;
        out = std::move(r);
        return kResultOk;
    } catch (const std::exception&) {
        out.clear();
        return kResultException;
    }
}

int ConvertWin5Para(int indexInPage, std::string_view core, std::string& out) {
    out.clear();
    try {
        // "0" is taken as an empty slot as well as "".
        if (core.empty() || core == "0") {
            out = "0";
            return kResultOk;
        }
        if (core.size() != kWin5CoreLength) return kResultRefused;
        // Renban is written in decimal here, so the index is limited to two digits.
        if (indexInPage < 0 || indexInPage > 99) return kResultRefused;
        std::string_view masks = core.substr(0, 90), units = core.substr(90, 4);
        if (!IsMask(masks) || !AllDigits(units)) return kResultRefused;
        int maisu = std::stoi(std::string(units));
        // Four decimal digits can reach at most 9999, which always fits the four hex digits, so
        // only the lower bound is checked.
        if (maisu < 1) return kResultRefused;
        char renban[8];
        std::snprintf(renban, sizeof renban, "%02d", indexInPage);
        std::string bits(masks);
        // 90 mask bits plus two zero bits make 92 bits, which is 23 hex digits.
        bits += "00";
        // Widths 2+2+2+23+2+4 add up to the 35 characters of kWin5ServiceRecordLength.
        std::string r = "10";
        r += renban;
        r += "B1";
        r += BitsToHex(bits);
        r += "00";
        r += Hex(maisu, 4, false);
        if (r.size() != kWin5ServiceRecordLength) return kResultRefused;
        out = std::move(r);
        return kResultOk;
    } catch (const std::exception&) {
        out.clear();
        return kResultException;
    }
}

int TBetPara::SetBetPara(std::string_view record) {
    try {
        *this = TBetPara();
        if (record.size() != kServiceRecordLength && record.size() != kServiceRecordLength + 2) return kResultRefused;
        auto field = [&](size_t pos, size_t len) { return std::string(record.substr(pos - 1, len)); };
        Status = field(1, 1);
        SoNagashi = field(2, 1);
        Hoshiki3 = field(3, 1);
        Renban = field(4, 2);
        HexJoCode = field(6, 1);
        HexRaceNo = field(7, 1);
        YobiCode = field(8, 1);
        Hoshiki9 = field(9, 1);
        Kakeshiki = field(10, 1);
        HexKaime = field(11, 14);
        HexMaisu = field(25, 4);
        // Only a 30-character record carries the two suffix characters.
        Suffix = record.size() > kServiceRecordLength ? field(29, 2) : std::string();
        if (!AllHex(Renban) || !AllHex(HexJoCode) || !AllHex(HexRaceNo) || !AllHex(HexKaime) || !AllHex(HexMaisu))
            return kResultRefused;
        // The 14 digits give 56 bits; the first 54 form the three masks, and the zero bit and
        // multi flag are not kept.
        std::string bits = HexToBits(HexKaime);
        Me18 = bits.substr(0, 18);
        Me18_2 = bits.substr(18, 18);
        Me18_3 = bits.substr(36, 18);
        m_record = std::string(record);
        return kResultOk;
    } catch (const std::exception&) {
        return kResultException;
    }
}

int TBetPara::GetRenban() const {
    // Like the other hex getters, this returns 0 when the field is not valid hex.
    return AllHex(Renban) ? HexNumber(Renban) : 0;
}

std::string TBetPara::GetJoCode() const {
    char b[8];
    // "%.2d" pads to two digits, so hex "A" gives "10" and the "0" written for suffixed
    // racecourses gives "00".
    std::snprintf(b, sizeof b, "%.2d", AllHex(HexJoCode) ? HexNumber(HexJoCode) : 0);
    return b;
}

int TBetPara::GetRaceNo() const {
    int n = AllHex(HexRaceNo) ? HexNumber(HexRaceNo) : 0;
    // A race number outside 1-12 is reported as 0.
    return n >= 1 && n <= 12 ? n : 0;
}

int TBetPara::GetMaisu() const {
    return AllHex(HexMaisu) ? HexNumber(HexMaisu) : 0;
}

std::string TBetPara::GetFocusCaption() const {
    std::string separator = "-";
    // Types 1 and 2 get no separator, and types 6 and 8, the ones CountKaimeKensu counts as
    // ordered, use ">". Empty masks are skipped, so a box bet shows just one list.
    if (Kakeshiki == "1" || Kakeshiki == "2")
        separator.clear();
    else if (Kakeshiki == "6" || Kakeshiki == "8")
        separator = ">";
    std::string out;
    bool first = true;
    for (const std::string* mask : {&Me18, &Me18_2, &Me18_3}) {
        std::string list = HorseList(*mask);
        if (list.empty()) continue;
        if (!first) out += separator;
        out += list;
        first = false;
    }
    return out;
}

int TBetPara::CountKaimeKensu() {
    intKaimeKensu = 0;
    // Form "0" is a single bet of one point; every other form fills a matrix.
    if (Hoshiki3 == "0") return intKaimeKensu = 1;
    bolKaimeTemp1 = {};
    bolKaimeTemp2 = {};
    bolKaimeTemp3 = {};
    for (int n = 1; n <= kMaxHorseNumber; ++n) {
        // The size test keeps a short or empty mask (as left by a refused parse) from being read
        // past its end.
        bolKaimeTemp1[n] = n <= static_cast<int>(Me18.size()) && Me18[n - 1] == '1';
        bolKaimeTemp2[n] = n <= static_cast<int>(Me18_2.size()) && Me18_2[n - 1] == '1';
        bolKaimeTemp3[n] = n <= static_cast<int>(Me18_3.size()) && Me18_3[n - 1] == '1';
    }
    std::vector<int> m1, m2, m3;
    for (int n = 1; n <= kMaxHorseNumber; ++n) {
        if (bolKaimeTemp1[n]) m1.push_back(n);
        if (bolKaimeTemp2[n]) m2.push_back(n);
        if (bolKaimeTemp3[n]) m3.push_back(n);
    }
    // The axis is the lowest horse in the first mask; 0 when that mask is empty, which disables
    // every axis branch.
    const int axis = m1.empty() ? 0 : m1.front();
    const char h3 = Hoshiki3.empty() ? ' ' : Hoshiki3[0];
    const char h9 = Hoshiki9.empty() ? ' ' : Hoshiki9[0];
    const char type = Kakeshiki.empty() ? ' ' : Kakeshiki[0];
    CombinationMatrix cube;
    auto pair = [&](int a, int b) { betmath::AddPair(cube, a, b, true); };
    auto unorderedPair = [&](int a, int b) { betmath::AddPair(cube, a, b, false); };
    auto triple = [&](int a, int b, int c) { betmath::AddTriple(cube, a, b, c, true); };
    auto unorderedTriple = [&](int a, int b, int c) { betmath::AddTriple(cube, a, b, c, false); };
    auto allOrders = [&](int a, int b, int c) { betmath::AddAllOrders(cube, a, b, c); };

    // Types 4 and 5 add unordered pairs: axis with each third-mask horse, every pair within the
    // first mask for box, or first-mask by second-mask for formation.
    if (type == '4' || type == '5') {
        if (h3 == '1' && axis)
            for (int p : m3)
                unorderedPair(axis, p);
        if (h3 == '3')
            for (int a : m1)
                for (int b : m1)
                    unorderedPair(a, b);
        if (h3 == '4')
            for (int a : m1)
                for (int b : m2)
                    unorderedPair(a, b);
    } else if (type == '6') {
        // With the multi flag each pair is added in both orders, e.g. axis 3 and third mask {5,7}
        // give 3>5, 3>7, 5>3 and 7>3.
        if ((h3 == '1' || h3 == '2') && axis)
            for (int p : m3) {
                pair(axis, p);
                if (h3 == '2') pair(p, axis);
            }
        if (h3 == '3')
            for (int a : m1)
                for (int b : m1)
                    pair(a, b);
        if (h3 == '4')
            for (int a : m1)
                for (int b : m2)
                    pair(a, b);
    } else if (type == '7') {
        // Type 7 branches on the nine-way form rather than Hoshiki3. Form 6 only pairs second-mask
        // horses numbered above the axis.
        if (h9 == '3' && axis)
            for (int p : m3)
                for (int q : m3)
                    unorderedTriple(axis, p, q);
        if (h9 == '6' && axis)
            for (int b : m2)
                if (b > axis)
                    for (int p : m3)
                        unorderedTriple(axis, b, p);
        if (h9 == '2')
            for (int a : m1)
                for (int b : m1)
                    for (int c : m1)
                        unorderedTriple(a, b, c);
        if (h9 == '1')
            for (int a : m1)
                for (int b : m2)
                    for (int c : m3)
                        unorderedTriple(a, b, c);
    } else if (type == '8') {
        // The nine-way form decides where the axis stands in the ordered triple: first, second or
        // third with two third-mask horses for forms 3-5, and first with a second-mask horse for
        // forms 6 and 7.
        if (h3 == '1' && axis) {
            for (int p : m3) {
                if (h9 == '3')
                    for (int q : m3)
                        triple(axis, p, q);
                if (h9 == '4')
                    for (int q : m3)
                        triple(p, axis, q);
                if (h9 == '5')
                    for (int q : m3)
                        triple(p, q, axis);
                if (h9 == '6')
                    for (int b : m2)
                        triple(axis, b, p);
                if (h9 == '7')
                    for (int b : m2)
                        triple(axis, p, b);
                if (h9 == '8')
                    for (int a : m1)
                        for (int b : m2)
                            triple(p, a, b);
            }
        }
        // The multi flag replaces the single orders above with AddAllOrders over the same horse
        // sets.
        if (h3 == '2' && axis) {
            if (h9 == '3' || h9 == '4' || h9 == '5')
                for (int p : m3)
                    for (int q : m3)
                        allOrders(axis, p, q);
            if (h9 == '6' || h9 == '7' || h9 == '8')
                for (int b : m2)
                    for (int p : m3)
                        allOrders(axis, b, p);
        }
        if (h3 == '3')
            for (int a : m1)
                for (int b : m1)
                    for (int c : m1)
                        triple(a, b, c);
        if (h3 == '4')
            for (int a : m1)
                for (int b : m2)
                    for (int c : m3)
                        triple(a, b, c);
    }
    // The type digit is passed as a number, e.g. '8' gives 8; types outside 4-8 added nothing to
    // the matrix.
    return intKaimeKensu = cube.CountPoints(type - '0');
}

int TWin5Para::SetBetPara(std::string_view record) {
    try {
        *this = TWin5Para();
        if (record.size() != kWin5ServiceRecordLength) return kResultRefused;
        auto field = [&](size_t pos, size_t len) { return std::string(record.substr(pos - 1, len)); };
        Status = field(1, 1);
        FieldXX1 = field(2, 1);
        Renban = field(3, 2);
        FieldB1 = field(5, 2);
        HexKaime = field(7, 23);
        FieldXX2 = field(30, 1);
        Field31 = field(31, 1);
        HexMaisu = field(32, 4);
        // Renban is decimal here, unlike the hex Renban of TBetPara, so it is checked with
        // AllDigits.
        if (!AllDigits(Renban) || !AllHex(HexKaime) || !AllHex(HexMaisu)) return kResultRefused;
        std::string bits = HexToBits(HexKaime);
        // The 23 digits give 92 bits; the five legs use the first 90, and the last two are
        // ignored.
        for (size_t leg = 0; leg < 5; ++leg) {
            Masks[leg] = bits.substr(leg * 18, 18);
            LegCounts[leg] = 0;
            for (char c : Masks[leg])
                LegCounts[leg] += c == '1';
        }
        return kResultOk;
    } catch (const std::exception&) {
        return kResultException;
    }
}

int TWin5Para::GetRenban() const {
    return AllDigits(Renban) ? std::stoi(Renban) : 0;
}
int TWin5Para::GetMaisu() const {
    return AllHex(HexMaisu) ? HexNumber(HexMaisu) : 0;
}

std::string TWin5Para::GetFocusString() const {
    std::string out;
    for (const std::string& m : Masks)
        out += m;
    return out;
}

std::string TWin5Para::GetFocusCaption() const {
    std::string out;
    for (size_t leg = 0; leg < Masks.size(); ++leg) {
        if (leg > 0) out += '-';
        out += '[' + HorseList(Masks[leg]) + ']';
    }
    return out;
}

int TWin5Para::GetTensu() const {
    // Multiplies the horse counts of the legs, e.g. 2,1,1,2,1 gives 4; any leg with no horse makes
    // the total 0.
    int points = 1;
    for (int n : LegCounts)
        points *= n;
    return points;
}

} // namespace betgate
