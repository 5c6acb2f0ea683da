// varnello-cli bet --type T --form F [--multi] --sel1 M [--sel2 M] [--sel3 M] [--omit-type]
// [--length N] [--json]: the notation, the points and the single combinations of a bet.
#include "CliCommands.h"

#include "platform/RecordFields.h"
#include "racelist/BetModel.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace varnello::cli {
namespace {

constexpr const char* kUsage = "usage: bet --type T --form F [--multi] --sel1 M [--sel2 M] [--sel3 M] [--omit-type] "
                               "[--length N] [--json]  (M: 18 characters, \"0\" = not chosen)";

int RunBet(CliContext& ctx) {
    const auto typeText = ctx.args.Option("type");
    const auto formText = ctx.args.Option("form");
    const auto sel1 = ctx.args.Option("sel1");
    // The three required options are checked before any value, so a missing one prints the full
    // usage.
    if (!typeText || !formText || !sel1) return UsageError(ctx, kUsage);
    const auto type = ParseInt(*typeText);
    if (!type || *type < 1 || *type > 8) return UsageError(ctx, "--type must be a bet type 1-8");
    const auto form = ParseInt(*formText);
    if (!form || *form < 0 || *form > 8) return UsageError(ctx, "--form must be a bet form 0-8");
    // The default is the full selection width. --length from 0 up to that width changes only the
    // notation, not the expansion.
    int length = kSelectionLength;
    if (const auto lengthText = ctx.args.Option("length")) {
        const auto n = ParseInt(*lengthText);
        if (!n || *n < 0 || *n > kSelectionLength) return UsageError(ctx, "--length must be 0-18");
        length = static_cast<int>(*n);
    }
    // A missing second or third selection defaults to kEmptySelection, which must also pass the
    // length check below.
    Selections sel{*sel1, ctx.args.Option("sel2").value_or(kEmptySelection),
                   ctx.args.Option("sel3").value_or(kEmptySelection)};
    // The message says 18 while the check uses kSelectionLength, so the two have to stay equal.
    for (int i = 0; i < 3; ++i)
        if (sel[i].size() != static_cast<size_t>(kSelectionLength))
            return UsageError(ctx, "--sel" + std::to_string(i + 1) + " must have 18 characters");
    const bool multi = ctx.args.Flag("multi");

    const int t = static_cast<int>(*type), f = static_cast<int>(*form);
    // The notation shows the bet as given; the expansion may drop a wheel's axis from its partners.
    const std::string text = KaimeToText(t, f, multi, sel, ctx.args.Flag("omit-type"), length);
    CombinationMatrix matrix;
    // ExpandKaime fills the matrix and returns the point count. The combinations are then read
    // back from the matrix for this bet type.
    const int points = ExpandKaime(t, f, multi, sel, matrix);
    const auto combinations = matrix.Combinations(t);

    if (ctx.args.Flag("json")) {
        nlohmann::ordered_json out;
        out["text"] = text;
        out["points"] = points;
        out["combinations"] = nlohmann::ordered_json::array();
        for (const auto& c : combinations)
            out["combinations"].push_back({c[0], c[1], c[2]});
        ctx.out << out.dump() << "\n";
        return 0;
    }
    // Text mode prints the notation, then the points followed by 点, then one combination per line.
    ctx.out << text << "\n" << points << "点\n";
    for (const auto& c : combinations) {
        std::string line = std::to_string(c[0]);
        // A zero number marks an unused position and is left out. Ordered types join with '>' and
        // the others with '-', so 3, 7, 1 prints as 3>7>1 or 3-7-1.
        if (c[1]) line += (IsOrderedType(t) ? ">" : "-") + std::to_string(c[1]);
        if (c[2]) line += (IsOrderedType(t) ? ">" : "-") + std::to_string(c[2]);
        ctx.out << line << "\n";
    }
    return 0;
}

// Registered at static initialization. The first list names the options that take a value and the
// second the bare flags.
const CliCommandRegistrar kRegistrar({"bet",
                                      "bet --type T --form F [--multi] --sel1 M [--sel2 M] [--sel3 M] "
                                      "[--omit-type] [--length N] [--json]",
                                      "prints the notation, points and combinations of a bet",
                                      RunBet,
                                      {"type", "form", "sel1", "sel2", "sel3", "length"},
                                      {"multi", "omit-type", "json"}});

} // namespace
} // namespace varnello::cli
