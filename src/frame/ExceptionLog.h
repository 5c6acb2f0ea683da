#pragma once
// The exception log "error.log" and the trace log "stdout.log" in the program's "logs" folder:
// CP932 text, each entry appended and flushed at once, so a crash loses nothing written before it.
// Each entry is one line "yyyy/mm/dd hh:nn:ss.zzz:" + text (texts with line breaks go on).
#include <exception>
#include <filesystem>
#include <string>

namespace varnello {

class ExceptionLog {
public:
    // logsDir: the "logs" folder; programPath: the full path of the running program.
    ExceptionLog(std::filesystem::path logsDir, std::string programPath);

    // "\r\n MethodName：<method>\r\n MethodMsg：<msg>\r\n E.ClassName：<class>\r\n E.Message：<text>\r\n"
    bool LogException(const std::string& method, const std::string& msg, const std::string& className,
                      const std::string& message);
    bool LogException(const std::string& method, const std::string& msg, const std::exception& e);
    // An exception that reached the event loop: "\r\n Sender.ClassName：..." form.
    bool LogExceptionEvent(const std::string& senderClass, const std::string& className, const std::string& message);
    // A trace line of the download layer, followed by the log folder and the program path.
    bool WriteStdoutLog(const std::string& text);

    // Appends one stamped entry (UTF-8 text) to a log file of the folder. False when the folder or
    // file cannot be written; lastError() then says why.
    bool Append(const std::string& fileName, const std::string& text);
    const std::string& LastError() const { return m_lastError; }
    const std::filesystem::path& LogsDir() const { return m_logsDir; }

private:
    std::filesystem::path m_logsDir;
    std::string m_programPath;
    std::string m_lastError;
};

// The class name of an exception for the logs ("std::runtime_error").
std::string ExceptionClassName(const std::exception& e);

} // namespace varnello
