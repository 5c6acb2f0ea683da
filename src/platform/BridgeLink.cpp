/*
 * Runs the link bridge as a child process and talks to it in request and answer lines over two
 * pipes. Start spawns the child, sends its standard error to the log file, and checks its greeting
 * line. Each public call goes through Call, which first takes in any read-ahead answer still due,
 * then sends one percent-encoded request with Send and WriteLine. It then parses one answer line
 * with Receive and ReadLine out of the shared receive buffer m_in. Read serves records from a
 * queue filled in batches, sending the next batch request while the caller works, so answers
 * always arrive in request order. Any broken exchange goes through Fail, which records and logs
 * the message and ends the child; m_faulted then refuses session calls until Init, Close or a call
 * outside a session starts a new bridge.
 */
#include "platform/BridgeLink.h"

#include "platform/LinkBridgeProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The program's environment is handed to posix_spawnp, so the bridge inherits it unchanged.
extern char** environ;

namespace varnello {

namespace {

using namespace std::chrono_literals;

// Formats a timeout for messages: 60000 gives "60秒", while 1500 is not a whole second and gives
// "1500ミリ秒".
std::string Seconds(int ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + "秒" : std::to_string(ms) + "ミリ秒";
}

// Clamps instead of truncating, so 5000000000 becomes 2147483647 rather than a wrapped value.
int ToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The receive buffer starts at this size and takes at least this much in one read; it grows only
// for a line longer than it holds.
constexpr size_t kReceiveBufferBytes = 2 * 1024 * 1024;
constexpr size_t kReceiveChunkBytes = 256 * 1024;

// The fields of an answer line as views into it ("" gives one empty field).
void SplitFieldViews(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    size_t start = 0;
    while (true) {
        // Every space ends a field, so "OK 0 a" gives OK, 0, a; "a  b" gives a, "", b; a trailing
        // space gives a trailing empty field. The views point into line's bytes.
        const size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

// Writes all of data to a pipe without letting a closed pipe end the program: SIGPIPE is blocked
// for this thread during the write and a signal it raised is taken back.
bool WriteAll(int fd, const std::string& data) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pendingBefore;
    // SIGPIPE is checked for already pending, so that afterwards only a signal raised by this
    // write is consumed.
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    // While SIGPIPE is blocked, a write to a pipe with no reader fails with EPIPE instead of
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        // A partial write continues from done; an interrupted write is simply retried.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The SIGPIPE raised by this write stays pending while blocked. The zero-timeout sigtimedwait
    // takes it off, so restoring the mask at the end does not deliver it.
    if (!ok && errno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

} // namespace

std::optional<std::vector<std::string>> BridgeLink::SplitCommandLine(const std::string& line, std::string* err) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // inWord rather than a non-empty word decides whether a word ends here, so '' or "" yields
        // one empty word.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) {
                if (err) *err = "閉じていない ' があります";
                return std::nullopt;
            }
            // Everything between the single quotes is appended verbatim, and i jumps to the
            // closing quote.
            word.append(line, i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '"' || line[j + 1] == '\\')) ++j;
                word += line[j];
            }
            if (j >= line.size()) {
                if (err) *err = "閉じていない \" があります";
                return std::nullopt;
            }
            i = j;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    if (words.empty()) {
        if (err) *err = "コマンドが空です";
        return std::nullopt;
    }
    return words;
}

// The log file name depends only on the kind: JV or NV.
BridgeLink::BridgeLink(LinkKind kind, std::string commandLine, std::filesystem::path logDir)
    : m_kind(kind), m_commandLine(std::move(commandLine)), m_logDir(std::move(logDir)),
      m_logFile(m_logDir / (kind == LinkKind::JV ? "link-bridge-jv.log" : "link-bridge-nv.log")) {}

BridgeLink::~BridgeLink() {
    Stop();
}

// The log is opened in append mode for each note and closed again, so notes interleave with the
// child's standard error in the same file. Any failure to open or write is ignored.
void BridgeLink::LogNote(const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(m_logDir, ec);
    const int fd = ::open(m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = "BridgeLink: " + text + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

bool BridgeLink::Start() {
    // Fault and buffer state are reset first, so a failed start leaves only its own message in
    // LastFault.
    m_fault.clear();
    m_faulted = false;
    m_inBegin = m_inEnd = 0;
    m_readsInFlight = false;
    std::string why;
    const auto argv = SplitCommandLine(m_commandLine, &why);
    if (!argv) {
        Fail("リンクブリッジのコマンドが不正です：" + why);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_logDir, ec);
    // logFd may be -1; the child's standard error then goes to /dev/null instead.
    const int logFd = ::open(m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int in[2], out[2];
    // in carries requests to the child's standard input and out carries its answers back.
    // O_CLOEXEC keeps the original pipe ends out of the child: the dup2 actions give it only 0, 1
    // and 2. Otherwise the child would hold a write end of its own input and never see its end.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        if (logFd >= 0) ::close(logFd);
        Fail(std::string("リンクブリッジを起動できません：") + std::strerror(errno));
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        if (logFd >= 0) ::close(logFd);
        Fail(std::string("リンクブリッジを起動できません：") + std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (logFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group (a Ctrl+C of the terminal stops the program's run, which then cancels
    // the bridge's call), default signal handling and no blocked signals.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    // The argument pointers refer into *argv, which outlives the spawn call.
    std::vector<char*> args;
    for (const std::string& a : *argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for the first word and returns an error number instead of setting
    // errno, hence strerror(rc) below.
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(in[0]);
    ::close(out[1]);
    if (logFd >= 0) ::close(logFd);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        Fail("リンクブリッジを起動できません：" + (*argv)[0] + ": " + std::strerror(rc));
        return false;
    }
    m_pid = pid;
    m_toChild = in[1];
    m_fromChild = out[0];
#ifdef F_SETPIPE_SZ
    // A read-ahead answer crosses in one piece instead of in 64 KiB turns of the two processes.
    ::fcntl(m_fromChild, F_SETPIPE_SZ, 1024 * 1024);
#endif

    std::string_view line;
    // The greeting is read without watching the cancel token and gets its own, longer timeout.
    const LineResult r = ReadLine(line, Clock::now() + std::chrono::milliseconds(m_timeouts.greeting), false);
    if (r != LineResult::Line) {
        Fail(r == LineResult::Timeout ? "リンクブリッジが挨拶を返しません（" + Seconds(m_timeouts.greeting) + "）"
             : r == LineResult::TooLong ? std::string("リンクブリッジの挨拶が長すぎます")
                                        : std::string("リンクブリッジが挨拶の前に終了しました（") + m_logFile.string() +
                                              " を確認して下さい）");
        return false;
    }
    const bridge::ParsedGreeting g = bridge::ParseGreeting(line);
    m_protocol = g.protocol;
    // A non-zero error code means the component failed to open; otherwise a non-zero protocol
    // means a version mismatch, and anything else is a malformed greeting.
    if (!g.ok) {
        if (g.errorCode != 0)
            Fail("リンクブリッジがコンポーネントを開けません：" + g.message);
        else if (g.protocol != 0)
            Fail("リンクブリッジのプロトコルが違います（ブリッジ " + std::to_string(g.protocol) + "、このプログラム " +
                 std::to_string(bridge::kProtocolVersion) + "）");
        else
            Fail("リンクブリッジの挨拶が不正です");
        return false;
    }
    // The bridge must serve the same component as this link's kind.
    if (g.component != (m_kind == LinkKind::JV ? "JV" : "NV")) {
        Fail("リンクブリッジが別のコンポーネントを提供しています（" + g.component + "）");
        return false;
    }
    m_greetingVersion = g.version;
    LogNote("connected (protocol " + std::to_string(g.protocol) + ", " + g.component + " " + g.version + ")");
    return true;
}

bool BridgeLink::Connect() {
    if (m_pid > 0 && !m_faulted) {
        // A bridge that ended while nothing was asked of it is started again.
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs. Any other result means it
        // has ended and was reaped here, so m_pid is cleared before EndChild to keep it from
        // waiting on that pid again.
        if (::waitpid(m_pid, &status, WNOHANG) == 0) return true;
        LogNote("the bridge had ended; starting it again");
        m_pid = -1;
        EndChild(0);
    }
    // A child left over after a fault is ended at once, without grace, before a fresh start.
    if (m_pid > 0) EndChild(0);
    return Start();
}

void BridgeLink::Fail(const std::string& message) {
    // Queued reads and the cached file size are dropped, so no stale record is served after a
    // break.
    m_readAhead.clear();
    m_knownFileSize.reset();
    m_fault = message;
    m_faulted = true;
    LogNote(message);
    EndChild(0);
}

void BridgeLink::EndChild(int graceMs) {
    // Closing the child's input first lets it see the end of its requests and exit by itself.
    if (m_toChild >= 0) ::close(m_toChild);
    m_toChild = -1;
    if (m_pid > 0) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs);
        // A bridge ends by itself once its input is closed (or after the quit call): the end of its
        // output shows it going, and what it still sends is dropped.
        if (graceMs > 0 && m_fromChild >= 0) {
            std::vector<char> scratch(64 * 1024);
            while (true) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) break;
                pollfd p{m_fromChild, POLLIN, 0};
                const int r = ::poll(&p, 1, static_cast<int>(left));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                const ssize_t n = ::read(m_fromChild, scratch.data(), scratch.size());
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
            }
        }
        int status = 0;
        bool ended = false;
        // waitpid is polled every millisecond until the deadline. With graceMs 0 the deadline has
        // already passed, so the child is checked once and then killed. An error other than EINTR,
        // such as the child being already reaped, also counts as ended.
        while (true) {
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid.load() || (r < 0 && errno != EINTR)) {
                ended = true;
                break;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(1ms);
        }
        if (!ended) {
            ::kill(m_pid.load(), SIGKILL);
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    m_pid = -1;
    if (m_fromChild >= 0) ::close(m_fromChild);
    m_fromChild = -1;
    // Buffer indices and per-connection flags are reset, so the next child starts with an empty
    // receive buffer and no outstanding answers.
    m_inBegin = m_inEnd = 0;
    m_cancelOwed = false;
    m_readsInFlight = false;
    m_lastReadRc = 0;
}

void BridgeLink::Stop() {
    if (m_pid <= 0) return;
    // The quit call; the bridge ends after answering it (and any read-ahead call still out).
    if (!m_faulted) WriteLine("QUIT");
    EndChild(m_timeouts.cancelGrace);
}

bool BridgeLink::WriteLine(const std::string& line) {
    return m_toChild >= 0 && WriteAll(m_toChild, line + "\n");
}

BridgeLink::LineResult BridgeLink::ReadLine(std::string_view& line, Clock::time_point deadline, bool watchCancel) {
    bool cancelSent = false;
    m_cancelOwed = false;
    // scanned keeps memchr from searching the same bytes again. With 100 bytes pending and no
    // newline, scanned becomes 100; after a read of 50 more, only those 50 are searched.
    size_t scanned = 0; // bytes from m_inBegin known to hold no line end
    while (true) {
        const size_t pending = m_inEnd - m_inBegin;
        if (pending > scanned) {
            const char* from = m_in.data() + m_inBegin;
            const void* lineEnd = std::memchr(from + scanned, '\n', pending - scanned);
            if (lineEnd) {
                const size_t end = static_cast<size_t>(static_cast<const char*>(lineEnd) - from);
                // The limit applies to the line without its newline; a longer line ends the
                // exchange instead of being returned.
                if (end > bridge::kMaxLineBytes) return LineResult::TooLong;
                line = std::string_view(from, end);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                m_inBegin += end + 1;
                // The bytes stay where they are until the next read: the line remains valid.
                if (m_inBegin == m_inEnd) m_inBegin = m_inEnd = 0;
                return LineResult::Line;
            }
            scanned = pending;
        }
        // Pending bytes without a newline over the limit end the read too, which bounds how far
        // the buffer can grow.
        if (pending > bridge::kMaxLineBytes) return LineResult::TooLong;
        if (watchCancel && !cancelSent && m_cancel && m_cancel->Cancelled()) {
            // The stop request: the cancel call goes out now, and the answer has the grace period.
            cancelSent = true;
            m_cancelOwed = true;
            if (WriteLine("CANCEL"))
                deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(m_timeouts.cancelGrace));
            else
                return LineResult::Ended;
        }
        const auto now = Clock::now();
        // Once a cancel was sent, running out of time is reported as Cancelled rather than
        // Timeout.
        if (now >= deadline) return cancelSent ? LineResult::Cancelled : LineResult::Timeout;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // While cancellation is watched, poll waits at most 100 ms, so the token is checked at
        // least that often.
        if (watchCancel && m_cancel && !cancelSent) wait = std::min<long long>(wait, 100);
        pollfd p{m_fromChild, POLLIN, 0};
        // At least 1 ms is waited, since a remainder under 1 ms truncates to 0 and would make poll
        // return at once in a loop.
        const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(wait, 1)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return LineResult::Ended;
        }
        if (r == 0) continue;
        // Room for a large read: the pending bytes move to the front; the buffer grows only for a
        // line longer than it holds.
        if (m_in.size() - m_inEnd < kReceiveChunkBytes) {
            if (m_inBegin > 0) {
                std::memmove(m_in.data(), m_in.data() + m_inBegin, pending);
                m_inBegin = 0;
                m_inEnd = pending;
            }
            if (m_in.size() - m_inEnd < kReceiveChunkBytes)
                m_in.resize(std::max({m_in.size() * 2, kReceiveBufferBytes, m_inEnd + kReceiveChunkBytes}));
        }
        const ssize_t n = ::read(m_fromChild, m_in.data() + m_inEnd, m_in.size() - m_inEnd);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return LineResult::Ended;
        }
        // A read of 0 is end of file: the child closed its output.
        if (n == 0) return LineResult::Ended;
        m_inEnd += static_cast<size_t>(n);
    }
}

int BridgeLink::Call(const char* call, const std::vector<std::string>& arguments, int timeoutMs,
                     std::vector<std::string>* outputs, bool sessionCall) {
    if (outputs) outputs->clear();
    // Requests are answered in order: the read-ahead call still out is answered before this one.
    if (m_readsInFlight) ReceiveReads(false);
    if (m_faulted && sessionCall) return kLinkInternalError;
    // Within a session a bridge that ended is a broken connection (its session is gone with it);
    // outside one it is started again.
    if (sessionCall ? (m_pid <= 0 && !Start()) : !Connect()) return kLinkInternalError;
    if (!Send(call, arguments)) return kLinkInternalError;
    std::vector<std::string_view> fields;
    const int rc = Receive(call, timeoutMs, fields);
    // The views are copied into strings before TakeCancelAnswer reads another line, which may
    // reuse the buffer.
    if (outputs) outputs->assign(fields.begin(), fields.end());
    // A CANCEL sent during this call has its own answer line after this one, and it is consumed
    // here.
    TakeCancelAnswer();
    return rc;
}

bool BridgeLink::Send(const char* call, const std::vector<std::string>& arguments) {
    std::string request = call;
    for (const std::string& a : arguments) {
        request += ' ';
        // Each argument is percent-encoded, so spaces inside it cannot split fields: OPEN with
        // three arguments becomes "OPEN a b 3" with each part encoded.
        request += bridge::PercentEncode(a);
    }
    if (WriteLine(request)) return true;
    Fail(std::string("リンクブリッジが終了しました（") + call + "の送信中）");
    return false;
}

int BridgeLink::Receive(const char* call, int timeoutMs, std::vector<std::string_view>& outputs) {
    outputs.clear();
    std::string_view line;
    // CANCEL and QUIT are not themselves cancellable, so a stop request never sends a cancel for a
    // cancel.
    const bool cancellable = std::strcmp(call, "CANCEL") != 0 && std::strcmp(call, "QUIT") != 0;
    const LineResult r = ReadLine(line, Clock::now() + std::chrono::milliseconds(timeoutMs), cancellable);
    switch (r) {
    case LineResult::Line:
        break;
    case LineResult::Timeout:
        Fail(std::string("リンクブリッジが応答しません（") + call + "、" + Seconds(timeoutMs) + "）");
        return kLinkInternalError;
    case LineResult::Cancelled:
        Fail(std::string("中止の要求にリンクブリッジが応答しないため終了しました（") + call + "）");
        return kLinkInternalError;
    case LineResult::TooLong:
        Fail(std::string("リンクブリッジの応答行が長すぎます（") + call + "）");
        return kLinkInternalError;
    case LineResult::Ended:
        Fail(std::string("リンクブリッジが終了しました（") + call + "の途中。" + m_logFile.string() +
             " を確認して下さい）");
        return kLinkInternalError;
    }
    std::vector<std::string_view> f;
    SplitFieldViews(line, f);
    const auto garbled = [&] {
        Fail(std::string("リンクブリッジの応答が不正です（") + call + "）");
        return kLinkInternalError;
    };
    // An error answer is "ERR code text". A negative code is returned as it is; zero or a positive
    // code becomes kLinkInternalError, so an ERR answer never looks like success or a count.
    if (f.size() == 3 && f[0] == "ERR") {
        const auto code = bridge::ParseInteger(f[1]);
        const auto text = bridge::PercentDecode(f[2]);
        if (!code || !text) return garbled();
        LogNote(std::string(call) + ": the bridge answered an error " + std::to_string(*code) + ": " + *text);
        return *code < 0 ? ToInt(*code) : kLinkInternalError;
    }
    // A negative count from AnswerOutputCount marks a call with a variable answer, the read-ahead
    // call.
    const int wanted = bridge::AnswerOutputCount(call);
    if (f.size() < 2 || f[0] != "OK") return garbled();
    const auto rc = bridge::ParseInteger(f[1]);
    if (!rc) return garbled();
    // The read-ahead call carries four fields for every read it counts.
    const size_t fields = wanted >= 0                 ? static_cast<size_t>(wanted)
                          : *rc >= 1 && *rc <= 100000 ? 4 * static_cast<size_t>(*rc)
                                                      : 0;
    if ((wanted < 0 && fields == 0) || f.size() != fields + 2) return garbled();
    outputs.assign(f.begin() + 2, f.end());
    return ToInt(*rc);
}

void BridgeLink::TakeCancelAnswer() {
    if (!m_cancelOwed || m_faulted) return;
    // The cancel call sent during a call is answered after it.
    m_cancelOwed = false;
    std::string_view cancelAnswer;
    // The cancel answer must be a whole line starting with "OK "; anything else, including a
    // timeout, breaks the connection.
    if (ReadLine(cancelAnswer, Clock::now() + std::chrono::milliseconds(m_timeouts.cancelGrace), false) !=
            LineResult::Line ||
        !cancelAnswer.starts_with("OK "))
        Fail("リンクブリッジが中止の要求に応答しません");
}

int BridgeLink::ReceiveReads(bool sendNext) {
    // The flag is cleared first, so a Fail or a later Call does not try to take the same answer
    // twice.
    m_readsInFlight = false;
    std::vector<std::string_view> out;
    const int n = Receive("READS", m_timeouts.quick, out);
    const size_t before = m_readAhead.size();
    // Each read is four fields: return code, percent-encoded file name, base64 record (only when
    // the code is positive) and file size.
    for (size_t i = 0; i + 4 <= out.size(); i += 4) {
        const auto rc = bridge::ParseInteger(out[i]);
        auto name = bridge::PercentDecode(out[i + 1]);
        std::string record;
        const bool recordOk = !rc || *rc <= 0 || bridge::Base64DecodeTo(out[i + 2], record);
        const auto fileSize = bridge::ParseInteger(out[i + 3]);
        const bool last = i + 4 == out.size();
        // A record must have exactly rc bytes and no more than the size asked for. A non-positive
        // code must carry an empty record, and only kLinkNoData may be followed by further reads.
        if (!rc || !name || !recordOk || !fileSize || (*rc > 0 && record.size() != static_cast<size_t>(*rc)) ||
            (*rc <= 0 && !out[i + 2].empty()) || (*rc <= 0 && *rc != kLinkNoData && !last) || *rc > m_readsSize) {
            m_readAhead.clear();
            Fail("リンクブリッジの応答が不正です（READS）");
            return kLinkInternalError;
        }
        m_readAhead.push_back({ToInt(*rc), std::move(*name), std::move(record), *fileSize});
        // m_lastReadRc decides in AskAhead whether the reads go on.
        m_lastReadRc = m_readAhead.back().rc;
    }
    TakeCancelAnswer();
    // The next batch is asked for only when this answer added reads.
    if (sendNext && !m_faulted && m_readAhead.size() > before) AskAhead();
    return n;
}

void BridgeLink::AskAhead() {
    // The next records are asked for now, while the program works on these: unless the reads
    // stopped (the end, a download still going on, an error) or a stop was requested. A request
    // that cannot be sent shows as the broken connection when its answer is wanted.
    if (m_readsInFlight || m_faulted) return;
    // The next batch goes out only while the last read was a record (positive) or kLinkNoData and
    // no stop was requested. If the write fails, m_readsInFlight stays false.
    if ((m_lastReadRc > 0 || m_lastReadRc == kLinkNoData) && !(m_cancel && m_cancel->Cancelled()) &&
        WriteLine("READS " + std::to_string(kReadAheadCount) + " " + std::to_string(m_readsSize)))
        m_readsInFlight = true;
}

int BridgeLink::Init(const std::string& sid) {
    m_readAhead.clear();
    m_knownFileSize.reset();
    // A new session: a bridge that broke in the last one is started again.
    if (m_faulted) {
        EndChild(0);
        m_faulted = false;
    }
    // INIT is not a session call, so it goes through Connect and starts the bridge if needed.
    const int rc = Call("INIT", {sid}, m_timeouts.quick);
    m_readAhead.clear();
    return rc;
}

int BridgeLink::Open(const std::string& dataSpec, const std::string& fromTime, int option, int& readCount,
                     int& downloadCount, std::string& lastFileTimestamp) {
    m_readAhead.clear();
    m_knownFileSize.reset();
    readCount = downloadCount = 0;
    lastFileTimestamp.clear();
    std::vector<std::string> out;
    // An option of 3 or more gets the dialog timeout, any other the download wait.
    const int rc = Call("OPEN", {dataSpec, fromTime, std::to_string(option)},
                        option >= 3 ? m_timeouts.dialog : m_timeouts.wait, &out, true);
    m_readAhead.clear();
    // Without exactly three outputs, such as on an ERR answer or a break, the counts stay 0 and
    // the stamp empty, and rc is returned.
    if (out.size() != 3) return rc;
    const auto r = bridge::ParseInteger(out[0]), d = bridge::ParseInteger(out[1]);
    const auto stamp = bridge::PercentDecode(out[2]);
    if (!r || !d || !stamp) {
        Fail("リンクブリッジの応答が不正です（OPEN）");
        return kLinkInternalError;
    }
    readCount = ToInt(*r);
    downloadCount = ToInt(*d);
    lastFileTimestamp = *stamp;
    return rc;
}

int BridgeLink::Status() {
    return Call("STATUS", {}, m_timeouts.wait, nullptr, true);
}

int BridgeLink::Cancel() {
    return Call("CANCEL", {}, m_timeouts.quick, nullptr, true);
}

int BridgeLink::Read(std::string& buffer, int size, std::string& fileName) {
    buffer.clear();
    m_knownFileSize.reset();
    if (m_readAhead.empty()) {
        // One round trip brings many reads, across file ends; usually it was sent while the program
        // worked on the last ones.
        if (!m_readsInFlight) {
            if (m_faulted) return kLinkInternalError;
            if (m_pid <= 0 && !Start()) return kLinkInternalError;
            // The size is remembered so ReceiveReads can reject any record longer than the
            // caller's buffer.
            m_readsSize = size;
            if (!Send("READS", {std::to_string(kReadAheadCount), std::to_string(size)})) return kLinkInternalError;
            m_readsInFlight = true;
        }
        const int n = ReceiveReads(true);
        // When the answer brought no reads, its return code (an error or the broken connection) is
        // passed on.
        if (m_readAhead.empty()) return n;
    }
    ReadAhead& next = m_readAhead.front();
    fileName = std::move(next.fileName);
    buffer = std::move(next.record);
    const int rc = next.rc;
    // The size of the file a -1 ends is known without asking: the bridge may be further on.
    m_knownFileSize = rc == kLinkNoData ? std::optional<int64_t>(next.fileSize) : std::nullopt;
    m_readAhead.pop_front();
    return rc;
}

int BridgeLink::Skip() {
    // The reads made ahead of the current file are dropped. When they reach the file's end the
    // bridge already stands in a later file: the reads after that end are kept and nothing is
    // skipped there.
    m_knownFileSize.reset();
    const auto dropToFileEnd = [&] {
        const auto end = std::find_if(m_readAhead.begin(), m_readAhead.end(),
                                      [](const ReadAhead& r) { return r.rc == kLinkNoData; });
        if (end == m_readAhead.end()) return false;
        m_knownFileSize = end->fileSize;
        // Example: queue = three records of file A, kLinkNoData, two records of file B. The first
        // four are erased, B's two remain, A's size is cached, and no SKIP is sent.
        m_readAhead.erase(m_readAhead.begin(), end + 1);
        return true;
    };
    if (dropToFileEnd()) return kLinkOk;
    if (m_readsInFlight) {
        // The reads on their way may reach the end; none further is asked for.
        ReceiveReads(false);
        if (m_faulted) return kLinkInternalError;
        if (dropToFileEnd()) {
            // The end of the file was found, so the reads go on and the next batch may go out.
            AskAhead();
            return kLinkOk;
        }
    }
    // No end of the file is known among the reads, so all are dropped and the bridge skips the
    // rest itself.
    m_readAhead.clear();
    return Call("SKIP", {}, m_timeouts.quick, nullptr, true);
}

int BridgeLink::Close() {
    m_readAhead.clear();
    m_knownFileSize.reset();
    // The read-ahead call still out is answered first; a connection that breaks on it is closed.
    if (m_readsInFlight) ReceiveReads(false);
    m_readAhead.clear();
    // The session is over whatever happened: a broken bridge has nothing left to close.
    if (m_faulted) {
        EndChild(0);
        m_faulted = false;
        return kLinkOk;
    }
    // Without a running bridge there is no session to close.
    if (m_pid <= 0) return kLinkOk;
    // CLOSE is not a session call and goes through Connect, which checks that the bridge still
    // runs.
    const int rc = Call("CLOSE", {}, m_timeouts.quick);
    m_readAhead.clear();
    return rc;
}

int BridgeLink::RTOpen(const std::string& dataSpec, const std::string& key) {
    m_readAhead.clear();
    m_knownFileSize.reset();
    const int rc = Call("RTOPEN", {dataSpec, key}, m_timeouts.wait, nullptr, true);
    m_readAhead.clear();
    return rc;
}

int BridgeLink::SettingsDialog() {
    return Call("SETTINGS", {}, m_timeouts.dialog);
}

// Gives "" when the call fails or the text cannot be decoded.
std::string BridgeLink::Version() {
    std::vector<std::string> out;
    Call("VERSION", {}, m_timeouts.quick, &out);
    if (out.size() != 1) return "";
    auto text = bridge::PercentDecode(out[0]);
    return text ? *text : "";
}

int64_t BridgeLink::TotalReadFileSize() {
    std::vector<std::string> out;
    Call("TOTALSIZE", {}, m_timeouts.quick, &out, true);
    const auto v = out.size() == 1 ? bridge::ParseInteger(out[0]) : std::nullopt;
    return v ? *v : 0;
}

int64_t BridgeLink::CurrentFileSize() {
    // The cached size covers the file that just ended; without it the bridge is asked, and 0
    // stands for no answer.
    if (m_knownFileSize) return *m_knownFileSize;
    std::vector<std::string> out;
    Call("FILESIZE", {}, m_timeouts.quick, &out, true);
    const auto v = out.size() == 1 ? bridge::ParseInteger(out[0]) : std::nullopt;
    return v ? *v : 0;
}

std::string BridgeLink::SaveFolder() {
    std::vector<std::string> out;
    Call("SAVEPATH", {}, m_timeouts.quick, &out);
    if (out.size() != 1) return "";
    auto text = bridge::PercentDecode(out[0]);
    return text ? *text : "";
}

int BridgeLink::SetSaveFolder(const std::string& folder) {
    return Call("SETSAVEPATH", {folder}, m_timeouts.quick);
}

std::optional<int> BridgeLink::ClearCacheWhereItRuns(std::string& folder) {
    std::vector<std::string> out;
    const int rc = Call("CLEARCACHE", {}, m_timeouts.wait, &out);
    folder.clear();
    if (out.size() == 1)
        if (auto text = bridge::PercentDecode(out[0])) folder = *text;
    // Any return code outside 0..2, including errors, is reported as 2; the folder stays "" unless
    // one decodable output came back.
    return rc >= 0 && rc <= 2 ? rc : 2;
}

int BridgeLink::RakutenLogin(const std::string& userId, const std::string& password) {
    return Call("RLOGIN", {userId, password}, m_timeouts.dialog);
}

int BridgeLink::RakutenLogout() {
    return Call("RLOGOUT", {}, m_timeouts.quick);
}

int BridgeLink::RakutenVote(const std::string& account, const std::string& bets, int flag, RakutenVoteResult& result) {
    // The result is reset first, so an error answer or a break leaves it empty.
    result = {};
    std::vector<std::string> out;
    const int rc = Call("RVOTE", {account, bets, std::to_string(flag)}, m_timeouts.wait, &out);
    // Exactly four outputs are expected: a percent-encoded message and three integers.
    if (out.size() != 4) return rc;
    auto message = bridge::PercentDecode(out[0]);
    const auto a = bridge::ParseInteger(out[1]), b = bridge::ParseInteger(out[2]), c = bridge::ParseInteger(out[3]);
    if (!message || !a || !b || !c) {
        Fail("リンクブリッジの応答が不正です（RVOTE）");
        return kLinkInternalError;
    }
    result.message = std::move(*message);
    result.numbers[0] = *a;
    result.numbers[1] = *b;
    result.numbers[2] = *c;
    return rc;
}

int BridgeLink::RakutenBalance(const std::string& account, RakutenBalanceResult& result) {
    result = {};
    std::vector<std::string> out;
    const int rc = Call("RBALANCE", {account}, m_timeouts.wait, &out);
    if (out.size() != 4) return rc;
    for (size_t i = 0; i < 4; ++i) {
        const auto v = bridge::ParseInteger(out[i]);
        if (!v) {
            Fail("リンクブリッジの応答が不正です（RBALANCE）");
            // The result is reset again, so a bad field leaves no values filled from the fields
            // before it.
            result = {};
            return kLinkInternalError;
        }
        result.values[i] = *v;
    }
    return rc;
}

int BridgeLink::RakutenDeposit() {
    return Call("RDEPOSIT", {}, m_timeouts.dialog);
}

int BridgeLink::RakutenAccountDialog() {
    return Call("RDIALOG", {}, m_timeouts.dialog);
}

} // namespace varnello
