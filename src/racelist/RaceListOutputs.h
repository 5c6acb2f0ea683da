#pragma once
// The outputs of the race list beside its grid: the column layout the grid and the CSV share, the
// CSV export, the appearance-rate tables of search mode and the hit report file ("Data/Tekichu.txt").
// Texts are UTF-8 until they are written; files are CP932 with CR LF.
#include "index/Side.h"
#include "platform/DateTime.h"
#include "racelist/RaceListBuilder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnello {

class TSisu;

// Grid column widths in pixels (0: hidden). The date column shows in search mode only, the data kind
// column only for data-mining kinds.
int RaceListColumnWidth(int column, bool searchMode, bool miningKind);
inline bool RaceListColumnVisible(int column, bool searchMode, bool miningKind) {
    return RaceListColumnWidth(column, searchMode, miningKind) > 0;
}

// A rank cell without its HTML tags: circled horse number followed by the index value.
std::string StripRankCellTags(std::string_view html);

// A cell as the CSV holds it: one a spreadsheet would read as a formula (starting with =, +, -, @,
// a tab or a CR) gets a "'" in front. Plain numbers ("-400", "+1.5") stay numbers.
std::string GuardCsvCell(std::string_view cell);

// The CSV lines (UTF-8, without line ends), every cell through GuardCsvCell: the header and one line per race row, the
// visible columns and column 0, then "配当" with the payout summary.
std::vector<std::string> RaceListCsvLines(const RaceListResult& result);
// The lines as the file holds them: CP932, CR LF.
std::string RaceListCsvFile(const RaceListResult& result);

// A rate "count / divisor x 100" as "%.1f%" ("100%" for exactly 100, "0.0%" for a zero divisor).
std::string RateText(int64_t count, int64_t divisor);
// The three statistics tables as cell texts: "ランク" (3 rows x 18 ranks), "指数" (6 rows x 10:
// value row and rate row per finishing position) and "パーセント" (3 rows x 9 shares, 90% first).
std::vector<std::vector<std::string>> RankRateTable(const AppearanceStats& stats);
std::vector<std::vector<std::string>> IndexRateTable(const AppearanceStats& stats);
std::vector<std::vector<std::string>> PercentRateTable(const AppearanceStats& stats);

// ---- Hit report --------------------------------------------------------------------------------

// Narrowness of a bet (type, form): lower is narrower; 99 for types without a table.
int NarrownessCode(int betType, int betForm);
// The pattern label of a report line: the name without its folder, with "JRA_AB" / "NAN_AB"
// replaced by the bet type and form names, else those names put in front.
std::string TekichuPatternLabel(std::string_view patternName, int betType, int betForm);
// The payout with its colour: "<b><span style="color: #ff0000;">1,500円</span></b>" and the like.
std::string TekichuPayoutText(int64_t payout, int betType);

class TekichuReport {
public:
    explicit TekichuReport(const Date& day);
    // One hit of a kind's race list (kindPosition tells the kinds apart for the best line).
    void AddHit(const std::string& kindCaption, int kindPosition, const RaceListRow& row, const RaceListMatch& match);
    bool Empty() const { return m_body.empty(); }
    // The file text (UTF-8, CR LF): the title, then the best line in bold and the other lines.
    std::string Contents() const;

private:
    std::string m_title;
    std::vector<std::string> m_body;
    int m_best = -1;
    int64_t m_bestPayout = 0;
    int m_bestCode = 0;
    int m_bestKind = -1;
};

struct TekichuResult {
    int result = 0; // 0; kResultException when the file could not be written
    std::string error;
    int hits = 0;
};

// Builds the day with every kind of the side (the daily computer index "日刊コンピ指数" excepted),
// collects every hit and writes "<program folder>/Data/Tekichu.txt" atomically.
TekichuResult WriteTekichuReport(RaceListBuilder& builder, TSisu& sisu, Side side, const Date& day,
                                 const std::filesystem::path& programDir);

} // namespace varnello
