#pragma once
// The race-data link components: JV-Link (JRA-VAN Data Lab., JRA races) and NV-Link (UmaConn,
// local racing; it also carries the Rakuten betting account). Both take the same calls, here
// without their "JV"/"NV" prefixes. The program reaches a component only through this interface:
// FolderLink (FolderLink.h) is the implementation a Linux user has; tests use a scripted fake.
//
// Session rules every implementation keeps:
//   Init(sid) first and again before each open; Open (stored data) or RTOpen (real-time data);
//   for stored data poll Status() until it equals the download count (Cancel() stops a running
//   download); Read() until 0; Close() ends every session, whatever happened before.
//   A second Open/RTOpen without Close answers -202, a Read without an open session -203.
//
// Read() answers:  > 0  one record in the buffer (its length in bytes; the record is CP932 bytes
//                       ending with CR LF, its first two characters are the record kind)
//                    0  all data read
//                   -1  end of one file; the next Read starts the next file
//                   -3  the file is still being downloaded (wait on Status() first)
//                 < -1  an error (the codes below)
// Skip() drops the rest of the current file: the next Read returns the first record of the
// next file (or 0), without a -1 for the skipped file.
//
// Texts (paths, sid, code texts) are UTF-8; records are CP932 bytes.
#include "platform/CancelToken.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace varnello {

enum class LinkKind { JV, NV };

// The components' result codes.
enum : int {
    kLinkOk = 0,
    kLinkNoData = -1,           // open: nothing to deliver. Read: end of one file
    kLinkSetupCancelled = -2,   // the setup dialog was cancelled
    kLinkStillDownloading = -3, // Read: the file is not downloaded yet
    kLinkBadParameter = -100,
    kLinkNoSid = -101,
    kLinkSidTooLong = -102,
    kLinkBadSid = -103,
    kLinkBadDataSpec = -111,
    kLinkBadFromTime = -112,
    kLinkBadToTime = -113,
    kLinkBadKey = -114,
    kLinkBadOption = -115,
    kLinkBadSpecOption = -116,
    kLinkNotInitialised = -201,
    kLinkNotClosed = -202,
    kLinkNotOpened = -203,
    kLinkBadRegistry = -211,
    kLinkAuthError = -301,
    kLinkServiceKeyExpired = -302,
    kLinkNoServiceKey = -303,
    kLinkViewerAuthError = -304,
    kLinkInternalError = -401,
    kLinkEmptyFile = -402,      // a downloaded file of 0 bytes
    kLinkBadFileContent = -403, // a downloaded file whose content is not records
    kLinkServerNotFound = -411,
    kLinkServerForbidden = -412,
    kLinkServerHttpError = -413,
    kLinkServerBadAnswer = -421,
    kLinkServerInternal = -431,
    kLinkBadMedia = -501,
    kLinkDownloadFailed = -502,
    kLinkFileNotFound = -503,
    kLinkServerMaintenance = -504,
    kLinkVendorError = -999,
};

// The buffer size the program passes to Read.
constexpr int kLinkReadBufferSize = 110000;

// The text of a result code (UTF-8): "正常", "該当データなし", ... and "その他エラー" for codes
// the table does not know. NV-Link differs for -3, -201 to -203, -304 and -401.
std::string LinkCodeText(LinkKind kind, int code);
// "<code> （<text>）", the form in which a code is shown.
std::string LinkCodeDisplay(LinkKind kind, int code);
// Codes that stop a whole import when an open or a download wait returns them (account, set-up,
// server and file errors); any other error ends only the current step.
bool IsLinkFatalCode(int code);
// "JV-Link" / "NV-Link"
const char* LinkName(LinkKind kind);

// What the Rakuten vote returns besides its code: the service's message and three numbers.
struct RakutenVoteResult {
    std::string message; // UTF-8
    int64_t numbers[3] = {0, 0, 0};
};

// What the Rakuten balance returns besides its code: four amounts in yen.
struct RakutenBalanceResult {
    int64_t values[4] = {0, 0, 0, 0};
};

// The betting account behind NV-Link's Rakuten operations. The folder-backed NV-Link hands its
// Rakuten calls to one of these (the practice account, see FolderLink); every method answers the
// component's codes (0 success, -202 session already open on login, -401 internal error, ...).
class RakutenAccount {
public:
    virtual ~RakutenAccount() = default;
    virtual int Login(const std::string& userId, const std::string& password) = 0;
    virtual int Logout() = 0;
    // account: one of the Rakuten account values of the configuration; bets: the bet string.
    virtual int Vote(const std::string& account, const std::string& bets, int flag, RakutenVoteResult& result) = 0;
    virtual int Balance(const std::string& account, RakutenBalanceResult& result) = 0;
    virtual int Deposit() = 0;
    // The account dialog (also what Login("show", "form") opens).
    virtual int AccountDialog() = 0;
};

class LinkComponent {
public:
    virtual ~LinkComponent() = default;

    virtual LinkKind Kind() const = 0;

    // JVInit / NVInit. The software identification string (at most 64 bytes); a bad one shows up
    // as an error of the next open (-101 empty, -102 too long, -103 not valid).
    virtual int Init(const std::string& sid) = 0;
    // JVOpen / NVOpen: stored data. dataSpec: one or more four-character specs ("RACE", "MING");
    // fromTime "yyyymmddhhnnss"; option 1 normal, 2 this week, 3 setup (4 setup without dialog).
    // Outputs: the number of files to read, the number of them still to download, and the time
    // stamp of the newest file served ("yyyymmddhhnnss"; the caller keeps it as the next from-time).
    // 0 success, -1 no data, -2 setup dialog cancelled, other negative values errors.
    virtual int Open(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount,
                     int& downloadCount, std::string& lastFileTimestamp) = 0;
    // JVStatus / NVStatus: files downloaded so far (0..download count), negative on error.
    virtual int Status() = 0;
    // JVCancel / NVCancel: stops the running download.
    virtual int Cancel() = 0;
    // JVRead / NVRead, see the header comment. size: the buffer size the caller offers (the
    // program passes kLinkReadBufferSize); fileName: the file the answer belongs to.
    virtual int Read(std::string& buffer, int size, std::string& fileName) = 0;
    // JVSkip / NVSkip
    virtual int Skip() = 0;
    // JVClose / NVClose: ends the session; 0 (anything else is reported by the caller).
    virtual int Close() = 0;
    // JVRTOpen / NVRTOpen: real-time data of a spec ("0B15", "0B30", ...) and a key ("yyyymmdd",
    // or "yyyymmdd" + racecourse + race for one race). 0 success, -1 no data, else an error.
    virtual int RTOpen(const std::string& dataSpec, const std::string& key) = 0;
    // The component's own settings dialog.
    virtual int SettingsDialog() = 0;

    // Properties.
    // The version text of four characters ("0490"); dispatch number 16.
    virtual std::string Version() = 0;
    // Total size in bytes of the data the last open serves; 17.
    virtual int64_t TotalReadFileSize() = 0;
    // Size in bytes of the file just finished (or skipped) by Read; 18.
    virtual int64_t CurrentFileSize() = 0;
    // The component's save folder (UTF-8 path); the cache clean-up deletes its "data" and "cache"
    // folders; 2.
    virtual std::string SaveFolder() = 0;
    virtual int SetSaveFolder(const std::string& folder) = 0;
    // The parent window of the component's dialogs (a native window handle, 0 for none); 21.
    virtual void SetParentWindow(std::intptr_t handle) = 0;

    // Why the last failing call failed when the component could not say so itself (a link reached
    // through a process whose connection broke); "" otherwise.
    virtual std::string LastFault() const { return {}; }
    // The stop request of the run using the component (nullptr: none). A component in another
    // process passes it on while a call is waiting; the others ignore it.
    virtual void SetCancelToken(const CancelToken* token) {}
    virtual const CancelToken* WatchedCancelToken() const { return nullptr; }
    // The cache clean-up (the "data" and "cache" folders of the save folder) where the component
    // runs, for a component on another machine: 0 cleared, 1 no save folder, 2 something could not
    // be deleted, with the save folder it named. nullopt: the save folder is on this machine and the
    // caller deletes the folders itself.
    virtual std::optional<int> ClearCacheWhereItRuns(std::string& folder) { return std::nullopt; }

    // NV-Link's Rakuten betting operations (JV-Link has none: every call answers -401).
    // Login with the pair "show", "form" opens the account dialog instead.
    virtual int RakutenLogin(const std::string& userId, const std::string& password) = 0;
    virtual int RakutenLogout() = 0;
    virtual int RakutenVote(const std::string& account, const std::string& bets, int flag,
                            RakutenVoteResult& result) = 0;
    virtual int RakutenBalance(const std::string& account, RakutenBalanceResult& result) = 0;
    virtual int RakutenDeposit() = 0;
    virtual int RakutenAccountDialog() = 0;
};

// Hands a run's stop request to the component while the guard lives, then the one before again.
class LinkCancelWatch {
public:
    LinkCancelWatch(LinkComponent& link, const CancelToken& token)
        : m_link(link), m_previous(link.WatchedCancelToken()) {
        link.SetCancelToken(&token);
    }
    ~LinkCancelWatch() { m_link.SetCancelToken(m_previous); }
    LinkCancelWatch(const LinkCancelWatch&) = delete;
    LinkCancelWatch& operator=(const LinkCancelWatch&) = delete;

private:
    LinkComponent& m_link;
    const CancelToken* m_previous;
};

} // namespace varnello
