#pragma once
// The link component reached through varnello-link-bridge: a command (the Linux bridge on a link
// folder, the Windows bridge through WSL, or ssh to a Windows PC running it) started without a
// shell, speaking the line protocol of LinkBridgeProtocol.h over its standard input and output.
// Its standard error goes to <log dir>/link-bridge-jv.log (-nv.log); nothing a call carries is
// written there.
//
// The bridge is started by the first call (and by Connect()). A broken connection (the bridge
// ended, a garbled or oversized line, another protocol version, no answer in the time the call
// may take) ends the child and answers the component's internal error (-401) with LastFault()
// saying what happened; the session's later calls (open, status, read ... up to the close) answer
// the same, Close() answers 0, and the next Init() (or a call outside a session: properties,
// dialogs, Rakuten) starts the bridge again. A bridge that ended between two calls is started again
// by the next one.
//
// A stop request (SetCancelToken) during a call sends the cancel call; when the bridge has not
// answered within the grace period it is ended.
#include "platform/CancelToken.h"
#include "platform/LinkComponent.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

// How long a call may take before the bridge counts as hung (milliseconds).
struct BridgeTimeouts {
    int greeting = 60000;   // start-up (WSL or an SSH login included)
    int quick = 30000;      // reads, properties, close, cancel
    int wait = 600000;      // the download wait and the open (a setup may download for minutes)
    int dialog = 3600000;   // the component's dialogs (a person answers them)
    int cancelGrace = 5000; // after the cancel call, before the bridge is ended
};

class BridgeLink : public LinkComponent {
public:
    BridgeLink(LinkKind kind, std::string commandLine, std::filesystem::path logDir);
    ~BridgeLink() override;
    BridgeLink(const BridgeLink&) = delete;
    BridgeLink& operator=(const BridgeLink&) = delete;

    // The words of a command line, split as a POSIX shell splits a simple command but without any
    // expansion: blanks separate words, '...' keeps everything, "..." keeps all but \" and \\,
    // a backslash outside quotes keeps the next character. nullopt (and why) for an unclosed quote
    // or an empty line.
    static std::optional<std::vector<std::string>> SplitCommandLine(const std::string& line,
                                                                    std::string* err = nullptr);

    void SetTimeouts(const BridgeTimeouts& t) { m_timeouts = t; }
    void SetCancelToken(const CancelToken* token) override { m_cancel = token; }
    const CancelToken* WatchedCancelToken() const override { return m_cancel; }

    // Starts the bridge when it is not running and reads its greeting. false: LastFault() says why.
    bool Connect();
    // What the greeting said (after a Connect() that succeeded).
    int Protocol() const { return m_protocol; }
    const std::string& GreetingVersion() const { return m_greetingVersion; }
    const std::filesystem::path& LogFile() const { return m_logFile; }
    const std::string& CommandLine() const { return m_commandLine; }
    // Why the connection broke ("" while it works).
    std::string LastFault() const override { return m_fault; }
    // Whether a bridge process is running now.
    bool Running() const { return m_pid > 0; }
    // The bridge's process id, -1 when none runs (may be read from another thread).
    int Pid() const { return m_pid.load(); }
    // Ends the bridge: the quit call, then the process after the grace period.
    void Stop();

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
    int64_t TotalReadFileSize() override;
    int64_t CurrentFileSize() override;
    std::string SaveFolder() override;
    int SetSaveFolder(const std::string& folder) override;
    // A window handle of this machine means nothing to a component on Windows: it is kept here and
    // not sent.
    void SetParentWindow(std::intptr_t handle) override { m_parentWindow = handle; }
    // The save folder is where the bridge runs: the bridge deletes the cache.
    std::optional<int> ClearCacheWhereItRuns(std::string& folder) override;
    int RakutenLogin(const std::string& userId, const std::string& password) override;
    int RakutenLogout() override;
    int RakutenVote(const std::string& account, const std::string& bets, int flag, RakutenVoteResult& result) override;
    int RakutenBalance(const std::string& account, RakutenBalanceResult& result) override;
    int RakutenDeposit() override;
    int RakutenAccountDialog() override;

private:
    using Clock = std::chrono::steady_clock;
    // One call: the return code and the outputs (decoded later by the caller). A broken connection
    // gives kLinkInternalError and no outputs; an ERR answer its code. Reads asked for ahead are
    // taken in first.
    int Call(const char* call, const std::vector<std::string>& arguments, int timeoutMs,
             std::vector<std::string>* outputs = nullptr, bool sessionCall = false);
    // Sends one request; false after a broken connection (Fail was called).
    bool Send(const char* call, const std::vector<std::string>& arguments);
    // The answer to the request sent last: its return code and output fields, which point into the
    // receive buffer and hold until the next line is read. A broken connection gives
    // kLinkInternalError and no outputs; an ERR answer its code and no outputs.
    int Receive(const char* call, int timeoutMs, std::vector<std::string_view>& outputs);
    // Once the outputs are used: the answer of a cancel call sent while the call was waiting.
    void TakeCancelAnswer();
    // The answer of the read-ahead call in flight, added to m_readAhead; with sendNext the next
    // read-ahead call goes out at once when the reads go on, so that the bridge reads while the
    // program works on these records.
    int ReceiveReads(bool sendNext);
    // Sends the next read-ahead call when none is out and the reads made so far go on.
    void AskAhead();
    bool Start();
    void Fail(const std::string& message);
    // Ends the child: its input is closed, then it has graceMs to end by itself before it is killed.
    void EndChild(int graceMs);
    bool WriteLine(const std::string& line);
    // The next line from the bridge, by the deadline; it points into the receive buffer and holds
    // until the next line is read. A stop request sends the cancel call once.
    enum class LineResult { Line, Timeout, Ended, TooLong, Cancelled };
    LineResult ReadLine(std::string_view& line, Clock::time_point deadline, bool watchCancel);
    void LogNote(const std::string& text);

    // Reads the bridge made ahead (one round trip brings up to kReadAheadCount reads, across file
    // ends), handed out by Read in order. While the program works on them the next read-ahead call
    // is already out (m_readsInFlight): its answer is taken by the next Read that finds none left,
    // or by any other call before that call's own request goes out.
    static constexpr int kReadAheadCount = 512;
    struct ReadAhead {
        int rc;
        std::string fileName;
        std::string record;
        int64_t fileSize; // after a -1: the size of the file it ends
    };
    std::deque<ReadAhead> m_readAhead;
    std::optional<int64_t> m_knownFileSize; // the finished file's size, while no later call was made
    bool m_readsInFlight = false;           // a read-ahead call was sent and its answer not yet taken
    int m_readsSize = 0;                    // the buffer size that call asked for
    int m_lastReadRc = 0;                   // the return code of the last read made ahead

    LinkKind m_kind;
    std::string m_commandLine;
    std::filesystem::path m_logDir;
    std::filesystem::path m_logFile;
    BridgeTimeouts m_timeouts;
    const CancelToken* m_cancel = nullptr;
    std::atomic<int> m_pid{-1};
    int m_toChild = -1;
    int m_fromChild = -1;
    std::vector<char> m_in; // the receive buffer: bytes from the bridge not yet taken as lines
    size_t m_inBegin = 0;   // are m_in[m_inBegin, m_inEnd)
    size_t m_inEnd = 0;
    bool m_faulted = false;    // the connection broke during this session
    bool m_cancelOwed = false; // a cancel call went out during a call: its answer follows that call's
    std::string m_fault;
    int m_protocol = 0;
    std::string m_greetingVersion;
    std::intptr_t m_parentWindow = 0;
};

} // namespace varnello
