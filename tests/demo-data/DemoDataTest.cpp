// The demo data generator: the same options give the same bytes; every record has its length and
// its fields where the readers look for them; the odds are a pari-mutuel market whose payouts
// follow from them; and the realism figures land where a punter expects them.
#include "DemoGenerator.h"
#include "DemoRecords.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "support/LayoutRecords.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

using namespace varnello;
using namespace varnello::demo;
namespace fs = std::filesystem;

namespace {

// Builds the small run the format tests share. It covers 1 to 17 March 2024, with today on the
// 16th, so the 17th is generated as a day not yet run. It also sets one week of odds, three days
// of real-time files and seed 7. Several tests name files of this window directly (0302, 0310,
// 0312, 0315, 0316, 0317), so changing these dates means changing those paths too.
DemoOptions SmallRun(const fs::path& out) {
    DemoOptions o;
    o.out = out;
    o.from = Date{2024, 3, 1};
    o.to = Date{2024, 3, 17};
    o.today = Date{2024, 3, 16}; // the last day (a Sunday) is not run yet
    o.oddsWeeks = 1;
    o.realtimeDays = 3;
    o.seed = 7;
    return o;
}

// Every regular file below root, by relative path.
std::map<std::string, std::string> ReadTree(const fs::path& root) {
    // Keys are paths relative to root, so two folders generated in different places compare key by
    // key. The std::map keeps them sorted, which fixes the order in which FilesUnder returns
    // files.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = *ReadFileBytes(e.path());
    return files;
}

// Checking the ending before splitting means every file a format test walks through Lines also has
// its record separator verified; an empty file passes the check.
std::vector<std::string> Lines(const std::string& bytes) {
    // Every line ends with CR LF; nothing else separates records.
    EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n"));
    return SplitLines(bytes);
}

// Positions are 1-based, as the substr(pos - 1, ...) checks beside its calls show: Num(rec, 47, 2)
// reads the same two characters as rec.substr(46, 2).
int64_t Num(std::string_view rec, size_t pos, size_t len) {
    return FieldInt(rec, pos, len, -1);
}

// One generated folder shared by the format tests (generated once).
class DemoFolder : public ::testing::Test {
protected:
    // Generates the shared folder once for the whole suite. It keeps both the written files and
    // the returned DemoResult, which the rule-return test compares against the index lines of the
    // same run.
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        s_result = GenerateDemoData(SmallRun(s_dir->Path()));
        s_files = new std::map<std::string, std::string>(ReadTree(s_dir->Path()));
    }
    // Deletes the file map and then the TempDir; the pointers handed out by FilesUnder point into
    // the map and are invalid after this.
    static void TearDownTestSuite() {
        delete s_files;
        delete s_dir;
    }
    // Returns the path and a pointer to the bytes of each file whose relative path starts with
    // prefix, in the map's sorted order. An empty prefix returns every file, and the pointers stay
    // valid until TearDownTestSuite.
    static std::vector<std::pair<std::string, const std::string*>> FilesUnder(const std::string& prefix) {
        std::vector<std::pair<std::string, const std::string*>> out;
        for (const auto& [path, bytes] : *s_files)
            if (path.starts_with(prefix)) out.push_back({path, &bytes});
        return out;
    }
    // s_dir and s_files are created in SetUpTestSuite and deleted in TearDownTestSuite; s_result
    // keeps what GenerateDemoData returned for that same run.
    static test::TempDir* s_dir;
    static DemoResult s_result;
    static std::map<std::string, std::string>* s_files;
};
test::TempDir* DemoFolder::s_dir = nullptr;
DemoResult DemoFolder::s_result;
std::map<std::string, std::string>* DemoFolder::s_files = nullptr;

} // namespace

// One side keeps the default parallel setting and the other runs on one thread, so the comparison
// catches output that depends on thread scheduling. The size check above 50 files keeps two
// near-empty folders from passing as equal.
TEST(DemoDeterminism, SameOptionsGiveIdenticalFolders) {
    test::TempDir a, b;
    DemoOptions oa = SmallRun(a.Path());
    DemoOptions ob = SmallRun(b.Path());
    ob.parallel = false; // the two sides on one thread give the same files
    GenerateDemoData(oa);
    GenerateDemoData(ob);
    const auto fa = ReadTree(a.Path());
    const auto fb = ReadTree(b.Path());
    ASSERT_GT(fa.size(), 50u);
    ASSERT_EQ(fa.size(), fb.size());
    for (const auto& [path, bytes] : fa) {
        ASSERT_TRUE(fb.count(path)) << path;
        // EXPECT_TRUE on the comparison reports only the path on failure, instead of printing the
        // bytes of both files.
        EXPECT_TRUE(bytes == fb.at(path)) << path;
    }
}

// A folder that already holds a file makes generation throw std::runtime_error before Data is
// created. With force set, it writes into the same folder and leaves the existing file's bytes as
// they were.
TEST(DemoSafety, RefusesAFolderThatHoldsFiles) {
    test::TempDir dir;
    test::WriteFile(dir / "Varnello.ini", "[Option]\r\n");
    EXPECT_THROW(GenerateDemoData(SmallRun(dir.Path())), std::runtime_error);
    EXPECT_FALSE(fs::exists(dir / "Data"));
    DemoOptions o = SmallRun(dir.Path());
    o.force = true;
    GenerateDemoData(o);
    EXPECT_TRUE(fs::exists(dir / "Data" / "itemjra.dat"));
    EXPECT_EQ("[Option]\r\n", test::ReadFile(dir / "Varnello.ini"));
}

// Starting the period on 9 March instead of 1 March must not change the 10 March JRA index file or
// the 12 March NAR payout file. So a race's content may depend only on the seed and the race, not
// on how many days were generated before it.
TEST(DemoDeterminism, ARaceDoesNotDependOnThePeriodAroundIt) {
    test::TempDir a, b;
    DemoOptions oa = SmallRun(a.Path());
    DemoOptions ob = SmallRun(b.Path());
    ob.from = Date{2024, 3, 9};
    GenerateDemoData(oa);
    GenerateDemoData(ob);
    EXPECT_EQ(test::ReadFile(a.Path() / "NKNJRA/2024/0310.DAT"), test::ReadFile(b.Path() / "NKNJRA/2024/0310.DAT"));
    EXPECT_EQ(test::ReadFile(a.Path() / "db/NAR/HR/2024/0312.DAT"),
              test::ReadFile(b.Path() / "db/NAR/HR/2024/0312.DAT"));
    // Another seed gives another day.
    DemoOptions oc = SmallRun(b.Path());
    // b already holds the previous run, so force is needed for the rerun with seed 8; the check
    // then compares seed 7 in a with seed 8 in b.
    oc.seed = 8;
    oc.force = true;
    GenerateDemoData(oc);
    EXPECT_NE(test::ReadFile(a.Path() / "NKNJRA/2024/0310.DAT"), test::ReadFile(b.Path() / "NKNJRA/2024/0310.DAT"));
}

// The 17th, not run yet, still has odds and real-time files but no payout file.
TEST_F(DemoFolder, WritesTheFolderLayout) {
    for (const char* path :
         {"Data/itemjra.dat", "Data/itemnan.dat", "link/jv/version.txt", "link/nv/version.txt", "NKNJRA/2024/0302.DAT",
          "ABVJRA/2024/0302.DAT", "HITJRA/2024/0302.DAT", "NKNNAN/2024/0301.DAT", "db/JRA/HR/2024/0302.DAT",
          "db/NAR/OA/2024/0315.DAT", "db/JRA/O6/2024/0317.DAT", "link/jv/realtime/0B15/20240317.txt",
          "link/jv/realtime/0B13/20240317.txt", "link/jv/realtime/0B16/20240317.txt",
          "link/jv/realtime/0B17/20240317.txt", "link/jv/realtime/0B30/202403170611.txt",
          "link/nv/realtime/0B14/20240315.txt", "link/jv/stored/MING/20240316170020_DM20240317.txt",
          "link/nv/rakuten/account.ini"})
        EXPECT_TRUE(s_files->count(path)) << path;
    // The race that is not run yet has a card and odds, no payouts.
    EXPECT_FALSE(s_files->count("db/JRA/HR/2024/0317.DAT"));
    EXPECT_FALSE(s_files->count("link/jv/realtime/0B12/20240317.txt"));
    // Odds only for the last week.
    EXPECT_FALSE(s_files->count("db/JRA/O1/2024/0303.DAT"));
    // The product files: the daily computer index first, comma text.
    const std::string jra = Cp932ToUtf8(s_files->at("Data/itemjra.dat"));
    // The item file is CP932 text; converting it to UTF-8 first lets the Japanese item name be
    // compared as a literal.
    EXPECT_TRUE(jra.starts_with("日刊コンピ指数,NKNJRA,")) << jra;
    // The NAR item file has exactly three lines.
    EXPECT_EQ(3u, SplitLines(s_files->at("Data/itemnan.dat")).size());
    // Patterns, one of them in a subfolder.
    EXPECT_FALSE(FilesUnder("Patterns/南関東/").empty());
    // Every pattern file, including the one in the subfolder, must hold 166 comma-separated items
    // on its first line. An empty file gives zero items and fails the count rather than reading
    // lines[0].
    for (const auto& [path, bytes] : FilesUnder("Patterns/")) {
        const std::vector<std::string> items = [&] {
            std::vector<std::string> lines = SplitLines(*bytes);
            return lines.empty() ? std::vector<std::string>{} : FromCommaText(lines[0]);
        }();
        EXPECT_EQ(166u, items.size()) << path;
    }
}

// Walks every NKN, ABV and HIT index file of both sides; every other file is skipped by the prefix
// check.
TEST_F(DemoFolder, IndexRecordsHaveTheirFieldsAndOrder) {
    int races = 0;
    for (const auto& [path, bytes] : FilesUnder("")) {
        const bool index = path.starts_with("NKN") || path.starts_with("ABV") || path.starts_with("HIT");
        if (!index) continue;
        // The side is the three characters after the kind prefix: "NKNJRA/..." gives "JRA", while
        // the NAR files ("NAN") take the other branch.
        const bool jraKind = path.substr(3, 3) == "JRA";
        std::string previous;
        for (const std::string& rec : Lines(*bytes)) {
            ++races;
            ASSERT_EQ(kIndexRecordLength, rec.size()) << path;
            // Keys are the first 12 characters and must strictly increase within a file, so a
            // repeated race or a race out of order fails. previous starts empty, and any key
            // exceeds it.
            EXPECT_LT(previous, rec.substr(0, 12)) << path << ": keys ascending";
            previous = rec.substr(0, 12);
            // The key's date is the file's date.
            EXPECT_EQ(path.substr(7, 4) + path.substr(12, 4), rec.substr(0, 8)) << path;
            // The course code sits at 1-based columns 9-10: 1 to 10 on JRA, 42 to 45 on NAR.
            const int course = static_cast<int>(Num(rec, 9, 2));
            EXPECT_TRUE(jraKind ? (course >= 1 && course <= 10) : (course >= 42 && course <= 45)) << rec.substr(0, 12);
            const int runners = static_cast<int>(Num(rec, 17, 2));
            EXPECT_TRUE(runners >= 5 && runners <= (jraKind ? 18 : 16)) << runners;
            // Character 18 (0-based) is the surface type 1-3 that the card test derives from the
            // track code. Character 23 is the going 0-4, and character 24 is the east-west code:
            // 1-3 on JRA, always 4 on NAR.
            EXPECT_TRUE(rec[18] >= '1' && rec[18] <= '3');
            EXPECT_TRUE(rec[23] >= '0' && rec[23] <= '4');
            EXPECT_EQ(jraKind ? std::string("123").find(rec[24]) != std::string::npos : rec[24] == '4', true);
            // Runner entries: strictly decreasing index values on the 40-90 scale, "00" after the field.
            int last = 91;
            std::set<int> horses;
            for (int r = 0; r < 18; ++r) {
                // Runner r occupies 7 characters from 1-based column 47: horse number (2), index
                // value (3) and two more characters. Slots past the field size must be seven
                // zeros; with 14 runners, slots 14-17 (0-based) are the zero ones.
                const size_t pos = 47 + 7 * static_cast<size_t>(r);
                const int horse = static_cast<int>(Num(rec, pos, 2));
                if (r >= runners) {
                    EXPECT_EQ("0000000", rec.substr(pos - 1, 7));
                    continue;
                }
                const int value = static_cast<int>(Num(rec, pos + 2, 3));
                // horses.insert(...).second is false on a repeated horse number, so each runner
                // may appear only once.
                EXPECT_TRUE(horse >= 1 && horse <= runners && horses.insert(horse).second);
                EXPECT_TRUE(value >= 40 && value <= 90 && value < last) << value;
                last = value;
            }
            // Characters 311-343 (0-based) stay zero.
            EXPECT_EQ(std::string(33, '0'), rec.substr(311, 33)) << "reserved block";
        }
    }
    // Requiring over 500 records across the three index kinds and both sides keeps the checks from
    // passing vacuously.
    EXPECT_GT(races, 500);
}

// The day's courses decide each course's east-west code, so it cannot be looked up from the course
// alone. Course 7 gets 3 beside 9 but 2 beside 3, and course 4 gets 1 beside 10 but 3 beside 5.
TEST_F(DemoFolder, EastWestCodesFollowTheDaysCourses) {
    // 2024-03-02: 中山, 阪神 and 中京 race; 中京 is the local course of that day.
    const std::vector<std::string> lines = SplitLines(s_files->at("NKNJRA/2024/0302.DAT"));
    std::map<std::string, char> codes;
    // Characters 8-9 (0-based) of the key are the course. Keying the map by course leaves one
    // entry per course, and a course whose races disagree keeps only its last race's code.
    for (const std::string& rec : lines)
        codes[rec.substr(8, 2)] = rec[24];
    ASSERT_EQ(3u, codes.size());
    EXPECT_EQ('1', codes["06"]);
    EXPECT_EQ('2', codes["09"]);
    EXPECT_EQ('3', codes["07"]);
    EXPECT_EQ(3, TozaiCode(7, {7, 9}));
    EXPECT_EQ(2, TozaiCode(7, {3, 7}));
    EXPECT_EQ(1, TozaiCode(4, {4, 10}));
    EXPECT_EQ(3, TozaiCode(4, {5, 4}));
}

TEST_F(DemoFolder, JvDataRecordsHaveTheirLengthsAndKeys) {
    // Each record kind with its fixed length; any other two-letter kind found in a db or link
    // record fails the test.
    const std::map<std::string, size_t> lengths = {
        {"RA", kRaLength}, {"SE", kSeLength}, {"HR", kHrLength}, {"WE", kWeLength}, {"O1", kO1Length},
        {"O2", kO2Length}, {"O3", kO3Length}, {"O4", kO4Length}, {"O5", kO5Length}, {"O6", kO6Length},
        {"OA", kOaLength}, {"DM", kDmLength}, {"TM", kTmLength}};
    std::map<std::string, int> seen;
    for (const auto& [path, bytes] : FilesUnder("")) {
        // version.txt files and files under link/ that are not .txt are left out; everything else
        // under db/ and link/ must consist of records.
        const bool db = path.starts_with("db/"), link = path.starts_with("link/") && path.ends_with(".txt") &&
                                                        path.find("version") == std::string::npos;
        if (!db && !link) continue;
        for (const std::string& rec : Lines(*bytes)) {
            const std::string kind = rec.substr(0, 2);
            ASSERT_TRUE(lengths.count(kind)) << path << " " << kind;
            ASSERT_EQ(lengths.at(kind), rec.size()) << path << " " << kind;
            ++seen[kind];
            // The creation date sits at 0-based 3-10 and the race date at 11-18, both as yyyymmdd.
            EXPECT_TRUE(Date::FromYmd(rec.substr(3, 8)).has_value()) << "creation date";
            EXPECT_TRUE(Date::FromYmd(rec.substr(11, 8)).has_value()) << "race date";
            if (db) {
                // For "db/JRA/HR/2024/0302.DAT", substr(10, 4) is "2024" and substr(15, 4) is
                // "0302", which must match the race date field.
                EXPECT_EQ(path.substr(10, 4) + path.substr(15, 4), rec.substr(11, 8)) << path;
            }
            if (kind != "WE") {
                // Every kind but WE carries a race number 1-12 at 1-based columns 26-27.
                EXPECT_TRUE(Num(rec, 26, 2) >= 1 && Num(rec, 26, 2) <= 12) << path;
            }
        }
    }
    // Each listed kind must occur at least once, so a kind the generator stops writing is caught.
    for (const auto& [kind, length] : lengths)
        EXPECT_GT(seen[kind], 0) << kind;
}

// 16 March is a day already run, so its stored RA and SE records and its index lines all exist to
// be compared.
TEST_F(DemoFolder, CardFieldsAgreeBetweenRecordsAndIndexLines) {
    // The fields the work-file writer takes from "RA", "SE" and "HR" are those of the computer-index
    // cards.
    const std::string day = "20240316";
    std::map<std::string, std::string> index; // key -> NKN record
    for (const std::string& rec : SplitLines(s_files->at("NKNJRA/2024/0316.DAT")))
        index[rec.substr(0, 12)] = rec;
    const auto stored = FilesUnder("link/jv/stored/RACE/");
    int checked = 0;
    for (const auto& [path, bytes] : stored) {
        if (path.find("_RA" + day) != std::string::npos) {
            for (const std::string& ra : SplitLines(*bytes)) {
                // Race date (0-based 11-18), course (19-20) and race number (25-26) concatenate to
                // the index key's layout of date, course and race.
                const std::string key = ra.substr(11, 8) + ra.substr(19, 2) + ra.substr(25, 2);
                ASSERT_TRUE(index.count(key)) << key;
                const std::string& ix = index[key];
                EXPECT_EQ(ix.substr(12, 4), ra.substr(873, 4)) << "start time";
                EXPECT_EQ(ix.substr(16, 2), ra.substr(881, 2)) << "runners";
                EXPECT_EQ(ix.substr(19, 4), ra.substr(697, 4)) << "distance";
                EXPECT_EQ(ix.substr(25, 20), ra.substr(572, 20)) << "short name";
                EXPECT_EQ(ix[45], ra[614]) << "grade";
                const int track = static_cast<int>(Num(ra, 706, 2));
                // Track codes 10-22 map to surface type '1', 23-29 to '2' and any other to '3';
                // for example, 24 gives '2'.
                const char type = track >= 10 && track <= 22 ? '1' : (track >= 23 && track <= 29 ? '2' : '3');
                EXPECT_EQ(ix[18], type);
                // The cards went through the program's writer, and the day's going announcement
                // leaves steeplechase races without a going.
                EXPECT_EQ(ix[23], type == '3' ? '0' : type == '2' ? ra[889] : ra[888]) << "going by surface";
                ++checked;
            }
        }
        if (path.find("_SE" + day) != std::string::npos) {
            for (const std::string& se : SplitLines(*bytes)) {
                const std::string key = se.substr(11, 8) + se.substr(19, 2) + se.substr(25, 2);
                // operator[] inserts an empty line for an unknown key; the horse search then finds
                // nothing and the found check fails.
                const std::string& ix = index[key];
                const std::string horse = se.substr(28, 2);
                EXPECT_NE(0, Num(se, 31, 10)) << "registration number";
                bool found = false;
                for (int r = 0; r < 18; ++r)
                    if (ix.substr(46 + 7 * static_cast<size_t>(r), 2) == horse) {
                        // The two characters after the horse number and index value in the index
                        // entry must equal characters 334-335 (0-based) of the SE record.
                        EXPECT_EQ(ix.substr(46 + 7 * static_cast<size_t>(r) + 5, 2), se.substr(334, 2));
                        found = true;
                    }
                EXPECT_TRUE(found) << key << " " << horse;
            }
        }
    }
    // More than 20 RA records must have been matched, so a missing stored file cannot pass
    // silently.
    EXPECT_GT(checked, 20);
}

namespace {

// One odds block. pos is the 1-based column of the first entry's combination, and entries and
// width give the slot count and size. comboDigits and oddsDigits are the field widths, range marks
// blocks holding low and high odds, flagPos is the 1-based column of the sale flag, and rate is
// the payout rate.
struct OddsBlock {
    size_t pos, entries, width, comboDigits, oddsDigits;
    bool range;
    char flagPos; // 0: position 40
    double rate;
};

// Σ 1/odds over the sold combinations of one block, and the odds of each combination text.
double InverseSum(const std::string& rec, const OddsBlock& b,
                  std::map<std::string, std::pair<int64_t, int64_t>>& odds) {
    // A slot whose first combination character is blank is unused, and one whose odds do not parse
    // is not sold. Odds are in tenths, so 10.0 / low is 1/odds: a stored 35 means 3.5 and adds
    // about 0.286. Range blocks contribute only their low odds to the sum, while the map keeps low
    // and high per combination text.
    double sum = 0;
    for (size_t i = 0; i < b.entries; ++i) {
        const size_t pos = b.pos + i * b.width;
        if (rec[pos - 1] == ' ') continue;
        const auto low = FieldNumber(rec, pos + b.comboDigits, b.oddsDigits);
        if (!low) continue; // scratched horse: not sold
        const int64_t high = b.range ? *FieldNumber(rec, pos + b.comboDigits + b.oddsDigits, b.oddsDigits) : *low;
        odds[rec.substr(pos - 1, b.comboDigits)] = {*low, high};
        sum += 10.0 / static_cast<double>(*low);
    }
    return sum;
}

} // namespace

TEST_F(DemoFolder, OddsAreAPariMutuelMarketAndPayoutsFollowFromThem) {
    int races = 0, payoutsChecked = 0;
    for (const char* side : {"JRA", "NAR"}) {
        const bool jra = std::string(side) == "JRA";
        // Payout rates per side. The table maps bet types 1-8 to a record kind and block, with
        // slots for 18 runners: 153 unordered pairs, 306 ordered pairs, 816 trios and 4896 ordered
        // triples.
        const double r3 = jra ? 0.775 : 0.75, rTrio = jra ? 0.75 : 0.725;
        // bet type -> block(s)
        const std::map<int, std::pair<std::string, OddsBlock>> blocks = {
            {1, {"O1", {44, 28, 8, 2, 4, false, 40, 0.8}}},
            {2, {"O1", {268, 28, 12, 2, 4, true, 41, 0.8}}},
            {3, {"O1", {604, 36, 9, 2, 5, false, 42, r3}}},
            {4, {"O2", {41, 153, 13, 4, 6, false, 40, r3}}},
            {5, {"O3", {41, 153, 17, 4, 5, true, 40, r3}}},
            {6, {"O4", {41, 306, 13, 4, 6, false, 40, jra ? 0.75 : 0.75}}},
            {7, {"O5", {41, 816, 15, 6, 6, false, 40, rTrio}}},
            {8, {"O6", {41, 4896, 17, 6, 7, false, 40, 0.725}}},
        };
        for (const auto& [path, bytes] : FilesUnder(std::string("db/") + side + "/O1/")) {
            // "db/JRA/O1/" and "db/NAR/O1/" have the same length, so one prefix strips either side
            // and leaves a tail like "2024/0302.DAT" for finding the day's other kinds.
            const std::string tail = path.substr(std::string("db/JRA/O1/").size());
            const std::vector<std::string> o1 = SplitLines(*bytes);
            std::map<std::string, std::vector<std::string>> kinds;
            // at() throws if any kind lacks a file for a day that has O1 odds.
            for (const char* k : {"O1", "O2", "O3", "O4", "O5", "O6"})
                kinds[k] = SplitLines(s_files->at(std::string("db/") + side + "/" + k + "/" + tail));
            const std::string hrPath = std::string("db/") + side + "/HR/" + tail;
            // A day not run yet has no HR file, so its races are checked for odds only.
            const std::vector<std::string> hr =
                s_files->count(hrPath) ? SplitLines(s_files->at(hrPath)) : std::vector<std::string>{};
            for (size_t race = 0; race < o1.size(); ++race) {
                ++races;
                // HR lines are paired with O1 lines by position; a missing HR line skips the
                // payout checks for that race.
                const std::string* hrRec = race < hr.size() ? &hr[race] : nullptr;
                // A nonzero payout in the second trifecta slot (1-based column 623) marks a dead
                // heat.
                const bool deadHeat = hrRec && Num(*hrRec, 604 + 19, 6) > 0; // a second trifecta winner
                for (const auto& [type, kb] : blocks) {
                    const std::string& rec = kinds[kb.first][race];
                    // Race date and race key (0-based 11-26) must match the O1 line, which is what
                    // makes pairing lines by position across the six kinds valid.
                    ASSERT_EQ(o1[race].substr(11, 16), rec.substr(11, 16)) << "same race on the same line";
                    const OddsBlock& b = kb.second;
                    // Only a flag of '7' counts as sold; the other values skip the block.
                    if (rec[static_cast<size_t>(b.flagPos - 1)] != '7') continue; // not sold
                    std::map<std::string, std::pair<int64_t, int64_t>> odds;
                    const double sum = InverseSum(rec, b, odds);
                    // Types 2 and 5 hold low-high ranges with several winning combinations and are
                    // left out. For the others, a rate of 0.8 needs a sum between about 1.19 and
                    // 1.31.
                    if (type != 2 && type != 5) {
                        // Pools with one winning combination: Σ 1/odds within 5% of 1/payout rate.
                        EXPECT_NEAR(1.0, sum * b.rate, 0.05) << path << " race " << race << " type " << type;
                    }
                    if (!hrRec) continue;
                    // Payouts of the winning combinations in the payout record.
                    struct Hr {
                        size_t pos;
                        int slots;
                        size_t combo, width;
                    };
                    // Each payout block gives the 1-based column, slot count, combination width
                    // and slot width; the payout is the 9 digits after the combination.
                    static const std::map<int, Hr> hrBlocks = {
                        {1, {103, 3, 2, 13}}, {2, {142, 5, 2, 13}}, {3, {207, 3, 2, 13}}, {4, {246, 3, 4, 16}},
                        {5, {294, 7, 4, 16}}, {6, {454, 6, 4, 16}}, {7, {550, 3, 6, 18}}, {8, {604, 6, 6, 19}}};
                    const Hr& h = hrBlocks.at(type);
                    for (int s = 0; s < h.slots; ++s) {
                        const size_t pos = h.pos + static_cast<size_t>(s) * h.width;
                        const std::string combo = hrRec->substr(pos - 1, h.combo);
                        // An all-zero combination marks an unused payout slot.
                        if (combo.find_first_not_of('0') == std::string::npos) continue;
                        const int64_t payout = Num(*hrRec, pos + h.combo, 9);
                        // Every winning combination must appear among the odds read from the
                        // matching block.
                        ASSERT_TRUE(odds.count(combo)) << type << " " << combo;
                        const auto [low, high] = odds[combo];
                        // On a dead heat, only types 1, 3, 4 and 6 still compare payouts; the
                        // others stop after their combination is found.
                        if (deadHeat && type != 1 && type != 3 && type != 4 && type != 6) continue;
                        // Range types must pay between low × 10 and high × 10. The rest must pay
                        // exactly low × 10, so stored odds of 35 pay 350.
                        if (type == 2 || type == 5)
                            EXPECT_TRUE(payout >= low * 10 && payout <= high * 10)
                                << payout << " " << low << "-" << high;
                        else
                            EXPECT_EQ(low * 10, payout) << path << " type " << type << " " << combo;
                        ++payoutsChecked;
                    }
                }
            }
        }
    }
    // The minimums keep the loops from passing on an almost empty folder.
    EXPECT_GT(races, 100);
    EXPECT_GT(payoutsChecked, 1000);
}

// Odds records as the link delivers them: every block keeps a slot for each combination of a full
// field and leaves the combinations the race lacks blank; only intermediate odds carry an
// announcement time; the real-time odds of a race run show its stages (intermediate during the
// sale, final after the close, confirmed after the race), those of a race not run yet the early odds.
TEST_F(DemoFolder, OddsRecordsKeepFixedSlotsAndTheStagesOfRealOdds) {
    using test::SlotOrder;
    // For each record kind, the blocks it holds and the order in which their fixed slots run.
    const std::map<std::string, std::vector<std::pair<layout::OddsBlock, SlotOrder>>> blocks = {
        {"O1",
         {{layout::o1::kWin, SlotOrder::Horses},
          {layout::o1::kPlace, SlotOrder::Horses},
          {layout::o1::kBracket, SlotOrder::BracketPairs}}},
        {"O2", {{layout::o2::kBlock, SlotOrder::Pairs}}},
        {"O3", {{layout::o3::kBlock, SlotOrder::Pairs}}},
        {"O4", {{layout::o4::kBlock, SlotOrder::OrderedPairs}}},
        {"O5", {{layout::o5::kBlock, SlotOrder::Triples}}},
        {"O6", {{layout::o6::kBlock, SlotOrder::OrderedTriples}}},
        {"OA", {{layout::oa::kBlock, SlotOrder::BracketOrdered}}},
    };
    int filled = 0, blank = 0;
    for (const auto& [path, bytes] : FilesUnder("db/")) {
        // For "db/JRA/O1/2024/0302.DAT", substr(7, 2) is "O1"; HR and the other kinds missing from
        // the map are skipped.
        const std::string kind = path.substr(7, 2);
        if (!blocks.count(kind)) continue;
        for (const std::string& rec : Lines(*bytes)) {
            const std::string announced = rec.substr(layout::kAnnounced.pos - 1, layout::kAnnounced.width);
            // Character 2 (0-based) is '1' exactly when the announcement time is nonzero.
            EXPECT_EQ(rec[2] == '1', announced != "00000000") << path << " " << rec.substr(0, 27);
            // The registered runner count is read from the record itself, so each slot is judged
            // against its own race.
            const int runners = static_cast<int>(Num(rec, layout::kRegistered.pos, layout::kRegistered.width));
            for (const auto& [b, order] : blocks.at(kind)) {
                const std::vector<test::SlotCombo> combos = test::SlotCombos(order);
                const bool brackets = order == SlotOrder::BracketPairs || order == SlotOrder::BracketOrdered;
                for (size_t i = 0; i < combos.size(); ++i) {
                    // Slot i sits at b.pos - 1 + i × EntryWidth; a slot made entirely of spaces is
                    // a combination this race lacks.
                    const std::string entry = rec.substr(b.pos - 1 + i * b.EntryWidth(), b.comboWidth);
                    if (entry == std::string(b.comboWidth, ' ')) {
                        ++blank;
                        continue;
                    }
                    std::string expected;
                    // Zero entries of a SlotCombo are left out. Horses are padded to two digits
                    // and brackets written as one digit, so a pair of horses 3 and 12 reads
                    // "0312".
                    for (int h : combos[i])
                        if (h > 0) expected += brackets ? std::to_string(h) : ZeroPad(h, 2);
                    ASSERT_EQ(entry, expected) << path << " " << rec.substr(0, 27) << " slot " << i;
                    // A filled slot must be one that exists for the registered field size.
                    EXPECT_TRUE(test::SlotExists(order, combos[i], runners)) << path << " slot " << i;
                    ++filled;
                }
            }
        }
    }
    // Both counts must be large: fields below full size leave blanks, while real combinations fill
    // their slots.
    EXPECT_GT(filled, 10000);
    EXPECT_GT(blank, 10000);

    int settled = 0, early = 0;
    for (const auto& [path, bytes] : FilesUnder("link/jv/realtime/0B30/")) {
        const std::vector<std::string> recs = Lines(*bytes);
        ASSERT_FALSE(recs.empty());
        std::string stages;
        // Each 0B30 file is one race's odds records in order. The stage string joins each record's
        // first three characters with + when its announcement field (0-based 27-34) is set and -
        // when it is zero.
        for (const std::string& rec : recs)
            stages += rec.substr(0, 3) + (rec.substr(27, 8) == "00000000" ? "-" : "+");
        if (path.find("/20240317") != std::string::npos) {
            // The race not yet run has six records, one per kind, each with the same stage
            // character and each announced.
            EXPECT_EQ(stages, "O11+O21+O31+O41+O51+O61+") << path;
            ++early;
        } else {
            // A race already run has an announced O1 record, an unannounced O1 of stage 3, and
            // stage-4 records for all six kinds.
            EXPECT_EQ(stages, "O11+O13-O14-O24-O34-O44-O54-O64-") << path;
            // The first record was created on the race day itself.
            EXPECT_EQ(recs[0].substr(3, 8), recs[0].substr(11, 8)) << "created on race day";
            // The announcement's month and day equal those of the race date (0-based 15-18).
            EXPECT_EQ(recs[0].substr(27, 4), recs[0].substr(15, 4)) << "announced on race day";
            ++settled;
        }
    }
    EXPECT_GT(settled, 20);
    EXPECT_GT(early, 20);
}

// 17 March lies after today's 16 March, so it is the day not yet run.
TEST_F(DemoFolder, RaceNotRunYetHasEarlyOddsAndNoResults) {
    const std::vector<std::string> o1 = SplitLines(s_files->at("db/JRA/O1/2024/0317.DAT"));
    ASSERT_FALSE(o1.empty());
    for (const std::string& rec : o1)
        EXPECT_EQ('1', rec[2]) << "intermediate odds";
    for (const std::string& rec : SplitLines(s_files->at("NKNJRA/2024/0317.DAT"))) {
        // The two characters after each runner's index value stay "00" before the race.
        for (int r = 0; r < 18; ++r)
            EXPECT_EQ("00", rec.substr(46 + 7 * static_cast<size_t>(r) + 5, 2));
        // The expected text is 121 zeros, so the payout area at 0-based 190-310 must be empty.
        EXPECT_EQ(std::string(687 - 190, '0').substr(0, 121), rec.substr(190, 121)) << "no payouts";
    }
    // The 16th, already run, must have only stage-4 O1 records.
    for (const std::string& rec : SplitLines(s_files->at("db/JRA/O1/2024/0316.DAT")))
        EXPECT_EQ('4', rec[2]);
}

// The rule backtests of the realism figures are those a punter gets from the index lines: win on
// rank 1, place on ranks 1-3 and the trifecta box of ranks 1-5, judged on the payouts of the lines.
TEST_F(DemoFolder, RuleReturnsAreThoseOfTheIndexLines) {
    // The NAR index folders use "NAN".
    for (const char* side : {"JRA", "NAN"}) {
        RuleReturn win, place, box;
        for (const auto& [path, bytes] : FilesUnder(std::string("NKN") + side + "/")) {
            for (const std::string& rec : Lines(*bytes)) {
                // 1-based columns 191-192 hold the first win payout slot's horse; zero there means
                // the race has no results.
                if (Num(rec, 191, 2) == 0) continue; // not run yet
                const int runners = static_cast<int>(Num(rec, 17, 2));
                std::vector<int64_t> ranked;
                // The horses in entry order are ranked by descending value, as the index-record
                // test requires, so ranked[0] is rank 1.
                for (int r = 0; r < runners; ++r)
                    ranked.push_back(Num(rec, 47 + 7 * static_cast<size_t>(r), 2));
                // Tells whether a horse is among the first n ranks, with n capped at the field
                // size.
                auto top = [&](int64_t horse, size_t n) {
                    return std::find(ranked.begin(), ranked.begin() + static_cast<long>(std::min(n, ranked.size())),
                                     horse) != ranked.begin() + static_cast<long>(std::min(n, ranked.size()));
                };
                // Payout slots: (position, count, width, horses per combination).
                auto paid = [&](size_t pos, int slots, size_t width, int horses, size_t n) {
                    // Sums the payouts of filled slots whose horses all lie within the top n; each
                    // slot holds 2 digits per horse followed by 9 digits of payout.
                    int64_t yen = 0;
                    for (int i = 0; i < slots; ++i) {
                        const size_t at = pos + static_cast<size_t>(i) * width;
                        if (Num(rec, at, 2) == 0) continue;
                        bool in = true;
                        for (int h = 0; h < horses; ++h)
                            in = in && top(Num(rec, at + 2 * static_cast<size_t>(h), 2), n);
                        if (in) yen += Num(rec, at + 2 * static_cast<size_t>(horses), 9);
                    }
                    return yen;
                };
                // Win: 100 per race on rank 1, from 3 slots of width 11 starting at column 191.
                win.Add(100, paid(191, 3, 11, 1, 1));
                // Place: 100 on each of the top three, so a stake of 300; it counts only when the
                // first place slot is filled and there are at least 3 runners.
                if (Num(rec, 224, 2) != 0 && runners >= 3) place.Add(300, paid(224, 5, 11, 1, 3));
                // Box: 5 × 4 × 3 = 60 ordered trifecta tickets at 100 make 6000; each slot is 15
                // wide, holding 3 horses of 2 digits and 9 payout digits.
                if (Num(rec, 598, 2) != 0 && runners >= 5) box.Add(6000, paid(598, 6, 15, 3, 5));
            }
        }
        // The generator's figures for index kind 0, rank 1, must equal these sums exactly, which
        // ties kind 0 to the NKN lines read here.
        const SideStats& s = std::string(side) == "JRA" ? s_result.jra : s_result.nar;
        SCOPED_TRACE(side);
        EXPECT_GT(win.races, 100);
        EXPECT_GT(win.payout, 0);
        EXPECT_EQ(std::make_tuple(win.races, win.stake, win.payout),
                  std::make_tuple(s.winOnRank[0][0].races, s.winOnRank[0][0].stake, s.winOnRank[0][0].payout));
        EXPECT_EQ(std::make_tuple(place.races, place.stake, place.payout),
                  std::make_tuple(s.placeOnTop3[0].races, s.placeOnTop3[0].stake, s.placeOnTop3[0].payout));
        EXPECT_EQ(std::make_tuple(box.races, box.stake, box.payout),
                  std::make_tuple(s.trifectaBoxTop5[0].races, s.trifectaBoxTop5[0].stake, s.trifectaBoxTop5[0].payout));
    }
}

// Realism over ten years of both sides, counted without writing files: the calendar, the fields,
// the market and the backtests of the simple index rules land where real racing has them.
TEST(DemoRealism, TenYearsLandInTheTargetRanges) {
    // Ten years with no files, no odds weeks and no real-time days; today equals the end date, so
    // every race is settled.
    DemoOptions o;
    o.from = Date{2016, 1, 1};
    o.to = Date{2025, 12, 31};
    o.today = o.to;
    o.oddsWeeks = 0;
    o.realtimeDays = 0;
    o.seed = 3;
    o.writeFiles = false;
    const DemoResult r = GenerateDemoData(o);
    // Converts a count ratio to double for the fraction checks.
    const auto rate = [](int64_t a, int64_t b) { return static_cast<double>(a) / static_cast<double>(b); };
    // JRA: about 288 race days and 3,450 races a year, fields of about 14; NAR 265 days, fields of 11-12.
    EXPECT_NEAR(2880, r.jra.courseDays, 100);
    EXPECT_NEAR(34500, r.jra.races, 1200);
    EXPECT_NEAR(14.0, rate(r.jra.runners, r.jra.races), 1.0);
    EXPECT_NEAR(2650, r.nar.courseDays, 100);
    EXPECT_NEAR(11.5, rate(r.nar.runners, r.nar.races), 1.0);
    for (Side side : {Side::Jra, Side::Nar}) {
        const SideStats& s = side == Side::Jra ? r.jra : r.nar;
        SCOPED_TRACE(side == Side::Jra ? "jra" : "nar");
        // Since today is the last day, every race must be settled.
        ASSERT_EQ(s.races, s.settledRaces);
        const double favourite = rate(s.favouriteWins, s.settledRaces);
        EXPECT_TRUE(favourite >= 0.30 && favourite <= 0.36) << favourite;
        EXPECT_TRUE(s.favouriteWin.Rate() >= 0.72 && s.favouriteWin.Rate() <= 0.85) << s.favouriteWin.Rate();
        // Σ 1/odds of every pool lies within 5% of 1/payout rate.
        for (int p = 0; p < kPoolCount; ++p) {
            // Skips pools with a rate of zero and the place and wide pools. rateMille is per
            // mille, so 775 means 0.775.
            if (ParamsOf(side).rateMille[p] == 0 || p == kPlace || p == kWide) continue;
            // The mean of Σ 1/odds is taken over the races in which that pool was sold.
            const double mean = s.inverseOddsSum[p] / static_cast<double>(s.soldRaces[p]);
            EXPECT_NEAR(1.0, mean * ParamsOf(side).rateMille[p] / 1000.0, 0.05) << "pool " << p;
        }
        for (int k = 0; k < kIndexKinds; ++k) {
            SCOPED_TRACE(KindCode(side, k));
            const double rank1 = rate(s.rank1Wins[k], s.settledRaces);
            EXPECT_TRUE(rank1 >= 0.25 && rank1 <= 0.38) << rank1;
            // The sum of rank-1 values divided by the races must come to 84 ± 6.
            EXPECT_NEAR(84, rate(s.rank1ValueSum[k], s.races), 6) << "rank 1 usually in the 80s";
            // Index rules lose like real ones: rank 1 and the top three return about what the
            // favourite does, no rank beats the takeout, the trifecta box of the top five loses.
            const double win1 = s.winOnRank[k][0].Rate(), place3 = s.placeOnTop3[k].Rate();
            EXPECT_TRUE(win1 >= 0.72 && win1 <= 0.85) << win1;
            EXPECT_TRUE(place3 >= 0.70 && place3 <= 0.88) << place3;
            EXPECT_LT(s.trifectaBoxTop5[k].Rate(), 0.90);
            // Each rank from 1 to kMaxRunners is checked, and none may return more than 0.95.
            for (int rank = 1; rank <= kMaxRunners; ++rank) {
                EXPECT_LE(s.winOnRank[k][rank - 1].Rate(), 0.95) << "win on rank " << rank;
                EXPECT_LE(s.placeOnRank[k][rank - 1].Rate(), 0.95) << "place on rank " << rank;
            }
        }
        // Kind 0 must win on rank 1 more often than kind 2, so the index kinds are not copies of
        // one another.
        EXPECT_GT(s.rank1Wins[0], s.rank1Wins[2]) << "the kinds differ";
    }
}

// BracketOf takes the horse and the field size: with 17 runners, horse 14 is in bracket 7 and
// horse 17 in bracket 8, and with 8 runners each horse has its own bracket.
TEST(DemoModel, BracketsFollowTheFieldSize) {
    // 12 runners: brackets 1-4 hold one horse, 5-8 two; 18 runners: 7 and 8 hold three.
    const std::vector<int> twelve = {1, 2, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8};
    for (int h = 1; h <= 12; ++h)
        EXPECT_EQ(twelve[static_cast<size_t>(h - 1)], BracketOf(h, 12));
    EXPECT_EQ(6, BracketOf(12, 18));
    EXPECT_EQ(7, BracketOf(15, 18));
    EXPECT_EQ(8, BracketOf(16, 18));
    EXPECT_EQ(8, BracketOf(17, 17));
    EXPECT_EQ(7, BracketOf(14, 17));
    EXPECT_EQ(5, BracketOf(5, 8));
    // For 18 runners: 18 × 17 × 16 = 4896 trifectas and C(18,3) = 816 trios. Bracket quinellas
    // number 28 pairs of different brackets plus 8 same-bracket pairs, which makes 36.
    EXPECT_EQ(4896u, CombosOf(kTrifecta, 18).size());
    EXPECT_EQ(816u, CombosOf(kTrio, 18).size());
    EXPECT_EQ(36u, CombosOf(kBracketQ, 18).size());
}
