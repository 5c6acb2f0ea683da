/*
 * Serves a link folder's stored and real-time files through the link component's calls. Open
 * checks the spec, from-time and option, then lists and sorts the matching stored files and marks
 * those that already have a copy of the same size under the save folder's data/. Status copies the
 * rest, Read hands out their lines one record at a time, and Skip and Close move past a file or
 * end the session. RTOpen serves one real-time file instead. The session, file index, loaded lines
 * and sizes are member state that Reset clears, and the Rakuten calls go to an account that a
 * factory makes on first use.
 */
#include "platform/FolderLink.h"

#include "platform/FileIo.h"
#include "platform/ProcessIds.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>

namespace varnello {

namespace fs = std::filesystem;

namespace {

// Guards g_defaultRakutenFactory, which SetDefaultRakutenAccountFactory replaces and Account
// copies, so no copy is taken while it is being assigned.
std::mutex g_factoryMutex;
FolderLink::RakutenAccountFactory g_defaultRakutenFactory;

bool IsUpperAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

// Callers pass only checked digit strings of two or four characters, so the value stays small:
// "2024" gives 2024.
int Number(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// "yyyymmddhhnnss" with a real date and time.
bool IsStamp(std::string_view s) {
    if (s.size() != 14 || !IsDigits(s)) return false;
    const int y = Number(s.substr(0, 4)), m = Number(s.substr(4, 2)), d = Number(s.substr(6, 2));
    const int hh = Number(s.substr(8, 2)), nn = Number(s.substr(10, 2)), ss = Number(s.substr(12, 2));
    // Year 0000 and month 00 are refused. Hours, minutes and seconds need no lower bound because
    // digits cannot be negative.
    if (y < 1 || m < 1 || m > 12 || d < 1 || hh > 23 || nn > 59 || ss > 59) return false;
    // February gets 29 days here, and the leap test below refuses the 29th in other years:
    // "20230229..." fails, while "20240229..." passes.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d > kDays[m - 1]) return false;
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}

// One or more four-character specs ("RACE", "RACEMING", "0B15").
bool SplitSpecs(const std::string& dataSpec, std::vector<std::string>& specs) {
    // "RACEMING" yields "RACE" and "MING". An empty string or one of 6 characters is refused. On a
    // refusal specs may already hold earlier pieces, but every caller shown then returns at once.
    if (dataSpec.empty() || dataSpec.size() % 4 != 0) return false;
    for (size_t i = 0; i < dataSpec.size(); i += 4) {
        std::string spec = dataSpec.substr(i, 4);
        if (!std::all_of(spec.begin(), spec.end(), IsUpperAlnum)) return false;
        specs.push_back(std::move(spec));
    }
    return true;
}

// A real-time key names a file: letters and digits only, so it never leaves its folder.
bool IsPlainKey(const std::string& key) {
    // ASCII letters and digits only, 1 to 64 of them, so key + ".txt" holds no separator and no
    // dot other than the one added.
    if (key.empty() || key.size() > 64) return false;
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A record starts with its two-character kind.
bool LooksLikeRecord(std::string_view line) {
    // Only the first two bytes are checked; the rest of the line is passed on as it stands.
    return line.size() >= 2 && IsUpperAlnum(line[0]) && IsUpperAlnum(line[1]);
}

bool EndsWithTxt(const std::string& name) {
    // The check ignores case, so "a.TXT" counts as well.
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".txt";
}

// The size from the file's metadata (no read), -1 when it cannot be had.
int64_t SizeOf(const fs::path& p) {
    // Folders and missing paths are refused before the attributes are asked for, so a folder's
    // size is never counted.
    if (!IsRegularFile(p)) return -1;
    const std::optional<FileAttributes> attributes = Files().AttributesOf(p);
    return attributes ? static_cast<int64_t>(attributes->size) : -1;
}

} // namespace

FolderLink::FolderLink(LinkKind kind, fs::path linkDir) : m_kind(kind), m_linkDir(std::move(linkDir)) {}

FolderLink::~FolderLink() = default;

// Changes only the process-wide fallback. Instances with their own factory, and accounts already
// made, are not affected.
void FolderLink::SetDefaultRakutenAccountFactory(RakutenAccountFactory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_defaultRakutenFactory = std::move(factory);
}

// Clears what a session built up. The sid, pace, factories, account and both sizes are kept; Open
// and RTOpen set the sizes again.
void FolderLink::Reset() {
    m_session = Session::None;
    m_files.clear();
    m_pending = m_downloaded = 0;
    m_cancelled = false;
    m_fileIndex = 0;
    m_fileLoaded = false;
    m_lines.clear();
    m_lineIndex = 0;
}

// Every sid is accepted here. CheckSession judges it at each open, so Init never fails.
int FolderLink::Init(const std::string& sid) {
    m_sid = sid;
    m_initialised = true;
    return kLinkOk;
}

// The order of the checks decides the code. An uninitialised link reports that before any fault in
// the sid, and an open session is reported only when the sid is valid. A leading space or any
// control byte makes the sid bad.
int FolderLink::CheckSession() const {
    if (!m_initialised) return kLinkNotInitialised;
    if (m_sid.empty()) return kLinkNoSid;
    if (m_sid.size() > 64) return kLinkSidTooLong;
    if (m_sid.front() == ' ' ||
        std::any_of(m_sid.begin(), m_sid.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return kLinkBadSid;
    if (m_session != Session::None) return kLinkNotClosed;
    return kLinkOk;
}

int FolderLink::Open(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount,
                     int& downloadCount, std::string& lastFileTimestamp) {
    // The outputs are cleared first, so every failing return leaves them at 0 and empty.
    readCount = downloadCount = 0;
    lastFileTimestamp.clear();
    if (int rc = CheckSession()) return rc;
    std::vector<std::string> specs;
    if (!SplitSpecs(dataSpec, specs)) return kLinkBadDataSpec;
    if (!IsStamp(fromTime)) return kLinkBadFromTime;
    if (option < 1 || option > 4) return kLinkBadOption;
    if (!IsDirectory(m_linkDir)) return kLinkInternalError;

    // Options 3 and 4 are setup: every stored file is served, whatever fromTime says.
    const bool setup = option >= 3;
    std::vector<ServedFile> files;
    for (const std::string& spec : specs) {
        const fs::path folder = m_linkDir / "stored" / spec;
        // A spec without a folder adds nothing. Only when all specs add nothing does Open answer
        // no-data.
        if (!IsDirectory(folder)) continue;
        const auto entries = Files().List(folder);
        // A folder that exists but cannot be listed ends the open before Reset, so the link's
        // state is left unchanged.
        if (!entries) return kLinkInternalError;
        for (const DirEntry& e : *entries) {
            const std::string name = e.path.filename().string();
            // A data name is 14 stamp digits, an underscore, anything, then ".txt".
            // "20240105093000_a.txt" passes; "20240105093000.txt" has no underscore and is passed
            // over.
            if (name.size() < 16 || name[14] != '_' || !EndsWithTxt(name)) continue;
            const std::string stamp = name.substr(0, 14);
            if (!IsStamp(stamp) || e.kind != FileKind::Regular) continue;
            // Fixed-width stamps compare as strings in time order. A file stamped exactly at
            // fromTime is not after it and is skipped.
            if (!setup && stamp <= fromTime) continue;
            files.push_back({e.path, spec, name, stamp, true});
        }
    }
    if (files.empty()) return kLinkNoData;
    // Equal stamps fall back to the file name, so the order is the same on every open even though
    // List gives no order.
    std::sort(files.begin(), files.end(), [](const ServedFile& a, const ServedFile& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.name < b.name;
    });

    // Reset comes only after every check has passed, so a failed open builds nothing.
    Reset();
    const fs::path data = fs::path(SaveFolder()) / "data";
    // Depth 1 reaches data/<spec>/, where DownloadOne leaves its temporary copies.
    RemoveStaleTempFiles(data, 1); // copies a killed program left half made
    m_totalSize = 0;
    for (ServedFile& f : files) {
        const int64_t size = SizeOf(f.path);
        // A size that cannot be had counts as 0 in the total.
        m_totalSize += std::max<int64_t>(size, 0);
        const int64_t saved = SizeOf(data / f.spec / f.name);
        // Only sizes are compared, so a copy of the same size is taken as done. A source without a
        // size (-1) never matches, because saved must be at least 0.
        f.downloaded = saved >= 0 && saved == size;
        if (!f.downloaded) ++m_pending;
    }
    m_files = std::move(files);
    m_session = Session::Stored;
    m_currentSize = 0;
    readCount = static_cast<int>(m_files.size());
    downloadCount = static_cast<int>(m_pending);
    // files is not empty here, so after the sort back() holds the latest stamp.
    lastFileTimestamp = m_files.back().stamp;
    return kLinkOk;
}

// Copies one stored file to save/data/<spec>/<name>. On failure, error holds the code and f stays
// pending.
bool FolderLink::DownloadOne(ServedFile& f, int& error) {
    const fs::path data = fs::path(SaveFolder()) / "data";
    const fs::path target = data / f.spec / f.name;
    const auto bytes = ReadFileBytes(f.path);
    if (!bytes) {
        // A source that is gone gives file-not-found; one that is there but cannot be read gives
        // download-failed.
        error = Exists(f.path) ? kLinkDownloadFailed : kLinkFileNotFound;
        return false;
    }
    // Whatever feeds the link folder may also have put symbolic links into the save folder: a copy
    // made through one would write wherever it leads. Such a save folder is refused, and the copy is
    // a new file put in place by a rename, which replaces a name and never writes through one.
    FileSystem& files = Files();
    for (const fs::path& p : {data, data / f.spec, target}) {
        if (files.ReadLink(p)) {
            error = kLinkDownloadFailed;
            return false;
        }
    }
    // Also catches links above data/, such as in the save folder itself, which the ReadLink checks
    // do not look at.
    if (!InsideLinkDir(data)) {
        error = kLinkDownloadFailed;
        return false;
    }
    // The saved copy is a cache: no sync. A copy stopped by a crash leaves at most its temporary
    // file, which the clearing of the cache removes.
    files.CreateDirectories(target.parent_path());
    // The process id and a process-wide counter keep copies under way apart, also across
    // processes. They follow the "<name>.tmp<pid>_<n>" form that RemoveStaleTempFiles looks for.
    static std::atomic<unsigned> counter{0};
    fs::path tmp = target;
    tmp += ".tmp" + std::to_string(CurrentProcessId()) + "_" + std::to_string(counter++);
    // CreateNew refuses an existing path, so a leftover file or a link under the temporary name is
    // never written through.
    auto out = files.OpenForWrite(tmp, WriteMode::CreateNew);
    const bool written = out && out->Append(*bytes) && out->Close();
    out.reset();
    if (!written || !files.Rename(tmp, target)) {
        // Any failure removes the temporary file. When none was made, Remove still succeeds
        // because the file is gone.
        files.Remove(tmp);
        error = kLinkDownloadFailed;
        return false;
    }
    f.downloaded = true;
    return true;
}

bool FolderLink::InsideLinkDir(const fs::path& path) const {
    std::error_code ec;
    // weakly_canonical resolves the links in the existing part of each path, so a link inside that
    // leads out is judged by where it leads. A part not yet made is judged only lexically.
    const fs::path base = fs::weakly_canonical(m_linkDir, ec);
    if (ec) return false;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path rel = real.lexically_relative(base);
    // With base /l, the path /l/save gives "save" (inside), /l gives "." and /x gives "../x" (both
    // outside). Paths with different roots give an empty result, which is also outside.
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

int FolderLink::Status() {
    // Only stored sessions download; a real-time session answers not-opened.
    if (m_session != Session::Stored) return kLinkNotOpened;
    // After Cancel the count done so far is returned and nothing more is copied.
    if (m_cancelled) return static_cast<int>(m_downloaded);
    // With pace 3 and 10 pending files, calls return 3, 6, 9 and then 10. With pace 0 the budget
    // is the file count, so one call copies everything.
    size_t budget = m_pace > 0 ? static_cast<size_t>(m_pace) : m_files.size();
    for (ServedFile& f : m_files) {
        if (budget == 0) break;
        if (f.downloaded) continue;
        int error = 0;
        // The first failed copy ends the call with its error. The file stays pending, so the next
        // call tries it again.
        if (!DownloadOne(f, error)) return error;
        ++m_downloaded;
        --budget;
    }
    return static_cast<int>(m_downloaded);
}

int FolderLink::Cancel() {
    m_cancelled = true;
    return kLinkOk;
}

// The size is the number of bytes read and is set even for an empty file. m_fileLoaded stays false
// on every failure.
int FolderLink::LoadCurrentFile() {
    const ServedFile& f = m_files[m_fileIndex];
    m_lines.clear();
    m_lineIndex = 0;
    const auto bytes = ReadFileBytes(f.path);
    if (!bytes) return Exists(f.path) ? kLinkDownloadFailed : kLinkFileNotFound;
    m_currentSize = static_cast<int64_t>(bytes->size());
    if (bytes->empty()) return kLinkEmptyFile;
    m_lines = SplitLines(*bytes);
    m_fileLoaded = true;
    return kLinkOk;
}

int FolderLink::Read(std::string& buffer, int size, std::string& fileName) {
    buffer.clear();
    // Cancel stops reading as well as downloading.
    if (m_session == Session::None || m_cancelled) return kLinkNotOpened;
    while (m_fileIndex < m_files.size()) {
        const ServedFile& f = m_files[m_fileIndex];
        fileName = f.name;
        if (!m_fileLoaded) {
            // A pending file blocks Read until Status has copied it. The lines are then read from
            // the stored file, not from the copy.
            if (!f.downloaded) return kLinkStillDownloading;
            if (int rc = LoadCurrentFile()) {
                // The caller may go on with the next file.
                ++m_fileIndex;
                return rc;
            }
        }
        while (m_lineIndex < m_lines.size()) {
            const std::string& line = m_lines[m_lineIndex++];
            // Blank lines, such as those between two line ends, are passed over without returning.
            if (line.empty()) continue;
            // size must hold the line plus CR LF, so a 100-byte record needs 102. A negative size
            // counts as 0, which fails every line. The bad line is already counted, so the next
            // Read goes on after it.
            if (!LooksLikeRecord(line) || line.size() + 2 > static_cast<size_t>(std::max(size, 0)))
                return kLinkBadFileContent;
            buffer.reserve(line.size() + 2);
            buffer = line;
            buffer += "\r\n";
            return static_cast<int>(buffer.size());
        }
        // The next Read loads the next file. kLinkOk with an empty fileName means every file is
        // done.
        ++m_fileIndex;
        m_fileLoaded = false;
        m_lines.clear();
        return kLinkNoData; // end of this file
    }
    fileName.clear();
    return kLinkOk;
}

int FolderLink::Skip() {
    if (m_session == Session::None) return kLinkNotOpened;
    if (m_fileIndex < m_files.size()) {
        // A file never loaded takes its size from metadata, so CurrentFileSize still shows the
        // skipped file. Skip moves on whether or not the file was downloaded or the session
        // cancelled.
        if (!m_fileLoaded) m_currentSize = std::max<int64_t>(SizeOf(m_files[m_fileIndex].path), 0);
        ++m_fileIndex;
        m_fileLoaded = false;
        m_lines.clear();
    }
    return kLinkOk;
}

int FolderLink::Close() {
    Reset();
    return kLinkOk;
}

int FolderLink::RTOpen(const std::string& dataSpec, const std::string& key) {
    if (int rc = CheckSession()) return rc;
    std::vector<std::string> specs;
    // A real-time open takes exactly one four-character spec.
    if (!SplitSpecs(dataSpec, specs) || specs.size() != 1) return kLinkBadDataSpec;
    if (!IsPlainKey(key)) return kLinkBadKey;
    if (!IsDirectory(m_linkDir)) return kLinkInternalError;
    // The spec is checked and the key holds only letters and digits, so the path stays inside
    // realtime/.
    const fs::path path = m_linkDir / "realtime" / dataSpec / (key + ".txt");
    if (!IsRegularFile(path)) return kLinkNoData;
    Reset();
    // The file is marked downloaded and has no stamp, so Read serves it at once and Status answers
    // not-opened.
    m_files.push_back({path, dataSpec, key + ".txt", "", true});
    m_totalSize = std::max<int64_t>(SizeOf(path), 0);
    m_currentSize = 0;
    m_session = Session::RealTime;
    return kLinkOk;
}

int FolderLink::SettingsDialog() {
    return m_settingsDialog ? m_settingsDialog(*this) : kLinkOk;
}

// Returns the first line of version.txt, trimmed at both ends of bytes up to a space: " abc \r\n"
// gives "abc". A missing, empty or blank file gives the default.
std::string FolderLink::Version() {
    const auto bytes = ReadFileBytes(m_linkDir / "version.txt");
    if (bytes) {
        const auto lines = SplitLines(*bytes);
        if (!lines.empty()) {
            std::string text = lines.front();
            const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
            while (!text.empty() && blank(text.back()))
                text.pop_back();
            size_t start = 0;
            while (start < text.size() && blank(text[start]))
                ++start;
            text.erase(0, start);
            if (!text.empty()) return text;
        }
    }
    return "0490";
}

std::string FolderLink::SaveFolder() {
    // savepath.txt lies in the link folder, where outside data arrives: it may move the save folder
    // within the link folder only (the cache is deleted below it).
    if (const auto bytes = ReadFileBytes(m_linkDir / "savepath.txt")) {
        const auto lines = SplitLines(*bytes);
        if (!lines.empty() && !lines.front().empty()) {
            fs::path p(lines.front());
            // A relative line is taken from the link folder, so "mysave" gives <link dir>/mysave.
            // Any line that leads outside falls back to <link dir>/save, as does an empty or
            // unreadable file.
            const fs::path folder = p.is_absolute() ? p : m_linkDir / p;
            if (InsideLinkDir(folder)) return folder.string();
        }
    }
    return (m_linkDir / "save").string();
}

int FolderLink::SetSaveFolder(const std::string& folder) {
    // A line break would split the value in savepath.txt, whose first line is the only one read.
    if (folder.empty() || folder.find_first_of("\r\n") != std::string::npos) return kLinkBadParameter;
    const fs::path p(folder);
    if (!InsideLinkDir(p.is_absolute() ? p : m_linkDir / p)) return kLinkBadParameter;
    // The value is stored as given with CR LF, so a relative value stays relative to the link
    // folder. A failed write also answers bad-parameter.
    return WriteFileAtomic(m_linkDir / "savepath.txt", folder + "\r\n") ? kLinkOk : kLinkBadParameter;
}

RakutenAccount* FolderLink::Account() {
    if (m_kind != LinkKind::NV) return nullptr;
    const fs::path folder = m_linkDir / "rakuten";
    // Checked on every call: removing account.ini drops the account already made, and a later call
    // makes a new one.
    if (!IsRegularFile(folder / "account.ini")) {
        m_account.reset();
        return nullptr;
    }
    if (!m_account) {
        // The process-wide factory is copied under the mutex, so calling it later needs no lock.
        RakutenAccountFactory factory = m_rakutenFactory;
        if (!factory) {
            std::lock_guard lock(g_factoryMutex);
            factory = g_defaultRakutenFactory;
        }
        // Without a factory no account is made and the call answers internal-error; the next call
        // tries again.
        if (factory) m_account = factory(folder);
    }
    return m_account.get();
}

int FolderLink::RakutenLogin(const std::string& userId, const std::string& password) {
    RakutenAccount* a = Account();
    if (!a) return kLinkInternalError;
    // This pair of user id and password opens the account dialog instead of logging in.
    if (userId == "show" && password == "form") return a->AccountDialog();
    return a->Login(userId, password);
}

int FolderLink::RakutenLogout() {
    RakutenAccount* a = Account();
    return a ? a->Logout() : kLinkInternalError;
}

int FolderLink::RakutenVote(const std::string& account, const std::string& bets, int flag, RakutenVoteResult& result) {
    RakutenAccount* a = Account();
    return a ? a->Vote(account, bets, flag, result) : kLinkInternalError;
}

int FolderLink::RakutenBalance(const std::string& account, RakutenBalanceResult& result) {
    RakutenAccount* a = Account();
    return a ? a->Balance(account, result) : kLinkInternalError;
}

int FolderLink::RakutenDeposit() {
    RakutenAccount* a = Account();
    return a ? a->Deposit() : kLinkInternalError;
}

int FolderLink::RakutenAccountDialog() {
    RakutenAccount* a = Account();
    return a ? a->AccountDialog() : kLinkInternalError;
}

} // namespace varnello
