#pragma once
// The folder-backed link component: JV-Link or NV-Link served from a folder, which is what a
// Linux user has. Whatever feeds the folder (a sync job, a converter of the service's files, the
// demo generator) drops files into it:
//
//   <link dir>/version.txt                            version text ("0490" when missing)
//   <link dir>/stored/<spec>/<yyyymmddhhnnss>_<name>.txt   stored data, one JV-Data record a line
//   <link dir>/realtime/<spec>/<key>.txt              real-time data for RTOpen(spec, key)
//   <link dir>/save/                                  the save folder: data/ (downloaded files),
//                                                     cache/ ("savepath.txt" moves it, within
//                                                     the link folder only)
//   <link dir>/rakuten/account.ini                    NV-Link: the practice betting account
//
// Files are CP932 with CR LF. An open serves the stored files of its specs whose time stamp is
// after the from-time (options 1 and 2) or every stored file (setup, options 3 and 4), in time
// stamp order; files of other names are not data and are passed over. A served file that is not
// yet in save/data (or there with another size) counts as a download: Status() "downloads" it
// (copies it there), a few files a call when a pace is set. Clearing save/data makes the files
// download again. A download refuses a save folder holding symbolic links on its way (data/,
// data/<spec>/, the copy) and puts each copy in place as a new file. Every read and write goes through the file-system
// seam (FileIo.h); only file sizes come from the files' metadata.
//
// Errors are the component's codes, never exceptions: a link folder that is missing (-401), a
// file that vanished before it was read (-503) or cannot be read (-502), a file of 0 bytes (-402),
// a line that is no record (-403: shorter than two bytes or no record kind in front). Blank lines
// are passed over. Records are handed on as they stand otherwise; judging them is the reader's job.
#include "platform/LinkComponent.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnello {

class FolderLink : public LinkComponent {
public:
    FolderLink(LinkKind kind, std::filesystem::path linkDir);
    ~FolderLink() override;

    const std::filesystem::path& LinkDir() const { return m_linkDir; }

    // Files Status() downloads per call; 0 (the default) downloads all at once.
    void SetDownloadPace(int filesPerStatus) { m_pace = filesPerStatus; }
    // The component's settings dialog, shown by SettingsDialog() (its answer is returned). Without
    // one SettingsDialog() answers 0 and shows nothing.
    void SetSettingsDialog(std::function<int(FolderLink&)> dialog) { m_settingsDialog = std::move(dialog); }

    // The practice betting account: NV-Link's Rakuten calls go to the account this factory makes
    // for <link dir>/rakuten (called once, when the first call finds rakuten/account.ini). Without
    // that file, or without a factory, every Rakuten call answers -401. The factory given to an
    // instance wins over the process-wide one.
    using RakutenAccountFactory = std::function<std::unique_ptr<RakutenAccount>(const std::filesystem::path& folder)>;
    void SetRakutenAccountFactory(RakutenAccountFactory factory) { m_rakutenFactory = std::move(factory); }
    static void SetDefaultRakutenAccountFactory(RakutenAccountFactory factory);

    LinkKind Kind() const override { return m_kind; }
    int Init(const std::string& sid) override;
    int Open(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount, int& downloadCount,
             std::string& lastFileTimestamp) override;
    int Status() override;
    int Cancel() override;
    int Read(std::string& buffer, int size, std::string& fileName) override;
    int Skip() override;
    int Close() override;
    int RTOpen(const std::string& dataSpec, const std::string& key) override;
    int SettingsDialog() override;

    std::string Version() override;
    int64_t TotalReadFileSize() override { return m_totalSize; }
    int64_t CurrentFileSize() override { return m_currentSize; }
    std::string SaveFolder() override;
    int SetSaveFolder(const std::string& folder) override;
    void SetParentWindow(std::intptr_t handle) override { m_parentWindow = handle; }
    std::intptr_t ParentWindow() const { return m_parentWindow; }

    int RakutenLogin(const std::string& userId, const std::string& password) override;
    int RakutenLogout() override;
    int RakutenVote(const std::string& account, const std::string& bets, int flag, RakutenVoteResult& result) override;
    int RakutenBalance(const std::string& account, RakutenBalanceResult& result) override;
    int RakutenDeposit() override;
    int RakutenAccountDialog() override;

private:
    struct ServedFile {
        std::filesystem::path path; // in stored/<spec>/ or realtime/<spec>/
        std::string spec;
        std::string name;  // file name as the reader sees it
        std::string stamp; // "yyyymmddhhnnss" ("" for real-time files)
        bool downloaded = true;
    };
    enum class Session { None, Stored, RealTime };

    int CheckSession() const;
    int LoadCurrentFile();
    bool DownloadOne(ServedFile& f, int& error);
    // Whether path, with its symbolic links followed, lies below the link folder.
    bool InsideLinkDir(const std::filesystem::path& path) const;
    RakutenAccount* Account();
    void Reset();

    LinkKind m_kind;
    std::filesystem::path m_linkDir;
    bool m_initialised = false;
    std::string m_sid;
    Session m_session = Session::None;
    std::vector<ServedFile> m_files;
    size_t m_pending = 0;    // downloads still to do
    size_t m_downloaded = 0; // downloads done
    bool m_cancelled = false;
    size_t m_fileIndex = 0;
    bool m_fileLoaded = false;
    std::vector<std::string> m_lines;
    size_t m_lineIndex = 0;
    int64_t m_totalSize = 0;
    int64_t m_currentSize = 0;
    int m_pace = 0;
    std::intptr_t m_parentWindow = 0;
    std::function<int(FolderLink&)> m_settingsDialog;
    RakutenAccountFactory m_rakutenFactory;
    std::unique_ptr<RakutenAccount> m_account;
};

} // namespace varnello
