/*
 * Generates deterministic demo racing data: which courses race on each day, each race's card, its
 * runners, the index kinds' views, the finishing order and a pari-mutuel market with odds and
 * payouts. Calendar walks forward one day at a time and keeps per-course meeting counters that
 * reset when the year changes, so callers ask for dates in order. BuildRace seeds its own DemoRng
 * streams from the seed and a race key, then fills the card through JraCard or NarCard, draws the
 * field and the views, draws the result when settled, and finally runs BuildMarket and
 * BuildPayouts, each reading what the earlier steps wrote. Text conversions and pool layouts are
 * built once in function-local statics and shared; the text cache sits behind a mutex, and the
 * market's scratch buffers are thread_local.
 */
#include "DemoModel.h"

#include "DemoRng.h"
#include "platform/Cp932.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace varnello::demo {

namespace {

// Stream names that keep the random streams of one key apart.
enum Stream : uint64_t { kStreamDay = 1, kStreamRace = 2, kStreamNames = 3 };

// Packs date, course and race number into decimal digit fields, e.g. 2024-05-26, course 5, race 11
// gives ((20240526*100+5)*100)+11 = 202405260511; course and race number stay below 100 so the
// fields never overlap, and the same race always yields the same stream key.
int64_t RaceKeyNumber(const Date& d, int course, int raceNo) {
    return ((static_cast<int64_t>(d.year) * 10000 + d.month * 100 + d.day) * 100 + course) * 100 + raceNo;
}

// Goes through total minutes so the hour carries, e.g. 1450 plus 35 is 14*60+50+35 = 925 minutes,
// returned as 15*100+25 = 1525.
int AddMinutes(int hhmm, int minutes) {
    int m = (hhmm / 100) * 60 + hhmm % 100 + minutes;
    return (m / 60) * 100 + m % 60;
}

// ---------------------------------------------------------------- calendar

// JRA rotation per half month: east, west and local course (0 = only two courses that weekend).
constexpr int kJraRotation[24][3] = {
    {6, 8, 0}, {6, 8, 10}, {5, 8, 10}, {5, 8, 10}, {6, 9, 7}, {6, 9, 7},  {6, 9, 3},  {6, 8, 3},
    {5, 8, 4}, {5, 8, 4},  {5, 9, 0},  {5, 9, 2},  {3, 7, 2}, {4, 10, 2}, {4, 10, 1}, {4, 10, 1},
    {4, 7, 1}, {6, 9, 0},  {5, 8, 0},  {5, 8, 4},  {5, 8, 3}, {5, 8, 0},  {6, 9, 7},  {6, 9, 0},
};

// Counts which occurrence of its weekday the date is in the month: days 1-7 give 1, days 8-14 give
// 2, and so on.
int NthWeekdayOfMonth(const Date& d) {
    return (d.day - 1) / 7 + 1;
}

// DayOfWeek 1 is Monday here (0 and 6 are the weekend in CoursesOn); only the 2nd Monday of
// January, the 3rd of September and the 2nd of October count.
bool IsJraHolidayMonday(const Date& d) {
    if (d.DayOfWeek() != 1) return false;
    const int nth = NthWeekdayOfMonth(d);
    return (d.month == 1 && nth == 2) || (d.month == 9 && nth == 3) || (d.month == 10 && nth == 2);
}

// Southern Kanto: a weekly rotation of the four courses, Monday to Friday, plus the year-end and
// New Year meetings.
constexpr int kNarRotation[12] = {44, 45, 43, 44, 42, 45, 43, 44, 45, 43, 44, 42};

} // namespace

// Returns the course codes racing on a date, in ascending order for JRA; StartTime uses a course's
// position in that list to stagger post times.
std::vector<int> CoursesOn(Side side, const Date& date) {
    const int dow = date.DayOfWeek();
    if (side == Side::Jra) {
        // JRA holds nothing from 29 December to 4 January, even on a weekend.
        if ((date.month == 1 && date.day <= 4) || (date.month == 12 && date.day >= 29)) return {};
        const bool weekend = dow == 0 || dow == 6;
        const bool holiday = IsJraHolidayMonday(date);
        if (!weekend && !holiday) return {};
        // Two rotation rows per month, the second from day 16 on, e.g. 26 May picks row (5-1)*2+1
        // = 9, {5, 8, 4}, which sorts to {4, 5, 8}.
        const auto& rot = kJraRotation[(date.month - 1) * 2 + (date.day > 15 ? 1 : 0)];
        std::vector<int> courses{rot[0], rot[1]};
        // Holiday Mondays and rows with a zero third entry run only two courses.
        if (rot[2] != 0 && !holiday) courses.push_back(rot[2]);
        std::sort(courses.begin(), courses.end());
        return courses;
    }
    // NAR year-end and New Year days bypass the weekday rotation: 44 from 29 to 31 December,
    // nothing on 1 January, 45 on 2 and 3 January.
    if (date.month == 12 && date.day >= 29) return {44};
    if (date.month == 1 && date.day <= 3) return date.day == 1 ? std::vector<int>{} : std::vector<int>{45};
    // Weekends are free, except a Sunday meeting in the middle of every other month.
    const bool extraSunday = dow == 0 && date.month % 2 == 1 && NthWeekdayOfMonth(date) == 2;
    if ((dow == 0 && !extraSunday) || dow == 6) return {};
    // The division by seven makes all days of one week share a week number, and the number picks a
    // course from the 12-entry rotation cyclically.
    const int64_t week = (date.ToDays() + 3) / 7; // weeks starting on Monday
    return {kNarRotation[week % 12]};
}

// Returns 3 for courses 1 and 2; for 3 and 4 it is 3 only when 5 or 6 also race that day, else 1;
// for 7 and 10 it is 3 only when 8 or 9 race, else 2; NAR codes give 4. JraCard treats 3 as a
// course that is not the day's main course.
int TozaiCode(int course, const std::vector<int>& dayCourses) {
    auto has = [&](int c) { return std::find(dayCourses.begin(), dayCourses.end(), c) != dayCourses.end(); };
    switch (course) {
    case 1:
    case 2:
        return 3;
    case 3:
    case 4:
        return (has(5) || has(6)) ? 3 : 1;
    case 5:
    case 6:
        return 1;
    case 7:
    case 10:
        return (has(8) || has(9)) ? 3 : 2;
    case 8:
    case 9:
        return 2;
    default:
        return 4;
    }
}

// m_next starts on 1 January of firstYear, so the first DaysOn call steps through every day from
// there and meeting counts are built up from the year's start.
Calendar::Calendar(Side side, uint64_t seed, int firstYear)
    : m_side(side), m_seed(seed), m_next{firstYear, 1, 1}, m_year(firstYear) {}

// Steps every day from m_next through date and returns only the last day's result; a date already
// passed returns empty and nothing rewinds, so asking for the same date twice gives empty the
// second time.
std::vector<CourseDay> Calendar::DaysOn(const Date& date) {
    std::vector<CourseDay> result;
    while (m_next <= date) {
        result = Step(m_next);
        m_next = m_next.AddDays(1);
    }
    return result;
}

// Must be called on consecutive days, because meeting boundaries are found from the gap since each
// course's last racing day.
std::vector<CourseDay> Calendar::Step(const Date& date) {
    // Counters are per calendar year: on the first day of a new year every course starts again at
    // meeting 1.
    if (date.year != m_year) {
        m_year = date.year;
        m_kai.fill(0);
        m_nichi.fill(0);
        m_lastDay.fill(0);
    }
    const std::vector<int> courses = CoursesOn(m_side, date);
    std::vector<CourseDay> days;
    for (int course : courses) {
        // A new meeting starts after a break of more than four days (NAR) or after eight days
        // of racing (JRA).
        const int64_t today = date.ToDays();
        // A course opens a new meeting on its first day of the year, after a gap of more than four
        // days, or once a meeting holds 8 (JRA) or 6 (NAR) days; e.g. a JRA Saturday six days
        // after the previous Sunday starts a new meeting.
        const bool newMeeting = m_kai[course] == 0 || today - m_lastDay[course] > 4 ||
                                (m_side == Side::Jra && m_nichi[course] >= 8) ||
                                (m_side == Side::Nar && m_nichi[course] >= 6);
        if (newMeeting) {
            ++m_kai[course];
            m_nichi[course] = 0;
        }
        ++m_nichi[course];
        m_lastDay[course] = today;

        CourseDay d;
        d.date = date;
        d.course = course;
        d.kai = m_kai[course];
        d.nichi = m_nichi[course];
        d.tozai = TozaiCode(course, courses);
        // Each course day has its own stream keyed by seed, date and course, so its going and
        // weather do not depend on how many other days were generated first.
        DemoRng rng(MixSeed(m_seed, kStreamDay, static_cast<uint64_t>(today), static_cast<uint64_t>(course)));
        // Going: mostly good; rainy days make the dirt heavier than the turf.
        const double rainy = (date.month >= 6 && date.month <= 9) ? 0.30 : 0.22;
        // wet runs from 0 to 3: one draw says whether it rained at all, and further draws pick 1
        // with chance 0.55, otherwise 2 with chance 0.6, otherwise 3.
        int wet = 0;
        if (rng.Chance(rainy)) wet = rng.Chance(0.55) ? 1 : (rng.Chance(0.6) ? 2 : 3);
        d.turfGoing = 1 + wet;
        // The dirt going is the turf going plus one step with chance 0.35 on wet days, capped at
        // 4; e.g. wet 3 with the extra step gives min(4, 5) = 4.
        d.dirtGoing = std::min(4, 1 + wet + (wet > 0 && rng.Chance(0.35) ? 1 : 0));
        // A dry day gives weather 1 or 2, wet 2 or 3 gives 3, and wet 1 gives 4 or 2 evenly; in
        // December to February a wet day turns to 6 with chance 0.1.
        d.weather = wet == 0 ? (rng.Chance(0.7) ? 1 : 2) : (wet >= 2 ? 3 : (rng.Chance(0.5) ? 4 : 2));
        if (wet > 0 && (date.month == 1 || date.month == 2 || date.month == 12) && rng.Chance(0.1)) d.weather = 6;
        // JRA cards and course 44 always have 12 races; other NAR courses draw 11 or 12 evenly.
        d.races = (m_side == Side::Jra || course == 44) ? 12 : (rng.Chance(0.5) ? 11 : 12);
        days.push_back(d);
    }
    return days;
}

// ---------------------------------------------------------------- text tables

const std::string& Sj(const char* utf8) {
    // The cache is keyed by the pointer, not the text, so callers pass pointers whose text stays
    // in place for the program's life, as the literals here do; returned references stay valid
    // because map nodes never move and no entry is removed.
    static std::mutex mutex;
    static std::map<const char*, std::string> cache;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(utf8);
    if (it == cache.end()) it = cache.emplace(utf8, Utf8ToCp932(utf8)).first;
    return it->second;
}

namespace {

// One row per course code: left selects the left-hand track codes, turf and dirt list the
// distances run there (empty turf for NAR), maxField caps the registered field and jumps allows a
// steeplechase.
struct CourseInfo {
    bool left;
    std::vector<int> turf, dirt;
    int maxField;
    bool jumps;
};

const CourseInfo& CourseOf(int code) {
    static const std::map<int, CourseInfo> table = {
        {1, {false, {1200, 1500, 1800, 2000, 2600}, {1000, 1700, 2400}, 14, false}},
        {2, {false, {1200, 1800, 2000, 2600}, {1000, 1700, 2400}, 16, false}},
        {3, {false, {1200, 1800, 2000, 2600}, {1150, 1700, 2400}, 16, true}},
        {4, {true, {1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400}, {1200, 1800, 2500}, 18, true}},
        {5, {true, {1400, 1600, 1800, 2000, 2300, 2400, 2500, 3400}, {1300, 1400, 1600, 2100}, 18, true}},
        {6, {false, {1200, 1600, 1800, 2000, 2200, 2500, 3600}, {1200, 1800, 2400, 2500}, 16, true}},
        {7, {true, {1200, 1400, 1600, 2000, 2200}, {1200, 1400, 1800, 1900}, 18, true}},
        {8, {false, {1200, 1400, 1600, 1800, 2000, 2200, 2400, 3000, 3200}, {1200, 1400, 1800, 1900}, 18, true}},
        {9, {false, {1200, 1400, 1600, 1800, 2000, 2200, 2400, 3000}, {1200, 1400, 1800, 2000}, 18, true}},
        {10, {false, {1200, 1700, 1800, 2000, 2600}, {1000, 1700, 2400}, 16, true}},
        {42, {true, {}, {800, 1300, 1400, 1500, 1600, 1900, 2000}, 12, false}},
        {43, {true, {}, {1000, 1200, 1500, 1600, 1700, 1800, 2200}, 14, false}},
        {44, {false, {}, {1000, 1200, 1400, 1500, 1600, 1650, 1700, 1800, 2000}, 16, false}},
        {45, {true, {}, {900, 1400, 1500, 1600, 2000, 2100}, 14, false}},
    };
    // at throws std::out_of_range for a code missing from the table, so only the codes that
    // CoursesOn returns are valid here.
    return table.at(code);
}

// Top-level races of JRA: month, n-th Sunday, course, short name.
struct BigRace {
    int month, nth, course;
    const char* name;
};
// JraCard gives race 11 this name and grade 'A' on a Sunday whose month, course and n-th weekday
// match an entry.
constexpr BigRace kJraG1[] = {
    {2, 4, 5, "フェブラリーＳ"},
    {3, 4, 7, "高松宮記念"},
    {4, 1, 9, "大阪杯"},
    {4, 2, 9, "桜花賞"},
    {4, 3, 6, "皐月賞"},
    {4, 4, 8, "天皇賞（春）"},
    {5, 1, 5, "ＮＨＫマイルＣ"},
    {5, 2, 5, "ヴィクトリアＭ"},
    {5, 3, 5, "オークス"},
    {5, 4, 5, "日本ダービー"},
    {6, 1, 5, "安田記念"},
    {6, 4, 9, "宝塚記念"},
    {9, 4, 6, "スプリンターズＳ"},
    {10, 2, 8, "秋華賞"},
    {10, 3, 8, "菊花賞"},
    {10, 4, 5, "天皇賞（秋）"},
    {11, 2, 8, "エリザベス女王杯"},
    {11, 3, 8, "マイルＣＳ"},
    {11, 4, 5, "ジャパンＣ"},
    {12, 1, 7, "チャンピオンズＣ"},
    {12, 2, 9, "阪神ＪＦ"},
    {12, 3, 9, "朝日杯ＦＳ"},
    {12, 4, 6, "有馬記念"},
};

// First word of special and graded race names, drawn uniformly from the whole array.
constexpr const char* kPlaceWords[] = {
    "白富士", "若潮",   "紫苑", "若葉",   "弥生", "青葉",   "富士",   "鳴尾",   "金鯱", "武蔵野", "京阪",   "府中",
    "飛鳥",   "比叡",   "鞍馬", "嵐山",   "醍醐", "桂川",   "宇治川", "淀",     "朱雀", "北野",   "大原",   "鷹ケ峰",
    "阿武隈", "猪苗代", "磐梯", "信濃川", "弥彦", "佐渡",   "越後",   "関屋",   "玄海", "筑紫野", "門司",   "英彦山",
    "洞爺湖", "羊蹄山", "大沼", "駒ケ岳", "湯浜", "恵庭岳", "日高",   "支笏湖", "犬山", "熱田",   "長良川", "香嵐渓",
    "浜名湖", "伊勢",   "市川", "習志野", "船橋", "勝浦",   "房総",   "館山",   "常総", "鎌倉",   "江の島", "秩父",
    "多摩川", "神無月", "霜月", "師走",   "初春", "早春",   "春雷",   "薫風",   "秋風",
};
// Indexed with Below(4), which matches its four entries; the two arrays below are indexed with
// Below(5) for their five.
constexpr const char* kSpecialSuffix[] = {"特別", "Ｓ", "賞", "ステークス"};
constexpr const char* kGradedSuffix[] = {"記念", "Ｓ", "杯", "賞", "カップ"};
constexpr const char* kNarGradedSuffix[] = {"記念", "盃", "賞", "カップ", "スプリント"};

// The first 44 entries run up to the last plain syllable before "ン"; the long vowel mark appears
// twice, so it is drawn twice as often after the first syllable.
constexpr const char* kKana[] = {
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ", "チ",
    "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ", "ム", "メ",
    "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "ガ", "ギ", "グ", "ゲ", "ゴ", "ザ",
    "ジ", "ズ", "ゼ", "ゾ", "ダ", "デ", "ド", "バ", "ビ", "ブ", "ベ", "ボ", "パ", "ピ", "プ", "ー", "ー",
};
// Drawn uniformly per runner from the names stream.
constexpr const char* kJockeys[] = {
    "武豊",     "川田将雅", "ルメール", "戸崎圭太", "横山武史", "岩田望来", "松山弘平", "坂井瑠星",
    "鮫島克駿", "西村淳也", "菅原明良", "丹内祐次", "吉田隼人", "幸英明",   "北村友一", "田辺裕信",
    "津村明秀", "石橋脩",   "三浦皇成", "団野大成", "森泰斗",   "御神本訓", "矢野貴之", "笹川翼",
    "本田正重", "和田譲治", "町田直希", "山崎誠士", "吉原寛人", "張田昂",
};

// Converts each part through the Sj cache and joins the converted bytes, so composed names never
// go through the cache as a whole.
std::string JoinSj(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts)
        s += Sj(p);
    return s;
}

// Draws a length, then one syllable per position; the first position draws from only the first 44
// entries.
std::string HorseName(DemoRng& rng) {
    const int len = rng.Between(3, 9);
    std::string s;
    for (int i = 0; i < len; ++i) {
        // A name never starts with "ン" or the long vowel mark (the first 44 syllables only).
        const int k = rng.Below(i == 0 ? 44 : static_cast<int>(std::size(kKana)));
        s += Sj(kKana[k]);
    }
    return s;
}

char GradeOfDraw(DemoRng& rng, double pG2, double pG3, double pListed) {
    const double u = rng.Uniform();
    if (u < pG2) return 'B';
    if (u < pG2 + pG3) return 'C';
    if (u < pG2 + pG3 + pListed) return 'L';
    return 'E';
}

// Name and class of one race on a JRA card.
void JraCard(RaceData& r, DemoRng& rng, const CourseDay& day) {
    const int no = r.raceNo;
    const int month = r.date.month;
    const bool early = month <= 5;
    const CourseInfo& info = CourseOf(r.course);
    r.grade = ' ';
    r.poolScale = 1.0;
    // Steeplechase in race 4 at courses with jumps, about one course day in three.
    if (no == 4 && info.jumps && rng.Chance(0.33)) {
        r.trackType = 3;
        r.shortName = Sj(rng.Chance(0.75) ? "障害３歳以上未勝利" : "障害３歳以上ＯＰ");
        r.raceKind = 18;
        static constexpr int jump[] = {2750, 2880, 3000, 3110, 3200, 3300, 3330, 3350, 3390};
        r.distance = jump[rng.Below(9)];
        r.trackCode = 51 + rng.Below(4);
        return;
    }
    // Races 1-3, 7 and 12 run on dirt with chance 0.62, the others with chance 0.4.
    const bool dirtBias = no <= 3 || no == 7 || no == 12;
    r.trackType = rng.Chance(dirtBias ? 0.62 : 0.4) ? 2 : 1;
    const auto& dists = r.trackType == 1 ? info.turf : info.dirt;
    // Long distances belong to the specials; maidens and the lower classes run up to 2200 m
    // (two-year-olds up to 2000 m).
    const int longest = no >= 9 ? 9999 : (no <= 3 ? 2000 : 2200);
    std::vector<int> allowed;
    for (int dist : dists)
        if (dist <= longest) allowed.push_back(dist);
    // When every distance is above the limit the full list is used, so the pick below never
    // indexes an empty list.
    if (allowed.empty()) allowed = dists;
    r.distance = allowed[static_cast<size_t>(rng.Below(static_cast<int>(allowed.size())))];
    if (r.trackType == 1)
        r.trackCode = (r.course == 4 && r.distance == 1000) ? 10 : (info.left ? 11 : 17) + (rng.Chance(0.3) ? 1 : 0);
    else
        r.trackCode = info.left ? 23 : 24;

    // Older-horse races are labelled four-year-olds and up through May, three-year-olds and up
    // from June.
    const char* older = early ? "４歳以上" : "３歳以上";
    const bool twoYear = month >= 6;
    if (no <= 2) {
        // From September both race 1 and race 2 are two-year-old maidens (kind 11); before that
        // both are three-year-old maidens (kind 12).
        r.shortName = Sj(twoYear && month >= 9 && no == 2 ? "２歳未勝利" : "３歳未勝利");
        r.raceKind = twoYear && month >= 9 && no == 2 ? 11 : 12;
        if (month >= 9 && no == 1) {
            r.shortName = Sj("２歳未勝利");
            r.raceKind = 11;
        }
    } else if (no <= 6) {
        // From June races 5 and 6 are two-year-old newcomer races; through May race 5 is a
        // three-year-old 1-win class and races 3, 4 and 6 are three-year-old maiden or newcomer
        // races.
        if (twoYear && (no == 5 || no == 6)) {
            r.shortName = Sj("２歳新馬");
            r.raceKind = 11;
        } else if (early && no == 5) {
            r.shortName = Sj("３歳１勝クラス");
            r.raceKind = 12;
        } else if (early) {
            r.shortName = Sj(no == 6 ? "３歳新馬" : "３歳未勝利");
            r.raceKind = 12;
        } else {
            r.shortName = JoinSj({older, "１勝クラス"});
            r.raceKind = 13;
        }
    } else if (no <= 8 || no == 12) {
        // Races 7 and 12 are 1-win class and race 8 is 2-win class; the kind is 14 through May and
        // 13 after.
        r.shortName = JoinSj({older, no == 8 ? "２勝クラス" : "１勝クラス"});
        r.raceKind = early ? 14 : 13;
    } else {
        // Specials and the main race of the day.
        r.raceKind = early ? 14 : 13;
        r.grade = 'E';
        const char* word = kPlaceWords[rng.Below(static_cast<int>(std::size(kPlaceWords)))];
        r.shortName = JoinSj({word, kSpecialSuffix[rng.Below(4)]});
        // Races 9 and 10 scale the pool by 1.4 and race 11 by 2.5, before any grade below raises
        // it.
        r.poolScale = no == 11 ? 2.5 : 1.4;
        if (no == 11) {
            const bool sunday = r.date.DayOfWeek() == 0;
            const bool mainCourse = day.tozai != 3;
            for (const BigRace& g : kJraG1) {
                // The loop does not stop at a match, so the last matching entry sets the race.
                if (sunday && g.month == month && g.course == r.course && g.nth == NthWeekdayOfMonth(r.date)) {
                    r.grade = 'A';
                    r.shortName = Sj(g.name);
                    r.poolScale = 25;
                    // Only the two dirt races in the table switch the track type to dirt; a match
                    // always overrides the surface drawn above.
                    r.trackType =
                        std::string_view(g.name) == "フェブラリーＳ" || std::string_view(g.name) == "チャンピオンズＣ"
                            ? 2
                            : 1;
                    if (r.trackType == 1)
                        r.trackCode = info.left ? 11 : 17;
                    else
                        r.trackCode = info.left ? 23 : 24;
                    const auto& d2 = r.trackType == 1 ? info.turf : info.dirt;
                    // Takes the middle entry of the course's list, e.g. course 5 dirt {1300, 1400,
                    // 1600, 2100} gives index 2, 1600 m.
                    r.distance = d2[d2.size() / 2];
                }
            }
            if (r.grade != 'A') {
                // The day's main course draws grades more often: 14% 'B', 30% 'C', 16% 'L' there,
                // against 3%, 12% and 12% elsewhere; 'E' keeps the special name.
                r.grade = mainCourse ? GradeOfDraw(rng, 0.14, 0.30, 0.16) : GradeOfDraw(rng, 0.03, 0.12, 0.12);
                if (r.grade == 'B' || r.grade == 'C') {
                    r.shortName = JoinSj({word, kGradedSuffix[rng.Below(5)]});
                    r.poolScale = r.grade == 'B' ? 8 : 5;
                } else if (r.grade == 'L') {
                    r.poolScale = 3.5;
                }
            }
        }
    }
}

// Every NAR race is on dirt, with a distance drawn uniformly from the course's dirt list and the
// track code taken from its direction.
void NarCard(RaceData& r, DemoRng& rng, const CourseDay& day) {
    const CourseInfo& info = CourseOf(r.course);
    r.trackType = 2;
    r.trackCode = info.left ? 23 : 24;
    r.distance = info.dirt[rng.Below(static_cast<int>(info.dirt.size()))];
    r.raceKind = 13;
    r.grade = ' ';
    r.poolScale = 1.0;
    static constexpr const char* classes[] = {"Ｃ３", "Ｃ３", "Ｃ２", "Ｃ２", "Ｃ１",
                                              "Ｃ１", "Ｂ３", "Ｂ２", "Ｂ１", "Ａ２"};
    static constexpr const char* divisions[] = {"（一）", "（二）", "（三）", "（四）", "（五）", "（六）", "（七）"};
    if (r.raceNo <= 8) {
        // The class climbs with the race number: race n draws index n-1 or n, capped at 9, e.g.
        // race 8 gives index 7 or 8 ("Ｂ２" or "Ｂ１").
        const int c = std::min(9, (r.raceNo - 1) + rng.Below(2));
        r.shortName = JoinSj({classes[c], divisions[rng.Below(7)]});
        // From June race 1 becomes a two-year-old race (kind 11), replacing the class label drawn
        // above.
        if (r.raceNo == 1 && r.date.month >= 6) {
            r.shortName = Sj("２歳");
            r.raceKind = 11;
        }
        return;
    }
    const char* word = kPlaceWords[rng.Below(static_cast<int>(std::size(kPlaceWords)))];
    // Races 9 and up take a place word; race 9 ends in "特別", the others in "賞".
    r.shortName = JoinSj({word, r.raceNo == 9 ? "特別" : "賞"});
    r.grade = ' ';
    r.poolScale = r.raceNo == 11 ? 2.0 : 1.3;
    // A fixed top race: course 44, 29 December, race 10, 2000 m, pool scale 30.
    if (r.date.month == 12 && r.date.day == 29 && r.course == 44 && r.raceNo == 10) {
        r.shortName = Sj("東京大賞典");
        r.grade = 'A';
        r.distance = 2000;
        r.poolScale = 30;
    } else if (r.raceNo == 11 && day.nichi == 3 && rng.Chance(0.55)) {
        const double u = rng.Uniform();
        r.grade = u < 0.08 ? 'A' : (u < 0.35 ? 'B' : 'C');
        r.shortName = JoinSj({word, kNarGradedSuffix[rng.Below(5)]});
        r.poolScale = r.grade == 'A' ? 12 : (r.grade == 'B' ? 6 : 4);
    }
}

// Post time in HHMM: JRA uses a fixed time per race (raceNo 1-12) staggered by the course's
// position in the day's sorted list, NAR a first post plus a fixed interval per course.
int StartTime(Side side, int course, int raceNo, int coursePos) {
    if (side == Side::Jra) {
        static constexpr int base[12] = {950, 1020, 1050, 1120, 1210, 1240, 1310, 1340, 1415, 1450, 1530, 1610};
        static constexpr int offset[3] = {10, 5, 0};
        // Position 0 runs 10 minutes after the base time, 1 five minutes after, 2 and beyond on
        // it, e.g. race 11 at position 0 is 1530 plus 10, 1540.
        return AddMinutes(base[raceNo - 1], offset[std::min(coursePos, 2)]);
    }
    switch (course) {
    case 42:
        // E.g. course 44 race 12 is 1430 plus 35*11 = 385 minutes, which AddMinutes turns into
        // 2025.
        return AddMinutes(1050, 30 * (raceNo - 1));
    case 43:
        return AddMinutes(1400, 35 * (raceNo - 1));
    case 44:
        return AddMinutes(1430, 35 * (raceNo - 1));
    default:
        return AddMinutes(1415, 35 * (raceNo - 1));
    }
}

// Index values on the 40-90 scale, strictly decreasing by rank, from the kind's view of the
// strengths (sorted descending).
void IndexValues(const std::vector<double>& view, std::vector<int>& out) {
    const size_t n = view.size();
    out.assign(n, 40);
    if (n == 0) return;
    double mean = 0;
    for (double v : view)
        mean += v;
    mean /= static_cast<double>(n);
    // Half a fixed curve by rank (about 82 for rank 1 down to 40 for the last), half the distance of
    // the view from the field's mean: a dominant horse reaches 90, an open race stays in the 70s.
    for (size_t r = 0; r < n; ++r) {
        // share is 1 for rank 1 and 0 for the last rank; a single runner gets 0, giving 0.5*40 +
        // 0.5*54 = 47 if its view equals the mean.
        const double share = n > 1 ? static_cast<double>(n - 1 - r) / static_cast<double>(n - 1) : 0.0;
        const double curve = 40.0 + 42.0 * share * share;
        // Each unit of view above the mean adds 11 to the second half, e.g. two runners level at
        // the mean get 0.5*82+27 = 68 and 0.5*40+27 = 47.
        out[r] = static_cast<int>(std::lround(0.5 * curve + 0.5 * (54.0 + 11.0 * (view[r] - mean))));
    }
    // The downward pass caps the top at 90 and makes each rank at least one below the one above;
    // the upward pass then lifts ranks so the last is at least 40 and each stays one above the
    // next.
    out[0] = std::min(out[0], 90);
    for (size_t r = 1; r < n; ++r)
        out[r] = std::min(out[r], out[r - 1] - 1);
    out[n - 1] = std::max(out[n - 1], 40);
    for (size_t r = n - 1; r-- > 0;)
        out[r] = std::max(out[r], out[r + 1] + 1);
}

// ---------------------------------------------------------------- market

struct PoolLayouts {
    // Indexed [pool][field size]; a combination's position in its list is the index used by every
    // PoolMarket vector and by the sets built in BuildMarket.
    std::array<std::array<std::vector<Combo>, kMaxRunners + 1>, kPoolCount> combos;
    PoolLayouts() {
        for (int n = 1; n <= kMaxRunners; ++n) {
            // Win and place are horse numbers in order, so index i is horse i+1; BuildMarket's
            // place sets rely on this.
            for (int a = 1; a <= n; ++a) {
                combos[kWin][n].push_back({uint8_t(a), 0, 0});
                combos[kPlace][n].push_back({uint8_t(a), 0, 0});
            }
            for (int a = 1; a <= n; ++a)
                for (int b = a + 1; b <= n; ++b) {
                    combos[kQuinella][n].push_back({uint8_t(a), uint8_t(b), 0});
                    combos[kWide][n].push_back({uint8_t(a), uint8_t(b), 0});
                }
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b)
                    if (a != b) combos[kExacta][n].push_back({uint8_t(a), uint8_t(b), 0});
            for (int a = 1; a <= n; ++a)
                for (int b = a + 1; b <= n; ++b)
                    for (int c = b + 1; c <= n; ++c)
                        combos[kTrio][n].push_back({uint8_t(a), uint8_t(b), uint8_t(c)});
            // Ordered triples without repeats, e.g. n=18 gives 18*17*16 = 4896 trifecta
            // combinations; trio keeps only a<b<c, 816 of them.
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b)
                    for (int c = 1; c <= n; ++c)
                        if (a != b && b != c && a != c)
                            combos[kTrifecta][n].push_back({uint8_t(a), uint8_t(b), uint8_t(c)});
            // Brackets: a combination exists when the brackets hold the horses for it.
            std::array<int, 9> count{};
            for (int a = 1; a <= n; ++a)
                ++count[BracketOf(a, n)];
            // A same-bracket combination exists only when that bracket holds two or more horses,
            // e.g. n=10 makes brackets 7 and 8 doubles, so 7-7 and 8-8 appear.
            for (int f = 1; f <= 8; ++f)
                for (int g = f; g <= 8; ++g)
                    if (count[f] > 0 && count[g] > 0 && (f != g || count[f] >= 2))
                        combos[kBracketQ][n].push_back({uint8_t(f), uint8_t(g), 0});
            for (int f = 1; f <= 8; ++f)
                for (int g = 1; g <= 8; ++g)
                    if (count[f] > 0 && count[g] > 0 && (f != g || count[f] >= 2))
                        combos[kBracketE][n].push_back({uint8_t(f), uint8_t(g), 0});
        }
    }
};

// Built on first use by the static's initialisation and shared afterwards.
const PoolLayouts& Layouts() {
    static const PoolLayouts layouts;
    return layouts;
}

int64_t MaxOdds(Pool pool) {
    // The largest odds each pool's field holds (asked for every combination of every race).
    static const std::array<int64_t, kPoolCount> largest = [] {
        std::array<int64_t, kPoolCount> m{};
        for (int p = 0; p < kPoolCount; ++p) {
            m[p] = 1;
            for (int i = 0; i < OddsDigits(static_cast<Pool>(p)); ++i)
                m[p] *= 10;
            --m[p];
        }
        return m;
    }();
    return largest[pool];
}

// numerator is the pool after takeout less the winning stakes, in votes times mille; e.g. pool
// 10000 votes at 800 mille with 2000 on the one winner gives 8000000 - 2000000 = 6000000, divided
// by 100*1*2000 is 30, so odds 40 tenths, 4.0.
int32_t OddsTenths(int64_t numerator, int64_t votes, int winners, Pool pool) {
    // Pari-mutuel payout per 100 yen, in tenths: the stake back plus an equal share of what the
    // pool leaves after taking out the winning stakes, rounded down to 10 yen.
    int64_t o = 10;
    // A numerator at or below zero leaves the odds at 1.0 (10 tenths); integer division rounds
    // every payout down.
    if (numerator > 0) o += numerator / (100 * static_cast<int64_t>(winners) * votes);
    return static_cast<int32_t>(std::min<int64_t>(o, MaxOdds(pool)));
}

} // namespace

// Maps a horse number to its bracket 1-8 for a field of n.
int BracketOf(int horseNo, int n) {
    if (n <= 8) return horseNo;
    if (n <= 16) {
        const int singles = 16 - n; // brackets 1..singles hold one horse, the rest two
        if (horseNo <= singles) return horseNo;
        // E.g. n=12: singles 4, horses 1-4 take brackets 1-4, horses 5 and 6 take bracket
        // 4+(5-4+1)/2 = 5 and 4+3/2 = 5, and horse 12 takes 4+9/2 = 8.
        return singles + (horseNo - singles + 1) / 2;
    }
    // 17 and 18: brackets 1-6 (and 7 for 17) hold two, the last ones three.
    const int doubles = n == 17 ? 7 : 6;
    if (horseNo <= doubles * 2) return (horseNo + 1) / 2;
    // E.g. n=18: horses 1-12 pair into brackets 1-6, 13-15 go to bracket 7 and 16-18 to 8.
    return doubles + 1 + (horseNo - doubles * 2 - 1) / 3;
}

int OddsDigits(Pool pool) {
    switch (pool) {
    case kWin:
    case kPlace:
        return 4;
    case kBracketQ:
    case kWide:
        return 5;
    case kTrifecta:
        return 7;
    default:
        return 6;
    }
}

const std::vector<Combo>& CombosOf(Pool pool, int n) {
    // Field sizes outside 1..kMaxRunners are clamped, so 0 returns the one-horse layout.
    return Layouts().combos[pool][std::clamp(n, 1, kMaxRunners)];
}

const SideParams& ParamsOf(Side side) {
    // The last pool has a zero rate for JRA, so BuildMarket marks that pool unsold there.
    static const SideParams jra{1.40,
                                0.50,
                                0.97,
                                {0.45, 0.55, 0.65},
                                1.04,
                                0.01,
                                14.6,
                                2.6,
                                {120000, 150000, 60000, 400000, 150000, 250000, 600000, 1600000, 0},
                                {800, 800, 775, 775, 775, 750, 750, 725, 0}};
    static const SideParams nar{1.28,
                                0.50,
                                0.97,
                                {0.45, 0.55, 0.65},
                                1.04,
                                0.01,
                                12.2,
                                2.3,
                                {15000, 15000, 5000, 30000, 15000, 40000, 40000, 150000, 5000},
                                {800, 800, 750, 750, 750, 750, 725, 725, 750}};
    return side == Side::Jra ? jra : nar;
}

namespace {

// Largest chance the public gives one horse (a view that would say more is flattened), and the
// largest share of the win pool on the favourite (odds of about 1.4 and up). Both bind only for
// the rare horse that stands far above its field.
constexpr double kMaxFavouriteShare = 0.60;
constexpr double kMaxWinShare = 0.56;
// Lowest odds the public's view leaves in the other pools of single winners (before rounding).
constexpr double kMinPoolOdds = 2.0;

// Share of uniform bettors per pool: keeps every combination bought and every odds in its field,
// and overbets the longshots.
constexpr double kUniformShare[kPoolCount] = {0.07, 0.03, 0.01, 0.01, 0.02, 0.01, 0.02, 0.01, 0.01};

// One way a pool with several winners can come out: its chance and the combinations it pays.
struct WinningSet {
    // Chance that exactly these combinations are the winners.
    double prob;
    std::array<int, 3> members; // combination indexes
    // Number of members in use: 2 when place pays two horses, otherwise 3.
    int count;
};

// Shares of a pool whose winners split it, such that every combination promises the same return
// under the given chances: a few rounds of moving money towards what pays more. share holds the
// chances on entry (any positive start) and the shares, summing to 1, on return.
void EqualiseReturns(const std::vector<WinningSet>& sets, double rate, std::vector<double>& share) {
    // The return a combination promises: its chance of being among the winners (the stake back)
    // plus, over the ways it wins, the chance times the part of the pool left to it per share.
    static thread_local std::vector<double> chance, left;
    // chance[i] sums the probabilities of every set that contains combination i, so it is the
    // chance that i wins at all.
    chance.assign(share.size(), 0.0);
    for (const WinningSet& s : sets)
        for (int i = 0; i < s.count; ++i)
            chance[static_cast<size_t>(s.members[i])] += s.prob;
    // The shares are normalised to sum 1 before the first round, so any positive start works.
    double total = 0;
    for (double w : share)
        total += w;
    for (double& w : share)
        w /= total;
    // A fixed eight rounds, with no test for convergence.
    for (int round = 0; round < 8; ++round) {
        left.assign(share.size(), 0.0);
        for (const WinningSet& s : sets) {
            double taken = 0;
            for (int i = 0; i < s.count; ++i)
                taken += share[static_cast<size_t>(s.members[i])];
            // What the set leaves is the rate less the winners' shares, split equally among them
            // and weighted by the set's chance; it is clamped at zero when the winners hold more
            // than the rate.
            const double part = s.prob * std::max(0.0, rate - taken) / s.count;
            for (int i = 0; i < s.count; ++i)
                left[static_cast<size_t>(s.members[i])] += part;
        }
        // share x return = share x chance + part left; moving money towards the better returns.
        total = 0;
        for (size_t i = 0; i < share.size(); ++i) {
            // Multiplies each share by its promised return, chance plus left over share, so
            // combinations paying more than the average grow; combinations in no set stay at zero.
            share[i] = share[i] * chance[i] + left[i];
            total += share[i];
        }
        for (double& w : share)
            w /= total;
    }
}

// Needs side, registered, starters, runners (with perceived and scratched) and poolScale already
// set; fills every pool's combinations, votes, odds and sale flag, and the favourite.
void BuildMarket(RaceData& r, DemoRng& rng) {
    static thread_local std::vector<WinningSet> placeSets, wideSets;
    const SideParams& p = ParamsOf(r.side);
    const int n = r.registered;
    std::array<double, kMaxRunners + 1> m{};
    double total = 0;
    // The public shrinks its noisy view towards the mean, as a calibrated forecaster does.
    const double shrink = p.strengthSd * p.strengthSd / (p.strengthSd * p.strengthSd + p.marketSd * p.marketSd);
    for (const Runner& h : r.runners) {
        if (h.scratched) continue;
        m[h.horseNo] = shrink * h.perceived;
    }
    // The public never puts more than a fixed share of the win pool on one horse: a flatter view
    // (a power below 1 of the weights) is taken when its favourite would be stronger than that.
    auto shareOfTop = [&](double power) {
        double sum = 0, top = 0;
        for (int a = 1; a <= n; ++a) {
            if (r.runners[static_cast<size_t>(a - 1)].scratched) continue;
            const double w = std::exp(power * m[a]);
            sum += w;
            top = std::max(top, w);
        }
        return sum > 0 ? top / sum : 0.0;
    };
    double power = 1.0;
    // Bisection over the power in [0, 1]: at power 0 every running horse has the same weight, so
    // the top share falls to 1/starters; 30 halvings keep lo as the largest tried power whose top
    // share stays within the limit.
    if (shareOfTop(1.0) > kMaxFavouriteShare) {
        double lo = 0, hi = 1;
        for (int it = 0; it < 30; ++it) {
            const double mid = (lo + hi) / 2;
            (shareOfTop(mid) > kMaxFavouriteShare ? hi : lo) = mid;
        }
        power = lo;
    }
    for (int a = 1; a <= n; ++a) {
        if (r.runners[static_cast<size_t>(a - 1)].scratched) {
            // A zero weight marks a scratched horse; running() and the probability loops below
            // read that mark.
            m[a] = 0;
            continue;
        }
        m[a] = std::exp(power * m[a]);
        total += m[a];
    }
    // Probabilities of the public's view (Plackett-Luce of the perceived weights).
    static thread_local std::array<double, 19 * 19> p2;
    static thread_local std::array<double, 19 * 19 * 19> p3;
    std::array<double, kMaxRunners + 1> win{}, place{};
    p2.fill(0);
    for (int a = 1; a <= n; ++a) {
        if (m[a] == 0) continue;
        win[a] = m[a] / total;
        for (int b = 1; b <= n; ++b) {
            if (b == a || m[b] == 0) continue;
            // Plackett-Luce: P(a first, b second) = w_a/T times w_b/(T - w_a); e.g. weights 2, 1,
            // 1 give P(1, 2) = 0.5 * 1/2 = 0.25.
            const double pab = win[a] * m[b] / (total - m[a]);
            p2[a * 19 + b] = pab;
            const double rest = total - m[a] - m[b];
            for (int c = 1; c <= n; ++c) {
                if (c == a || c == b || m[c] == 0) continue;
                // When only two horses run, rest is zero and the third place gets no probability.
                p3[(a * 19 + b) * 19 + c] = rest > 0 ? pab * m[c] / rest : 0;
            }
        }
    }
    // Chance that a, b and c fill the first three places in any order: the sum of the six orders.
    auto trio = [&](int a, int b, int c) {
        return p3[(a * 19 + b) * 19 + c] + p3[(a * 19 + c) * 19 + b] + p3[(b * 19 + a) * 19 + c] +
               p3[(b * 19 + c) * 19 + a] + p3[(c * 19 + a) * 19 + b] + p3[(c * 19 + b) * 19 + a];
    };
    auto running = [&](int h) { return h >= 1 && h <= n && m[h] > 0; };
    std::array<double, 19 * 19> wide{};
    // Each running triple adds its chance to all three horses' place chance and to its three
    // pairs' wide chance, so place[a] is the chance a finishes in the top three.
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b)
            for (int c = b + 1; c <= n; ++c) {
                if (!running(a) || !running(b) || !running(c)) continue;
                const double t = trio(a, b, c);
                place[a] += t, place[b] += t, place[c] += t;
                wide[a * 19 + b] += t, wide[a * 19 + c] += t, wide[b * 19 + c] += t;
            }

    const int starters = r.starters;
    for (int pi = 0; pi < kPoolCount; ++pi) {
        const Pool pool = static_cast<Pool>(pi);
        PoolMarket& pm = r.market[pi];
        pm.rateMille = p.rateMille[pi];
        pm.combos = CombosOf(pool, n);
        const size_t count = pm.combos.size();
        pm.valid.assign(count, 0);
        pm.votes.assign(count, 0);
        pm.odds.assign(count, 0);
        pm.oddsHigh.assign(count, 0);
        pm.popularity.assign(count, 0);
        pm.total = 0;
        // A pool sells only with a nonzero rate; brackets need nine or more registered, place five
        // starters, and wide, trio and trifecta three.
        pm.sold = pm.rateMille > 0;
        if ((pool == kBracketQ || pool == kBracketE) && n < 9) pm.sold = false;
        if (pool == kPlace && starters < 5) pm.sold = false;
        if (starters < 3 && (pool == kTrio || pool == kTrifecta || pool == kWide)) pm.sold = false;
        if (!pm.sold) continue;

        std::vector<double> prob(count, 0);
        int validCount = 0;
        for (size_t i = 0; i < count; ++i) {
            const Combo& c = pm.combos[i];
            double q = 0;
            bool ok = true;
            switch (pool) {
            case kWin:
                ok = running(c.a);
                // Win chances are raised to winSharpness before normalising.
                q = std::pow(win[c.a], p.winSharpness);
                break;
            case kPlace:
                ok = running(c.a);
                q = place[c.a];
                break;
            case kQuinella:
                ok = running(c.a) && running(c.b);
                q = p2[c.a * 19 + c.b] + p2[c.b * 19 + c.a];
                break;
            case kWide:
                ok = running(c.a) && running(c.b);
                q = wide[c.a * 19 + c.b];
                break;
            case kExacta:
                ok = running(c.a) && running(c.b);
                q = p2[c.a * 19 + c.b];
                break;
            case kTrio:
                ok = running(c.a) && running(c.b) && running(c.c);
                q = ok ? trio(c.a, c.b, c.c) : 0;
                break;
            case kTrifecta:
                ok = running(c.a) && running(c.b) && running(c.c);
                q = ok ? p3[(c.a * 19 + c.b) * 19 + c.c] : 0;
                break;
            case kBracketQ:
            case kBracketE: {
                ok = false;
                for (int a = 1; a <= n; ++a) {
                    if (!running(a) || BracketOf(a, n) != c.a) continue;
                    for (int b = 1; b <= n; ++b) {
                        if (b == a || !running(b) || BracketOf(b, n) != c.b) continue;
                        // Within one bracket each unordered pair of horses is counted once.
                        if (pool == kBracketQ && c.a == c.b && b < a) continue;
                        ok = true;
                        // Bracket quinella between two brackets adds both finishing orders;
                        // bracket exacta counts only a first and b second.
                        q += pool == kBracketQ && c.a != c.b ? p2[a * 19 + b] + p2[b * 19 + a] : p2[a * 19 + b];
                    }
                }
                break;
            }
            default:
                break;
            }
            if (ok) {
                pm.valid[i] = 1;
                prob[i] = q;
                ++validCount;
            }
        }
        double sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += prob[i];
        // A pool with nothing valid or no probability is withdrawn rather than divided by zero.
        if (validCount == 0 || sum <= 0) {
            pm.sold = false;
            continue;
        }
        if (pool == kPlace || pool == kWide) {
            // The winners of these pools share it, so the public's money does not follow the
            // chances alone: a likely horse (or pair) pays little because the others take their
            // part. Bettors move to what pays better until every choice promises about the same.
            std::vector<WinningSet>& sets = pool == kPlace ? placeSets : wideSets;
            sets.clear();
            // Place pays two horses with seven or fewer starters and three otherwise; wide always
            // pays three pairs.
            const int k = pool == kPlace && starters <= 7 ? 2 : 3;
            // Maps a horse pair to its wide combination index, so each winning trio can list its
            // three winning pairs.
            std::array<int, 19 * 19> pairIndex{};
            for (size_t i = 0; i < count; ++i)
                if (pool == kWide) pairIndex[pm.combos[i].a * 19 + pm.combos[i].b] = static_cast<int>(i);
            for (int a = 1; a <= n; ++a)
                for (int b = a + 1; b <= n; ++b) {
                    if (!running(a) || !running(b)) continue;
                    if (k == 2) {
                        // Place combination index is horse number minus 1, so the members can be
                        // written directly.
                        sets.push_back({p2[a * 19 + b] + p2[b * 19 + a], {a - 1, b - 1, 0}, 2});
                        continue;
                    }
                    for (int c = b + 1; c <= n; ++c) {
                        if (!running(c)) continue;
                        if (pool == kPlace)
                            sets.push_back({trio(a, b, c), {a - 1, b - 1, c - 1}, 3});
                        else
                            sets.push_back({trio(a, b, c),
                                            {pairIndex[a * 19 + b], pairIndex[a * 19 + c], pairIndex[b * 19 + c]},
                                            3});
                    }
                }
            EqualiseReturns(sets, pm.rateMille / 1000.0, prob);
            // EqualiseReturns leaves shares summing to 1, and invalid combinations keep zero.
            sum = 1;
        }
        // In small fields a few combinations can draw most of a pool; no combination takes more
        // than the share that pays about 2.0 (the favourite of the win pool about 1.4).
        const double cap = pool == kWin ? kMaxWinShare : pm.rateMille / 1000.0 / kMinPoolOdds;
        auto topShare = [&](double power) {
            double sumP = 0, top = 0;
            for (size_t i = 0; i < count; ++i) {
                if (!pm.valid[i] || prob[i] <= 0) continue;
                const double w = std::pow(prob[i] / sum, power);
                sumP += w;
                top = std::max(top, w);
            }
            return sumP > 0 ? top / sumP : 0.0;
        };
        // The same bisection as for the public's view, now on the combination probabilities; place
        // and wide are left as EqualiseReturns set them.
        if (pool != kPlace && pool != kWide && topShare(1.0) > cap) {
            double lo = 0, hi = 1;
            for (int it = 0; it < 30; ++it) {
                const double mid = (lo + hi) / 2;
                (topShare(mid) > cap ? hi : lo) = mid;
            }
            double flat = 0;
            for (size_t i = 0; i < count; ++i) {
                if (pm.valid[i] && prob[i] > 0) prob[i] = std::pow(prob[i] / sum, lo);
                flat += prob[i];
            }
            sum = flat;
        }
        const double eps = kUniformShare[pi];
        // A log-normal factor with spread 0.35 makes pool sizes differ between races.
        const double scale = std::exp(0.35 * rng.Normal());
        const double poolVotes = static_cast<double>(p.poolBase[pi]) * r.poolScale * scale;
        size_t top = 0;
        for (size_t i = 0; i < count; ++i)
            if (prob[i] > prob[top]) top = i;
        const double fav = pool == kWin ? p.favouriteShare : 0.0;
        for (size_t i = 0; i < count; ++i) {
            if (!pm.valid[i]) continue;
            // The three parts sum to 1: the forecast part (1 - eps - fav), the uniform part eps
            // and, in the win pool only, fav added to the most likely horse.
            const double share = (1 - eps - fav) * prob[i] / sum + eps / validCount + (i == top ? fav : 0.0);
            // Every valid combination holds at least one vote, so OddsTenths never divides by
            // zero.
            pm.votes[i] = std::max<int64_t>(1, std::llround(poolVotes * share));
            pm.total += pm.votes[i];
        }
        // The pool after takeout, in votes times mille, the unit OddsTenths expects.
        const int64_t numer = pm.total * pm.rateMille;
        if (pool == kPlace || pool == kWide) {
            // Odds range: the share depends on which other combinations win with this one.
            std::vector<int64_t> sorted;
            if (pool == kPlace) {
                const int k = starters <= 7 ? 2 : 3;
                for (size_t i = 0; i < count; ++i)
                    if (pm.valid[i]) sorted.push_back(pm.votes[i]);
                std::sort(sorted.begin(), sorted.end());
                for (size_t i = 0; i < count; ++i) {
                    if (!pm.valid[i]) continue;
                    const int64_t v = pm.votes[i];
                    int64_t most = v, least = v;
                    // the other k-1 winners: the largest or the smallest stakes besides this one
                    int taken = 0;
                    bool skipped = false;
                    // Skips one copy of this combination's own stake, so it is not counted as
                    // another winner; e.g. stakes {10, 20, 30, 40}, k=3, v=20 give most = 20+40+30
                    // = 90 and least = 20+10+30 = 60.
                    for (size_t j = sorted.size(); j-- > 0 && taken < k - 1;) {
                        if (!skipped && sorted[j] == v) {
                            skipped = true;
                            continue;
                        }
                        most += sorted[j];
                        ++taken;
                    }
                    taken = 0;
                    skipped = false;
                    for (size_t j = 0; j < sorted.size() && taken < k - 1; ++j) {
                        if (!skipped && sorted[j] == v) {
                            skipped = true;
                            continue;
                        }
                        least += sorted[j];
                        ++taken;
                    }
                    pm.odds[i] = OddsTenths(numer - 1000 * most, v, k, pool);
                    pm.oddsHigh[i] = OddsTenths(numer - 1000 * least, v, k, pool);
                }
            } else {
                std::array<int64_t, 19 * 19> pairVotes{};
                for (size_t i = 0; i < count; ++i)
                    pairVotes[pm.combos[i].a * 19 + pm.combos[i].b] = pm.votes[i];
                // pairVotes is filled only for a<b, so pv orders its arguments first.
                auto pv = [&](int x, int y) { return x < y ? pairVotes[x * 19 + y] : pairVotes[y * 19 + x]; };
                for (size_t i = 0; i < count; ++i) {
                    if (!pm.valid[i]) continue;
                    const int a = pm.combos[i].a, b = pm.combos[i].b;
                    int64_t most = -1, least = -1;
                    // A wide pair wins alongside the pairs it forms with any third running horse;
                    // the range takes the best and worst of those three-pair totals.
                    for (int c = 1; c <= n; ++c) {
                        if (c == a || c == b || !running(c)) continue;
                        const int64_t s = pm.votes[i] + pv(a, c) + pv(b, c);
                        most = std::max(most, s);
                        least = least < 0 ? s : std::min(least, s);
                    }
                    // With no third running horse, only this pair's own stake is taken out.
                    if (most < 0) most = least = pm.votes[i];
                    pm.odds[i] = OddsTenths(numer - 1000 * most, pm.votes[i], 3, pool);
                    pm.oddsHigh[i] = OddsTenths(numer - 1000 * least, pm.votes[i], 3, pool);
                }
            }
        } else {
            // Single-winner pools take out only their own stake and pay one winner.
            for (size_t i = 0; i < count; ++i)
                if (pm.valid[i]) pm.odds[i] = OddsTenths(numer - 1000 * pm.votes[i], pm.votes[i], 1, pool);
        }
    }
    // Favourite: the most backed horse of the win pool (the lower number on a tie).
    const PoolMarket& w = r.market[kWin];
    // Strictly greater keeps the lower number on a tie; if the win pool is unsold no vote is valid
    // and r.favourite keeps its prior value.
    int64_t best = -1;
    for (size_t i = 0; i < w.combos.size(); ++i)
        if (w.valid[i] && w.votes[i] > best) {
            best = w.votes[i];
            r.favourite = w.combos[i].a;
        }
}

// Popularity of one combination: 1 + the combinations with more votes (earlier ones on a tie).
int PopularityOf(const PoolMarket& pm, size_t index) {
    int rank = 1;
    const int64_t v = pm.votes[index];
    for (size_t i = 0; i < pm.votes.size(); ++i)
        if (pm.valid[i] && (pm.votes[i] > v || (pm.votes[i] == v && i < index))) ++rank;
    return rank;
}

// A linear scan over the layout; -1 when the combination is not in it.
int FindCombo(const PoolMarket& pm, Combo c) {
    for (size_t i = 0; i < pm.combos.size(); ++i)
        if (pm.combos[i].a == c.a && pm.combos[i].b == c.b && pm.combos[i].c == c.c) return static_cast<int>(i);
    return -1;
}

// Clears every payout list, then fills it only for a settled race with at least three finishers,
// using the votes BuildMarket left.
void BuildPayouts(RaceData& r) {
    for (auto& p : r.payouts)
        p.clear();
    if (!r.settled || r.order.size() < 3) return;
    const int n = r.registered;
    const int first = r.order[0], second = r.order[1], third = r.order[2];
    // On a dead heat for third, order[3] shares third place, so it becomes another winner in
    // place, wide, trio and trifecta.
    const int fourth = r.deadHeatThird && r.order.size() > 3 ? r.order[3] : 0;
    auto sorted2 = [](int x, int y) { return Combo{uint8_t(std::min(x, y)), uint8_t(std::max(x, y)), 0}; };
    auto sorted3 = [](int x, int y, int z) {
        int v[3] = {x, y, z};
        std::sort(v, v + 3);
        return Combo{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])};
    };
    for (int pi = 0; pi < kPoolCount; ++pi) {
        const Pool pool = static_cast<Pool>(pi);
        PoolMarket& pm = r.market[pi];
        if (!pm.sold) continue;
        std::vector<Combo> winners;
        switch (pool) {
        case kWin:
            winners = {{uint8_t(first), 0, 0}};
            break;
        case kPlace: {
            const int k = r.starters <= 7 ? 2 : 3;
            winners = {{uint8_t(first), 0, 0}, {uint8_t(second), 0, 0}};
            if (k == 3) {
                winners.push_back({uint8_t(third), 0, 0});
                if (fourth) winners.push_back({uint8_t(fourth), 0, 0});
            }
            break;
        }
        case kBracketQ: {
            // Bracket quinella layouts hold the lower bracket first, so the pair is sorted before
            // lookup; bracket exacta keeps the finishing order.
            const Combo c = sorted2(BracketOf(first, n), BracketOf(second, n));
            winners = {c};
            break;
        }
        case kBracketE:
            winners = {{uint8_t(BracketOf(first, n)), uint8_t(BracketOf(second, n)), 0}};
            break;
        case kQuinella:
            winners = {sorted2(first, second)};
            break;
        case kWide:
            winners = {sorted2(first, second), sorted2(first, third), sorted2(second, third)};
            if (fourth) winners.insert(winners.end(), {sorted2(first, fourth), sorted2(second, fourth)});
            break;
        case kExacta:
            winners = {{uint8_t(first), uint8_t(second), 0}};
            break;
        case kTrio:
            winners = {sorted3(first, second, third)};
            if (fourth) winners.push_back(sorted3(first, second, fourth));
            break;
        case kTrifecta:
            winners = {{uint8_t(first), uint8_t(second), uint8_t(third)}};
            if (fourth) winners.push_back({uint8_t(first), uint8_t(second), uint8_t(fourth)});
            break;
        default:
            break;
        }
        std::vector<int> idx;
        int64_t winVotes = 0;
        for (const Combo& c : winners) {
            const int i = FindCombo(pm, c);
            // Winners missing from the layout or not valid are dropped and do not share the pool.
            if (i < 0 || !pm.valid[i]) continue;
            idx.push_back(i);
            winVotes += pm.votes[i];
        }
        // All winning stakes are taken out together, and the rest is split equally among the
        // winners found, e.g. three place winners each get a third.
        const int64_t numer = pm.total * pm.rateMille - 1000 * winVotes;
        for (int i : idx) {
            PayoutSlot s;
            s.combo = pm.combos[i];
            // Payout per 100 yen is the odds in tenths times 10, e.g. 40 tenths pays 400 yen.
            s.yen = 10LL * OddsTenths(numer, pm.votes[i], static_cast<int>(idx.size()), pool);
            s.popularity = PopularityOf(pm, static_cast<size_t>(i));
            r.payouts[pi].push_back(s);
        }
        // Slots in combination order, as the payout records list them.
        std::sort(r.payouts[pi].begin(), r.payouts[pi].end(), [](const PayoutSlot& x, const PayoutSlot& y) {
            return std::tie(x.combo.a, x.combo.b, x.combo.c) < std::tie(y.combo.a, y.combo.b, y.combo.c);
        });
    }
}

} // namespace

// Rebuilds r from scratch for one race; course codes up to 10 are JRA, the rest NAR. The order of
// rng draws fixes the output for a seed, so the market differs between a settled and an unsettled
// build because the result draws come first.
void BuildRace(RaceData& r, const CourseDay& day, int raceNo, uint64_t seed, bool settled) {
    const Side side = day.course <= 10 ? Side::Jra : Side::Nar;
    const SideParams& p = ParamsOf(side);
    // Card, field, views, result and market share this stream; names and runner details use the
    // separate names stream.
    DemoRng rng(MixSeed(seed, kStreamRace, static_cast<uint64_t>(RaceKeyNumber(day.date, day.course, raceNo))));
    r = RaceData{};
    r.side = side;
    r.date = day.date;
    r.course = day.course;
    r.kai = day.kai;
    r.nichi = day.nichi;
    r.raceNo = raceNo;
    r.tozai = day.tozai;
    r.turfGoing = day.turfGoing;
    r.dirtGoing = day.dirtGoing;
    r.weather = day.weather;
    r.settled = settled;
    if (side == Side::Jra)
        JraCard(r, rng, day);
    else
        NarCard(r, rng, day);
    r.fullName = r.shortName;
    r.going = r.trackType == 2 ? day.dirtGoing : day.turfGoing;
    const std::vector<int> dayCourses = CoursesOn(side, day.date);
    // pos is the course's place in the day's sorted list, or the list's size when the course is
    // absent, which StartTime caps at 2 for JRA.
    const int pos = static_cast<int>(std::find(dayCourses.begin(), dayCourses.end(), day.course) - dayCourses.begin());
    r.startHhmm = StartTime(side, day.course, raceNo, pos);

    // Field size.
    int maxField = CourseOf(day.course).maxField;
    if (r.trackType == 3) maxField = 14;
    double mean = p.fieldMean, sd = p.fieldSd;
    if (r.trackType == 3) mean = 11.5;
    if (r.raceKind == 11) mean -= 2.5;
    // Field size is a normal draw rounded and clamped to 5..maxField; steeplechases use mean 11.5
    // and at most 14, and two-year-old races a mean 2.5 lower.
    r.registered = std::clamp(static_cast<int>(std::lround(mean + sd * rng.Normal())), 5, maxField);
    // Races graded 'A' always fill the course's maximum field.
    if (r.grade == 'A') r.registered = maxField;
    const int n = r.registered;

    // Runners: hidden strength, the public's view, the index kinds' views.
    r.runners.resize(static_cast<size_t>(n));
    DemoRng names(MixSeed(seed, kStreamNames, static_cast<uint64_t>(RaceKeyNumber(day.date, day.course, raceNo))));
    for (int i = 0; i < n; ++i) {
        Runner& h = r.runners[static_cast<size_t>(i)];
        h.horseNo = i + 1;
        h.bracket = BracketOf(i + 1, n);
        h.strength = p.strengthSd * rng.Normal();
        // The public's view is the hidden strength plus independent noise of spread marketSd.
        h.perceived = h.strength + p.marketSd * rng.Normal();
        // E.g. a two-year-old race in 2024 with a draw of 12345 gives 2022*1000000 + 100000 +
        // 12345 = 2022112345.
        h.registration = static_cast<int64_t>(day.date.year - (r.raceKind == 11 ? 2 : 3 + names.Below(4))) * 1000000 +
                         100000 + names.Below(900000);
        h.name = HorseName(names);
        h.jockey = Sj(kJockeys[names.Below(static_cast<int>(std::size(kJockeys)))]);
        // Sex code 2 has chance 0.45; otherwise code 3 has chance 0.12 (about 6.6% overall); the
        // rest get 1.
        h.sex = names.Chance(0.45) ? 2 : (names.Chance(0.12) ? 3 : 1);
        h.age = r.raceKind == 11 ? 2 : (r.raceKind == 12 ? 3 : 3 + names.Below(4));
        // Code-2 runners start 20 below the others, then lose 0, 10, 20 or 30.
        h.weightCarried = (h.sex == 2 ? 540 : 560) - 10 * names.Below(4);
        h.bodyWeight = 430 + names.Below(90);
        // Twice the drawn value, so the change is always even.
        h.bodyWeightDiff = names.Between(-8, 8) * 2;
    }
    // Scratches are rare: the horse keeps its card entry and index, takes no part in betting.
    r.starters = n;
    // Only fields of six or more can lose a runner, with chance 0.035 and one runner at most.
    if (n >= 6 && rng.Chance(0.035)) {
        r.runners[static_cast<size_t>(rng.Below(n))].scratched = true;
        r.starters = n - 1;
    }
    // Each index kind ranks the full field, scratched horses included, from strength plus a share
    // of the public's error plus its own noise.
    for (int k = 0; k < kIndexKinds; ++k) {
        std::vector<std::pair<double, int>> view;
        for (const Runner& h : r.runners)
            view.push_back(
                {h.strength + p.indexShared * (h.perceived - h.strength) + p.indexSd[k] * rng.Normal(), h.horseNo});
        // Highest view first; equal views keep the lower horse number first.
        std::sort(view.begin(), view.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second < y.second;
        });
        std::vector<double> values;
        for (const auto& v : view)
            values.push_back(v.first);
        std::vector<int> idx;
        IndexValues(values, idx);
        r.rankOrder[k].clear();
        for (size_t rank = 0; rank < view.size(); ++rank) {
            Runner& h = r.runners[static_cast<size_t>(view[rank].second - 1)];
            h.index[k] = idx[rank];
            h.rank[k] = static_cast<int>(rank) + 1;
            r.rankOrder[k].push_back(h.horseNo);
        }
    }
    // Data-mining forecasts: a time and a match score, read from the form like the index kinds.
    const double speed = r.trackType == 2 ? 16.2 : (r.trackType == 3 ? 14.4 : 16.8);
    // A base time in seconds from a per-surface speed, e.g. 1600 m on dirt gives 1600/16.2, about
    // 98.8 seconds.
    const double baseTime = r.distance / speed;
    for (Runner& h : r.runners) {
        // Uses the same view formula as the index kinds with a fixed noise of 0.7, drawn after all
        // index draws.
        const double view = h.strength + p.indexShared * (h.perceived - h.strength) + 0.7 * rng.Normal();
        h.miningTime = baseTime - 0.45 * view;
        // E.g. a view of 1.0 gives 500 + 140 = 640; the score is clamped to 1..9999.
        h.miningScore = std::clamp(static_cast<int>(std::lround(500 + 140 * view)), 1, 9999);
    }

    // Result: Plackett-Luce draw of the finishing order from the hidden strengths.
    if (settled) {
        std::vector<std::pair<double, int>> left;
        for (const Runner& h : r.runners)
            if (!h.scratched) left.push_back({std::exp(h.strength), h.horseNo});
        // Draws the winner among the remaining horses by weight exp(strength), removes it and
        // repeats, so scratched horses never finish.
        while (!left.empty()) {
            std::vector<double> w;
            for (const auto& x : left)
                w.push_back(x.first);
            const int pick = rng.Weighted(w);
            r.order.push_back(left[static_cast<size_t>(pick)].second);
            left.erase(left.begin() + pick);
        }
        // A dead heat for third needs five or more finishers and occurs with chance 0.006.
        r.deadHeatThird = r.order.size() >= 5 && rng.Chance(0.006);
        // The winner's time starts 0.6 seconds under the base and gains 0.15 seconds per going
        // step above 1.
        double t = baseTime - 0.6 + 0.15 * (r.going - 1);
        for (size_t pos2 = 0; pos2 < r.order.size(); ++pos2) {
            Runner& h = r.runners[static_cast<size_t>(r.order[pos2] - 1)];
            h.finish = static_cast<int>(pos2) + 1;
            // Each later finisher adds 0.05 to 0.30 seconds; the fourth finisher on a dead heat
            // adds nothing, matching third.
            if (pos2 > 0 && !(r.deadHeatThird && pos2 == 3)) t += 0.05 + 0.25 * rng.Uniform();
            h.timeTenths = static_cast<int>(std::lround(t * 10));
        }
        if (r.deadHeatThird) {
            Runner& a = r.runners[static_cast<size_t>(r.order[2] - 1)];
            Runner& b = r.runners[static_cast<size_t>(r.order[3] - 1)];
            // Both third-place runners get finish 3 and the same time, while order still lists
            // them in drawn order.
            b.finish = 3;
            a.deadHeat = b.deadHeat = true;
            b.timeTenths = a.timeTenths;
        }
    }
    // The market is drawn after the result, and payouts need both.
    BuildMarket(r, rng);
    BuildPayouts(r);
}

} // namespace varnello::demo
