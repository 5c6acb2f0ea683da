// The vote sender through libbetgate.so against the fake IPAT service: pages of 50, the bets the
// service refused left out of the vote log, the account figures, and no code in any file written.
#include "betgate.h"

#include "FakeIpat.h"
#include "betting/BetgateGateway.h"
#include "betting/TTohyoKaime.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FileIo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace varnello;

namespace {

// Returns 1 for every call and ignores its arguments; it is installed as the confirmation handler
// for the vote and removed at the end of the test.
int32_t Confirm(void*, const char16_t*, int32_t) {
    return 1;
}

// Every file below the folder, read whole.
std::string AllFiles(const std::filesystem::path& folder) {
    std::string all;
    // A folder that does not exist gives an empty string, so the search for codes finds nothing
    // instead of the iterator throwing.
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) all += ReadFileBytes(e.path()).value_or("") + "\n";
    return all;
}

} // namespace

TEST(VoteSenderIpat, PagesVotedThroughBetgateAndLogged) {
    varnello::test::TempDir certDir, dir;
    const fakeipat::Certificate cert = fakeipat::MakeCertificate(certDir.Path(), "service");
    fakeipat::FakeIpat fake(cert);
    fakeipat::Behaviour behaviour = fake.Current();
    // With 60 rows in pages of 50, each of the two pages loses its second bet, which leaves 58
    // bets bought.
    behaviour.echoStatus[1] = '2'; // the second bet of each page is closed
    fake.Configure(behaviour);
    setenv("BETGATE_AUTO_CONFIRM_MS", "0", 1);
    // Points the library at the fake service, trusts the fake's certificate, and puts the library
    // log under the temporary folder so that the final scan covers it.
    ASSERT_EQ(IPATDLLSetOptions(fake.BaseUrl().c_str(), cert.certFile.c_str(), (dir / "IpatLog").c_str()), 0);
    IPATDLLSetConfirmHandler(&Confirm, nullptr);

    TConfig config(dir.Path(), nullptr);
    config.IpatInetId = behaviour.inetId;
    config.IpatKanyushaNo = behaviour.kanyushaNo;
    config.IpatAnshoNo = behaviour.anshoNo;
    config.IpatParsNo = behaviour.parsNo;
    config.IpatSlot = 1;
    TErrorLog log(dir / "logs", nullptr);
    BetgateGateway gate;
    TTohyoKaime sender({&config, &log, &gate, nullptr, {}});
    sender.SetAutoMode(true);

    std::vector<TohyoRow> rows;
    for (int i = 0; i < 60; ++i) {
        TohyoRow r;
        r.date = "20261213";
        r.courseCode = "06";
        // Rows 0-17 go to race 1, 18-35 to race 2, 36-53 to race 3 and 54-59 to race 4, and the
        // horses run 1 to 18 within each race, so no two rows repeat a bet.
        r.raceNumber = i / 18 + 1;
        r.betType = 1;
        r.horses = {i % 18 + 1, 0, 0};
        r.stake = 200;
        rows.push_back(r);
    }
    const TohyoSendResult result = sender.SendJRA(TTohyoKaime::JraRecords(rows), kTohyoLimitJra, Date{2026, 12, 12});
    EXPECT_EQ(result.state, TohyoSendState::Done) << result.message;
    // 60 rows make a page of 50 and a page of 10.
    EXPECT_EQ(result.pagesSent, 2);
    EXPECT_EQ(result.betsBought, 58u);
    // 58 bets at 200 yen each come to 11,600.
    EXPECT_EQ(result.amount, 58 * 200);
    EXPECT_EQ(fake.RequestsTo("/2017/pw_891_i.cgi").size(), 4u);
    // One flag per bet of the first page: its second bet is marked refused and the other 49 are
    // not.
    EXPECT_EQ(sender.Pages()[0].flags, "0"
                                       "1" +
                                           std::string(48, '0'));

    std::vector<std::string> lines;
    for (const DirEntry& e : ListSorted(dir / "TohyoLog"))
        for (const std::string& line : SplitLines(ReadFileBytes(e.path).value_or("")))
            lines.push_back(line);
    // One line per bought bet: the two refused bets are not logged.
    ASSERT_EQ(lines.size(), 58u);
    EXPECT_EQ(lines[0].substr(0, 14), "BETGATELOG001,");
    EXPECT_NE(lines[0].find(",20261213,06,01,1,0,"), std::string::npos) << lines[0];
    // The account appears only in masked form, with asterisks.
    EXPECT_NE(lines[0].find(",QZ7*****,1"), std::string::npos) << lines[0];

    int32_t gendogaku = 0, kingaku = 0, haraimodoshi = 0, zanKen = 0, zanBet = 0;
    EXPECT_EQ(sender.GetIpatZandaka(gendogaku, kingaku, haraimodoshi, zanKen, zanBet), 0);
    EXPECT_EQ(gendogaku, 15000);
    EXPECT_EQ(haraimodoshi, 12300);

    // No code reaches a file: vote logs, the library log, the activity log.
    const std::string written = AllFiles(dir.Path());
    // The codes are checked singly and in the pairs that could be written side by side, so neither
    // form may appear in any written file.
    for (const std::string& code : {behaviour.inetId, behaviour.kanyushaNo, behaviour.anshoNo + behaviour.parsNo,
                                    behaviour.kanyushaNo + behaviour.anshoNo})
        EXPECT_EQ(written.find(code), std::string::npos) << code;

    // Clears the handler and the options so that later tests in the same process do not reach this
    // fake, which is destroyed when the test ends.
    IPATDLLSetConfirmHandler(nullptr, nullptr);
    IPATDLLSetOptions("", "", "");
}
