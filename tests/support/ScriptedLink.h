#pragma once
// A link component for tests: every call is recorded (name and arguments), answers come from
// queues set up beforehand. Reads come from one script of steps (records, file ends, errors) that
// stored and real-time sessions share in the order they are read; Skip() drops the steps up to and
// including the next file end, as the real components do. An observer may act on every call (to
// set a cancel flag at a chosen moment, say).
#include "platform/LinkComponent.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace varnello::test {

class ScriptedLink : public LinkComponent {
public:
    struct Call {
        std::string name; // "Init", "Open", "Status", "Cancel", "Read", "Skip", "Close", "RTOpen", ...
        std::vector<std::string> args;
    };
    struct ReadStep {
        int code;           // > 0 a record (the length is taken from the record), 0, -1 or an error
        std::string record; // CP932, CR LF added when missing
        std::string fileName;
        int64_t fileSize = 0; // CurrentFileSize() after this step
    };

    explicit ScriptedLink(LinkKind kind = LinkKind::JV) : m_kind(kind) {}

    // The next answers of a call ("Open", "RTOpen", "Close", "Init", "Skip", "Cancel", "Rakuten*");
    // without a queued answer a call answers 0.
    void QueueResult(const std::string& call, int code) { m_results[call].push_back(code); }
    // What a successful open reports.
    void SetOpenOutputs(int readCount, int downloadCount, std::string lastFileTimestamp);
    // Status answers in order; when they run out Status() answers the download count.
    void QueueStatus(std::initializer_list<int> values) { m_status.insert(m_status.end(), values); }
    // A whole file: its records, then the file end; size defaults to the bytes of the records.
    void AddFile(const std::string& fileName, const std::vector<std::string>& records, int64_t size = -1);
    void AddRecord(const std::string& record, const std::string& fileName, int64_t fileSize = 0);
    void AddReadCode(int code, const std::string& fileName = "", int64_t fileSize = 0);
    // The end of all data (Read answers 0 also when the script has run out).
    void AddEnd() { AddReadCode(0); }

    void SetVersion(std::string v) { m_version = std::move(v); }
    void SetTotalSize(int64_t bytes) { m_totalSize = bytes; }
    void SetSaveFolder(std::string folder) { m_saveFolder = std::move(folder); }
    void SetObserver(std::function<void(const Call&)> observer) { m_observer = std::move(observer); }

    const std::vector<Call>& Calls() const { return m_calls; }
    int CountOf(const std::string& name) const;
    // The names of the calls in order, joined with " " (reads and statuses collapsed: "Read*").
    std::string CallSummary() const;
    bool Called(const std::string& name) const { return CountOf(name) > 0; }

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
    std::string Version() override { return m_version; }
    int64_t TotalReadFileSize() override { return m_totalSize; }
    int64_t CurrentFileSize() override { return m_currentSize; }
    std::string SaveFolder() override { return m_saveFolder; }
    int SetSaveFolder(const std::string& folder) override;
    void SetParentWindow(std::intptr_t handle) override;
    int RakutenLogin(const std::string& userId, const std::string& password) override;
    int RakutenLogout() override;
    int RakutenVote(const std::string& account, const std::string& bets, int flag, RakutenVoteResult& result) override;
    int RakutenBalance(const std::string& account, RakutenBalanceResult& result) override;
    int RakutenDeposit() override;
    int RakutenAccountDialog() override;

private:
    int Record(const std::string& name, std::vector<std::string> args);

    LinkKind m_kind;
    std::map<std::string, std::deque<int>> m_results;
    std::deque<int> m_status;
    std::deque<ReadStep> m_reads;
    std::vector<Call> m_calls;
    std::function<void(const Call&)> m_observer;
    int m_readCount = 0, m_downloadCount = 0;
    std::string m_lastStamp;
    std::string m_version = "0490";
    std::string m_saveFolder;
    int64_t m_totalSize = 0;
    int64_t m_currentSize = 0;
};

} // namespace varnello::test
