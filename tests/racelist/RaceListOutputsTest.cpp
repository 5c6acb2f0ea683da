/*
 * Tests the race list outputs built from the fixture's stored days: the CSV lines and CP932 file,
 * defusing of cells a spreadsheet would run as formulas, column widths by mode, the
 * appearance-rate tables, and the hit report. Fixture tests store NKNJRA (or ABVJRA) index lines,
 * save patterns into the pattern folder, then Build() before calling the output function. Plain
 * TEST cases work only on values they construct themselves.
 */
#include "racelist/RaceListOutputs.h"

#include "RaceListFixture.h"
#include "platform/FileIo.h"

using namespace varnello;
using namespace varnello::test;

namespace {

class RaceListOutputsTest : public RaceListFixture {};

TEST_F(RaceListOutputsTest, CsvHasHeaderAndRaceRowsOfVisibleColumnsOnly) {
    // Twelve finished races give 12 data rows plus the header, which is the 13 lines asserted
    // below.
    std::vector<std::string> lines;
    for (int n = 1; n <= 12; ++n)
        lines.push_back(FinishedRace(n));
    StoreDay("NKNJRA", lines);
    SavePattern("sub/a", MarksPattern(1, 0, {{1}}));
    const RaceListResult r = Build();

    const std::vector<std::string> csv = RaceListCsvLines(r);
    ASSERT_EQ(csv.size(), 13u);
    // There are 18 rank columns. With six runners, ranks 7 to 18 become twelve unquoted empty
    // fields; the comma after them leads to the pattern column.
    const std::string ranks =
        ",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\",\"11\",\"12\",\"13\",\"14\",\"15\","
        "\"16\",\"17\",\"18\",";
    // column 0 always, then the shown columns (no runners, east/west, data kind or key columns)
    EXPECT_EQ(csv[0],
              "\"開催日\",\"場名\",\"R\",\"発走時刻\",\"コース\",\"馬場\"" + ranks + "\"一致ﾊﾟﾀｰﾝ(1)\",\"配当\"");
    EXPECT_EQ(csv[1],
              "\"2024/03/09\",\"東京\",\"1\",\"15:30\",\"芝1600\",\"良\",\"⑤82\",\"③75\",\"⑧70\",\"①60\",\"②55\","
              "\"④50\",,,,,,,,,,,,,\"sub\",\"" +
                  std::string(kRace1Payouts) + "\"");
    EXPECT_EQ(StripRankCellTags(RankCellHtml(12, 40)), "⑫40");

    // The file form is CP932 with CRLF line ends; its first line decodes back to the header line.
    const std::string file = RaceListCsvFile(r);
    EXPECT_EQ(Cp932ToUtf8(file.substr(0, file.find("\r\n"))), csv[0]);
    EXPECT_EQ(SplitLines(file).size(), 13u);
}

TEST_F(RaceListOutputsTest, CellsASpreadsheetWouldRunAsFormulasAreDefused) {
    // Cells starting with =, +, -, @, tab or CR get a leading apostrophe, except plain numbers
    // such as -400 or +1.5, which stay as numbers.
    const std::pair<const char*, const char*> cases[] = {
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"-400", "-400"}, // money stays a number
        {"+1.5", "+1.5"},
        {"12", "12"},
        {"", ""},
        {"中山", "中山"},
    };
    for (const auto& [cell, csv] : cases)
        EXPECT_EQ(GuardCsvCell(cell), csv) << cell;

    StoreDay("NKNJRA", {FinishedRace(1)});
    // The folder name "=1+2" reaches the CSV pattern column and must come out guarded.
    SavePattern("=1+2/a", MarksPattern(1, 0, {{1}}));
    const std::vector<std::string> lines = RaceListCsvLines(Build());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(",\"'=1+2\","), std::string::npos) << lines[1];
}

TEST_F(RaceListOutputsTest, ColumnWidthsOfTheModes) {
    // A width of 0 hides the column. The first flag shows the date column and the second flag
    // shows the data kind column. Pattern columns are 90 wide.
    EXPECT_EQ(RaceListColumnWidth(kColDate, false, false), 0);
    EXPECT_EQ(RaceListColumnWidth(kColDate, true, false), 100);
    EXPECT_EQ(RaceListColumnWidth(kColDataKind, false, false), 0);
    EXPECT_EQ(RaceListColumnWidth(kColDataKind, false, true), 65);
    EXPECT_EQ(RaceListColumnWidth(kColPattern1 + 3, false, false), 90);
    for (int c : {kColRunners, kColEastWest, kColRowKind, kColHorse1, kColMatched})
        EXPECT_EQ(RaceListColumnWidth(c, false, false), 0) << c;
}

TEST(RaceListStats, RatesAndTables) {
    // One decimal, rounded: 1/3 gives 33.3% and 2/3 gives 66.7%. A full rate prints as 100% with
    // no decimal, and a zero denominator gives 0.0%.
    EXPECT_EQ(RateText(1, 1), "100%");
    EXPECT_EQ(RateText(1, 3), "33.3%");
    EXPECT_EQ(RateText(2, 3), "66.7%");
    EXPECT_EQ(RateText(0, 5), "0.0%");
    EXPECT_EQ(RateText(3, 0), "0.0%");

    AppearanceStats s;
    // Value 70 appears twice here (ranks 3 and 4) and once in race 2, so it ran three times and
    // won once. Value 30 is below 40 and is not counted.
    const std::vector<IndexEntry> field = {{5, 82, 1}, {3, 75, 2}, {8, 70, 3}, {1, 70, 4}, {2, 30, 5}};
    s.Add(MakeIndexRecord({"20240309", "05", 1}, field));
    s.Add(MakeIndexRecord({"20240309", "05", 2}, {{5, 70, 1}, {3, 82, 2}}));

    const auto rank = RankRateTable(s);
    ASSERT_EQ(rank.size(), 3u);
    EXPECT_EQ(rank[0][0], "100%"); // rank 1 won both races
    EXPECT_EQ(rank[2][2], "50.0%");
    EXPECT_EQ(rank[0][17], "0.0%");

    // per position: the values with a runner finishing there, highest first, and their rates
    const auto index = IndexRateTable(s);
    // Six rows, as value/rate pairs for first, second and third place.
    ASSERT_EQ(index.size(), 6u);
    EXPECT_EQ(index[0][0], "82");
    EXPECT_EQ(index[1][0], "50.0%"); // 82 ran twice, won once
    EXPECT_EQ(index[0][1], "70");
    EXPECT_EQ(index[1][1], "33.3%"); // 70 ran three times
    EXPECT_EQ(index[0][2], "");
    EXPECT_EQ(index[4][0], "70");     // third place
    EXPECT_EQ(s.valueRunners[30], 0); // values below 40 are not counted

    const auto pct = PercentRateTable(s);
    ASSERT_EQ(pct[0].size(), 9u);
    EXPECT_EQ(pct[0][0], "100%"); // 90%: the winner was within the share in both races
    EXPECT_EQ(pct[0][8], "0.0%"); // 10%: Trunc(0.5) and Trunc(0.2) = no rank
}

// ---------------------------------------------------------------------------------------------
// Hit report

TEST(TekichuReportTest, NarrownessColoursAndLabels) {
    // An argument pair of (0, 0) gives 99.
    EXPECT_EQ(NarrownessCode(1, 0), 1);
    EXPECT_EQ(NarrownessCode(4, 3), 2);
    EXPECT_EQ(NarrownessCode(4, 2), 4);
    EXPECT_EQ(NarrownessCode(6, 4), 3);
    EXPECT_EQ(NarrownessCode(7, 6), 2);
    EXPECT_EQ(NarrownessCode(7, 3), 3);
    EXPECT_EQ(NarrownessCode(8, 7), 3);
    EXPECT_EQ(NarrownessCode(8, 5), 7);
    EXPECT_EQ(NarrownessCode(8, 2), 9);
    EXPECT_EQ(NarrownessCode(0, 0), 99);

    // Amounts of 1,000 or more get thousands separators. Whether an amount is bold and in which
    // colour depends on both the amount and the bet type: 1500 is red for type 1 but #ffcc00 for
    // type 2.
    EXPECT_EQ(TekichuPayoutText(499, 2), "499円");
    EXPECT_EQ(TekichuPayoutText(600, 2), "<b><span style=\"color: #ff0000;\">600円</span></b>");
    EXPECT_EQ(TekichuPayoutText(1500, 2), "<b><span style=\"color: #ffcc00;\">1,500円</span></b>");
    EXPECT_EQ(TekichuPayoutText(1500, 1), "<b><span style=\"color: #ff0000;\">1,500円</span></b>");
    EXPECT_EQ(TekichuPayoutText(299999, 8), "<b><span style=\"color: #ff0000;\">299,999円</span></b>");

    // The label is the bet type name (type 8 form 2 is 三連単BOX, type 4 form 2 is 馬連BOX) followed by
    // "上位" from the pattern name.
    EXPECT_EQ(TekichuPatternLabel("sub/JRA_AB上位", 8, 2), "三連単BOX上位");
    EXPECT_EQ(TekichuPatternLabel("上位", 4, 2), "馬連BOX上位");
}

// Course code 06 shows as 中山 in the report lines, e.g. 中山2R.
RaceListRow Row(int race) {
    RaceListRow row;
    row.courseCode = "06";
    row.raceNumber = race;
    return row;
}

RaceListMatch Hit(const std::string& name, int type, int form, int64_t payout) {
    RaceListMatch m;
    m.name = name;
    m.betType = type;
    m.betForm = form;
    m.hitPayout = payout;
    return m;
}

TEST(TekichuReportTest, BestLineRule) {
    TekichuReport report({2024, 3, 9});
    report.AddHit("ABV指数", 1, Row(1), Hit("box", 8, 2, 12000));
    // The single form has a narrower code than the box, so this line becomes the bold best line at
    // the top.
    report.AddHit("ABV指数", 1, Row(2), Hit("single", 8, 0, 12000));  // narrower: becomes the best
    // An equal code and payout under another kind does not displace the ABV best line.
    report.AddHit("HIT指数", 2, Row(3), Hit("single2", 8, 0, 12000)); // same code, other kind: stays
    report.AddHit("HIT指数", 2, Row(4), Hit("win", 1, 0, 340));
    const std::string text = report.Contents();
    const std::string best = "ABV指数\t中山2R\t三連単single\t<nobr>12,000円</nobr>";
    // The title is followed by eight CRLFs before the bold best line.
    EXPECT_EQ(text.substr(0, text.find("<b>ABV")), "2024年03月09日 的中情報\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_NE(text.find("<b>" + best + "</b>\r\n\r\nABV指数\t中山1R\t三連単BOX"), std::string::npos);
    // The best line appears only in bold, not again as a plain body line.
    EXPECT_EQ(text.find(best + "\r\n"), std::string::npos); // removed from the body
    EXPECT_NE(text.find("HIT指数\t中山4R\t単勝win\t<nobr>340円</nobr>\r\n"), std::string::npos);

    TekichuReport empty({2024, 3, 9});
    // A report with no hits is just the title and two CRLFs.
    EXPECT_EQ(empty.Contents(), "2024年03月09日 的中情報\r\n\r\n");
}

TEST_F(RaceListOutputsTest, ReportFileCoversEveryKindButTheDailyComputerIndex) {
    StoreStandardDay(); // NKNJRA: skipped by the report
    StoreDay("ABVJRA", {FinishedRace(1)});
    SavePattern("a", MarksPattern(1, 0, {{1}}));
    PatternRec abvWin = MarksPattern(1, 0, {{1}});
    abvWin.bets[0].kind = "ABVJRA";
    SavePattern("b", abvWin);

    // Writes Data/Tekichu.txt under the folder. Only pattern b, which uses ABVJRA, is counted;
    // pattern a uses the NKNJRA kind that the report skips.
    const TekichuResult r = WriteTekichuReport(builder, sisu, Side::JRA, kPatternDay, dir.Path());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.hits, 1);
    const std::string text = Cp932ToUtf8(ReadFile(dir / "Data" / "Tekichu.txt"));
    // The file is CP932; course 05 shows as 東京.
    EXPECT_NE(text.find("<b>ABV指数\t東京1R\t単勝b\t<nobr>340円</nobr></b>"), std::string::npos);
    EXPECT_EQ(text.find("日刊コンピ指数"), std::string::npos);
}

} // namespace
