/*
 * Keeps a Windows-style ini file in memory as blocks of raw CP932 lines, each block being a header
 * plus the lines up to the next header, with a case-folded index from each section to its blocks
 * and from each key to the position of its first line. Load reads the bytes, and Parse splits them
 * into blocks and fills the index. Reads go through Find on that index. Writes either rewrite one
 * line's raw bytes in place or append a line through SectionFor and AddLine. Deletions erase lines
 * or blocks and then call Reindex, because erasing shifts every stored position. Serialize joins
 * the raw bytes with CR LF, so untouched lines come back byte for byte, and Update runs load, edit
 * and save under an IniFileLock.
 */
#include "platform/IniFile.h"

#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace varnello {

namespace {

// ASCII letters folded to lower case; other bytes compare as they are.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only spaces and tabs count as blanks, and the result is a view into s, so s must outlive it.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The UTF-8 of a CP932 line; ASCII needs no conversion.
std::string Decode(std::string_view raw) {
    return IsAscii(raw) ? std::string(raw) : Cp932ToUtf8(raw);
}

std::string Encode(std::string_view utf8) {
    return IsAscii(utf8) ? std::string(utf8) : Utf8ToCp932(utf8);
}

// Runs a trial conversion and discards its output; only whether ConvertText succeeded matters.
bool Encodable(std::string_view utf8) {
    if (IsAscii(utf8)) return true;
    std::string out;
    return ConvertText(utf8, "UTF-8", "CP932", out);
}

// Fills why when it is given and always returns false, so a check can report its reason and fail
// in one return.
bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

} // namespace

// With O_NOFOLLOW, a symbolic link at the lock path makes open fail. On any failure m_fd stays
// negative and the holder goes on without a lock.
IniFileLock::IniFileLock(const std::filesystem::path& iniPath) {
    std::filesystem::path lockPath = iniPath;
    lockPath += ".lock";
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0) return;
    // flock waits until the lock is free. A signal that interrupts the wait (EINTR) only restarts
    // it; any other failure gives up the lock file.
    while (::flock(m_fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
}

// Closing the descriptor is what releases the flock.
IniFileLock::~IniFileLock() {
    if (m_fd >= 0) ::close(m_fd);
}

bool IniFile::Update(const std::filesystem::path& path, const std::function<void(IniFile&)>& edit, std::string* err,
                     IniFile* result) {
    // The lock is held from before Load until after Save, so no other holder of the lock can write
    // between this read and this write.
    const IniFileLock lock(path);
    IniFile ini(path);
    // A Missing file passes this check and is edited as an empty file; only Unreadable stops here.
    if (!ini.Load() && ini.State() == LoadState::Unreadable) {
        if (err) *err = "not saved over a file that could not be read: " + ini.LoadError();
        return false;
    }
    const std::string before = ini.Serialize();
    const bool existed = ini.State() == LoadState::Loaded;
    edit(ini);
    // A missing file is written even when edit changed nothing, so it exists afterwards. An
    // existing file is written only when its serialized text differs.
    if ((!existed || ini.Serialize() != before) && !ini.Save(err)) return false;
    if (result) *result = std::move(ini);
    return true;
}

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

void IniFile::SetPath(std::filesystem::path path) {
    // Keeping the same path keeps the state, so a file that was found Unreadable stays protected
    // from Save.
    if (path == m_path) return;
    m_path = std::move(path);
    m_state = LoadState::NotLoaded;
    m_loadError.clear();
}

bool IniFile::Load() {
    m_blocks.clear();
    m_index.clear();
    m_loadError.clear();
    std::string err;
    auto data = ReadFileBytes(m_path, &err);
    if (!data) {
        // Getting no data and an empty error text counts as Missing; any error text counts as
        // Unreadable.
        m_state = err.empty() ? LoadState::Missing : LoadState::Unreadable;
        m_loadError = err;
        return false;
    }
    Parse(*data);
    m_state = LoadState::Loaded;
    return true;
}

void IniFile::Parse(std::string_view cp932Text) {
    m_blocks.clear();
    m_index.clear();
    for (std::string& raw : SplitLines(cp932Text)) {
        const std::string utf8 = Decode(raw);
        const std::string_view line = Trim(utf8);
        if (!line.empty() && line.front() == '[') {
            const size_t close = line.find(']');
            // The name is the trimmed text between "[" and the first "]", or up to the line end
            // when there is no "]". For example, "[ Main ] ;x" gives "Main", and the text after
            // "]" is ignored.
            const std::string name(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            m_blocks.push_back({name, std::move(raw), true, {}});
            // A repeated header adds another block to the same index entry, and the entry keeps
            // the spelling first seen.
            SectionIndex& s = m_index[Fold(name)];
            if (s.blocks.empty()) s.name = name;
            s.blocks.push_back(m_blocks.size() - 1);
            continue;
        }
        // Lines before the first header go into a headerless block named "", so their keys read as
        // section "".
        if (m_blocks.empty()) {
            m_blocks.push_back({"", "", false, {}});
            m_index[""].blocks.push_back(0);
        }
        Block& block = m_blocks.back();
        const size_t eq = line.find('=');
        // Blank lines, comments, lines without "=" and lines such as "=x" are kept with an empty
        // key and never enter the index.
        if (line.empty() || line.front() == ';' || eq == std::string_view::npos || eq == 0) {
            block.lines.push_back({std::move(raw), "", "", false});
            continue;
        }
        // The split is at the first "=": "a = b=c" gives key "a" and value "b=c".
        Line entry{std::move(raw), std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))),
                   false};
        SectionIndex& s = m_index[Fold(block.name)];
        // The line index is the place this line takes once it is pushed below.
        const Where where{m_blocks.size() - 1, block.lines.size()};
        // The first occurrence of a key wins, as with the Windows profile functions.
        entry.shadowed = !s.keys.emplace(Fold(entry.key), where).second;
        block.lines.push_back(std::move(entry));
    }
}

// Every line gets CR LF, the last one too, and a headerless block writes no header line.
std::string IniFile::Serialize() const {
    std::string out;
    for (const Block& b : m_blocks) {
        if (b.hasHeader) out.append(b.header).append("\r\n");
        for (const Line& l : b.lines)
            out.append(l.raw).append("\r\n");
    }
    return out;
}

bool IniFile::Save(std::string* err) const {
    if (m_state == LoadState::Unreadable) {
        if (err) *err = "not saved over a file that could not be read: " + m_loadError;
        return false;
    }
    return WriteFileAtomic(m_path, Serialize(), err);
}

// Index entries point at the first line of a key, so a shadowed duplicate is never returned.
const IniFile::Line* IniFile::Find(std::string_view section, std::string_view key) const {
    const auto s = m_index.find(Fold(section));
    if (s == m_index.end()) return nullptr;
    const auto k = s->second.keys.find(Fold(key));
    if (k == s->second.keys.end()) return nullptr;
    return &m_blocks[k->second.block].lines[k->second.line];
}

IniFile::SectionIndex& IniFile::SectionFor(std::string_view name) {
    SectionIndex& s = m_index[Fold(name)];
    // An existing section is returned unchanged; WriteString then adds new keys to its first
    // block.
    if (!s.blocks.empty()) return s;
    s.name = std::string(name);
    // A new section starts after a blank line and ends with one.
    if (!m_blocks.empty()) {
        Block& last = m_blocks.back();
        // This is the last line of the last block, or its header when the block has no lines. A
        // blank line is added only when that line is not already blank.
        const std::string& lastRaw = last.lines.empty() ? last.header : last.lines.back().raw;
        if (!Trim(lastRaw).empty()) last.lines.push_back({});
    }
    // Adding section B after "[A]" and "x=1" gives "[A]", "x=1", "", "[B]", "".
    Block block{std::string(name), "[" + Encode(name) + "]", true, {}};
    block.lines.push_back({});
    m_blocks.push_back(std::move(block));
    s.blocks.push_back(m_blocks.size() - 1);
    return s;
}

void IniFile::AddLine(size_t block, Line line) {
    // After the last line that is not blank, so the blank lines that part sections stay last;
    // only blank lines move, and no key changes its place.
    std::vector<Line>& lines = m_blocks[block].lines;
    // For example, lines "a=1", "", "" give at 1, and the new line then sits between "a=1" and the
    // blank lines. Only blank lines shift, and blank lines have no index entries, so no stored
    // position goes stale.
    size_t at = lines.size();
    while (at > 0 && Trim(lines[at - 1].raw).empty())
        --at;
    SectionIndex& s = m_index[Fold(m_blocks[block].name)];
    s.keys[Fold(line.key)] = Where{block, at};
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

// Rebuilds every position and shadowed flag from the blocks, which is needed after an erase shifts
// block or line numbers.
void IniFile::Reindex() {
    m_index.clear();
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        SectionIndex& s = m_index[Fold(m_blocks[b].name)];
        if (s.blocks.empty()) s.name = m_blocks[b].name;
        s.blocks.push_back(b);
        for (size_t i = 0; i < m_blocks[b].lines.size(); ++i) {
            Line& l = m_blocks[b].lines[i];
            if (!l.key.empty()) l.shadowed = !s.keys.emplace(Fold(l.key), Where{b, i}).second;
        }
    }
}

bool IniFile::SectionExists(std::string_view section) const {
    return m_index.contains(Fold(section));
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        // Parse, SectionFor and Reindex index every block, so at always finds its entry. A section
        // is listed once, at its first block, with its first spelling.
        const SectionIndex& s = m_index.at(Fold(m_blocks[b].name));
        if (s.blocks.front() == b) out.push_back(s.name);
    }
    return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> out;
    const auto s = m_index.find(Fold(section));
    if (s == m_index.end()) return out;
    // Keys of every block of the section come back in file order, with shadowed duplicates left
    // out.
    for (size_t b : s->second.blocks)
        for (const Line& l : m_blocks[b].lines)
            if (!l.key.empty() && !l.shadowed) out.push_back(l.key);
    return out;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
    const Line* l = Find(section, key);
    return l ? l->value : std::string(fallback);
}

int64_t IniFile::ReadInteger(std::string_view section, std::string_view key, int64_t fallback) const {
    const Line* l = Find(section, key);
    if (!l) return fallback;
    const std::string_view t = Trim(l->value);
    // No sign is accepted, and empty digits or any character that is not a hex digit give
    // fallback. The bound check rejects r whenever r*16+d would pass the int64 maximum. For
    // example, "$FF" gives 255 and "0x" gives fallback.
    auto hex = [&](std::string_view digits) -> int64_t {
        if (digits.empty()) return fallback;
        int64_t r = 0;
        for (char c : digits) {
            const int d = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
            if (d < 0 || r > (std::numeric_limits<int64_t>::max() - d) / 16) return fallback;
            r = r * 16 + d;
        }
        return r;
    };
    if (t.starts_with("$")) return hex(t.substr(1));
    if (t.starts_with("0x") || t.starts_with("0X")) return hex(t.substr(2));
    return ToIntDef(t, fallback);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // The fallback goes in as 1 or 0, so a missing or unparsable value returns it unchanged, and a
    // value such as "2" reads as true.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool IniFile::IsValidName(std::string_view name, std::string* why) {
    // Each refused character would be read as a header, separator, comment or line end on the next
    // Parse.
    if (name.empty()) return Refuse(why, "a name cannot be empty");
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return Refuse(why, "a name cannot hold a line end or control character");
        if (c == '=' || c == '[' || c == ']' || c == ';')
            return Refuse(why, "a name cannot hold \"=\", \"[\", \"]\" or \";\"");
    }
    // Blanks at either end would be trimmed away on reading, and the name would then no longer
    // match.
    if (Trim(name).size() != name.size()) return Refuse(why, "a name cannot begin or end with a blank");
    if (!Encodable(name)) return Refuse(why, "the name has characters the settings file (CP932) cannot hold");
    return true;
}

bool IniFile::IsValidValue(std::string_view value, std::string* why) {
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F)
            return Refuse(why, "a value cannot hold a line end or control character");
    }
    if (!Encodable(value)) return Refuse(why, "the value has characters the settings file (CP932) cannot hold");
    return true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const auto s = m_index.find(Fold(section));
    if (s != m_index.end()) {
        const auto k = s->second.keys.find(Fold(key));
        if (k != s->second.keys.end()) {
            Line& l = m_blocks[k->second.block].lines[k->second.line];
            // An unchanged value returns before any check, so a line whose bytes are not valid
            // CP932 stays as it is.
            if (l.value == value) return true;
            if (!IsValidValue(value)) return false;
            l.value = std::string(value);
            // The key keeps its bytes and place; "=" is never part of a double-byte character.
            l.raw = l.raw.substr(0, l.raw.find('=') + 1) + Encode(value);
            return true;
        }
    }
    // Names are checked only here, because a key that is already found has a name the file holds.
    if (!IsValidName(section) || !IsValidName(key) || !IsValidValue(value)) return false;
    SectionIndex& target = SectionFor(section);
    AddLine(target.blocks.front(), {Encode(key) + "=" + Encode(value), std::string(key), std::string(value), false});
    return true;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
    // std::to_string writes plain decimal, which ReadInteger reads back.
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    const auto s = m_index.find(Fold(section));
    if (s == m_index.end()) return;
    const std::string folded = Fold(key);
    // Every line of the key in every block goes, shadowed duplicates included, so no older line
    // can take over as the first.
    for (size_t b : s->second.blocks)
        std::erase_if(m_blocks[b].lines, [&](const Line& l) { return !l.key.empty() && Fold(l.key) == folded; });
    Reindex();
}

void IniFile::EraseSection(std::string_view section) {
    const std::string folded = Fold(section);
    // Removes every block of that name, with its comments and blank lines; section "" removes the
    // lines before the first header.
    std::erase_if(m_blocks, [&](const Block& b) { return Fold(b.name) == folded; });
    Reindex();
}

} // namespace varnello
