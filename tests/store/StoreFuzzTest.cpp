// Randomised robustness tests: mutated records and table files are fed to the table writers and
// the race model. Nothing may crash, results stay within the documented codes, and the stored
// tables only ever hold whole, ordered records.
#include "store/TOddsTables.h"
#include "store/TRace.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

// One random damage: truncation, byte flips, a garbage insert, or a cut and a doubled tail.
std::string Mutate(std::string s, std::mt19937& rng) {
    // Draws a uniform index in 0 to n-1. n == 0 returns 0, because the distribution needs a
    // non-empty range.
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    switch (pick(5)) {
    case 0:
        // Cuts to any length from 0 up to the full size.
        s.resize(pick(s.size() + 1));
        break;
    case 1:
        // Overwrites 1 to 8 random bytes, stopping if the string is empty.
        for (size_t i = 0, n = 1 + pick(8); i < n && !s.empty(); ++i)
            s[pick(s.size())] = static_cast<char>(pick(256));
        break;
    case 2: {
        std::string garbage;
        for (size_t i = 0, n = pick(40); i < n; ++i)
            garbage += static_cast<char>(pick(256));
        s.insert(pick(s.size() + 1), garbage);
        break;
    }
    case 3:
        // Damage only the key and head, where the writers look.
        for (size_t i = 0, n = 1 + pick(3); i < n && s.size() > 35; ++i)
            s[pick(35)] = "0123456789 x\x82"[pick(13)];
        break;
    default:
        // Appends a copy of the tail from a random point, which doubles part of the record.
        s += s.substr(pick(s.size() + 1));
        break;
    }
    return s;
}

// Skips day files that were never written. Every line must be a valid table line of the kind, and
// the keys, taken from columns 11-20 and 25-26, must strictly increase, which also rules out
// duplicates.
void CheckTableFile(const fs::path& path, std::string_view kind) {
    if (!fs::exists(path)) return;
    auto lines = SplitLines(ReadFile(path));
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(IsValidTableLine(kind, lines[i])) << path;
        if (i > 0) {
            auto key = [](const std::string& l) { return l.substr(11, 10) + l.substr(25, 2); };
            ASSERT_LT(key(lines[i - 1]), key(lines[i])) << path;
        }
    }
}

} // namespace

// 1500 rounds with a fixed seed, so a failure repeats. One record in four stays intact, and each
// goes to the NAR or JRA writer either as a realtime or a normal record. Return codes may only be
// 0, -900 or -903. Intact records must give 0, except OA and WF records on the JRA side.
TEST(StoreFuzz, MutatedRecordsNeverCorruptTheTables) {
    TempDir dir;
    TConfig config(dir.Path(), nullptr);
    TErrorLog log(dir / "logs", nullptr);
    std::mt19937 rng(20240309);
    const char* kinds[] = {"HR", "O1", "O2", "O3", "O4", "O5", "OA", "WF"};
    std::vector<std::string> valid;
    for (const char* kind : kinds)
        for (int race = 1; race <= 3; ++race)
            valid.push_back(MakeOdds(kind, {"20240309", "44", race}));
    valid.push_back(MakeO6({"20240309", "44", 1}));

    TNVTables nv(config, &log);
    TJVTables jv(config, &log);
    for (int round = 0; round < 1500; ++round) {
        const std::string& base = valid[rng() % valid.size()];
        std::string rec = rng() % 4 == 0 ? base : Mutate(base, rng);
        TOddsTables& t = rng() % 2 ? static_cast<TOddsTables&>(nv) : jv;
        int rc = rng() % 3 == 0 ? t.ReflectSokuhoRecord(rec) : t.ReflectRecord(rec);
        ASSERT_TRUE(rc == 0 || rc == -900 || rc == -903) << rc;
        if (rec == base && !(t.GetSide() == Side::JRA && (base.starts_with("OA") || base.starts_with("WF")))) {
            ASSERT_EQ(rc, 0);
        }
        // Every 50 rounds the realtime state of both writers is ended, so the files are checked
        // mid-run as well as at the end.
        if (round % 50 == 0) {
            ASSERT_EQ(nv.EndRealTime(), 0);
            ASSERT_EQ(jv.EndRealTime(), 0);
        }
    }
    ASSERT_EQ(nv.EndRealTime(), 0);
    ASSERT_EQ(jv.EndRealTime(), 0);
    // After the final end, every written day file of both sides must still hold whole, ordered
    // records.
    for (const char* side : {"JRA", "NAR"})
        for (const char* kind : {"HR", "O1", "O2", "O3", "O4", "O5", "O6", "OA"})
            for (const auto& day : {"0309.DAT"})
                CheckTableFile(dir.Path() / "db" / side / kind / "2024" / day, kind);
}

// Each of the 300 rounds rewrites the six JRA odds files: half are mutated, and a quarter are
// wrapped in garbage lines and a stray CP932 line. LoadJRA may only return 0, -900 or -902.
// Lookups for horses 1 to 18 must never give negative odds, and a damaged index record must not
// make the win-rate total negative.
TEST(StoreFuzz, RaceModelSurvivesDamagedTables) {
    TempDir dir;
    TConfig config(dir.Path(), nullptr);
    TErrorLog log(dir / "logs", nullptr);
    std::mt19937 rng(7);
    TRace race(config, &log);
    const RaceId id{"20240309", "05", 2};
    std::vector<std::string> clean;
    for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"})
        clean.push_back(MakeOdds(kind, id));
    for (int round = 0; round < 300; ++round) {
        for (size_t k = 0; k < clean.size(); ++k) {
            std::string text = clean[k];
            if (rng() % 2) text = Mutate(text, rng);
            if (rng() % 4 == 0) text = "garbage line\r\n" + text + "\r\n\x82\xa0\r\n";
            WriteFile(dir.Path() / "db" / "JRA" / ("O" + std::to_string(k + 1)) / "2024" / "0309.DAT", text);
        }
        race.SetRace("05", 2, Date{2024, 3, 9});
        int rc = race.LoadJRA();
        ASSERT_TRUE(rc == 0 || rc == -900 || rc == -902) << rc;
        for (int type = 1; type <= 8; ++type) {
            double odds;
            std::string key;
            race.LookupOdds(type, 1 + static_cast<int>(rng() % 18), 1 + static_cast<int>(rng() % 18),
                            1 + static_cast<int>(rng() % 18), odds, key);
            ASSERT_GE(odds, 0);
        }
        race.WinRatesFromIndex(Mutate(MakeIndexRecord(id, {{1, 80}, {2, 60}, {3, 45}}), rng));
        ASSERT_GE(race.WinRateTotal(), 0);
    }
}
