// Writes, reads and removes a secret through the OS keychain (run by keychain_test.sh inside a
// private D-Bus session with gnome-keyring). Exit 0: all went through; 1: a step failed.
#include "frame/ui/KeychainSecretStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace varnello;

namespace {

int Fail(const char* step) {
    std::fprintf(stderr, "keychain round trip: %s failed\n", step);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A service of its own, so a developer's real keychain entries are never touched.
    KeychainSecretStore store("VarnelloTest-" + std::to_string(getpid()));
    const std::string name = "IPATCODE1";
    const std::string value = "1,\"メイン 口座\",A1234567,12345678,1234,5678";
    std::string read;
    if (store.Read(name, read) != SecretStatus::NotFound) return Fail("reading a missing entry");
    if (store.Write(name, value) != SecretStatus::Ok) return Fail("write");
    if (store.Read(name, read) != SecretStatus::Ok || read != value) return Fail("read back");
    if (store.Write(name, "0,x,,,,") != SecretStatus::Ok) return Fail("overwrite");
    if (store.Read(name, read) != SecretStatus::Ok || read != "0,x,,,,") return Fail("read of the new value");
    if (store.Remove(name) != SecretStatus::Ok) return Fail("remove");
    if (store.Read(name, read) != SecretStatus::NotFound) return Fail("read after remove");
    std::puts("keychain round trip: write, read, overwrite and remove passed");
    return 0;
}
