// varnello-cli allocate --total T --odds o1,o2,... [--selected 1,0,...] [--points ...] [--forms ...]
// [--json] (equal payout) | allocate --unit U --odds ... (even stakes): the stakes the voting
// screen's "一括入力" writes, with the message of the failing check.
#include "CliCommands.h"

#include "betting/THaibun.h"
#include "platform/RecordFields.h"
#include "racelist/PatternFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <ostream>

namespace varnello::cli {
namespace {

constexpr const char* kUsage = "usage: allocate (--total T | --unit U) --odds o1,o2,... [--selected 1,0,...] "
                               "[--points n1,n2,...] [--forms f1,f2,...] [--json]  (an empty odds item: no odds)";

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        out.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

// What the voting screen lets through: its unit-price field takes up to 7 digits and its total
// field 8; odds come from the stored tables, whose widest field (trifecta) holds 999999.9; a row
// stands for at most the 4896 points of an 18-horse trifecta box; forms are codes 0-8.
constexpr size_t kUnitDigits = 7;
constexpr size_t kTotalDigits = 8;
constexpr int64_t kMaxOdds4 = 9999999000; // 999999.9 in ten-thousandths
constexpr int64_t kMaxPoints = 4896;
constexpr int64_t kMaxForm = 8;

// A stake field's text: digits only (empty allowed, as in the field), at most width of them.
bool StakeFieldText(const std::string& text, size_t width) {
    return text.size() <= width && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional per-row list of integers in [low, high]; nullopt after a usage message.
std::optional<std::vector<int64_t>> IntList(CliContext& ctx, const char* name, size_t rows, int64_t fallback,
                                            int64_t low, int64_t high) {
    std::vector<int64_t> values(rows, fallback);
    const auto text = ctx.args.Option(name);
    if (!text) return values;
    const auto items = SplitCommas(*text);
    if (items.size() != rows) {
        UsageError(ctx, std::string("--") + name + " needs one value per odds item");
        return std::nullopt;
    }
    for (size_t i = 0; i < rows; ++i) {
        const auto v = ParseInt(items[i]);
        if (!v || *v < low || *v > high) {
            UsageError(ctx, std::string("--") + name + ": \"" + items[i] + "\" is not a number from " +
                                std::to_string(low) + " to " + std::to_string(high));
            return std::nullopt;
        }
        values[i] = *v;
    }
    return values;
}

int RunAllocate(CliContext& ctx) {
    const auto total = ctx.args.Option("total");
    const auto unit = ctx.args.Option("unit");
    const auto oddsText = ctx.args.Option("odds");
    if (!oddsText || (total.has_value() == unit.has_value())) return UsageError(ctx, kUsage);
    if (unit && !StakeFieldText(*unit, kUnitDigits))
        return UsageError(ctx, "--unit: the unit price is at most " + std::to_string(kUnitDigits) + " digits");
    if (total && !StakeFieldText(*total, kTotalDigits))
        return UsageError(ctx, "--total: the total is at most " + std::to_string(kTotalDigits) + " digits");
    const std::vector<std::string> odds = SplitCommas(*oddsText);
    for (const std::string& o : odds) {
        if (o.empty()) continue;
        const auto v = ParseDecimal4(o);
        if (!v || *v < 0 || *v > kMaxOdds4)
            return UsageError(ctx, "--odds: \"" + o + "\" is not odds from 0 to 999999.9");
    }
    const auto selected = IntList(ctx, "selected", odds.size(), 1, 0, 1);
    const auto points = IntList(ctx, "points", odds.size(), 1, 1, kMaxPoints);
    const auto forms = IntList(ctx, "forms", odds.size(), 0, 0, kMaxForm);
    if (!selected || !points || !forms) return 2;

    std::vector<HaibunRow> rows;
    bool anyOdds = false;
    for (size_t i = 0; i < odds.size(); ++i) {
        rows.push_back({(*selected)[i] != 0, odds[i], (*points)[i], static_cast<int>((*forms)[i])});
        anyOdds = anyOdds || !odds[i].empty();
    }
    // Odds given on the command line stand for the race model's loaded odds.
    const HaibunMethod method = total ? HaibunMethod::EqualPayout : HaibunMethod::Even;
    const HaibunOutcome o = ApplyHaibun(method, rows, anyOdds, unit.value_or(""), total.value_or(""));

    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json out;
        out["result"] = o.result;
        out["message"] = o.message;
        out["stakes"] = o.stakes;
        out["payouts"] = nlohmann::ordered_json::array();
        for (const auto& p : o.payouts)
            out["payouts"].push_back(p ? nlohmann::ordered_json(*p) : nlohmann::ordered_json());
        ctx.out << out.dump() << "\n";
        return o.result == 0 ? 0 : 1;
    }
    if (o.result != 0) {
        ctx.out << (o.message.empty() ? "配分できません" : o.message) << "\n";
        return 1;
    }
    for (size_t i = 0; i < rows.size(); ++i)
        ctx.out << (i + 1) << "\t" << o.stakes[i] << "\t" << o.totals[i] << "\t"
                << (o.payouts[i] ? std::to_string(*o.payouts[i]) : "") << "\n";
    return 0;
}

const CliCommandRegistrar kRegistrar({"allocate",
                                      "allocate (--total T | --unit U) --odds o1,o2,... "
                                      "[--selected 1,0,...] [--points ...] [--forms ...] [--json]",
                                      "stakes per bet: equal payout over a total, or the same unit price",
                                      RunAllocate,
                                      {"total", "unit", "odds", "selected", "points", "forms"},
                                      {"json"}});

} // namespace
} // namespace varnello::cli
