/*
 * Holds the program's settings and moves them between memory, Varnello.ini in the program folder
 * and a user store for the account data. Fields backed by the ini file are listed in
 * member-pointer tables grouped by type, and LoadFromIni, SaveToIni, IniValue and SetIniValue all
 * walk these tables. KeyTexts flattens them into one ordered list whose texts are kept as a
 * snapshot after loading, so a save writes only the keys whose text changed. SetIniValue queues
 * raw writes that the next SaveToIni replays. LoadFromIni should run first: an unreadable file
 * blocks saving, and without a snapshot a save writes every key.
 */
#include "frame/TConfig.h"

#include "frame/CodeTables.h"
#include "frame/ExceptionLog.h"
#include "platform/CommaText.h"
#include "platform/Prompter.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "platform/UserStore.h"

#include <limits>

namespace varnello {

namespace {

const char* const kSaveRegFailed = "IDまたはメールアドレス・パスワード保存に失敗しました。";

// The value is read as 64 bits and kept only if it fits T. For an int8_t field, 300 is out of
// range, so the fallback (the field's current value) stays instead of wrapping.
template <typename T> T ReadNarrow(const IniFile& ini, const char* section, const char* key, T fallback) {
    int64_t v = ini.ReadInteger(section, key, fallback);
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return fallback;
    return static_cast<T>(v);
}

std::string StampDaysAgo(int days) {
    return Now().AddDays(-days).Stamp();
}

// Field bindings of the ini file, so loading and saving walk one table.
struct IntKey {
    const char* section;
    const char* key;
    int TConfig::*field;
};
struct Int16Key {
    const char* section;
    const char* key;
    int16_t TConfig::*field;
};
struct Int8Key {
    const char* section;
    const char* key;
    int8_t TConfig::*field;
};
struct BoolKey {
    const char* section;
    const char* key;
    bool TConfig::*field;
};
struct StrKey {
    const char* section;
    const char* key;
    std::string TConfig::*field;
};

// The order inside each table sets the order of KeyTexts, so it must stay the same between a load
// and the save that compares against its snapshot.
const IntKey kIntKeys[] = {
    {"DataImport", "JRASelectSisuNum", &TConfig::JRASelectSisuNum},
    {"DataImport", "NARSelectSisuNum", &TConfig::NARSelectSisuNum},
    {"FormSize", "MainFormTop", &TConfig::MainFormTop},
    {"FormSize", "MainFormLeft", &TConfig::MainFormLeft},
    {"FormSize", "MainFormWidth", &TConfig::MainFormWidth},
    {"FormSize", "MainFormHeight", &TConfig::MainFormHeight},
    {"FormSize", "FormIchiranTop", &TConfig::FormIchiranTop},
    {"FormSize", "FormIchiranLeft", &TConfig::FormIchiranLeft},
    {"FormSize", "FormIchiranWidth", &TConfig::FormIchiranWidth},
    {"FormSize", "FormIchiranHeight", &TConfig::FormIchiranHeight},
    {"FormSize", "FormInputCompiTop", &TConfig::FormInputCompiTop},
    {"FormSize", "FormInputCompiLeft", &TConfig::FormInputCompiLeft},
    {"FormSize", "FormInputCompiWidth", &TConfig::FormInputCompiWidth},
    {"FormSize", "FormInputCompiHeight", &TConfig::FormInputCompiHeight},
    {"FormSize", "FormShushiKanriHeight", &TConfig::FormShushiKanriHeight},
    {"FormSize", "FormShushiKanriWidth", &TConfig::FormShushiKanriWidth},
    {"Option", "BgColor1", &TConfig::BgColor1},
    {"Option", "BgColor2", &TConfig::BgColor2},
    {"Option", "BgColor3", &TConfig::BgColor3},
    {"Tohyo", "TohyoTanka", &TConfig::TohyoTanka},
    {"Tohyo", "TohyoHaibunTotalKingaku", &TConfig::TohyoHaibunTotalKingaku},
    {"Tohyo", "TohyoDefaultHaibunTanka", &TConfig::TohyoDefaultHaibunTanka},
    {"Tohyo", "TohyoDefaultHaibunTotalKingaku", &TConfig::TohyoDefaultHaibunTotalKingaku},
    {"Ichiran", "IchiranSyutugenritu", &TConfig::IchiranSyutugenritu},
};

const Int16Key kInt16Keys[] = {
    {"DataImport", "CommitKensuJV", &TConfig::CommitKensuJV},
    {"FormSize", "ColShushiKanriDetailUkeNo", &TConfig::ColShushiKanriDetailUkeNo},
    {"FormSize", "ColShushiKanriDetailTime", &TConfig::ColShushiKanriDetailTime},
    {"FormSize", "ColShushiKanriDetailJomei", &TConfig::ColShushiKanriDetailJomei},
    {"FormSize", "ColShushiKanriDetailRaceNo", &TConfig::ColShushiKanriDetailRaceNo},
    {"FormSize", "ColShushiKanriDetailKaime", &TConfig::ColShushiKanriDetailKaime},
    {"FormSize", "ColShushiKanriDetailTensu", &TConfig::ColShushiKanriDetailTensu},
    {"FormSize", "ColShushiKanriDetailTanka", &TConfig::ColShushiKanriDetailTanka},
    {"FormSize", "ColShushiKanriDetailKonyuKingaku", &TConfig::ColShushiKanriDetailKonyuKingaku},
    {"FormSize", "ColShushiKanriDetailTekichu", &TConfig::ColShushiKanriDetailTekichu},
    {"FormSize", "ColShushiKanriDetailHaraimodoshiKingaku", &TConfig::ColShushiKanriDetailHaraimodoshiKingaku},
    {"FormSize", "ColShushiKanriDetailHenkanKingaku", &TConfig::ColShushiKanriDetailHenkanKingaku},
    {"FormSize", "ColShushiKanriDetailBetShushi", &TConfig::ColShushiKanriDetailBetShushi},
    {"FormSize", "ShushiKanriRaceHeight", &TConfig::ShushiKanriRaceHeight},
};

const Int8Key kInt8Keys[] = {
    {"Option", "DenmaFukushoTekiyo", &TConfig::DenmaFukushoTekiyo},
    {"Option", "DenmaWideTekiyo", &TConfig::DenmaWideTekiyo},
    {"Tohyo", "TohyoHaibunType", &TConfig::TohyoHaibunType},
    {"Tohyo", "TohyoDefaultHaibunType", &TConfig::TohyoDefaultHaibunType},
};

const BoolKey kBoolKeys[] = {
    {"FormSize", "MainFormMaximize", &TConfig::MainFormMaximize},
    {"FormSize", "ChildFormMaximize", &TConfig::ChildFormMaximize},
    {"Tohyo", "TohyoJokenOddsRange", &TConfig::TohyoJokenOddsRange},
    {"Tohyo", "TohyoDefaultHaibunTekiyo", &TConfig::TohyoDefaultHaibunTekiyo},
    {"Ichiran", "IchiranTenkai", &TConfig::IchiranTenkai},
    {"CustomSetting", "SolvOutputChkABVJRA", &TConfig::SolvOutputChkABVJRA},
    {"CustomSetting", "SolvOutputChkABVNAN", &TConfig::SolvOutputChkABVNAN},
};

const StrKey kStrKeys[] = {
    {"Option", "GetDataABVJRA", &TConfig::GetDataABVJRA},
    {"Option", "GetDataHITJRA", &TConfig::GetDataHITJRA},
    {"Option", "GetDataABVNAN", &TConfig::GetDataABVNAN},
    {"Option", "GetDataHITNAN", &TConfig::GetDataHITNAN},
    {"Option", "GetDataNKNJRA", &TConfig::GetDataNKNJRA},
    {"Option", "GetDataNKNNAN", &TConfig::GetDataNKNNAN},
    {"Tohyo", "TohyoJokenOdds", &TConfig::TohyoJokenOdds},
    {"Tohyo", "TohyoJokenOdds2", &TConfig::TohyoJokenOdds2},
    {"CustomSetting", "SolvOutputYYYY1", &TConfig::SolvOutputYYYY1},
    {"CustomSetting", "SolvOutputMM1", &TConfig::SolvOutputMM1},
    {"CustomSetting", "SolvOutputDD1", &TConfig::SolvOutputDD1},
    {"CustomSetting", "SolvOutputYYYY2", &TConfig::SolvOutputYYYY2},
    {"CustomSetting", "SolvOutputMM2", &TConfig::SolvOutputMM2},
    {"CustomSetting", "SolvOutputDD2", &TConfig::SolvOutputDD2},
};

// String keys whose default is computed when the file is loaded.
struct StampKey {
    const char* section;
    const char* key;
    std::string TConfig::*field;
};
// Must keep this order: LoadFromIni pairs these entries with its defaults array by position.
const StampKey kStampKeys[] = {
    {"DataImport", "RACE", &TConfig::RACE},
    {"DataImport", "RACENV", &TConfig::RACENV},
    {"DataImport", "LatestDate", &TConfig::LatestDate},
    {"DataImport", "LatestDateNKNJRA", &TConfig::LatestDateNKNJRA},
    {"DataImport", "LatestDateNKNNAN", &TConfig::LatestDateNKNNAN},
    {"UmaConn", "UmaConnCheckMonth", &TConfig::UmaConnCheckMonth},
};

struct KeyText {
    const char* section;
    const char* key;
    std::string text;
};

// Every key this object keeps, with its value as the file writes it ("1"/"0" for booleans).
std::vector<KeyText> KeyTexts(const TConfig& c) {
    std::vector<KeyText> out;
    // Tables are flattened in a fixed order with the two timer keys last; SaveToIni finds them by
    // that position through kTimerKeyCount.
    for (const auto& k : kStampKeys)
        out.push_back({k.section, k.key, c.*k.field});
    for (const auto& k : kIntKeys)
        out.push_back({k.section, k.key, std::to_string(c.*k.field)});
    for (const auto& k : kInt16Keys)
        out.push_back({k.section, k.key, std::to_string(c.*k.field)});
    for (const auto& k : kInt8Keys)
        out.push_back({k.section, k.key, std::to_string(c.*k.field)});
    for (const auto& k : kBoolKeys)
        out.push_back({k.section, k.key, c.*k.field ? "1" : "0"});
    for (const auto& k : kStrKeys)
        out.push_back({k.section, k.key, c.*k.field});
    out.push_back({"Option", "chkSokuhoTimer", c.chkSokuhoTimer ? "1" : "0"});
    out.push_back({"Option", "edtTime", c.edtTime});
    return out;
}

// The real-time timer keys, the last two of KeyTexts.
constexpr size_t kTimerKeyCount = 2;

} // namespace

// The empty last component gives DbDir a trailing separator. LastMonth is the first six characters
// of the stamp taken one month back. FindSolvantaDir runs before any load, so here it reads the
// file directly through CurrentIniValue.
TConfig::TConfig(std::filesystem::path programDir, UserStore* userStore)
    : ProgramDir(std::move(programDir)), m_ini(ProgramDir / "Varnello.ini"), m_userStore(userStore) {
    DbDir = ProgramDir / "db" / "";
    DateTime lastMonth = Now();
    lastMonth.date = lastMonth.date.AddMonths(-1);
    LastMonthStamp = lastMonth.Stamp();
    LastMonth = LastMonthStamp.substr(0, 6);
    FindSolvantaDir();
}

// Either pointer may be null; SaveToIni and WriteAccounts check each one before use.
void TConfig::SetReporting(Prompter* prompter, ExceptionLog* exceptionLog) {
    m_prompter = prompter;
    m_exceptionLog = exceptionLog;
}

bool TConfig::LoadFromIni() {
    m_ini.SetPath(IniPath());
    m_ini.Load();
    // Only an unreadable file records an error; other load states leave m_iniLoadError empty, and
    // SaveToIni stays allowed.
    m_iniLoadError = m_ini.State() == IniFile::LoadState::Unreadable ? m_ini.LoadError() : std::string();
    // The stamp defaults are computed from the current time on every load: seven days ago for
    // RACE, RACENV and LatestDateNKNJRA, last month's stamp for LatestDate, four days ago for
    // LatestDateNKNNAN, and the six-character LastMonth for UmaConnCheckMonth.
    const std::string defaults[] = {StampDaysAgo(7), StampDaysAgo(7), LastMonthStamp,
                                    StampDaysAgo(7), StampDaysAgo(4), LastMonth};
    size_t i = 0;
    for (const auto& k : kStampKeys)
        this->*k.field = m_ini.ReadString(k.section, k.key, defaults[i++]);
    // Each field's current value serves as the fallback, so a key missing from the file keeps the
    // value the object already had.
    for (const auto& k : kIntKeys)
        this->*k.field = ReadNarrow<int>(m_ini, k.section, k.key, this->*k.field);
    for (const auto& k : kInt16Keys)
        this->*k.field = ReadNarrow<int16_t>(m_ini, k.section, k.key, this->*k.field);
    for (const auto& k : kInt8Keys)
        this->*k.field = ReadNarrow<int8_t>(m_ini, k.section, k.key, this->*k.field);
    for (const auto& k : kBoolKeys)
        this->*k.field = m_ini.ReadBool(k.section, k.key, this->*k.field);
    for (const auto& k : kStrKeys)
        this->*k.field = m_ini.ReadString(k.section, k.key, this->*k.field);
    // The real-time timer keys belong to JV-Link users. They are read whatever the link state (the
    // link is probed after the configuration is loaded) but written back only with JV-Link, so a
    // file's values survive runs without it.
    chkSokuhoTimer = m_ini.ReadBool("Option", "chkSokuhoTimer", chkSokuhoTimer);
    edtTime = m_ini.ReadString("Option", "edtTime", edtTime);
    // The snapshot SaveToIni compares against, taken after the timer keys are read so that it
    // lines up with KeyTexts.
    m_savedText.clear();
    for (KeyText& k : KeyTexts(*this))
        m_savedText.push_back(std::move(k.text));
    // m_ini has just been reloaded from the file, so raw writes queued by SetIniValue before this
    // point are dropped.
    m_pendingRaw.clear();
    FindSolvantaDir();
    return m_iniLoadError.empty();
}

bool TConfig::SaveToIni(std::string* err) {
    auto fail = [&](const std::string& why) {
        if (m_exceptionLog)
            m_exceptionLog->LogException("TConfig.SaveToIni", "設定ファイルの保存に失敗しました。", "EFileIO", why);
        if (err) *err = why;
        return false;
    };
    // The settings in memory are the defaults when the file could not be read at load: writing
    // them would replace every value the user has.
    if (!m_iniLoadError.empty()) return fail("not saved: the settings were not loaded (" + m_iniLoadError + ")");
    // Other programs (a "config set", a second window, a long import) and the screens that keep
    // sections of their own write the same file: only what this object changed is written, into
    // the file as it is now, so their values are kept.
    std::vector<KeyText> now = KeyTexts(*this);
    if (m_savedText.size() != now.size())
        m_savedText.assign(now.size(), std::string(1, '\0')); // never loaded: write all
    std::vector<std::string> refused;
    std::vector<size_t> written;
    // IniFile::Update runs this on the file's current content. Keys equal to the snapshot are
    // skipped, and the two timer keys are skipped while JVLinkAvailable is false. A key whose
    // WriteString was refused is still added to written, so the snapshot takes its text and later
    // saves do not retry it unless it changes again.
    auto edit = [&](IniFile& ini) {
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i].text == m_savedText[i]) continue;
            // The real-time timer keys belong to JV-Link users: without it the file keeps its values.
            if (i >= now.size() - kTimerKeyCount && !JVLinkAvailable) continue;
            if (!ini.WriteString(now[i].section, now[i].key, now[i].text))
                refused.push_back(std::string("[") + now[i].section + "] " + now[i].key);
            written.push_back(i);
        }
        // Raw writes come after the table keys and are applied whatever JVLinkAvailable says,
        // timer keys included.
        for (const auto& [section, key, value] : m_pendingRaw)
            ini.WriteString(section, key, value);
    };
    std::string why;
    IniFile result;
    // On failure neither the snapshot nor the pending list changes, so the next save tries the
    // same changes again.
    if (!IniFile::Update(IniPath(), edit, &why, &result)) return fail(why);
    for (const std::string& name : refused)
        if (m_exceptionLog)
            m_exceptionLog->LogException("TConfig.SaveToIni", "設定値を保存できませんでした。", "EFileIO",
                                         name + ": a value the settings file cannot hold");
    // Only written keys join the snapshot. Timer keys skipped without JVLinkAvailable keep their
    // old snapshot text and stay pending.
    for (size_t i : written)
        m_savedText[i] = std::move(now[i].text);
    m_pendingRaw.clear();
    // m_ini becomes the file as Update left it, so IniValue's file lookups also see values written
    // by other programs.
    m_ini = std::move(result);
    return true;
}

namespace {
// Compares section and key without regard to ASCII case. The unsigned cast keeps bytes above 127
// valid input for tolower.
bool SameKey(const char* section, const char* key, const std::string& s, const std::string& k) {
    auto eq = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    return eq(section, s) && eq(key, k);
}
} // namespace

namespace {
// Settings other parts of the program read straight from the file, with the value they take when
// the file lacks the key (the link folders' defaults lie below the data folder, see LinkDirs.h).
struct FileKeyDefault {
    const char* section;
    const char* key;
    const char* value; // for the link folders: the folder name below <data dir>/link
    bool linkFolder = false;
};
// Consulted by IniValue only when the file lacks the key. Link folder entries resolve to
// ProgramDir/link/<value>.
constexpr FileKeyDefault kFileKeyDefaults[] = {
    {"Link", "JVLinkDir", "jv", true},
    {"Link", "NVLinkDir", "nv", true},
    {"Link", "JVBridge", ""},
    {"Link", "NVBridge", ""},
    {"VendorSites", "Brantis", ""},
    {"VendorSites", "Milda", ""},
    {"VendorSites", "Product", ""},
    {"VendorSites", "CAFile", ""},
    {"VendorSites", "ServiceMail", ""},
    {"VendorSites", "MaxBundleMB", "64"},
    {"VendorSites", "TimeLimitSeconds", "600"},
    {"CustomSetting", "SolvantaDir", ""},
};
} // namespace

// Keys in the tables answer from memory, so changes not yet saved show up. Other keys come from
// m_ini. An absent key falls back to kFileKeyDefaults, and an absent key that is not listed there
// gives nullopt.
std::optional<std::string> TConfig::IniValue(const std::string& section, const std::string& key) const {
    for (const auto& k : kStampKeys)
        if (SameKey(k.section, k.key, section, key)) return this->*k.field;
    for (const auto& k : kStrKeys)
        if (SameKey(k.section, k.key, section, key)) return this->*k.field;
    for (const auto& k : kIntKeys)
        if (SameKey(k.section, k.key, section, key)) return std::to_string(this->*k.field);
    for (const auto& k : kInt16Keys)
        if (SameKey(k.section, k.key, section, key)) return std::to_string(this->*k.field);
    for (const auto& k : kInt8Keys)
        if (SameKey(k.section, k.key, section, key)) return std::to_string(this->*k.field);
    for (const auto& k : kBoolKeys)
        if (SameKey(k.section, k.key, section, key)) return std::string(this->*k.field ? "1" : "0");
    if (SameKey("Option", "chkSokuhoTimer", section, key)) return std::string(chkSokuhoTimer ? "1" : "0");
    if (SameKey("Option", "edtTime", section, key)) return edtTime;
    if (!m_ini.ValueExists(section, key)) {
        for (const auto& d : kFileKeyDefaults)
            if (SameKey(d.section, d.key, section, key))
                return d.linkFolder ? (ProgramDir / "link" / d.value).string() : std::string(d.value);
        return std::nullopt;
    }
    return m_ini.ReadString(section, key, "");
}

// Names and value are first checked by IniFile's rules. Stamp and string keys take the text as
// given. Numeric keys need an integer that fits the field's type, so "200" for an int8_t key
// returns false. Boolean keys take any integer, non-zero meaning true, so "yes" fails. Table keys
// change only memory and are saved through the snapshot comparison.
bool TConfig::SetIniValue(const std::string& section, const std::string& key, const std::string& value) {
    if (!IniFile::IsValidName(section) || !IniFile::IsValidName(key) || !IniFile::IsValidValue(value)) return false;
    auto number = ParseInt(value);
    auto setNumber = [&](auto& field) {
        using T = std::remove_reference_t<decltype(field)>;
        if (!number || *number < std::numeric_limits<T>::min() || *number > std::numeric_limits<T>::max()) return false;
        field = static_cast<T>(*number);
        return true;
    };
    for (const auto& k : kStampKeys)
        if (SameKey(k.section, k.key, section, key)) return (this->*k.field = value, true);
    for (const auto& k : kStrKeys)
        if (SameKey(k.section, k.key, section, key)) return (this->*k.field = value, true);
    for (const auto& k : kIntKeys)
        if (SameKey(k.section, k.key, section, key)) return setNumber(this->*k.field);
    for (const auto& k : kInt16Keys)
        if (SameKey(k.section, k.key, section, key)) return setNumber(this->*k.field);
    for (const auto& k : kInt8Keys)
        if (SameKey(k.section, k.key, section, key)) return setNumber(this->*k.field);
    for (const auto& k : kBoolKeys)
        if (SameKey(k.section, k.key, section, key)) return number ? (this->*k.field = *number != 0, true) : false;
    // The timer keys update memory and also fall through to the raw write, so they reach the file
    // at the next save even without JVLinkAvailable.
    if (SameKey("Option", "chkSokuhoTimer", section, key)) {
        if (!number) return false;
        chkSokuhoTimer = *number != 0;
    } else if (SameKey("Option", "edtTime", section, key)) {
        edtTime = value;
    }
    // Written as given at the next save (the timer keys too, with or without JV-Link).
    m_ini.WriteString(section, key, value);
    m_pendingRaw.emplace_back(section, key, value);
    return true;
}

void TConfig::LoadFromReg() {
    std::pair<const char*, std::string*> values[] = {{"BrantisID", &BrantisID},   {"BrantisPass", &BrantisPass},
                                                     {"VarnelloID", &VarnelloID}, {"VarnelloPass", &VarnelloPass},
                                                     {"QuorvaneID", &QuorvaneID}, {"QuorvanePass", &QuorvanePass}};
    // When there is no store or its key does not exist, all six fields are emptied; a single
    // missing value becomes empty as well.
    bool exists = m_userStore && m_userStore->KeyExists();
    for (auto& [name, field] : values)
        *field = exists ? m_userStore->ReadString(name).value_or("") : "";
    LoadIpatCodes();
}

// Each of IPATCODE1-5 is a comma text. A slot is taken when it has more than five items and the
// first is "1", and items 2-5 fill the four fields. Later slots overwrite earlier ones, so the
// highest-numbered valid slot wins; IpatSlot 0 means none was found.
void TConfig::LoadIpatCodes() {
    IpatInetId.clear();
    IpatKanyushaNo.clear();
    IpatAnshoNo.clear();
    IpatParsNo.clear();
    IpatSlot = 0;
    if (!m_userStore || !m_userStore->KeyExists()) return;
    for (int n = 1; n <= 5; ++n) {
        std::vector<std::string> items =
            FromCommaText(m_userStore->ReadString("IPATCODE" + std::to_string(n)).value_or(""));
        if (items.size() > 5 && items[0] == "1") {
            IpatInetId = items[2];
            IpatKanyushaNo = items[3];
            IpatAnshoNo = items[4];
            IpatParsNo = items[5];
            IpatSlot = n;
        }
    }
}

// Writes in order and stops at the first failure, so values already written stay in the store. A
// failure is logged and shown, and kResultException is returned; success returns 0.
int TConfig::WriteAccounts(const std::vector<std::pair<const char*, const std::string*>>& values) {
    std::string err;
    bool ok = m_userStore != nullptr;
    if (!ok) err = "no user store";
    for (const auto& [name, value] : values) {
        if (!ok) break;
        ok = m_userStore->WriteString(name, *value, &err);
    }
    if (ok) return 0;
    if (m_exceptionLog) m_exceptionLog->LogException("TConfig.SaveToReg", kSaveRegFailed, "ERegistryException", err);
    if (m_prompter) m_prompter->Error(kSaveRegFailed);
    return kResultException;
}

int TConfig::SaveToReg() {
    return WriteAccounts({{"BrantisID", &BrantisID},
                          {"BrantisPass", &BrantisPass},
                          {"VarnelloID", &VarnelloID},
                          {"VarnelloPass", &VarnelloPass},
                          {"QuorvaneID", &QuorvaneID},
                          {"QuorvanePass", &QuorvanePass}});
}

// Selectors other than "1", "2" and "3" write nothing and return 0.
int TConfig::SaveToReg(const std::string& selector) {
    if (selector == "1") return WriteAccounts({{"BrantisID", &BrantisID}, {"BrantisPass", &BrantisPass}});
    if (selector == "2") return WriteAccounts({{"VarnelloID", &VarnelloID}, {"VarnelloPass", &VarnelloPass}});
    if (selector == "3") return WriteAccounts({{"QuorvaneID", &QuorvaneID}, {"QuorvanePass", &QuorvanePass}});
    return 0;
}

// Only the data kind "RACE" is handled; any other kind leaves value as it was.
void TConfig::GetLastFetchJV(const std::string& dataKind, std::string& value) const {
    if (dataKind == "RACE") value = RACE;
}

void TConfig::SetLastFetchJV(const std::string& dataKind, const std::string& value) {
    if (dataKind == "RACE") RACE = value;
}

void TConfig::GetLastFetchNV(const std::string& dataKind, std::string& value) const {
    if (dataKind == "RACE") value = RACENV;
}

void TConfig::SetLastFetchNV(const std::string& dataKind, const std::string& value) {
    if (dataKind == "RACE") RACENV = value;
}

void TConfig::SetPatZandaka(int32_t konyuKingaku, int32_t haraimodoshiKingaku, int32_t konyuGendogaku) {
    PatKonyuKingaku = konyuKingaku;
    PatHaraimodoshiKingaku = haraimodoshiKingaku;
    PatKonyuGendogaku = konyuGendogaku;
    // Starting amount = limit + purchased − paid back. A limit of 10000 with 3000 purchased and
    // 1000 paid back gives 12000.
    PatKaishiKingaku = konyuGendogaku + konyuKingaku - haraimodoshiKingaku;
    DateTime now = Now();
    PatZandakaTime = ZeroPad(now.date.month, 2) + "/" + ZeroPad(now.date.day, 2) + " " + ZeroPad(now.hour, 2) + ":" +
                     ZeroPad(now.minute, 2);
    // BettingDay is used, so a balance taken at 21:00 counts for the next day.
    PatZandakaDay = BettingDay(now);
    // Called without an error string, so a failed save shows up only in the exception log.
    SaveToIni();
}

bool TConfig::RakutenReloginNeeded() const {
    // True only while logged in and at least one of the three value pairs differs between its two
    // entries.
    return RakutenLoggedIn && (RakutenLoginId[0] != RakutenLoginId[1] || RakutenPassword[0] != RakutenPassword[1] ||
                               RakutenPin[0] != RakutenPin[1]);
}

// The file is read fresh, so values written by other programs win. If it cannot be loaded or lacks
// the key, IniValue answers from memory, m_ini or the defaults.
std::optional<std::string> TConfig::CurrentIniValue(const std::string& section, const std::string& key) const {
    IniFile now(IniPath());
    if (now.Load() && now.ValueExists(section, key)) return now.ReadString(section, key, "");
    return IniValue(section, key);
}

void TConfig::FindSolvantaDir() {
    std::string dir = CurrentIniValue("CustomSetting", "SolvantaDir").value_or("");
    // One trailing separator of either kind is removed, so "C:\x\" and "C:\x" give the same
    // folder.
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    SolvantaDir = dir;
}

} // namespace varnello
