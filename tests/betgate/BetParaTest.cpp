// Host records to service records, their parsing for the confirmation, and point counting.
#include "BetPara.h"
#include "BetgateTestSupport.h"
#include "Clock.h"

#include <gtest/gtest.h>

using namespace betgate;
using betgate::test::HostRecord;

namespace {

// Every test starts with the clock set in 2024. The converter takes the day-of-week code from the
// clock's year together with the record's month and day.
class BetParaTest : public ::testing::Test {
protected:
    void SetUp() override { SetClockForTesting(LocalTime{2024, 5, 10, 9, 30, 0}); }
    void TearDown() override { SetClockForTesting(std::nullopt); }

    // The index becomes the record's serial number: the parsing test passes 17 and reads 17 back
    // from GetRenban.
    static std::string Convert(const std::string& record, int index = 0) {
        std::string out;
        EXPECT_EQ(ConvertBetPara(index, record, out), kResultOk) << record;
        return out;
    }
    // Points converts the record, parses the service record again, and returns how many
    // combinations the bet covers.
    static int Points(const std::string& record) {
        TBetPara para;
        EXPECT_EQ(para.SetBetPara(Convert(record)), kResultOk);
        return para.CountKaimeKensu();
    }
};

TEST_F(BetParaTest, WinBetOfTheThirdRecordOnASunday) {
    const std::string record = HostRecord("05", "12", "05", "11", '0', '1', {5});
    // The 72 characters are "0", month, day, racecourse, race, form, type, three 18-character
    // horse masks, five-digit units, "0" and the multi flag.
    ASSERT_EQ(record.size(), 72u);
    EXPECT_EQ(record, "0051205110"
                      "1"
                      "000010000000000000" +
                          std::string(36, '0') +
                          "00001"
                          "00");
    // 12 May 2024 is a Sunday, and the 28-character result carries "1" at position 7; the next
    // test shows a Monday gives "2".
    EXPECT_EQ(Convert(record, 2), "100025B101080000000000000001");
}

TEST_F(BetParaTest, DayOfWeekCodeFollowsTheClocksYear) {
    SetClockForTesting(LocalTime{2025, 1, 1, 0, 0, 0});
    // 12 May 2025 is a Monday.
    EXPECT_EQ(Convert(HostRecord("05", "12", "05", "11", '0', '1', {5})).substr(7, 1), "2");
}

TEST_F(BetParaTest, UnitsAreLowerCaseHex) {
    // The last four characters are the units in lower-case hex: 255 becomes "00ff" and 10 becomes
    // "000a".
    EXPECT_EQ(Convert(HostRecord("05", "12", "05", "11", '0', '1', {5}, {}, {}, 255)).substr(24), "00ff");
    EXPECT_EQ(Convert(HostRecord("05", "12", "05", "11", '0', '1', {5}, {}, {}, 10)).substr(24), "000a");
}

TEST_F(BetParaTest, RacecoursesAboveTenTakeTheirSuffix) {
    std::string out;
    // Racecourse 44 is refused and leaves out empty. Racecourse 48 gives a 30-character record
    // with "0" at position 5 and "26" at the end, and racecourse 10 gives "AC" at position 5.
    EXPECT_EQ(ConvertBetPara(0, HostRecord("05", "12", "44", "01", '0', '1', {1}), out), kResultRefused);
    EXPECT_EQ(out, "");
    out = Convert(HostRecord("05", "12", "48", "01", '0', '1', {1}));
    ASSERT_EQ(out.size(), 30u);
    EXPECT_EQ(out.substr(5, 1), "0");
    EXPECT_EQ(out.substr(28), "26");
    EXPECT_EQ(Convert(HostRecord("05", "12", "10", "12", '0', '1', {1})).substr(5, 2), "AC");
}

TEST_F(BetParaTest, MalformedRecordsAreRefused) {
    const std::string good = HostRecord("05", "12", "05", "11", '0', '1', {5});
    struct Case {
        const char* what;
        std::string record;
    } cases[] = {
        {"71 characters", good.substr(0, 71)},
        {"73 characters", good + "0"},
        {"month not a number", good.substr(0, 1) + "0a" + good.substr(3)},
        {"30 February", HostRecord("02", "30", "05", "11", '0', '1', {5})},
        {"racecourse not a number", HostRecord("05", "12", "0x", "11", '0', '1', {5})},
        {"racecourse 00", HostRecord("05", "12", "00", "11", '0', '1', {5})},
        {"race 13", HostRecord("05", "12", "05", "13", '0', '1', {5})},
        {"race 00", HostRecord("05", "12", "05", "00", '0', '1', {5})},
        {"no units", HostRecord("05", "12", "05", "11", '0', '1', {5}, {}, {}, 0)},
        {"units above 65535", HostRecord("05", "12", "05", "11", '0', '1', {5}, {}, {}, 65536)},
        {"bet type 9", HostRecord("05", "12", "05", "11", '0', '9', {5})},
        {"mask with a 2", good.substr(0, 20) + "2" + good.substr(21)},
    };
    for (const Case& c : cases) {
        // out starts as "x" to show that a refusal clears it rather than leaving it untouched.
        std::string out = "x";
        EXPECT_EQ(ConvertBetPara(0, c.record, out), kResultRefused) << c.what;
        EXPECT_EQ(out, "") << c.what;
    }
    std::string out;
    // An empty host record is not an error: it converts to the one-character record "0".
    EXPECT_EQ(ConvertBetPara(0, "", out), kResultOk);
    EXPECT_EQ(out, "0");
}

TEST_F(BetParaTest, FormAndMultiFlagGiveTheServiceForm) {
    // Position 2 of the result is the service form: host forms 0, 1 and 2 give 0, 4 and 3, and
    // form 3 gives 1, or 2 with the multi flag set.
    auto hoshiki3 = [](char form, char multi) {
        return Convert(HostRecord("05", "12", "05", "11", form, '6', {2}, {}, {5, 7}, 1, multi)).substr(2, 1);
    };
    EXPECT_EQ(hoshiki3('0', '0'), "0");
    EXPECT_EQ(hoshiki3('1', '0'), "4");
    EXPECT_EQ(hoshiki3('2', '0'), "3");
    EXPECT_EQ(hoshiki3('3', '0'), "1");
    EXPECT_EQ(hoshiki3('3', '1'), "2");
    // The multi flag is the last bit of the selections.
    EXPECT_EQ(Convert(HostRecord("05", "12", "05", "11", '3', '6', {2}, {}, {5, 7}, 1, '1')).substr(10, 14),
              "4000000000A001");
}

TEST_F(BetParaTest, ParsedRecordGivesBackTheBet) {
    TBetPara para;
    ASSERT_EQ(para.SetBetPara(Convert(HostRecord("05", "12", "05", "11", '3', '6', {2}, {}, {5, 7}, 3, '1'), 17)),
              kResultOk);
    EXPECT_EQ(para.GetStatusCode(), "1");
    EXPECT_EQ(para.GetStatusCaption(), "正常");
    EXPECT_EQ(para.GetRenban(), 17);
    EXPECT_EQ(para.GetJoCode(), "05");
    EXPECT_EQ(para.GetRaceNo(), 11);
    EXPECT_EQ(para.GetYobiCode(), "1");
    // Three units give 300, so the amount is 100 per unit. The multi wheel from 2 to 5,7 covers
    // 2>5, 2>7, 5>2 and 7>2, which is 4 points.
    EXPECT_EQ(para.GetKingaku(), 300);
    EXPECT_EQ(para.GetFocusCaption(), "2>5,7");
    EXPECT_EQ(para.CountKaimeKensu(), 4);
    EXPECT_EQ(para.GetFocusString().size(), 54u);
    // A record one character short (27) and one whose units are not hex are both refused.
    EXPECT_EQ(para.SetBetPara("100025B10108000000000000000"), kResultRefused);
    EXPECT_EQ(para.SetBetPara("100025B1010800000000000000zz"), kResultRefused);
}

TEST_F(BetParaTest, FocusCaptionSeparators) {
    TBetPara para;
    // Each SetBetPara call replaces the previous bet in the same object, so one TBetPara is
    // reused. A single horse prints alone, a formation joins groups with "-", and a box is one
    // comma list.
    para.SetBetPara(Convert(HostRecord("05", "12", "05", "11", '0', '1', {5})));
    EXPECT_EQ(para.GetFocusCaption(), "5");
    para.SetBetPara(Convert(HostRecord("05", "12", "05", "11", '1', '7', {1}, {2, 3}, {4, 5})));
    EXPECT_EQ(para.GetFocusCaption(), "1-2,3-4,5");
    para.SetBetPara(Convert(HostRecord("05", "12", "05", "11", '2', '4', {1, 2, 3})));
    EXPECT_EQ(para.GetFocusCaption(), "1,2,3");
}

TEST_F(BetParaTest, PointsOfEachForm) {
    struct Case {
        const char* what;
        std::string record;
        int points;
    } cases[] = {
        {"single", HostRecord("05", "12", "05", "11", '0', '8', {1}, {2}, {3}), 1},
        {"3連単 box 1,2,3", HostRecord("05", "12", "05", "11", '2', '8', {1, 2, 3}), 6},
        {"3連複 box 1,2,3", HostRecord("05", "12", "05", "11", '2', '7', {1, 2, 3}), 1},
        {"馬単 wheel multi 2 to 5,7", HostRecord("05", "12", "05", "11", '3', '6', {2}, {}, {5, 7}, 1, '1'), 4},
        {"馬単 wheel 2 to 5,7", HostRecord("05", "12", "05", "11", '3', '6', {2}, {}, {5, 7}), 2},
        {"馬連 box of 4", HostRecord("05", "12", "05", "11", '2', '4', {1, 2, 3, 4}), 6},
        {"ワイド wheel 1 to 2,3,4", HostRecord("05", "12", "05", "11", '3', '5', {1}, {}, {2, 3, 4}), 3},
        {"馬連 formation 1,2 x 2,3", HostRecord("05", "12", "05", "11", '1', '4', {1, 2}, {2, 3}), 3},
        {"馬単 formation 1,2 x 1,2", HostRecord("05", "12", "05", "11", '1', '6', {1, 2}, {1, 2}), 2},
        {"3連単 formation 1 x 2,3 x 2,3,4", HostRecord("05", "12", "05", "11", '1', '8', {1}, {2, 3}, {2, 3, 4}), 4},
        {"3連複 formation 1,2 x 1,2 x 3", HostRecord("05", "12", "05", "11", '1', '7', {1, 2}, {1, 2}, {3}), 1},
        {"3連複 axis 1 to 2,3,4", HostRecord("05", "12", "05", "11", '3', '7', {1}, {}, {2, 3, 4}), 3},
        {"3連複 axes 1 and 2,3 to 4,5", HostRecord("05", "12", "05", "11", '6', '7', {1}, {2, 3}, {4, 5}), 4},
        {"3連単 1st axis to 2,3,4", HostRecord("05", "12", "05", "11", '3', '8', {1}, {}, {2, 3, 4}), 6},
        {"3連単 2nd axis to 2,3", HostRecord("05", "12", "05", "11", '4', '8', {1}, {}, {2, 3}), 2},
        {"3連単 axis multi to 2,3", HostRecord("05", "12", "05", "11", '3', '8', {1}, {}, {2, 3}, 1, '1'), 6},
        {"3連単 1-2 axes multi 2 to 3,4", HostRecord("05", "12", "05", "11", '6', '8', {1}, {2}, {3, 4}, 1, '1'), 12},
        {"3連単 1-2 axes 2,3 to 4", HostRecord("05", "12", "05", "11", '6', '8', {1}, {2, 3}, {4}), 2},
        {"3連単 2-3 axes", HostRecord("05", "12", "05", "11", '8', '8', {1, 2}, {3}, {4, 5}), 4},
        {"枠連 box (not counted)", HostRecord("05", "12", "05", "11", '2', '3', {1, 2, 3}), 0},
    };
    // Some worked counts: a 3連単 box of 1,2,3 gives 3! = 6. A 馬連 formation 1,2 x 2,3 gives {1,2},
    // {1,3} and {2,3}, with 2-2 dropped. A 3連単 on axes 1-2 multi to 3,4 puts every order of
    // {1,2,3} and {1,2,4}, so 2 x 6 = 12. The 枠連 box is not counted and gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(Points(c.record), c.points) << c.what;
}

TEST_F(BetParaTest, Win5RecordsAndTheirPoints) {
    std::string core;
    const std::vector<std::vector<int>> legs = {{1, 5}, {3}, {2}, {7, 8}, {1}};
    // Each leg is an 18-character mask with a '1' for each chosen horse; the five legs make 90
    // characters, and "0012" adds 12 units after them.
    for (const auto& leg : legs) {
        std::string m(18, '0');
        for (int h : leg)
            m[h - 1] = '1';
        core += m;
    }
    core += "0012";
    std::string out;
    ASSERT_EQ(ConvertWin5Para(7, core, out), kResultOk);
    ASSERT_EQ(out.size(), 35u);
    // With index 7, the 35-character record starts "1007B1" and ends with the units in hex, where
    // 12 becomes "00000c".
    EXPECT_EQ(out.substr(0, 6), "1007B1");
    EXPECT_EQ(out.substr(29), "00000c");
    TWin5Para para;
    ASSERT_EQ(para.SetBetPara(out), kResultOk);
    EXPECT_EQ(para.GetFocusCaption(), "[1,5]-[3]-[2]-[7,8]-[1]");
    // The points multiply across the legs, 2 x 1 x 1 x 2 x 1 = 4; the amount, 12 units x 100 =
    // 1200, does not depend on the points.
    EXPECT_EQ(para.GetTensu(), 4);
    EXPECT_EQ(para.GetRenban(), 7);
    EXPECT_EQ(para.GetKingaku(), 1200);
    EXPECT_EQ(para.GetFocusString(), core.substr(0, 90));

    EXPECT_EQ(ConvertWin5Para(0, "0", out), kResultOk);
    EXPECT_EQ(out, "0");
    // As with the empty host record, "0" converts to "0", while an 89-character core and a
    // 34-character record are refused.
    EXPECT_EQ(ConvertWin5Para(0, core.substr(1), out), kResultRefused);
    EXPECT_EQ(para.SetBetPara(std::string(34, '0')), kResultRefused);
}

} // namespace
