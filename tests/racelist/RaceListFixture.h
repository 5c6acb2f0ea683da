#pragma once
// The race list tests' program folder: the kinds of PatternFixture, a day of NKNJRA (race 1 run
// with payouts and win odds, race 2 not run yet), the race model and the builder.
#include "PatternFixture.h"
#include "RaceListData.h"
#include "frame/TErrorLog.h"
#include "racelist/RaceListBuilder.h"
#include "store/TRace.h"

#include <memory>

namespace varnello::test {

class RaceListFixture : public PatternFixture {
protected:
    void StoreStandardDay() {
        StoreDay("NKNJRA", {FinishedRace(1), RaceLine(2, SixRunners(false))});
        WriteFile(dir / "db" / "JRA" / "O1" / "2024" / "0309.DAT", MakeO1({"20240309", "05", 1}) + "\r\n");
    }
    void SavePattern(const std::string& relName, const PatternRec& rec) {
        ASSERT_TRUE(WritePatternFile(pattern->PatternDir() / (relName + ".DAT"), rec));
    }
    RaceListResult Build(Side side = Side::JRA, int kind = 0) { return builder.BuildDay(side, kPatternDay, kind); }
    const RaceListMatch* Match(const RaceListRow& row, const std::string& name) {
        for (const RaceListMatch& m : row.matches)
            if (m.name == name) return &m;
        return nullptr;
    }

    TErrorLog log{dir / "logs", nullptr};
    TRace race{config, &log};
    RaceListBuilder builder{sisu, *pattern, race, &log, &exceptionLog};
};

} // namespace varnello::test
