/*
 * Runs one download of index data for a kind and splits the fetched bundle into the kind's day
 * files. Run holds a folder lock on the kind, clears stale work folders and checks the site and
 * account settings. For past data it asks for a period and downloads it through the service
 * account. Otherwise it settles the vendor, authenticates at the Brantis ("1") or Milda ("3") site
 * and downloads today's data. Download writes the bundle into the run's own work folder and
 * SeparateFile splits it; the folder is removed at the end. Messages, prompts, browser openings
 * and logs all go through the host.
 */
#include "index/TVendorDownload.h"

#include "frame/TConfig.h"
#include "index/BundleSplit.h"
#include "index/TSisu.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"
#include "platform/THttpEx.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <typeinfo>

#include <signal.h>
#include <unistd.h>

namespace varnello {

namespace {

const char* const kDownloading = "*** 現在ダウンロード中です。暫くお待ち下さい ***";
const char* const kAuthenticating = "*** 現在認証中です。暫くお待ち下さい ***";
const char* const kDownloadEnd = "*** ダウンロード終了 ***";
const char* const kNotReady = "対象データが準備できていません。\r\n販売元に問い合わせて下さい。";
const char* const kLocked =
    "予想データは一度インポートすると次回は24時間後にインポート可能になります。\r\n"
    "お急ぎの方は、サイトにログインしてロックを解除して下さい。詳細はサポートページをご参照下さい。";
const char* const kNoBundle = "ダウンロードされたファイルがありません。";
const char* const kSplitStart = "*** ファイル切り分け開始 ***";
const char* const kSplitEnd = "*** ファイル切り分け終了 ***";
const char* const kSplitCancelled = "ファイル切り分けがキャンセルされました。";
const char* const kSplitCancelledLine = "*** ファイル切り分けキャンセル ***";
const char* const kSplitFailed = "*** ファイル切り分け失敗 ***";
const char* const kNoServiceAccount = "ダウンロード用のサービスアカウントが設定されていません。";
const char* const kWhereToSet = "オプション → 接続先 で設定してください。";

// The site of a "VendorSites" key, as the user knows it.
const char* SiteName(const char* key) {
    // Any other key, "Product" among them, gives the program's own site.
    const std::string_view k = key;
    if (k == "Brantis") return "競馬ブランティスの法則WEB";
    if (k == "Milda") return "ミルダの馬券術サイト";
    return "ヴァルネロ";
}

AuthErrorAlarm AuthAlarm(const std::string& line1, const std::string& line2) {
    return {"認証エラー", line1, line2, "再設定"};
}

std::vector<std::string> SplitCrLf(const std::string& text) {
    return SplitLines(text);
}

} // namespace

std::vector<std::string> ComputerIndexEndedLines(bool plainDialog, Side side) {
    std::vector<std::string> lines = {"日刊コンピ指数は２０１６年３月末で配信終了となりました。",
                                      "今後は、日刊コンピ指数は手入力用データを取得し、",
                                      "コンピ指数を手入力することでお使いいただけます。",
                                      "日刊コンピ手入力用データ取得は「データ」メニューにあります。"};
    // The plain dialog adds a blank line and what the side needs for hand-entry data before the
    // abort line. Otherwise the abort line comes second to last, followed by a blank line.
    if (plainDialog) {
        lines.emplace_back("");
        if (side == Side::JRA) {
            lines.emplace_back("また、日刊コンピ指数「中央」の手入力用データ取得には、");
            lines.emplace_back("「JV-Link」のインストールとサービスの加入が必要です");
        } else {
            lines.emplace_back("また、日刊コンピ指数「南関東」の手入力用データ取得には、");
            lines.emplace_back("「UmaConn」のインストールとサービスの加入が必要です");
        }
        lines.emplace_back(kAbortLine);
    } else {
        lines.emplace_back(kAbortLine);
        lines.emplace_back("");
    }
    return lines;
}

std::vector<std::string> NoJvLinkLines() {
    return {"このコンピュータには「JV-Link」がインストールされていません", kAbortLine};
}

TVendorDownload::TVendorDownload(TSisu& sisu, VendorSites sites, VendorAccount service, VendorDownloadHost& host)
    : m_sisu(sisu), m_config(sisu.Config()), m_sites(std::move(sites)), m_service(std::move(service)), m_host(host) {
    // An incomplete service account is replaced by the demo account only in demo mode; otherwise
    // it stays incomplete and CheckSetup refuses the runs that need it.
    if (!m_service.Complete() && m_sites.demo) m_service = DemoVendorAccount("service");
}

VendorAccount TVendorDownload::UserAccount(const std::string& vendor) const {
    VendorAccount a = AccountOf(m_config, vendor);
    // Same demo fallback per vendor. CheckAccount's recheck after the user enters an account reads
    // the configuration without it.
    if (!a.Complete() && m_sites.demo) a = DemoVendorAccount(vendor);
    return a;
}

int TVendorDownload::CheckSetup(const std::string& vendor, bool past) {
    // What the run needs from the settings is checked before it asks the user anything.
    if (m_sites.product.empty()) return SiteMissing("Product");
    // Real-time Brantis and Milda runs need their site address; past runs need only the product
    // site.
    if (!past && vendor == "1" && m_sites.brantis.empty()) return SiteMissing("Brantis");
    if (!past && vendor == "3" && m_sites.milda.empty()) return SiteMissing("Milda");
    // Past data always, and real-time data of the other vendors, come through the service account.
    if ((past || (!vendor.empty() && vendor != "2")) && !m_service.Complete()) {
        m_host.Memo(kNoServiceAccount);
        m_host.Memo(kWhereToSet);
        m_host.Prompt().Warning(std::string(kNoServiceAccount) + "\r\n" + kWhereToSet);
        return kResultRefused;
    }
    return 0;
}

TVendorDownload::~TVendorDownload() {
    // The password is overwritten before the account's storage is released.
    WipeString(m_service.password);
}

namespace {

// The work folder of a run: "Temp/run<pid>_<n>", so that two runs at once (two programs, or two
// dialogs of one) never share a bundle.
std::string RunFolderName() {
    static std::atomic<unsigned> counter{0};
    // The counter is shared by every object in the process, so pid 4321 yields "run4321_0", then
    // "run4321_1".
    return "run" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// The pid of a run folder's name, 0 when the name is not one.
pid_t PidOfRunFolder(const std::string& name) {
    if (name.rfind("run", 0) != 0) return 0;
    const size_t underscore = name.find('_');
    // An underscore at index 3 means there are no digits, as in "run_0".
    if (underscore == std::string::npos || underscore == 3) return 0;
    long pid = 0;
    for (size_t i = 3; i < underscore; ++i) {
        // The bound is checked before multiplying, so a long run of digits returns 0 instead of
        // overflowing: "run4321_0" gives 4321 and "runx_0" gives 0.
        if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return static_cast<pid_t>(pid);
}

} // namespace

std::filesystem::path TVendorDownload::WorkDir() const {
    // The name is chosen on first use and then kept, so every call on one object returns the same
    // folder; the member is assigned from this const method.
    if (m_runFolder.empty()) m_runFolder = RunFolderName();
    return m_config.ProgramDir / "Temp" / m_runFolder;
}
std::filesystem::path TVendorDownload::BundlePath() const {
    return WorkDir() / "001.TXT";
}

void TVendorDownload::ClearWorkDir() {
    // This run's folder goes; so do the folders of runs whose program is gone (killed), and the
    // bundle file of the time when every run shared "Temp".
    const std::filesystem::path temp = m_config.ProgramDir / "Temp";
    for (const DirEntry& entry : ListSorted(temp)) {
        const std::string name = entry.path.filename().string();
        const pid_t pid = PidOfRunFolder(name);
        // Signal 0 only probes for the process. ESRCH means no such process, so the folder of a
        // live program run by another user (EPERM) stays, and this process's own folders are never
        // treated as dead.
        const bool dead = pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
        // Only this run's folder and dead runs' folders are removed; folders of other live runs
        // stay.
        if (entry.kind == FileKind::Directory && (entry.path == WorkDir() || dead))
            Files().RemoveTree(entry.path);
        else if (entry.kind == FileKind::Regular && name == "001.TXT")
            Files().Remove(entry.path);
    }
}

void TVendorDownload::Abort() {
    m_host.Memo(kAbortLine);
    m_host.Memo("");
}

VendorDownloadResult TVendorDownload::Run(const VendorDownloadRequest& request) {
    // The request is kept for the methods below (side, folder, product code). The cancel flag is
    // reset so that a cancel from the previous run does not end this one.
    m_request = request;
    m_cancel.Reset();
    VendorDownloadResult out;
    // Two runs of one kind write the same day files: they take turns on the kind's folder.
    CreateDirectories(m_config.ProgramDir / request.folder);
    const FileLock kindLock(m_config.ProgramDir / request.folder, FileLock::Target::Folder);
    // A bundle left by a run that died must never be split into this run's kind; the day files it
    // had staged ("<mmdd>.DAT.new", only ever written under the kind's lock) and its temporary
    // files go too.
    ClearWorkDir();
    CreateDirectories(WorkDir());
    RemoveStaleTempFiles(m_config.ProgramDir / request.folder, 1);
    for (const DirEntry& year : ListSorted(m_config.ProgramDir / request.folder)) {
        if (year.kind != FileKind::Directory) continue;
        for (const DirEntry& f : ListSorted(year.path)) {
            const std::string name = f.path.filename().string();
            // The size test keeps a file named just ".DAT.new" out. Only year folders one level
            // down are searched.
            if (f.kind == FileKind::Regular && name.size() > 8 && name.ends_with(".DAT.new")) Files().Remove(f.path);
        }
    }
    m_vendor = m_sisu.VendorOfKind(request.side, request.code);
    // A value that is not a known vendor is treated as unset, so the real-time path asks the user
    // for one.
    if (!IsVendorValue(m_vendor)) m_vendor.clear();

    // For real-time data with no vendor yet, this first check skips the account test; it is
    // repeated below once the vendor is known.
    int r = CheckSetup(m_vendor, request.past);
    if (r != 0) {
        Abort();
    } else if (request.past) {
        std::optional<PastPeriod> period = m_host.ChoosePastPeriod(request.firstMonth, request.column4, request.code);
        if (!period) {
            // Declining the period dialog returns cancelled without the abort lines.
            r = kResultCancelled;
        } else {
            r = DownloadKako(*period);
            if (r != 0)
                Abort();
            else
                r = SeparateFile(out);
        }
    } else {
        if (m_vendor.empty()) {
            // Cancelling the vendor choice leaves early, with the abort line and a cleared work
            // folder but no blank line.
            if (!m_host.ChooseVendor(request.side, request.code)) {
                m_host.Memo(kAbortLine);
                out.result = kResultCancelled;
                ClearWorkDir();
                return out;
            }
            // The choice is read back from the settings, so a dialog that stored no valid vendor
            // ends as cancelled below.
            m_vendor = m_sisu.VendorOfKind(request.side, request.code);
            if (!IsVendorValue(m_vendor)) m_vendor.clear();
        }
        try {
            if (m_vendor.empty())
                r = kResultCancelled;
            else if ((r = CheckSetup(m_vendor, false)) == 0)
                r = CheckAccount(m_vendor);
            if (r == 0) {
                // Vendor "2" has no separate authentication step; its account goes with the
                // download request.
                if (m_vendor == "1")
                    r = ExecNinshoBrantisReal();
                else if (m_vendor == "3")
                    r = ExecNinshoMilda();
                if (r == 0) r = DownloadReal();
            }
        } catch (const std::exception& e) {
            // Exceptions from the checks, the authentication and the download are logged and end
            // the run as refused.
            m_host.LogException("TfrmDownload.ExecGetFromBrantisWithEx", "", typeid(e).name(), e.what());
            r = kResultRefused;
        }
        if (r != 0)
            Abort();
        else
            r = SeparateFile(out);
    }
    out.result = r;
    ClearWorkDir();
    return out;
}

int TVendorDownload::SeparateFile(VendorDownloadResult& out) {
    int r = kResultException;
    try {
        // A run that ended without a bundle (nothing new, see Download) arrives here and is
        // reported as refused.
        if (!IsRegularFile(BundlePath())) {
            m_host.Prompt().Warning(kNoBundle);
            r = kResultRefused;
        } else {
            m_host.Memo(kSplitStart);
            std::optional<std::string> bundle = ReadFileBytes(BundlePath());
            if (!bundle) throw std::runtime_error("the bundle file cannot be read");
            BundleSplitOptions options;
            options.side = m_request.side;
            options.programDir = m_config.ProgramDir;
            options.kindFolder = m_request.folder;
            options.cancel = &m_cancel;
            options.progress = [this](int done, int total) { m_host.Progress(done, total); };
            // Progress and cancellation reach the split through the options, and the counts are
            // copied to the result whatever the split's outcome.
            BundleSplitResult split = SplitBundle(*bundle, options);
            out.lines = split.lines;
            out.refused = split.refused;
            out.dayFiles = split.dayFiles;
            out.duplicates = split.duplicates;
            if (split.refused > 0) m_host.Memo("取り込めない行がありました（" + std::to_string(split.refused) + "行）");
            if (split.duplicates > 0)
                m_host.Memo("同じレースの行が重複していました（" + std::to_string(split.duplicates) +
                            "行、後の行を採用しました）");
            if (split.result == kResultCancelled) {
                m_host.Prompt().Information(kSplitCancelled);
                m_host.Memo(kSplitCancelledLine);
            } else if (split.result != 0) {
                m_host.LogException("TfrmDownload.SeparateFile", "日ファイルの書き込みに失敗しました。", "EFileIO",
                                    split.error);
            } else {
                m_host.Memo(kSplitEnd);
            }
            r = split.result;
        }
    } catch (const std::exception& e) {
        m_host.LogException("TfrmDownload.SeparateFile", "", typeid(e).name(), e.what());
        r = kResultException;
    }
    // The race list is reloaded after a cancelled split too; only failures print the split-failed
    // line.
    if (r == 0 || r == kResultCancelled)
        m_host.ReloadRaceList();
    else
        m_host.Memo(kSplitFailed);
    return r;
}

int TVendorDownload::CheckAccount(const std::string& vendor) {
    // A complete account, demo fallback included, needs no questions.
    if (UserAccount(vendor).Complete()) return 0;
    const char* question = vendor == "1"   ? "競馬ブランティスの法則IDは取得済ですか？"
                           : vendor == "2" ? "ヴァルネロサイトで会員登録済ですか？"
                                           : "ミルダの馬券術サイトで会員登録済ですか？";
    if (m_host.Prompt().AskYesNo(MessageKind::Confirmation, question)) {
        // The account counts as entered only if the configuration now holds a complete one,
        // without the demo fallback.
        if (m_host.EnterAccount(vendor) && AccountOf(m_config, vendor).Complete()) return 0;
        return kResultCancelled;
    }
    // The registration page, or what is missing to open it.
    const std::string& site = vendor == "1" ? m_sites.brantis : m_sites.product;
    // Milda ("3") users who decline get no page, only the cancelled result.
    if (vendor == "1" || vendor == "2") {
        if (!site.empty())
            m_host.OpenBrowser(vendor == "1" ? BrantisRegistrationUrl(site) : ProductRegistrationUrl(site));
        else
            m_host.Prompt().Warning(std::string(SiteName(vendor == "1" ? "Brantis" : "Product")) +
                                    "のアドレスが設定されていないため、登録ページを開けません。\r\n" + kWhereToSet);
    }
    // Declining always ends the run as cancelled, whether a page was opened or not.
    return kResultCancelled;
}

int TVendorDownload::SiteMissing(const char* key) {
    const std::string text = std::string("ダウンロード先のアドレスが設定されていません（") + SiteName(key) + "：[" +
                             kVendorSitesSection + "] " + key + "）。";
    m_host.Memo(text);
    m_host.Memo(kWhereToSet);
    m_host.Prompt().Warning(text + "\r\n" + kWhereToSet);
    return kResultRefused;
}

int TVendorDownload::Fetch(THttpEx& http, std::string& url) {
    // The caller's string is wiped once copied into the request, and the request's copy after the
    // fetch, so the credentials in it do not stay in memory.
    http.Url = url;
    WipeString(url);
    http.CaFile = m_sites.caFile;
    http.MaxBytes = m_sites.maxBundleBytes;
    // Seconds become milliseconds: 60 gives 60000.
    http.TotalTimeoutMs = m_sites.timeLimitSeconds * 1000;
    http.cancel = &m_cancel;
    http.prompter = &m_host.Prompt();
    http.trace = [this](const std::string& t) { m_host.Trace(t); };
    http.logException = [this](const std::string& method, const std::string& cls, const std::string& text) {
        m_host.LogException(method, "", cls, text);
    };
    const int r = http.GetFileFromInternet();
    WipeString(http.Url);
    return r;
}

int TVendorDownload::QueryReturnCode(const std::string& url) {
    try {
        THttpEx http;
        // Fetch wipes what it is given, so a copy is passed and the caller wipes url itself.
        std::string copy = url;
        const int r = Fetch(http, copy);
        // Cancellation counts whether Fetch reports it or the flag was set meanwhile. Any other
        // fetch failure becomes refused before the answer is decoded.
        if (r == kResultCancelled || m_cancel.Cancelled()) return kResultCancelled;
        if (r != 0) return kResultRefused;
        return DecodeStatusAnswer(http.Buffer);
    } catch (const std::exception&) {
        return kResultRefused;
    }
}

int TVendorDownload::ExecNinshoBrantisReal() {
    try {
        if (m_sites.brantis.empty()) return SiteMissing("Brantis");
        m_host.Memo(kDownloading);
        m_host.Memo(kAuthenticating);
        VendorAccount account = UserAccount("1");
        std::string url =
            BrantisAuthUrl(m_sites.brantis, account.id, account.password, m_request.productCode, m_request.side);
        WipeString(account.password);
        const int code = QueryReturnCode(url);
        WipeString(url);
        switch (code) {
        // For Brantis, 8 is success and 0 is a failed login, returned as -9000 so it is not read
        // as success.
        case 8:
            return 0;
        case kResultRefused:
        case kResultCancelled:
            return code;
        case 0:
        case -9001:
            m_host.AuthError(AuthAlarm("登録されている競馬ブランティスの法則ID、", "またはパスワードが不正です。"));
            return code == 0 ? -9000 : code;
        case -9002:
        case -9003:
            m_host.OpenBrowser(BrantisPurchaseUrl(m_sites.brantis, m_request.productCode, m_request.side));
            return code;
        // The site's not-ready code -9004 is returned as -904 after the warning.
        case -9004:
            m_host.Prompt().Warning(kNotReady);
            return -904;
        // Any other code from the site ends the run as cancelled.
        default:
            return kResultCancelled;
        }
    } catch (const std::exception& e) {
        m_host.LogException("TfrmDownload.ExecNinshoBrantisReal", "", typeid(e).name(), e.what());
        return kResultRefused;
    }
}

int TVendorDownload::ExecNinshoMilda() {
    try {
        if (m_sites.milda.empty()) return SiteMissing("Milda");
        m_host.Memo(kDownloading);
        m_host.Memo(kAuthenticating);
        VendorAccount account = UserAccount("3");
        std::string url = MildaAuthUrl(m_sites.milda, account.id, account.password, m_request.code, m_request.side);
        WipeString(account.password);
        const int code = QueryReturnCode(url);
        WipeString(url);
        switch (code) {
        // Unlike Brantis, Milda answers 0 on success.
        case 0:
            return 0;
        case kResultRefused:
        case kResultCancelled:
            return code;
        case -9001:
            m_host.AuthError(AuthAlarm("登録されているユーザ情報、", "またはパスワードが違います。"));
            return code;
        case -9002:
        case -9003:
            m_host.OpenBrowser(MildaPurchaseUrl(m_sites.milda));
            return code;
        case -9004:
            m_host.Prompt().Warning(kNotReady);
            return -904;
        default:
            return kResultCancelled; // 8, 5, 6, 7, 9: the site ends the run
        }
    } catch (const std::exception& e) {
        m_host.LogException("TfrmDownloadJV.ExecNinshoMilda", "", typeid(e).name(), e.what());
        return kResultRefused;
    }
}

int TVendorDownload::DownloadReal() {
    try {
        return Download(nullptr);
    } catch (const std::exception& e) {
        m_host.LogException("TfrmDownload.DownloadReal", "", typeid(e).name(), e.what());
        return kResultRefused;
    }
}

int TVendorDownload::DownloadKako(const PastPeriod& period) {
    try {
        return Download(&period);
    } catch (const std::exception& e) {
        m_host.LogException("TfrmDownload.DownloadKako", "", typeid(e).name(), e.what());
        return kResultRefused;
    }
}

int TVendorDownload::Download(const PastPeriod* period) {
    if (m_sites.product.empty()) return SiteMissing("Product");
    // Real-time data of the product site's own members comes with their account; every other
    // download goes through the program's service account.
    VendorAccount account = !period && m_vendor == "2" ? UserAccount("2") : m_service;
    if (!account.Complete()) {
        WipeString(account.password);
        m_host.Memo(kNoServiceAccount);
        m_host.Memo(kWhereToSet);
        m_host.Prompt().Warning(std::string(kNoServiceAccount) + "\r\n" + kWhereToSet);
        return kResultRefused;
    }
    // The label names the period for past data and is used in the memo lines below.
    const std::string label = period ? "過去予想データ（" + PeriodText(*period) + "）" : std::string("指数データ");
    std::string url = DownloadUrl(m_sites.product, account.id, account.password, m_request.code, period);
    WipeString(account.password);
    THttpEx http;
    const int r = Fetch(http, url);
    if (r == kResultCancelled) {
        m_host.Memo("　" + label + " ダウンロード処理キャンセル");
        return kResultCancelled;
    }
    if (r != 0) {
        m_host.Memo("　" + label + " ダウンロード処理エラー");
        // Exception results keep their code; every other failure becomes refused.
        return r == kResultException ? kResultException : kResultRefused;
    }
    // A status answer in place of a bundle is decoded here. A past run ends as cancelled on the
    // lock code (-9005) and on any unlisted code, instead of showing them.
    if (std::optional<int> code = DecodeDownloadAnswer(http.Buffer)) {
        switch (*code) {
        case -9000:
        case -9001:
            m_host.AuthError(AuthAlarm("登録されているメールアドレス、", "またはパスワードが不正です。"));
            return *code;
        case -9002:
        case -9003:
            // For real-time data this opens the product purchase page. For past data it opens the
            // Brantis past page when the vendor is Brantis and its address is set, and otherwise
            // the product site's past page.
            if (!period)
                m_host.OpenBrowser(ProductPurchaseUrl(m_sites.product, m_request.code));
            else if (m_vendor == "1" && !m_sites.brantis.empty())
                m_host.OpenBrowser(
                    BrantisPastPurchaseUrl(m_sites.brantis, m_request.productCode, m_request.side, *period));
            else
                m_host.OpenBrowser(ProductPastPurchaseUrl(m_sites.product, m_request.code));
            return *code;
        case -9004:
            m_host.Prompt().Warning(kNotReady);
            return -904;
        case -9005:
            if (period) return kResultCancelled;
            m_host.Prompt().Warning(kLocked);
            return *code;
        default:
            if (period) return kResultCancelled;
            // Nothing new today: the run goes on without a bundle, and the split says so.
            m_host.Memo(kDownloadEnd);
            m_host.Memo("");
            return 0;
        }
    }
    // An answer that is neither a status nor a bundle is reported with the index-not-ready text,
    // one memo line for each CRLF-separated line.
    if (!LooksLikeBundle(http.Buffer)) {
        for (const std::string& line : SplitCrLf(TSisu::kIndexNotReadyMessage))
            m_host.Memo(line);
        return kResultRefused;
    }
    std::string err;
    // The bundle is written atomically into this run's work folder. A failed write throws, and
    // DownloadReal or DownloadKako logs it as refused.
    if (!WriteFileAtomic(BundlePath(), http.Buffer, &err)) throw std::runtime_error("the bundle file: " + err);
    m_host.Memo("　" + label + " ダウンロード完了");
    m_host.Memo(kDownloadEnd);
    m_host.Memo("");
    return 0;
}

} // namespace varnello
