// The conversations with the service, against the local fake: the vote, WIN5 and the account
// query, their confirmations, and every way they can fail.
#include "BetPara.h"
#include "BetgateTestSupport.h"
#include "Calls.h"
#include "Clock.h"
#include "Options.h"
#include "TLog.h"
#include "Text.h"
#include "TfrmIpatCore.h"

#include <gtest/gtest.h>

using namespace betgate;
using betgate::test::HostRecord;
using betgate::test::ScriptedUi;
using fakeipat::Fault;
using fakeipat::Step;

namespace {

// Both posts of a vote go to this path, the first with reqid 2001 and the second with 2002, so
// counting its requests tells how far a vote got.
const char* const kVotePath = "/2017/pw_891_i.cgi";

// Hands the fixture's scripted interface to the calls, which own what the factory returns.
class ForwardingUi : public UserInterface {
public:
    // Keeps a reference, so the fixture's ScriptedUi must outlive every call that uses it.
    explicit ForwardingUi(ScriptedUi& ui) : m_ui(ui) {}
    void ShowError(const std::string& t) override { m_ui.ShowError(t); }
    void ShowInfo(const std::string& t) override { m_ui.ShowInfo(t); }
    bool AskYesNo(const std::string& t) override { return m_ui.AskYesNo(t); }
    bool ConfirmKaime(const KaimeConfirmation& k, bool a, int p) override { return m_ui.ConfirmKaime(k, a, p); }

private:
    ScriptedUi& m_ui;
};

class SessionTest : public ::testing::Test {
protected:
    // Each test gets a fake that serves with the shared service certificate.
    SessionTest() : fake(betgate::test::SharedCertificates().service) {}

    // The clock is pinned to 2024-05-10 09:30:00, which is why the second vote post carries wrt
    // "093000". The factory hands every call a new ForwardingUi onto this fixture's ui.
    void SetUp() override {
        SetClockForTesting(LocalTime{2024, 5, 10, 9, 30, 0});
        SetUserInterfaceFactoryForTesting([this](void*) { return std::make_unique<ForwardingUi>(ui); });
        ASSERT_EQ(SetHostOptions(fake.BaseUrl().c_str(), betgate::test::SharedCertificates().service.certFile.c_str(),
                                 dir.Path().c_str()),
                  kResultOk);
        setenv("BETGATE_AUTO_CONFIRM_MS", "5", 1);
        SetTimeoutsForTesting(5000, 5000);
    }
    // Resets every global that SetUp changed, so one test cannot affect the next.
    void TearDown() override {
        SetClockForTesting(std::nullopt);
        SetUserInterfaceFactoryForTesting(nullptr);
        SetHostOptions("", "", "");
        SetTimeoutsForTesting(std::nullopt, std::nullopt);
    }

    // Reads the codes from the fake's current behaviour, so they match whatever the fake accepts.
    IpatCodes Codes() const {
        fakeipat::Behaviour b = fake.Current();
        return {b.inetId, b.kanyushaNo, b.anshoNo, b.parsNo};
    }

    // Changes only one step's fault and keeps the fake's other settings, such as echo statuses.
    void Fail(Step step, Fault fault) {
        fakeipat::Behaviour b = fake.Current();
        b.faults[step] = fault;
        fake.Configure(b);
    }

    // Runs a vote page on a core of its own; keeps the log lines and the results.
    int Bet(const std::vector<std::string>& records, bool autoMode = false, const IpatCodes* codes = nullptr) {
        // Each call gets a new log and core, and the log mode is 1 in automatic mode.
        TLog log(dir.Path(), autoMode ? 1 : 0, &ui);
        TfrmIpatCore core(CurrentOptions(), log, ui);
        core.bolAutoMode = autoMode;
        int rc = core.ExecBet(codes ? *codes : Codes(), records);
        // Results are copied out here because core and log are destroyed when this call returns.
        lines = log.LogList();
        konyu = core.intKonyuKingaku;
        zanKen = core.intZanKen;
        gendo = core.intKonyuGendogaku;
        bought = core.BoughtRenban;
        return rc;
    }

    // Matches a substring of any line, so a case can name part of a longer message.
    bool Logged(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Gives the value the library posts for a record at a given index, so tests can compare posted
    // fields without spelling them out.
    static std::string Converted(const std::string& record, int index) {
        std::string out;
        ConvertBetPara(index, record, out);
        return out;
    }

    // The prices 200, 100 and 400 yen make 700 in all; dropping the second record gives 600.
    static std::vector<std::string> ThreeBets() {
        return {HostRecord("05", "12", "05", "11", '0', '1', {5}, {}, {}, 2),          // 200 yen
                HostRecord("05", "12", "05", "11", '0', '4', {1}, {2}),                // 100 yen
                HostRecord("05", "12", "06", "10", '1', '8', {1}, {2, 3}, {2, 3, 4})}; // 4 points, 400 yen
    }

    varnello::test::TempDir dir;
    fakeipat::FakeIpat fake;
    ScriptedUi ui;
    std::vector<std::string> lines;
    int konyu = -1, zanKen = -1, gendo = -1;
    std::set<int> bought;
};

// A full vote takes five requests: the top page, two sign-in posts, then the two posts to the vote
// path.
TEST_F(SessionTest, VoteLogsInPostsConfirmsAndExecutes) {
    ASSERT_EQ(Bet(ThreeBets()), kResultOk);

    auto all = fake.Requests();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].path, "/");
    EXPECT_EQ(all[1].path, "/pw_080_i.cgi");
    EXPECT_EQ(all[1].Field("inetid"), "QZ7XK2WM");
    EXPECT_EQ(all[1].Field("uh"), "aB3dE5");
    EXPECT_EQ(all[1].Field("g"), "123");
    EXPECT_EQ(all[2].Field("u"), "8765432959178362");
    EXPECT_EQ(all[2].Field("uh"), "Zy9Xw8");

    const auto& first = all[3];
    EXPECT_EQ(first.Field("reqid"), "2001");
    EXPECT_TRUE(first.Has("inetid"));
    EXPECT_EQ(first.Field("inetid"), "");
    EXPECT_EQ(first.Field("u"), "SESSIONU0001");
    // The first post carries four fixed fields, then nb001 to nb255; slots past the last record
    // hold "0".
    ASSERT_EQ(first.fields.size(), 4u + 255u);
    EXPECT_EQ(first.fields[4].first, "nb001");
    EXPECT_EQ(first.Field("nb001"), Converted(ThreeBets()[0], 0));
    EXPECT_EQ(first.Field("nb003"), Converted(ThreeBets()[2], 2));
    EXPECT_EQ(first.Field("nb004"), "0");
    EXPECT_EQ(first.fields.back().first, "nb255");

    const auto& second = all[4];
    EXPECT_EQ(second.Field("reqid"), "2002");
    EXPECT_EQ(second.Field("nm"), "競馬 太郎");
    EXPECT_EQ(second.Field("wrt"), "093000");
    EXPECT_EQ(second.Field("tinp"), "700");
    // The second post repeats the accepted records and adds the name, the time and the total in
    // tinp.
    EXPECT_EQ(second.Field("nb002"), first.Field("nb002"));
    // The vote itself never goes on a reused connection, where a dropped answer would make the
    // HTTP client send it again.
    EXPECT_EQ(first.remotePort, all[2].remotePort);
    EXPECT_NE(second.remotePort, first.remotePort);

    // One confirmation is shown, with a row per record and the 700 total.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].Rows.size(), 3u);
    EXPECT_EQ(ui.shown[0].Rows[2][4], "3連単 ﾌｫｰﾒｰｼｮﾝ 1>2,3>2,3,4");
    EXPECT_EQ(ui.shown[0].GokeiText, "700円");
    EXPECT_EQ(konyu, 700);
    // bought holds indexes into the records passed in, not into the post's slots.
    EXPECT_EQ(bought, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(Logged("通常投票正常終了"));
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(SessionTest, RefusedBetIsLeftOutOfTheVote) {
    fakeipat::Behaviour b = fake.Current();
    // Echo status '2' marks record 1 refused. It is shown as an error row and packed out of the
    // second post, so record 2 moves up to nb002.
    b.echoStatus[1] = '2';
    fake.Configure(b);
    ASSERT_EQ(Bet(ThreeBets()), kResultOk);

    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].ErrorCount, 1);
    EXPECT_EQ(ui.shown[0].Rows[1][1], "締切");
    auto votes = fake.RequestsTo(kVotePath);
    ASSERT_EQ(votes.size(), 2u);
    const auto& second = votes[1];
    EXPECT_EQ(second.Field("nb001"), Converted(ThreeBets()[0], 0));
    EXPECT_EQ(second.Field("nb002"), Converted(ThreeBets()[2], 2));
    for (int i = 3; i <= 255; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "nb%03d", i);
        ASSERT_EQ(second.Field(name), "0") << name;
    }
    // 200 + 400 = 600 yen.
    EXPECT_EQ(second.Field("tinp"), "600");
    EXPECT_EQ(konyu, 600);
    EXPECT_EQ(bought, (std::set<int>{0, 2}));
}

TEST_F(SessionTest, BetTheEchoLeftOutIsNotVoted) {
    fakeipat::Behaviour b = fake.Current();
    // The echo leaves out record 1 entirely, and it is treated like a refused record.
    b.echoOmit = {1};
    fake.Configure(b);
    ASSERT_EQ(Bet(ThreeBets()), kResultOk);
    auto votes = fake.RequestsTo(kVotePath);
    ASSERT_EQ(votes.size(), 2u);
    EXPECT_EQ(votes[1].Field("nb001"), Converted(ThreeBets()[0], 0));
    EXPECT_EQ(votes[1].Field("nb002"), Converted(ThreeBets()[2], 2));
    EXPECT_EQ(votes[1].Field("nb003"), "0");
    EXPECT_EQ(votes[1].Field("tinp"), "600");
    EXPECT_EQ(bought, (std::set<int>{0, 2}));
}

TEST_F(SessionTest, AccountFiguresComeFromMzj) {
    ASSERT_EQ(Bet(ThreeBets()), kResultOk);
    EXPECT_EQ(zanKen, 3);
    EXPECT_EQ(gendo, 15000);
}

// Horses cycle from 1 to 18. At 100 yen each, fifty records total 5000, and the page fills nb001
// to nb050 exactly.
TEST_F(SessionTest, PageOfFiftyRecords) {
    std::vector<std::string> records;
    for (int i = 0; i < 50; ++i)
        records.push_back(HostRecord("05", "12", "05", "11", '0', '1', {1 + i % 18}));
    ASSERT_EQ(Bet(records), kResultOk);
    auto votes = fake.RequestsTo(kVotePath);
    ASSERT_EQ(votes.size(), 2u);
    EXPECT_EQ(votes[0].Field("nb050"), Converted(records[49], 49));
    EXPECT_EQ(votes[0].Field("nb050").substr(3, 2), "31");
    EXPECT_EQ(votes[0].Field("nb051"), "0");
    EXPECT_EQ(votes[1].Field("tinp"), "5000");
}

// Each case breaks the length of one code. All four are refused, with the matching error both
// logged and shown, and none makes a request.
TEST_F(SessionTest, CodesOfTheWrongLengthStopBeforeAnyTraffic) {
    struct Case {
        IpatCodes codes;
        const char* error;
    } cases[] = {
        {{"QZ7XK2W", "87654329", "5917", "8362"}, "INET-IDの長さが不正"},
        {{"QZ7XK2WM", "876543290", "5917", "8362"}, "加入者番号の長さが不正"},
        {{"QZ7XK2WM", "87654329", "591", "8362"}, "暗証番号の長さが不正"},
        {{"QZ7XK2WM", "87654329", "5917", ""}, "PARS-NOの長さが不正"},
    };
    for (const Case& c : cases) {
        ui.errors.clear();
        EXPECT_EQ(Bet(ThreeBets(), false, &c.codes), kResultRefused) << c.error;
        EXPECT_TRUE(Logged(c.error)) << c.error;
        EXPECT_EQ(ui.errors.at(0), c.error);
    }
    EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(SessionTest, MalformedRecordStopsBeforeAnyTraffic) {
    auto records = ThreeBets();
    // "44" in place of a readable field makes the record invalid. The whole call is refused and
    // the record is logged, before any traffic.
    records[1] = HostRecord("05", "12", "44", "11", '0', '4', {1}, {2});
    EXPECT_EQ(Bet(records), kResultRefused);
    EXPECT_TRUE(Logged("有効でないパラメタ = " + records[1]));
    EXPECT_TRUE(Logged("パラメタに誤りがあります"));

    // A record that is not 72 characters long is reported with its length, after which no valid
    // record is left.
    EXPECT_EQ(Bet({"short"}), kResultRefused);
    EXPECT_TRUE(Logged("無効なパラメタ = short"));
    EXPECT_TRUE(Logged("長さ = 5"));
    EXPECT_TRUE(Logged("長さ72の有効な投票パラメタが存在しない"));
    EXPECT_TRUE(fake.Requests().empty());
}

// Declining the confirmation leaves only the first post on the vote path, and nothing is bought.
TEST_F(SessionTest, CancellingNeverSendsTheVote) {
    ui.confirm = false;
    EXPECT_EQ(Bet(ThreeBets()), kResultCancelled);
    EXPECT_TRUE(Logged("frmInfoでキャンセルされた"));
    EXPECT_EQ(fake.RequestsTo(kVotePath).size(), 1u);
    EXPECT_EQ(konyu, 0);
    EXPECT_TRUE(bought.empty());
}

TEST_F(SessionTest, NothingAcceptedIsNeverVotedEvenInAutomaticMode) {
    fakeipat::Behaviour b = fake.Current();
    // With all three refused, the dialog says there is no valid bet and hides the total; outside
    // automatic mode, one error is shown.
    b.echoStatus = {{0, '2'}, {1, '2'}, {2, '2'}};
    fake.Configure(b);
    EXPECT_EQ(Bet(ThreeBets()), kResultCancelled);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].Message, "有効な買い目がありません");
    EXPECT_FALSE(ui.shown[0].ShowGokei);
    EXPECT_EQ(ui.errors, std::vector<std::string>{"投票が締め切られた可能性があります。"});

    ui.errors.clear();
    // Automatic mode shows no error but still never votes, so the path counts one first post per
    // run.
    EXPECT_EQ(Bet(ThreeBets(), true), kResultCancelled);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(fake.RequestsTo(kVotePath).size(), 2u); // two first posts, no vote
}

TEST_F(SessionTest, StatusFourCountsAsAccepted) {
    fakeipat::Behaviour b = fake.Current();
    // Status '4' is shown as "同消" but still counted, so the total stays 700.
    b.echoStatus[0] = '4';
    fake.Configure(b);
    ASSERT_EQ(Bet(ThreeBets()), kResultOk);
    EXPECT_EQ(ui.shown.at(0).Rows[0][1], "同消");
    EXPECT_EQ(ui.shown.at(0).GokeiKingaku, 700);
}

// votePosts is how many requests reached the vote path: 0 when the call stopped during sign-in, 1
// after the first post, and 2 once the vote itself was sent.
struct FaultCase {
    Step step;
    Fault fault;
    int code;
    std::vector<const char*> lines;
    size_t votePosts;
};

TEST_F(SessionTest, EachFailingStepGivesItsCodeAndLines) {
    // In these cases, every failure before the vote is sent gives kResultRefused. After it, only
    // an error code from the service gives a refusal; every other answer gives kResultException.
    const FaultCase cases[] = {
        {Step::Login,
         Fault::NoInetIdField,
         kResultRefused,
         {"INET-ID画面に遷移できませんでした。inetidなし", "INET-ID入力画面に遷移できませんでした。"},
         0},
        {Step::Login,
         Fault::NoUh,
         kResultRefused,
         {"INET-ID画面に遷移できませんでした。uhなし", "INET-ID画面に遷移できませんでした。uhまたはgが見つからない"},
         0},
        {Step::Login, Fault::NoG, kResultRefused, {"INET-ID画面に遷移できませんでした。gなし"}, 0},
        {Step::Login, Fault::Garbage, kResultRefused, {"inetidなし"}, 0},
        {Step::InetId,
         Fault::NoForms,
         kResultRefused,
         {"FORM1,2,3が見つからない", "加入者情報入力画面に遷移できませんでした。"},
         0},
        {Step::InetId,
         Fault::NoUh,
         kResultRefused,
         {"加入者情報入力画面に遷移できませんでした。uhが見つからない。",
          "加入者情報入力画面に遷移できませんでした。uhまたはgが見つからない。"},
         0},
        {Step::Codes, Fault::Status500, kResultRefused, {"HTTP: 500", "メニュー画面にアクセスできませんでした。"}, 0},
        {Step::Codes, Fault::Garbage, kResultRefused, {"メニュー画面に遷移できませんでした。JSONパースエラー"}, 0},
        {Step::Codes,
         Fault::NoFigures,
         kResultRefused,
         {"メニュー画面に遷移できませんでした。u,nm,mzjが見つからない"},
         0},
        {Step::Echo, Fault::Status500, kResultRefused, {"通常投票買い目投入時HTTP: 500", "通常投票異常終了"}, 1},
        {Step::Echo, Fault::Garbage, kResultRefused, {"frmInfoからエラーが返された"}, 1},
        {Step::Echo, Fault::ErrorCode, kResultRefused, {"frmInfoからエラーが返された"}, 1},
        // Once the vote has left, an answer that is not a result may hide a purchase: -999.
        {Step::Vote,
         Fault::Status500,
         kResultException,
         {"通常投票実行時HTTP: 500", "購入されている可能性があります"},
         2},
        {Step::Vote, Fault::Garbage, kResultException, {"JSONパースエラー", "購入されている可能性があります"}, 2},
        {Step::Vote, Fault::NoFigures, kResultException, {"ercがありません", "購入されている可能性があります"}, 2},
        {Step::Vote,
         Fault::ErrorCode,
         kResultRefused,
         {"通常投票エラー\r\n\r\nエラーコード =E0123\r\n締切時刻を過ぎています\r\n確認してください"},
         2},
    };
    for (const FaultCase& c : cases) {
        // Resets to the default behaviour so the previous case's fault cannot carry over, and
        // clears requests so the counts are per case.
        fake.Configure(fakeipat::Behaviour{});
        Fail(c.step, c.fault);
        fake.ClearRequests();
        SCOPED_TRACE(::testing::Message()
                     << "step " << static_cast<int>(c.step) << " fault " << static_cast<int>(c.fault));
        EXPECT_EQ(Bet(ThreeBets()), c.code);
        for (const char* line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        EXPECT_EQ(fake.RequestsTo(kVotePath).size(), c.votePosts);
        // No case leaves an amount or a bought record behind, even when the vote may have gone
        // through.
        EXPECT_EQ(konyu, 0);
        EXPECT_TRUE(bought.empty());
    }
}

// A certificate from another issuer fails before any request reaches the fake, giving
// kResultException.
TEST_F(SessionTest, CertificateOfAnotherIssuerIsRefused) {
    SetHostOptions(nullptr, betgate::test::SharedCertificates().stranger.certFile.c_str(), nullptr);
    EXPECT_EQ(Bet(ThreeBets()), kResultException);
    EXPECT_TRUE(Logged("INET-ID画面に遷移時に例外発生："));
    EXPECT_TRUE(Logged("INET-ID入力画面に遷移できませんでした。"));
    EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(SessionTest, PlainHttpAddressIsNeverUsed) {
    // An http address passed in is refused outright. One that comes from BETGATE_BASE_URL is only
    // caught when a call is made.
    EXPECT_EQ(SetHostOptions("http://127.0.0.1:1", nullptr, nullptr), kResultRefused);
    setenv("BETGATE_BASE_URL", "http://127.0.0.1:1", 1);
    SetHostOptions("", nullptr, nullptr);
    EXPECT_EQ(Bet(ThreeBets()), kResultException);
    EXPECT_TRUE(Logged("接続先がhttpsではありません"));
    // This runs even when an expectation above fails, since EXPECT does not return.
    unsetenv("BETGATE_BASE_URL");
}

TEST_F(SessionTest, TimeoutOfTheVoteIsNotRetried) {
    // The fake holds its answer to the vote for 800 ms. Exactly two posts on the vote path show
    // that the timed-out vote was not sent again.
    SetTimeoutsForTesting(300, 2000);
    fakeipat::Behaviour b = fake.Current();
    b.slowMs = 800;
    b.faults[Step::Vote] = Fault::Slow;
    fake.Configure(b);
    EXPECT_EQ(Bet(ThreeBets()), kResultException);
    EXPECT_TRUE(Logged("繰り返し投票実行時に例外発生 …… "));
    EXPECT_TRUE(Logged("通常投票異常終了"));
    EXPECT_EQ(fake.RequestsTo(kVotePath).size(), 2u);
}

TEST_F(SessionTest, AutomaticModeConfirmsWithoutShowingErrors) {
    ASSERT_EQ(Bet(ThreeBets(), true), kResultOk);
    // autoModes records the automatic flag that each confirmation received.
    EXPECT_EQ(ui.autoModes, std::vector<bool>{true});
    Fail(Step::Vote, Fault::ErrorCode);
    EXPECT_EQ(Bet(ThreeBets(), true), kResultRefused);
    // The service's message stays as it came in automatic mode.
    EXPECT_TRUE(Logged("締切時刻を過ぎています<BR>確認してください"));
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(SessionTest, AccountQuery) {
    TLog log(dir.Path(), 0, &ui);
    TfrmIpatCore core(CurrentOptions(), log, ui);
    // The amounts come from the fake's default account, and reqid 3001 with reqk 1 marks the
    // query.
    ASSERT_EQ(core.GetZandaka(Codes()), kResultOk);
    EXPECT_EQ(core.intKonyuKingaku, 4800);
    EXPECT_EQ(core.intHaraimodoshiKingaku, 12300);
    EXPECT_EQ(core.intZanKen, 3);
    EXPECT_EQ(core.intKonyuGendogaku, 15000);
    auto query = fake.RequestsTo("/2017/pw_892_i.cgi");
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(query[0].Field("reqid"), "3001");
    EXPECT_EQ(query[0].Field("reqk"), "1");

    // A new core after the fault shows the amounts stay 0 on failure, and the failure is the log's
    // last line.
    Fail(Step::Zandaka, Fault::ErrorCode);
    TfrmIpatCore again(CurrentOptions(), log, ui);
    EXPECT_EQ(again.GetZandaka(Codes()), kResultRefused);
    EXPECT_EQ(again.intKonyuKingaku, 0);
    EXPECT_EQ(log.LogList().back().find("残高照会異常終了") != std::string::npos, true);
}

TEST_F(SessionTest, IpatBetFlagsOnlyTheBoughtRecords) {
    fakeipat::Behaviour b = fake.Current();
    // Record 1 is refused, so the flag string marks it with '1' and the bought records with '0'.
    b.echoStatus[1] = '2';
    fake.Configure(b);
    std::string text;
    for (const auto& r : ThreeBets())
        text += r;
    // Ten characters are too few for a record, so they are dropped.
    text += "0123456789"; // a stray tail is ignored
    std::u16string bets = Utf8ToUtf16(text);
    int32_t konyuKingaku = -1, zan = -1, zanBet = -1, limit = -1;
    char16_t* flags = nullptr;
    const IpatCodes c = Codes();
    EXPECT_EQ(CallIpatBet(nullptr, c.inetId.c_str(), c.kanyushaNo.c_str(), c.anshoNo.c_str(), c.parsNo.c_str(),
                          bets.c_str(), 0, &konyuKingaku, &zan, &zanBet, &limit, &flags),
              kResultOk);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(Utf16ToUtf8(flags), "010");
    std::free(flags);
    EXPECT_EQ(konyuKingaku, 600);
    EXPECT_EQ(zan, 3);
    EXPECT_EQ(limit, 15000);

    // A failing call leaves the amounts at 0 and flags every record.
    fake.Configure(fakeipat::Behaviour{});
    Fail(Step::Vote, Fault::ErrorCode);
    flags = nullptr;
    EXPECT_EQ(CallIpatBet(nullptr, c.inetId.c_str(), c.kanyushaNo.c_str(), c.anshoNo.c_str(), c.parsNo.c_str(),
                          bets.c_str(), 0, &konyuKingaku, &zan, &zanBet, &limit, &flags),
              kResultRefused);
    EXPECT_EQ(Utf16ToUtf8(flags), "111");
    std::free(flags);
    EXPECT_EQ(konyuKingaku, 0);
    EXPECT_EQ(limit, 0);
}

// Builds five 18-character masks with one horse each, shifted by one per leg. Win5Record(0, 1)
// marks indexes 0 to 4 and ends with "0001" and "00", 107 characters in all.
std::string Win5Record(int legHorse, int units) {
    std::string core;
    for (int leg = 0; leg < 5; ++leg) {
        std::string m(18, '0');
        m[(legHorse + leg) % 18] = '1';
        core += m;
    }
    char u[8];
    std::snprintf(u, sizeof u, "%04d", units);
    return "0051200000B" + core + u + "00";
}

// 120 records vote in pages of 50, 50 and 20. Each page takes two posts and is followed by a
// question, giving six posts and three questions.
TEST_F(SessionTest, Win5VotesInPagesOfFiftyAndAsksAfterEach) {
    std::vector<std::string> records;
    for (int i = 0; i < 120; ++i)
        records.push_back(Win5Record(i, 1));
    // The last index passed reaches this record, whose length ends the list, so the record after
    // it is never read.
    records.push_back(Win5Record(0, 1) + "0"); // 108 characters end the list
    records.push_back(Win5Record(0, 1));
    ASSERT_EQ(records[0].size(), 107u);
    std::vector<const char*> pointers;
    for (const auto& r : records)
        pointers.push_back(r.c_str());
    const IpatCodes c = Codes();
    int32_t total = -1, zan = -1, zanBet = -1, limit = -1;
    // The count argument is the last index to read; 121 here reaches the 108-character record, and
    // 119 below covers the 120 records.
    EXPECT_EQ(CallWin5(nullptr, c.inetId.c_str(), c.kanyushaNo.c_str(), c.anshoNo.c_str(), c.parsNo.c_str(),
                       pointers.data(), static_cast<int32_t>(pointers.size()) - 1, false, &total, &zan, &zanBet,
                       &limit),
              kResultOk);
    EXPECT_EQ(ui.questions.size(), 3u);
    EXPECT_EQ(ui.questions.back(), "3回目の投票が終わりました\r\n残りの投票を続けますか？");
    // 120 × 100 = 12000, and the last page's second post carries 20 × 100 = 2000.
    EXPECT_EQ(total, 12000);
    EXPECT_EQ(limit, 15000);
    auto votes = fake.RequestsTo(kVotePath);
    ASSERT_EQ(votes.size(), 6u);
    EXPECT_EQ(votes[0].Field("reqid"), "2101");
    EXPECT_EQ(votes[0].Field("ybcd"), "1"); // 12 May 2024, a Sunday
    EXPECT_EQ(votes[0].Field("ts"), "1");
    EXPECT_EQ(votes[0].Field("gnb50").substr(0, 6), "1049B1");
    EXPECT_EQ(votes[4].Field("gnb20").substr(0, 6), "1019B1");
    EXPECT_EQ(votes[4].Field("gnb21"), "0");
    EXPECT_EQ(votes[5].Field("reqid"), "2102");
    EXPECT_EQ(votes[5].Field("tinp"), "2000");
    std::vector<std::string> order;
    for (size_t i = 0; i < 9; ++i)
        order.push_back(votes[5].fields[i].first);
    // Checks the order of the first nine fields, not just their values.
    EXPECT_EQ(order, (std::vector<std::string>{"reqid", "inetid", "uh", "u", "nm", "wrt", "ybcd", "ts", "tinp"}));

    // No after the first page stops with the first page's figures.
    ui.questions.clear();
    // A single scripted No after the first page stops the run, so the totals cover only those
    // fifty records.
    ui.yesNo = {false};
    fake.ClearRequests();
    EXPECT_EQ(CallWin5(nullptr, c.inetId.c_str(), c.kanyushaNo.c_str(), c.anshoNo.c_str(), c.parsNo.c_str(),
                       pointers.data(), 119, false, &total, &zan, &zanBet, &limit),
              kResultOk);
    EXPECT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(total, 5000);
    EXPECT_EQ(fake.RequestsTo(kVotePath).size(), 2u);
}

TEST_F(SessionTest, Win5DayCodeIsSundayWhenTheDateCannotBeRead) {
    const IpatCodes c = Codes();
    int32_t total = -1, zan = -1, zanBet = -1, limit = -1;
    // Month or day not a number: "1", never the weekday of a date made up from the readable half.
    for (const char* date : {"abcd", "05x1", "0x12"}) {
        // Characters 1 to 4 of a record hold the month and day.
        std::string record = Win5Record(0, 1);
        record.replace(1, 4, date);
        const char* pointers[] = {record.c_str()};
        fake.ClearRequests();
        EXPECT_EQ(CallWin5(nullptr, c.inetId.c_str(), c.kanyushaNo.c_str(), c.anshoNo.c_str(), c.parsNo.c_str(),
                           pointers, 0, true, &total, &zan, &zanBet, &limit),
                  kResultOk)
            << date;
        auto votes = fake.RequestsTo(kVotePath);
        ASSERT_EQ(votes.size(), 2u) << date;
        EXPECT_EQ(votes[0].Field("ybcd"), "1") << date;
        EXPECT_EQ(votes[1].Field("ybcd"), "1") << date;
    }
    // A readable date that does not exist is refused before any traffic.
    std::string record = Win5Record(0, 1);
    // February 30 can be read as a date but does not exist.
    record.replace(1, 4, "0230");
    const char* pointers[] = {record.c_str()};
    fake.ClearRequests();
    EXPECT_EQ(CallWin5(nullptr, c.inetId.c_str(), c.kanyushaNo.c_str(), c.anshoNo.c_str(), c.parsNo.c_str(), pointers,
                       0, true, &total, &zan, &zanBet, &limit),
              kResultRefused);
    EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(SessionTest, Win5FailingPageIsReportedAndStops) {
    std::vector<std::string> records;
    for (int i = 0; i < 60; ++i)
        records.push_back(Win5Record(i, 2));
    std::vector<const char*> pointers;
    for (const auto& r : records)
        pointers.push_back(r.c_str());
    // The first page's echo fails, so no question is asked and one info message gives the code.
    Fail(Step::Echo, Fault::Status500);
    const IpatCodes c = Codes();
    int32_t total = -1, zan = -1, zanBet = -1, limit = -1;
    EXPECT_EQ(CallWin5(nullptr, c.inetId.c_str(), c.kanyushaNo.c_str(), c.anshoNo.c_str(), c.parsNo.c_str(),
                       pointers.data(), 59, true, &total, &zan, &zanBet, &limit),
              kResultRefused);
    ASSERT_EQ(ui.infos.size(), 1u);
    EXPECT_EQ(ui.infos[0],
              "ＷＩＮ５自動投票が正常に終わりませんでした。\r\n処理を終了いたします。\r\nエラーコード：-900");
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(total, 0);
    EXPECT_EQ(fake.RequestsTo(kVotePath).size(), 1u);
}

TEST_F(SessionTest, Win5VoteWithoutAResultSaysItMayHaveBeenBought) {
    const std::string record = Win5Record(0, 2);
    const char* pointers[] = {record.c_str()};
    // A vote answered with garbage may have gone through, so the info message says so and points
    // to the query menu.
    Fail(Step::Vote, Fault::Garbage);
    const IpatCodes c = Codes();
    int32_t total = -1, zan = -1, zanBet = -1, limit = -1;
    EXPECT_EQ(CallWin5(nullptr, c.inetId.c_str(), c.kanyushaNo.c_str(), c.anshoNo.c_str(), c.parsNo.c_str(), pointers,
                       0, true, &total, &zan, &zanBet, &limit),
              kResultException);
    ASSERT_EQ(ui.infos.size(), 1u);
    EXPECT_NE(ui.infos[0].find("購入されている可能性があります"), std::string::npos);
    EXPECT_NE(ui.infos[0].find("照会メニュー"), std::string::npos);
}

} // namespace
