// varnello-cli vendor set --kind CODE --vendor 1|2|3
// varnello-cli vendor account --vendor 1|2|3|service
// The vendor of a downloadable index kind, and the vendors' accounts. An account is read from
// standard input, never from the arguments: the ID or mail address on the first line, the password
// on the second (on a terminal both are asked for, the password without echo). The checks are the
// account-entry dialog's; the password goes to the keychain.
#include "CliCommands.h"
#include "CliConfig.h"

#include "index/TSisu.h"
#include "index/VendorAccounts.h"
#include "platform/THttpEx.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <ostream>

namespace varnello::cli {
namespace {

const char* const kUsage = "usage: vendor set --kind CODE --vendor 1|2|3 | vendor account --vendor 1|2|3|service";

int RunSet(CliContext& ctx) {
    const auto code = ctx.args.Option("kind");
    const auto vendor = ctx.args.Option("vendor");
    // Only IsVendorValue values pass here. "service" is accepted only by vendor account.
    if (!code || !vendor || !IsVendorValue(*vendor)) return UsageError(ctx, kUsage);
    Side side;
    // The code must be six characters: a three-letter family followed by JRA or NAN. For example,
    // "HITNAN" gives Side::NAR and "ABVJRA" gives Side::JRA.
    if (code->size() == 6 && code->ends_with("JRA"))
        side = Side::JRA;
    else if (code->size() == 6 && code->ends_with("NAN"))
        side = Side::NAR;
    else
        return UsageError(ctx, "vendor set: " + *code + " is no downloadable kind (ABV, HIT or NKN of JRA or NAN)");
    // A code with a good side but a wrong family, such as "XYZJRA", fails only at this check.
    const std::string family = code->substr(0, 3);
    if (family != "ABV" && family != "HIT" && family != "NKN")
        return UsageError(ctx, "vendor set: " + *code + " is no downloadable kind (ABV, HIT or NKN of JRA or NAN)");

    // The configuration is opened only after all argument checks, so bad arguments never touch
    // Varnello.ini.
    auto c = OpenCliConfig(ctx, false);
    if (!c) return 1;
    TSisu sisu(*c->config, nullptr);
    sisu.SetVendorOfKind(side, *code, *vendor);
    // The vendor change lasts only if SaveToIni succeeds. On failure nothing goes to standard
    // output and the exit code is 1.
    if (!c->config->SaveToIni()) {
        ctx.err << "varnello-cli: Varnello.ini could not be written\n";
        return 1;
    }
    // The output is tab-separated: the code, the vendor value and its name.
    ctx.out << *code << "\t" << *vendor << "\t" << VendorName(*vendor) << "\n";
    return 0;
}

// Returns false at the end of input. A trailing carriage return is stripped, so lines ending in
// CRLF give the same values as lines ending in LF.
bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The password from a terminal without echo.
bool ReadSecret(std::string& secret) {
    // Echo is turned off only when standard input is a terminal and tcgetattr succeeded.
    termios old{};
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        // Only ECHO is cleared, so canonical mode stays on and the read still ends at Enter.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const bool ok = ReadLine(std::cin, secret);
    // The old settings are restored whether or not the read succeeded. The newline stands in for
    // the Enter that was not echoed.
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << "\n";
    }
    return ok;
}

int RunAccount(CliContext& ctx) {
    const auto vendor = ctx.args.Option("vendor");
    // Besides the vendor values, "service" is accepted here.
    if (!vendor || (!IsVendorValue(*vendor) && *vendor != "service")) return UsageError(ctx, kUsage);
    // Vendor "1" is prompted for an ID; the other vendors and the service are prompted for a mail
    // address.
    const bool brantis = *vendor == "1";
    // Prompts are written to standard error and only on a terminal, so piped input gets no
    // prompts.
    const bool tty = ::isatty(STDIN_FILENO);
    std::string id, password;
    if (tty) ctx.err << (brantis ? "ID: " : "メールアドレス: ") << std::flush;
    if (!ReadLine(std::cin, id))
        return UsageError(ctx, "vendor account: the ID or mail address is read from standard input");
    if (tty) ctx.err << "パスワード: " << std::flush;
    // If the password cannot be read, the ID that was already read is wiped before returning.
    if (!ReadSecret(password)) {
        WipeString(id);
        return UsageError(ctx, "vendor account: the password is read from standard input (second line)");
    }
    int code = 0;
    // CheckAccountEntry gets right-trimmed copies. A returned problem is printed and the
    // configuration is never opened.
    if (auto problem = CheckAccountEntry(*vendor, TrimRight(id), TrimRight(password))) {
        ctx.err << "varnello-cli: " << *problem << "\n";
        code = 1;
    } else {
        auto c = OpenCliConfig(ctx, true);
        if (!c) return 1;
        std::string err;
        // The service account is stored through the user store and reports an error text. A vendor
        // account is stored through StoreVendorAccount, where a nonzero result means failure.
        if (*vendor == "service") {
            if (!StoreServiceAccount(*c->config, c->userStore.get(), id, password, &err)) {
                ctx.err << "varnello-cli: IDまたはメールアドレス・パスワード保存に失敗しました。 (" << err << ")\n";
                code = 1;
            }
        } else if (StoreVendorAccount(*c->config, *vendor, id, password) != 0) {
            ctx.err << "varnello-cli: IDまたはメールアドレス・パスワード保存に失敗しました。\n";
            code = 1;
        }
        if (code == 0 && c->secretsSessionOnly) {
            // Nothing outlives this command: saying "stored" would be false.
            ctx.err << "varnello-cli: "
                       "キーチェーンが使えないため、このセッションの間だけ保持しました（保存されていません）\n";
            code = 1;
        } else if (code == 0) {
            ctx.out << "登録されました\n";
        }
    }
    // Both strings are wiped on every path that reaches this line.
    WipeString(id);
    WipeString(password);
    return code;
}

// Exactly one positional word, "set" or "account", is allowed.
int RunVendor(CliContext& ctx) {
    const std::vector<std::string> words = ctx.args.Positional();
    if (words.size() != 1) return UsageError(ctx, kUsage);
    if (words[0] == "set") return RunSet(ctx);
    if (words[0] == "account") return RunAccount(ctx);
    return UsageError(ctx, kUsage);
}

// Both subcommands share the value options kind and vendor, and the command takes no flags.
const CliCommandRegistrar
    kRegistrar({"vendor",
                "vendor set --kind CODE --vendor 1|2|3 | vendor account --vendor 1|2|3|service",
                "sets the vendor of an index kind, or stores a vendor account read from standard input",
                RunVendor,
                {"kind", "vendor"},
                {}});

} // namespace
} // namespace varnello::cli
