#pragma once
// The configuration of the data folder for CLI commands: Varnello.ini loaded through TConfig and,
// when asked for, the per-user key with its secrets in the OS keychain (session-only fallback
// with a one-line notice on standard error).
#include "CliCommands.h"
#include "frame/TConfig.h"
#include "platform/SecretStore.h"
#include "platform/UserStore.h"

#include <memory>

namespace varnello::cli {

struct CliConfig {
    // Set when no keychain could be reached: secrets then live in this process only, which for a
    // command means they are gone when it ends.
    bool secretsSessionOnly = false;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<UserStore> userStore;
    std::unique_ptr<TConfig> config;
};

// Loads Varnello.ini of ctx.dataDir; with accounts, also the vendor and IPAT accounts. Null, after
// a message on ctx.err, when the file exists but could not be read (the command then exits 1).
std::unique_ptr<CliConfig> OpenCliConfig(CliContext& ctx, bool withAccounts);

} // namespace varnello::cli
