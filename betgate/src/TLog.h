#pragma once
// The library log: one per exported call, kept in memory (UTF-8 lines) and written to a file in
// its folder when the call ends badly and after account queries. Files are CP932 with CR LF.
// Error lines are also shown to the user unless the call runs in automatic mode.
#include <filesystem>
#include <string>
#include <vector>

namespace betgate {

class UserInterface;

class TLog {
public:
    // CreateObject: ShowDlg is on unless autoMode is 1. ui may be null (nothing is shown).
    TLog(std::filesystem::path logDir, int autoMode, UserInterface* ui);

    void AddLog(const std::string& text);
    void AddErrorLog(const std::string& text);
    // Writes every line to "IpatLog_yyyymmdd_hhnnss.log" in LogDir, creating the folder. A log saved
    // again rewrites its own file; a log of another call saved in the same second gets a file
    // beside it ("_2", "_3"...). False when the file could not be written.
    bool SaveLog();

    const std::vector<std::string>& LogList() const { return m_lines; }
    const std::filesystem::path& LogDir() const { return m_dir; }
    const std::filesystem::path& SavedFile() const { return m_file; }
    bool ShowDlg;

private:
    std::vector<std::string> m_lines;
    std::filesystem::path m_dir;
    std::filesystem::path m_file;
    UserInterface* m_ui;
};

// The caption of a result code: "" for 0, else "IPAT連携エラー詳細" and the screen, process and
// reason lines of the code's seven digits SSPPRRR.
std::string ErrorCaption(int code);

} // namespace betgate
