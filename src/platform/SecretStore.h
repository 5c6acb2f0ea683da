#pragma once
// Storage of secret values (vendor passwords, IPAT account values holding PINs). The real backend
// is the OS keychain; when it fails the values live for this session only and the user is told
// once. A secret is never written to disk in clear here and never logged.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace varnello {

enum class SecretStatus { Ok, NotFound, Error };

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual SecretStatus Read(const std::string& name, std::string& value) = 0;
    virtual SecretStatus Write(const std::string& name, const std::string& value) = 0;
    virtual SecretStatus Remove(const std::string& name) = 0;
};

// Values in memory (tests, and the session-only fallback).
class MemorySecretStore : public SecretStore {
public:
    SecretStatus Read(const std::string& name, std::string& value) override;
    SecretStatus Write(const std::string& name, const std::string& value) override;
    SecretStatus Remove(const std::string& name) override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

// Uses the backend until it reports an error other than "not found"; from then on every value
// lives in memory for the rest of the session, and notice() is called once so the user learns
// that secrets are not being kept.
class SessionFallbackSecretStore : public SecretStore {
public:
    SessionFallbackSecretStore(std::unique_ptr<SecretStore> backend, std::function<void()> notice);
    SecretStatus Read(const std::string& name, std::string& value) override;
    SecretStatus Write(const std::string& name, const std::string& value) override;
    SecretStatus Remove(const std::string& name) override;
    bool FellBack() const { return m_fellBack; }

private:
    void FallBack();
    std::unique_ptr<SecretStore> m_backend;
    std::function<void()> m_notice;
    MemorySecretStore m_session;
    bool m_fellBack = false;
};

// The notice text shown once when the keychain cannot be used.
extern const char* const kSecretFallbackNotice;

} // namespace varnello
