#pragma once
// Windows-style ini file kept in memory: "[Section]" headers and "Key=Value" lines, CP932 with
// CR LF on disk, UTF-8 through this interface. Section and key names compare case-insensitively
// (ASCII). Booleans are "1"/"0"; a missing or malformed value gives the caller's default. Keys
// and sections the program does not know survive a load and save unchanged, in their order.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::filesystem::path path);

    // Reads the file; a missing or unreadable file leaves the object empty and returns false.
    bool Load();
    // Parses ini text (CP932 bytes).
    void Parse(std::string_view cp932Text);
    // Writes the file atomically; false (with err) on failure.
    bool Save(std::string* err = nullptr) const;
    // The file content as CP932 text with CR LF.
    std::string Serialize() const;

    const std::filesystem::path& Path() const { return m_path; }
    void SetPath(std::filesystem::path path) { m_path = std::move(path); }

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Decimal, or hexadecimal with a "$" or "0x" prefix; anything else gives fallback.
    int64_t ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const;
    // Any integer other than 0 is true; a missing or non-numeric value gives fallback.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

private:
    struct Entry {
        std::string key; // empty for a line that is not "key=value" (comment), kept as raw text
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* FindSection(std::string_view name) const;
    Section& SectionFor(std::string_view name);

    std::filesystem::path m_path;
    std::vector<Section> m_sections;
};

} // namespace varnello
