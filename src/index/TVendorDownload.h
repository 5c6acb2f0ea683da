#pragma once
// One run of the vendor index download: the vendor choice, the account check, the Brantis or
// Milda authentication, the download of today's bundle or of a past period from the product site,
// the answer codes with their follow-ups (the alarm, the purchase pages, the not-ready and 24-hour
// lock warnings), and the split of the bundle into day files. The same run serves the download
// dialogs (on a worker thread) and varnello-cli.
//
// The run talks to the user only through its host (memo lines, message boxes, the small dialogs,
// the browser); a dialog's host hands these to the screen's thread. The bundle goes to the run's
// own work folder "<program folder>/Temp/run<pid>_<n>/001.TXT", deleted when the run ends (and, when
// its program was killed, by the next run). Two runs of the same kind take turns on a lock of the
// kind's folder; runs of different kinds go on side by side.
// Texts are UTF-8. Result codes: 0 success, kResultRefused error, kResultCancelled or aborted, -904 data not
// ready (the dialog closes), -9000..-9009 an answer code of the sites that ended the run, kResultException an
// exception.
#include "index/PastPeriods.h"
#include "index/Side.h"
#include "index/VendorAccounts.h"
#include "index/VendorProtocol.h"
#include "platform/CancelToken.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnello {

class Prompter;
class TConfig;
class THttpEx;
class TSisu;

// The case of the alarm dialog after an authentication error.
struct AuthErrorAlarm {
    std::string caption; // "認証エラー"
    std::string line1;
    std::string line2;
    std::string okCaption; // "再設定"
};

class VendorDownloadHost {
public:
    virtual ~VendorDownloadHost() = default;
    virtual void Memo(const std::string& line) = 0;
    // The split's count: lines done of the bundle's lines.
    virtual void Progress(int done, int total) = 0;
    // Message boxes and yes/no questions.
    virtual Prompter& Prompt() = 0;
    // The vendor choice for a kind without a vendor: stores the kind's vendor value and returns
    // true, or false when the user cancelled.
    virtual bool ChooseVendor(Side side, const std::string& kindCode) = 0;
    // The vendor's account entry dialog: true when an account was stored.
    virtual bool EnterAccount(const std::string& vendor) = 0;
    // The past-data selection; nullopt when cancelled.
    virtual std::optional<PastPeriod> ChoosePastPeriod(const std::string& firstMonth, const std::string& column4,
                                                       const std::string& kindCode) = 0;
    // The alarm after an authentication error; on its OK button the options dialog.
    virtual void AuthError(const AuthErrorAlarm& alarm) = 0;
    // Opens a web page (purchase and registration pages; their addresses hold no account).
    virtual void OpenBrowser(const std::string& url) = 0;
    // A trace line of the download layer ("stdout.log").
    virtual void Trace(const std::string& text) = 0;
    virtual void LogException(const std::string& method, const std::string& message, const std::string& className,
                              const std::string& text) = 0;
    // New day files are there: an open race list reloads its day.
    virtual void ReloadRaceList() {}
};

struct VendorDownloadRequest {
    Side side = Side::JRA;
    int kindPosition = 0; // list position of the kind (its day files' folder)
    std::string caption, code, folder, firstMonth, column4, productCode;
    bool past = false; // fetch mode: real-time (false) or past data
};

struct VendorDownloadResult {
    int result = 0;
    int lines = 0;                     // lines written into day files
    int refused = 0;                   // bundle lines that went into no day file
    int duplicates = 0;                // bundle lines of a race a later line replaced
    std::vector<std::string> dayFiles; // relative to the program folder
};

class TVendorDownload {
public:
    // sisu: the kind lists, whose configuration has the accounts loaded (the kinds' vendor values
    // are read from it and, by the vendor choice, changed); service: the program's service account.
    TVendorDownload(TSisu& sisu, VendorSites sites, VendorAccount service, VendorDownloadHost& host);
    ~TVendorDownload();

    // One run for a vendor kind (family ABV or HIT). Blocks until done; call Cancel from another
    // thread to stop it.
    VendorDownloadResult Run(const VendorDownloadRequest& request);
    // The cancel button: stops the transfer and the split. Safe from any thread.
    void Cancel() { m_cancel.Cancel(); }
    bool Cancelled() const { return m_cancel.Cancelled(); }

    std::filesystem::path WorkDir() const;
    std::filesystem::path BundlePath() const;

    // The status query of the authentications (see DecodeStatusAnswer): kResultCancelled when the fetch was
    // cancelled, kResultRefused when it failed otherwise.
    int QueryReturnCode(const std::string& url);

private:
    int ExecNinshoBrantisReal();
    int ExecNinshoMilda();
    int DownloadReal();
    int DownloadKako(const PastPeriod& period);
    int Download(const PastPeriod* period);
    int CheckAccount(const std::string& vendor);
    // The sites and the service account the run needs (vendor "" before the vendor choice): 0, or
    // kResultRefused after saying what is missing and where to set it.
    int CheckSetup(const std::string& vendor, bool past);
    // The vendor's stored account; against the demo service, its demo account when none is stored.
    VendorAccount UserAccount(const std::string& vendor) const;
    int SiteMissing(const char* key);
    int SeparateFile(VendorDownloadResult& out);
    void ClearWorkDir();
    void Abort();
    int Fetch(THttpEx& http, std::string& url);
    std::string SiteOf(const char* key) const;

    TSisu& m_sisu;
    TConfig& m_config;
    VendorSites m_sites;
    VendorAccount m_service;
    VendorDownloadHost& m_host;
    VendorDownloadRequest m_request;
    mutable std::string m_runFolder; // name of this run's folder in Temp
    std::string m_vendor;
    CancelToken m_cancel;
};

// The memo lines of the normal dialogs for the ended daily computer index delivery. plainDialog:
// the dialog without link components, which adds what the side's manual-entry data needs.
std::vector<std::string> ComputerIndexEndedLines(bool plainDialog, Side side);
// The memo lines of the plain dialog for a data-mining kind.
std::vector<std::string> NoJvLinkLines();

constexpr const char* kAbortLine = "*** 処理を中止しました ***";

} // namespace varnello
