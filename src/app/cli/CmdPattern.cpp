// varnello-cli pattern show FILE [--json]: the fields of a pattern file, so a saved pattern can be
// inspected without the program's screens. Texts are printed as UTF-8.
#include "CliCommands.h"

#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "racelist/PatternFile.h"
#include "racelist/TPattern.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

using Json = nlohmann::ordered_json;

// Reads one pattern file, turns its fields into an ordered JSON tree and prints it either as JSON
// or as path-value lines. RunPattern parses the comma text into a PatternRec, sets the record's
// name from the file's place under the pattern folder, and hands it to PatternJson, which converts
// the CP932 texts to UTF-8 while numbers and flags pass through as they are. The plain form walks
// the same tree, so both outputs carry the same fields in the same order. IsBlank lets that walk
// drop pages and rows that hold nothing. A file that cannot be read or parsed ends the command
// with exit 1 before anything reaches stdout.
std::string U(const std::string& cp932) {
    return Cp932ToUtf8(cp932);
}

// One character per rank, in array order: marks {true, false, true} give "101", and a mask with
// nothing marked is all '0', which IsBlank treats as empty.
std::string MarkText(const std::array<bool, kPatternRanks>& marks) {
    std::string s;
    for (bool m : marks)
        s += m ? '1' : '0';
    return s;
}

// itemCount is the number of comma fields read from the file. name is stored without conversion
// because RunPattern builds it from the path, not from the file's CP932 text.
Json PatternJson(const PatternRec& r, size_t itemCount) {
    Json j;
    j["name"] = r.name;
    j["items"] = itemCount;
    j["start_year"] = U(r.startYear);
    j["start_month"] = U(r.startMonth);
    j["start_day"] = U(r.startDay);
    j["end_year"] = U(r.endYear);
    j["end_month"] = U(r.endMonth);
    j["end_day"] = U(r.endDay);
    j["date_range_flag"] = r.dateRange;
    j["racecourse_code"] = U(r.courseCode);
    j["race_number_from"] = U(r.raceFrom);
    j["race_number_to"] = U(r.raceTo);
    j["race_number_range_flag"] = r.raceRange;
    j["runners_from"] = U(r.runnersFrom);
    j["runners_to"] = U(r.runnersTo);
    j["runners_range_flag"] = r.runnersRange;
    j["east_west_code"] = U(r.eastWest);
    j["race_name"] = U(r.raceName);
    j["race_name_exact_flag"] = r.raceNameExact;
    j["track"] = U(r.track);
    j["distance_from"] = U(r.distanceFrom);
    j["distance_to"] = U(r.distanceTo);
    j["distance_range_flag"] = r.distanceRange;
    j["going"] = U(r.going);
    // Each array is created before its loop, so a record with no pages still shows the key as []
    // in the JSON form.
    j["condition_pages"] = Json::array();
    for (const TPatternConditionPage& c : r.conditions) {
        Json page;
        page["index_kind"] = U(c.kind);
        page["rank_rows"] = Json::array();
        for (const TPatternRankRow& row : c.ranks)
            page["rank_rows"].push_back(Json{{"rank", U(row.rank)},
                                             {"index_from", U(row.indexFrom)},
                                             {"index_to", U(row.indexTo)},
                                             {"range_flag", row.range}});
        page["difference_rows"] = Json::array();
        for (const TPatternDiffRow& row : c.diffs)
            page["difference_rows"].push_back(Json{{"rank_a", U(row.rankA)},
                                                   {"rank_b", U(row.rankB)},
                                                   {"difference_from", U(row.diffFrom)},
                                                   {"difference_to", U(row.diffTo)},
                                                   {"range_flag", row.range}});
        j["condition_pages"].push_back(page);
    }
    j["bet_type_code"] = r.betType;
    j["bet_form_code"] = r.betForm;
    j["multi"] = r.multi;
    j["bet_pages"] = Json::array();
    for (const TPatternBetPage& b : r.bets) {
        Json page;
        page["index_kind"] = U(b.kind);
        page["selection_mode"] = b.mode;
        // Each bet page holds three rank masks, each shown as a 0/1 string.
        page["rank_marks"] = Json::array({MarkText(b.marks[0]), MarkText(b.marks[1]), MarkText(b.marks[2])});
        page["positions"] = Json::array();
        for (const TPatternBetPosition& pos : b.positions)
            page["positions"].push_back(Json{{"index_from", U(pos.indexFrom)},
                                             {"index_to", U(pos.indexTo)},
                                             {"range_flag", pos.range},
                                             {"percentage", U(pos.percent)}});
        j["bet_pages"].push_back(page);
    }
    j["stake_per_point"] = U(r.stake);
    j["aggregation_unit"] = r.aggregation;
    j["return_rate"] = FormatDecimal1(r.returnRate);
    j["odds_from"] = U(r.oddsFrom);
    j["odds_to"] = U(r.oddsTo);
    j["odds_range_flag"] = r.oddsRange;
    return j;
}

// A page or row that holds nothing (every text empty or all zeros, as an unmarked rank mask is,
// every flag off, every number 0) says nothing to a reader.
bool IsBlank(const Json& j) {
    if (j.is_string()) {
        const std::string text = j.get<std::string>();
        // Empty text and text made only of '0' both count as blank, so "", "0" and "000" do, while
        // "0.0" does not, since '.' is not '0'.
        return text.find_first_not_of('0') == std::string::npos;
    }
    if (j.is_boolean()) return !j.get<bool>();
    if (j.is_number()) return j.get<double>() == 0;
    if (j.is_array() || j.is_object()) {
        for (const auto& item : j)
            if (!IsBlank(item)) return false;
        return true;
    }
    // Only null is left here; any other JSON type counts as not blank.
    return j.is_null();
}

// The plain form: one "path: value" line per field, pages and rows numbered from 1
// ("condition_pages[1].rank_rows[2].index_from: 70"); blank pages and rows are left out.
void PrintPlain(std::ostream& out, const Json& j, const std::string& path) {
    if (j.is_object()) {
        for (const auto& [key, value] : j.items())
            PrintPlain(out, value, path.empty() ? key : path + "." + key);
        return;
    }
    if (j.is_array()) {
        size_t n = 0;
        for (const Json& item : j) {
            // n advances before the blank check, so a skipped row still uses up its number and
            // later rows keep their position in the file: with row 2 blank, the output goes from
            // [1] to [3].
            ++n;
            // Only blank objects are skipped; blank strings inside arrays, such as an unmarked
            // rank_marks entry, are still printed.
            if (item.is_object() && IsBlank(item)) continue;
            PrintPlain(out, item, path + "[" + std::to_string(n) + "]");
        }
        return;
    }
    // Strings print raw, without JSON quotes; numbers, flags and empty arrays print through dump,
    // e.g. true, 3 or [].
    out << path << ": " << (j.is_string() ? j.get<std::string>() : j.dump()) << "\n";
}

int RunPattern(CliContext& ctx) {
    const auto words = ctx.args.Positional();
    // Exactly two positional words are accepted, and the first must be "show".
    if (words.size() != 2 || words[0] != "show") return UsageError(ctx, "usage: pattern show FILE [--json]");
    const std::filesystem::path file = words[1];
    PatternRec rec;
    size_t items = 0;
    try {
        const std::vector<std::string> fields = FromCommaText(ReadPatternLine(file));
        PatternFromItems(fields, rec);
        // items is set only after PatternFromItems returns, so a throw leaves it unused.
        items = fields.size();
    } catch (const std::exception& e) {
        ctx.err << "varnello-cli: " << file.string() << ": " << TPattern::kLoadErrorMessage << " (" << e.what()
                << ")\n";
        return 1;
    }
    // The name the pattern list gives it: the path below the pattern folder, without extension.
    std::error_code ec;
    std::filesystem::path rel = std::filesystem::absolute(file, ec).lexically_normal().lexically_proximate(
        std::filesystem::absolute(ctx.dataDir / TPattern::kFolderName, ec).lexically_normal());
    // A file outside the pattern folder gives a relative path starting with "..", and an empty
    // result names nothing; both fall back to the bare file name.
    if (rel.empty() || rel.native().starts_with("..")) rel = file.filename();
    // e.g. a file sub/a.ext under the pattern folder is named "sub/a"; generic_string writes '/'
    // separators on every platform.
    rec.name = rel.replace_extension().generic_string();

    const Json j = PatternJson(rec, items);
    if (ctx.args.Flag("json")) {
        // The replace handler writes invalid UTF-8 bytes as U+FFFD instead of throwing, so a text
        // that did not convert cleanly still prints.
        ctx.out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return 0;
    }
    PrintPlain(ctx.out, j, "");
    return 0;
}

const CliCommandRegistrar kRegistrar(
    {"pattern", "pattern show FILE [--json]", "prints the fields of a pattern file", RunPattern, {}, {"json"}});

} // namespace
} // namespace varnello::cli
