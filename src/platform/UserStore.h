#pragma once
// The program's per-user key ("Software\Varnello"): string values by name. Plain values are kept
// in an ini file in the user's configuration folder; the secret ones (passwords and the IPAT
// account values) go to a SecretStore and never touch that file. The key "exists" once anything
// has been written to it.
#include "platform/IniFile.h"
#include "platform/SecretStore.h"

#include <filesystem>
#include <optional>
#include <string>

namespace varnello {

class UserStore {
public:
    // file: the plain-values file (e.g. $XDG_CONFIG_HOME/Varnello/registry.ini); secrets: the
    // secret store (not owned, may be null: secret values then read empty and cannot be written).
    UserStore(std::filesystem::path file, SecretStore* secrets);

    // Whether the key exists (the file holds the key's section). An unreadable file counts as a
    // missing key.
    bool KeyExists() const;
    // The value, or nullopt when the key or the value is missing.
    std::optional<std::string> ReadString(const std::string& name) const;
    // Creates the key when missing and writes the value. False (with err) when it failed.
    bool WriteString(const std::string& name, const std::string& value, std::string* err = nullptr);

    static bool IsSecretName(const std::string& name);
    const std::filesystem::path& File() const { return m_file; }

private:
    IniFile LoadFile(bool& readable) const;
    std::filesystem::path m_file;
    SecretStore* m_secrets;
};

// Folders of the program: the data folder (--data-dir, else $VARNELLO_HOME, else
// $XDG_DATA_HOME/Varnello) and the user's configuration folder ($XDG_CONFIG_HOME/Varnello).
std::filesystem::path ResolveDataDir(const std::string& commandLineDir);
std::filesystem::path UserConfigDir();

} // namespace varnello
