/*
 * Turns a built race list and its statistics into output texts: grid column widths, CSV lines
 * protected against spreadsheet formulas, rate tables and the day's hit report. RaceListCsvLines
 * picks its columns through RaceListColumnWidth and passes every cell through Quoted, which
 * applies GuardCsvCell first. RaceListCsvFile then joins the lines and converts them to CP932.
 * WriteTekichuReport drives a RaceListBuilder one kind at a time. A listener feeds each hit into a
 * TekichuReport, which tracks one best line, and the report text is then written atomically.
 */
#include "racelist/RaceListOutputs.h"

#include "frame/CodeTables.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"

#include <cstdio>

namespace varnello {

namespace {

constexpr const char* kCrLf = "\r\n";

bool IsRankColumn(int column) {
    return column >= kColRank1 && column < kColRank1 + kRaceListRanks;
}

// Guarding runs before quoting, so any added apostrophe lands inside the quotes. Doubling each
// inner quote keeps the field open until the final quote: a"b becomes "a""b".
std::string Quoted(std::string_view cell) {
    const std::string text = GuardCsvCell(cell);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"'; // a quote inside a field is doubled
        out += c;
    }
    return out + "\"";
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is never rescanned. The empty check above matters because an empty pattern would match at
    // the same position forever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// A plain number: optional sign, digits with at most one decimal point, nothing else.
bool IsPlainNumber(std::string_view s) {
    // An empty text skips the loop and fails through digits, and so does a lone sign or a lone
    // point. Examples: "-1.5" passes, while "1.2.3" fails at its second point.
    size_t i = s.empty() ? 0 : (s[0] == '-' || s[0] == '+') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            digits = true;
        else if (s[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

} // namespace

std::string GuardCsvCell(std::string_view cell) {
    // Numbers are let through before the first-character test, so "-400" keeps its sign instead of
    // gaining an apostrophe.
    if (cell.empty() || IsPlainNumber(cell)) return std::string(cell);
    const char c = cell.front();
    if (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') return "'" + std::string(cell);
    return std::string(cell);
}

int RaceListColumnWidth(int column, bool searchMode, bool miningKind) {
    // These range tests come before the switch, so every rank column is 44 wide. Every column from
    // kColPattern1 on is 90 wide, however many pattern columns exist.
    if (IsRankColumn(column)) return 44;
    if (column >= kColPattern1) return 90;
    switch (column) {
    case kColDate:
        return searchMode ? 100 : 0;
    case kColCourse:
        return 44;
    case kColRace:
        return 28;
    case kColDataKind:
        return miningKind ? 65 : 0;
    case kColStart:
        return 56;
    case kColTrack:
        return 64;
    case kColGoing:
        return 36;
    default:
        return 0; // runners, east/west and the key columns 27 to 85
    }
}

std::string StripRankCellTags(std::string_view html) {
    std::string s(html);
    // Tags are removed in list order wherever they occur. The font tag must match exactly,
    // including its empty colour attribute, or it stays in the text.
    for (const char* tag : {"<body>", "<p align=\"center\">", "<br>", "<b>", "<font face=\"Verdana\" color=\"\">",
                            "</font>", "</b>", "</p>", "</body>"})
        ReplaceAll(s, tag, "");
    return s;
}

std::vector<std::string> RaceListCsvLines(const RaceListResult& result) {
    std::vector<int> columns;
    const int total = kRaceListBaseColumns + result.patternColumns;
    // The date column is exported even outside search mode, where its grid width is 0. All other
    // columns follow grid visibility, and the payout is appended as an extra last cell.
    for (int c = 0; c < total; ++c)
        if (c == kColDate || RaceListColumnVisible(c, result.searchMode, result.miningKind)) columns.push_back(c);

    auto line = [&](const std::vector<std::string>& cells, const std::string& payout) {
        std::string out;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) out += ",";
            // Cells are indexed by column number, so HeaderCells and RaceRowCells must return at
            // least total cells.
            const std::string& cell = cells[static_cast<size_t>(columns[i])];
            if (IsRankColumn(columns[i])) {
                // An empty rank cell is written as nothing at all rather than as "", but its comma
                // is still written, so the column count stays the same.
                if (!cell.empty()) out += Quoted(StripRankCellTags(cell));
            } else {
                out += Quoted(cell);
            }
        }
        return out + "," + Quoted(payout);
    };
    std::vector<std::string> lines;
    lines.push_back(line(HeaderCells(result.patternColumns), "配当"));
    for (const RaceListRow& row : result.rows)
        lines.push_back(line(RaceRowCells(row, result.patternColumns), row.payoutText));
    return lines;
}

std::string RaceListCsvFile(const RaceListResult& result) {
    // Line ends are added only here, and the whole UTF-8 text is converted to CP932 in one step.
    return Utf8ToCp932(JoinLinesCrLf(RaceListCsvLines(result)));
}

// ---------------------------------------------------------------------------------------------
// Statistics

std::string RateText(int64_t count, int64_t divisor) {
    // A zero divisor returns fixed text instead of dividing. Examples: 1 of 3 prints "33.3%", and
    // 3 of 3 prints "100.0", which is shortened to "100%".
    if (divisor == 0) return "0.0%";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(count) / static_cast<double>(divisor) * 100.0);
    std::string s = buf;
    if (s == "100.0") s = "100";
    return s + "%";
}

std::vector<std::vector<std::string>> RankRateTable(const AppearanceStats& stats) {
    // Row f holds field f of byRank. Column r-1 holds rank r, because byRank is indexed from 1.
    // Every rate is taken over the number of races.
    std::vector<std::vector<std::string>> t(3, std::vector<std::string>(kRaceListRanks));
    for (int f = 0; f < 3; ++f)
        for (int r = 1; r <= kRaceListRanks; ++r)
            t[static_cast<size_t>(f)][static_cast<size_t>(r - 1)] = RateText(stats.byRank[r][f], stats.races);
    return t;
}

std::vector<std::vector<std::string>> IndexRateTable(const AppearanceStats& stats) {
    // For position f, row 2f lists index values from 90 down to 40 that have a count, and row 2f+1
    // gives each value's rate over the runners with that value. Values with no count are skipped,
    // so columns pack to the left. Example: counts only at 85 and 60 fill two columns and leave
    // eight cells empty.
    std::vector<std::vector<std::string>> t(6, std::vector<std::string>(10));
    for (int f = 0; f < 3; ++f) {
        int col = 0;
        for (int v = 90; v >= 40 && col < 10; --v) {
            if (stats.valueFinish[v][f] == 0) continue;
            t[static_cast<size_t>(2 * f)][static_cast<size_t>(col)] = std::to_string(v);
            t[static_cast<size_t>(2 * f + 1)][static_cast<size_t>(col)] =
                RateText(stats.valueFinish[v][f], stats.valueRunners[v]);
            ++col;
        }
    }
    return t;
}

std::vector<std::vector<std::string>> PercentRateTable(const AppearanceStats& stats) {
    std::vector<std::vector<std::string>> t(3, std::vector<std::string>(9));
    for (int f = 0; f < 3; ++f)
        for (int i = 1; i <= 9; ++i)
            t[static_cast<size_t>(f)][static_cast<size_t>(i - 1)] = RateText(stats.byShare[i][f], stats.races);
    return t;
}

// ---------------------------------------------------------------------------------------------
// Hit report

int NarrownessCode(int betType, int betForm) {
    // A code of 99, for an unlisted type or form, makes that bet lose every equal-payout
    // comparison in AddHit against any listed bet.
    switch (betType) {
    case kBetTansho:
    case kBetFukusho:
        return 1;
    case kBetWakuren:
    case kBetUmaren:
    case kBetWide:
        switch (betForm) {
        case kFormSingle:
            return 1;
        case kFormWheel1:
            return 2;
        case kFormFormation:
            return 3;
        case kFormBox:
            return 4;
        default:
            return 99;
        }
    case kBetUmatan:
        switch (betForm) {
        case kFormSingle:
            return 1;
        case kFormWheel1:
            return 2;
        case kFormWheel2:
            return 3;
        case kFormFormation:
            return 4;
        case kFormBox:
            return 5;
        default:
            return 99;
        }
    case kBetSanrenpuku:
        switch (betForm) {
        case kFormSingle:
            return 1;
        case kFormWheel12:
            return 2;
        case kFormWheel1:
            return 3;
        case kFormFormation:
            return 4;
        case kFormBox:
            return 5;
        default:
            return 99;
        }
    case kBetSanrentan:
        switch (betForm) {
        case kFormSingle:
            return 1;
        case kFormWheel12:
            return 2;
        case kFormWheel13:
            return 3;
        case kFormWheel23:
            return 4;
        case kFormWheel1:
            return 5;
        case kFormWheel2:
            return 6;
        case kFormWheel3:
            return 7;
        case kFormFormation:
            return 8;
        case kFormBox:
            return 9;
        default:
            return 99;
        }
    default:
        return 99;
    }
}

std::string TekichuPatternLabel(std::string_view patternName, int betType, int betForm) {
    // Only the part after the last '/' is kept; a name without a slash is used whole.
    const size_t slash = patternName.rfind('/');
    std::string label(slash == std::string_view::npos ? patternName : patternName.substr(slash + 1));
    const std::string names = BetTypeNameKanji(betType) + BetFormName(betType, betForm);
    // When either placeholder appears, both are replaced in place and nothing is prepended.
    // Example: "dir/JRA_AB1" becomes the type and form names followed by "1".
    if (label.find("JRA_AB") != std::string::npos || label.find("NAN_AB") != std::string::npos) {
        ReplaceAll(label, "JRA_AB", names);
        ReplaceAll(label, "NAN_AB", names);
        return label;
    }
    return names + label;
}

std::string TekichuPayoutText(int64_t payout, int betType) {
    // h is a threshold for each bet type. Payouts under h stay plain, payouts from h are bold red,
    // and payouts from 3h are bold #ffcc00. Example: an umaren payout of 16,000 reaches 3 x 5000,
    // so it takes the #ffcc00 colour. Unlisted types use 100000.
    int64_t h = 100000;
    switch (betType) {
    case kBetTansho:
    case kBetWide:
        h = 1500;
        break;
    case kBetFukusho:
        h = 500;
        break;
    case kBetUmaren:
        h = 5000;
        break;
    case kBetUmatan:
    case kBetSanrenpuku:
        h = 10000;
        break;
    default:
        break;
    }
    const std::string amount = FormatThousands(payout) + "円";
    if (payout < h) return amount;
    const char* colour = payout >= 3 * h ? "color: #ffcc00;" : "color: #ff0000;";
    return std::string("<b><span style=\"") + colour + "\">" + amount + "</span></b>";
}

TekichuReport::TekichuReport(const Date& day)
    : m_title(ZeroPad(day.year, 4) + "年" + ZeroPad(day.month, 2) + "月" + ZeroPad(day.day, 2) + "日" + " " +
              "的中情報") {}

void TekichuReport::AddHit(const std::string& kindCaption, int kindPosition, const RaceListRow& row,
                           const RaceListMatch& match) {
    const std::string line = kindCaption + "\t" + CourseName(row.courseCode) + std::to_string(row.raceNumber) + "R" +
                             "\t" + TekichuPatternLabel(match.name, match.betType, match.betForm) + "\t" + "<nobr>" +
                             TekichuPayoutText(match.hitPayout, match.betType) + "</nobr>";
    m_body.push_back(line);
    const int code = NarrownessCode(match.betType, match.betForm);
    // The first hit always becomes the best, because m_best starts at -1. After that, only a
    // strictly higher payout wins outright.
    bool better = m_best < 0 || match.hitPayout > m_bestPayout;
    if (!better && match.hitPayout == m_bestPayout) {
        // An equal payout: the narrower bet wins; at the same narrowness only a line of the best
        // line's own kind replaces it, so an earlier kind keeps its best line.
        better = code < m_bestCode || (code == m_bestCode && kindPosition == m_bestKind);
    }
    if (better) {
        // m_best indexes m_body, so the best line stays where it was added; Contents moves it to
        // the top only when printing.
        m_best = static_cast<int>(m_body.size()) - 1;
        m_bestPayout = match.hitPayout;
        m_bestCode = code;
        m_bestKind = kindPosition;
    }
}

std::string TekichuReport::Contents() const {
    std::string out = m_title + kCrLf + kCrLf;
    // An empty report is just the title and blank lines, and m_best is never read then. Otherwise
    // the first AddHit has made m_best a valid index.
    if (m_body.empty()) return out;
    for (int i = 0; i < 6; ++i)
        out += kCrLf;
    out += "<b>" + m_body[static_cast<size_t>(m_best)] + "</b>" + kCrLf + kCrLf;
    for (size_t i = 0; i < m_body.size(); ++i)
        if (static_cast<int>(i) != m_best) out += m_body[i] + kCrLf;
    return out;
}

TekichuResult WriteTekichuReport(RaceListBuilder& builder, TSisu& sisu, Side side, const Date& day,
                                 const std::filesystem::path& programDir) {
    TekichuResult result;
    TekichuReport report(day);
    std::string kindCaption;
    // kindCaption and kindPosition are captured by reference, so each hit that BuildDay reports is
    // tagged with the kind being built at that moment.
    int kindPosition = -1;
    builder.SetHitListener([&](const RaceListRow& row, const RaceListMatch& match) {
        report.AddHit(kindCaption, kindPosition, row, match);
        ++result.hits;
    });
    try {
        for (int k = 0; k < sisu.KindCount(side); ++k) {
            kindCaption = sisu.Caption(side, k);
            kindPosition = k;
            // The skipped kind still uses its position k, so kind positions stay equal to TSisu's
            // kind indices.
            if (kindCaption == "日刊コンピ指数") continue;
            builder.BuildDay(side, day, k);
        }
    } catch (const std::exception& e) {
        // What was found before the failure is still written.
        result.result = kResultException;
        result.error = e.what();
    }
    // The listener is cleared before returning because it captures this function's locals by
    // reference.
    builder.SetHitListener({});
    std::string err;
    // The file is written even after an exception or with no hits at all. A write failure replaces
    // any earlier error text.
    if (!WriteFileAtomic(programDir / "Data" / "Tekichu.txt", Utf8ToCp932(report.Contents()), &err)) {
        result.result = kResultException;
        result.error = err;
    }
    return result;
}

} // namespace varnello
