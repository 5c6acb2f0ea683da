#include "betting/OddsCondition.h"

#include "platform/Prompter.h"
#include "platform/ResultCodes.h"
#include "racelist/PatternFile.h"

namespace varnello {

namespace {

constexpr int64_t kScale = 10000;             // four decimal places
constexpr int64_t kNoUpper = 999999 * kScale; // an empty upper bound

// A bound field: empty, or a text that is not a number, counts as the bound's default.
int64_t Bound(std::string_view text, int64_t fallback) {
    return ParseDecimal4(text).value_or(fallback);
}

} // namespace

int CheckOdds(const OddsCondition& c, Prompter* prompter) {
    if (!c.range) return 0;
    if (Bound(c.lower, 0) > Bound(c.upper, kNoUpper)) {
        if (prompter) prompter->Warning(kOddsRangeMessage);
        return kResultRefused;
    }
    return 0;
}

bool AcceptOdds(const OddsCondition& c, std::string_view oddsText) {
    const int64_t odds = ParseDecimal4(oddsText).value_or(0);
    if (odds == 0) return false;
    if (odds < Bound(c.lower, 0)) return false;
    return !c.range || odds <= Bound(c.upper, kNoUpper);
}

bool OddsFieldValid(std::string_view text) {
    if (text.empty()) return true;
    const std::optional<int64_t> v = ParseDecimal4(text);
    return v && *v >= kScale;
}

} // namespace varnello
