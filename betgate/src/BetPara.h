#pragma once
// Bet records of the library. All records are ASCII; positions in comments are 1-based.
//
// Host bet record (72 characters): "0", month, day, racecourse, race, form code (Hoshiki9), bet type
// (Kakeshiki), three 18-character horse masks, 5 decimal digits of 100-yen units, SoNagashi code,
// multi flag.
// Service bet record (28 characters, 30 for racecourses 30/43/48/50): Status, SoNagashi, Hoshiki3,
// Renban (2 upper hex), racecourse (1 hex), race (1 hex), day-of-week code, Hoshiki9, Kakeshiki,
// HexKaime (14 upper hex: 56 bits = three masks, a zero bit, the multi flag), HexMaisu (4 lower hex
// units), then the racecourse suffix.
// WIN5 host record (107 characters): month at 2-3, day at 4-5, the 94-character core at 12-105
// (five 18-character masks and 4 decimal digits of units). WIN5 service record (35 characters).
#include "betmath/BetMath.h"
#include "betmath/ResultCodes.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace betgate {

// The result codes shared with the program.
using betmath::kResultCancelled;
using betmath::kResultException;
using betmath::kResultOk;
using betmath::kResultRefused;

constexpr size_t kHostRecordLength = 72;
constexpr size_t kWin5HostRecordLength = 107;
constexpr size_t kWin5CoreLength = 94;
constexpr size_t kServiceRecordLength = 28;
constexpr size_t kWin5ServiceRecordLength = 35;

// Converts the host record at indexInPage (0-based) into its service record. The day-of-week code
// is taken in the current year of the clock. An empty record gives "0". Returns 0, kResultRefused for a
// malformed record (wrong length, a field out of range, an unknown racecourse) or kResultException.
int ConvertBetPara(int indexInPage, std::string_view record, std::string& out);
// Converts a 94-character WIN5 core into its 35-character service record ("" or "0" gives "0").
int ConvertWin5Para(int indexInPage, std::string_view core, std::string& out);

// Day-of-week code "1" (Sunday) to "7" (Saturday) of month/day in year; "" for a date that does not exist.
std::string YobiCodeOf(int year, int month, int day);

// Names used by the confirmation rows.
std::string KakeshikiName(std::string_view code);    // "単勝" ... "3連単", else "？？"
std::string Hoshiki9Caption(std::string_view code);  // "" for "0", "ﾌｫｰﾒｰｼｮﾝ" ... , else "？？"
std::string RacecourseName(std::string_view joCode); // "01" "札幌" ... "10" "小倉", else "？？"
std::string StatusCaption(std::string_view status);  // "1" "正常", "2" "締切", "4" "同消", else "？？"

// A service bet record parsed for the confirmation dialog.
class TBetPara {
public:
    // Splits a 28- or 30-character record and decodes its masks; 0, kResultRefused when malformed, kResultException.
    int SetBetPara(std::string_view record);

    std::string GetStatusCode() const { return Status; }
    std::string GetStatusCaption() const { return StatusCaption(Status); }
    std::string GetSoNagashiCode() const { return SoNagashi; }
    std::string GetHoshikiCode3() const { return Hoshiki3; }
    int GetRenban() const;         // the serial number within the page (0 for the first)
    std::string GetJoCode() const; // "01" ... "10"; "00" for the racecourses with a suffix
    int GetRaceNo() const;
    std::string GetHoshikiCode9() const { return Hoshiki9; }
    std::string GetKakeshikiCode() const { return Kakeshiki; }
    std::string GetYobiCode() const { return YobiCode; }
    long long GetKingaku() const { return static_cast<long long>(GetMaisu()) * 100; }
    int GetMaisu() const;
    std::string GetFocusString() const { return Me18 + Me18_2 + Me18_3; }
    std::string GetFocusCaption() const;
    // Points the bet stands for (1 for a single bet; 0 for a combination it does not know).
    int CountKaimeKensu();
    const std::string& Record() const { return m_record; }

    std::string Status, SoNagashi, Hoshiki3, Renban, HexJoCode, HexRaceNo, YobiCode, Hoshiki9, Kakeshiki, HexKaime,
        HexMaisu, Suffix;
    std::string Me18, Me18_2, Me18_3;
    std::array<bool, betmath::kMaxHorseNumber + 1> bolKaimeTemp1{}, bolKaimeTemp2{}, bolKaimeTemp3{}; // index 1-18
    int intKaimeKensu = 0;

private:
    std::string m_record;
};

// A WIN5 service record parsed for the confirmation dialog.
class TWin5Para {
public:
    int SetBetPara(std::string_view record); // 0, kResultRefused unless 35 valid characters
    std::string GetStatusCode() const { return Status; }
    std::string GetStatusCaption() const { return StatusCaption(Status); }
    std::string GetNazoCode1() const { return FieldXX1; }
    std::string GetNazoCode2() const { return FieldXX2; }
    int GetRenban() const;
    long long GetKingaku() const { return static_cast<long long>(GetMaisu()) * 100; }
    int GetMaisu() const;
    std::string GetFocusString() const;
    std::string GetFocusCaption() const; // "[1,5]-[3]-[2]-[7,8]-[1]"
    int GetTensu() const;                // product of the legs' counts

    std::string Status, FieldXX1, Renban, FieldB1, HexKaime, FieldXX2, Field31, HexMaisu;
    std::array<std::string, 5> Masks;
    std::array<int, 5> LegCounts{};
};

} // namespace betgate
