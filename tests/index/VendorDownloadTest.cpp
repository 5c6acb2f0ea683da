// Whole download runs against the fake vendor sites: authentications with every answer digit, the
// download and its answers, past periods, cancel, a dropped connection, HTTPS, and the rule that
// no password reaches a memo line, a trace line or an error text.
#include "FakeIpat.h"
#include "FakeVendor.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "index/TVendorDownload.h"
#include "index/VendorAccounts.h"
#include "platform/Cp932.h"
#include "platform/THttpEx.h"
#include "platform/UserStore.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace varnello {
namespace {

using fakevendor::DownloadAnswer;
using test::ReadFile;
using test::ScriptedPrompter;
using test::TempDir;
using test::WriteFile;

// Each password holds "secret" and its own prefix, and ExpectNoSecretShown searches for all three,
// so a leak of either password is caught in any text shown or logged.
const char* const kUserPass = "Upw#9secret";
const char* const kServicePass = "Svc&7secret";

// Records every callback the download engine makes, so tests can compare memo lines, traces,
// opened pages, alarms and progress counts. ChooseVendor and EnterAccount dereference sisu and
// config, so both must be set before a run that reaches them. Resetting with TestHost() nulls
// them, which is why each table case sets them again.
struct TestHost : VendorDownloadHost {
    ScriptedPrompter prompter;
    TSisu* sisu = nullptr;
    TConfig* config = nullptr;
    std::vector<std::string> memo, browser, traces, exceptions;
    std::vector<AuthErrorAlarm> alarms;
    std::string chooseVendor;                                   // "" cancels the vendor choice
    std::optional<std::pair<std::string, std::string>> account; // entered by the account dialog
    // The period ChoosePastPeriod hands back; left empty it acts as a cancelled choice, which
    // PastPurchasePagesAndAborts expects to end in -901 with no request made.
    std::optional<PastPeriod> past;
    // Progress ignores its arguments and only counts calls; in the Brantis test the count equals
    // the 36 downloaded lines. reloads counts race-list reloads after a run.
    int progressCalls = 0, reloads = 0;
    // Optional hook run on every Progress call, after the count is raised.
    std::function<void()> onProgress;

    void Memo(const std::string& line) override { memo.push_back(line); }
    void Progress(int, int) override {
        ++progressCalls;
        if (onProgress) onProgress();
    }
    Prompter& Prompt() override { return prompter; }
    // An empty chooseVendor stands for a cancelled choice and returns false. Otherwise the code is
    // stored through TSisu, and the tests later read it back as config->GetDataABVJRA or
    // GetDataHITJRA.
    bool ChooseVendor(Side side, const std::string& code) override {
        if (chooseVendor.empty()) return false;
        sisu->SetVendorOfKind(side, code, chooseVendor);
        return true;
    }
    // With no account queued, the dialog counts as cancelled. Otherwise it succeeds only if
    // StoreVendorAccount returns 0, so a store failure also reads as a cancel to the engine.
    bool EnterAccount(const std::string& vendor) override {
        if (!account) return false;
        return StoreVendorAccount(*config, vendor, account->first, account->second) == 0;
    }
    std::optional<PastPeriod> ChoosePastPeriod(const std::string&, const std::string&, const std::string&) override {
        return past;
    }
    void AuthError(const AuthErrorAlarm& a) override { alarms.push_back(a); }
    void OpenBrowser(const std::string& url) override { browser.push_back(url); }
    void Trace(const std::string& t) override { traces.push_back(t); }
    // The four fields are joined with spaces into one string, so ExpectNoSecretShown can scan a
    // single text per logged exception.
    void LogException(const std::string& m, const std::string& msg, const std::string& c,
                      const std::string& t) override {
        exceptions.push_back(m + " " + msg + " " + c + " " + t);
    }
    void ReloadRaceList() override { ++reloads; }
    // Matches whole memo lines only, not substrings, so callers must pass the exact line, leading
    // full-width space included.
    bool MemoHas(const std::string& line) const { return std::find(memo.begin(), memo.end(), line) != memo.end(); }
};

// Each test gets a fresh temporary folder holding the kind lists and the ini, a user store with
// the service password, and a config and TSisu loaded from them. It also gets a fake vendor site
// whose address the ini points at. Members are declared in dependency order (users before config,
// config before sisu), so they are destroyed in reverse and nothing outlives what it refers to.
struct VendorRun : ::testing::Test {
    TempDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<UserStore> users;
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TSisu> sisu;
    fakevendor::FakeVendor site;
    TestHost host;

    void SetUp() override {
        // Kind lists are written in CP932 with CRLF ends, as the loaders read them. KindAt counts
        // from zero, so position 1 is ABVJRA on JRA and HITNAN on NAR, and JRA position 2 is
        // HITJRA. The last column turns up as the sh value of the requests: 77, 78 and 88.
        WriteFile(dir / "Data/itemjra.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201001,0,11\r\nABV指数,ABVJRA,x,201001,0,77\r\n"
                              "HIT指数,HITJRA,x,201001,0,78\r\n"));
        WriteFile(dir / "Data/itemnan.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNNAN,x,201001,0,21\r\nHIT指数,HITNAN,x,201504,0,88\r\n"));
        // All three vendor entries point at the one fake site. Milda's address ends in a slash,
        // yet AuthenticationAnswerDigits expects BaseUrl()+"/Link/MenuVN.aspx" exactly, so the
        // joined address must not double the slash.
        WriteFile(dir / "Varnello.ini", "[VendorSites]\r\nBrantis=" + site.BaseUrl() + "\r\nMilda=" + site.BaseUrl() +
                                            "/\r\nProduct=" + site.BaseUrl() + "\r\nServiceMail=svc@varnello.test\r\n");
        users = std::make_unique<UserStore>(dir / "registry.ini", &secrets);
        // The service password must be in the user store before TConfig reads the registry, or
        // LoadServiceAccount later finds no service account.
        ASSERT_TRUE(users->WriteString(kServicePassName, kServicePass));
        config = std::make_unique<TConfig>(dir.Path(), users.get());
        config->LoadFromIni();
        config->LoadFromReg();
        sisu = std::make_unique<TSisu>(*config, nullptr);
        sisu->LoadJraKinds();
        sisu->LoadNarKinds();
        host.sisu = sisu.get();
        host.config = config.get();
        fakevendor::Behaviour b;
        // The default answer holds three JRA days of 12 lines each. The Brantis test traces it:
        // 3×12 = 36 lines, and one day file of 12 lines at 689 bytes per line.
        b.bundle = fakevendor::Bundle(true, {"20250105", "20250106", "20250111"}, 12);
        site.Configure(b);
    }

    // Vendor "1" takes an ID-style login and every other vendor an e-mail, both with kUserPass. As
    // an ASSERT in a void helper, a failure returns only from the helper, not from the test.
    void SetAccount(const std::string& vendor) {
        ASSERT_EQ(StoreVendorAccount(*config, vendor, vendor == "1" ? "BR123456" : "user@mail.test", kUserPass), 0);
    }

    // Copies the kind's fields from TSisu into the request. A passed engine is used as it is, so
    // tests can cancel it or give it altered sites or accounts. Otherwise a fresh engine is built
    // from the config's sites and service account for this one run.
    VendorDownloadResult Run(Side side, int position, bool past = false, TVendorDownload* engine = nullptr) {
        VendorDownloadRequest r;
        r.side = side;
        r.kindPosition = position;
        const TIndexKind* k = sisu->KindAt(side, position);
        r.caption = k->caption;
        r.code = k->code;
        r.folder = k->folder;
        r.firstMonth = k->firstMonth;
        r.column4 = k->column4;
        r.productCode = k->productCode;
        r.past = past;
        if (engine) return engine->Run(r);
        TVendorDownload d(*sisu, LoadVendorSites(*config), LoadServiceAccount(*config, users.get()), host);
        return d.Run(r);
    }

    // Starts from a default Behaviour with the default bundle, so every field a case does not
    // change goes back to its default. Settings from an earlier case never carry over.
    void Behave(const std::function<void(fakevendor::Behaviour&)>& change) {
        fakevendor::Behaviour b;
        b.bundle = fakevendor::Bundle(true, {"20250105", "20250106", "20250111"}, 12);
        change(b);
        site.Configure(b);
    }

    // Nothing the user or a log sees may hold a password.
    void ExpectNoSecretShown() {
        // Gathers memo lines, traces, exception texts, opened pages and every prompter text into
        // one list. Each is then checked for the shared word and both password prefixes.
        std::vector<std::string> seen = host.memo;
        seen.insert(seen.end(), host.traces.begin(), host.traces.end());
        seen.insert(seen.end(), host.exceptions.begin(), host.exceptions.end());
        seen.insert(seen.end(), host.browser.begin(), host.browser.end());
        for (const auto& s : host.prompter.ShownTexts())
            seen.push_back(s.text);
        for (const std::string& s : seen) {
            EXPECT_EQ(s.find("secret"), std::string::npos) << s;
            EXPECT_EQ(s.find("Upw"), std::string::npos) << s;
            EXPECT_EQ(s.find("Svc"), std::string::npos) << s;
        }
    }

    // std::filesystem::is_empty throws when the path does not exist, so every caller relies on the
    // engine having made the Temp folder. True means its working files were removed again.
    bool TempEmpty() { return std::filesystem::is_empty(dir / "Temp"); }
};

// Vendor "1" on ABVJRA goes through the Brantis authentication, then downloads from the product
// site and splits the result into one file per day.
TEST_F(VendorRun, BrantisAuthenticationThenDownloadAndSplit) {
    config->GetDataABVJRA = "1";
    SetAccount("1");
    const VendorDownloadResult r = Run(Side::JRA, 1);
    ASSERT_EQ(r.result, 0) << ::testing::PrintToString(host.memo);
    EXPECT_EQ(r.lines, 36);
    EXPECT_EQ(r.dayFiles,
              (std::vector<std::string>{"ABVJRA/2025/0105.DAT", "ABVJRA/2025/0106.DAT", "ABVJRA/2025/0111.DAT"}));
    EXPECT_EQ(ReadFile(dir / "ABVJRA/2025/0106.DAT").size(), 12u * 689);

    const auto auth = site.RequestsTo("/members/varnello/download2014.cgi");
    ASSERT_EQ(auth.size(), 1u);
    // The authentication sends the user's ID and password, the kind's sh value 77 and bc 101, and
    // is made exactly once.
    EXPECT_EQ(auth[0].query,
              (std::map<std::string, std::string>{{"I", "BR123456"}, {"p", kUserPass}, {"sh", "77"}, {"bc", "101"}}));
    const auto dl = site.RequestsTo("/ProviderIndexDownload.do");
    ASSERT_EQ(dl.size(), 1u);
    // Real-time data of a Brantis kind comes with the service account.
    EXPECT_EQ(dl[0].query, (std::map<std::string, std::string>{{"m", "svc@varnello.test"},
                                                               {"p", kServicePass},
                                                               {"type", "real"},
                                                               {"span", ""},
                                                               {"yymm", ""},
                                                               {"comm", "ABVJRA"}}));
    // The memo holds exactly these seven lines in this order: download start, authentication,
    // download done, download end, a blank separator, then split start and split end.
    EXPECT_EQ(host.memo, (std::vector<std::string>{"*** 現在ダウンロード中です。暫くお待ち下さい ***",
                                                   "*** 現在認証中です。暫くお待ち下さい ***",
                                                   "　指数データ ダウンロード完了", "*** ダウンロード終了 ***", "",
                                                   "*** ファイル切り分け開始 ***", "*** ファイル切り分け終了 ***"}));
    // One progress call per downloaded line, 36 in all, and one reload of the race list once the
    // day files exist.
    EXPECT_EQ(host.progressCalls, 36);
    EXPECT_EQ(host.reloads, 1);
    EXPECT_TRUE(TempEmpty());
    ExpectNoSecretShown();
}

// One table covers both authenticating vendors: "1" is Brantis and "3" is Milda. The same digit
// means different things to each: Brantis succeeds only on '8' and Milda only on '0'. 0 and 1
// raise the re-setup alarm, 2 and 3 open a page, 4 warns, and any other digit ends in -901.
TEST_F(VendorRun, AuthenticationAnswerDigits) {
    struct Case {
        const char* vendor;
        char digit;
        int result;
        bool downloads;
        const char* alarmLine1; // "" when no alarm
        const char* browser;    // path of the page opened, "" when none
        const char* warning;
    } cases[] = {
        {"1", '8', 0, true, "", "", ""},
        {"1", '0', -9000, false, "登録されている競馬ブランティスの法則ID、", "", ""},
        {"1", '1', -9001, false, "登録されている競馬ブランティスの法則ID、", "", ""},
        {"1", '2', -9002, false, "", "/authz_gw/varnello_data_agree.cgi?sh=78&bc=101", ""},
        {"1", '3', -9003, false, "", "/authz_gw/varnello_data_agree.cgi?sh=78&bc=101", ""},
        {"1", '4', -904, false, "", "", "対象データが準備できていません。\r\n販売元に問い合わせて下さい。"},
        {"1", '5', -901, false, "", "", ""},
        {"1", 'x', -901, false, "", "", ""},
        {"3", '0', 0, true, "", "", ""},
        {"3", '8', -901, false, "", "", ""},
        {"3", '1', -9001, false, "登録されているユーザ情報、", "", ""},
        {"3", '2', -9002, false, "", "/Link/MenuVN.aspx", ""},
        {"3", '7', -901, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("vendor ") + c.vendor + " digit " + c.digit);
        // Each case starts with a fresh host, and requests are cleared, so alarms, pages and
        // requests count only this case.
        host = TestHost();
        host.sisu = sisu.get();
        host.config = config.get();
        site.ClearRequests();
        // The vendor for HITJRA is set directly, so ChooseVendor is never reached here.
        config->GetDataHITJRA = c.vendor;
        SetAccount(c.vendor);
        // Both digits are set, so whichever vendor the case uses answers with the case's digit.
        Behave([&](fakevendor::Behaviour& b) { b.brantisDigit = b.mildaDigit = c.digit; });
        const VendorDownloadResult r = Run(Side::JRA, 2);
        EXPECT_EQ(r.result, c.result);
        // Only a successful authentication goes on to the download request; every other digit
        // stops before it.
        EXPECT_EQ(site.RequestsTo("/ProviderIndexDownload.do").size(), c.downloads ? 1u : 0u);
        if (*c.alarmLine1) {
            ASSERT_EQ(host.alarms.size(), 1u);
            EXPECT_EQ(host.alarms[0].caption, "認証エラー");
            EXPECT_EQ(host.alarms[0].line1, c.alarmLine1);
            EXPECT_EQ(host.alarms[0].okCaption, "再設定");
        } else {
            EXPECT_TRUE(host.alarms.empty());
        }
        if (*c.browser) {
            EXPECT_EQ(host.browser, std::vector<std::string>{site.BaseUrl() + c.browser});
        } else {
            EXPECT_TRUE(host.browser.empty());
        }
        // For an empty warning the check expects Saw("") to be false, so it relies on the prompter
        // not matching an empty text.
        EXPECT_EQ(host.prompter.Saw(c.warning), *c.warning != 0);
        if (c.result != 0) {
            EXPECT_TRUE(host.MemoHas("*** 処理を中止しました ***"));
        }
        ExpectNoSecretShown();
    }
}

// Vendor "2" is the product site itself: no authentication request is made, and the download uses
// the user's own account. The case's digit or answer kind then selects the result code, memo line,
// message, alarm and page.
TEST_F(VendorRun, DownloadAnswersOfTheProductSite) {
    struct Case {
        DownloadAnswer answer;
        char digit;
        int result;
        const char* memo;  // a line the memo must hold
        const char* shown; // a message box text, "" for none checked
        bool alarm;
        const char* browser; // "" when none
    } cases[] = {
        {DownloadAnswer::Return, '0', -9000, "*** 処理を中止しました ***", "", true, ""},
        {DownloadAnswer::Return, '1', -9001, "*** 処理を中止しました ***", "", true, ""},
        {DownloadAnswer::Return, '3', -9003, "*** 処理を中止しました ***", "", false,
         "/TopPageCommTop.do?commodityCode=ABVJRA"},
        {DownloadAnswer::Return, '4', -904, "*** 処理を中止しました ***",
         "対象データが準備できていません。\r\n販売元に問い合わせて下さい。", false, ""},
        {DownloadAnswer::Return, '5', -9005, "*** 処理を中止しました ***",
         "予想データは一度インポートすると次回は24時間後にインポート可能になります。\r\nお急ぎの方は、サイトにログイン"
         "してロックを解除して下さい。詳細はサポートページをご参照下さい。",
         false, ""},
        {DownloadAnswer::Return, '6', -900, "*** ファイル切り分け失敗 ***", "ダウンロードされたファイルがありません。",
         false, ""},
        {DownloadAnswer::Return, '8', -900, "*** ファイル切り分け失敗 ***", "ダウンロードされたファイルがありません。",
         false, ""},
        {DownloadAnswer::Error, '0', -900, "弊社までお問い合わせください。", "", false, ""},
        {DownloadAnswer::Empty, '0', -900, "　指数データ ダウンロード処理エラー", "", false, ""},
        {DownloadAnswer::Status500, '0', -900, "　指数データ ダウンロード処理エラー",
         "サーバからのデータ読込に失敗しました", false, ""},
    };
    config->GetDataABVJRA = "2";
    SetAccount("2");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.answer)) + " digit " + c.digit);
        host = TestHost();
        host.sisu = sisu.get();
        host.config = config.get();
        site.ClearRequests();
        // The day file is rewritten for every case, so any case that writes or removes a day file
        // fails its own KEEP check.
        WriteFile(dir / "ABVJRA/2025/0105.DAT", "KEEP\r\n");
        Behave([&](fakevendor::Behaviour& b) {
            b.download = c.answer;
            b.downloadDigit = c.digit;
        });
        const VendorDownloadResult r = Run(Side::JRA, 1);
        EXPECT_EQ(r.result, c.result);
        EXPECT_TRUE(host.MemoHas(c.memo)) << ::testing::PrintToString(host.memo);
        if (*c.shown) {
            EXPECT_TRUE(host.prompter.Saw(c.shown));
        }
        EXPECT_EQ(host.alarms.size(), c.alarm ? 1u : 0u);
        if (c.alarm) {
            EXPECT_EQ(host.alarms[0].line1, "登録されているメールアドレス、");
        }
        if (*c.browser) {
            EXPECT_EQ(host.browser, std::vector<std::string>{site.BaseUrl() + c.browser});
        }
        // The product site's own members download with their own account, and nothing is written.
        const auto dl = site.RequestsTo("/ProviderIndexDownload.do");
        ASSERT_EQ(dl.size(), 1u);
        EXPECT_EQ(dl[0].query.at("m"), "user@mail.test");
        EXPECT_EQ(ReadFile(dir / "ABVJRA/2025/0105.DAT"), "KEEP\r\n");
        EXPECT_TRUE(TempEmpty());
        ExpectNoSecretShown();
    }
}

// HITNAN has no vendor set here, yet the past download goes straight to the product site with the
// service account, and no authentication request is made.
TEST_F(VendorRun, PastPeriodOfANarKind) {
    Behave([](fakevendor::Behaviour& b) { b.bundle = fakevendor::Bundle(false, {"20150405", "20150520"}, 10); });
    // Span 2 starting in April 2015 is traced through the request and memo. The yymm sent is
    // "20150406": the year, the start month 04 and the end month 06. The memo names months 04 to
    // 06.
    host.past = PastPeriod{2, 2015, 4};
    const VendorDownloadResult r = Run(Side::NAR, 1, true);
    ASSERT_EQ(r.result, 0) << ::testing::PrintToString(host.memo);
    EXPECT_EQ(r.dayFiles, (std::vector<std::string>{"HITNAN/2015/0405.DAT", "HITNAN/2015/0520.DAT"}));
    const std::string day = ReadFile(dir / "HITNAN/2015/0405.DAT");
    // In a past-data day file, the 14 characters from offset 158 are zeros.
    EXPECT_EQ(day.substr(158, 14), std::string(14, '0'));
    const auto dl = site.RequestsTo("/ProviderIndexDownload.do");
    ASSERT_EQ(dl.size(), 1u);
    EXPECT_EQ(dl[0].query, (std::map<std::string, std::string>{{"m", "svc@varnello.test"},
                                                               {"p", kServicePass},
                                                               {"type", "past"},
                                                               {"span", "2"},
                                                               {"yymm", "20150406"},
                                                               {"comm", "HITNAN"}}));
    EXPECT_TRUE(host.MemoHas("　過去予想データ（2015年04～06月） ダウンロード完了"));
    EXPECT_TRUE(site.RequestsTo("/members/varnello/download2014.cgi").empty());
}

// Past-data purchase pages depend on the vendor. Brantis opens its agreement page with sh 88, bc
// 102, three_month and the same 20150406 period. Milda opens the product page with pastDataFlag.
TEST_F(VendorRun, PastPurchasePagesAndAborts) {
    host.past = PastPeriod{2, 2015, 4};
    config->GetDataHITNAN = "1";
    Behave([](fakevendor::Behaviour& b) {
        b.download = DownloadAnswer::Return;
        b.downloadDigit = '2';
    });
    EXPECT_EQ(Run(Side::NAR, 1, true).result, -9002);
    EXPECT_EQ(host.browser,
              std::vector<std::string>{site.BaseUrl() +
                                       "/authz_gw/varnello_pastdata_agree.cgi?sh=88&bc=102&tp=three_month&t=20150406"});
    host.browser.clear();
    // The earlier page is cleared first, so the second check sees only the Milda page.
    config->GetDataHITNAN = "3";
    EXPECT_EQ(Run(Side::NAR, 1, true).result, -9002);
    EXPECT_EQ(host.browser,
              std::vector<std::string>{site.BaseUrl() + "/TopPageCommTop.do?commodityCode=HITNAN&pastDataFlag=true"});
    // 5, 6 and 8 end a past download without a message.
    for (char d : {'5', '6', '8'}) {
        host.prompter.Clear();
        Behave([&](fakevendor::Behaviour& b) {
            b.download = DownloadAnswer::Return;
            b.downloadDigit = d;
        });
        EXPECT_EQ(Run(Side::NAR, 1, true).result, -901);
        EXPECT_TRUE(host.prompter.ShownTexts().empty());
    }
    // Cancelling the period choice asks nothing of any site.
    site.ClearRequests();
    // Resetting past makes ChoosePastPeriod return nothing, which stops the run before any
    // request.
    host.past.reset();
    EXPECT_EQ(Run(Side::NAR, 1, true).result, -901);
    EXPECT_TRUE(site.Requests().empty());
}

// Each step keeps the host and config state left by the step before it.
TEST_F(VendorRun, VendorChoiceAndAccountQuestions) {
    // No vendor, choice cancelled: the run stops before any request.
    EXPECT_EQ(Run(Side::JRA, 1).result, -901);
    EXPECT_EQ(host.memo, std::vector<std::string>{"*** 処理を中止しました ***"});
    EXPECT_TRUE(site.Requests().empty());

    // Vendor chosen, no account yet, the user has one: the entry dialog stores it and the run goes on.
    host.memo.clear();
    host.chooseVendor = "1";
    // The ID carries trailing spaces, and the authentication request later sends it without them.
    host.account = std::make_pair(std::string("BR999999  "), std::string(kUserPass));
    // The queued true answers the "already have an ID?" question, so the account dialog is opened
    // and the run goes on.
    host.prompter.QueueAnswer(true);
    EXPECT_EQ(Run(Side::JRA, 1).result, 0);
    // Only the kind that was run gets the chosen vendor; the other JRA kind stays unset.
    EXPECT_EQ(config->GetDataABVJRA, "1");
    EXPECT_EQ(config->GetDataHITJRA, "");
    EXPECT_TRUE(host.prompter.Saw("競馬ブランティスの法則IDは取得済ですか？"));
    EXPECT_EQ(site.RequestsTo("/members/varnello/download2014.cgi").at(0).query.at("I"), "BR999999");

    // No account and no membership: the registration page opens and the run stops.
    config->GetDataHITJRA = "2";
    // No vendor "2" account was ever stored, so the membership question is asked. Answering false
    // opens the registration page and stops the run.
    host.prompter.QueueAnswer(false);
    EXPECT_EQ(Run(Side::JRA, 2).result, -901);
    EXPECT_TRUE(host.prompter.Saw("ヴァルネロサイトで会員登録済ですか？"));
    EXPECT_EQ(host.browser.back(), site.BaseUrl() + "/TopPageRegist.do");
}

// A missing service account or site address is reported with where to set it, and the run ends in
// -900.
TEST_F(VendorRun, MissingServiceAccountOrSiteSaysSoAndStops) {
    const std::string where = "オプション → 接続先 で設定してください。";
    config->GetDataABVJRA = "1";
    SetAccount("1");
    TVendorDownload noService(*sisu, LoadVendorSites(*config), VendorAccount{}, host);
    // The engine is given an empty service account. It reports this before the Brantis
    // authentication, even though that step needs only the user's account.
    EXPECT_EQ(Run(Side::JRA, 1, false, &noService).result, -900);
    EXPECT_TRUE(host.prompter.Saw("ダウンロード用のサービスアカウントが設定されていません。\r\n" + where));
    EXPECT_TRUE(site.Requests().empty()); // said before the authentication

    VendorSites sites = LoadVendorSites(*config);
    // With the Brantis address cleared, the memo names the vendor and the ini key that is missing.
    sites.brantis.clear();
    TVendorDownload noSite(*sisu, sites, LoadServiceAccount(*config, users.get()), host);
    EXPECT_EQ(Run(Side::JRA, 1, false, &noSite).result, -900);
    EXPECT_TRUE(host.MemoHas(
        "ダウンロード先のアドレスが設定されていません（競馬ブランティスの法則WEB：[VendorSites] Brantis）。"));
    EXPECT_TRUE(host.MemoHas(where));

    // What is missing is said before any question: the vendor choice, the account question and
    // the past-data selection are never reached.
    struct Case {
        const char* name;
        std::string vendor;
        bool past;
        // "Product" and "Milda" clear that address in the engine's sites. nullptr instead empties
        // the service account and leaves every site in place.
        const char* clear; // the site left out; nullptr: the service account
    } cases[] = {
        {"no product site, vendor not chosen", "", false, "Product"},
        {"no product site, past data", "", true, "Product"},
        {"no service account, past data", "2", true, nullptr},
        {"no Milda site", "3", false, "Milda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->GetDataABVJRA = c.vendor;
        host.prompter.Clear();
        host.memo.clear();
        // chooseVendor and past are set so that, if the check came too late, the vendor choice and
        // the past-period choice would succeed and be seen.
        host.chooseVendor = "1";
        host.past = PastPeriod{1, 2025, 1};
        VendorSites s = LoadVendorSites(*config);
        VendorAccount service = LoadServiceAccount(*config, users.get());
        // A string_view cannot be built from a null pointer, so nullptr is mapped to an empty view
        // before comparing.
        const std::string_view cleared = c.clear ? c.clear : "";
        if (cleared == "Product") s.product.clear();
        if (cleared == "Milda") s.milda.clear();
        if (!c.clear) service = {};
        int asked = 0;
        TVendorDownload engine(*sisu, s, service, host);
        EXPECT_EQ(Run(Side::JRA, 1, c.past, &engine).result, -900);
        // Adds one for every shown text that was a question; the total must stay zero.
        for (const auto& shown : host.prompter.ShownTexts())
            asked += shown.question;
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(config->GetDataABVJRA, c.vendor); // no vendor choice either
        EXPECT_TRUE(host.MemoHas(where));
    }
    EXPECT_TRUE(site.Requests().empty());
}

// The slow answer would take 20 s. The run must end well within 10 s once Cancel is called, and
// the existing day file must stay as it was.
TEST_F(VendorRun, CancelDuringASlowAnswerKeepsTheDayFiles) {
    config->GetDataABVJRA = "2";
    SetAccount("2");
    WriteFile(dir / "ABVJRA/2025/0105.DAT", "KEEP\r\n");
    Behave([](fakevendor::Behaviour& b) {
        b.download = DownloadAnswer::Slow;
        b.slowMs = 20000;
    });
    TVendorDownload engine(*sisu, LoadVendorSites(*config), LoadServiceAccount(*config, users.get()), host);
    // Polls from a second thread until the download request has reached the site, so Cancel lands
    // while the answer is still being awaited.
    std::thread canceller([&] {
        while (site.RequestsTo("/ProviderIndexDownload.do").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const VendorDownloadResult r = Run(Side::JRA, 1, false, &engine);
    canceller.join();
    EXPECT_EQ(r.result, -901);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(host.MemoHas("　指数データ ダウンロード処理キャンセル"));
    EXPECT_TRUE(host.prompter.Saw("ダウンロードがキャンセルされました"));
    // The first trace names the HTTP call and the cancel message.
    EXPECT_EQ(host.traces.at(0), "THttpEx.GetFileFromInternet, ダウンロードがキャンセルされました");
    EXPECT_EQ(ReadFile(dir / "ABVJRA/2025/0105.DAT"), "KEEP\r\n");
}

// A dropped connection counts as a read failure (-900) and leaves the day file untouched.
TEST_F(VendorRun, DroppedConnectionIsAReadFailureWithARedactedTrace) {
    config->GetDataABVJRA = "2";
    SetAccount("2");
    WriteFile(dir / "ABVJRA/2025/0105.DAT", "KEEP\r\n");
    Behave([](fakevendor::Behaviour& b) { b.download = DownloadAnswer::Drop; });
    EXPECT_EQ(Run(Side::JRA, 1).result, -900);
    EXPECT_TRUE(host.prompter.Saw("サーバからのデータ読込に失敗しました"));
    ASSERT_EQ(host.traces.size(), 2u);
    EXPECT_EQ(host.traces[0], "THttpEx.GetFileFromInternet, サーバからのデータ読込に失敗しました");
    // The second trace holds the request address with only the parameter names left, so no value
    // from the query, passwords included, is logged.
    EXPECT_NE(host.traces[1].find("/ProviderIndexDownload.do?m&p&type&span&yymm&comm"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "ABVJRA/2025/0105.DAT"), "KEEP\r\n");
    ExpectNoSecretShown();
}

// The fake site serves HTTPS with a certificate from a test authority made here. The download
// fails until CaFile names that certificate, then returns the served bundle unchanged.
TEST(VendorHttps, VerifiedAgainstTheConfiguredAuthorityOnly) {
    TempDir certDir;
    const fakeipat::Certificate cert = fakeipat::MakeCertificate(certDir.Path(), "vendor");
    fakevendor::FakeVendor site(cert.certFile, cert.keyFile);
    fakevendor::Behaviour b;
    b.bundle = fakevendor::Bundle(true, {"20250105"}, 2);
    site.Configure(b);
    THttpEx http;
    http.Url = site.BaseUrl() + "/ProviderIndexDownload.do?m=a&p=b";
    EXPECT_EQ(http.GetFileFromInternet(), -900); // the test authority is not trusted yet
    http.Url = site.BaseUrl() + "/ProviderIndexDownload.do?m=a&p=b";
    http.CaFile = cert.certFile.string();
    ASSERT_EQ(http.GetFileFromInternet(), 0) << http.LastError();
    EXPECT_EQ(http.Buffer, b.bundle);
}

// A peer that accepts nothing and answers nothing: a listening socket (backlog 0) whose queue is
// filled by a connection that is never accepted, so the kernel drops every further handshake and
// a connect to it can only end at the caller's timeout.
class SilentPeer {
public:
    // Binding port 0 on loopback lets the kernel pick a free port, which getsockname reads back.
    // On any failure m_port stays 0, and the test asserts on that.
    SilentPeer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_listen, 0) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // Two non-blocking connects are made and their results ignored. The first completes and
        // fills the zero-length queue, and the second is left pending.
        for (int i = 0; i < 2; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a); // in progress or queued
            m_fillers.push_back(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the first handshake completes
    }
    // Closing the fillers and then the listener releases every descriptor the peer holds.
    ~SilentPeer() {
        for (int c : m_fillers)
            ::close(c);
        if (m_listen >= 0) ::close(m_listen);
    }
    // Copying is deleted because the object owns its descriptors, and a copy would close them a
    // second time.
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    int Port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

// With a 700 ms connect timeout against the silent peer, the call must fail with -900 between 650
// ms and 5 s, and LastError must name the timeout.
TEST(VendorHttp, DeadServerEndsWithinTheTimeout) {
    SilentPeer peer;
    ASSERT_NE(peer.Port(), 0);
    THttpEx http;
    http.ConnectTimeoutMs = 700;
    http.Url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/x";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.GetFileFromInternet(), -900);
    const auto took = std::chrono::steady_clock::now() - start;
    // Ended by the connect timeout: not before it (a refusal would end at once), and soon after.
    EXPECT_GE(took, std::chrono::milliseconds(650));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(http.LastError().find("Timeout"), std::string::npos) << http.LastError();
}

// Redirects are checked before they are followed: never from https down to plain http (but on this
// machine's loopback), never to another host and another scheme at once.
TEST(VendorHttp, RedirectsThatLeaveTheSecureOrConfiguredSiteAreRefused) {
    // Every case checks one redirect with the same CA file, so the secure source is trusted and
    // only the redirect rule decides. The target serves the bundle over plain http on a known
    // port.
    TempDir certDir;
    const fakeipat::Certificate cert = fakeipat::MakeCertificate(certDir.Path(), "vendor");
    fakevendor::FakeVendor secure(cert.certFile, cert.keyFile);
    fakevendor::FakeVendor source; // plain http
    fakevendor::FakeVendor target; // plain http, serves the bundle
    fakevendor::Behaviour served;
    served.bundle = fakevendor::Bundle(true, {"20250105"}, 2);
    target.Configure(served);
    const std::string port = std::to_string(target.Port());
    struct Case {
        bool fromSecure;
        std::string to;
        bool followed;
    };
    // Followed cases must return the target's bundle. Refused ones must fail with -900 and a
    // redirect message, including a jump to another scheme such as ftp.
    const Case cases[] = {
        {true, "http://192.0.2.1:" + port + "/ProviderIndexDownload.do", false},   // down to http, elsewhere
        {true, "http://127.0.0.1:" + port + "/ProviderIndexDownload.do", true},    // loopback to loopback
        {false, "https://192.0.2.1:" + port + "/ProviderIndexDownload.do", false}, // another host and scheme
        {false, "http://localhost:" + port + "/ProviderIndexDownload.do", true},   // same scheme
        {false, "ftp://127.0.0.1/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        fakevendor::FakeVendor& from = c.fromSecure ? secure : source;
        fakevendor::Behaviour b;
        b.download = DownloadAnswer::Redirect;
        b.redirectTo = c.to;
        from.Configure(b);
        THttpEx http;
        http.CaFile = cert.certFile.string();
        // Bounds every connect the redirected request makes, so a followed redirect cannot stall
        // the loop.
        http.ConnectTimeoutMs = 2000;
        http.Url = from.BaseUrl() + "/ProviderIndexDownload.do?m=a&p=b";
        const int rc = http.GetFileFromInternet();
        if (c.followed) {
            EXPECT_EQ(rc, 0) << http.LastError();
            EXPECT_EQ(http.Buffer, served.bundle);
        } else {
            EXPECT_EQ(rc, -900);
            EXPECT_NE(http.LastError().find("リダイレクト"), std::string::npos) << http.LastError();
        }
    }
}

// The two-day bundle of 24 lines is larger than the 4096-byte cap, so the download fails and
// leaves Buffer empty. The message states the cap with a thousands separator.
TEST(VendorHttp, AnEndlessOrDrippingAnswerEndsWithItsMessage) {
    fakevendor::FakeVendor site;
    fakevendor::Behaviour b;
    b.bundle = fakevendor::Bundle(true, {"20250105", "20250106"}, 12);
    site.Configure(b);
    test::ScriptedPrompter prompter;
    THttpEx http;
    http.prompter = &prompter;
    http.MaxBytes = 4096;
    http.Url = site.BaseUrl() + "/ProviderIndexDownload.do?m=a&p=b";
    EXPECT_EQ(http.GetFileFromInternet(), -900);
    EXPECT_TRUE(http.Buffer.empty());
    EXPECT_TRUE(prompter.Saw("ダウンロードしたデータが大きすぎるため中止しました（上限 4,096バイト）"));

    // An answer that keeps the connection busy without ending: the total time bounds it.
    b.download = DownloadAnswer::Slow;
    b.slowMs = 8000;
    site.Configure(b);
    THttpEx slow;
    slow.prompter = &prompter;
    // The slow answer lasts 8 s, but the total limit of 1000 ms ends it. The message gives the
    // limit in whole seconds, and the check only requires the call to end within 5 s.
    slow.TotalTimeoutMs = 1000;
    slow.Url = site.BaseUrl() + "/ProviderIndexDownload.do?m=a&p=b";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(slow.GetFileFromInternet(), -900);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(prompter.Saw("ダウンロードが制限時間（1秒）内に終わらなかったため中止しました"));
}

} // namespace
} // namespace varnello
