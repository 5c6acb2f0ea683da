#pragma once
// The sample patterns of a demo folder: betting rules a punter writes first, saved as the
// simulation screen saves them. Their dates are left open, so each one matches races in the race
// list and simulates over the whole folder, whatever period it covers.
#include "racelist/PatternFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varnello::demo {

struct SamplePattern {
    std::string relativePath; // UTF-8 path below "Patterns", e.g. "南関東/xxx.DAT"
    PatternRec pattern;
};

std::vector<SamplePattern> SamplePatterns();

// count patterns made from the sample patterns in turn, each varied by a generator seeded with
// seed (index bounds and differences moved, marks added or taken away, race conditions narrowed),
// saved as "varied/NNNN.DAT". The same arguments always give the same patterns.
std::vector<SamplePattern> VariedSamplePatterns(int count, uint64_t seed);

} // namespace varnello::demo
