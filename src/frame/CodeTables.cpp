/*
 * Turns the program's short code texts into display names and back, and converts bet codes between
 * the program and the local-racing betting service. It also builds combination keys and per-day
 * index paths, checks dates and file names, works out period bounds and the betting day, and
 * clears folders through the platform file system. CourseName, CourseCode and CourseNameFull share
 * one racecourse table; the first two accept only the short set that InShortTable defines.
 * IsValidDateText chains TrimBlanks (TrimText in mode 0 with full-width spaces), IsIntegerText and
 * IsDateText. PickBySurface depends on how SurfaceOfCode groups track codes.
 */
#include "frame/CodeTables.h"

#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"
#include "platform/RecordFields.h"

#include <map>

namespace varnello {

namespace fs = std::filesystem;

namespace {

// Text that ToIntDef cannot read becomes 0, so lookups through this helper treat a non-number as
// code 0, which FullCourses does not hold.
int Num(std::string_view text) {
    return static_cast<int>(ToIntDef(text, 0));
}

// Built once on first use and then shared read-only. Keys are numbers, so "05" and "5" reach the
// same entry. Some names sit under two codes (1 and 58 are both 札幌), so a name-to-code search has
// to choose which range counts.
const std::map<int, const char*>& FullCourses() {
    static const std::map<int, const char*> table = {
        {1, "札幌"},    {2, "函館"},      {3, "福島"},  {4, "新潟"},  {5, "東京"},  {6, "中山"},    {7, "中京"},
        {8, "京都"},    {9, "阪神"},      {10, "小倉"}, {30, "門別"}, {31, "北見"}, {32, "岩見沢"}, {33, "帯広"},
        {34, "旭川"},   {35, "盛岡"},     {36, "水沢"}, {37, "上山"}, {38, "三条"}, {39, "足利"},   {40, "宇都宮"},
        {41, "高崎"},   {42, "浦和"},     {43, "船橋"}, {44, "大井"}, {45, "川崎"}, {46, "金沢"},   {47, "笠松"},
        {48, "名古屋"}, {49, "紀三井寺"}, {50, "園田"}, {51, "姫路"}, {52, "益田"}, {53, "福山"},   {54, "高知"},
        {55, "佐賀"},   {56, "荒尾"},     {57, "中津"}, {58, "札幌"}, {59, "函館"}, {60, "新潟"},   {61, "中京"},
        {81, "北見"},   {82, "岩見沢"},   {83, "帯広"}, {84, "旭川"}};
    return table;
}

// Every code in 1-10 and 42-45 has an entry in FullCourses, so the .at() in CourseName cannot miss
// for a code that passes here.
bool InShortTable(int code) {
    return (code >= 1 && code <= 10) || (code >= 42 && code <= 45);
}

} // namespace

// Only short-set codes are translated. "05" parses to 5 and gives 東京, while "30" (present only in
// the full table) or "ab" comes back as given.
std::string CourseName(std::string_view code) {
    auto n = ParseInt(code);
    if (!n || !InShortTable(static_cast<int>(*n))) return std::string(code);
    return FullCourses().at(static_cast<int>(*n));
}

// Walks the table in ascending code order and accepts only short-set codes, so 札幌 gives "01"
// rather than "58". ZeroPad keeps the result two digits.
std::string CourseCode(std::string_view name) {
    for (const auto& [code, courseName] : FullCourses())
        if (InShortTable(code) && name == courseName) return ZeroPad(code, 2);
    return "00";
}

// Uses the whole table, including codes outside the short set.
std::string CourseNameFull(std::string_view code) {
    auto it = FullCourses().find(Num(code));
    return it == FullCourses().end() ? "？？" : it->second;
}

std::string TrackName(std::string_view t) {
    if (t == "1") return "芝";
    if (t == "2") return "ダ";
    if (t == "3") return "障";
    return std::string(t);
}

// 10-22 give "1", 23-26 and 29 give "2", 51-59 give "3". Everything else, including 27, 28 and
// unreadable text (read as 0), gives "0".
std::string TrackTypeOfCode(std::string_view trackCode) {
    int c = Num(trackCode);
    if (c >= 10 && c <= 22) return "1";
    if ((c >= 23 && c <= 26) || c == 29) return "2";
    if (c >= 51 && c <= 59) return "3";
    return "0";
}

// Unlike TrackTypeOfCode, the jump codes 51-59 count as turf (1) here, so PickBySurface gives them
// the turf value.
int SurfaceOfCode(int c) {
    if ((c >= 10 && c <= 22) || (c >= 51 && c <= 59)) return 1;
    if ((c >= 23 && c <= 26) || c == 29) return 2;
    return 0;
}

std::string GoingName(std::string_view going) {
    static const char* names[] = {"", "良", "稍", "重", "不"};
    // Only a single digit 0-4 indexes the array, so "0" yields an empty name while "5" or "12"
    // come back unchanged.
    if (going.size() == 1 && going[0] >= '0' && going[0] <= '4') return names[going[0] - '0'];
    return std::string(going);
}

void BetTypeNameOf(int betType, std::string& out) {
    static const char* names[] = {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"};
    // Code 1 selects names[0]. Codes outside 1-8 leave whatever the caller put in out.
    if (betType >= 1 && betType <= 8) out = names[betType - 1];
}

// Codes 1-18 become code point U+2460 + (n-1), written as three UTF-8 bytes. For n=3 the code
// point is 0x2462: 0xE0|(0x2462>>12)=0xE2, 0x80|((0x2462>>6)&0x3F)=0x91, 0x80|(0x2462&0x3F)=0xA2.
std::string CircledNumber(int n) {
    if (n < 1 || n > 18) return std::to_string(n);
    // U+2460 CIRCLED DIGIT ONE onwards; CP932 0x8740-0x8751.
    char32_t cp = 0x2460 + static_cast<char32_t>(n - 1);
    // Every code point here lies between 0x0800 and 0xFFFF, so the three-byte UTF-8 form is the
    // right length for all of them.
    std::string s;
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
    return s;
}

// Non-numeric text and numbers other than 1, 2, 3 and 7 give an empty string. Codes 3 and 7 share
// one name.
std::string MiningTypeName(std::string_view type) {
    auto n = ParseInt(type);
    if (!n) return "";
    switch (*n) {
    case 1:
        return "前日";
    case 2:
        return "当日";
    case 3:
    case 7:
        return "直前";
    default:
        return "";
    }
}

void ToServiceBetType(int t, int& out) {
    // Mapping by position: program 1→1, 2→2, 3→3, 4→5, 5→7, 6→6, 7→8, 8→9. Service code 4 is never
    // produced.
    static const int map[] = {1, 2, 3, 5, 7, 6, 8, 9};
    if (t >= 1 && t <= 8) out = map[t - 1];
}

// Reverses ToServiceBetType for 1, 2, 3, 5, 6, 7, 8 and 9. Service code 4, which ToServiceBetType
// never produces, maps to 9, which lies outside the program's 1-8 range.
void FromServiceBetType(int t, int& out) {
    switch (t) {
    case 1:
    case 2:
    case 3:
    case 6:
        out = t;
        break;
    case 5:
        out = 4;
        break;
    case 7:
        out = 5;
        break;
    case 8:
        out = 7;
        break;
    case 9:
        out = 8;
        break;
    case 4:
        out = 9;
        break;
    default:
        break;
    }
}

// Forms 0 and 5-8 pass through unchanged. 1→3, 2→4, 3 and 4→2, 9→1. Any other value leaves out
// untouched.
void FromServiceBetForm(int f, int& out) {
    switch (f) {
    case 0:
    case 5:
    case 6:
    case 7:
    case 8:
        out = f;
        break;
    case 1:
        out = 3;
        break;
    case 2:
        out = 4;
        break;
    case 3:
    case 4:
        out = 2;
        break;
    case 9:
        out = 1;
        break;
    default:
        break;
    }
}

// The three 18-character blocks are cut at positions 1, 25 and 49 of the text.
std::optional<std::array<std::string, 3>> FromServiceSelections(std::string_view form, std::string_view text) {
    auto f = ParseInt(form);
    if (!f) return std::nullopt;
    auto block = [&](size_t pos) { return std::string(FieldAt(text, pos, 18)); };
    // Forms below 3 (negative numbers included) and forms 6-8 keep the order of the blocks. Forms
    // 3-5 swap the second and third blocks. Form 9 and above, or a non-number, give nullopt.
    if (*f < 3 || (*f >= 6 && *f <= 8)) return std::array<std::string, 3>{block(1), block(25), block(49)};
    if (*f >= 3 && *f <= 5) return std::array<std::string, 3>{block(1), block(49), block(25)};
    return std::nullopt;
}

// A jump code (51-59) takes turfValue because SurfaceOfCode groups it with turf. Any other
// unmatched code returns 0, not either of the given values.
int PickBySurface(int trackCode, int turfValue, int dirtValue) {
    switch (SurfaceOfCode(trackCode)) {
    case 1:
        return turfValue;
    case 2:
        return dirtValue;
    default:
        return 0;
    }
}

// Expects track-type text rather than a track code. "3" and every other text give "0".
std::string PickByTrackType(std::string_view t, const std::string& first, const std::string& second) {
    if (t == "1") return first;
    if (t == "2") return second;
    return "0";
}

// Each number is zero-padded to two digits. Types 1-2 use only a; 3-5 and 7 join with '-'; 6 and 8
// join with '>'. For example, type 6 with (3, 12) gives "03>12" and type 7 with (1, 2, 13) gives
// "01-02-13".
std::string CombinationKey(int betType, int a, int b, int c) {
    const std::string A = ZeroPad(a, 2), B = ZeroPad(b, 2), C = ZeroPad(c, 2);
    switch (betType) {
    case 1:
    case 2:
        return A;
    case 3:
    case 4:
    case 5:
        return A + "-" + B;
    case 6:
        return A + ">" + B;
    case 7:
        return A + "-" + B + "-" + C;
    case 8:
        return A + ">" + B + ">" + C;
    default:
        return "";
    }
}

fs::path IndexDayFilePath(const fs::path& programDir, std::string_view yyyy, std::string_view mm, std::string_view dd,
                          std::string_view kindFolder) {
    // mm and dd are joined exactly as given, with no padding, so the callers' texts decide the
    // file name ("03" + "09" gives 0309.DAT).
    return programDir / std::string(kindFolder) / std::string(yyyy) / (std::string(mm) + std::string(dd) + ".DAT");
}

// A dot counts as an extension only if it comes after the last separator. "dir/x.txt" gives
// "dir/x", and "a.b/c" is returned whole. The folder part is kept.
std::string FileNameWithoutExt(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string(path);
    return std::string(path.substr(0, dot));
}

// Splits at the first separator of either kind. For "a\b\c" the head is "a" and the tail is "b\c".
// Without a separator the head is empty and PathTail returns the whole text.
std::string PathHead(std::string_view path) {
    size_t p = path.find_first_of("\\/");
    return p == std::string_view::npos ? "" : std::string(path.substr(0, p));
}

std::string PathTail(std::string_view path) {
    size_t p = path.find_first_of("\\/");
    return p == std::string_view::npos ? std::string(path) : std::string(path.substr(p + 1));
}

bool IsValidDate(int year, int month, int day) {
    // Zero parts and months above 12 are turned away before Date::IsValid sees them.
    if (year == 0 || month == 0 || day == 0 || month > 12) return false;
    return Date{year, month, day}.IsValid();
}

std::optional<Date> DateOfStamp(std::string_view stamp) {
    // Reads positions 1-4, 5-6 and 7-8, so "20240309…" gives 2024-03-09. An unreadable part
    // becomes 0 and fails IsValidDate.
    int y = Num(FieldAt(stamp, 1, 4)), m = Num(FieldAt(stamp, 5, 2)), d = Num(FieldAt(stamp, 7, 2));
    if (!IsValidDate(y, m, d)) return std::nullopt;
    return Date{y, m, d};
}

// Accepts an optional sign followed by one or more digits and nothing else, so "", "+" and "1a"
// are false. The final ParseInt must also succeed.
bool IsIntegerText(std::string_view text) {
    if (text.empty()) return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return ParseInt(text).has_value();
}

bool IsDateText(std::string_view text) {
    return ParseShortDate(text).has_value();
}

// Each part is converted to CP932 and trimmed at both ends, full-width spaces included. An empty
// part counts as "1", so (" 2024", "", "9") is checked as "2024/1/9".
bool IsValidDateText(std::string_view year, std::string_view month, std::string_view day) {
    std::string parts[3] = {std::string(year), std::string(month), std::string(day)};
    for (auto& p : parts) {
        std::string cp = Utf8ToCp932(p);
        std::string t = TrimBlanks(cp);
        if (t.empty()) t = "1";
        // '$', non-integer text and a leading '-' reject the whole date. A leading '+' passes on
        // to the date parse.
        if (t.find('$') != std::string::npos || !IsIntegerText(t) || t[0] == '-') return false;
        p = t;
    }
    return IsDateText(parts[0] + "/" + parts[1] + "/" + parts[2]);
}

std::string RaceDayTitle(std::string_view year, std::string_view month, std::string_view day) {
    // Unreadable texts become 0 through Num. Any date that Date::IsValid rejects yields an empty
    // title.
    Date d{Num(year), Num(month), Num(day)};
    if (!d.IsValid()) return "";
    return ZeroPad(d.year, 4) + "年 " + ZeroPad(d.month, 2) + "月 " + ZeroPad(d.day, 2) + "日（" + WeekdayName(d) +
           "）";
}

Date BettingDay(const DateTime& moment) {
    // From hour 20 onward the next calendar day applies. 19:59 stays on the same day, while 20:00
    // moves to the next.
    return moment.hour < 20 ? moment.date : moment.date.AddDays(1);
}

// A year up to 1985 clamps the start to 1986-01-01 whatever the month and day. Month 0 means 1
// January, and day 0 means the first of the month: (2024, 3, 0) gives 2024-03-01.
std::optional<Date> PeriodStart(int year, int month, int day) {
    Date d;
    if (year <= 1985)
        d = {1986, 1, 1};
    else if (month == 0)
        d = {year, 1, 1};
    else if (day == 0)
        d = {year, month, 1};
    else
        d = {year, month, day};
    if (!d.IsValid()) return std::nullopt;
    return d;
}

// Year 0 means open-ended (2099-12-31). Month 0 means 31 December, and day 0 means the month's
// last day through DaysInMonth: (2024, 2, 0) gives 2024-02-29. A month outside 1-12 with day 0
// gets day 0 for IsValid to judge.
std::optional<Date> PeriodEnd(int year, int month, int day) {
    Date d;
    if (year == 0)
        d = {2099, 12, 31};
    else if (month == 0)
        d = {year, 12, 31};
    else if (day != 0)
        d = {year, month, day};
    else
        d = {year, month, month >= 1 && month <= 12 ? DaysInMonth(year, month) : 0};
    if (!d.IsValid()) return std::nullopt;
    return d;
}

// Missing parent folders are created first. The file is then opened in append mode only if it is
// missing, so an existing file's content is never truncated.
bool EnsureFile(const fs::path& path) {
    FileSystem& files = Files();
    if (path.has_parent_path()) files.CreateDirectories(path.parent_path());
    if (files.KindOf(path) == FileKind::Missing) files.OpenForWrite(path, WriteMode::Append);
    return true;
}

// Removes only regular files directly in the folder; subfolders and what they hold stay. A folder
// that cannot be listed is treated as empty.
void DeleteFilesIn(const fs::path& folder) {
    FileSystem& files = Files();
    for (const DirEntry& e : files.List(folder).value_or(std::vector<DirEntry>{}))
        if (e.kind == FileKind::Regular) files.Remove(e.path);
}

// Unlike DeleteFilesIn, subfolders are removed whole, and every entry that is not a directory is
// removed, not only regular files.
void ClearFolder(const fs::path& folder) {
    FileSystem& files = Files();
    for (const DirEntry& e : files.List(folder).value_or(std::vector<DirEntry>{})) {
        if (e.kind == FileKind::Directory)
            DeleteFolderTree(e.path);
        else
            files.Remove(e.path);
    }
}

void DeleteFolderTree(const fs::path& folder) {
    Files().RemoveTree(folder);
}

const char* const kInvalidFileNameMessage = "ファイル名には次の文字は使えません。\r\n\\ / : , ; * ? \" < > | \\t";

bool IsValidFileName(std::string_view name) {
    // The characters checked match those named in kInvalidFileNameMessage. An empty name passes.
    return name.find_first_of("\\/:,;*?\"<>|\t") == std::string_view::npos;
}

bool CheckFileName(std::string_view name, Prompter& prompter) {
    if (IsValidFileName(name)) return true;
    prompter.Error(kInvalidFileNameMessage);
    return false;
}

// Compacts the text in place: i reads and out writes, and a CP932 lead byte moves together with
// its trail byte. In modes 0 and 2, blanks after text are copied but runStart remembers where the
// run began, and the end cuts a trailing run off. For mode 0, "  ab  c " drops the two leading
// blanks, copies "ab  c " and cuts at runStart=5, giving "ab  c". Mode 2 starts with atStart
// false, so leading blanks stay. Any other mode keeps everything.
void TrimText(std::string& s, int mode, bool fullWidth) {
    bool atStart = mode != 2;
    bool inRun = false;
    size_t runStart = 0, out = 0, i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte in the last position has no trail byte and is handled as a single byte.
        size_t width = (IsCp932LeadByte(c) && i + 1 < s.size()) ? 2 : 1;
        bool blank = width == 1 ? (c <= 32 || c == 127)
                                : (fullWidth && c == 0x81 && static_cast<unsigned char>(s[i + 1]) == 0x40);
        bool copy = true;
        if (blank) {
            switch (mode) {
            case 3:
                copy = false;
                break;
            case 1:
                copy = !atStart;
                break;
            case 0:
                if (atStart)
                    copy = false;
                else if (!inRun) {
                    inRun = true;
                    runStart = out;
                }
                break;
            case 2:
                if (!inRun) {
                    inRun = true;
                    runStart = out;
                }
                break;
            default:
                break;
            }
        } else {
            atStart = false;
            // Any non-blank ends a pending run, so blanks inside the text are kept in modes 0 and
            // 2.
            inRun = false;
        }
        if (copy) {
            for (size_t k = 0; k < width; ++k)
                s[out++] = s[i + k];
        }
        i += width;
    }
    // Cuts the trailing blank run, which was copied while it was still unknown whether text would
    // follow.
    if (inRun && (mode == 0 || mode == 2)) out = runStart;
    s.resize(out);
}

std::string TrimBlanks(std::string_view cp932) {
    std::string s(cp932);
    // An empty text is returned as it is, without calling TrimText.
    if (!s.empty()) TrimText(s, 0, true);
    return s;
}

// "00" gives 0 on either side; without that check, east/west "4" would turn it into -41. For "5",
// codes above 10 shift down by 31 (42→11) and codes up to 10 stay as they are. For "4", 42-45
// become 1-4. Any other east/west returns the number itself.
int CourseListIndex(std::string_view eastWest, std::string_view courseCode) {
    int code = Num(courseCode);
    if (courseCode == "00") return 0;
    if (eastWest == "5") return code > 10 ? code - 31 : code;
    if (eastWest == "4") return code - 41;
    return code;
}

} // namespace varnello
