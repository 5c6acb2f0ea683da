/*
 * Keeps the day's activity log: the constructor loads the lines already in the dated file, and
 * every entry passes through Append, which keeps it in memory and appends it to the file in CP932.
 * ReportError and LogError build the four-line text with ErrorText and set the error flag.
 */
#include "frame/TErrorLog.h"

#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"

namespace varnello {

TErrorLog::TErrorLog(std::filesystem::path logsDir, Prompter* prompter)
    : m_path(logsDir / ("Log" + Now().date.Ymd() + ".txt")), m_prompter(prompter) {
    // With no readable file, the log starts with no lines.
    if (auto existing = ReadFileBytes(m_path)) m_lines = SplitLines(Cp932ToUtf8(*existing));
}

void TErrorLog::Append(const std::string& text) {
    const std::string entry = FormatDefaultDateTime(Now()) + " " + text;
    // Multi-line entries, such as ErrorText's, are split so Lines() matches the file's lines.
    for (auto& line : SplitLines(entry))
        m_lines.push_back(std::move(line));
    std::string err;
    if (!AppendFileFlushed(m_path, Utf8ToCp932(entry + "\r\n"), &err) && !m_writeFailed) {
        // Told once: the entries stay in memory, the program goes on.
        m_writeFailed = true;
        if (m_prompter) m_prompter->Error("ログファイルに書き込めません。\n" + err);
    }
}

void TErrorLog::Add(const std::string& text) {
    Append(text);
}

void TErrorLog::AddTagged(const std::string& source, const std::string& text) {
    Append("[" + source + "] " + text);
}

std::string TErrorLog::ErrorText(int code, const std::string& process, const std::string& detail,
                                 const std::string& content) {
    return "エラー : " + std::to_string(code) + "\r\n処理 : " + process + "\r\n内容 : " + content +
           "\r\n詳細 : " + detail;
}

void TErrorLog::ReportError(int code, const std::string& process, const std::string& detail,
                            const std::string& content) {
    const std::string text = ErrorText(code, process, detail, content);
    // The box is shown before the entry is written.
    if (m_showDialog && m_prompter) m_prompter->Error(text);
    Append(text);
    m_errorOccurred = true;
}

void TErrorLog::LogError(int code, const std::string& process, const std::string& detail, const std::string& content) {
    Append(ErrorText(code, process, detail, content));
    m_errorOccurred = true;
}

} // namespace varnello
