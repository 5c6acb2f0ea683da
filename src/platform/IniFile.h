#pragma once
// Windows-style ini file kept in memory: "[Section]" headers and "Key=Value" lines, CP932 with
// CR LF on disk, UTF-8 through this interface. Section and key names compare case-insensitively
// (ASCII). Booleans are "1"/"0"; a missing or malformed value gives the caller's default.
//
// Every line keeps its bytes until the program changes it: comments, blank lines, unknown keys
// and values that are not valid CP932 are written back exactly as they were read, in their
// order. Names and values that would change the file's structure (a line end anywhere; "=", "[",
// "]" or ";" in a name) or that CP932 cannot hold are refused, so one value can never become
// other settings. A file that exists but could not be read is never saved over.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace varnello {

// An exclusive lock that the programs sharing an ini file take while they read it to change it
// and write it back (IniFile::Update): a lock file "<file>.lock" beside it, created when missing.
// The system drops the lock when its holder ends, also when it is killed. When the lock file
// cannot be made (a folder that cannot be written), the holder goes on without it.
class IniFileLock {
public:
    explicit IniFileLock(const std::filesystem::path& iniPath);
    ~IniFileLock();
    IniFileLock(const IniFileLock&) = delete;
    IniFileLock& operator=(const IniFileLock&) = delete;

private:
    int m_fd = -1;
};

class IniFile {
public:
    enum class LoadState { NotLoaded, Loaded, Missing, Unreadable };

    IniFile() = default;
    explicit IniFile(std::filesystem::path path);

    // Reads the file. True when it was read; false leaves the object empty, with State() Missing
    // for a file that does not exist, or Unreadable (LoadError() says why) for one that exists
    // but could not be read.
    bool Load();
    LoadState State() const { return m_state; }
    const std::string& LoadError() const { return m_loadError; }
    // Parses ini text (CP932 bytes).
    void Parse(std::string_view cp932Text);
    // Writes the file atomically; false (with err) on failure, and without writing anything when
    // the last Load found the file unreadable.
    bool Save(std::string* err = nullptr) const;
    // The file content as CP932 text with CR LF.
    std::string Serialize() const;

    // Changes the file at path as it is at this moment: under the file's lock (IniFileLock),
    // reads it (a missing file reads as empty), lets edit change it and writes it back when edit
    // changed anything, so every line edit leaves alone keeps what another program wrote
    // meanwhile. False with err, writing nothing, when the file exists but could not be read, or
    // when it could not be written. result (when given) receives the file as written.
    static bool Update(const std::filesystem::path& path, const std::function<void(IniFile&)>& edit,
                       std::string* err = nullptr, IniFile* result = nullptr);

    const std::filesystem::path& Path() const { return m_path; }
    // A different path forgets what the last Load found.
    void SetPath(std::filesystem::path path);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Decimal, or hexadecimal with a "$" or "0x" prefix; anything else, and any number outside
    // 64 bits, gives fallback.
    int64_t ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const;
    // Any integer other than 0 is true; a missing or non-numeric value gives fallback.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // A section or key name the file can hold: not empty, no control character, none of "=",
    // "[", "]", ";", no blank at either end, CP932-encodable UTF-8. why (when given) says what is
    // wrong.
    static bool IsValidName(std::string_view name, std::string* why = nullptr);
    // A value the file can hold: no control character but tab, CP932-encodable UTF-8.
    static bool IsValidValue(std::string_view value, std::string* why = nullptr);

    // False, changing nothing, for a name or value the checks above refuse. Writing the value a
    // key already has leaves its line untouched.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int64_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);

    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

private:
    struct Line {
        std::string raw;       // the bytes on disk (CP932), without the line end
        std::string key;       // UTF-8, trimmed; empty for a line that is not "key=value"
        std::string value;     // UTF-8, trimmed
        bool shadowed = false; // a later line of a key already seen in the section: kept, never read
    };
    // One "[name]" header and the lines up to the next header. A section written twice in the file
    // is two blocks of the same name; the first line of a key wins, as with the Windows functions.
    struct Block {
        std::string name;   // UTF-8
        std::string header; // raw header line; empty for the lines before the first header
        bool hasHeader = false;
        std::vector<Line> lines;
    };
    struct Where {
        size_t block;
        size_t line;
    };
    struct SectionIndex {
        std::string name; // as first written
        std::vector<size_t> blocks;
        std::unordered_map<std::string, Where> keys; // by folded name
    };

    const Line* Find(std::string_view section, std::string_view key) const;
    SectionIndex& SectionFor(std::string_view name);
    void AddLine(size_t block, Line line);
    void Reindex();

    std::filesystem::path m_path;
    LoadState m_state = LoadState::NotLoaded;
    std::string m_loadError;
    std::vector<Block> m_blocks;
    std::unordered_map<std::string, SectionIndex> m_index; // by folded name
};

} // namespace varnello
