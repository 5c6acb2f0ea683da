#pragma once
// The race condition search ("レース検索"): finds past races in the index day files of one index
// kind by race, payout and index conditions. The search form's entries (texts as typed, list
// indexes, check boxes) are checked with the screen's messages, compiled into bounds, and every
// index line of the date range is filtered; the passing lines go to the race list's search mode.
//
// Reading of the entries: a date part left empty takes its default ("0000"/"00"/"00" from,
// "9999"/"99"/"99" to), and without the range box each typed part bounds both ends; race number,
// runners and racecourse are two-digit texts ("5" is "05") and a typed "0" is a value. An empty
// payout, rank or index edit leaves its bound at the default, so an empty condition restricts
// nothing.
// Texts are UTF-8 in the form (the race name is converted to CP932 for the comparison), index
// lines are CP932 bytes.
#include "index/Side.h"
#include "platform/CancelToken.h"
#include "simulation/IndexLineStore.h"
#include "simulation/RaceConditions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TSisu;

// The search form's entries.
struct RaceSearchForm {
    int tozaiIndex = 0; // cmbTozai: 0 blank, 1 中央, 2 中央(関東), 3 中央(関西), 4 中央(ローカル), 5 南関東
    int jyoIndex = 0; // cmbJyoName: 0 blank, then the list of the side (both: ten JRA, four local)
    std::string year1, month1, day1, year2, month2, day2;
    bool chkDate = false;
    std::string raceNum1, raceNum2;
    bool chkRaceNum = false;
    std::string tosu1, tosu2;
    bool chkTosu = false;
    std::string kyori1, kyori2;
    bool chkKyori = false;
    int trackIndex = 0;      // "", 芝, ダート, 障害
    int babaJyotaiIndex = 0; // "", 良, 稍重, 重, 不良
    std::string raceName;    // UTF-8, at most 20 characters
    bool chkRaceName = false;
    // Payouts of bet types 1..8 (index 0 = 単勝); the range boxes default to on.
    std::array<std::string, 8> haito1, haito2;
    std::array<bool, 8> chkHaito{true, true, true, true, true, true, true, true};
    int kindPosition = -1; // cboShisuKubun: list position in the side's kind list, -1 none
    // Rank conditions 1..9 (index 0 = n 1).
    std::array<bool, 9> chkRank1{};
    std::array<std::string, 9> rank, sisu1, sisu2;
    std::array<bool, 9> chkRank2{true, true, true, true, true, true, true, true, true};
    // Rank-difference conditions 1..9.
    std::array<bool, 9> chkRankSa1{};
    std::array<std::string, 9> rankSa1, rankSa2, sisuSa1, sisuSa2;
    std::array<bool, 9> chkRankSa2{true, true, true, true, true, true, true, true, true};

    Side SideOf() const { return tozaiIndex == 5 ? Side::NAR : Side::JRA; }
};

// The compiled conditions.
struct RaceSearchConditions {
    Side side = Side::JRA;
    bool bothSides = false;
    int kindPosition = -1;
    std::string dateFrom = "00000000", dateTo = "99999999";
    std::string courseFrom = "01", courseTo = "10";
    char eastWest = '5';
    std::string raceFrom = "01", raceTo = "12";
    std::string runnersFrom = "01", runnersTo = "18";
    int distanceFrom = 0, distanceTo = 9999;
    int trackFrom = 1, trackTo = 3;
    int goingFrom = 0, goingTo = 4;
    std::string raceName; // CP932; empty: no test
    bool raceNameExact = false;
    struct Payout {
        bool on = false;
        int64_t min = 0, max = 999999999;
    };
    std::array<Payout, 8> payouts;
    struct Rank {
        bool on = false;
        int rank = 0, min = 0, max = 999;
    };
    std::array<Rank, 9> ranks;
    struct Diff {
        bool on = false;
        int rankA = 1, rankB = 18, min = 0, max = 999;
    };
    std::array<Diff, 9> diffs;
};

// A refused check: the screen's message and the field to focus (rank and difference rows 0-8
// across the three pages, payout rows by bet type).
using RaceSearchCheckFailure = ConditionCheckFailure;

// The race part of the form, as the race-condition check reads it, and back.
RaceConditionEntries RaceEntriesOf(const RaceSearchForm& form);
void SetRaceEntries(RaceSearchForm& form, const RaceConditionEntries& e);

// The checks made before a search, first failure wins. sisu: the kind lists of the side.
std::optional<RaceSearchCheckFailure> CheckRaceSearchForm(const RaceSearchForm& form, const TSisu& sisu);

RaceSearchConditions CompileRaceSearch(const RaceSearchForm& form);

// The per-record filter on one index line (well-formed, see IndexLineStore). nar: the line comes
// from the southern-Kanto side.
bool RaceSearchPasses(const RaceSearchConditions& c, std::string_view line, bool nar);

struct RaceSearchStatus {
    int result =
        0; // 0; kResultCancelled stopped (the races so far were handed over); kResultException a folder unreadable
    std::string message;                 // the listing error
    std::vector<std::string> readErrors; // "ファイル読込失敗\r\nパス：" + path of each unreadable day file
    int64_t found = 0;
    int64_t skippedLines = 0;
};

// Walks the kind's day files of the date range in date order (with both sides, the JRA kind and
// then the southern-Kanto kind of the same list position) and calls found(side, line) for each
// passing race. cancel (may be null) is tested between files.
RaceSearchStatus RunRaceSearch(const RaceSearchConditions& c, const TSisu& sisu,
                               const std::function<void(Side, std::string_view)>& found,
                               const CancelToken* cancel = nullptr, const CollectProgress& progress = {});

inline constexpr const char* kRaceSearchNothingFound = "該当するデータはありませんでした。";

} // namespace varnello
