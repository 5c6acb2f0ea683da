// Writes a small data folder for the end-to-end checks of varnello-cli: the product files and
// the odds tables of one JRA race (2024-03-09, 東京 11R) and one NAR race (大井 1R, win not sold).
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "support/RaceFixtures.h"

#include <cstdio>

using namespace varnello;
using namespace varnello::test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_race_fixture DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    bool ok = WriteFileAtomic(dir / "Data/itemjra.dat",
                              Utf8ToCp932("日刊コンピ指数,NKNJRA,,201604,0,\r\nAB値,ABVJRA,,201001,1,77\r\n"));
    ok = ok && WriteFileAtomic(dir / "Data/itemnan.dat", Utf8ToCp932("日刊コンピ指数(南関東),NKNNAN,,201604,0,\r\n"));
    const RaceId jra{"20240309", "05", 11};
    std::string o6 = MakeO6(jra);
    // 1>2>3 without votes
    SetField(o6, 41 + static_cast<size_t>(OrderedTripleSlot(1, 2, 3)) * 17 + 6, 7, "0000000");
    for (const char* kind : {"O1", "O2", "O3", "O4", "O5", "O6"}) {
        std::string line = std::string(kind) == "O6" ? o6 : MakeOdds(kind, jra);
        ok = ok && WriteFileAtomic(dir / "db/JRA" / kind / "2024/0309.DAT", line + "\r\n");
    }
    OddsOptions nar;
    nar.saleFlags = "177";
    nar.runners = 12;
    ok = ok && WriteFileAtomic(dir / "db/NAR/O1/2024/0309.DAT", MakeO1({"20240309", "44", 1}, nar) + "\r\n");
    return ok ? 0 : 1;
}
