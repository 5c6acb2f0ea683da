/*
 * Checks the two log writers. TErrorLog appends timestamped lines to a per-day CP932 file and can
 * show error reports through a prompter. ExceptionLog writes entries to stdout.log and error.log.
 * The clock is pinned through SetClockForTesting so that stamps and day-file names are
 * predictable, and the tests read the files back through Cp932ToUtf8 to compare them.
 */
#include "frame/ExceptionLog.h"
#include "frame/TErrorLog.h"
#include "platform/Cp932.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnello;
using namespace varnello::test;

namespace {
// Pins the clock for the lifetime of the object and restores the real clock in its destructor, so
// a test must keep it alive for its whole body.
struct FixedClock {
    explicit FixedClock(DateTime t) {
        SetClockForTesting([t] { return t; });
    }
    ~FixedClock() { SetClockForTesting(nullptr); }
};
} // namespace

// The day file is named after the clock's date. A second log on the same folder reads the earlier
// line back before appending. Hours are not zero-padded, and a tag is placed in brackets.
TEST(TErrorLog, SecondStartContinuesTheDayFileAndNothingWaitsForExit) {
    FixedClock clock({{2024, 3, 9}, 9, 5, 7, 0});
    TempDir dir;
    {
        TErrorLog log(dir / "logs", nullptr);
        log.Add("アプリケーション起動");
        // Written at once: a crash now loses nothing.
        EXPECT_EQ(Cp932ToUtf8(ReadFile(dir / "logs/Log20240309.txt")), "2024/03/09 9:05:07 アプリケーション起動\r\n");
    }
    TErrorLog second(dir / "logs", nullptr);
    ASSERT_EQ(second.Lines().size(), 1u);
    second.AddTagged("メインフォーム", "「投票履歴」起動");
    EXPECT_EQ(Cp932ToUtf8(ReadFile(dir / "logs/Log20240309.txt")),
              "2024/03/09 9:05:07 アプリケーション起動\r\n2024/03/09 9:05:07 [メインフォーム] 「投票履歴」起動\r\n");
}

// The report lists the code, the process, then the fourth argument as content and the third as
// detail. After SetShowDialog(false), errors are still logged and ErrorOccurred is still set; only
// the dialog is suppressed. Three reports of four lines each make 12 lines.
TEST(TErrorLog, ErrorReportsAreFourLinesAndShownOnlyWithTheDialogSwitch) {
    FixedClock clock({{2024, 3, 9}, 0, 0, 0, 0});
    TempDir dir;
    ScriptedPrompter prompter;
    TErrorLog log(dir / "logs", &prompter);
    log.ReportError(-999, "RaceClass - 馬連オッズ読込", "y", "x");
    const std::string text = "エラー : -999\r\n処理 : RaceClass - 馬連オッズ読込\r\n内容 : x\r\n詳細 : y";
    ASSERT_EQ(prompter.ShownTexts().size(), 1u);
    EXPECT_EQ(prompter.ShownTexts()[0].text, text);
    EXPECT_EQ(prompter.ShownTexts()[0].kind, MessageKind::Error);
    log.SetShowDialog(false);
    log.ReportError(-900, "ClassTablesJV - Merge", "", "bad");
    log.LogError(-999, "p", "d", "c");
    EXPECT_EQ(prompter.ShownTexts().size(), 1u);
    EXPECT_TRUE(log.ErrorOccurred());
    // Midnight: the time is left out of the stamp.
    EXPECT_EQ(Cp932ToUtf8(ReadFile(dir / "logs/Log20240309.txt")).substr(0, 11 + text.size() + 2),
              "2024/03/09 " + text + "\r\n");
    EXPECT_EQ(log.Lines().size(), 12u);
}

// A file where the folder should be makes every write fail. The failure is shown only once, and
// the lines stay in memory.
TEST(TErrorLog, AnUnwritableFolderIsReportedOnceAndNeverCrashes) {
    TempDir dir;
    WriteFile(dir / "logs", "a file where the folder should be");
    ScriptedPrompter prompter;
    TErrorLog log(dir / "logs", &prompter);
    log.Add("one");
    log.Add("two");
    EXPECT_TRUE(log.WriteFailed());
    EXPECT_EQ(prompter.ShownTexts().size(), 1u);
    EXPECT_EQ(log.Lines().size(), 2u);
}

// A stdout entry is the stamp with milliseconds, the text, then the log folder and the executable.
// error.log entries are blocks of CRLF lines ending in an empty line. A log rooted at a file
// cannot write, so it returns false and keeps the reason in LastError.
TEST(ExceptionLog, EntriesAndTheStdoutLogFolderIsCreated) {
    FixedClock clock({{2024, 3, 9}, 21, 4, 5, 678});
    TempDir dir;
    ExceptionLog log(dir / "logs", "/opt/varnello/varnello");
    ASSERT_TRUE(log.WriteStdoutLog("GET /data"));
    EXPECT_EQ(Cp932ToUtf8(ReadFile(dir / "logs/stdout.log")),
              "2024/03/09 21:04:05.678:GET /datalogDir:" + (dir / "logs").string() +
                  "\r\nExename:/opt/varnello/varnello\r\n\r\n");
    ASSERT_TRUE(
        log.LogException("TfrmMain.FormClose", "メインフォームClose時に例外発生。", std::runtime_error("boom")));
    ASSERT_TRUE(log.LogExceptionEvent("TButton", "EAccessViolation", "bad"));
    EXPECT_EQ(
        Cp932ToUtf8(ReadFile(dir / "logs/error.log")),
        "2024/03/09 21:04:05.678:\r\n MethodName：TfrmMain.FormClose\r\n MethodMsg：メインフォームClose時に例外発生。"
        "\r\n E.ClassName：std::runtime_error\r\n E.Message：boom\r\n\r\n"
        "2024/03/09 21:04:05.678:\r\n Sender.ClassName：TButton\r\n E.ClassName：EAccessViolation\r\n"
        " E.Message：bad\r\n\r\n");
    ExceptionLog broken(dir / "logs/stdout.log", "x"); // a file where the folder should be
    EXPECT_FALSE(broken.LogException("m", "", "E", "e"));
    EXPECT_FALSE(broken.LastError().empty());
}
