/*
 * Keeps secret values by name in a mutex-guarded map, and wraps a backend store so that a failing
 * backend is replaced by such a map for the rest of the session. Every call of the wrapper goes to
 * the backend until one answers Error. That call, and each one after it, goes to the session map
 * instead.
 */
#include "platform/SecretStore.h"

namespace varnello {

const char* const kSecretFallbackNotice =
    "パスワードを保存するキーチェーンが使えません。\n"
    "入力したパスワードと認証コードはこのセッションの間だけ保持され、終了すると消えます。";

SecretStatus MemorySecretStore::Read(const std::string& name, std::string& value) {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(name);
    if (it == m_values.end()) return SecretStatus::NotFound;
    value = it->second;
    return SecretStatus::Ok;
}

SecretStatus MemorySecretStore::Write(const std::string& name, const std::string& value) {
    std::lock_guard lock(m_mutex);
    m_values[name] = value;
    return SecretStatus::Ok;
}

SecretStatus MemorySecretStore::Remove(const std::string& name) {
    std::lock_guard lock(m_mutex);
    return m_values.erase(name) ? SecretStatus::Ok : SecretStatus::NotFound;
}

SessionFallbackSecretStore::SessionFallbackSecretStore(std::unique_ptr<SecretStore> backend,
                                                       std::function<void()> notice)
    : m_backend(std::move(backend)), m_notice(std::move(notice)) {
    // Without a backend the wrapper starts in memory, and the notice is never called, because
    // FallBack returns at once when the flag is already set.
    if (!m_backend) m_fellBack = true;
}

void SessionFallbackSecretStore::FallBack() {
    if (m_fellBack) return;
    m_fellBack = true;
    if (m_notice) m_notice();
}

SecretStatus SessionFallbackSecretStore::Read(const std::string& name, std::string& value) {
    if (!m_fellBack) {
        SecretStatus s = m_backend->Read(name, value);
        // NotFound is an answer, not a failure, and is passed on. Values the backend held are not
        // copied over, so after the switch a read finds only what was written to the session map
        // since.
        if (s != SecretStatus::Error) return s;
        FallBack();
    }
    return m_session.Read(name, value);
}

SecretStatus SessionFallbackSecretStore::Write(const std::string& name, const std::string& value) {
    if (!m_fellBack) {
        SecretStatus s = m_backend->Write(name, value);
        if (s != SecretStatus::Error) return s;
        FallBack();
    }
    return m_session.Write(name, value);
}

SecretStatus SessionFallbackSecretStore::Remove(const std::string& name) {
    if (!m_fellBack) {
        SecretStatus s = m_backend->Remove(name);
        if (s != SecretStatus::Error) return s;
        FallBack();
    }
    return m_session.Remove(name);
}

} // namespace varnello
