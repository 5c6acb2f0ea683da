#pragma once
// File access with the program's safety rules: every rewrite is atomic (temp file in the same
// folder, fsync, rename), every append is flushed to disk before returning. Contents are bytes
// (CP932 for the program's text files).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

namespace fs = std::filesystem;

// Replaces path with data atomically; creates missing parent folders. On failure the old file is
// untouched, false is returned and err (when given) says why.
bool WriteFileAtomic(const fs::path& path, std::string_view data, std::string* err = nullptr);

// Appends data to path (created with its folders when missing) and flushes it to disk.
bool AppendFileFlushed(const fs::path& path, std::string_view data, std::string* err = nullptr);

// The whole file, or nullopt when it cannot be read. err (when given) says why, and stays empty
// when the file does not exist.
std::optional<std::string> ReadFileBytes(const fs::path& path, std::string* err = nullptr);

// Splits text into lines at CR LF, lone LF or lone CR; the line ends are removed. A final line
// end does not produce an empty last line.
std::vector<std::string> SplitLines(std::string_view text);

// Joins lines with CR LF, each line terminated.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

} // namespace varnello
