/*
 * Keeps the per-call log in memory and writes it to disk as CP932 text with CR LF line ends.
 * AddLog and AddErrorLog stamp each line with the library clock, and AddErrorLog also shows the
 * text through the user interface when ShowDlg is set. The first SaveLog claims a new unique file
 * name, and later saves replace that same file through a temporary one. Both save paths fsync
 * before reporting success. ErrorCaption turns a numeric result code into a multi-line
 * description.
 */
#include "TLog.h"

#include "Clock.h"
#include "Text.h"
#include "UserInterface.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace betgate {
namespace {

// An open file descriptor, closed when the holder goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    // A negative descriptor, as left by a failed open, tests false and is never closed.
    explicit operator bool() const { return m_fd >= 0; }
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // An interrupted write is retried, and a partial write continues from the bytes
            // already done.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The fsync makes success mean the bytes reached storage, which matters before the temporary
    // file is renamed over the old one.
    return ::fsync(fd) == 0;
}

} // namespace

TLog::TLog(std::filesystem::path logDir, int autoMode, UserInterface* ui)
    : ShowDlg(autoMode != 1), m_dir(std::move(logDir)), m_ui(ui) {}

void TLog::AddLog(const std::string& text) {
    m_lines.push_back(FormatLogStamp(Now()) + " " + text);
}

void TLog::AddErrorLog(const std::string& text) {
    m_lines.push_back(FormatLogStamp(Now()) + " [Error]" + text);
    if (ShowDlg && m_ui) m_ui->ShowError(text);
}

bool TLog::SaveLog() {
    std::string bytes;
    for (const std::string& line : m_lines)
        bytes += Utf8ToCp932(line) + "\r\n";
    std::error_code ec;
    // Errors are ignored here, because a missing folder surfaces when open fails.
    std::filesystem::create_directories(m_dir, ec);
    if (!m_file.empty()) {
        // Rewrite this log's own file through a temporary file, so a crash leaves the old one.
        std::filesystem::path temp = m_file;
        temp += ".tmp";
        bool ok = false;
        {
            // The inner block closes the descriptor before the rename.
            const UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            if (!fd) return false;
            ok = WriteAll(fd.get(), bytes);
        }
        // The rename replaces the old file in one step, so readers see either the old or the new
        // content.
        if (ok) ok = ::rename(temp.c_str(), m_file.c_str()) == 0;
        // On any failure the temporary file is removed, so no ".tmp" file is left behind.
        if (!ok) ::unlink(temp.c_str());
        return ok;
    }
    const std::string stem = "IpatLog_" + FormatFileStamp(Now());
    // Tries up to 999 names, "stem.log", "stem_2.log" through "stem_999.log", and returns false
    // when all are taken.
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path file = m_dir / (stem + (n == 1 ? "" : "_" + std::to_string(n)) + ".log");
        // Claim the name exclusively: a log saved by another call in the same second stays as it is.
        const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd) {
            // Only an existing name moves on to the next; any other open error ends the save with
            // false.
            if (errno == EEXIST) continue;
            return false;
        }
        const bool ok = WriteAll(fd.get(), bytes);
        // m_file is kept even when the write failed, so the next save rewrites this same file
        // through the temporary path.
        m_file = file;
        return ok;
    }
    return false;
}

std::string ErrorCaption(int code) {
    if (code == 0) return "";
    // Negative codes use their absolute value, and the long long conversion keeps INT_MIN from
    // overflowing.
    long long value = code < 0 ? -static_cast<long long>(code) : code;
    char digits[24];
    // Only the last seven digits count, zero-padded. For example 3115011 gives ss "31", pp "15",
    // rrr "011", and -1 gives "0000001" with ss and pp "00".
    std::snprintf(digits, sizeof digits, "%07lld", value % 10000000LL);
    const std::string ss(digits, 2), pp(digits + 2, 2), rrr(digits + 4, 3);

    std::string screen;
    if (ss == "31")
        screen = "画面：買い目送信時";
    else if (ss == "32")
        screen = "画面：合計金額送信時";
    else if (ss == "33")
        screen = "画面：投票結果受信時";
    else if (ss == "39")
        screen = "画面：その他";
    else if (ss != "00")
        screen = "画面：(" + ss + ")";

    static const std::pair<const char*, const char*> processes[] = {
        {"01", "処理：認証コードチェック"}, {"02", "処理：投票パラメタ変換"},
        {"03", "処理：IEオブジェクト生成"}, {"11", "処理：トップページへのアクセス"},
        {"12", "処理：ログイン"},           {"13", "処理：お知らせページ通過"},
        {"14", "処理：メインメニュー"},     {"15", "処理：投票"},
        {"16", "処理：合計金額"},           {"17", "処理：投票結果"},
        {"21", "処理：照会ログイン"},       {"22", "処理：照会"},
    };
    std::string process;
    // Process "00" adds no line, and an unlisted code shows as 不明 with the digits.
    if (pp != "00") {
        process = "不明(" + pp + ")";
        for (const auto& [key, text] : processes)
            if (pp == key) process = text;
    }

    static const std::pair<const char*, const char*> reasons[] = {
        {"000", "結果コード：正常"},
        {"001", "理由：パラメタにデータがありません"},
        {"002", "理由：通信タイムオーバーとなりました"},
        {"003", "理由：アクセスに失敗しました"},
        {"004", "理由：パラメタが不正です"},
        {"005", "理由：IPATサイトにアクセスできませんでした。有効な時刻かどうかをご確認下さい。"},
        {"011", "理由：ログインに失敗しました。アカウントをご確認いただくか、再試行して下さい。"},
        {"803", "理由：購入限度額を超過しました。購入限度額をご確認下さい。"},
        {"804", "理由：投票ベット数の上限を超過しました。残ベット数をご確認下さい。"},
        {"805", "理由：全件が締切でした。"},
        {"891", "理由：締切または取消により、投票は受け付けられませんでした。"},
        {"899", "理由：原因を特定できないエラーでお申し込みの投票は受け付けられませんでした。\r\n"
                "これまでの投票内容を必ずＩＰＡＴ照会メニューまたはＰＡＴサービスセンターにてご確認ください。"},
        {"900", "理由：エラー全般（原因が特定できません）"},
        {"901", "理由：キャンセルされました"},
        {"999", "理由：予期せぬエラーが発生しました"},
    };
    // A reason line is always present, either from the table or as 不明 with the three digits.
    std::string reason = "理由：不明(" + rrr + ")";
    for (const auto& [key, text] : reasons)
        if (rrr == key) reason = text;

    std::string out = "IPAT連携エラー詳細";
    // Non-empty parts are joined with CR LF after the heading, in the order screen, process,
    // reason.
    for (const std::string* part : {&screen, &process, &reason})
        if (!part->empty()) out += "\r\n" + *part;
    return out;
}

} // namespace betgate
