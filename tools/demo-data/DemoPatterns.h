#pragma once
// The sample patterns of a demo folder: betting rules a punter writes first, saved as the
// simulation screen saves them. Their dates are left open, so each one matches races in the race
// list and simulates over the whole folder, whatever period it covers.
#include "racelist/PatternFile.h"

#include <string>
#include <vector>

namespace varnello::demo {

struct SamplePattern {
    std::string relativePath; // UTF-8 path below "Patterns", e.g. "南関東/xxx.DAT"
    PatternRec pattern;
};

std::vector<SamplePattern> SamplePatterns();

} // namespace varnello::demo
