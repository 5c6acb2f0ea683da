// Stores an IPAT account in the user's key the way the IPAT account dialog saves its five rows:
// "IPATCODE1" to "IPATCODE5" as comma text, row 1 checked and holding the account, the other
// rows empty. The values go to the OS keychain (service "Varnello") through the program's
// UserStore on $XDG_CONFIG_HOME/Varnello/registry.ini.
//
//   store_ipat_account LABEL < codes     (codes: INET-ID, 加入者番号, 暗証番号, P-ARS番号, one a line)
//
// The codes come on standard input so they never show in a process list. Exit 0 when all five
// values were written, 1 otherwise, 2 on bad input.
#include "frame/ui/KeychainSecretStore.h"
#include "platform/CommaText.h"
#include "platform/UserStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace varnello;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_ipat_account LABEL < codes\n");
        return 2;
    }
    std::vector<std::string> codes;
    for (std::string line; codes.size() < 4 && std::getline(std::cin, line);)
        codes.push_back(line);
    if (codes.size() != 4) {
        std::fprintf(stderr, "store_ipat_account: four codes expected on standard input\n");
        return 2;
    }

    KeychainSecretStore keychain("Varnello");
    UserStore store(UserConfigDir() / "registry.ini", &keychain);
    for (int row = 1; row <= 5; ++row) {
        std::vector<std::string> items = {"0", "", "", "", "", ""};
        if (row == 1) items = {"1", argv[1], codes[0], codes[1], codes[2], codes[3]};
        std::string err;
        if (!store.WriteString("IPATCODE" + std::to_string(row), ToCommaText(items), &err)) {
            std::fprintf(stderr, "store_ipat_account: row %d: %s\n", row, err.c_str());
            return 1;
        }
    }
    return 0;
}
