#include "platform/IniFile.h"

#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"

#include <algorithm>

namespace varnello {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80 && y < 0x80) {
            if (std::tolower(x) != std::tolower(y)) return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

} // namespace

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool IniFile::Load() {
    m_sections.clear();
    auto data = ReadFileBytes(m_path);
    if (!data) return false;
    Parse(*data);
    return true;
}

void IniFile::Parse(std::string_view cp932Text) {
    m_sections.clear();
    std::string utf8 = Cp932ToUtf8(cp932Text);
    Section* current = nullptr;
    for (const std::string& raw : SplitLines(utf8)) {
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            std::string name(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            current = &SectionFor(name);
            continue;
        }
        if (!current) current = &SectionFor("");
        size_t eq = line.find('=');
        if (line.front() == ';' || eq == std::string_view::npos || eq == 0) {
            current->entries.push_back({"", std::string(line)});
            continue;
        }
        std::string key(Trim(line.substr(0, eq)));
        std::string value(Trim(line.substr(eq + 1)));
        bool replaced = false;
        for (auto& e : current->entries) {
            if (!e.key.empty() && EqualsNoCase(e.key, key)) {
                // The first occurrence wins, as with the Windows profile functions.
                replaced = true;
                break;
            }
        }
        if (!replaced) current->entries.push_back({std::move(key), std::move(value)});
    }
}

std::string IniFile::Serialize() const {
    std::vector<std::string> lines;
    for (const auto& s : m_sections) {
        if (!s.name.empty() || !lines.empty()) lines.push_back("[" + s.name + "]");
        for (const auto& e : s.entries) lines.push_back(e.key.empty() ? e.value : e.key + "=" + e.value);
        if (!s.name.empty()) lines.emplace_back();
    }
    return Utf8ToCp932(JoinLinesCrLf(lines));
}

bool IniFile::Save(std::string* err) const { return WriteFileAtomic(m_path, Serialize(), err); }

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    for (const auto& s : m_sections)
        if (EqualsNoCase(s.name, name)) return &s;
    return nullptr;
}

IniFile::Section& IniFile::SectionFor(std::string_view name) {
    for (auto& s : m_sections)
        if (EqualsNoCase(s.name, name)) return s;
    m_sections.push_back({std::string(name), {}});
    return m_sections.back();
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return false;
    return std::any_of(s->entries.begin(), s->entries.end(),
                       [&](const Entry& e) { return !e.key.empty() && EqualsNoCase(e.key, key); });
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const auto& s : m_sections) out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const auto& e : s->entries)
            if (!e.key.empty()) out.push_back(e.key);
    return out;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    if (const Section* s = FindSection(section))
        for (const auto& e : s->entries)
            if (!e.key.empty() && EqualsNoCase(e.key, key)) return e.value;
    return std::string(fallback);
}

int64_t IniFile::ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const {
    if (!ValueExists(section, key)) return fallback;
    std::string v = ReadString(section, key, "");
    std::string_view t = Trim(v);
    auto hex = [&](std::string_view digits) -> int64_t {
        if (digits.empty() || digits.size() > 16) return fallback;
        int64_t r = 0;
        for (char c : digits) {
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                                                               : -1;
            if (d < 0) return fallback;
            r = r * 16 + d;
        }
        return r;
    };
    if (t.starts_with("$")) return hex(t.substr(1));
    if (t.starts_with("0x") || t.starts_with("0X")) return hex(t.substr(2));
    return ToIntDef(t, fallback);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = SectionFor(section);
    for (auto& e : s.entries) {
        if (!e.key.empty() && EqualsNoCase(e.key, key)) {
            e.value = std::string(value);
            return;
        }
    }
    s.entries.push_back({std::string(key), std::string(value)});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    for (auto& s : m_sections)
        if (EqualsNoCase(s.name, section))
            std::erase_if(s.entries, [&](const Entry& e) { return !e.key.empty() && EqualsNoCase(e.key, key); });
}

void IniFile::EraseSection(std::string_view section) {
    std::erase_if(m_sections, [&](const Section& s) { return EqualsNoCase(s.name, section); });
}

} // namespace varnello
