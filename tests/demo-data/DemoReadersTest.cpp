// A generated folder opens in the program's own readers without a single rejected record: the kind
// lists, the index day files, the odds and payout table writers (fed from the link folders, as an
// import does), the race model and the pattern list.
#include "DemoGenerator.h"
#include "DemoPatterns.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "index/IndexRecord.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "racelist/TPattern.h"
#include "store/TFilesJV.h"
#include "store/TOddsTables.h"
#include "store/TRace.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace varnello;
namespace fs = std::filesystem;

namespace {

class DemoReaders : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new test::TempDir;
        demo::DemoOptions o;
        o.out = s_dir->Path();
        o.from = Date{2024, 5, 1};
        o.to = Date{2024, 5, 12};
        o.today = Date{2024, 5, 11};
        o.oddsWeeks = 1;
        o.realtimeDays = 2;
        o.seed = 3;
        demo::GenerateDemoData(o);
    }
    static void TearDownTestSuite() { delete s_dir; }

    static fs::path Root() { return s_dir->Path(); }
    // Collects every regular file under dir, recursively, sorted by path so each run visits day
    // files in the same order (directory iteration order is unspecified). An absent folder gives
    // an empty list, because recursive_directory_iterator would throw on a missing path.
    static std::vector<fs::path> FilesBelow(const fs::path& dir) {
        std::vector<fs::path> out;
        if (!fs::exists(dir)) return out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    static test::TempDir* s_dir;
};
test::TempDir* DemoReaders::s_dir = nullptr;

} // namespace

// Opens the kind lists, then reads every day file of the first three kinds of each side. Each
// record must be well formed, sorted by key and decreasing in index, and a settled race's winner
// must have finish 1.
TEST_F(DemoReaders, KindListsAndIndexDayFilesRead) {
    TConfig config{Root(), nullptr};
    test::ScriptedPrompter prompter;
    TSisu sisu{config, &prompter};
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    ASSERT_GE(sisu.KindCount(Side::JRA), 3);
    ASSERT_EQ(3, sisu.KindCount(Side::NAR));
    EXPECT_EQ("日刊コンピ指数", sisu.KindAt(Side::JRA, 0)->caption); // captions are kept as UTF-8
    EXPECT_EQ("日刊コンピ指数", sisu.KindAt(Side::NAR, 0)->caption);

    // records counts every line read; settled counts the lines whose first win payout slot is
    // used, that is, races that already have results.
    int records = 0, settled = 0;
    for (Side side : {Side::JRA, Side::NAR}) {
        for (int k = 0; k < 3; ++k) {
            const std::string folder = sisu.KindAt(side, k)->folder;
            for (const fs::path& file : FilesBelow(Root() / folder)) {
                const auto lines = ReadIndexDayFile(file);
                ASSERT_TRUE(lines.has_value()) << file;
                // One cursor per file is sought with each line's key in file order and must return
                // that very line; the message ties this to the keys being ascending.
                IndexDayCursor cursor(*lines);
                for (const std::string& line : *lines) {
                    const IndexRecord rec(line);
                    ++records;
                    ASSERT_TRUE(rec.IsWellFormed()) << file;
                    // The runner count field must agree with the number of runner entries the
                    // record actually holds.
                    EXPECT_EQ(rec.Runners(), rec.RunnerCount()) << file;
                    const std::string* found = cursor.Seek(rec.Key());
                    EXPECT_TRUE(found && *found == line) << "keys ascending";
                    // Index values strictly decrease from rank 1 down, so no two runners of a line
                    // share a value.
                    for (int r = 2; r <= rec.RunnerCount(); ++r)
                        EXPECT_LT(rec.Runner(r).index, rec.Runner(r - 1).index);
                    // The first win slot's combination is the winner's horse number. For example,
                    // combination "07" gives horse 7; if RankOfHorse(7) is 3, then
                    // Runner(3).finish must be 1.
                    if (rec.Payout(1, 0).IsUsed()) {
                        ++settled;
                        EXPECT_EQ(
                            1,
                            rec.Runner(rec.RankOfHorse(std::stoi(std::string(rec.Payout(1, 0).combination)))).finish);
                    }
                }
            }
        }
    }
    // Loose lower bounds: twelve days over both sides and three kinds must give hundreds of lines,
    // most of them settled.
    EXPECT_GT(records, 500);
    EXPECT_GT(settled, 400);
}

// Importing the link folders' odds and payout records through the table writers accepts every
// record and rebuilds exactly the tables the generator wrote.
TEST_F(DemoReaders, TableWritersAcceptEveryRecordOfTheLinkFolders) {
    // The tables are rebuilt in a fresh folder, so that the comparison below sets every rebuilt
    // file against the generator's own.
    test::TempDir other;
    TConfig config{other.Path(), nullptr};
    TErrorLog log{other / "logs", nullptr};
    int accepted = 0, skippedFiles = 0;
    for (const char* side : {"jv", "nv"}) {
        std::unique_ptr<TOddsTables> tables;
        if (std::string(side) == "jv")
            tables = std::make_unique<TJVTables>(config, &log);
        else
            tables = std::make_unique<TNVTables>(config, &log);
        // Each stored RACE file is fed whole. The first record's two-letter prefix picks the kind,
        // and OpenTables refuses kinds that are not tables. Every record is then reflected with a
        // CRLF appended, and the kind is closed.
        for (const fs::path& file : FilesBelow(Root() / "link" / side / "stored" / "RACE")) {
            const std::vector<std::string> records = SplitLines(*ReadFileBytes(file));
            ASSERT_FALSE(records.empty());
            const std::string kind = records[0].substr(0, 2);
            if (tables->OpenTables(kind) == kTablesKindNotWanted) { // race cards: not a table kind
                EXPECT_TRUE(kind == "RA" || kind == "SE" || kind == "WE") << kind;
                ++skippedFiles;
                continue;
            }
            for (const std::string& rec : records) {
                ASSERT_EQ(kTablesOk, tables->ReflectRecord(rec + "\r\n")) << file << " " << rec.substr(0, 27);
                ++accepted;
            }
            ASSERT_EQ(kTablesOk, tables->CloseTables(kind, true));
        }
        // Real-time odds of single races are accepted as well and change nothing (same records).
        ASSERT_EQ(kTablesOk, tables->BeginRealTimeOdds());
        // Real-time records go through ReflectSokuhoRecord between BeginRealTimeOdds and
        // EndRealTimeOdds, with no line ending appended.
        for (const fs::path& file : FilesBelow(Root() / "link" / side / "realtime" / "0B30"))
            for (const std::string& rec : SplitLines(*ReadFileBytes(file)))
                ASSERT_EQ(kTablesOk, tables->ReflectSokuhoRecord(rec)) << file;
        ASSERT_EQ(kTablesOk, tables->EndRealTimeOdds());
    }
    // The streamed front() is evaluated only when the expectation fails, so an empty log is never
    // dereferenced; the same holds further down.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    EXPECT_GT(accepted, 500);
    EXPECT_GT(skippedFiles, 10);
    // The rebuilt odds tables equal the generated ones, byte for byte.
    int compared = 0;
    // Only the rebuilt db folder is walked: each file it holds must exist in the generated folder
    // with identical bytes. Generated tables that have no rebuilt counterpart are not checked
    // here.
    for (const fs::path& file : FilesBelow(other.Path() / "db")) {
        const fs::path rel = fs::relative(file, other.Path());
        ASSERT_TRUE(fs::exists(Root() / rel)) << rel;
        EXPECT_TRUE(*ReadFileBytes(file) == *ReadFileBytes(Root() / rel)) << rel;
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

// The race model loads every race of the odds tables, and the odds of each winning combination
// are the payout of the index record.
TEST_F(DemoReaders, RaceModelLoadsEveryRaceAndItsOddsGiveThePayouts) {
    TConfig config{Root(), nullptr};
    config.DenmaFukushoTekiyo = 0;
    TErrorLog log{Root() / "logs-race", nullptr};
    TRace race{config, &log};
    int races = 0, payouts = 0;
    for (Side side : {Side::JRA, Side::NAR}) {
        // The days come from the O1 tables: the file stem gives mmdd and its parent folder gives
        // yyyy. For example, db/JRA/O1/2024/0503 gives 2024-05-03, whose races are listed in
        // NKNJRA/2024/0503.DAT.
        const fs::path o1 = Root() / "db" / (side == Side::JRA ? "JRA" : "NAR") / "O1";
        for (const fs::path& file : FilesBelow(o1)) {
            const std::string mmdd = file.stem().string();
            const std::string yyyy = file.parent_path().filename().string();
            const Date day{std::stoi(yyyy), std::stoi(mmdd.substr(0, 2)), std::stoi(mmdd.substr(2, 2))};
            const auto index =
                ReadIndexDayFile(Root() / (side == Side::JRA ? "NKNJRA" : "NKNNAN") / yyyy / (mmdd + ".DAT"));
            ASSERT_TRUE(index.has_value());
            for (const std::string& line : *index) {
                const IndexRecord rec(line);
                race.SetRace(rec.CourseCode(), rec.RaceNumber(), day);
                // Load returns 0 on success. Every race, settled or not, must then have types 1,
                // 4, 6, 7 and 8 loaded.
                ASSERT_EQ(0, race.Load(side)) << line.substr(0, 12);
                ++races;
                for (int type : {1, 4, 6, 7, 8})
                    EXPECT_TRUE(race.IsTypeLoaded(type)) << type;
                // A race without results must have no final odds stored, and its payouts are not
                // compared.
                if (!rec.Payout(1, 0).IsUsed()) {
                    EXPECT_FALSE(race.IsFinalOddsStored(side, rec.CourseCode(), rec.RaceNumber(), day));
                    continue;
                }
                EXPECT_TRUE(race.IsFinalOddsStored(side, rec.CourseCode(), rec.RaceNumber(), day));
                // Single-winner bet types of a race without a dead heat: payout = odds x 100.
                const bool deadHeat = rec.Payout(8, 1).IsUsed();
                for (int type : {1, 4, 6, 7, 8}) {
                    if (deadHeat && type >= 7) continue;
                    const IndexPayoutSlot slot = rec.Payout(type, 0);
                    ASSERT_TRUE(slot.IsUsed());
                    // The combination holds two digits per horse, with missing horses taken as 0;
                    // "0305" gives a=3, b=5, h3=0.
                    const std::string c(slot.combination);
                    const int a = std::stoi(c.substr(0, 2));
                    const int b = c.size() >= 4 ? std::stoi(c.substr(2, 2)) : 0;
                    const int h3 = c.size() >= 6 ? std::stoi(c.substr(4, 2)) : 0;
                    // The odds cell times 10 must equal the payout; a cell of 35 matches a payout
                    // of 350.
                    EXPECT_EQ(slot.payout, int64_t{race.OddsCell(type, a, b, h3)} * 10)
                        << line.substr(0, 12) << " " << type;
                    ++payouts;
                }
            }
        }
    }
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    EXPECT_GT(races, 100);
    EXPECT_GT(payouts, 400);
}

TEST_F(DemoReaders, PatternsLoadAndMatchRaces) {
    TConfig config{Root(), nullptr};
    test::ScriptedPrompter prompter;
    ExceptionLog exceptionLog{Root() / "logs-patterns", "varnello-demo-data-test"};
    TSisu sisu{config, &prompter};
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    TPattern pattern(Root(), sisu, prompter, &exceptionLog);
    ASSERT_EQ(static_cast<int>(demo::SamplePatterns().size()), pattern.LoadPatternList());
    EXPECT_TRUE(pattern.SkippedFiles().empty());
    // A pattern in a subfolder is found by its relative name, with the folder and a slash in
    // front.
    EXPECT_GE(pattern.FindPattern("南関東/コンピ1位複勝"), 0);
    // Every pattern matches some race of the period (rank and difference conditions included).
    std::map<int, int> matches;
    for (Side side : {Side::JRA, Side::NAR}) {
        for (Date d{2024, 5, 1}; d <= Date{2024, 5, 12}; d = d.AddDays(1)) {
            // The day index files are cleared and reloaded for each side and day. Race lines that
            // SeekRace rejects are skipped before any pattern is tested.
            pattern.ClearDayIndexFiles();
            pattern.LoadDayIndexFiles(side, d);
            const auto lines = ReadIndexDayFile(Root() / (side == Side::JRA ? "NKNJRA" : "NKNNAN") /
                                                std::to_string(d.year) / (d.Ymd().substr(4) + ".DAT"));
            if (!lines) continue;
            for (const std::string& line : *lines) {
                if (!pattern.SeekRace(side, line)) continue;
                const IndexRecord rec(line);
                // The tests run in sequence and stop at the first that fails. Distance and runner
                // count are passed as decimal text.
                for (int p = 0; p < pattern.PatternCount(); ++p) {
                    if (pattern.TestEastWest(p, rec.EastWest()) && pattern.TestCourse(p, rec.CourseCode()) &&
                        pattern.TestTrack(p, rec.Track()) && pattern.TestDistance(p, std::to_string(rec.Distance())) &&
                        pattern.TestRunners(p, std::to_string(rec.Runners())) && pattern.TestRankConditions(p) &&
                        pattern.TestIndexDifferences(p))
                        ++matches[p];
                }
            }
        }
    }
    // matches[p] default-constructs to 0 for a pattern that never matched, so it fails here rather
    // than being missed.
    for (int p = 0; p < pattern.PatternCount(); ++p)
        EXPECT_GT(matches[p], 0) << pattern.PatternAt(p).name;
}

// The data-mining day files of the link days hold every race of the day with the card, results
// and payouts of the computer-index cards of the same races and index values 40-90 decreasing by
// rank; reading the link folder through the writer again leaves every byte as it was (no mining
// record is newer than the stored data).
TEST_F(DemoReaders, MiningDayFilesAgreeWithTheCardsAndARereadChangesNothing) {
    // before keeps every mining file's bytes so the reread at the end can be compared with them.
    std::map<fs::path, std::string> before;
    int races = 0;
    for (const char* kind : {"MINTIM", "MINOPP"}) {
        const std::vector<fs::path> files = FilesBelow(Root() / kind);
        ASSERT_FALSE(files.empty()) << kind;
        for (const fs::path& file : files) {
            before[file] = *ReadFileBytes(file);
            // The card file is the NKNJRA file with the same year/day path, so only the JRA side
            // is checked.
            const auto cards = ReadIndexDayFile(Root() / "NKNJRA" / fs::relative(file, Root() / kind));
            ASSERT_TRUE(cards.has_value()) << file;
            IndexDayCursor cursor(*cards);
            const auto lines = ReadIndexDayFile(file);
            ASSERT_TRUE(lines.has_value()) << file;
            for (const std::string& line : *lines) {
                SCOPED_TRACE(file.string() + " " + line.substr(0, 12));
                ++races;
                // Fixed slices are compared with the card: 0-22 (key to distance), 24-45 and
                // 172-686. Position 23, the going, is checked on its own, because steeplechases
                // (track "3") lose it.
                ASSERT_EQ(line.size(), 688u);
                const IndexRecord rec(line);
                const std::string* card = cursor.Seek(rec.Key());
                ASSERT_TRUE(card) << "keys ascending, every race has a card";
                const IndexRecord nkn(*card);
                EXPECT_EQ(line.substr(0, 23), card->substr(0, 23)) << "key to distance";
                // A going announcement leaves steeplechase races without a going.
                EXPECT_EQ(rec.Going(), rec.Track() == "3" ? "0" : nkn.Going());
                EXPECT_EQ(line.substr(24, 22), card->substr(24, 22)) << "east/west, name, grade";
                EXPECT_EQ(line.substr(172, 515), card->substr(172, 515)) << "refunds and payouts";
                EXPECT_GE(rec.MiningDataType(), 1);
                ASSERT_GT(rec.RunnerCount(), 0);
                for (int r = 1; r <= rec.RunnerCount(); ++r) {
                    const IndexRunner runner = rec.Runner(r);
                    EXPECT_GE(runner.index, 40);
                    EXPECT_LE(runner.index, 90);
                    if (r > 1) {
                        EXPECT_LT(runner.index, rec.Runner(r - 1).index);
                    }
                    // Every mining runner must be a horse of the card, with the same finish as the
                    // card gives it.
                    const int rank = nkn.RankOfHorse(runner.horse);
                    ASSERT_GT(rank, 0) << "horse " << runner.horse;
                    EXPECT_EQ(runner.finish, nkn.Runner(rank).finish) << "horse " << runner.horse;
                }
            }
        }
    }
    EXPECT_GT(races, 30);

    // The writer works on the generated folder itself; only its log goes to a separate folder.
    test::TempDir other;
    TErrorLog log{other / "logs", nullptr};
    int notNewer = 0;
    {
        TFilesJV writer(Root(), &log);
        // Files whose first record the writer does not open are skipped. Each record must be
        // either OK or not newer, and the not-newer ones are counted. RA files also write the
        // east/west data, then each file is sorted and closed, in that order.
        auto feed = [&](const fs::path& file) {
            const std::vector<std::string> records = SplitLines(*ReadFileBytes(file));
            if (records.empty()) return;
            const int opened = writer.OpenFiles(records.front());
            if (opened == kWorkKindNotWanted) return; // odds and payout records of the tables
            ASSERT_EQ(opened, kWorkOk) << file;
            for (const std::string& rec : records) {
                const int r = writer.ReflectRecord(rec);
                if (r == kWorkNotNewer) {
                    ++notNewer;
                } else {
                    ASSERT_EQ(r, kWorkOk) << file << " " << rec.substr(0, 27);
                }
            }
            if (records.front().starts_with("RA")) {
                ASSERT_EQ(writer.WriteTozaiKubun(), kWorkOk);
            }
            ASSERT_EQ(writer.SortFiles(), kWorkOk);
            ASSERT_EQ(writer.CloseFiles(), kWorkOk);
        };
        // Stored mining files go first, then race cards, then the two real-time folders.
        for (const char* dir : {"stored/MING", "stored/RACE", "realtime/0B13", "realtime/0B17"})
            for (const fs::path& file : FilesBelow(Root() / "link" / "jv" / dir))
                feed(file);
    }
    EXPECT_EQ(notNewer, 2 * races) << "every mining record of every race, stored and just before the race";
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    // Only the mining files snapshotted above are compared; the writer must have left each one
    // unchanged.
    for (const auto& [file, bytes] : before)
        EXPECT_TRUE(*ReadFileBytes(file) == bytes) << file;
}
