/*
 * Tests FolderLink, which serves records from files in a link folder through a link component's
 * open, status, read, skip and close calls, with that component's numeric codes. Stored files are
 * named by a time stamp and a name. Open picks those after the from-time, Status advances a paced
 * download of them into the save folder, and Read returns one CR LF record at a time, -1 at each
 * file end and 0 at the end. Other tests cover argument and session errors, real-time files, save
 * folder rules, refusal of symbolic links, the betting account calls and code texts.
 */
#include "platform/FolderLink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace varnello {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// One Read result: the return code, the record with its CR LF removed when the code is positive,
// and the file name that Read reported.
struct ReadAnswer {
    int code;
    std::string record; // without CR LF
    std::string file;
};

// Reads until 0 or an error below -1 (at most limit answers).
std::vector<ReadAnswer> ReadAll(LinkComponent& link, int limit = 1000) {
    std::vector<ReadAnswer> out;
    std::string buffer, file;
    for (int i = 0; i < limit; ++i) {
        // Each call refills buffer and file. A positive code is the record's length including its
        // CR LF, which the checks below confirm before the CR LF is stripped.
        const int rc = link.Read(buffer, kLinkReadBufferSize, file);
        std::string rec = buffer;
        if (rc > 0) {
            EXPECT_EQ(rec.substr(rec.size() - 2), "\r\n");
            EXPECT_EQ(static_cast<size_t>(rc), rec.size());
            rec.resize(rec.size() - 2);
        }
        out.push_back({rc, rec, file});
        // The ending answer is kept in the list, so tests can check its code.
        if (rc == 0 || rc < -1) break;
    }
    return out;
}

class FolderLinkTest : public ::testing::Test {
protected:
    // Puts a file where Open finds delivered data of the given kind, under stored/<spec>.
    void Stored(const std::string& name, const std::string& bytes, const std::string& spec = "RACE") {
        WriteFile(dir / "jv" / "stored" / spec / name, bytes);
    }
    // Init always comes first, because Open without it fails with -201. Open writes the counts and
    // last stamp into the fixture fields.
    int OpenRace(FolderLink& link, const std::string& from, int option = 1) {
        link.Init("UNKNOWN");
        return link.Open("RACE", from, option, readCount, downloadCount, lastStamp);
    }
    TempDir dir;
    // Starting at -1 shows whether Open wrote them.
    int readCount = -1, downloadCount = -1;
    std::string lastStamp;
};

TEST_F(FolderLinkTest, ServesFilesAfterTheFromTimeInStampOrderWithFileEndsBetween) {
    Stored("20261205180000_HR20261205.txt", "HR old\r\n");
    Stored("20261212180004_O120261212.txt", "O1 b1\r\nO1 b2\r\n");
    Stored("20261212180002_HR20261212.txt", "HR a1\r\n\r\n");
    // Neither this .doc file nor the unstamped readme below is counted.
    Stored("20261212180002_notes.doc", "not data");
    Stored("readme.txt", "not data");
    FolderLink link(LinkKind::JV, dir / "jv");
    // The from-time equals the oldest stamp, and that file is excluded. Two files count, and the
    // last stamp is the newest served file's.
    ASSERT_EQ(OpenRace(link, "20261205180000"), 0);
    EXPECT_EQ(readCount, 2);
    EXPECT_EQ(downloadCount, 2);
    EXPECT_EQ(lastStamp, "20261212180004");
    // The total is the byte size of the two served files. The HR file is 9 bytes: a 7-byte record
    // plus an empty line's CR LF. The O1 file is 14 bytes: two 7-byte records.
    EXPECT_EQ(link.TotalReadFileSize(), 9 + 14);
    // At the default pace a single Status call downloads both files and reports the count 2.
    ASSERT_EQ(link.Status(), 2);

    const auto answers = ReadAll(link);
    // Six answers: the first file's one record and its file end (its empty line gives no record),
    // the second file's two records and its file end, then 0.
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0].record, "HR a1");
    EXPECT_EQ(answers[0].file, "20261212180002_HR20261212.txt");
    EXPECT_EQ(answers[1].code, -1);
    // After all the reading, the current file size is that of the last file read, 14 bytes.
    EXPECT_EQ(link.CurrentFileSize(), 14);
    EXPECT_EQ(answers[2].record, "O1 b1");
    EXPECT_EQ(answers[3].record, "O1 b2");
    EXPECT_EQ(answers[4].code, -1);
    // A file-end answer still names the file it ends.
    EXPECT_EQ(answers[4].file, "20261212180004_O120261212.txt");
    EXPECT_EQ(answers[5].code, 0);
    EXPECT_EQ(link.Close(), 0);

    // Setup serves every stored file whatever the from-time; files already downloaded are not
    // downloaded again.
    ASSERT_EQ(OpenRace(link, "20991231000000", 3), 0);
    EXPECT_EQ(readCount, 3);
    // Of the three stored files only the oldest was not yet in the save folder, so it alone is
    // downloaded.
    EXPECT_EQ(downloadCount, 1);
    link.Close();
    // Nothing after the newest stamp: no data.
    EXPECT_EQ(OpenRace(link, "20261212180004"), -1);
    link.Close();
}

TEST_F(FolderLinkTest, DownloadsThroughStatusAndCancelStopsThem) {
    for (int i = 0; i < 5; ++i)
        Stored("2026121218000" + std::to_string(i) + "_O1.txt", "O1 x\r\n");
    FolderLink link(LinkKind::NV, dir / "jv");
    // A pace of 2 lets each Status call download two more files, so Status reports 2 and then 4.
    link.SetDownloadPace(2);
    ASSERT_EQ(OpenRace(link, "20261201000000"), 0);
    ASSERT_EQ(downloadCount, 5);
    std::string buffer, file;
    // A Read before the downloads finish gives kLinkStillDownloading, not a record.
    EXPECT_EQ(link.Read(buffer, kLinkReadBufferSize, file), kLinkStillDownloading);
    EXPECT_EQ(link.Status(), 2);
    EXPECT_EQ(link.Status(), 4);
    // Cancel stops the remaining download, so Status stays at 4 of the 5 files.
    link.Cancel();
    EXPECT_EQ(link.Status(), 4);
    link.Close();

    // The four downloaded files are in the save folder; the next open downloads the fifth only.
    EXPECT_TRUE(fs::exists(fs::path(link.SaveFolder()) / "data" / "RACE" / "20261212180000_O1.txt"));
    // Files already in the save folder are not fetched again, so only the fifth counts, and one
    // Status call reports 1.
    ASSERT_EQ(OpenRace(link, "20261201000000"), 0);
    EXPECT_EQ(downloadCount, 1);
    EXPECT_EQ(link.Status(), 1);
    link.Close();

    // Clearing the save folder's data makes every file download again.
    fs::remove_all(fs::path(link.SaveFolder()) / "data");
    // With the data folder gone, all five are counted as downloads again.
    ASSERT_EQ(OpenRace(link, "20261201000000"), 0);
    EXPECT_EQ(downloadCount, 5);
}

TEST_F(FolderLinkTest, SkipDropsTheRestOfTheFileWithoutAFileEnd) {
    Stored("20261212180001_SE.txt", "SE 1\r\nSE 2\r\nSE 3\r\n");
    Stored("20261212180002_O1.txt", "O1 1\r\n");
    FolderLink link(LinkKind::JV, dir / "jv");
    ASSERT_EQ(OpenRace(link, "20261201000000"), 0);
    link.Status();
    std::string buffer, file;
    ASSERT_GT(link.Read(buffer, kLinkReadBufferSize, file), 0);
    // Skip drops the first file's two remaining records and gives no -1 for that file.
    EXPECT_EQ(link.Skip(), 0);
    // The current file size is still the skipped file's 18 bytes: three records of 6.
    EXPECT_EQ(link.CurrentFileSize(), 18);
    const auto rest = ReadAll(link);
    // What remains is the second file's record, its file end and 0.
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].record, "O1 1");
    EXPECT_EQ(rest[1].code, -1);
    EXPECT_EQ(rest[2].code, 0);
}

TEST_F(FolderLinkTest, BadFilesGiveTheComponentsCodesAndTheReadCanGoOn) {
    Stored("20261212180001_A.txt", "");                           // 0 bytes
    Stored("20261212180002_B.txt", "\r\n\r\n");                   // no records
    Stored("20261212180003_C.txt", "O1 ok\r\n#\r\nO1 after\r\n"); // a line that is no record
    Stored("20261212180004_D.txt", "HR last\r\n");
    FolderLink link(LinkKind::JV, dir / "jv");
    ASSERT_EQ(OpenRace(link, "20261201000000"), 0);
    // At the default pace one Status call downloads all four files, the bad ones included.
    ASSERT_EQ(link.Status(), 4);
    std::vector<int> codes;
    std::string buffer, file;
    for (int i = 0; i < 20; ++i) {
        const int rc = link.Read(buffer, kLinkReadBufferSize, file);
        codes.push_back(rc > 0 ? 1 : rc);
        if (rc == 0) break;
    }
    // Neither the empty file nor the record-less one yields a record. After the bad line's -403,
    // reading goes on with the next record of the same file, so one bad line does not end the
    // read.
    EXPECT_EQ(codes, (std::vector<int>{-402, -1, 1, -403, 1, -1, 1, -1, 0}));
}

TEST_F(FolderLinkTest, AVanishingFolderGivesFileNotFoundNotACrash) {
    Stored("20261212180001_A.txt", "O1 a\r\n");
    Stored("20261212180002_B.txt", "O1 b\r\n");
    FolderLink link(LinkKind::JV, dir / "jv");
    link.SetDownloadPace(1);
    ASSERT_EQ(OpenRace(link, "20261201000000"), 0);
    // At pace 1 the first Status call downloads one file. Removing the stored folder then leaves
    // the second file unable to be copied.
    EXPECT_EQ(link.Status(), 1);
    fs::remove_all(dir / "jv" / "stored");
    EXPECT_EQ(link.Status(), kLinkFileNotFound);
    std::string buffer, file;
    EXPECT_EQ(link.Read(buffer, kLinkReadBufferSize, file), kLinkFileNotFound);
    link.Close();

    // With no link folder at all, both Open and RTOpen give kLinkInternalError instead of failing
    // later.
    fs::remove_all(dir / "jv");
    EXPECT_EQ(OpenRace(link, "20261201000000"), kLinkInternalError);
    EXPECT_EQ(link.RTOpen("0B15", "20261212"), kLinkInternalError);
}

TEST_F(FolderLinkTest, SessionAndParameterErrors) {
    Stored("20261212180001_A.txt", "O1 a\r\n");
    WriteFile(dir / "jv" / "realtime" / "0B30" / "202612120511.txt", "O1 rt\r\n");
    struct Case {
        const char* what;
        std::string sid, spec, from;
        int option;
        int expected;
    } cases[] = {
        {"empty sid", "", "RACE", "20261201000000", 1, -101},
        {"long sid", std::string(65, 'A'), "RACE", "20261201000000", 1, -102},
        {"sid with a control byte", "A\tB", "RACE", "20261201000000", 1, -103},
        {"spec", "SID", "race", "20261201000000", 1, -111},
        {"spec length", "SID", "RAC", "20261201000000", 1, -111},
        {"from-time", "SID", "RACE", "20261301000000", 1, -112},
        {"short from-time", "SID", "RACE", "20261201", 1, -112},
        {"option", "SID", "RACE", "20261201000000", 5, -115},
        {"unknown spec has no data", "SID", "DIFF", "20261201000000", 1, -1},
    };
    // Each case uses a fresh link, so one case's state cannot reach the next. Every case calls
    // Init before Open, so each code comes from the arguments alone. A well-formed but unknown
    // spec is not an error; it just has no data.
    for (const Case& c : cases) {
        FolderLink link(LinkKind::JV, dir / "jv");
        link.Init(c.sid);
        EXPECT_EQ(link.Open(c.spec, c.from, c.option, readCount, downloadCount, lastStamp), c.expected) << c.what;
    }

    FolderLink link(LinkKind::JV, dir / "jv");
    // Open without Init gives -201, and Read with no open session gives -203.
    EXPECT_EQ(link.Open("RACE", "20261201000000", 1, readCount, downloadCount, lastStamp), -201);
    std::string buffer, file;
    EXPECT_EQ(link.Read(buffer, kLinkReadBufferSize, file), -203);
    link.Init("SID");
    ASSERT_EQ(link.Open("RACE", "20261201000000", 1, readCount, downloadCount, lastStamp), 0);
    // A second Open, or an RTOpen, while a session is open gives -202.
    EXPECT_EQ(link.Open("RACE", "20261201000000", 1, readCount, downloadCount, lastStamp), -202);
    EXPECT_EQ(link.RTOpen("0B30", "202612120511"), -202);
    link.Close();

    // Real-time data: the key names one file and never leaves its folder.
    EXPECT_EQ(link.RTOpen("0B30", "../../stored"), kLinkBadKey);
    EXPECT_EQ(link.RTOpen("0B30", "202612120512"), kLinkNoData);
    // A real-time open reads the one file realtime/<spec>/<key>.txt, then gives that file's end
    // and 0.
    ASSERT_EQ(link.RTOpen("0B30", "202612120511"), 0);
    const auto answers = ReadAll(link);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].record, "O1 rt");
    EXPECT_EQ(answers[1].file, "202612120511.txt");
    EXPECT_EQ(answers[2].code, 0);
}

TEST_F(FolderLinkTest, VersionAndSaveFolder) {
    fs::create_directories(dir / "jv");
    FolderLink link(LinkKind::JV, dir / "jv");
    // Without version.txt a default version is returned. With the file, its text trimmed of blanks
    // and line end is returned.
    EXPECT_EQ(link.Version(), "0490");
    WriteFile(dir / "jv" / "version.txt", " 0203 \r\n");
    EXPECT_EQ(link.Version(), "0203");
    // The save folder defaults to save inside the link folder, and a relative name is taken inside
    // the link folder too. An empty name or a path outside the link folder is refused with
    // kLinkBadParameter and leaves the setting as it was.
    EXPECT_EQ(link.SaveFolder(), (dir / "jv" / "save").string());
    ASSERT_EQ(link.SetSaveFolder((dir / "jv" / "elsewhere").string()), 0);
    EXPECT_EQ(link.SaveFolder(), (dir / "jv" / "elsewhere").string());
    ASSERT_EQ(link.SetSaveFolder("mine"), 0);
    EXPECT_EQ(link.SaveFolder(), (dir / "jv" / "mine").string());
    EXPECT_EQ(link.SetSaveFolder(""), kLinkBadParameter);
    EXPECT_EQ(link.SetSaveFolder((dir / "elsewhere").string()), kLinkBadParameter);
    EXPECT_EQ(link.SaveFolder(), (dir / "jv" / "mine").string());
}

// savepath.txt arrives with the link folder's data: it never moves the save folder (below which the
// cache is deleted) out of the link folder.
TEST_F(FolderLinkTest, SavePathOutsideTheLinkFolderIsNotFollowed) {
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "jv");
    fs::create_symlink(dir / "outside", dir / "jv" / "escape");
    FolderLink link(LinkKind::JV, dir / "jv");
    // An absolute path, parent steps, the root, a link leading out and the link folder itself are
    // each rejected, and the default save folder stays.
    for (const std::string& text : {(dir / "outside").string(), std::string("../outside"), std::string("save/../.."),
                                    std::string("/"), std::string("escape"), std::string(".")}) {
        WriteFile(dir / "jv" / "savepath.txt", text + "\r\n");
        EXPECT_EQ(link.SaveFolder(), (dir / "jv" / "save").string()) << text;
    }
}

TEST_F(FolderLinkTest, ADownloadNeverWritesThroughASymbolicLink) {
    Stored("20261212180000_O1.txt", "O1 new\r\n");
    const fs::path victim = dir / "victim.txt";
    WriteFile(victim, "precious\r\n");
    const fs::path data = dir / "jv" / "save" / "data";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    // Each case plants a symbolic link at a different level of the save path: the copy itself, the
    // data-kind folder, or the data folder.
    const Case cases[] = {
        {"the copy",
         [&] {
             fs::create_directories(data / "RACE");
             fs::create_symlink(victim, data / "RACE" / "20261212180000_O1.txt");
         }},
        {"a data-kind folder",
         [&] {
             fs::create_directories(data);
             fs::create_symlink(dir.Path(), data / "RACE");
             WriteFile(dir / "20261212180000_O1.txt", "x");
         }},
        {"the data folder",
         [&] {
             fs::create_directories(data.parent_path());
             fs::create_symlink(dir / "outside", data);
             fs::create_directories(dir / "outside" / "RACE");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The save folder, the outside folder and any decoy copy are removed before each plant, so
        // the cases do not mix.
        fs::remove_all(dir / "jv" / "save");
        fs::remove_all(dir / "outside");
        fs::remove(dir / "20261212180000_O1.txt");
        c.plant();
        FolderLink link(LinkKind::JV, dir / "jv");
        ASSERT_EQ(OpenRace(link, "20261201000000"), 0);
        // The download fails with kLinkDownloadFailed instead of following the link. The victim
        // file is unchanged and nothing lands in the outside folder.
        EXPECT_EQ(link.Status(), kLinkDownloadFailed);
        EXPECT_EQ(test::ReadFile(victim), "precious\r\n");
        EXPECT_FALSE(fs::exists(dir / "outside" / "RACE" / "20261212180000_O1.txt"));
        // Only the data-kind case writes this decoy, and its contents must survive.
        if (fs::exists(dir / "20261212180000_O1.txt")) {
            EXPECT_EQ(test::ReadFile(dir / "20261212180000_O1.txt"), "x");
        }
    }
    // A plain save folder takes the copy as a new file.
    fs::remove_all(dir / "jv" / "save");
    FolderLink link(LinkKind::JV, dir / "jv");
    ASSERT_EQ(OpenRace(link, "20261201000000"), 0);
    // With a plain save folder the one download succeeds and Status reports 1.
    EXPECT_EQ(link.Status(), 1);
    EXPECT_EQ(test::ReadFile(data / "RACE" / "20261212180000_O1.txt"), "O1 new\r\n");
}

// Records each call in the shared list and answers 0. It fills the vote and balance results so the
// test can see that they reach the caller.
class PracticeAccount : public RakutenAccount {
public:
    explicit PracticeAccount(std::vector<std::string>& calls) : m_calls(calls) {}
    int Login(const std::string& id, const std::string&) override { return Note("login " + id, 0); }
    int Logout() override { return Note("logout", 0); }
    int Vote(const std::string&, const std::string& bets, int, RakutenVoteResult& r) override {
        r.message = "ok";
        r.numbers[0] = 1;
        return Note("vote " + bets, 0);
    }
    int Balance(const std::string&, RakutenBalanceResult& r) override {
        r.values[3] = 10000;
        return Note("balance", 0);
    }
    int Deposit() override { return Note("deposit", 0); }
    int AccountDialog() override { return Note("dialog", 0); }

private:
    int Note(const std::string& s, int rc) {
        m_calls.push_back(s);
        return rc;
    }
    std::vector<std::string>& m_calls;
};

TEST_F(FolderLinkTest, RakutenCallsNeedThePracticeAccount) {
    fs::create_directories(dir / "nv");
    std::vector<std::string> calls;
    FolderLink nv(LinkKind::NV, dir / "nv");
    // The factory hands out the recording account. The test shows it is used only once account.ini
    // exists in the link folder's rakuten folder.
    nv.SetRakutenAccountFactory([&](const fs::path&) { return std::make_unique<PracticeAccount>(calls); });
    RakutenVoteResult vote;
    RakutenBalanceResult balance;
    // Before account.ini exists, each call gives kLinkInternalError and the account is never
    // called.
    EXPECT_EQ(nv.RakutenLogin("user", "pw"), kLinkInternalError);
    EXPECT_EQ(nv.RakutenBalance("acct", balance), kLinkInternalError);
    EXPECT_TRUE(calls.empty());

    WriteFile(dir / "nv" / "rakuten" / "account.ini", "[Account]\r\n");
    EXPECT_EQ(nv.RakutenLogin("user", "pw"), 0);
    // Logging in with show and form opens the account dialog instead of a login, as the recorded
    // calls show.
    EXPECT_EQ(nv.RakutenLogin("show", "form"), 0);
    EXPECT_EQ(nv.RakutenVote("acct", "BETS", 0, vote), 0);
    EXPECT_EQ(vote.message, "ok");
    EXPECT_EQ(nv.RakutenBalance("acct", balance), 0);
    EXPECT_EQ(balance.values[3], 10000);
    EXPECT_EQ(nv.RakutenDeposit(), 0);
    EXPECT_EQ(nv.RakutenLogout(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"login user", "dialog", "vote BETS", "balance", "deposit", "logout"}));

    // JV-Link has no betting account.
    fs::create_directories(dir / "jv" / "rakuten");
    WriteFile(dir / "jv" / "rakuten" / "account.ini", "");
    // For a JV link the calls fail even with account.ini present.
    FolderLink jv(LinkKind::JV, dir / "jv");
    jv.SetRakutenAccountFactory([&](const fs::path&) { return std::make_unique<PracticeAccount>(calls); });
    EXPECT_EQ(jv.RakutenLogin("user", "pw"), kLinkInternalError);
}

TEST(LinkCodes, TextsDisplayAndFatalSet) {
    // The display form puts the code first and its text after it, in full-width brackets.
    EXPECT_EQ(LinkCodeDisplay(LinkKind::JV, -1), "-1 （該当データなし）");
    EXPECT_EQ(LinkCodeText(LinkKind::JV, -401), "JV-Link内部エラー");
    EXPECT_EQ(LinkCodeText(LinkKind::NV, -401), "UmaConn内部エラー");
    // The texts are chosen by link kind. For -3 the NV side gives a longer text than the JV side.
    EXPECT_EQ(LinkCodeText(LinkKind::NV, -203), "NVOpenが行われていない");
    EXPECT_EQ(LinkCodeText(LinkKind::NV, -402), "ダウンロードしたファイルが異常（サイズ=0）");
    EXPECT_EQ(LinkCodeText(LinkKind::JV, -3), "その他エラー");
    EXPECT_EQ(LinkCodeText(LinkKind::NV, -3).rfind("NVReadエラー。", 0), 0u);
    // An unknown code falls back to the same text as -3 on the JV side.
    EXPECT_EQ(LinkCodeText(LinkKind::JV, -12345), "その他エラー");

    const int fatal[] = {-101, -102, -103, -201, -202, -203, -211, -301, -302, -303, -401,
                         -402, -403, -411, -412, -413, -421, -431, -501, -502, -503, -504};
    const int notFatal[] = {0, -1, -2, -3, -100, -111, -116, -304, -404, -505, -900, -999};
    // Codes are checked one at a time so a failure names the code. For example, -101 to -103 are
    // fatal while -111 and -116 are not.
    for (int c : fatal)
        EXPECT_TRUE(IsLinkFatalCode(c)) << c;
    for (int c : notFatal)
        EXPECT_FALSE(IsLinkFatalCode(c)) << c;
}

} // namespace
} // namespace varnello
