/*
 * Keeps per-user string values under one ini section, loading the file again on every call so
 * nothing is cached. Plain names go to the ini file and secret names to the SecretStore. The first
 * secret write also writes a marker into the file, because a secret is only readable while the
 * file holds the section.
 */
#include "platform/UserStore.h"

#include "platform/FileIo.h"

#include <cstdlib>

namespace varnello {

namespace {
const char* const kSection = "Software\\Varnello";
}

UserStore::UserStore(std::filesystem::path file, SecretStore* secrets) : m_file(std::move(file)), m_secrets(secrets) {}

bool UserStore::IsSecretName(const std::string& name) {
    // The four fixed names plus "IPATCODE" followed by one digit from 1 to 5: "IPATCODE3" matches,
    // while "IPATCODE6" and "IPATCODE10" (ten characters) do not.
    return name == "BrantisPass" || name == "VarnelloPass" || name == "QuorvanePass" || name == "ServicePass" ||
           (name.size() == 9 && name.starts_with("IPATCODE") && name[8] >= '1' && name[8] <= '5');
}

IniFile UserStore::LoadFile(bool& readable) const {
    IniFile ini(m_file);
    readable = ini.Load();
    return ini;
}

bool UserStore::KeyExists() const {
    bool readable = false;
    IniFile ini = LoadFile(readable);
    return readable && ini.SectionExists(kSection);
}

std::optional<std::string> UserStore::ReadString(const std::string& name) const {
    bool readable = false;
    IniFile ini = LoadFile(readable);
    // A secret is reported missing when the file lacks the section, even if the SecretStore still
    // holds it.
    if (!readable || !ini.SectionExists(kSection)) return std::nullopt;
    if (IsSecretName(name)) {
        if (!m_secrets) return std::nullopt;
        std::string value;
        if (m_secrets->Read(name, value) != SecretStatus::Ok) return std::nullopt;
        return value;
    }
    if (!ini.ValueExists(kSection, name)) return std::nullopt;
    return ini.ReadString(kSection, name, "");
}

bool UserStore::WriteString(const std::string& name, const std::string& value, std::string* err) {
    bool readable = false;
    IniFile ini = LoadFile(readable);
    // A missing file is accepted and created by the save. An existing file that fails to load is
    // left alone, since saving would overwrite its other values.
    if (!readable && Exists(m_file)) {
        if (err) *err = "cannot read " + m_file.string();
        return false;
    }
    bool created = !ini.SectionExists(kSection);
    if (IsSecretName(name)) {
        // Any Write status other than Error counts as success.
        if (!m_secrets || m_secrets->Write(name, value) == SecretStatus::Error) {
            if (err) *err = "the secret store refused the value " + name;
            return false;
        }
        // The section already exists, so the ini is unchanged and is not saved again.
        if (!created) return true;
        ini.WriteString(kSection, "Created", "1");
    } else {
        ini.WriteString(kSection, name, value);
    }
    return ini.Save(err);
}

// Order: the command-line folder, then VARNELLO_HOME (both made absolute and normalized), then
// XDG_DATA_HOME, then HOME/.local/share. Empty variables are skipped, and "." is used when HOME is
// unset.
std::filesystem::path ResolveDataDir(const std::string& commandLineDir) {
    if (!commandLineDir.empty()) return std::filesystem::absolute(commandLineDir).lexically_normal();
    if (const char* home = std::getenv("VARNELLO_HOME"); home && *home)
        return std::filesystem::absolute(home).lexically_normal();
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "Varnello";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local" / "share" / "Varnello";
}

std::filesystem::path UserConfigDir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "Varnello";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "Varnello";
}

} // namespace varnello
