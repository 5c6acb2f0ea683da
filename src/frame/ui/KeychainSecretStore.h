#pragma once
// SecretStore over the OS keychain (QtKeychain, service "Varnello"). Each call waits for its job
// in a local event loop, so a QCoreApplication must exist. Any error other than "entry not found"
// is reported as SecretStatus::Error (the caller then falls back to a session-only store).
#include "platform/SecretStore.h"

#include <memory>
#include <string>

namespace varnello {

class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(std::string service = "Varnello");
    SecretStatus Read(const std::string& name, std::string& value) override;
    SecretStatus Write(const std::string& name, const std::string& value) override;
    SecretStatus Remove(const std::string& name) override;

private:
    std::string m_service;
};

// The store the program uses: the keychain with the session-only fallback; notice() is called
// once when the fallback starts.
std::unique_ptr<SecretStore> CreateProgramSecretStore(std::function<void()> notice);

} // namespace varnello
