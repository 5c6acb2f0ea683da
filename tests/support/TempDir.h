#pragma once
// A fresh folder below the system temp folder, removed with everything in it at scope end.
#include <filesystem>
#include <string>

namespace varnello::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Writes bytes to a file, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// Reads a whole file ("" when missing).
std::string ReadFile(const std::filesystem::path& path);

} // namespace varnello::test
