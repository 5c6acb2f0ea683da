#pragma once
// The bet list of the bulk voting screen ("一括投票") without the grid: the rows (TohyoRow), the
// totals of the selected rows, the odds refresh of one race, the extraction by an odds condition,
// the checks made before a vote and the bets a vote sends.
//
// The screen shows the rows and forwards the user's edits here; everything it computes lives here
// so the command line and the tests see the same results. Texts are UTF-8; money is whole yen;
// odds are tenths (153 = 15.3).
#include "betting/OddsCondition.h"
#include "betting/TohyoRow.h"
#include "index/Side.h"
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TConfig;
class TErrorLog;
class TRace;
struct TohyoHandOffRow;

// The odds of a single bet in tenths, 0 when not known.
using TohyoOddsLookup = std::function<int32_t(const TohyoRow&)>;

struct TohyoTotals {
    int selected = 0;  // selected rows (rows, not points)
    int64_t stake = 0; // their total stake in yen
};

inline constexpr const char* kTohyoStakeUnitMessage = "購入金額は100円単位でなければなりません";
inline constexpr const char* kTohyoNoMatchMessage = "条件に一致する買い目はありません";
inline constexpr const char* kTohyoNoBetMessage = "有効な買い目がありません";
inline constexpr const char* kTohyoZeroTotalMessage = "購入金額の合計が0円です";
inline constexpr const char* kTohyoNoStakeMessage =
    "投票対象の買い目に購入金額が入力されていません\r\n\r\n金額を入力するか、選択チェックを外して下さい";
inline constexpr const char* kTohyoNeedUmaConnMessage =
    "地方競馬の投票にはUmaConnのインストールが必要です。\r\n地方競馬DATAよりUmaConnのダウンロードが可能です。";
inline constexpr const char* kTohyoStartedLabel = "発走時刻が過ぎたレースの買い目が含まれている可能性があります。";
inline constexpr const char* kTohyoStartedQuestion =
    "発走時刻が過ぎたレースの買い目が含まれています。\r\n\r\nそのまま投票しますか？";

// What the vote button finds before anything is sent.
struct TohyoVoteCheck {
    int result = 0;             // 0: go ahead; kResultRefused: refused (message says why)
    std::string message;        // warning (information for the UmaConn case)
    int row = -1;               // the row whose stake cell to select, -1 for none
    bool openInstaller = false; // NAR without UmaConn: open the installer's address
};

// The odds cell text: one decimal ("%.1f"), empty for 0.
std::string TohyoOddsText(int32_t tenths);
// The bet text ("買い目") of a row: the one-line notation without the type name.
std::string TohyoKaimeText(const TohyoRow& row);
// "mm/dd" of a "yyyymmdd" date (the text unchanged when shorter).
std::string TohyoDateText(std::string_view yyyymmdd);
// The three selection strings of a row in the layout the expansion (ExpandKaime) reads: voting
// rows keep one-axis wheels with the partners in the third position and trio two-axis wheels with
// one axis in each of the first two positions; a single bet of an unordered type has its horses in
// the first position.
std::array<std::string, 3> TohyoExpansionSelections(const TohyoRow& row);
// Whether the row's race has started at `now` (false when its start time is not known).
bool TohyoRaceStarted(const TohyoRow& row, const DateTime& now);

class TohyoList {
public:
    // ClearKaime: no rows.
    void ClearKaime();
    // A single bet: horse numbers of the 3rd, 2nd and 1st position (0 where the bet type has fewer)
    // and its odds in tenths (0 when none). Points 1, total = stake.
    TohyoRow& AddKaime(bool selected, const std::string& patternName, int32_t stake, int third, int second, int first,
                       int betType, int raceNumber, const std::string& courseCode, const std::string& date,
                       int32_t oddsTenths);
    // A formation, box or wheel: the three 18-character masks, the points it expands to.
    TohyoRow& AddKaimeMulti(bool selected, const std::string& patternName, int32_t stake, int points,
                            const std::string& mask1, const std::string& mask2, const std::string& mask3, bool multi,
                            int betForm, int betType, int raceNumber, const std::string& courseCode,
                            const std::string& date);
    // Appends a row as it is (its payout is recomputed from its stake and odds).
    TohyoRow& Add(TohyoRow row);

    // The selected-row count and total stake, over the rows up to the first one without a bet text.
    const TohyoTotals& CalcTotal();
    const TohyoTotals& Totals() const { return m_totals; }

    // "購入額" of a row: false (nothing changes) for a value that is negative or not a multiple of
    // 100; otherwise the stake is set, the expected payout recomputed and the totals updated.
    bool SetStake(size_t row, int64_t stake);
    // "選択" of a row; the totals are updated.
    void SetSelected(size_t row, bool selected);

    // The odds of every single bet of the race (key "yyyymmdd" + code + race number) looked up
    // again: non-zero odds are written, otherwise the odds are cleared and the row is unchecked;
    // the expected payouts follow. Then the totals.
    void ReflectNewOdds(const std::string& raceKey, const TohyoOddsLookup& lookup);

    // Extraction: each row's flag is whether the condition accepts its odds text, then
    // ReflectKeshiCheck and the totals. The message is "条件に一致する買い目はありません" when no row
    // is selected afterwards, else empty.
    std::string Extract(const OddsCondition& condition);
    // Multi-point rows unchecked; single bets checked exactly when their extraction flag is set.
    void ReflectKeshiCheck();

    // The checks of the vote button, in order (the totals must be current).
    TohyoVoteCheck CheckVote(bool jra, bool umaConnInstalled) const;
    // The bets a vote sends: the selected rows with a stake of at least 100 yen, in row order, at
    // most the side's limit.
    std::vector<TohyoRow> VoteRows(bool jra) const;
    // Rows whose race has started at now: any row, or only the selected ones.
    bool HoldsStartedRace(const DateTime& now, bool selectedOnly) const;

    // The distinct races of the list in row order, as race keys, with the first row of each.
    std::vector<std::pair<std::string, size_t>> Races() const;

    const std::vector<TohyoRow>& Rows() const { return m_rows; }
    std::vector<TohyoRow>& MutableRows() { return m_rows; }
    size_t Size() const { return m_rows.size(); }
    bool Empty() const { return m_rows.empty(); }

private:
    std::vector<TohyoRow> m_rows;
    TohyoTotals m_totals;
};

// The odds of the voting screen's bets from a race model of its own, so the screen does not
// depend on the race list that filled it. A race is loaded when a row of another race is looked
// up; Forget makes the next lookup load again (after a fetch).
class TohyoRaceOdds {
public:
    TohyoRaceOdds(const TConfig& config, Side side, TErrorLog* log);
    ~TohyoRaceOdds();
    TohyoRaceOdds(const TohyoRaceOdds&) = delete;
    TohyoRaceOdds& operator=(const TohyoRaceOdds&) = delete;

    void SetSide(Side side);
    Side CurrentSide() const { return m_side; }
    // The odds of a single bet in tenths; 0 for a multi-point row or when the race has none.
    int32_t Lookup(const TohyoRow& row);
    // Whether the race store holds the final odds of the row's race.
    bool IsFinalOddsStored(const TohyoRow& row);
    // Loads the race (again); 0 when its odds were read.
    int Load(const TohyoRow& row);
    void Forget() { m_key.clear(); }
    // Whether odds of any race were loaded since the screen was filled.
    bool AnyOddsLoaded() const { return m_anyLoaded; }
    void ResetLoaded() { m_anyLoaded = false; }

private:
    std::unique_ptr<TRace> m_race;
    Side m_side;
    std::string m_key;
    int m_loadResult = -1;
    bool m_anyLoaded = false;
};

// The single bet of a hand-off from the race list: the horse numbers of the three positions
// taken from its masks (an unordered type lists its horses in the first mask).
std::array<int, 3> SingleBetHorses(int betType, const std::array<std::string, 3>& masks);

// Appends the rows of the race list's hand-off ("買い目抽出"): single bets with their odds from
// lookup, formations, boxes and wheels as multi-point rows; every row selected, with the hand-off's
// stake and the race's start time.
void AddHandOffRows(TohyoList& list, const std::vector<TohyoHandOffRow>& rows, const TohyoOddsLookup& lookup);

} // namespace varnello
