// A picture of the bulk voting screen on a demo folder: the race list of one race day hands its
// bets over, the odds condition extracts, 10,000 yen are allocated for an even return, and the
// screen is saved:
//   tohyo_screen_shot DEMO_DIR YYYYMMDD OUT.png
// For looking at the screen under a virtual display (xvfb-run -a tohyo_screen_shot ...).
#include "betting/ui/TfraChushutsuJoken.h"
#include "betting/ui/TfrmTohyo.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "racelist/RaceListBuilder.h"
#include "racelist/ui/TfrmRaceIchiran.h"
#include "support/ScriptedPrompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cstdio>
#include <string>

using namespace varnello;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4 || std::string(argv[2]).size() != 8) {
        std::fprintf(stderr, "usage: %s DEMO_DIR YYYYMMDD OUT.png\n", argv[0]);
        return 2;
    }
    const std::string day = argv[2];
    TConfig config(argv[1], nullptr);
    config.LoadFromIni();
    test::ScriptedPrompter prompter;
    TSisu sisu(config, &prompter);
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    TohyoHandOff handOff;
    {
        TfrmRaceIchiran list(RaceListServices{config, sisu, prompter, nullptr, nullptr, nullptr});
        list.SetTohyoSender([&handOff](Side, const TohyoHandOff& h) { handOff = h; });
        list.SetSide(Side::JRA);
        list.ShowRaceDay(day.substr(0, 4), day.substr(4, 2), day.substr(6, 2));
        list.SendKaime({kAllPatternsEntry});
    }
    if (handOff.rows.empty()) {
        std::fprintf(stderr, "no bets on %s in %s\n", day.c_str(), argv[1]);
        return 1;
    }
    TohyoScreenContext c;
    c.config = &config;
    c.prompter = &prompter;
    TfrmTohyo screen(c);
    screen.ReceiveHandOff(Side::JRA, handOff);
    screen.Frame()->SetOdds(QStringLiteral("3.0"), QStringLiteral("30.0"), true);
    screen.KaimeChushutsu();
    screen.radKintoHaraimodoshi->setChecked(true);
    screen.edtTotalKingaku->setText(QStringLiteral("10000"));
    screen.Haibun();
    screen.resize(1500, 900);
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen)) return 1;
    QTest::qWait(300);
    if (!screen.grab().save(QString::fromUtf8(argv[3]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
