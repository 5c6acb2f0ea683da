// Result-code captions and the library log.
#include "BetgateTestSupport.h"
#include "Clock.h"
#include "TLog.h"

#include <gtest/gtest.h>

using namespace betgate;

namespace {

// The expectations split a code's magnitude into two screen digits, two process digits and three
// reason digits. -4077123 shows 40, 77 and 123 as unknown, 3115803 names a known screen, process
// and reason, and 12000 has no screen part and a zero reason.
TEST(ErrorCaption, NamesScreenProcessAndReason) {
    EXPECT_EQ(ErrorCaption(0), "");
    EXPECT_EQ(ErrorCaption(-900), "IPAT連携エラー詳細\r\n理由：エラー全般（原因が特定できません）");
    EXPECT_EQ(ErrorCaption(-901), "IPAT連携エラー詳細\r\n理由：キャンセルされました");
    EXPECT_EQ(ErrorCaption(-999), "IPAT連携エラー詳細\r\n理由：予期せぬエラーが発生しました");
    EXPECT_EQ(ErrorCaption(3115803), "IPAT連携エラー詳細\r\n画面：買い目送信時\r\n処理：投票\r\n"
                                     "理由：購入限度額を超過しました。購入限度額をご確認下さい。");
    EXPECT_EQ(ErrorCaption(-4077123), "IPAT連携エラー詳細\r\n画面：(40)\r\n不明(77)\r\n理由：不明(123)");
    EXPECT_EQ(ErrorCaption(12000), "IPAT連携エラー詳細\r\n処理：ログイン\r\n結果コード：正常");
}

class LogTest : public ::testing::Test {
protected:
    // Pins the clock so every line and file name carries 2024/05/12 09:05:03; TearDown gives the
    // real clock back.
    void SetUp() override { SetClockForTesting(LocalTime{2024, 5, 12, 9, 5, 3}); }
    void TearDown() override { SetClockForTesting(std::nullopt); }
    varnello::test::TempDir dir;
    betgate::test::ScriptedUi ui;
};

// A second constructor argument of 0 shows errors through the interface and 1 does not, so the
// automatic log leaves ui.errors at one entry.
TEST_F(LogTest, LinesCarryTheMomentAndErrorsAreShownOutsideAutomaticMode) {
    TLog log(dir.Path(), 0, &ui);
    log.AddLog("■ExecBet");
    log.AddErrorLog("暗証番号の長さが不正");
    ASSERT_EQ(log.LogList().size(), 2u);
    EXPECT_EQ(log.LogList()[0], "2024/05/12 09:05:03 ■ExecBet");
    EXPECT_EQ(log.LogList()[1], "2024/05/12 09:05:03 [Error]暗証番号の長さが不正");
    EXPECT_EQ(ui.errors, std::vector<std::string>{"暗証番号の長さが不正"});

    TLog automatic(dir.Path(), 1, &ui);
    automatic.AddErrorLog("見せない");
    EXPECT_EQ(ui.errors.size(), 1u);
}

// Both logs save within the same pinned second, so the second file gets "_2" instead of
// overwriting the first.
TEST_F(LogTest, SavesAreCp932WithCrLfAndTwoCallsInOneSecondKeepBothFiles) {
    const auto folder = dir.Path() / "2024" / "05";
    TLog first(folder, 0, nullptr);
    first.AddLog("一回目");
    ASSERT_TRUE(first.SaveLog());
    TLog second(folder, 0, nullptr);
    second.AddLog("二回目");
    ASSERT_TRUE(second.SaveLog());

    EXPECT_EQ(first.SavedFile().filename(), "IpatLog_20240512_090503.log");
    EXPECT_EQ(second.SavedFile().filename(), "IpatLog_20240512_090503_2.log");
    // "一回目" in CP932.
    EXPECT_EQ(varnello::test::ReadFile(first.SavedFile()), "2024/05/12 09:05:03 \x88\xea\x89\xf1\x96\xda\r\n");
    EXPECT_NE(varnello::test::ReadFile(second.SavedFile()).find("\r\n"), std::string::npos);

    // Saving the same log again rewrites its own file.
    first.AddErrorLog("追記");
    // Saving again rewrites first's own file, so the folder still holds two files and the first
    // file now holds the error line.
    ASSERT_TRUE(first.SaveLog());
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(folder))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
    EXPECT_NE(varnello::test::ReadFile(first.SavedFile()).find("[Error]"), std::string::npos);
}

} // namespace
