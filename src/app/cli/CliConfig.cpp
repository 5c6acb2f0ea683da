/*
 * Builds the CliConfig that a command works on. It always loads the data folder's ini through
 * TConfig. Only when accounts are asked for does it first start a Qt core application, then create
 * the program secret store and a UserStore on registry.ini, so that LoadFromReg can read through
 * them after the ini has loaded.
 */
#include "CliConfig.h"

#include "frame/ui/KeychainSecretStore.h"
#include "platform/SecretStore.h"
#include "platform/UserStore.h"

#include <QCoreApplication>
#include <iostream>

namespace varnello::cli {

namespace {
// The keychain's jobs need an event loop owner for the whole run.
void EnsureCoreApplication() {
    if (QCoreApplication::instance()) return;
    // These are static because QCoreApplication needs argc and argv to stay valid for its
    // lifetime, and the static app lasts until the process exits.
    static int argc = 1;
    static char name[] = "varnello-cli";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
} // namespace

std::unique_ptr<CliConfig> OpenCliConfig(CliContext& ctx, bool withAccounts) {
    auto c = std::make_unique<CliConfig>();
    if (withAccounts) {
        EnsureCoreApplication();
        std::ostream* err = &ctx.err;
        CliConfig* self = c.get();
        // The store calls this when it can only keep secrets for the session. It marks the config
        // and prints the notice once per call.
        c->secrets = CreateProgramSecretStore([err, self] {
            self->secretsSessionOnly = true;
            *err << "varnello-cli: " << kSecretFallbackNotice << "\n";
        });
        c->userStore = std::make_unique<UserStore>(UserConfigDir() / "registry.ini", c->secrets.get());
    }
    // Without accounts, userStore is still null here, so TConfig gets a null user store.
    c->config = std::make_unique<TConfig>(ctx.dataDir, c->userStore.get());
    if (!c->config->LoadFromIni()) {
        ctx.err << "varnello-cli: " << c->config->IniLoadError() << "\n";
        return nullptr;
    }
    if (withAccounts) c->config->LoadFromReg();
    return c;
}

} // namespace varnello::cli
