// The vendor protocol's pure parts: answer codes, addresses, bundle lines and their split, and the
// past-period lists.
#include "FakeVendor.h"
#include "index/BundleSplit.h"
#include "index/PastPeriods.h"
#include "index/VendorAccounts.h"
#include "index/VendorProtocol.h"
#include "platform/THttpEx.h"
#include "support/FaultFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>

namespace varnello {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The table pins each answer. "RETURN=0" and "RETURN=8" give their digit as the status and -9000
// minus the digit for a download. The prefixed, doubled answer gives -9003 for both. A RETURN=
// with no digit gives -9009. With no RETURN= at all, the status is -9009 and the download result
// is empty.
TEST(VendorAnswer, StatusDigitsAndMissingMarker) {
    struct Case {
        const char* answer;
        int status;
        std::optional<int> download;
    } cases[] = {
        {"RETURN=0", 0, -9000},     {"RETURN=8\r\n", 8, -9008}, {"xx RETURN=3 RETURN=0", -9003, -9003},
        {"RETURN=X", -9009, -9009}, {"RETURN=", -9009, -9009},  {"<html>nothing</html>", -9009, std::nullopt},
        {"", -9009, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeStatusAnswer(c.answer), c.status) << c.answer;
        EXPECT_EQ(DecodeDownloadAnswer(c.answer), c.download) << c.answer;
    }
}

TEST(VendorAnswer, BundleNeedsADatedFirstLine) {
    // A bundle's first line must start with a valid eight-digit date after 1985, and "19860101"
    // alone passes.
    EXPECT_TRUE(LooksLikeBundle("20250105xxxx\r\nmore"));
    EXPECT_TRUE(LooksLikeBundle("19860101"));
    EXPECT_FALSE(LooksLikeBundle("ERROR: no data"));
    EXPECT_FALSE(LooksLikeBundle("2025010"));            // 7 characters
    EXPECT_FALSE(LooksLikeBundle("19850101xxxxxxxx"));   // year not after 1985
    EXPECT_FALSE(LooksLikeBundle("20251301xxxxxxxx"));   // month 13
    EXPECT_FALSE(LooksLikeBundle("20250132xxxxxxxx"));   // day 32
    EXPECT_FALSE(LooksLikeBundle("\r\n20250105xxxxxx")); // first line empty
}

TEST(VendorUrls, QueryKeysAndPeriods) {
    // The password is percent-encoded (space %20, & %26, = %3D), and NAR gives bc=102 here.
    EXPECT_EQ(BrantisAuthUrl("http://b", "ab12", "p w&=", "77", Side::NAR),
              "http://b/members/varnello/download2014.cgi?I=ab12&p=p%20w%26%3D&sh=77&bc=102");
    // This builder sends the short code HIT and bc=JRA, and encodes the @ as %40.
    EXPECT_EQ(MildaAuthUrl("http://m", "a@b.jp", "pw", "HITJRA", Side::JRA),
              "http://m/QuorvaneGoldData/commonNinsho.aspx?m=a%40b.jp&p=pw&sk=HIT&bc=JRA");
    // With no period, type is real and span and yymm stay empty.
    EXPECT_EQ(DownloadUrl("http://p", "s@x.jp", "pw", "ABVJRA", nullptr),
              "http://p/ProviderIndexDownload.do?m=s%40x.jp&p=pw&type=real&span=&yymm=&comm=ABVJRA");
    // The three periods differ only in their first field; the month field of the year period is
    // ignored.
    const PastPeriod month{1, 2015, 4}, quarter{2, 2015, 4}, year{3, 2015, 0};
    EXPECT_EQ(PeriodYymm(month), "201504");
    // The three-month form is the start yyyymm followed by the end month: 2015, 04 and 06.
    EXPECT_EQ(PeriodYymm(quarter), "20150406");
    EXPECT_EQ(PeriodYymm(year), "2015");
    EXPECT_EQ(PeriodText(month), "2015年04月");
    EXPECT_EQ(PeriodText(quarter), "2015年04～06月");
    EXPECT_EQ(PeriodText(year), "2015年");
    EXPECT_EQ(BrantisPastPurchaseUrl("http://b", "77", Side::JRA, quarter),
              "http://b/authz_gw/varnello_pastdata_agree.cgi?sh=77&bc=101&tp=three_month&t=20150406");
    EXPECT_EQ(ProductPastPurchaseUrl("http://p", "HITNAN"),
              "http://p/TopPageCommTop.do?commodityCode=HITNAN&pastDataFlag=true");
}

TEST(VendorUrls, RedactedForLogsAndBaseAddressesChecked) {
    // User info, the fragment and every query value are dropped; only the query keys stay.
    EXPECT_EQ(RedactUrl("https://u:secret@h:8080/ProviderIndexDownload.do?m=a%40b&p=pw&type=real&span=#x"),
              "https://h:8080/ProviderIndexDownload.do?m&p&type&span");
    EXPECT_EQ(RedactUrl("http://h/x"), "http://h/x");
    // A trailing slash is removed. Empty input, non-http schemes, a missing host, spaces, a query
    // and user info are all refused.
    EXPECT_EQ(NormalizeBaseUrl("https://site.example/base/"), "https://site.example/base");
    EXPECT_EQ(NormalizeBaseUrl("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
    for (const char* bad : {"", "ftp://x", "http://", "file:///etc", "http://a b", "http://h/?q=1", "http://u@h"})
        EXPECT_FALSE(NormalizeBaseUrl(bad)) << bad;
}

TEST(VendorUrls, SiteAddressesCarryAccountsOnlyOverHttpsOrToThisMachine) {
    // An empty result means usable. https is always allowed, while http is allowed only to full
    // 127.x.x.x addresses, localhost or [::1]. Hosts that merely start with one of those are
    // refused.
    struct Case {
        const char* address;
        bool usable;
    } cases[] = {
        {"", true}, // no site
        {"https://vendor.example", true},
        {"https://vendor.example:8443/base/", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.12.0.3", true},
        {"http://localhost:9/x", true},
        {"http://[::1]:8080", true},
        {"http://vendor.example", false},
        {"http://127.0.0.1.example.com", false},
        {"http://127.0.0", false},
        {"http://localhost.example", false},
        {"http://[::1]x.example", false},
        {"ftp://127.0.0.1", false},
        {"vendor.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SiteAddressProblem(c.address).empty(), c.usable) << c.address;
}

TEST(VendorAccounts, EntryChecksCountCharacters) {
    EXPECT_EQ(CheckAccountEntry("1", "abc", "abcd"), "IDの桁数が不正です");
    EXPECT_EQ(CheckAccountEntry("2", "a@b", "abcd"), "メールアドレスの桁数が不正です");
    EXPECT_EQ(CheckAccountEntry("3", "a@bc", "abc"), "パスワードの桁数が不正です");
    // Lengths count characters: four three-byte characters pass where three ASCII ones fail above.
    EXPECT_EQ(CheckAccountEntry("3", "ああああ", "abcd"), std::nullopt); // four characters, twelve bytes
    EXPECT_EQ(TrimRight("abc  \t"), "abc");
}

// ---- bundle lines and the split ----

TEST(BundleLine, JraAndNarLayouts) {
    // For JRA, bytes 0–310 are copied and 33 zeros are inserted, then the rest follows, so a
    // 654-byte line becomes 311+33+343 = 687.
    const std::string jra = fakevendor::BundleLine(true, "20250105", 5, 11);
    ASSERT_EQ(jra.size(), kJraBundleLineLength);
    const std::string r = BundleLineToRecord(jra, Side::JRA);
    ASSERT_EQ(r.size(), 687u);
    EXPECT_EQ(r.substr(0, 311), jra.substr(0, 311));
    EXPECT_EQ(r.substr(311, 33), std::string(33, '0'));
    EXPECT_EQ(r.substr(344), jra.substr(311));

    // For NAR, 158 bytes are copied, then 14 zeros, 16 more bytes, "00", and bytes 174–670:
    // 158+14+16+2+497 = 687.
    const std::string nar = fakevendor::BundleLine(false, "20250105", 44, 3);
    ASSERT_EQ(nar.size(), kNarBundleLineLength);
    const std::string n = BundleLineToRecord(nar + "EXTRA", Side::NAR); // bytes beyond 671 are not copied
    ASSERT_EQ(n.size(), 687u);
    EXPECT_EQ(n.substr(0, 158), nar.substr(0, 158));
    EXPECT_EQ(n.substr(158, 14), std::string(14, '0'));
    EXPECT_EQ(n.substr(172, 16), nar.substr(158, 16));
    EXPECT_EQ(n.substr(188, 2), "00");
    EXPECT_EQ(n.substr(190), nar.substr(174));
}

TEST(BundleLine, RefusesShortUndatedAndControlBytes) {
    std::string good = fakevendor::BundleLine(true, "20250105", 5, 1);
    std::string withTab = good;
    withTab[100] = '\t';
    std::string undated = good;
    undated.replace(0, 8, "2025AB05");
    std::string badDay = good;
    badDay.replace(0, 8, "20250230");
    // All four are refused: a line one byte short, a tab inside, a non-digit date, and February
    // 30.
    for (const std::string& line : {good.substr(0, 653), withTab, undated, badDay})
        EXPECT_EQ(BundleLineToRecord(line, Side::JRA), "");
    EXPECT_EQ(BundleLineToRecord(fakevendor::BundleLine(true, "20250105", 5, 1), Side::NAR), ""); // 654 < 671
}

// Writes under the temp folder, into ABVJRA for JRA or HITNAN for NAR.
struct SplitFixture : ::testing::Test {
    TempDir dir;
    BundleSplitOptions Options(Side side = Side::JRA) {
        BundleSplitOptions o;
        o.side = side;
        o.programDir = dir.Path();
        o.kindFolder = side == Side::JRA ? "ABVJRA" : "HITNAN";
        return o;
    }
};

TEST_F(SplitFixture, ThreeDaysGiveThreeSortedDayFiles) {
    // Three days with 12 lines each give 36 records.
    const std::string bundle = fakevendor::Bundle(true, {"20250105", "20241228", "20250106"}, 12);
    std::vector<std::pair<int, int>> progress;
    BundleSplitOptions o = Options();
    o.progress = [&](int done, int total) { progress.emplace_back(done, total); };
    const BundleSplitResult r = SplitBundle(bundle, o);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.lines, 36);
    EXPECT_EQ(r.refused, 0);
    // Day files come back in date order across the year change.
    EXPECT_EQ(r.dayFiles,
              (std::vector<std::string>{"ABVJRA/2024/1228.DAT", "ABVJRA/2025/0105.DAT", "ABVJRA/2025/0106.DAT"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(36, 36));
    for (const std::string& f : r.dayFiles) {
        const std::string text = ReadFile(dir / f);
        std::vector<std::string> lines;
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find("\r\n", pos);
            ASSERT_NE(end, std::string::npos);
            lines.push_back(text.substr(pos, end - pos));
            pos = end + 2;
        }
        ASSERT_EQ(lines.size(), 12u) << f;
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << f;
        for (const auto& l : lines) {
            EXPECT_EQ(l.size(), 687u);
            // Each record's date matches its path: "ABVJRA/2024/1228.DAT" from index 7 gives
            // "2024/1228".
            EXPECT_EQ(l.substr(0, 4) + "/" + l.substr(4, 4), f.substr(7, 9));
        }
    }
    // No .new file remains after a successful split.
    EXPECT_FALSE(std::filesystem::exists(dir / "ABVJRA/2025/0105.DAT.new"));
}

TEST_F(SplitFixture, BadLinesAreCountedAndKeptOutExistingFilesReplaced) {
    WriteFile(dir / "HITNAN/2025/0105.DAT", "OLD\r\n");
    std::string bundle = fakevendor::Bundle(false, {"20250105"}, 3);
    // The short line and the line with byte 0x01 are refused, while the blank line is skipped.
    bundle += "short line\r\n";
    bundle += "   \r\n"; // blank: skipped, not refused
    std::string ctl = fakevendor::BundleLine(false, "20250105", 44, 9);
    ctl[300] = '\x01';
    bundle += ctl + "\r\n";
    const BundleSplitResult r = SplitBundle(bundle, Options(Side::NAR));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.lines, 3);
    EXPECT_EQ(r.refused, 2);
    const std::string text = ReadFile(dir / "HITNAN/2025/0105.DAT");
    // Only the three good records are left, at 689 bytes each (687 plus CRLF); the old content is
    // gone.
    EXPECT_EQ(text.size(), 3u * 689);
    EXPECT_EQ(text.find("OLD"), std::string::npos);
}

TEST_F(SplitFixture, ARaceTheBundleRepeatsIsWrittenOnceFromItsLastLine) {
    const std::string first = fakevendor::BundleLine(true, "20250105", 6, 11);
    std::string later = first;
    later[400] = later[400] == '9' ? '8' : '9'; // the same race with another figure
    const std::string other = fakevendor::BundleLine(true, "20250105", 6, 12);
    const std::string bundle = first + "\r\n" + other + "\r\n" + first + "\r\n" + later + "\r\n";
    const BundleSplitResult r = SplitBundle(bundle, Options());
    ASSERT_EQ(r.result, 0);
    // "first" appears twice and "later" repeats the same race, so two of the four lines are
    // duplicates.
    EXPECT_EQ(r.lines, 2);
    EXPECT_EQ(r.duplicates, 2);
    // The last copy wins, and records are sorted, so the race from "later" comes before race 12.
    EXPECT_EQ(ReadFile(dir / "ABVJRA/2025/0105.DAT"),
              BundleLineToRecord(later, Side::JRA) + "\r\n" + BundleLineToRecord(other, Side::JRA) + "\r\n");
}

TEST_F(SplitFixture, CancelledOrFailedSplitLeavesDayFilesAsTheyWere) {
    WriteFile(dir / "ABVJRA/2025/0105.DAT", "OLD\r\n");
    const std::string bundle = fakevendor::Bundle(true, {"20250105", "20250106"}, 5);
    CancelToken cancel;
    BundleSplitOptions o = Options();
    o.cancel = &cancel;
    o.progress = [&](int done, int) {
        if (done == 8) cancel.Cancel(); // after the first day's lines were read
    };
    // A cancel during the split leaves the old day file and creates no new one.
    EXPECT_EQ(SplitBundle(bundle, o).result, -901);
    EXPECT_EQ(ReadFile(dir / "ABVJRA/2025/0105.DAT"), "OLD\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "ABVJRA/2025/0106.DAT"));

    // A year folder that cannot be made (a file is in its place): nothing changes anywhere.
    WriteFile(dir / "ABVJRA/2026", "not a folder");
    const std::string twoYears = fakevendor::Bundle(true, {"20250105", "20260110"}, 2);
    const BundleSplitResult r = SplitBundle(twoYears, Options());
    // The 2026 year folder is blocked, so the split fails with -900 and an error naming the path.
    // The 2025 file is not replaced either, so no day is written when any day fails.
    EXPECT_EQ(r.result, -900);
    EXPECT_NE(r.error.find("ABVJRA/2026/0110.DAT"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "ABVJRA/2025/0105.DAT"), "OLD\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "ABVJRA/2025/0105.DAT.new"));
}

// A failure at any file call of the split leaves the day file as it was and is reported; without
// one the day file holds the new races.
TEST(SplitFaults, DayFileIsOldOrNewAtEveryStep) {
    const std::string bundle = fakevendor::Bundle(true, {"20250105"}, 4);
    for (test::Fault fault : {test::Fault::Error, test::Fault::ShortWrite, test::Fault::DiskFull, test::Fault::Crash}) {
        // Step n fails the n-th file call. The loop ends once a run makes no more than n-1 calls,
        // so the fault never fires and the split must succeed.
        for (int step = 1;; ++step) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at call " + std::to_string(step));
            TempDir dir;
            const std::filesystem::path day = dir / "ABVJRA/2025/0105.DAT";
            WriteFile(day, "OLD\r\n");
            BundleSplitOptions o;
            o.programDir = dir.Path();
            o.kindFolder = "ABVJRA";
            test::FaultFileSystem files;
            files.FailAt(step, fault);
            BundleSplitResult r;
            {
                // The fault file system is in use only inside this block, so the read below goes
                // to the real files.
                ScopedFileSystem use(files);
                r = SplitBundle(bundle, o);
            }
            const std::string now = ReadFile(day);
            if (!files.Fired()) {
                ASSERT_EQ(r.result, 0);
                EXPECT_EQ(now.size(), 4u * 689);
                break;
            }
            // Even when a fault fired, a split that reports 0 must leave all four new records (4 ×
            // 689 bytes).
            if (r.result == 0) {
                EXPECT_EQ(now.size(), 4u * 689) << files.TraceText();
            } else {
                // Any reported failure is -900 with an error text, and the day file still reads
                // "OLD".
                EXPECT_EQ(r.result, -900);
                EXPECT_EQ(now, "OLD\r\n") << files.TraceText();
                EXPECT_FALSE(r.error.empty());
            }
        }
    }
}

// ---- past periods ----

std::vector<std::string> Texts(const PastPeriodPage& page) {
    std::vector<std::string> out;
    for (const auto& r : page.rows)
        out.push_back(r.text);
    return out;
}

TEST(PastPeriods, FebruaryWithAnOldFirstMonth) {
    // On 2025-02-14 only January 2025 is offered by month, and no three-month row is shown. Years
    // run from 2024 back to 2010, which is 15 rows.
    const PastPeriodLists l = BuildPastPeriods("201001", "ABVJRA", {2025, 2, 14});
    EXPECT_TRUE(l.month.shown);
    EXPECT_EQ(Texts(l.month), std::vector<std::string>{" 2025年 1月分"});
    EXPECT_FALSE(l.threeMonths.shown);
    ASSERT_TRUE(l.year.shown);
    EXPECT_EQ(l.year.rows.size(), 15u);
    EXPECT_EQ(l.year.rows.front().text, "2024年分");
    EXPECT_EQ(l.year.rows.back().text, "2010年分");
    EXPECT_EQ(l.FirstShown(), &l.month);
}

TEST(PastPeriods, NovemberOfTheFirstYear) {
    // With first month 2025-04 and today 2025-11-03, months run from October back to April (7
    // rows), and the two finished quarters are offered. The year list is shown but empty.
    const PastPeriodLists l = BuildPastPeriods("202504", "HITNAN", {2025, 11, 3});
    ASSERT_EQ(l.month.rows.size(), 7u);
    EXPECT_EQ(l.month.rows.front().text, " 2025年10月分");
    EXPECT_EQ(l.month.rows.back().text, " 2025年 4月分");
    EXPECT_EQ(Texts(l.threeMonths), (std::vector<std::string>{"2025年 7～ 9月分", "2025年 4～ 6月分"}));
    EXPECT_EQ(l.threeMonths.rows[0].period.month, 7);
    EXPECT_TRUE(l.year.shown);
    EXPECT_TRUE(l.year.rows.empty());
    // A quarter starting in April is offered, a January quarter is before the first month, and
    // November is the current month.
    EXPECT_TRUE(IsOfferedPeriod(l, {2, 2025, 4}));
    EXPECT_FALSE(IsOfferedPeriod(l, {2, 2025, 1}));
    EXPECT_FALSE(IsOfferedPeriod(l, {1, 2025, 11}));
}

TEST(PastPeriods, ComputerIndexOffersYearsUpToThisOne) {
    // Only years are offered here, and the current year 2016 is included.
    const PastPeriodLists l = BuildPastPeriods("201401", "NKNJRA", {2016, 8, 1});
    EXPECT_FALSE(l.month.shown);
    EXPECT_FALSE(l.threeMonths.shown);
    EXPECT_EQ(Texts(l.year), (std::vector<std::string>{"2016年分", "2015年分", "2014年分"}));
    EXPECT_EQ(l.FirstShown(), &l.year);
}

TEST(PastPeriods, UnusableFirstMonth) {
    // A five-digit first month gives the digit-count error.
    EXPECT_EQ(BuildPastPeriods("20101", "ABVJRA", {2025, 5, 1}).error, "提供年月の桁数が正しくありません");
    // A first year after the current year gives the year error, and no list is shown.
    const PastPeriodLists l = BuildPastPeriods("203001", "ABVJRA", {2025, 5, 1});
    EXPECT_EQ(l.error, "提供年がシステム年を過ぎています");
    EXPECT_EQ(l.FirstShown(), nullptr);
}

} // namespace
} // namespace varnello
