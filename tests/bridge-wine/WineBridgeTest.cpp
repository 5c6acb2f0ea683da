// The 64-bit Windows varnello-link-bridge.exe under Wine, driven through BridgeLink as the program
// drives it:
//   - with --folder, a setup import writes the tables, the stored time stamp and the save folder
//     copies of the same import through the folder link, byte for byte;
//   - with its COM back end, against a scripted automation server (fake_link_server.dll, registered
//     in the Wine prefix under both components' ProgIDs), every call reaches the component by name
//     with its arguments, the download wait and the read codes (-1, -3, errors) come back as the
//     component gave them, records keep their exact CP932 bytes, and NV-Link's Rakuten calls carry
//     their texts and numbers without any of them reaching the bridge's log.
// One Wine prefix serves the whole program (its creation takes most of the time). Exit code 77
// (a skip for ctest) when wine or the Windows build is missing.
#include "DemoGenerator.h"

#include "acquisition/LinkImport.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/BridgeLink.h"
#include "platform/FolderLink.h"
#include "store/TOddsTables.h"
#include "support/DemoImportFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared for posix_spawn in Run, so every child gets the current environment, including the
// WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES values that WineEnvironment sets with setenv.
extern char** environ;

namespace varnello {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TableFiles;
using test::TempDir;
using test::WriteFile;

// Set once in main before any test runs; an empty result there makes the program exit with 77, so
// the tests never see it empty.
std::string g_wine;   // absolute path of the wine loader
// Filled by WineEnvironment::SetUp from mkdtemp and removed as a whole in TearDown.
std::string g_prefix; // the Wine prefix of this run

// Searches each PATH entry in turn and returns the first executable named name, or an empty string
// when none is found. For PATH unset, "/usr/bin:/bin" gives the candidates "/usr/bin/wine" (start
// 0, end 8) and then "/bin/wine" (start 9, end 13); start becomes 14 and the loop ends.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Using <= rather than < lets a trailing empty entry, as in "/a:", be seen; the parent_path
    // check then skips it.
    while (start <= dirs.size()) {
        // find returns npos after the last ':', and the min turns that into the end of the string,
        // so the last entry is read whole.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        // An empty entry gives a bare name with no parent folder. It is skipped rather than taken
        // as the current directory.
        if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// Runs a program (no shell), its output to /dev/null; its exit code, -1 when it could not start.
int Run(const std::vector<std::string>& argv) {
    // posix_spawn does not search PATH, so argv[0] must already be a full path, which is why the
    // callers pass FindProgram results or g_wine.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A spawn failure, a failed wait and a child killed by a signal all come back as -1. The
    // callers that check the result expect exactly 0.
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The Wine name of a path of this machine (drive Z: is the root folder).
std::string WinePath(const fs::path& p) {
    // For example, /tmp/varnello-wine-ab12 becomes Z:/tmp/varnello-wine-ab12; the slashes are kept
    // as they are.
    return "Z:" + p.string();
}

// Wraps the word in single quotes without escaping anything, so each word quoted here is expected
// to contain no single quote.
std::string Quote(const std::string& word) {
    return "'" + word + "'";
}

// A Google Test global environment: SetUp runs once before the first test and TearDown once after
// the last one, so every test shares one prefix, one registration and one wine server.
class WineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/varnello-wine-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        g_prefix = dir;
        ::setenv("WINEPREFIX", dir, 1);
        ::setenv("WINEDEBUG", "-all", 1);
        // No Mono or Gecko installer, no desktop menu entries; no display at all.
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // Must succeed before the registration below, which needs an initialised prefix to write
        // to.
        ASSERT_EQ(Run({g_wine, "wineboot", "-i"}), 0) << "the Wine prefix could not be made";
        // One Wine server for the whole run: each bridge start then takes a second, not five.
        const std::string server = FindProgram("wineserver");
        // The result is ignored: without a persistent server the tests still run, only more
        // slowly.
        if (!server.empty()) Run({server, "-p"});
        // /s keeps regsvr32 silent. The DLL is named by its Z: path because regsvr32 runs inside
        // Wine.
        ASSERT_EQ(Run({g_wine, "regsvr32", "/s", WinePath(FAKE_LINK_SERVER_DLL)}), 0)
            << "the scripted automation server could not be registered in the Wine prefix";
    }
    void TearDown() override {
        const std::string server = FindProgram("wineserver");
        // The server started with -p is stopped first, so it no longer holds the prefix while the
        // prefix is removed.
        if (!server.empty()) Run({server, "-k"});
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        fs::remove_all(g_prefix, ec);
    }
};

// ---- the folder back end under Wine -------------------------------------------------------------

std::map<std::string, std::string> AllFiles(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = ReadFile(e.path());
    return out;
}

// Collects each progress memo as one newline-terminated line, so the import has a sink that needs
// no user interface.
class Memos : public ImportProgress {
public:
    void Memo(const std::string& line) override { lines += line + "\n"; }
    std::string lines;
};

// Runs one JRA setup import over link, using a TConfig, log and table set built fresh from
// dataDir. Two calls on different folders therefore share nothing but what the links themselves
// read. Returns RunImport's code; the test expects 0.
int SetupImport(const fs::path& dataDir, LinkComponent& link) {
    // EXPECT rather than ASSERT, because an ASSERT macro cannot be used in a function that returns
    // int.
    const auto check = MakeImportParameters(Side::JRA, {ImportMode::Setup, true, "", "", false, true, "2024", "5"}, "");
    EXPECT_TRUE(check.ok);
    TConfig config(dataDir, nullptr);
    config.LoadFromIni();
    TErrorLog log(dataDir / "logs", nullptr);
    log.SetShowDialog(false);
    TJVTables jv(config, &log);
    Memos memos;
    CancelToken cancel;
    TLinkImport imp(Side::JRA, link, jv, config, &log, memos, cancel);
    imp.SetPollInterval(0);
    return imp.RunImport(check.parameters, ImportMode::Setup);
}

// Loads the config a second time from the folder, so the value it returns is the one the import
// wrote out, not a value still held in memory.
std::string StoredStamp(const fs::path& dataDir) {
    TConfig config(dataDir, nullptr);
    config.LoadFromIni();
    return config.RACE;
}

// Generates the demo data once and imports two identical fresh copies of it: one through
// FolderLink in-process and one through the Windows bridge in folder mode. The results of the two
// must then match file for file.
TEST(WineFolderBridge, ASetupImportThroughTheWindowsBridgeWritesTheFolderLinksBytes) {
    TempDir demo;
    demo::DemoOptions o = test::ImportDemoOptions(demo.Path() / "demo");
    o.nar = false;
    demo::GenerateDemoData(o);
    // Each call copies the generated output to its own folder under demo, so neither import sees
    // the other's writes.
    const auto copy = [&](const std::string& name) { return test::FreshImportCopy(o.out, demo.Path() / name); };
    const fs::path viaFolder = copy("folder");
    const fs::path viaWine = copy("wine");

    FolderLink folder(LinkKind::JV, viaFolder / "link" / "jv");
    ASSERT_EQ(SetupImport(viaFolder, folder), 0);
    // The bridge is given one command string: the quoted wine loader, the quoted bridge
    // executable, and the Wine path of this copy's link folder after --jv --folder.
    BridgeLink bridge(LinkKind::JV,
                      Quote(g_wine) + " " + Quote(WINDOWS_BRIDGE_EXE) + " --jv --folder " +
                          Quote(WinePath(viaWine / "link" / "jv")),
                      viaWine / "logs");
    // LastFault is streamed so a failed import shows the bridge's own reason.
    ASSERT_EQ(SetupImport(viaWine, bridge), 0) << bridge.LastFault();
    EXPECT_EQ(bridge.GreetingVersion(), folder.Version());

    const auto expected = TableFiles(viaFolder / "db");
    // Ensures the comparison below is not between two empty sets of tables.
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(TableFiles(viaWine / "db") == expected);
    EXPECT_EQ(StoredStamp(viaWine), StoredStamp(viaFolder));
    // The downloads the Windows build made into its save folder are the folder link's.
    const auto saved = AllFiles(viaFolder / "link" / "jv" / "save");
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(AllFiles(viaWine / "link" / "jv" / "save") == saved);
    const std::string log = ReadFile(bridge.LogFile());
    // Shows that the bridge took its folder back end, not the COM one.
    EXPECT_NE(log.find("serving the folder-backed JV-Link"), std::string::npos) << log;
}

// ---- the COM back end against the scripted automation server ------------------------------------

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One Read outcome. The defaulted == lets whole vectors be compared, and operator<< prints the
// record in hex, so a failure message shows the exact bytes.
struct Answer {
    int rc;
    std::string fileName;
    std::string record;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "{" << a.rc << " " << a.fileName << " " << Hex(a.record) << "}";
}

// Each test gets its own work folder. Bridge writes the script and sets the two
// VARNELLO_FAKE_LINK_ variables before constructing the BridgeLink, so a bridge started afterwards
// inherits them. Each call overwrites the values left by the previous test.
class WineCom : public ::testing::Test {
protected:
    // A bridge of kind serving the automation server that answers script.
    std::unique_ptr<BridgeLink> Bridge(LinkKind kind, const std::string& script) {
        // Written before the variables point at it, so the server never finds the path set but the
        // file absent.
        WriteFile(work / "script.txt", script);
        ::setenv("VARNELLO_FAKE_LINK_SCRIPT", WinePath(work / "script.txt").c_str(), 1);
        ::setenv("VARNELLO_FAKE_LINK_JOURNAL", WinePath(work / "journal.txt").c_str(), 1);
        return std::make_unique<BridgeLink>(
            kind, Quote(g_wine) + " " + Quote(WINDOWS_BRIDGE_EXE) + (kind == LinkKind::JV ? " --jv" : " --nv"),
            work.Path() / "logs");
    }
    std::string Journal() const { return ReadFile(work / "journal.txt"); }

    TempDir work;
};

// CP932 records as the services send them: kanji and half-width kana (bytes from 0x80 up, 0xA0 to
// 0xDF on their own), and bytes no Unicode round trip would keep (0x80, 0xA0, 0xFD to 0xFF).
const std::string kRecord1 = "RA1"
                             "\x93\x8c\x8b\x9e\x8b\xa3\x94\x6e\xb6\xde\xc4\xde"
                             "2024"
                             "\r\n";
// std::string on the left is needed, because two string literals cannot be joined with +.
const std::string kRecord2 = std::string("SE7") + "\x80\xa0\xfd\xfe\xff\x5c\x7e" + "\r\n";
// The literal is split after the last hex escape. Otherwise a following hex digit, as in "\xde"
// "2024", would be read as part of the escape.
const std::string kRecord3 = "HR1"
                             "\x95\xa5\x8f\x9f\x81\x40\x82\xa0"
                             "\r\n";

// The script answers in the same order as this test makes its calls: three Status replies for
// three Status calls, then the Gets lines for the reads.
TEST_F(WineCom, JvLinkCallsGoThroughIDispatchAndRecordsKeepTheirBytes) {
    auto link = Bridge(LinkKind::JV, "version 4901\n"
                                     "savepath C:\\JVData\\保存先\n"
                                     "totalsize 5000\n"
                                     "filesize 77\n"
                                     "Init 0\n"
                                     "Open 0 3 2 20240511120000\n"
                                     "Status 0\nStatus 1\nStatus 2\n"
                                     "Gets -3 RA2024.txt\n"
                                     "Gets rec RA2024.txt " +
                                         Hex(kRecord1) +
                                         "\n"
                                         "Gets rec RA2024.txt " +
                                         Hex(kRecord2) +
                                         "\n"
                                         "Gets -1 RA2024.txt\n"
                                         "Gets rec HR2024.txt " +
                                         Hex(kRecord3) +
                                         "\n"
                                         "Gets -502 HR2024.txt\n"
                                         "Gets -1 HR2024.txt\n"
                                         "Gets 0 -\n"
                                         "Close 0\n"
                                         "Init 0\n"
                                         "Open -201 0 0 -\n"
                                         "Init 0\n"
                                         "RTOpen -1\n"
                                         "SetSavePath 0\n"
                                         "SetUIProperties -100\n");
    // Protocol and the two version checks come from the greeting, with 4901 taken from the
    // script's version line.
    ASSERT_TRUE(link->Connect()) << link->LastFault();
    EXPECT_EQ(link->Protocol(), 1);
    EXPECT_EQ(link->GreetingVersion(), "4901");
    EXPECT_EQ(link->Version(), "4901");

    // The non-ASCII text must reach the component unchanged; the journal check below looks for the
    // same string.
    EXPECT_EQ(link->Init("UNKNOWN/ヴァルネッロ"), 0);
    int reads = 0, downloads = 0;
    std::string stamp;
    // "Open 0 3 2 20240511120000" supplies the return code 0, reads 3, downloads 2 and the stamp
    // checked next.
    ASSERT_EQ(link->Open("RACE", "20240101000000", 3, reads, downloads, stamp), 0) << link->LastFault();
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(downloads, 2);
    EXPECT_EQ(stamp, "20240511120000");
    // The download wait.
    EXPECT_EQ(link->Status(), 0);
    EXPECT_EQ(link->Status(), 1);
    EXPECT_EQ(link->Status(), 2);
    EXPECT_EQ(link->TotalReadFileSize(), 5000);

    std::vector<Answer> got;
    // The cap of 20 keeps a bridge that never answers 0 from looping forever. Either 0 or the
    // internal-error code ends the reads early.
    for (int i = 0; i < 20; ++i) {
        Answer a{0, "", ""};
        // The journal check expects the component to be called with "JVGets 110000".
        a.rc = link->Read(a.record, kLinkReadBufferSize, a.fileName);
        got.push_back(a);
        if (a.rc == 0 || a.rc == kLinkInternalError) break;
    }
    // Script code -3 maps to kLinkStillDownloading, -1 to kLinkNoData and -502 to
    // kLinkDownloadFailed. The file name comes back with those codes too, and the final "Gets 0 -"
    // gives an empty name.
    const std::vector<Answer> expected = {
        {kLinkStillDownloading, "RA2024.txt", ""},
        {static_cast<int>(kRecord1.size()), "RA2024.txt", kRecord1},
        {static_cast<int>(kRecord2.size()), "RA2024.txt", kRecord2},
        {kLinkNoData, "RA2024.txt", ""},
        {static_cast<int>(kRecord3.size()), "HR2024.txt", kRecord3},
        {kLinkDownloadFailed, "HR2024.txt", ""},
        {kLinkNoData, "HR2024.txt", ""},
        {0, "", ""},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(link->CurrentFileSize(), 77);
    EXPECT_EQ(link->Skip(), 0); // JVSkip and JVCancel answer nothing: 0
    EXPECT_EQ(link->Cancel(), 0);
    EXPECT_EQ(link->Close(), 0);

    // The component's codes come back as they are.
    EXPECT_EQ(link->Init("UNKNOWN"), 0);
    // Script "Open -201" gives kLinkNotInitialised, "RTOpen -1" gives kLinkNoData and
    // "SetUIProperties -100" gives kLinkBadParameter, just as the component returned them.
    EXPECT_EQ(link->Open("RACE", "20240101000000", 1, reads, downloads, stamp), kLinkNotInitialised);
    EXPECT_EQ(link->Init("UNKNOWN"), 0);
    EXPECT_EQ(link->RTOpen("0B15", "20240511"), kLinkNoData);
    // The script's savepath line comes back unchanged, non-ASCII folder name included.
    EXPECT_EQ(link->SaveFolder(), "C:\\JVData\\保存先");
    EXPECT_EQ(link->SetSaveFolder("D:\\競馬 データ"), 0);
    EXPECT_EQ(link->SettingsDialog(), kLinkBadParameter);
    // JV-Link has no Rakuten operations.
    EXPECT_EQ(link->RakutenLogin("user", "secret"), kLinkInternalError);
    // Stop ends the bridge before its journal and log are read.
    link->Stop();

    const std::string journal = Journal();
    // Each line only has to appear somewhere in the journal; their order is not checked.
    for (const char* line : {"JVInit UNKNOWN/ヴァルネッロ\n", "JVOpen RACE 20240101000000 3\n", "JVStatus\n",
                             "JVGets 110000\n", "JVSkip\n", "JVCancel\n", "JVClose\n", "JVRTOpen 0B15 20240511\n",
                             "JVSetSavePath D:\\競馬 データ\n", "JVSetUIProperties\n"})
        EXPECT_NE(journal.find(line), std::string::npos) << line << "\n" << journal;
    EXPECT_EQ(journal.find("Rakuten"), std::string::npos) << journal;
    const std::string log = ReadFile(link->LogFile());
    EXPECT_NE(log.find("serving JV-Link"), std::string::npos) << log;
}

TEST_F(WineCom, NvLinkServesRecordsAndRakutenCallsWithoutLoggingWhatTheyCarry) {
    auto link = Bridge(LinkKind::NV, "version 0354\n"
                                     "Init 0\n"
                                     "Open 0 1 0 20240511093000\n"
                                     "Gets rec SE2024.txt " +
                                         Hex(kRecord2) +
                                         "\n"
                                         "Gets 0 -\n"
                                         "RakutenLogin 0\n"
                                         "RakutenVote -203 受付できません 101 2000 3\n"
                                         "RakutenBalance 0 123456 2000 300 40\n"
                                         "RakutenDeposit 0\n"
                                         "RakutenLogin -202\n"
                                         "RakutenLogout 0\n");
    ASSERT_TRUE(link->Connect()) << link->LastFault();
    EXPECT_EQ(link->GreetingVersion(), "0354");
    EXPECT_EQ(link->Init("UNKNOWN"), 0);
    int reads = 0, downloads = 0;
    std::string stamp, record, fileName;
    ASSERT_EQ(link->Open("RACE", "20240101000000", 1, reads, downloads, stamp), 0);
    EXPECT_EQ(link->Read(record, kLinkReadBufferSize, fileName), static_cast<int>(kRecord2.size()));
    EXPECT_EQ(record, kRecord2);
    EXPECT_EQ(fileName, "SE2024.txt");
    EXPECT_EQ(link->Read(record, kLinkReadBufferSize, fileName), 0);
    EXPECT_EQ(link->Close(), 0);

    // The space and % in the password must reach the component intact, as the journal line
    // "NVRakutenLogin rakuten-user pass word%1" shows.
    EXPECT_EQ(link->RakutenLogin("rakuten-user", "pass word%1"), 0);
    RakutenVoteResult vote;
    // "RakutenVote -203 …" yields kLinkNotOpened together with the message and the three numbers
    // 101, 2000 and 3.
    EXPECT_EQ(link->RakutenVote("account-3", "20240511 44 01 0100", 0, vote), kLinkNotOpened);
    EXPECT_EQ(vote.message, "受付できません");
    EXPECT_EQ(vote.numbers[0], 101);
    EXPECT_EQ(vote.numbers[1], 2000);
    EXPECT_EQ(vote.numbers[2], 3);
    RakutenBalanceResult balance;
    EXPECT_EQ(link->RakutenBalance("account-3", balance), 0);
    // From "RakutenBalance 0 123456 2000 300 40": values[0] is 123456 and values[3] is 40.
    EXPECT_EQ(balance.values[0], 123456);
    EXPECT_EQ(balance.values[3], 40);
    EXPECT_EQ(link->RakutenDeposit(), 0);
    // The account dialog is served by the component's login call: the script's "RakutenLogin -202"
    // yields kLinkNotClosed, and the journal records "NVRakutenLogin show form".
    EXPECT_EQ(link->RakutenAccountDialog(), kLinkNotClosed);
    EXPECT_EQ(link->RakutenLogout(), 0);
    link->Stop();

    const std::string journal = Journal();
    for (const char* line : {"NVInit UNKNOWN\n", "NVGets 110000\n", "NVRakutenLogin rakuten-user pass word%1\n",
                             "NVRakutenVote account-3 20240511 44 01 0100 0\n", "NVRakutenBalance account-3\n",
                             "NVRakutenDeposit\n", "NVRakutenLogin show form\n", "NVRakutenLogout\n"})
        EXPECT_NE(journal.find(line), std::string::npos) << line << "\n" << journal;
    const std::string log = ReadFile(link->LogFile());
    EXPECT_NE(log.find("serving NV-Link"), std::string::npos) << log;
    // None of the user, password, account, bet text, message or balance that the calls carried may
    // appear in the bridge's log.
    for (const char* secret : {"rakuten-user", "pass word", "account-3", "0100", "受付", "123456"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

// Sets an environment variable that the bridge's children see, for the scope.
class ScopedEnv {
public:
    // Only the pointer is kept, so name must outlive the object; the string literals used here do.
    // The destructor unsets the variable rather than restoring any earlier value.
    ScopedEnv(const char* name, const char* value) : m_name(name) { ::setenv(name, value, 1); }
    ~ScopedEnv() { ::unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
};

// A component that declares the read buffer as a byte array by reference (not a VARIANT) still
// delivers its records, and one that cannot be created gives the program the reason at once.
TEST_F(WineCom, AByteArrayBufferIsReadAndAComponentThatCannotBeCreatedIsReported) {
    {
        // Scoped to this block, so the byte-array mode is already off when the refusing component
        // is started below.
        ScopedEnv array("VARNELLO_FAKE_LINK_GETS_ARRAY", "1");
        auto link = Bridge(LinkKind::JV, "Init 0\n"
                                         "Open 0 1 0 20240511120000\n"
                                         "Gets rec RA2024.txt " +
                                             Hex(kRecord1) +
                                             "\n"
                                             "Gets rec RA2024.txt " +
                                             Hex(kRecord2) +
                                             "\n"
                                             "Gets -1 RA2024.txt\n"
                                             "Gets 0 -\n");
        EXPECT_EQ(link->Init("UNKNOWN"), 0);
        int reads = 0, downloads = 0;
        std::string stamp;
        ASSERT_EQ(link->Open("RACE", "20240101000000", 1, reads, downloads, stamp), 0) << link->LastFault();
        std::vector<Answer> got;
        // Exactly four reads, with no early stop, to match the four Gets lines of the script.
        for (int i = 0; i < 4; ++i) {
            Answer a{0, "", ""};
            a.rc = link->Read(a.record, kLinkReadBufferSize, a.fileName);
            got.push_back(a);
        }
        const std::vector<Answer> expected = {
            {static_cast<int>(kRecord1.size()), "RA2024.txt", kRecord1},
            {static_cast<int>(kRecord2.size()), "RA2024.txt", kRecord2},
            {kLinkNoData, "RA2024.txt", ""},
            {0, "", ""},
        };
        EXPECT_EQ(got, expected);
        link->Stop();
        // The read mode must not log a failure on its way to delivering the records.
        EXPECT_EQ(ReadFile(link->LogFile()).find("failed"), std::string::npos) << ReadFile(link->LogFile());
    }
    // Stays set until the test ends. The empty script is enough, because creating the component is
    // meant to fail.
    ScopedEnv refuse("VARNELLO_FAKE_LINK_REFUSE", "1");
    auto link = Bridge(LinkKind::NV, "");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(link->Connect());
    // The 30-second bound checks that the failure is reported at once rather than after a long
    // wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_NE(link->LastFault().find("NV-Link (NVDTLabLib.NVLink) cannot be created"), std::string::npos)
        << link->LastFault();
    // Once Connect has failed, calls come back with kLinkInternalError and no bridge process is
    // left running.
    EXPECT_EQ(link->Init("UNKNOWN"), kLinkInternalError);
    EXPECT_FALSE(link->Running());
}

} // namespace
} // namespace varnello

// Exits with 77 when the Windows build macros are absent or wine is not on PATH. g_wine must be
// set before RUN_ALL_TESTS, because WineEnvironment::SetUp spawns it. Google Test takes ownership
// of the environment object.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if !defined(WINDOWS_BRIDGE_EXE) || !defined(FAKE_LINK_SERVER_DLL)
    std::puts(
        "SKIPPED: the Windows link bridge was not built (no MinGW-w64 cross compilers; scripts/setup installs them)");
    return 77;
#else
    varnello::g_wine = varnello::FindProgram("wine");
    if (varnello::g_wine.empty()) {
        std::puts("SKIPPED: wine is not installed (scripts/setup installs it); the Windows link bridge is not run");
        return 77;
    }
    ::testing::AddGlobalTestEnvironment(new varnello::WineEnvironment);
    return RUN_ALL_TESTS();
#endif
}
