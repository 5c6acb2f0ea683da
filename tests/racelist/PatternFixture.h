#pragma once
// A program folder with two JRA index kinds (NKNJRA, ABVJRA), one NAR kind (NKNNAN), their kind
// lists loaded, and helpers to write index day files and pattern files.
#include "RaceListData.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "racelist/PatternFile.h"
#include "racelist/TPattern.h"
#include "support/RaceFixtures.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace varnello::test {

inline const Date kPatternDay{2024, 3, 9};

class PatternFixture : public ::testing::Test {
protected:
    PatternFixture() {
        WriteFile(dir / "Data" / "itemjra.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201604,0,11\r\nABV指数,ABVJRA,x,201001,1,77\r\n"));
        WriteFile(dir / "Data" / "itemnan.dat", Utf8ToCp932("南関コンピ,NKNNAN,x,201604,0,12\r\n"));
        sisu.LoadJraKinds();
        sisu.LoadNarKinds();
        pattern = std::make_unique<TPattern>(dir.Path(), sisu, prompter, &exceptionLog);
    }

    // Writes the day file of a kind (CR LF lines).
    void StoreDay(const std::string& kindFolder, const std::vector<std::string>& lines) {
        WriteFile(dir / kindFolder / "2024" / "0309.DAT", JoinLinesCrLf(lines));
    }
    void LoadDay(Side side = Side::JRA) { pattern->LoadDayIndexFiles(side, kPatternDay); }
    std::string ErrorLog() { return Cp932ToUtf8(ReadFile(dir / "logs" / "error.log")); }

    TempDir dir;
    TConfig config{dir.Path(), nullptr};
    ScriptedPrompter prompter;
    ExceptionLog exceptionLog{dir / "logs", "varnello"};
    TSisu sisu{config, &prompter};
    std::unique_ptr<TPattern> pattern;
};

} // namespace varnello::test
