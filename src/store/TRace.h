#pragma once
// The race model: the odds of one race for every bet type, read from the odds tables below "db"
// (db/<JRA|NAR>/O1..O6/<yyyy>/<mmdd>.DAT), and the win rates of a race computed from its index
// record.
//
// Odds are kept as integers of tenths (153 means 15.3) in flat arrays indexed by horse (or
// bracket) numbers, 0 when no odds are known. A pool without votes holds a sentinel: 9999 (win,
// place), 99999 (bracket quinella, wide), 999999 (quinella, exacta, trio), 9999999 (trifecta). An
// odds text that is not a number (cancelled, not sold) leaves the cell as it was. Place and wide
// cells hold the lowest odds, the floored mean of lowest and highest, or the highest odds as the
// settings "DenmaFukushoTekiyo" and "DenmaWideTekiyo" say (0, 1, 2; other values leave them 0).
//
// One instance serves race after race: it is allocated once and SetRace clears it in place.
// Bet types are 1 単勝, 2 複勝, 3 枠連, 4 馬連, 5 ワイド, 6 馬単, 7 ３連複, 8 ３連単.
// The settings it reads come as a RaceSettings, or live from a TConfig (not owned); the activity log
// is not owned and may be null.
#include "betmath/BetMath.h"
#include "index/Side.h"
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnello {

class TConfig;
class TErrorLog;

constexpr int kMaxHorse = betmath::kMaxHorseNumber; // horse numbers of the combination tables
constexpr int kMaxWinHorse = 28;                    // entries of the win and place parts of "O1"
constexpr int kMaxBracket = 8;

constexpr int32_t kNoVotesWin = 9999;        // win, place
constexpr int32_t kNoVotesBracket = 99999;   // bracket quinella, wide
constexpr int32_t kNoVotesQuinella = 999999; // quinella, exacta, trio
constexpr int32_t kNoVotesTrifecta = 9999999;

// What the race model reads of the settings.
struct RaceSettings {
    std::filesystem::path dbDir; // the odds and payout tables ("db")
    int placeOddsRule = 0;       // "DenmaFukushoTekiyo": 0 lowest, 1 mean, 2 highest
    int wideOddsRule = 0;        // "DenmaWideTekiyo", the same for wide

    RaceSettings() = default;
    RaceSettings(std::filesystem::path db, int placeRule, int wideRule)
        : dbDir(std::move(db)), placeOddsRule(placeRule), wideOddsRule(wideRule) {}
    explicit RaceSettings(const TConfig& config);
};

class TRace {
public:
    TRace(RaceSettings settings, TErrorLog* log);
    // Reads the settings from config whenever it loads, so a changed setting applies to the next
    // load.
    TRace(const TConfig& config, TErrorLog* log);
    TRace(const TRace&) = delete;
    TRace& operator=(const TRace&) = delete;

    // Clears every table, flag and value, then stores the race.
    void SetRace(std::string_view courseCode, int raceNumber, const Date& date);
    // Loads "O1".."O6" of the side: 0; kResultNoData when the race has no "O1" line; kResultRefused on a read error
    // or an entry of the win part that cannot be read.
    int LoadJRA();
    int LoadNAR();
    int Load(Side side);

    bool IsLoaded() const { return m_loaded[1]; }
    // Whether odds of the bet type (1..8) were loaded.
    bool IsTypeLoaded(int betType) const;

    // Whether the "O1" table file of that day exists.
    bool OddsFileExists(std::string_view yyyy, std::string_view mmdd, Side side) const;
    // True when the race's "O1" line exists and its data kind is not "1", "2" or "3"; sets the win
    // loaded flag to whether the line exists.
    bool IsFinalOddsStored(Side side, std::string_view courseCode, int raceNumber, const Date& date);

    // The odds (cell / 10) and the combination key of a bet. Unordered types (枠連, 馬連, ワイド,
    // ３連複) find their cell with the numbers sorted; the key keeps the numbers as given. False
    // (logged as "RaceClass - オッズ参照関数") for an unknown bet type or numbers outside the table.
    bool LookupOdds(int betType, int first, int second, int third, double& odds, std::string& key);
    double OddsOf(int betType, int first, int second = 0, int third = 0);
    // The cell in tenths, 0 when unknown or the bet is not valid. No logging.
    int32_t OddsCell(int betType, int first, int second = 0, int third = 0) const;

    // Win rates from an index record (687/688 bytes): the raw weight of each runner entry is its
    // index value - 39, the rate its share of the total in percent, rounded to a tenth; then
    // AdjustWinRates. Returns 0.
    int WinRatesFromIndex(std::string_view indexRecord);
    // Brings the total of the rates to 100.0 in steps of 0.1 over the runners of the index record
    // that are not refunded.
    void AdjustWinRates(std::string_view indexRecord);
    double WinRate(int horse) const;    // horse 1..24; 0 outside
    double WinRateTotal() const;        // total of horses 1..18
    int WinRateTenths(int horse) const; // the rate in tenths of a percent

    // Values of the loaded race.
    std::string_view CourseCode() const { return m_course; }
    int RaceNumber() const { return m_raceNumber; }
    const Date& RaceDate() const { return m_date; }
    char OddsDataKind() const { return m_dataKind; }                   // "O1" position 3, 0 before loading
    const std::string& AnnounceTime() const { return m_announceTime; } // "hh:mm"
    int PlacePayCount() const { return m_placePayCount; }              // -1 until read
    int64_t VoteTotal(int betType) const;                              // 0 when unknown

private:
    struct Tables {
        std::array<int32_t, kMaxWinHorse + 1> win;
        std::array<int32_t, kMaxWinHorse + 1> place;
        std::array<int32_t, (kMaxBracket + 1) * (kMaxBracket + 1)> bracket;
        std::array<int32_t, (kMaxHorse + 1) * (kMaxHorse + 1)> quinella;
        std::array<int32_t, (kMaxHorse + 1) * (kMaxHorse + 1)> wide;
        std::array<int32_t, (kMaxHorse + 1) * (kMaxHorse + 1)> exacta;
        std::array<int32_t, (kMaxHorse + 1) * (kMaxHorse + 1) * (kMaxHorse + 1)> trio;
        std::array<int32_t, (kMaxHorse + 1) * (kMaxHorse + 1) * (kMaxHorse + 1)> trifecta;
    };
    enum class Find { Found, NoFile, NoLine, ReadError };

    Find FindLine(Side side, std::string_view kind, std::string_view courseCode, int raceNumber, const Date& date,
                  std::string_view& line, std::string& error);
    int LoadO1(std::string_view line);
    void LoadO2(std::string_view line);
    void LoadO3(std::string_view line);
    void LoadO4(std::string_view line);
    void LoadO5(std::string_view line);
    void LoadO6(std::string_view line);
    void ReportLoadError(int code, std::string_view kind, const std::string& content, const std::string& entry);
    std::string RaceDetail() const;

    // The settings in force: refreshed from m_config when the model follows a TConfig.
    const RaceSettings& Settings() const;

    const TConfig* m_config = nullptr;
    mutable RaceSettings m_settings;
    TErrorLog* m_log;
    Tables m_t{};
    std::array<bool, 9> m_loaded{};
    bool m_winSold = false;
    std::array<int64_t, 9> m_votes{};
    std::string m_course;
    int m_raceNumber = 0;
    Date m_date;
    char m_dataKind = 0;
    std::string m_announceTime;
    int m_placePayCount = -1;
    std::array<int, 25> m_winRates{}; // tenths of a percent, index horse - 1
    int m_winRateTotal = 0;
    std::string m_buffer; // the table file being read, kept to avoid reallocation between races
};

} // namespace varnello
