/*
 * Turns a data-mining record into index values. ReadRunners decodes the horse numbers and the
 * forecast times or scores. Compute ranks them and scales each runner's distance from the mean by
 * the spread of the field. It then caps and orders the values by rank and moves the total over the
 * floor towards a target that depends on the field size. FromRecord chains the two, picking time
 * or match type from the record kind.
 */
#include "store/TDataMining.h"

#include "platform/RecordFields.h"
#include "store/LinkRecordLayout.h"

#include <algorithm>
#include <cmath>

namespace varnello {

namespace {

// kFloor and kTop bound every index; the balancing step counts each runner's amount over kFloor.
constexpr int kFloor = 40;
constexpr int kTop = 90;
constexpr int kMaxEntries = layout::kMiningEntries;

// Nearest integer, halves to the even neighbour; bounded so that no figure can overflow an int.
int64_t RoundHalfEven(double x) {
    // Examples: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 because its floor -3 is odd.
    x = std::clamp(x, -1e9, 1e9);
    const double f = std::floor(x);
    const double diff = x - f;
    int64_t r = static_cast<int64_t>(f);
    if (diff > 0.5 || (diff == 0.5 && r % 2 != 0)) ++r;
    return r;
}

// Target sum of the amounts over the floor: 5 runners give 120 and each further runner up to 12
// adds 10 (12 give 190). 13 to 18 give 200, and fewer than 5 give 0, so the balancing can only
// lower small fields.
int TargetTotal(size_t n) {
    if (n >= 5 && n <= 12) return 120 + 10 * static_cast<int>(n - 5);
    if (n >= 13 && n <= 18) return 200;
    return 0;
}

bool Digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::vector<MiningRunner>> TDataMining::ReadRunners(std::string_view record) {
    const std::string_view kind = FieldAt(record, layout::kKind.pos, layout::kKind.width);
    const bool time = kind == "DM";
    if (!time && kind != "TM") return std::nullopt;
    static_assert(layout::dm::kEntriesPos == layout::tm::kEntriesPos);
    const size_t entriesPos = layout::dm::kEntriesPos;
    const size_t width = time ? layout::dm::kEntryWidth : layout::tm::kEntryWidth;
    const layout::Field valueField = time ? layout::dm::kEntryTime : layout::tm::kEntryScore;
    std::vector<MiningRunner> runners;
    for (int i = 0; i < kMaxEntries; ++i) {
        const size_t pos = entriesPos + static_cast<size_t>(i) * width;
        const std::string_view horse = FieldAt(record, pos, 2);
        // A blank horse number, or a record too short to hold one, ends the entries; runners after
        // such a gap are not read.
        if (horse.size() < 2 || FieldIsBlank(record, pos, 2)) break;
        // valueField.pos is an offset from the entry start, so with 1-based positions the value
        // starts right after the two horse digits: the entry at 32 has its value at 34.
        const std::string_view value = FieldAt(record, pos + valueField.pos, valueField.width);
        // A value cut short by the end of the record rejects the whole record, as non-digits do.
        if (!Digits(horse) || !Digits(value) || value.size() != valueField.width) return std::nullopt;
        MiningRunner r;
        r.horse = static_cast<int>(FieldInt(horse, 1, 2));
        if (time) {
            // m ss hh: minutes and seconds to seconds, then the hundredths appended.
            const int64_t minutes = FieldInt(value, 1, 1), seconds = FieldInt(value, 2, 2),
                          hundredths = FieldInt(value, 4, 2);
            // Example: "13456" is 1 min 34 s 56, giving (60 + 34) * 100 + 56 = 9456 hundredths.
            r.value = (minutes * 60 + seconds) * 100 + hundredths;
        } else {
            r.value = FieldInt(value, 1, 4);
        }
        runners.push_back(r);
    }
    return runners;
}

std::vector<MiningIndex> TDataMining::Compute(MiningType type, std::vector<MiningRunner> runners) {
    const bool time = type == MiningType::Time;
    // More than 18 runners are cut to the first 18 as given, before sorting.
    const size_t n = std::min<size_t>(runners.size(), kMaxEntries);
    runners.resize(n);
    std::vector<MiningIndex> out(n);
    if (n == 0) return out;

    // Times rank ascending (faster first) and scores descending; equal values go to the smaller
    // horse number, so the ranking never depends on input order.
    std::stable_sort(runners.begin(), runners.end(), [time](const MiningRunner& a, const MiningRunner& b) {
        if (a.value != b.value) return time ? a.value < b.value : a.value > b.value;
        return a.horse < b.horse;
    });

    double mean = 0, sd = 0;
    // A single runner's distance from the mean is 0 and its target is 0, so it ends at the floor,
    // 40.
    if (n == 1) {
        mean = sd = static_cast<double>(runners[0].value);
    } else {
        for (const MiningRunner& r : runners)
            mean += static_cast<double>(r.value);
        mean /= static_cast<double>(n);
        double sq = 0;
        for (const MiningRunner& r : runners)
            sq += (static_cast<double>(r.value) - mean) * (static_cast<double>(r.value) - mean);
        // Sample standard deviation, divided by n - 1.
        sd = std::sqrt(sq / static_cast<double>(n - 1));
    }
    // Equal values give sd 0; setting it to 1 avoids dividing by zero, and every runner then sits
    // at the mean.
    if (sd == 0) sd = 1;
    const double k = time ? 1.55 : 1.225;
    // The spread is the square root of sd, held to 7-30, and only values inside that range are
    // scaled by k. Example: sd 100 gives 10, and times 1.55 for the time type gives 15.5.
    double spread = std::sqrt(std::fabs(sd));
    if (spread < 7)
        spread = 7;
    else if (spread > 30)
        spread = 30;
    else
        spread *= k;
    const int total = TargetTotal(n);

    std::vector<int64_t> idx(n);
    for (size_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(runners[i].value);
        const double d = time ? mean - v : v - mean;
        // Each runner starts at its share of the target plus 40 and moves by its distance from the
        // mean in sd units, times spread and k, upwards on the better side. Example: with 10
        // runners and target 170, a runner at the mean gets 17 + 40 = 57.
        idx[i] = total / static_cast<int64_t>(n) + RoundHalfEven(spread * d * k / sd) + kFloor;
    }

    // Caps by rank.
    idx[0] = std::min<int64_t>(idx[0], kTop);
    for (size_t i = 1; i < n; ++i) {
        const int64_t rank = static_cast<int64_t>(i) + 1;
        // Example: rank 2 loses (4 + 20 + 9) / 10 = 3, and rank 5 loses 84 / 10 = 8.
        if (idx[i] >= 65) idx[i] -= (rank * rank + 10 * rank + 9) / 10; // ceiling((r / 10 + 1) * r)
    }
    // Strictly decreasing by rank: down from the top, then up from the bottom above the floor.
    for (size_t i = 1; i < n; ++i)
        if (idx[i] >= idx[i - 1]) idx[i] = idx[i - 1] - 1;
    // The loop runs from n - 1 down to 1 and does not run for one runner; raising a lower runner
    // to 40 can push those above it up in turn.
    for (size_t i = n - 1; i >= 1; --i) {
        if (idx[i] < kFloor) idx[i] = kFloor;
        if (idx[i - 1] <= idx[i]) idx[i - 1] = idx[i] + 1;
    }
    if (idx[0] < kFloor) idx[0] = kFloor;

    // Balance the total excess over the floor towards the target.
    int64_t excess = 0;
    // This sum of amounts over the floor is compared with the target, with a tolerance of 10
    // either way.
    for (int64_t v : idx)
        excess += v - kFloor;
    if (excess > total + 10) {
        // The bottom run of runners already at their lowest possible values stays; the runners
        // above it lose, each keeping above the one below.
        int64_t floor = kFloor;
        size_t above = n; // runners 0..above-1 are above the run
        // Example: bottom values 40, 41 and 42 each sit at the smallest value the runner below
        // allows, so they form the run, and a value of 44 above them ends it.
        while (above > 0 && idx[above - 1] <= floor) {
            floor = idx[above - 1] + 1;
            --above;
        }
        if (above > 0) {
            // The surplus beyond target + 10 is divided, rounded up, over the runners above the
            // run: a surplus of 20 over 4 runners takes 5 from each.
            const int64_t lose = (excess - total - 10 + static_cast<int64_t>(above) - 1) / static_cast<int64_t>(above);
            for (size_t i = above; i-- > 0;) {
                // Walking upwards from the run, each value stays at least one above the runner
                // below, so the order stays strict and the loss can fall short of the surplus.
                idx[i] = std::max(idx[i] - lose, floor);
                floor = idx[i] + 1;
            }
        }
    } else if (excess < total - 10) {
        // Only the top third gains, so fields of fewer than 3 runners gain nothing.
        const size_t top = n / 3;
        if (top > 0) {
            // The shortfall below target - 10 is divided, rounded up, over the top third: a
            // shortfall of 14 over 3 runners gives 5 each.
            const int64_t gain = (total - excess - 10 + static_cast<int64_t>(top) - 1) / static_cast<int64_t>(top);
            int64_t cap = kTop + 1;
            for (size_t i = 0; i < top; ++i) {
                int64_t v = idx[i] + gain;
                // The first runner is capped at 90, and each following one stays below its
                // predecessor's new value.
                if (v >= cap) v = cap - 1;
                idx[i] = v;
                cap = v;
            }
        }
    }

    for (size_t i = 0; i < n; ++i) {
        out[i].horse = runners[i].horse;
        // The final clamp keeps 40-90 even where the ordering passes pushed a value past either
        // end.
        out[i].index = static_cast<int>(std::clamp<int64_t>(idx[i], kFloor, kTop));
    }
    return out;
}

std::optional<std::vector<MiningIndex>> TDataMining::FromRecord(std::string_view record) {
    auto runners = ReadRunners(record);
    if (!runners) return std::nullopt;
    // ReadRunners has already accepted only DM or TM, so anything other than DM here is TM.
    return Compute(FieldAt(record, 1, 2) == "DM" ? MiningType::Time : MiningType::Match, std::move(*runners));
}

} // namespace varnello
