#pragma once
// Data-mining forecasts as index values: one "DM" (time-type: forecast times) or "TM" (match-type:
// scores) record becomes runner entries in rank order with values on the 40-90 scale of the daily
// computer index, so that the forecasts rank, match and simulate like any other index.
//
// The values are always within 40-90 and strictly decrease by rank as far as 51 places allow,
// whatever the record holds (out-of-range times or scores included).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace varnello {

enum class MiningType { Time, Match }; // "DM", "TM"

struct MiningRunner {
    int horse = 0;
    int64_t value = 0; // time-type: forecast time in hundredths of a second; match-type: the score
};

struct MiningIndex {
    int horse = 0;
    int index = 0;
};

class TDataMining {
public:
    // The runners of a "DM" or "TM" record (with or without CR LF): its entries up to the first
    // blank horse number, at most 18. nullopt when the record is of another kind or an entry's
    // figures are not digits.
    static std::optional<std::vector<MiningRunner>> ReadRunners(std::string_view record);
    // Index values in rank order (fastest time or highest score first; ties to the smaller horse).
    static std::vector<MiningIndex> Compute(MiningType type, std::vector<MiningRunner> runners);
    // ReadRunners then Compute; nullopt as ReadRunners.
    static std::optional<std::vector<MiningIndex>> FromRecord(std::string_view record);
};

} // namespace varnello
