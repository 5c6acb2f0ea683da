/*
 * Injects a fault at each successive file-system call during one open, merge and close of an O2
 * day table, and checks that the table ends either unchanged with a logged error or fully merged.
 * The outer loop covers each fault kind. The inner loop moves the fault one call later each round
 * until a run finishes without the fault firing, and that run ends the search for that kind.
 */
#include "store/TOddsTables.h"

#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "support/FaultFileSystem.h"
#include "support/RaceFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

// Merging a record into a stored day table and writing it back: a failure at any file call leaves
// the stored table exactly as it was and is reported; without a failure the record is merged.
TEST(TablesFaults, DayTableIsOldOrMergedAtEveryStep) {
    const std::string first = MakeOdds("O2", {"20240309", "05", 1}, {});
    const std::string third = MakeOdds("O2", {"20240309", "05", 3}, {});
    const std::string second = MakeOdds("O2", {"20240309", "05", 2}, {});
    const std::string oldTable = first + "\r\n" + third + "\r\n";
    const std::string merged = first + "\r\n" + second + "\r\n" + third + "\r\n";
    for (Fault fault : {Fault::Error, Fault::ShortWrite, Fault::DiskFull, Fault::Crash}) {
        // The loop has no bound of its own and ends only through the break, once the fault step
        // lies past the last file call made.
        for (int step = 1;; ++step) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(step));
            TempDir dir;
            const fs::path table = dir / "db/JRA/O2/2024/0309.DAT";
            WriteFile(table, oldTable);
            TConfig config{dir.Path(), nullptr};
            TErrorLog log{dir / "logs", nullptr};
            FaultFileSystem files;
            files.FailAt(step, fault);
            int reflected = 0, closed = 0;
            {
                ScopedFileSystem use(files);
                TJVTables tables(config, &log);
                // The bitwise or runs both calls whatever the first returns, and leaves the result
                // non-zero if either failed.
                reflected = tables.OpenTables("O2") | tables.ReflectRecord(second + "\r\n");
                closed = tables.CloseTables("O2", true);
            }
            const bool ok = reflected == 0 && closed == 0;
            const std::string now = ReadFile(table);
            if (!files.Fired()) {
                ASSERT_TRUE(ok);
                EXPECT_EQ(now, merged);
                break;
            }
            // Some faults still end in success, and then the merge must be complete rather than
            // partial.
            if (ok) {
                EXPECT_EQ(now, merged) << files.TraceText();
            } else {
                EXPECT_EQ(now, oldTable) << files.TraceText();
                EXPECT_FALSE(log.Lines().empty()) << "a failure must be logged";
            }
        }
    }
}
