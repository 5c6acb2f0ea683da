// libbetgate.so as a host sees it: the C functions, the confirmation handler, and what reaches
// the log files and standard error.
#include "betgate.h"

#include "FakeIpat.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Turns a UTF-16 string from the library into ASCII for comparison. Each code unit at or above
// 0x80 becomes one "?", including each half of a surrogate pair, and a null pointer gives an empty
// string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (size_t i = 0; text && text[i]; ++i) {
        char32_t c = text[i];
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += "?";
    }
    return out;
}

// Widens byte by byte, so it is only right for ASCII input such as the records built below.
std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Builds one 72-character bet record with a single horse marked. For example, HostRecord(5, 2)
// sets mask index 4 and ends in "00002" then "00". horse must be from 1 to 18.
std::string HostRecord(int horse, int units) {
    std::string mask(18, '0');
    mask[horse - 1] = '1';
    char u[8];
    std::snprintf(u, sizeof u, "%05d", units);
    return "0051205110"
           "1" +
           mask + std::string(36, '0') + u + "00";
}

// Stands in for the host's confirmation callback. It records each call's rows and total and
// returns answer: 1 lets the vote go ahead, and 0, as in the cancellation test, stops it.
struct Handler {
    std::vector<std::u16string> rows;
    std::vector<int> totals;
    int answer = 1;
    // Static so its address fits the C handler signature; context is the Handler registered
    // alongside it.
    static int32_t Call(void* context, const char16_t* rows, int32_t total) {
        auto* self = static_cast<Handler*>(context);
        self->rows.emplace_back(rows);
        self->totals.push_back(total);
        return self->answer;
    }
};

// Sends standard error to a file while it lives.
class StderrCapture {
public:
    // Flushes first so output already buffered goes to the old target. It then keeps a duplicate
    // of descriptor 2 for the restore and points descriptor 2 at the file, opened for appending.
    explicit StderrCapture(const std::filesystem::path& file) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Flushes again before restoring, so whatever was written during the capture lands in the
    // file.
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }

private:
    int m_saved;
};

class ExportsTest : public ::testing::Test {
protected:
    // The certificate is made once for the whole suite and kept on the heap; TearDownTestSuite
    // deletes it before the directory that holds it.
    static void SetUpTestSuite() {
        s_certDir = new varnello::test::TempDir;
        s_cert = new fakeipat::Certificate(fakeipat::MakeCertificate(s_certDir->Path(), "service"));
    }
    static void TearDownTestSuite() {
        delete s_cert;
        delete s_certDir;
    }
    // Each test gets a fresh fake and its own log directory; if the options call fails, the test
    // stops here.
    void SetUp() override {
        fake = std::make_unique<fakeipat::FakeIpat>(*s_cert);
        setenv("BETGATE_AUTO_CONFIRM_MS", "5", 1);
        ASSERT_EQ(IPATDLLSetOptions(fake->BaseUrl().c_str(), s_cert->certFile.c_str(), dir.Path().c_str()), 0);
        IPATDLLSetConfirmHandler(&Handler::Call, &handler);
    }
    // Clears the handler before the fixture's Handler is destroyed. It also resets the options, so
    // no later test inherits this test's fake address or directory.
    void TearDown() override {
        IPATDLLSetConfirmHandler(nullptr, nullptr);
        IPATDLLSetOptions("", "", "");
    }

    // Calls the exported bet with the codes the fake currently expects. The flag string the
    // library returns is copied into flags and then released through the library's own free
    // function.
    int32_t Bet(const std::u16string& bets, int32_t autoMode, std::string& flags) {
        const fakeipat::Behaviour b = fake->Current();
        char16_t* out = nullptr;
        int32_t rc = IPATBet(nullptr, b.inetId.c_str(), b.kanyushaNo.c_str(), b.anshoNo.c_str(), b.parsNo.c_str(),
                             bets.c_str(), autoMode, &konyu, &zanKen, &zanBet, &gendo, &out);
        flags = Narrow(out);
        IPATDLLFreeString(out);
        return rc;
    }

    static varnello::test::TempDir* s_certDir;
    static fakeipat::Certificate* s_cert;
    varnello::test::TempDir dir;
    std::unique_ptr<fakeipat::FakeIpat> fake;
    Handler handler;
    // These start at -1, so a test can tell an output the library wrote from one it left alone.
    int32_t konyu = -1, zanKen = -1, zanBet = -1, gendo = -1;
};

varnello::test::TempDir* ExportsTest::s_certDir = nullptr;
fakeipat::Certificate* ExportsTest::s_cert = nullptr;

// Two records at 200 and 100 give the total of 300, which is passed to the handler and reported as
// konyu. flags holds one "0" per bought record.
TEST_F(ExportsTest, VoteConfirmedByTheHandler) {
    std::string flags;
    ASSERT_EQ(Bet(Wide(HostRecord(5, 2) + HostRecord(7, 1)), 0, flags), 0);
    EXPECT_EQ(flags, "00");
    EXPECT_EQ(konyu, 300);
    EXPECT_EQ(zanKen, 3);
    EXPECT_EQ(zanBet, 0);
    EXPECT_EQ(gendo, 15000);
    ASSERT_EQ(handler.rows.size(), 1u);
    EXPECT_EQ(handler.totals[0], 300);
    EXPECT_EQ(handler.rows[0], u"1\t正常\t東京\t11\t単勝  5\t200\n2\t正常\t東京\t11\t単勝  7\t100\n");
}

// With no handler the call returns -901 after only the first post, so the vote path is hit once
// and nothing is bought. Standard error is captured so the library's error output stays out of the
// test output.
TEST_F(ExportsTest, WithoutHandlerNothingIsVoted) {
    IPATDLLSetConfirmHandler(nullptr, nullptr);
    std::string flags;
    {
        StderrCapture capture(dir.Path() / "stderr.txt");
        EXPECT_EQ(Bet(Wide(HostRecord(5, 2)), 0, flags), -901);
    }
    EXPECT_EQ(flags, "1");
    EXPECT_EQ(fake->RequestsTo("/2017/pw_891_i.cgi").size(), 1u);
    EXPECT_EQ(konyu, 0);

    // A handler that answers 0 cancels the same way; the second request on the vote path is this
    // call's first post.
    handler.answer = 0;
    IPATDLLSetConfirmHandler(&Handler::Call, &handler);
    EXPECT_EQ(Bet(Wide(HostRecord(5, 2)), 0, flags), -901);
    EXPECT_EQ(fake->RequestsTo("/2017/pw_891_i.cgi").size(), 2u);
}

TEST_F(ExportsTest, AutomaticModeVotesWithoutAsking) {
    std::string flags;
    EXPECT_EQ(Bet(Wide(HostRecord(5, 2)), 1, flags), 0);
    EXPECT_EQ(flags, "0");
    EXPECT_TRUE(handler.rows.empty());
}

// Runs a successful vote, a vote the service rejects, an account query and a query with a
// three-digit PIN. It then searches everything they wrote for the codes and for the session value
// the fake issues.
TEST_F(ExportsTest, CodesNeverReachLogsOrStandardError) {
    const std::filesystem::path errFile = dir.Path() / "stderr.txt";
    {
        StderrCapture capture(errFile);
        std::string flags;
        ASSERT_EQ(Bet(Wide(HostRecord(5, 2) + HostRecord(7, 1)), 0, flags), 0);
        fakeipat::Behaviour b = fake->Current();
        b.faults[fakeipat::Step::Vote] = fakeipat::Fault::ErrorCode;
        fake->Configure(b);
        EXPECT_EQ(Bet(Wide(HostRecord(5, 2)), 0, flags), -900);
        int32_t a = 0, k = 0, h = 0, z = 0, zb = 0;
        EXPECT_EQ(IPATDLLGetZandaka(nullptr, b.inetId.c_str(), b.kanyushaNo.c_str(), b.anshoNo.c_str(),
                                    b.parsNo.c_str(), &a, &k, &h, &z, &zb),
                  0);
        EXPECT_EQ(h, 12300);
        EXPECT_EQ(a, 15000);
        // A PIN of the wrong length is an error line too.
        EXPECT_EQ(IPATDLLGetZandaka(nullptr, b.inetId.c_str(), b.kanyushaNo.c_str(), "591", b.parsNo.c_str(), &a, &k,
                                    &h, &z, &zb),
                  -900);
    }
    // The rejected vote's message must reach standard error, which shows the later search covers
    // real output.
    std::string everything = varnello::test::ReadFile(errFile);
    EXPECT_NE(everything.find("通常投票エラー"), std::string::npos);
    size_t logFiles = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
        if (e.path().extension() != ".log") continue;
        ++logFiles;
        everything += varnello::test::ReadFile(e.path());
    }
    // At least three log files are expected from these calls; they are found under the log
    // directory at any depth.
    EXPECT_GE(logFiles, 3u);
    const fakeipat::Behaviour b = fake->Current();
    for (const std::string& secret :
         {b.inetId, b.kanyushaNo, b.anshoNo, b.parsNo, std::string("SESSIONU0001"), std::string("f00dcafe")})
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
}

TEST_F(ExportsTest, LogFilesGoBelowYearAndMonth) {
    std::string flags;
    // A one-character record is refused, but its log is still saved in a folder named for the
    // local year and month; for example, May 2024 gives "2024/05".
    EXPECT_EQ(Bet(Wide("x"), 0, flags), -900);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char sub[32];
    std::snprintf(sub, sizeof sub, "%04d/%02d", tm.tm_year + 1900, tm.tm_mon + 1);
    ASSERT_TRUE(std::filesystem::is_directory(dir.Path() / sub));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() / sub))
        files += e.path().filename().string().starts_with("IpatLog_");
    EXPECT_EQ(files, 1u);
}

// Code 0 gives an empty caption, and an http address is refused with -900. The last two exports
// return 0 even with null arguments.
TEST_F(ExportsTest, CaptionsAndSettings) {
    char16_t* caption = IPATDLLGetErrorCaption(-901);
    EXPECT_EQ(std::u16string(caption), u"IPAT連携エラー詳細\r\n理由：キャンセルされました");
    IPATDLLFreeString(caption);
    caption = IPATDLLGetErrorCaption(0);
    EXPECT_EQ(std::u16string(caption), u"");
    IPATDLLFreeString(caption);
    EXPECT_EQ(IPATDLLSetOptions("http://127.0.0.1", nullptr, nullptr), -900);
    EXPECT_EQ(IPATDLLSokuPatNyukin(nullptr, "a", "b", "c", "d"), 0);
    EXPECT_EQ(IPATDLLBrowseShokai(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

} // namespace
