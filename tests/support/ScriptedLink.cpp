/*
 * Every interface call goes through Record. Record logs the name and arguments, lets the observer
 * see the logged call, then pops the next queued code for that name or answers 0. Read and Skip
 * consume one shared deque of ReadSteps filled by AddFile, AddRecord and AddReadCode, and each
 * Read also sets the size that CurrentFileSize reports. Open, Status and SetSaveFolder add stored
 * outputs on top of the queued code.
 */
#include "support/ScriptedLink.h"

namespace varnello::test {

void ScriptedLink::SetOpenOutputs(int readCount, int downloadCount, std::string lastFileTimestamp) {
    // Open reports these only when its queued code is 0, and Status falls back to downloadCount.
    m_readCount = readCount;
    m_downloadCount = downloadCount;
    m_lastStamp = std::move(lastFileTimestamp);
}

void ScriptedLink::AddFile(const std::string& fileName, const std::vector<std::string>& records, int64_t size) {
    if (size < 0) {
        // A negative size means the bytes are counted: each record plus 2 for CR LF, so two
        // 40-byte records give 84. Every step of the file carries that same size.
        size = 0;
        for (const auto& r : records)
            size += static_cast<int64_t>(r.size()) + 2;
    }
    for (const auto& r : records)
        AddRecord(r, fileName, size);
    // The -1 step marks the file end, and Skip stops after it.
    AddReadCode(-1, fileName, size);
}

void ScriptedLink::AddRecord(const std::string& record, const std::string& fileName, int64_t fileSize) {
    std::string r = record;
    // The code is the length including CR LF, so a 40-byte record gives code 42.
    if (r.size() < 2 || r.compare(r.size() - 2, 2, "\r\n") != 0) r += "\r\n";
    m_reads.push_back({static_cast<int>(r.size()), std::move(r), fileName, fileSize});
}

void ScriptedLink::AddReadCode(int code, const std::string& fileName, int64_t fileSize) {
    m_reads.push_back({code, "", fileName, fileSize});
}

int ScriptedLink::CountOf(const std::string& name) const {
    int n = 0;
    for (const auto& c : m_calls)
        n += c.name == name;
    return n;
}

std::string ScriptedLink::CallSummary() const {
    std::string out;
    for (const auto& c : m_calls) {
        const bool repeat = c.name == "Read" || c.name == "Status";
        const std::string word = repeat ? c.name + "*" : c.name;
        // A Read or Status is dropped when the summary already ends with its starred word. So Open
        // Read Read Status Close becomes "Open Read* Status* Close".
        if (repeat && out.size() >= word.size() && out.compare(out.size() - word.size(), word.size(), word) == 0)
            continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

int ScriptedLink::Record(const std::string& name, std::vector<std::string> args) {
    // The call is logged before the observer runs, so the observer finds it in Calls() and can
    // change state before the code is returned.
    m_calls.push_back({name, std::move(args)});
    if (m_observer) m_observer(m_calls.back());
    auto it = m_results.find(name);
    if (it == m_results.end() || it->second.empty()) return 0;
    const int code = it->second.front();
    it->second.pop_front();
    return code;
}

int ScriptedLink::Init(const std::string& sid) {
    return Record("Init", {sid});
}

int ScriptedLink::Open(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount,
                       int& downloadCount, std::string& lastFileTimestamp) {
    const int rc = Record("Open", {dataSpec, fromTime, std::to_string(option)});
    // Any nonzero code reports zero counts and an empty timestamp.
    readCount = rc == 0 ? m_readCount : 0;
    downloadCount = rc == 0 ? m_downloadCount : 0;
    lastFileTimestamp = rc == 0 ? m_lastStamp : "";
    return rc;
}

int ScriptedLink::Status() {
    Record("Status", {});
    // Queued values come first, then the download count set by SetOpenOutputs.
    if (m_status.empty()) return m_downloadCount;
    const int v = m_status.front();
    m_status.pop_front();
    return v;
}

int ScriptedLink::Cancel() {
    return Record("Cancel", {});
}

int ScriptedLink::Read(std::string& buffer, int size, std::string& fileName) {
    // The size argument is only logged, and the buffer receives the whole scripted record.
    Record("Read", {std::to_string(size)});
    buffer.clear();
    // An empty script reads as 0 with no file name, the same answer as an AddEnd step.
    if (m_reads.empty()) {
        fileName.clear();
        return 0;
    }
    ReadStep step = std::move(m_reads.front());
    m_reads.pop_front();
    buffer = std::move(step.record);
    fileName = step.fileName;
    // CurrentFileSize now reports the size carried by this step.
    m_currentSize = step.fileSize;
    return step.code;
}

int ScriptedLink::Skip() {
    const int rc = Record("Skip", {});
    // Drops records and error codes until it reaches a -1 or 0 step, which is dropped too. Steps
    // are dropped whatever code Skip answers.
    while (!m_reads.empty()) {
        const int code = m_reads.front().code;
        m_reads.pop_front();
        if (code == -1 || code == 0) break;
    }
    return rc;
}

int ScriptedLink::Close() {
    return Record("Close", {});
}

int ScriptedLink::RTOpen(const std::string& dataSpec, const std::string& key) {
    return Record("RTOpen", {dataSpec, key});
}

int ScriptedLink::SettingsDialog() {
    return Record("SettingsDialog", {});
}

int ScriptedLink::SetSaveFolder(const std::string& folder) {
    // The folder is stored before logging, so SaveFolder() returns it whatever code is queued.
    m_saveFolder = folder;
    return Record("SetSaveFolder", {folder});
}

void ScriptedLink::SetParentWindow(std::intptr_t handle) {
    Record("SetParentWindow", {std::to_string(handle)});
}

int ScriptedLink::RakutenLogin(const std::string& userId, const std::string& password) {
    // A nonempty password is logged as "***", so Calls() never holds it.
    return Record("RakutenLogin", {userId, password.empty() ? "" : "***"});
}

int ScriptedLink::RakutenLogout() {
    return Record("RakutenLogout", {});
}

int ScriptedLink::RakutenVote(const std::string& account, const std::string& bets, int flag,
                              RakutenVoteResult& result) {
    // The result is reset to its default on every call and never filled.
    result = {};
    return Record("RakutenVote", {account, bets, std::to_string(flag)});
}

int ScriptedLink::RakutenBalance(const std::string& account, RakutenBalanceResult& result) {
    result = {};
    return Record("RakutenBalance", {account});
}

int ScriptedLink::RakutenDeposit() {
    return Record("RakutenDeposit", {});
}

int ScriptedLink::RakutenAccountDialog() {
    return Record("RakutenAccountDialog", {});
}

} // namespace varnello::test
