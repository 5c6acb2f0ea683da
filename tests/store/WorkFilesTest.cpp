#include "store/WorkFiles.h"
#include "store/TFilesJV.h"
#include "store/TFilesNV.h"

#include "frame/TErrorLog.h"
#include "index/IndexRecord.h"
#include "platform/FileIo.h"
#include "support/FaultFileSystem.h"
#include "support/LinkRecordFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

namespace {

const LinkRace kR1{"20261212", "05", 1};
const LinkRace kR2{"20261212", "05", 2};
const LinkRace kR12{"20261212", "05", 12};

// Runs one group of records through the normal (or NKN) entry points as the fetch loop does.
int Group(TFilesJV& w, const std::vector<std::string>& records, bool nkn = false, bool sort = false) {
    int r = nkn ? w.OpenFilesNKN(records.front() + "\r\n") : w.OpenFiles(records.front() + "\r\n");
    if (r != 0) return r;
    int last = 0;
    for (const std::string& rec : records) {
        const int x = nkn ? w.ReflectRecordNKN(rec + "\r\n") : w.ReflectRecord(rec + "\r\n");
        if (x != 0) last = x;
    }
    if (records.front().starts_with("RA")) w.WriteTozaiKubun();
    if (sort) nkn ? w.SortFilesNKN() : w.SortFiles();
    const int c = nkn ? w.CloseFilesNKN() : w.CloseFiles();
    return last != 0 ? last : c;
}

std::vector<std::string> Lines(const fs::path& file) {
    return SplitLines(ReadFile(file));
}

std::string DayFile(const TempDir& dir, const char* kind) {
    return (dir / (std::string(kind) + "/2026/1212.DAT")).string();
}

} // namespace

// The data-mining kinds: created only by their own mining records, completed by race, runner,
// payout and going records, kept newest-first by data kind.
TEST(WorkFilesJV, MiningDayFilesFromLinkRecords) {
    TempDir dir;
    TErrorLog log(dir / "logs", nullptr);
    TFilesJV w(dir.Path(), &log);

    // A race record for a day without mining files creates nothing.
    EXPECT_EQ(w.OpenFiles(MakeLinkRA(kR1)), kWorkNoFile);
    EXPECT_EQ(w.CloseFiles(), 0);
    EXPECT_FALSE(Exists(DayFile(dir, "MINTIM")));

    // Mining records of race 12 then race 1: each kind its own file, sorted in real-time mode.
    EXPECT_EQ(Group(w,
                    {MakeLinkDM(kR12, '2', {{1, 13500}, {2, 13456}, {3, 13600}}),
                     MakeLinkDM(kR1, '2', {{1, 13500}, {2, 13600}, {3, 13456}, {4, 13700}, {5, 13800}})},
                    false, true),
              0);
    EXPECT_EQ(Group(w, {MakeLinkTM(kR1, '2', {{1, 500}, {2, 900}, {3, 100}, {4, 300}, {5, 200}})}), 0);
    ASSERT_EQ(Lines(DayFile(dir, "MINOPP")).size(), 1u);
    auto tim = Lines(DayFile(dir, "MINTIM"));
    ASSERT_EQ(tim.size(), 2u);
    EXPECT_EQ(tim[0].substr(0, 12), "202612120501");
    EXPECT_EQ(tim[1].substr(0, 12), "202612120512");
    EXPECT_EQ(ReadFile(DayFile(dir, "MINTIM")).size(), 2u * 690u);

    // Card, results, payouts and going reach both files; a race without a mining record is skipped.
    RaceCard card;
    card.name = "ARIMAKINEN";
    EXPECT_EQ(Group(w, {MakeLinkRA(kR1, card), MakeLinkRA(kR2, card)}), kWorkKindNotWanted);
    EXPECT_EQ(Group(w, {MakeLinkSE(kR1, 3, 1), MakeLinkSE(kR1, 2, 0), MakeLinkSE(kR1, 7, 2), MakeLinkSE(kR1, 1, 2)}),
              0);
    EXPECT_EQ(Group(w, {MakeLinkHR(kR1, {{1, 0, "03", 340}, {1, 1, "01", 350}, {8, 0, "030104", 12340}})}), 0);
    EXPECT_EQ(Group(w, {MakeLinkWE(kR1, '1', 3, 4)}), 0);
    for (const char* kind : {"MINTIM", "MINOPP"}) {
        SCOPED_TRACE(kind);
        auto lines = Lines(DayFile(dir, kind));
        const IndexRecord rec(lines[0]);
        ASSERT_EQ(lines[0].size(), 688u);
        EXPECT_EQ(rec.StartTime(), "1540");
        EXPECT_EQ(rec.Runners(), 16);
        EXPECT_EQ(rec.Track(), "1");
        EXPECT_EQ(rec.Distance(), 2000);
        EXPECT_EQ(rec.Going(), "3") << "the going record's turf going";
        EXPECT_EQ(rec.EastWest(), "1");
        EXPECT_EQ(rec.RaceName(), "ARIMAKINEN          ");
        EXPECT_EQ(rec.Grade(), "A");
        EXPECT_EQ(rec.Runner(rec.RankOfHorse(3)).finish, 1);
        EXPECT_EQ(rec.Runner(rec.RankOfHorse(1)).finish, 2);
        EXPECT_EQ(rec.Runner(rec.RankOfHorse(2)).finish, 0) << "not run yet";
        EXPECT_EQ(rec.Payout(1, 0).payout, 340);
        EXPECT_EQ(rec.Payout(1, 1).combination, "01");
        EXPECT_EQ(rec.Payout(8, 0).combination, "030104");
        EXPECT_EQ(rec.MiningDataType(), 2);
    }
    EXPECT_EQ(IndexRecord(Lines(DayFile(dir, "MINTIM"))[0]).Runner(1).horse, 3) << "fastest first";
    EXPECT_EQ(IndexRecord(Lines(DayFile(dir, "MINOPP"))[0]).Runner(1).horse, 2) << "highest score first";

    // Mining data of the same kind is not newer; a later kind re-ranks, finishing positions stay
    // with their horses.
    const std::string before = ReadFile(DayFile(dir, "MINTIM"));
    EXPECT_EQ(Group(w, {MakeLinkDM(kR1, '2', {{1, 13000}, {2, 13600}, {3, 13456}, {4, 13700}, {5, 13800}})}),
              kWorkNotNewer);
    EXPECT_EQ(ReadFile(DayFile(dir, "MINTIM")), before);
    EXPECT_EQ(Group(w, {MakeLinkDM(kR1, '3', {{1, 13000}, {2, 13600}, {3, 13456}, {4, 13700}, {5, 13800}})}), 0);
    const std::string nowLine = Lines(DayFile(dir, "MINTIM"))[0];
    const IndexRecord now(nowLine);
    EXPECT_EQ(now.Runner(1).horse, 1);
    EXPECT_EQ(now.Runner(1).finish, 2);
    EXPECT_EQ(now.Runner(now.RankOfHorse(3)).finish, 1);
    EXPECT_EQ(now.MiningDataType(), 3);
    EXPECT_EQ(now.Runners(), 16) << "the card stays";
    EXPECT_EQ(w.WrittenDayFiles(), (std::vector<std::string>{"MINTIM/2026/1212.DAT", "MINOPP/2026/1212.DAT"}));
}

// The manual-entry card: every record kind creates races; field rules of the single records.
TEST(WorkFilesJV, NknCardsAndFieldRules) {
    TempDir dir;
    TFilesJV w(dir.Path(), nullptr);
    RaceCard jump;
    jump.trackCode = 52; // steeplechase
    EXPECT_EQ(Group(w, {MakeLinkSE(kR12, 7, 3)}, true, true), 0);
    EXPECT_EQ(Group(w, {MakeLinkRA(kR1), MakeLinkRA(kR12, jump)}, true, true), 0);
    auto lines = Lines(DayFile(dir, "NKNJRA"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 687u);
    EXPECT_EQ(lines[0].substr(0, 12), "202612120501") << "sorted";
    EXPECT_EQ(IndexRecord(lines[1]).Track(), "3");

    // Manual entry has typed horses into race 1: horse 7 at rank 1, horse 2 at rank 2.
    std::string typed = lines[0];
    SetField(typed, 47, 14, "07080002075000");
    WriteFile(DayFile(dir, "NKNJRA"), typed + "\r\n" + lines[1] + "\r\n");

    // Runner records: a finish, not run yet ("00"), a horse without an entry, a horse number 0.
    EXPECT_EQ(
        Group(w, {MakeLinkSE(kR1, 7, 4), MakeLinkSE(kR1, 2, 0), MakeLinkSE(kR1, 9, 1), MakeLinkSE(kR1, 0, 1)}, true),
        0);
    // Payouts: two win slots over three stored ones keep the third; a blank quinella slot keeps its own.
    std::string stored = Lines(DayFile(dir, "NKNJRA"))[0];
    SetField(stored, 191 + 22, 11, "05000000990");
    SetField(stored, 345 + 13, 13, "0507000001230");
    WriteFile(DayFile(dir, "NKNJRA"), stored + "\r\n" + lines[1] + "\r\n");
    std::string hr =
        MakeLinkHR(kR1, {{1, 0, "07", 560}, {1, 1, "02", 570}, {4, 0, "0207", 2340}}, "000000000100000000");
    SetField(hr, 246 + 16, 4, "    ");
    EXPECT_EQ(Group(w, {hr}, true), 0);
    // Going: change kind 2 (weather only) changes nothing, kind 3 changes turf races; the
    // steeplechase race gets 0.
    EXPECT_EQ(Group(w, {MakeLinkWE({"20261212", "05", 0}, '2', 4, 4)}, true), 0);
    EXPECT_EQ(IndexRecord(Lines(DayFile(dir, "NKNJRA"))[0]).Going(), "1");
    EXPECT_EQ(Group(w, {MakeLinkWE({"20261212", "05", 0}, '3', 2, 4)}, true), 0);

    lines = Lines(DayFile(dir, "NKNJRA"));
    const IndexRecord r1(lines[0]), r12(lines[1]);
    EXPECT_EQ(r1.Runner(1).horse, 7);
    EXPECT_EQ(r1.Runner(1).index, 80);
    EXPECT_EQ(r1.Runner(1).finish, 4);
    EXPECT_EQ(r1.Runner(2).finish, 0);
    EXPECT_EQ(r1.RunnerCount(), 2);
    EXPECT_EQ(r1.Payout(1, 0).combination, "07");
    EXPECT_EQ(r1.Payout(1, 2).combination, "05") << "third win slot kept";
    EXPECT_EQ(r1.Payout(1, 2).payout, 990);
    EXPECT_EQ(r1.Payout(4, 0).payout, 2340);
    EXPECT_EQ(r1.Payout(4, 1).combination, "0507") << "blank slot kept";
    EXPECT_TRUE(r1.IsRefunded(10));
    EXPECT_FALSE(r1.IsRefunded(9));
    EXPECT_EQ(r1.Going(), "2");
    EXPECT_EQ(r12.Going(), "0");
    EXPECT_EQ(r12.Runner(1).horse, 0) << "no entries typed, runner record of horse 7 changes nothing";
}

// A payout record with every block filled to its last slot: both writers copy each slot to its
// place in the work record (positions written out: 191 win, 224 place, 279 bracket quinella, 345
// quinella, 384 wide, 475 exacta, 553 trio, 598 trifecta; combination and a 9-digit payout each),
// the refund flags of horses 1-18 to 173-190, and leave the reserved block 312-344 alone.
TEST(WorkFiles, PayoutRecordFillsEverySlotUpToTheLast) {
    struct Block {
        int type, slots;
        size_t combo, workPos;
    };
    const Block blocks[] = {{1, 3, 2, 191}, {2, 5, 2, 224}, {3, 3, 2, 279}, {4, 3, 4, 345},
                            {5, 7, 4, 384}, {6, 6, 4, 475}, {7, 3, 6, 553}, {8, 6, 6, 598}};
    auto combo = [](const Block& b, int slot) { return ZeroPad(b.type * 10 + slot + 1, b.combo); };
    auto yen = [](const Block& b, int slot) { return int64_t{b.type} * 100000 + slot * 100 + 7; };
    std::vector<PayoutEntry> entries;
    for (const Block& b : blocks)
        for (int i = 0; i < b.slots; ++i)
            entries.push_back({b.type, i, combo(b, i), yen(b, i)});
    const std::string refunds = "100000000000000001"; // horses 1 and 18

    TempDir dir;
    TFilesJV jv(dir.Path(), nullptr);
    ASSERT_EQ(Group(jv, {MakeLinkHR(kR1, entries, refunds)}, true), 0);
    TFilesNV nv(dir.Path(), nullptr);
    const LinkRace oi{"20261212", "44", 1};
    ASSERT_EQ(nv.OpenFiles(MakeLinkHR(oi, entries, refunds)), 0);
    ASSERT_EQ(nv.ReflectRecord(MakeLinkHR(oi, entries, refunds)), 0);
    ASSERT_EQ(nv.CloseFiles(), 0);
    for (const char* kind : {"NKNJRA", "NKNNAN"}) {
        SCOPED_TRACE(kind);
        const auto lines = Lines(DayFile(dir, kind));
        ASSERT_EQ(lines.size(), 1u);
        const std::string& work = lines[0];
        ASSERT_EQ(work.size(), 687u);
        EXPECT_EQ(work.substr(173 - 1, 18), refunds);
        EXPECT_EQ(work.substr(312 - 1, 33), std::string(33, '0'));
        for (const Block& b : blocks)
            for (int i = 0; i < b.slots; ++i) {
                const size_t at = b.workPos + static_cast<size_t>(i) * (b.combo + 9);
                EXPECT_EQ(work.substr(at - 1, b.combo + 9), combo(b, i) + ZeroPad(yen(b, i), 9))
                    << "bet type " << b.type << " slot " << i + 1;
            }
    }
}

TEST(WorkFilesJV, EastWestByTheDaysRacecourses) {
    struct Case {
        const char* course;
        std::vector<std::string> day;
        char code;
    };
    const Case cases[] = {
        {"07", {"07", "09"}, '3'}, {"07", {"07"}, '2'},       {"10", {"08", "10"}, '3'}, {"10", {"10", "02"}, '2'},
        {"04", {"04", "06"}, '3'}, {"03", {"03", "09"}, '1'}, {"01", {"01"}, '3'},       {"05", {"05", "08"}, '1'},
        {"09", {"09"}, '2'},       {"44", {"44"}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EastWestCode(c.course, c.day), c.code) << c.course;

    // Through the writer: 中京 with 阪神 the same day is local; a code already set stays.
    TempDir dir;
    TErrorLog log(dir / "logs", nullptr);
    TFilesJV w(dir.Path(), &log);
    EXPECT_EQ(Group(w, {MakeLinkRA({"20261212", "07", 1}), MakeLinkRA({"20261212", "09", 1})}, true, true), 0);
    auto lines = Lines(DayFile(dir, "NKNJRA"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(IndexRecord(lines[0]).EastWest(), "3");
    EXPECT_EQ(IndexRecord(lines[1]).EastWest(), "2");
    EXPECT_EQ(Group(w, {MakeLinkRA({"20261212", "07", 2})}, true, true), 0);
    lines = Lines(DayFile(dir, "NKNJRA"));
    EXPECT_EQ(IndexRecord(lines[0]).EastWest(), "3");
    EXPECT_EQ(IndexRecord(lines[1]).EastWest(), "2")
        << "中京 without 京都 or 阪神 in its group; the codes set before stay";
}

// Bad input never writes a work file: -900, logged with its first 19 bytes, the day file as it was.
TEST(WorkFilesJV, BadRecordsAreRefusedAndLogged) {
    TempDir dir;
    TErrorLog log(dir / "logs", nullptr);
    TFilesJV w(dir.Path(), &log);
    ASSERT_EQ(Group(w, {MakeLinkRA(kR1)}, true), 0);
    const std::string before = ReadFile(DayFile(dir, "NKNJRA"));

    std::string shortRa = MakeLinkRA(kR2).substr(0, 900);
    std::string control = MakeLinkRA(kR2);
    control[600] = '\x01';
    std::string badDate = MakeLinkRA({"20260230", "05", 2});
    for (const std::string& bad : {shortRa, control, badDate}) {
        SCOPED_TRACE(bad.substr(0, 27));
        ASSERT_EQ(w.OpenFilesNKN(MakeLinkRA(kR1)), 0);
        const size_t logged = log.Lines().size();
        EXPECT_EQ(w.ReflectRecordNKN(bad), kWorkFailed);
        EXPECT_EQ(w.CloseFilesNKN(), 0);
        EXPECT_EQ(ReadFile(DayFile(dir, "NKNJRA")), before);
        ASSERT_GT(log.Lines().size(), logged);
        bool detail = false;
        for (size_t i = logged; i < log.Lines().size(); ++i)
            detail = detail || log.Lines()[i].find(bad.substr(0, 19)) != std::string::npos;
        EXPECT_TRUE(detail) << "the first 19 bytes are in the log";
        EXPECT_TRUE(log.ErrorOccurred());
    }
    // A race abroad (racecourse code with letters) has no place in a work file: skipped, not an error.
    std::string abroad = MakeLinkRA({"20261212", "A6", 9});
    ASSERT_EQ(w.OpenFilesNKN(abroad), 0);
    EXPECT_EQ(w.ReflectRecordNKN(abroad), kWorkKindNotWanted);
    EXPECT_EQ(w.CloseFilesNKN(), 0);
    EXPECT_EQ(ReadFile(DayFile(dir, "NKNJRA")), before);
    // A bad first record of a group opens nothing.
    EXPECT_EQ(w.OpenFilesNKN(badDate), kWorkFailed);
    EXPECT_EQ(w.OpenFilesNKN(LinkHead("O1", '4', kR1, 960)), kWorkKindNotWanted);
    EXPECT_EQ(w.OpenFilesNKN(MakeLinkDM(kR1, '2', {{1, 13456}})), kWorkKindNotWanted);
    EXPECT_FALSE(Exists(dir / "NKNJRA/2026/0230.DAT"));
}

// A day file whose last line was torn by a crash of another writer: read up to its last whole
// record, reported, never continued with a record glued to the torn bytes.
TEST(WorkFilesJV, TornLastLineIsDroppedAndReported) {
    TempDir dir;
    TErrorLog log(dir / "logs", nullptr);
    {
        TFilesJV w(dir.Path(), &log);
        ASSERT_EQ(Group(w, {MakeLinkRA(kR1), MakeLinkRA(kR2)}, true), 0);
    }
    const std::string whole = ReadFile(DayFile(dir, "NKNJRA"));
    // A last record that lost only its line end is whole.
    WriteFile(DayFile(dir, "NKNJRA"), whole.substr(0, whole.size() - 1));
    {
        TFilesJV w(dir.Path(), &log);
        ASSERT_EQ(Group(w, {MakeLinkSE(kR2, 1, 1)}, true), 0);
        EXPECT_TRUE(w.TornDayFiles().empty());
    }
    EXPECT_EQ(ReadFile(DayFile(dir, "NKNJRA")), whole);
    WriteFile(DayFile(dir, "NKNJRA"), whole + whole.substr(0, 300));
    TFilesJV w(dir.Path(), &log);
    ASSERT_EQ(Group(w, {MakeLinkRA(kR12)}, true, true), 0);
    auto lines = Lines(DayFile(dir, "NKNJRA"));
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines)
        EXPECT_EQ(l.size(), 687u);
    EXPECT_EQ(lines[2].substr(0, 12), "202612120512");
    EXPECT_EQ(w.TornDayFiles(), std::vector<std::string>{"NKNJRA/2026/1212.DAT"});
    bool reported = false;
    for (const std::string& l : log.Lines())
        reported = reported || l.find("NKNJRA/2026/1212.DAT") != std::string::npos;
    EXPECT_TRUE(reported);
}

// A group applied to a stored day file (in-place updates, an appended race, the sort): a failure
// at any file call leaves the old file or the new one, never a mix, and is reported.
TEST(WorkFilesJV, DayFileIsOldOrNewAtEveryFailingStep) {
    TempDir seed;
    {
        TFilesJV w(seed.Path(), nullptr);
        ASSERT_EQ(Group(w, {MakeLinkRA(kR2), MakeLinkRA(kR12)}, true), 0);
    }
    const std::string oldFile = ReadFile(DayFile(seed, "NKNJRA"));
    const std::vector<std::string> group = {MakeLinkSE(kR12, 3, 1), MakeLinkSE(kR1, 4, 2)};
    {
        TFilesJV w(seed.Path(), nullptr);
        ASSERT_EQ(Group(w, group, true, true), 0);
    }
    const std::string newFile = ReadFile(DayFile(seed, "NKNJRA"));
    ASSERT_EQ(SplitLines(newFile).size(), 3u);
    EXPECT_EQ(SplitLines(newFile)[0].substr(0, 12), "202612120501");
    for (Fault fault : {Fault::Error, Fault::ShortWrite, Fault::DiskFull, Fault::Crash}) {
        for (int step = 1;; ++step) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(step));
            TempDir dir;
            WriteFile(DayFile(dir, "NKNJRA"), oldFile);
            TErrorLog log(dir / "logs", nullptr);
            FaultFileSystem files;
            files.FailAt(step, fault);
            int result = 0;
            {
                ScopedFileSystem use(files);
                TFilesJV w(dir.Path(), &log);
                result = Group(w, group, true, true);
            }
            const std::string now = ReadFile(DayFile(dir, "NKNJRA"));
            if (result == 0) {
                EXPECT_EQ(now, newFile) << files.TraceText();
            } else {
                EXPECT_EQ(now, oldFile) << files.TraceText();
                EXPECT_TRUE(log.ErrorOccurred());
            }
            if (!files.Fired()) break;
        }
    }
}

// The NAR writer: southern-Kanto racecourses only, every race record carries "4".
TEST(WorkFilesNV, MinamiKantoDayFiles) {
    TempDir dir;
    TFilesNV w(dir.Path(), nullptr);
    const LinkRace other{"20261212", "30", 1}, funabashi{"20261212", "43", 1}, kawasaki{"20261212", "45", 3};
    EXPECT_EQ(w.OpenFiles(MakeLinkRA(other)), 0);
    EXPECT_EQ(w.ReflectRecord(MakeLinkRA(other)), 0);
    EXPECT_EQ(w.CloseFiles(), 0);
    EXPECT_FALSE(Exists(DayFile(dir, "NKNNAN")));

    // A going record while no file is open changes nothing.
    EXPECT_EQ(w.ReflectRecord(MakeLinkWE({"20261212", "43", 0}, '1', 0, 3)), 0);
    EXPECT_FALSE(Exists(DayFile(dir, "NKNNAN")));

    // A runner record as the day's first record creates the file and the race.
    EXPECT_EQ(w.OpenFiles(MakeLinkSE(kawasaki, 2, 1)), 0);
    EXPECT_EQ(w.ReflectRecord(MakeLinkSE(kawasaki, 2, 1)), 0);
    EXPECT_EQ(w.SortFiles(), 0);
    EXPECT_EQ(w.CloseFiles(), 0);
    ASSERT_EQ(Lines(DayFile(dir, "NKNNAN")).size(), 1u);

    RaceCard dirt;
    dirt.trackCode = 24;
    EXPECT_EQ(w.OpenFiles(MakeLinkRA(kawasaki, dirt)), 0);
    EXPECT_EQ(w.ReflectRecord(MakeLinkRA(kawasaki, dirt)), 0);
    EXPECT_EQ(w.ReflectRecord(MakeLinkRA(funabashi, dirt)), 0);
    EXPECT_EQ(w.ReflectRecord(MakeLinkWE({"20261212", "43", 0}, '1', 0, 3)), 0);
    EXPECT_EQ(w.SortFiles(), 0);
    EXPECT_EQ(w.CloseFiles(), 0);
    auto lines = Lines(DayFile(dir, "NKNNAN"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 12), "202612124301");
    for (const std::string& l : lines)
        EXPECT_EQ(IndexRecord(l).EastWest(), "4");
    EXPECT_EQ(IndexRecord(lines[0]).Going(), "3") << "the going record's dirt going";
    EXPECT_EQ(IndexRecord(lines[1]).Going(), "2") << "the race record's dirt going";
    EXPECT_EQ(w.WrittenDayFiles(), std::vector<std::string>{"NKNNAN/2026/1212.DAT"});
}
