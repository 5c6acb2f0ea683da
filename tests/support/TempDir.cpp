/*
 * Creates a uniquely named folder under the system temp folder and removes it with its contents on
 * destruction; the free helpers write and read whole files as raw bytes.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace varnello::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "varnello-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX inside the buffer, which is why it gets the string's writable
    // data and the path is taken afterwards.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are added back first so that a test that made the folder read-only does
    // not block removal; filesystem errors go to ec and are ignored.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace varnello::test
