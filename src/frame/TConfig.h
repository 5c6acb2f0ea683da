#pragma once
// The program's single configuration object: the settings of "Varnello.ini" in the program
// folder, the accounts of the per-user key (vendor accounts, the IPAT account in use), the
// program's folders and the run-time flags other screens share. Strings are UTF-8 in memory.
#include "platform/DateTime.h"
#include "platform/IniFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace varnello {

class ExceptionLog;
class Prompter;
class UserStore;

class TConfig {
public:
    // programDir: the data folder (holds Varnello.ini, db/, logs/, ...). userStore: the per-user
    // key (not owned, may be null: accounts then stay empty). Sets the fields that are not stored.
    TConfig(std::filesystem::path programDir, UserStore* userStore);

    // Services used to report failures (not owned, may be null).
    void SetReporting(Prompter* prompter, ExceptionLog* exceptionLog);

    // Reads the settings; a missing file or key gives the defaults. False when the file exists but
    // could not be read (IniLoadError says why): the defaults are then in use and SaveToIni
    // refuses to write until a later load succeeds, so the user's file is never replaced.
    bool LoadFromIni();
    const std::string& IniLoadError() const { return m_iniLoadError; }
    // Writes the keys whose values this object changed since it loaded or last saved them (and
    // the keys set through SetIniValue), into the file as it is at that moment and under its lock
    // (IniFile::Update): every other line keeps its bytes, so a value another program or screen
    // wrote meanwhile is kept, and a save adds no key the file did not have unless its value
    // changed. Returns false, with err, when the file could not be read or written. A field value
    // the file cannot hold (a line end, a character outside CP932) is not written; the key keeps
    // its stored value and the refusal is logged.
    bool SaveToIni(std::string* err = nullptr);
    void LoadFromReg();
    // Writes all six vendor account values; 0 on success, kResultException on failure (logged and shown).
    int SaveToReg();
    // Writes one pair: "1" Brantis, "2" Varnello, "3" Quorvane.
    int SaveToReg(const std::string& selector);
    void LoadIpatCodes();
    // Last-fetch moments of the link imports: only the data kind "RACE" has one.
    void GetLastFetchJV(const std::string& dataKind, std::string& value) const;
    void SetLastFetchJV(const std::string& dataKind, const std::string& value);
    void GetLastFetchNV(const std::string& dataKind, std::string& value) const;
    void SetLastFetchNV(const std::string& dataKind, const std::string& value);
    // Stores an IPAT balance snapshot (yen), stamps it and saves the ini file.
    void SetPatZandaka(int32_t konyuKingaku, int32_t haraimodoshiKingaku, int32_t konyuGendogaku);
    bool RakutenReloginNeeded() const;
    // Looks the Solvanta folder up again (the "SolvantaDir" setting of "CustomSetting", as the
    // file holds it now).
    void FindSolvantaDir();

    // A setting by section and key, as text ("1"/"0" for booleans), with the defaults applied for
    // the keys this object knows; other keys come straight from the file (nullopt when missing).
    std::optional<std::string> IniValue(const std::string& section, const std::string& key) const;
    // Sets a setting from text. Names and values the file cannot hold are refused (false; see
    // IniFile::IsValidName and IsValidValue); keys this object knows are checked for their type
    // (false for a value of the wrong type); other keys are stored as given. Call SaveToIni to
    // keep it.
    bool SetIniValue(const std::string& section, const std::string& key, const std::string& value);
    // A setting as the file holds it at this moment (another program may have changed it since
    // the load); IniValue when the file lacks the key or cannot be read. For settings read where
    // they are used (the vendor sites, the Solvanta folder).
    std::optional<std::string> CurrentIniValue(const std::string& section, const std::string& key) const;

    // The file as last loaded or saved. Screens that keep sections of their own open the file at
    // IniPath() themselves (load, change, save); SaveToIni re-reads the file first, so it keeps them.
    const IniFile& Ini() const { return m_ini; }
    std::filesystem::path IniPath() const { return ProgramDir / "Varnello.ini"; }

    // Not stored.
    std::filesystem::path ProgramDir;
    std::filesystem::path DbDir; // ProgramDir/db/
    std::string SolvantaDir;
    Date OldestDate{2005, 1, 1};
    std::string LastMonthStamp; // one month before now, "yyyymmddhhnnss"
    std::string LastMonth;      // the same, "yyyymm"
    bool NVLinkAvailable = false;
    bool JVLinkAvailable = false; // the main window's flag, kept here so the ini rules can see it
    bool AutoFetchRunning = false;

    // Per-user key.
    std::string BrantisID, BrantisPass, VarnelloID, VarnelloPass, QuorvaneID, QuorvanePass;
    std::string IpatInetId, IpatKanyushaNo, IpatAnshoNo, IpatParsNo;
    int IpatSlot = 0;

    // IPAT balance snapshot (yen).
    int32_t PatKonyuKingaku = 0;
    int32_t PatHaraimodoshiKingaku = 0;
    int32_t PatKonyuGendogaku = 0;
    int32_t PatKaishiKingaku = 0;
    std::string PatZandakaTime; // "mm/dd hh:nn"
    Date PatZandakaDay;

    // Rakuten session.
    bool RakutenLoggedIn = false;
    std::string RakutenLoginId[2], RakutenPassword[2], RakutenPin[2];

    // [DataImport]
    std::string RACE, RACENV;
    int16_t CommitKensuJV = 500;
    std::string LatestDate, LatestDateNKNJRA, LatestDateNKNNAN;
    int JRASelectSisuNum = 0;
    int NARSelectSisuNum = 0;
    // [FormSize]
    int MainFormTop = 0, MainFormLeft = 0, MainFormWidth = 975, MainFormHeight = 730;
    bool MainFormMaximize = false, ChildFormMaximize = false;
    int FormIchiranTop = 0, FormIchiranLeft = 0, FormIchiranWidth = 800, FormIchiranHeight = 600;
    int FormInputCompiTop = 0, FormInputCompiLeft = 0, FormInputCompiWidth = 800, FormInputCompiHeight = 600;
    int FormShushiKanriHeight = 0, FormShushiKanriWidth = 0;
    int16_t ColShushiKanriDetailUkeNo = 56, ColShushiKanriDetailTime = 56, ColShushiKanriDetailJomei = 56,
            ColShushiKanriDetailRaceNo = 40, ColShushiKanriDetailKaime = 178, ColShushiKanriDetailTensu = 56,
            ColShushiKanriDetailTanka = 56, ColShushiKanriDetailKonyuKingaku = 82, ColShushiKanriDetailTekichu = 56,
            ColShushiKanriDetailHaraimodoshiKingaku = 82, ColShushiKanriDetailHenkanKingaku = 82,
            ColShushiKanriDetailBetShushi = 85;
    int16_t ShushiKanriRaceHeight = 168; // betting history race panel height, kept in [FormSize]
    // [UmaConn]
    std::string UmaConnCheckMonth;
    // [Option]
    int BgColor1 = 255, BgColor2 = 13408767, BgColor3 = 10092543;
    int8_t DenmaFukushoTekiyo = 0, DenmaWideTekiyo = 0;
    bool chkSokuhoTimer = false;
    std::string edtTime = "15";
    std::string GetDataABVJRA, GetDataHITJRA, GetDataABVNAN, GetDataHITNAN, GetDataNKNJRA, GetDataNKNNAN;
    // [Tohyo]
    int TohyoTanka = 0;
    int8_t TohyoHaibunType = 0;
    int TohyoHaibunTotalKingaku = 0;
    bool TohyoJokenOddsRange = false;
    std::string TohyoJokenOdds, TohyoJokenOdds2;
    bool TohyoDefaultHaibunTekiyo = false;
    int8_t TohyoDefaultHaibunType = 0;
    int TohyoDefaultHaibunTanka = 0, TohyoDefaultHaibunTotalKingaku = 0;
    // [Ichiran]
    int IchiranSyutugenritu = 0;
    bool IchiranTenkai = false;
    // [CustomSetting]
    std::string SolvOutputYYYY1, SolvOutputMM1, SolvOutputDD1, SolvOutputYYYY2, SolvOutputMM2, SolvOutputDD2;
    bool SolvOutputChkABVJRA = true, SolvOutputChkABVNAN = true;

private:
    int WriteAccounts(const std::vector<std::pair<const char*, const std::string*>>& values);
    IniFile m_ini;
    std::string m_iniLoadError;                                                  // set while the file could not be read
    std::vector<std::tuple<std::string, std::string, std::string>> m_pendingRaw; // set, not yet saved
    std::vector<std::string> m_savedText; // each known key's text as loaded or last saved (KeyTexts order)
    UserStore* m_userStore = nullptr;
    Prompter* m_prompter = nullptr;
    ExceptionLog* m_exceptionLog = nullptr;
};

} // namespace varnello
