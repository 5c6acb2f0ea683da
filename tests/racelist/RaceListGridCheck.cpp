// racelist_grid_check DATA_DIR SIDE(jra|nar) YYYYMMDD JSON_FILE
// Opens the race list of the day the way a user does (the race-day selection of the side, then
// "レース一覧" on the day's row), and checks that its grid shows what "varnello-cli racelist --json"
// printed for the same day (JSON_FILE): every race, rank, index, finishing position, win odds,
// payout summary, pattern column and hit. Exit 0 when they agree; each difference is printed.
#include "frame/ExceptionLog.h"
#include "frame/LinkDirs.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "frame/ui/StringGrid.h"
#include "index/TSisu.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"
#include "racelist/RaceListBuilder.h"
#include "racelist/ui/TfrmRaceIchiran.h"
#include "store/ui/TfrmSelectKaisaibi.h"

#include <QApplication>

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

using namespace varnello;

namespace {

// Counts every mismatch reported by Expect; main returns 1 when it is non-zero, so one run reports
// all differences instead of stopping at the first.
int failures = 0;

void Expect(const std::string& what, const std::string& expected, const std::string& actual) {
    if (expected == actual) return;
    ++failures;
    std::cerr << "MISMATCH " << what << ": json [" << expected << "] grid [" << actual << "]\n";
}

// JSON odds are decimals and the grid cell is built from tenths rounded half up, e.g. 3.4 gives
// 3.4*10+0.5 = 34.5, cast to 34. Null odds mean no odds, so an empty cell is expected.
std::string OddsText(const nlohmann::json& odds) {
    if (odds.is_null()) return "";
    return OddsCellText(static_cast<int32_t>(odds.get<double>() * 10 + 0.5));
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means bad usage or an unreadable JSON file. Exit code 1 means the day could not
    // be opened or the grid disagrees.
    if (argc != 5) {
        std::cerr << "usage: racelist_grid_check DATA_DIR jra|nar YYYYMMDD JSON_FILE\n";
        return 2;
    }
    // The QApplication must exist before any of the forms below are constructed.
    QApplication app(argc, argv);
    const std::filesystem::path dataDir = argv[1];
    // Any side argument other than "nar" is taken as JRA.
    const Side side = std::string(argv[2]) == "nar" ? Side::NAR : Side::JRA;
    const std::string ymd = argv[3];
    const std::optional<std::string> jsonText = ReadFileBytes(argv[4]);
    if (!jsonText) {
        std::cerr << "cannot read " << argv[4] << "\n";
        return 2;
    }
    // nlohmann's parse throws on malformed JSON, and nothing catches it here, so the program ends.
    const nlohmann::json json = nlohmann::json::parse(*jsonText);

    // Set up the configuration and kinds the way a normal start does, so the forms read the same
    // data folder and link settings.
    TConfig config(dataDir, nullptr);
    config.LoadFromIni();
    const LinkDirs links = ReadLinkDirs(config.Ini(), dataDir);
    config.JVLinkAvailable = LinkAvailable(links.jv);
    config.NVLinkAvailable = LinkAvailable(links.nv);
    SilentPrompter prompter;
    ExceptionLog exceptions(dataDir / "logs", "racelist_grid_check");
    TErrorLog log(dataDir / "logs", nullptr);
    // Turns the error log's dialog off, so the run can go on without anyone at the screen.
    log.SetShowDialog(false);
    TSisu sisu(config, nullptr);
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();

    // The race list form is created only inside the open-race-list callback. It stays null if
    // opening the row does not reach that callback, which is checked after OpenRaceListOfRow.
    std::unique_ptr<TfrmRaceIchiran> raceList;
    TfrmSelectKaisaibi select(config, sisu, prompter, nullptr);
    select.SetOpenRaceList([&](const TfrmSelectKaisaibi::ChosenDay& day) {
        raceList =
            std::make_unique<TfrmRaceIchiran>(RaceListServices{config, sisu, prompter, &log, &exceptions, nullptr});
        raceList->SetSide(day.side);
        raceList->SetRaceDayTitle(day.title);
        raceList->ShowRaceDay(day.yyyy, day.mm, day.dd);
    });
    select.SetSelectionSide(side);
    // Grid row 0 is the header, so day i of the selection is on row i+1. If several days match,
    // the last one wins.
    int row = -1;
    for (size_t i = 0; i < select.Days().size(); ++i)
        if (select.Days()[i].date.Ymd() == ymd) row = static_cast<int>(i) + 1;
    if (row < 0) {
        std::cerr << "the race-day selection does not list " << ymd << "\n";
        return 1;
    }
    // Goes through the same path as the user's "レース一覧" on that row, which runs the callback above.
    select.OpenRaceListOfRow(row);
    if (!raceList) {
        std::cerr << "the race list did not open\n";
        return 1;
    }

    StringGrid* g = raceList->Grid();
    const nlohmann::json& races = json.at("races");
    Expect("kind", json.at("kind").get<std::string>(), raceList->Result().kindCode);
    // After the header, each race takes three rows: the race row, the win odds row and the payout
    // row. Two races give 1+3*2 = 7 rows.
    Expect("grid rows", std::to_string(1 + 3 * races.size()), std::to_string(g->RowCount()));
    // The loop stops at the grid's row count, so a short grid is never read past its end. The
    // row-count difference is already recorded above.
    for (size_t i = 0; i < races.size() && static_cast<int>(1 + 3 * i) < g->RowCount(); ++i) {
        const nlohmann::json& race = races[i];
        const int raceRow = 1 + 3 * static_cast<int>(i), oddsRow = raceRow + 1, payRow = raceRow + 2;
        auto cell = [&](int col, int r) { return g->Cell(col, r).toStdString(); };
        const std::string tag = "race " + std::to_string(i + 1);
        Expect(tag + " course", race.at("course").get<std::string>(), cell(kColKeyCourse, raceRow));
        Expect(tag + " number", std::to_string(race.at("race").get<int>()), cell(kColKeyRace, raceRow));
        Expect(tag + " start", StartTimeText(race.at("start").get<std::string>()), cell(kColStart, raceRow));
        Expect(tag + " runners", std::to_string(race.at("runners").get<int>()), cell(kColRunners, raceRow));
        const nlohmann::json& ranks = race.at("ranks");
        // Rank columns beyond the JSON's ranks must be empty, e.g. ranks 7 and up for a six-runner
        // race.
        for (int r = 0; r < kRaceListRanks; ++r) {
            const std::string rt = tag + " rank " + std::to_string(r + 1);
            if (r >= static_cast<int>(ranks.size())) {
                Expect(rt + " empty", "", cell(kColRank1 + r, raceRow));
                continue;
            }
            const nlohmann::json& k = ranks[static_cast<size_t>(r)];
            Expect(rt + " cell", RankCellHtml(k.at("horse").get<int>(), k.at("index").get<int>()),
                   cell(kColRank1 + r, raceRow));
            Expect(rt + " horse", std::to_string(k.at("horse").get<int>()), cell(kColHorse1 + r, raceRow));
            Expect(rt + " finish", std::to_string(k.at("finish").get<int>()), cell(kColFinish1 + r, raceRow));
            // Win odds sit under each rank, in the same rank column of the odds row.
            Expect(rt + " odds", OddsText(k.at("winOdds")), cell(kColRank1 + r, oddsRow));
        }
        // The payout summary is expected in the course column of the payout row.
        Expect(tag + " payout", race.at("payoutText").get<std::string>(), cell(kColCourse, payRow));
        // Every matched pattern shows in a pattern column of the row under its column label; a hit
        // appears in the payout row's cell of that column.
        for (const nlohmann::json& p : race.at("patterns")) {
            const std::string label = p.at("column").get<std::string>();
            int col = -1;
            // Every column from kColPattern1 on is searched for the label; the last match is used.
            for (int c = kColPattern1; c < g->ColCount(); ++c)
                if (cell(c, raceRow) == label) col = c;
            // When no column has the label, the cell side is "(none)", which always records a
            // mismatch.
            Expect(tag + " pattern column of " + p.at("name").get<std::string>(), label,
                   col < 0 ? std::string("(none)") : cell(col, raceRow));
            // With no matching column, or a null hitPayout, there is no hit to check.
            if (col < 0 || p.at("hitPayout").is_null()) continue;
            const int64_t hit = p.at("hitPayout").get<int64_t>();
            // A substring test, since the cell may hold more than the one amount. Payouts of zero
            // or less are not checked.
            if (hit > 0 && cell(col, payRow).find(std::to_string(hit) + "円") == std::string::npos)
                Expect(tag + " hit of " + p.at("name").get<std::string>(), std::to_string(hit) + "円",
                       cell(col, payRow));
        }
    }
    if (failures == 0) std::cout << "grid agrees with the JSON: " << races.size() << " races\n";
    return failures == 0 ? 0 : 1;
}
