#pragma once
// The activity log: one CP932 file a day, "logs/Log<yyyymmdd>.txt", holding the start and end of
// the program, the opening of screens and imports, and the error reports of the data layers.
// Every entry is appended to the file and flushed as it is made (a second start on the same day
// continues the file; a crash loses no entry). Texts are UTF-8 here.
#include "platform/DateTime.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnello {

class Prompter;

class TErrorLog {
public:
    // logsDir: the program's "logs" folder. The day of the file is fixed now. The prompter (not
    // owned, may be null) shows the error boxes of ReportError.
    TErrorLog(std::filesystem::path logsDir, Prompter* prompter);

    // "<yyyy/MM/dd h:mm:ss> <text>"
    void Add(const std::string& text);
    // "<moment> [<source>] <text>"
    void AddTagged(const std::string& source, const std::string& text);
    // The four-line error entry; shown in an error box first when ShowDialog is on.
    void ReportError(int code, const std::string& process, const std::string& detail, const std::string& content);
    // The same without the error box.
    void LogError(int code, const std::string& process, const std::string& detail, const std::string& content);
    void SetShowDialog(bool show) { m_showDialog = show; }
    bool ShowDialog() const { return m_showDialog; }
    bool ErrorOccurred() const { return m_errorOccurred; }

    // The lines of the day's file: those found at start, then every entry of this run.
    const std::vector<std::string>& Lines() const { return m_lines; }
    const std::filesystem::path& Path() const { return m_path; }
    // False once an entry could not be written to the file (it is still kept in Lines()).
    bool WriteFailed() const { return m_writeFailed; }

    static std::string ErrorText(int code, const std::string& process, const std::string& detail,
                                 const std::string& content);

private:
    void Append(const std::string& text);
    std::filesystem::path m_path;
    Prompter* m_prompter;
    std::vector<std::string> m_lines;
    bool m_showDialog = true;
    bool m_errorOccurred = false;
    bool m_writeFailed = false;
};

} // namespace varnello
