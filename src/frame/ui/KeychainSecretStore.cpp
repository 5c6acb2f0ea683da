/*
 * Keychain-backed secret store: each call builds a QtKeychain job for the configured service and
 * key, runs it to completion in a nested event loop and maps its error to SecretStatus.
 */
#include "frame/ui/KeychainSecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <qt6keychain/keychain.h>

namespace varnello {

namespace {

SecretStatus StatusOf(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStatus::Ok;
    case QKeychain::EntryNotFound:
        return SecretStatus::NotFound;
    // Every other job error, including ones not listed here, counts as Error.
    default:
        return SecretStatus::Error;
    }
}

// Runs a keychain job to its end.
void RunJob(QKeychain::Job& job) {
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    // Connected before start so the finished signal ends the loop; exec blocks until then while
    // serving events.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(std::string service) : m_service(std::move(service)) {}

SecretStatus KeychainSecretStore::Read(const std::string& name, std::string& value) {
    // The nested loop needs an application object; without one nothing is attempted.
    if (!QCoreApplication::instance()) return SecretStatus::Error;
    QKeychain::ReadPasswordJob job(QString::fromStdString(m_service));
    // No insecure fallback: a keychain failure is reported as Error.
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(name));
    RunJob(job);
    SecretStatus s = StatusOf(job);
    // value is left untouched unless the read succeeded.
    if (s == SecretStatus::Ok) value = job.textData().toStdString();
    return s;
}

SecretStatus KeychainSecretStore::Write(const std::string& name, const std::string& value) {
    if (!QCoreApplication::instance()) return SecretStatus::Error;
    QKeychain::WritePasswordJob job(QString::fromStdString(m_service));
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(name));
    job.setTextData(QString::fromStdString(value));
    RunJob(job);
    return StatusOf(job);
}

SecretStatus KeychainSecretStore::Remove(const std::string& name) {
    if (!QCoreApplication::instance()) return SecretStatus::Error;
    QKeychain::DeletePasswordJob job(QString::fromStdString(m_service));
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(name));
    RunJob(job);
    return StatusOf(job);
}

std::unique_ptr<SecretStore> CreateProgramSecretStore(std::function<void()> notice) {
    return std::make_unique<SessionFallbackSecretStore>(std::make_unique<KeychainSecretStore>(), std::move(notice));
}

} // namespace varnello
