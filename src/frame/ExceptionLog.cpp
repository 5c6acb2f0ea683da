/*
 * Writes stamped entries into log files of one folder. Each logger formats its fields into a
 * multi-line text and hands it to Append. Append adds the current stamp in front and CRLF at the
 * end, converts the text from UTF-8 to CP932, and appends it with a flush, passing m_lastError
 * along for failures. ExceptionClassName supplies readable type names for those entries.
 */
#include "frame/ExceptionLog.h"

#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace varnello {

ExceptionLog::ExceptionLog(std::filesystem::path logsDir, std::string programPath)
    : m_logsDir(std::move(logsDir)), m_programPath(std::move(programPath)) {}

bool ExceptionLog::Append(const std::string& fileName, const std::string& text) {
    // The formatted texts start with their own CRLF, so an entry's first line holds only the stamp
    // and the colon.
    const std::string line = FormatLogStamp(Now()) + ":" + text + "\r\n";
    return AppendFileFlushed(m_logsDir / fileName, Utf8ToCp932(line), &m_lastError);
}

bool ExceptionLog::LogException(const std::string& method, const std::string& msg, const std::string& className,
                                const std::string& message) {
    return Append("error.log", "\r\n MethodName：" + method + "\r\n MethodMsg：" + msg + "\r\n E.ClassName：" +
                                   className + "\r\n E.Message：" + message + "\r\n");
}

bool ExceptionLog::LogException(const std::string& method, const std::string& msg, const std::exception& e) {
    return LogException(method, msg, ExceptionClassName(e), e.what());
}

bool ExceptionLog::LogExceptionEvent(const std::string& senderClass, const std::string& className,
                                     const std::string& message) {
    return Append("error.log", "\r\n Sender.ClassName：" + senderClass + "\r\n E.ClassName：" + className +
                                   "\r\n E.Message：" + message + "\r\n");
}

bool ExceptionLog::WriteStdoutLog(const std::string& text) {
    // "logDir:" follows the text directly, so a caller that wants a separate line ends its text
    // with one.
    return Append("stdout.log", text + "logDir:" + m_logsDir.string() + "\r\nExename:" + m_programPath + "\r\n");
}

// __cxa_demangle returns a malloc'd buffer, which std::free releases through the unique_ptr. If
// demangling fails, the raw typeid name is used.
std::string ExceptionClassName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

} // namespace varnello
