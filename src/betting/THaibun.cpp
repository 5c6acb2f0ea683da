#include "betting/THaibun.h"

#include "frame/ExceptionLog.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace varnello {

void THaibun::InitHaibun(int count) {
    m_items.assign(count > 0 ? static_cast<size_t>(count) : 0, THaibunData{});
}

void THaibun::SetHaibunData(int index, bool selected, double odds) {
    if (index < 0 || index >= static_cast<int>(m_items.size())) return;
    THaibunData& d = m_items[static_cast<size_t>(index)];
    if (odds > 0 && std::isfinite(odds)) {
        d.Selected = selected;
        d.Odds = odds;
    } else {
        d.Selected = false;
        d.Odds = 0;
    }
}

int32_t THaibun::GetHaibunKingaku(int index) const {
    if (index < 0 || index >= static_cast<int>(m_items.size())) return 0;
    return m_items[static_cast<size_t>(index)].Kingaku;
}

int THaibun::ExecKintoHaraimodoshiHaibun(int32_t total) {
    try {
        return Allocate(total);
    } catch (const std::exception& e) {
        if (m_log) m_log->LogException("THaibun.ExecKintoHaraimodoshiHaibun", "均等払戻配分例外", e);
        return kResultRefused;
    }
}

namespace {

// The payout of a stake at the odds, floor(stake x odds), in whole yen. The odds are taken to four
// decimals and the product is formed in integers, so that two bets paying the same amount compare
// equal (800 x 5.1 is 4,080 yen, not the 4079.99... of binary floating point). Saturates at the
// largest value instead of overflowing.
int64_t ProspectivePayout(int64_t stake, double odds) {
    const double scaled = std::round(odds * 10000);
    if (!(scaled < 9.0e18)) return std::numeric_limits<int64_t>::max();
    const int64_t odds4 = static_cast<int64_t>(scaled);
    int64_t payout = 0;
    if (__builtin_mul_overflow(stake, odds4 / 10000, &payout)) return std::numeric_limits<int64_t>::max();
    if (__builtin_add_overflow(payout, stake * (odds4 % 10000) / 10000, &payout))
        return std::numeric_limits<int64_t>::max();
    return payout;
}

} // namespace

int THaibun::Allocate(int64_t total) {
    int64_t n = 0;
    for (const THaibunData& d : m_items)
        if (d.Selected) ++n;
    if (n == 0 || n * 100 > total) return kResultRefused;
    if (n * 100 == total) {
        for (THaibunData& d : m_items) {
            d.Kingaku = d.Selected ? 100 : 0;
            d.Ratio = 0;
        }
        return 0;
    }

    double s = 0;
    for (const THaibunData& d : m_items)
        if (d.Selected) s += 1 / d.Odds;

    // Every selected bet first takes the 100-yen floor; Ratio > 0 marks the bets whose ideal
    // share of the total is larger than that floor.
    double p = 0;
    for (THaibunData& d : m_items) {
        if (d.Selected) {
            d.Kingaku = 100;
            d.Ratio = (1 / d.Odds) / s - 100.0 / static_cast<double>(total);
            if (d.Ratio > 0) p += 1 / d.Odds;
        } else {
            d.Kingaku = 0;
            d.Ratio = 0;
        }
    }

    const int64_t rest = total - n * 100;
    if (p > 0) {
        for (THaibunData& d : m_items) {
            if (d.Ratio <= 0) continue;
            d.Ratio = (1 / d.Odds) / p;
            d.Kingaku = static_cast<int32_t>(std::floor(static_cast<double>(rest) * d.Ratio / 100) * 100 + 100);
        }
    }

    int64_t left = total;
    for (const THaibunData& d : m_items)
        left -= d.Kingaku;

    // Leftover units go one at a time to the bet with the lowest payout after the increase; the
    // upper row wins a tie. The search starts from no candidate (not from a ceiling value), so the
    // loop ends with the stakes adding up to the total whatever the payouts are.
    auto candidate = [](const THaibunData& d) { return d.Ratio > 0; };
    bool any = false;
    for (const THaibunData& d : m_items)
        any = any || candidate(d);
    auto eligible = [&](const THaibunData& d) { return any ? candidate(d) : d.Selected; };
    while (left > 0) {
        THaibunData* best = nullptr;
        int64_t bestPayout = 0;
        for (THaibunData& d : m_items) {
            if (!eligible(d)) continue;
            const int64_t payout = ProspectivePayout(static_cast<int64_t>(d.Kingaku) + 100, d.Odds);
            if (best == nullptr || payout < bestPayout) {
                best = &d;
                bestPayout = payout;
            }
        }
        if (!best) return kResultRefused; // no selected item: excluded at the start
        best->Kingaku += 100;
        left -= 100;
    }
    // Floors of computed shares never add up to more than the rest; should rounding ever do it,
    // the largest stakes above the floor give the surplus back.
    while (left < 0) {
        THaibunData* largest = nullptr;
        for (THaibunData& d : m_items)
            if (d.Selected && d.Kingaku > 100 && (!largest || d.Kingaku > largest->Kingaku)) largest = &d;
        if (!largest) return kResultRefused;
        largest->Kingaku -= 100;
        left += 100;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

double OddsValueOfText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty()) return 0;
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v)) return 0;
    return v;
}

std::optional<int64_t> HaibunPayout(double odds, int64_t stakePerPoint) {
    const double tenths = std::round(odds * 10);
    if (!(tenths > -9.0e18 && tenths < 9.0e18)) return std::nullopt;
    int64_t product = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(tenths), stakePerPoint, &product)) return std::nullopt;
    return product / 10;
}

HaibunOutcome ApplyHaibun(HaibunMethod method, const std::vector<HaibunRow>& rows, bool oddsLoaded,
                          std::string_view unitText, std::string_view totalText, ExceptionLog* log) {
    HaibunOutcome out;
    auto fail = [&](const char* message, HaibunFocus focus) {
        out.result = kResultRefused;
        out.message = message ? message : "";
        out.focus = focus;
        return out;
    };

    int64_t selected = 0;
    for (const HaibunRow& r : rows)
        if (r.selected) ++selected;
    if (selected == 0) return fail(kHaibunNoBetMessage, HaibunFocus::None);
    if (method == HaibunMethod::EqualPayout && !oddsLoaded) return fail(kHaibunNoOddsMessage, HaibunFocus::None);

    int64_t unit = 0;
    int64_t total = 0;
    if (method == HaibunMethod::Even) {
        unit = ToIntDef(unitText, 0);
        if (unit <= 99) return fail(kHaibunTankaMinMessage, HaibunFocus::Tanka);
        if (unit % 100 != 0) return fail(kHaibunTankaUnitMessage, HaibunFocus::Tanka);
        // Stakes are 32-bit yen; a larger unit price would overflow the payouts it implies.
        if (unit > std::numeric_limits<int32_t>::max()) return fail(nullptr, HaibunFocus::Tanka);
    } else {
        total = ToIntDef(totalText, 0);
        if (total <= 99) return fail(kHaibunTotalMinMessage, HaibunFocus::TotalKingaku);
        if (total % 100 != 0) return fail(kHaibunTotalUnitMessage, HaibunFocus::TotalKingaku);
        if (total < selected * 100) return fail(kHaibunShortMessage, HaibunFocus::TotalKingaku);
        for (const HaibunRow& r : rows)
            if (r.selected && r.formCode != 0) return fail(kHaibunExpandMessage, HaibunFocus::None);
        // The allocation works in 32-bit yen like the stakes it produces.
        if (total > std::numeric_limits<int32_t>::max()) return fail(nullptr, HaibunFocus::TotalKingaku);
    }

    std::vector<int64_t> stakes(rows.size(), 0);
    if (method == HaibunMethod::Even) {
        for (size_t i = 0; i < rows.size(); ++i)
            stakes[i] = rows[i].selected ? unit : 0;
    } else {
        THaibun haibun(log);
        haibun.InitHaibun(static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i)
            haibun.SetHaibunData(static_cast<int>(i), rows[i].selected, OddsValueOfText(rows[i].oddsText));
        // A failed allocation writes nothing and shows no message; the focus goes to the total.
        if (haibun.ExecKintoHaraimodoshiHaibun(static_cast<int32_t>(total)) != 0)
            return fail(nullptr, HaibunFocus::TotalKingaku);
        for (size_t i = 0; i < rows.size(); ++i)
            stakes[i] = rows[i].selected ? haibun.GetHaibunKingaku(static_cast<int>(i)) : 0;
    }

    // Totals and payouts that would not fit 64 bits fail the step rather than wrap.
    const HaibunFocus amountField = method == HaibunMethod::Even ? HaibunFocus::Tanka : HaibunFocus::TotalKingaku;
    std::vector<int64_t> totals(rows.size(), 0);
    std::vector<std::optional<int64_t>> payouts(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (__builtin_mul_overflow(rows[i].points, stakes[i], &totals[i])) return fail(nullptr, amountField);
        if (rows[i].oddsText.empty()) continue;
        payouts[i] = HaibunPayout(OddsValueOfText(rows[i].oddsText), stakes[i]);
        if (!payouts[i]) return fail(nullptr, amountField);
    }
    out.stakes = std::move(stakes);
    out.totals = std::move(totals);
    out.payouts = std::move(payouts);
    return out;
}

} // namespace varnello
