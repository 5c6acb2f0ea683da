/*
 * Runs one IPAT conversation per exported call. RunCall checks and stores the four codes, converts
 * the bet records into the page's numbered post fields, logs in through three pages, then runs the
 * call's own step. Each login page yields hidden values (uh and g, then u, nm and mzj) that the
 * next post must carry, so the steps only work in that order. Post leaves the status and the UTF-8
 * body in LastHttpStatus and LastResponse, which each step reads right after. A vote page is
 * posted twice: once to get the bets echoed for confirmation through the UserInterface, then once
 * to execute them. After the second post, any answer that does not name the outcome is logged as
 * possibly bought.
 */
#include "TfrmIpatCore.h"

#include "BetPara.h"
#include "Clock.h"
#include "KaimeConfirmation.h"
#include "TJson.h"
#include "TLog.h"
#include "Text.h"
#include "UserInterface.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>

namespace betgate {
namespace {

// Field counts of a normal and a WIN5 vote page. The constructor sizes the two field vectors with
// them.
constexpr int kNormalFields = 255;
constexpr int kWin5Fields = 50;
const char* const kVotePath = "/2017/pw_891_i.cgi";

std::string FieldName(bool win5, int number) {
    char b[16];
    // nb with three digits or gnb with two: number 1 gives "nb001" or "gnb01".
    std::snprintf(b, sizeof b, win5 ? "gnb%02d" : "nb%03d", number);
    return b;
}

void Wipe(std::string& s) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
    // stores before clear().
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // matched again.
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// The value of a hidden field: the tag found with tagPattern, within it valuePattern, without
// "VALUE=" and the quotes.
std::string HiddenValue(const std::string& page, const std::string& tagPattern, const std::string& valuePattern) {
    // E.g. the tag <INPUT TYPE=hidden NAME=uh VALUE="ab12cd" yields VALUE="ab12cd" and then
    // ab12cd. When no tag is found the result is "" at once.
    std::string tag = RegexFirstMatch(tagPattern, page);
    if (tag.empty()) return "";
    std::string value = RegexFirstMatch(valuePattern, tag);
    value = ReplaceAll(value, "VALUE=", "");
    return ReplaceAll(value, "\"", "");
}

// Deleters for unique_ptr, so the compiled pattern and the match data are freed on every return
// path of RegexFirstMatch.
struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* match) const { pcre2_match_data_free(match); }
};

const char* const kMaybeBoughtLine =
    "投票結果を確認できません。購入されている可能性があります（照会メニューで確認して下さい）";

// The greedy .* lets other attributes sit between INPUT, NAME and VALUE. Without compile flags .
// stops at a newline, so the whole tag must be on one line.
const char* const kUhTag = R"(<INPUT.*NAME=uh.*VALUE="[a-zA-Z0-9]{6}")";
const char* const kUhValue = R"(VALUE="[a-zA-Z0-9]{6}")";
const char* const kGTag = R"(<INPUT.*NAME=g.*VALUE="[0-9]{3}")";
const char* const kGValue = R"(VALUE="[0-9]{3}")";

} // namespace

std::string RegexFirstMatch(const std::string& pattern, const std::string& subject) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The pattern is compiled afresh on each call. A pattern that fails to compile gives "", as do
    // no match and a match error, so a caller cannot tell these apart.
    const std::unique_ptr<pcre2_code, CodeFree> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()),
                                                                   PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr));
    if (!code) return "";
    const std::unique_ptr<pcre2_match_data, MatchDataFree> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!match) return "";
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                               match.get(), nullptr);
    if (rc <= 0) return "";
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
    // Ovector pair 0 bounds the whole match, so the text matched by the entire pattern is
    // returned, not a group.
    return subject.substr(ov[0], ov[1] - ov[0]);
}

// Every field starts as "0", which is what a page posts for a slot with no bet.
TfrmIpatCore::TfrmIpatCore(const Options& options, TLog& log, UserInterface& ui)
    : m_options(options), m_log(log), m_ui(ui), wstPostDataKaime(kNormalFields, "0"),
      wstWin5PostDataKaime(kWin5Fields, "0") {}

// Zeroes the four codes and the u, uh1 and uh2 session values before their memory is released.
TfrmIpatCore::~TfrmIpatCore() {
    WipeCodes();
    Wipe(Hidden_u);
    Wipe(Hidden_uh1);
    Wipe(Hidden_uh2);
}

void TfrmIpatCore::WipeCodes() {
    Wipe(IPAT_INET_ID);
    Wipe(IPAT_KANYUSHA_NO);
    Wipe(IPAT_ANSHO_NO);
    Wipe(IPAT_PARS_NO);
}

void TfrmIpatCore::SetDocDir(const std::filesystem::path& folder) {
    DocDirName = folder;
    std::error_code ec;
    // The error_code overload keeps a failure to create the folder from throwing. DocDirName is
    // set either way.
    std::filesystem::create_directories(folder, ec);
}

void TfrmIpatCore::DecideYobiCode(int year, int month, int day) {
    YobiCode = YobiCodeOf(year, month, day);
}

// RunCall calls this at the start and on any failure, so a failed call leaves all figures 0 and
// BoughtRenban empty.
void TfrmIpatCore::ClearResults() {
    intKonyuKingaku = intZanKen = intZanBet = intKonyuGendogaku = intHaraimodoshiKingaku = 0;
    BoughtRenban.clear();
}

void TfrmIpatCore::Post(const std::string& path, const FormFields& fields, bool freshConnection) {
    // Cleared first, so that if the post throws a caller sees an empty status and body rather than
    // the previous page's.
    LastHttpStatus.clear();
    LastResponse.clear();
    // The session is made on the first post and reused by every later post of this object.
    if (!m_http) m_http = std::make_unique<HttpSession>(m_options);
    HttpResponse response = m_http->Post(path, fields, freshConnection);
    LastHttpStatus = std::to_string(response.status);
    LastResponse = EucJpToUtf8(response.body);
}

void TfrmIpatCore::ReadMzj(const std::string& mzj) {
    // Characters 1-5: remaining count; 11-15: purchase limit in 100 yen.
    intZanKen = mzj.size() >= 5 ? ToIntDef(mzj.substr(0, 5), 0) : 0;
    // E.g. "00012", five other characters, then "00500" gives intZanKen 12 and intKonyuGendogaku
    // 50000. Text shorter than 15 leaves the limit 0, text shorter than 5 leaves both 0, and
    // non-digits read as 0.
    intKonyuGendogaku = mzj.size() >= 15 ? ToIntDef(mzj.substr(10, 5), 0) * 100 : 0;
}

int TfrmIpatCore::SetCodes(const IpatCodes& codes) {
    m_log.AddLog("■SetCodes");
    try {
        // Lengths are in bytes of the strings as given. The first wrong one is logged and nothing
        // is stored.
        if (codes.inetId.size() != 8) {
            m_log.AddErrorLog("INET-IDの長さが不正");
            return kResultRefused;
        }
        if (codes.kanyushaNo.size() != 8) {
            m_log.AddErrorLog("加入者番号の長さが不正");
            return kResultRefused;
        }
        if (codes.anshoNo.size() != 4) {
            m_log.AddErrorLog("暗証番号の長さが不正");
            return kResultRefused;
        }
        if (codes.parsNo.size() != 4) {
            m_log.AddErrorLog("PARS-NOの長さが不正");
            return kResultRefused;
        }
        IPAT_INET_ID = codes.inetId;
        IPAT_KANYUSHA_NO = codes.kanyushaNo;
        IPAT_ANSHO_NO = codes.anshoNo;
        IPAT_PARS_NO = codes.parsNo;
        m_log.AddLog("認証コードOK");
        return kResultOk;
    } catch (const std::exception& e) {
        m_log.AddLog(std::string("認証コード格納時に例外発生 …… ") + e.what());
        return kResultException;
    }
}

// How one kind of page is converted: normal bets or WIN5 records.
struct PageConversion {
    const char* title;          // log title of the step
    size_t recordLength;        // length of a usable record
    const char* noRecordsError; // logged when not even the first record is usable
    const char* successLine;
    // Converts the record at indexInPage into out. Returns kResultOk, or the code the whole page
    // fails with.
    int (*convert)(int indexInPage, std::string_view record, std::string& out);
};

// Converts the usable records (those up to the first one of the wrong length) into the page's
// post fields; the fields after the last record are "0".
int TfrmIpatCore::ConvertPage(const std::vector<std::string>& records, const PageConversion& how,
                              std::vector<std::string>& fields) {
    m_log.AddLog(how.title);
    // usable counts the leading records of the right length. Records after the first bad one are
    // ignored even if well formed; e.g. if only the third is the wrong length, just the first two
    // are used.
    size_t usable = 0;
    for (; usable < records.size(); ++usable) {
        if (records[usable].size() == how.recordLength) continue;
        m_log.AddErrorLog("無効なパラメタ = " + records[usable]);
        m_log.AddErrorLog("長さ = " + std::to_string(records[usable].size()));
        break;
    }
    if (usable == 0) {
        m_log.AddErrorLog(how.noRecordsError);
        return kResultRefused;
    }
    // Walks the fields, not the records: slots past usable get "0", and at most fields.size()
    // records are converted.
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string converted = "0";
        if (i < usable) {
            int rc = how.convert(static_cast<int>(i), records[i], converted);
            // A record the converter rejects fails the whole page at once.
            if (rc != kResultOk) {
                m_log.AddErrorLog("有効でないパラメタ = " + records[i]);
                return rc;
            }
        }
        fields[i] = converted;
    }
    m_log.AddLog(how.successLine);
    return kResultOk;
}

int TfrmIpatCore::ConvertBetParaArray(const std::vector<std::string>& records) {
    static const PageConversion kNormal{"■ConvertBetParaArray", kHostRecordLength,
                                        "長さ72の有効な投票パラメタが存在しない", "パラメタ変換成功", &ConvertBetPara};
    return ConvertPage(records, kNormal, wstPostDataKaime);
}

int TfrmIpatCore::ConvertWin5BetParaArray(const std::vector<std::string>& cores) {
    static const PageConversion kWin5{"■ConvertWin5BetParaArray", kWin5CoreLength,
                                      "長さ94の有効な投票パラメタが存在しない", "WIN5パラメタ変換成功",
                                      &ConvertWin5Para};
    return ConvertPage(cores, kWin5, wstWin5PostDataKaime);
}

int TfrmIpatCore::SubOpenLoginPage() {
    m_log.AddLog("■SubOpenLoginPage");
    try {
        // An empty form posted to the root opens the login page, and the inetid input shows it is
        // that page.
        Post("/", {});
        if (RegexFirstMatch(R"(<input.*name="inetid".*>)", LastResponse).empty()) {
            m_log.AddErrorLog("INET-ID画面に遷移できませんでした。inetidなし");
            return kResultRefused;
        }
        Hidden_uh1 = HiddenValue(LastResponse, kUhTag, kUhValue);
        if (Hidden_uh1.empty()) m_log.AddErrorLog("INET-ID画面に遷移できませんでした。uhなし");
        Hidden_g = HiddenValue(LastResponse, kGTag, kGValue);
        if (Hidden_g.empty()) m_log.AddErrorLog("INET-ID画面に遷移できませんでした。gなし");
        // uh and g are checked one by one only to log which is missing. Either one missing refuses
        // the step.
        if (Hidden_uh1.empty() || Hidden_g.empty()) {
            m_log.AddErrorLog("INET-ID画面に遷移できませんでした。uhまたはgが見つからない");
            return kResultRefused;
        }
        m_log.AddLog("INET-ID画面に遷移できました。");
        return kResultOk;
    } catch (const std::exception& e) {
        m_log.AddErrorLog(std::string("INET-ID画面に遷移時に例外発生：") + e.what());
        return kResultException;
    }
}

int TfrmIpatCore::SubInputInetID() {
    m_log.AddLog("■SubInputInetID");
    try {
        // Carries the uh and g of the login page. The answer must contain FORM1, FORM2 and FORM3.
        Post("pw_080_i.cgi", {{"inetid", IPAT_INET_ID}, {"uh", Hidden_uh1}, {"g", Hidden_g}});
        if (LastResponse.find("FORM1") == std::string::npos || LastResponse.find("FORM2") == std::string::npos ||
            LastResponse.find("FORM3") == std::string::npos) {
            m_log.AddErrorLog("FORM1,2,3が見つからない");
            return kResultRefused;
        }
        Hidden_uh2 = HiddenValue(LastResponse, kUhTag, kUhValue);
        if (Hidden_uh2.empty()) m_log.AddErrorLog("加入者情報入力画面に遷移できませんでした。uhが見つからない。");
        // g is replaced with this page's value. uh goes to Hidden_uh2, which the later posts
        // carry.
        Hidden_g = HiddenValue(LastResponse, kGTag, kGValue);
        if (Hidden_g.empty()) m_log.AddErrorLog("加入者情報入力画面に遷移できませんでした。gが見つからない。");
        if (Hidden_uh2.empty() || Hidden_g.empty()) {
            m_log.AddErrorLog("加入者情報入力画面に遷移できませんでした。uhまたはgが見つからない。");
            return kResultRefused;
        }
        m_log.AddLog("加入者情報入力画面に遷移できました。");
        return kResultOk;
    } catch (const std::exception& e) {
        m_log.AddErrorLog(std::string("加入者情報入力画面に遷移時に例外発生：") + e.what());
        return kResultException;
    }
}

int TfrmIpatCore::SubInput3Codes() {
    m_log.AddLog("■SubInput3Codes");
    try {
        // u joins the three codes: 8 + 4 + 4 = 16 bytes after SetCodes. The local copy is zeroed
        // as soon as it is in fields, and the posted field copies right after the post.
        std::string u = IPAT_KANYUSHA_NO + IPAT_ANSHO_NO + IPAT_PARS_NO;
        FormFields fields{{"reqid", "1001"}, {"inetid", IPAT_INET_ID}, {"uh", Hidden_uh2}, {"u", u}};
        Wipe(u);
        Post("/2017/pw_890_i.cgi", fields);
        for (auto& f : fields)
            Wipe(f.second);
        if (LastHttpStatus != "200") {
            m_log.AddErrorLog("HTTP: " + LastHttpStatus);
            return kResultRefused;
        }
        // The answer is JSON. u and nm from it go into later posts, and u, nm and mzj must all be
        // non-empty.
        TJson json;
        if (json.SetJson(LastResponse) != kResultOk) {
            m_log.AddErrorLog("メニュー画面に遷移できませんでした。JSONパースエラー");
            return kResultRefused;
        }
        Hidden_u = json.GetValue("u");
        Hidden_nm = json.GetValue("nm");
        Hidden_mzj = json.GetValue("mzj");
        if (Hidden_u.empty() || Hidden_nm.empty() || Hidden_mzj.empty()) {
            m_log.AddErrorLog("メニュー画面に遷移できませんでした。u,nm,mzjが見つからない");
            return kResultRefused;
        }
        m_log.AddLog("メニュー画面に遷移できました。");
        return kResultOk;
    } catch (const std::exception& e) {
        m_log.AddErrorLog(std::string("メニュー画面に遷移時に例外発生：") + e.what());
        return kResultException;
    }
}

// The steps must run in this order, since each posts the hidden values the previous page gave.
int TfrmIpatCore::Login() {
    int rc = SubOpenLoginPage();
    if (rc != kResultOk) {
        m_log.AddErrorLog("INET-ID入力画面に遷移できませんでした。");
        return rc;
    }
    if ((rc = SubInputInetID()) != kResultOk) {
        m_log.AddErrorLog("加入者情報入力画面に遷移できませんでした。");
        return rc;
    }
    if ((rc = SubInput3Codes()) != kResultOk) {
        m_log.AddErrorLog("メニュー画面にアクセスできませんでした。");
        return rc;
    }
    return kResultOk;
}

int TfrmIpatCore::SubPost255() {
    m_log.AddLog("■SubPost255");
    return PostVotePage(false);
}

int TfrmIpatCore::SubWin5Post50() {
    m_log.AddLog("■SubWin5Post50");
    return PostVotePage(true);
}

// Two posts to the same path. reqid 2001 or 2101 sends the page's fields and gets the bets echoed;
// 2002 or 2102 executes the bets the user confirmed.
int TfrmIpatCore::PostVotePage(bool win5) {
    try {
        KaimeConfirmation dialog;
        if (win5)
            dialog.PrepareWin5();
        else
            dialog.PrepareNormal();
        dialog.bolAutoMode = bolAutoMode;
        // Taken once, before the first post, and sent as wrt with the execute post.
        const std::string wrt = FormatHhNnSs(Now());
        std::vector<std::string>& kaime = win5 ? wstWin5PostDataKaime : wstPostDataKaime;

        // inetid is sent empty, and uh and u come from the login. A WIN5 page also adds ybcd and
        // ts.
        FormFields first{{"reqid", win5 ? "2101" : "2001"}, {"inetid", ""}, {"uh", Hidden_uh2}, {"u", Hidden_u}};
        if (win5) {
            first.emplace_back("ybcd", YobiCode);
            first.emplace_back("ts", "1");
        }
        for (size_t i = 0; i < kaime.size(); ++i)
            first.emplace_back(FieldName(win5, static_cast<int>(i) + 1), kaime[i]);
        Post(kVotePath, first);
        if (LastHttpStatus != "200") {
            m_log.AddErrorLog(std::string(win5 ? "ＷＩＮ５投票買い目投入時HTTP: " : "通常投票買い目投入時HTTP: ") +
                              LastHttpStatus);
            return kResultRefused;
        }
        int rc = win5 ? dialog.SetWin5Kaime(LastResponse) : dialog.SetKaime(LastResponse);
        if (rc != kResultOk) {
            m_log.AddErrorLog("frmInfoからエラーが返された");
            return kResultRefused;
        }
        // An echo longer than the page could not fit into its fields when they are rewritten from
        // it below.
        if (dialog.YukoKaime.size() > kaime.size()) { // more bets than one page can carry
            m_log.AddErrorLog("frmInfoからエラーが返された");
            return kResultRefused;
        }
        if (!bolAutoMode && dialog.ClosedVoteWarning) m_ui.ShowError("投票が締め切られた可能性があります。");
        bool confirmed = m_ui.ConfirmKaime(dialog, bolAutoMode, m_options.autoConfirmMs);
        // Nothing accepted means nothing to vote, whatever the form answered (also in automatic mode).
        if (!confirmed || dialog.GokeiKingaku <= 0 || dialog.YukoKaime.empty()) {
            m_log.AddLog("frmInfoでキャンセルされた");
            return kResultCancelled;
        }
        // posted counts the fields that carried a bet. E.g. 3 records sent and an echo of 2 with
        // no errors makes the sizes differ. Fields 0-1 are then rewritten from the echo and the
        // rest become "0".
        size_t posted = 0;
        for (const std::string& field : kaime)
            posted += field != "0";
        // Only what the user was shown is voted: an echo that left out a posted bet without
        // refusing it is voted from the echo too.
        if (dialog.ErrorCount > 0 || dialog.YukoKaime.size() != posted) {
            for (size_t i = 0; i < kaime.size(); ++i)
                kaime[i] = i < dialog.YukoKaime.size() ? dialog.YukoKaime[i] : "0";
        }

        // The execute post carries empty uh and u, the nm from the login, and in tinp the dialog's
        // GokeiKingaku.
        FormFields second{
            {"reqid", win5 ? "2102" : "2002"}, {"inetid", ""}, {"uh", ""}, {"u", ""}, {"nm", Hidden_nm}, {"wrt", wrt}};
        if (win5) {
            second.emplace_back("ybcd", YobiCode);
            second.emplace_back("ts", "1");
        }
        second.emplace_back("tinp", std::to_string(dialog.GokeiKingaku));
        for (size_t i = 0; i < kaime.size(); ++i)
            second.emplace_back(FieldName(win5, static_cast<int>(i) + 1), kaime[i]);
        // From here on the vote has left: the service may have bought the bets whatever comes back.
        // Only an answer that names the outcome (erc "000", or another code) is a result; anything
        // else (no answer, another status, a page that is not the JSON, JSON without erc) is
        // "may have been bought", never "not bought".
        try {
            Post(kVotePath, second, /*freshConnection=*/true);
        } catch (const std::exception& e) {
            m_log.AddErrorLog(std::string("繰り返し投票実行時に例外発生 …… ") + e.what());
            m_log.AddErrorLog(kMaybeBoughtLine);
            return kResultException;
        }
        if (LastHttpStatus != "200") {
            m_log.AddErrorLog(std::string(win5 ? "WIN5投票実行時HTTP: " : "通常投票実行時HTTP: ") + LastHttpStatus);
            m_log.AddErrorLog(kMaybeBoughtLine);
            return kResultException;
        }
        TJson json;
        if (json.SetJson(LastResponse) != kResultOk) {
            m_log.AddErrorLog("JSONパースエラー");
            m_log.AddErrorLog(kMaybeBoughtLine);
            return kResultException;
        }
        const std::string erc = json.GetValue("erc");
        if (erc.empty()) {
            m_log.AddErrorLog("投票結果の応答にercがありません");
            m_log.AddErrorLog(kMaybeBoughtLine);
            return kResultException;
        }
        // A named code counts as a result, so this returns kResultRefused without the
        // possibly-bought line. <BR> in erm becomes CR LF only for a normal page outside automatic
        // mode.
        if (erc != "000") {
            std::string erm = json.GetValue("erm");
            if (!win5 && !bolAutoMode) erm = ReplaceAll(erm, "<BR>", "\r\n");
            m_log.AddErrorLog(std::string(win5 ? "投票エラー" : "通常投票エラー") + "\r\n\r\nエラーコード =" + erc +
                              "\r\n" + erm);
            return kResultRefused;
        }
        // The vote went through: a figure the service leaves out or garbles reads as 0 rather than
        // turning a made purchase into a failure.
        intKonyuKingaku = ToIntDef(json.GetValue("tot"), 0);
        ReadMzj(json.GetValue("mzj"));
        // The remaining bet count is reset, and BoughtRenban takes the serial numbers the dialog
        // accepted.
        intZanBet = 0;
        BoughtRenban = dialog.AcceptedRenban;
        m_log.AddLog("1ページ分投票成功");
        return kResultOk;
    } catch (const std::exception& e) {
        m_log.AddErrorLog(std::string("繰り返し投票実行時に例外発生 …… ") + e.what());
        return kResultException;
    }
}

int TfrmIpatCore::SubGetZandaka() {
    m_log.AddLog("■SubGetZandaka");
    try {
        Post("/2017/pw_892_i.cgi",
             {{"reqid", "3001"}, {"inetid", ""}, {"uh", Hidden_uh2}, {"u", Hidden_u}, {"reqk", "1"}});
        if (LastHttpStatus != "200") {
            m_log.AddErrorLog("HTTP: " + LastHttpStatus);
            return kResultRefused;
        }
        TJson json;
        if (json.SetJson(LastResponse) != kResultOk) {
            m_log.AddErrorLog("JSONパースエラー");
            return kResultRefused;
        }
        const std::string erc = json.GetValue("erc");
        // Unlike the vote, an absent erc is a refusal here too, since this request posts no bets.
        if (erc != "000") {
            m_log.AddErrorLog("照会エラー\r\n\r\nエラーコード =" + erc + "\r\n" + json.GetValue("erm"));
            return kResultRefused;
        }
        // dkn, mzj and dhr fill the figures. A missing or non-numeric value reads as 0.
        intKonyuKingaku = ToIntDef(json.GetValue("dkn"), 0);
        ReadMzj(json.GetValue("mzj"));
        intZanBet = 0;
        intHaraimodoshiKingaku = ToIntDef(json.GetValue("dhr"), 0);
        m_log.AddLog("購入限度額取得成功");
        return kResultOk;
    } catch (const std::exception& e) {
        m_log.AddErrorLog(std::string("購入限度額取得時に例外発生 …… ") + e.what());
        return kResultException;
    }
}

// The frame of every exported call: codes, the page conversion (when the call posts bets), the
// login, the call's own step; results are kept only when all went well.
int TfrmIpatCore::RunCall(const IpatCodes& codes, const CallTexts& texts, const std::function<int()>& convert,
                          const std::function<int()>& step) {
    ClearResults();
    m_log.AddLog(texts.title);
    try {
        int rc = SetCodes(codes);
        if (rc != kResultOk) return rc;
        // convert runs before Login, so faulty records stop the call before any page is posted.
        // GetZandaka passes none.
        if (convert && (rc = convert()) != kResultOk) {
            m_log.AddErrorLog("パラメタに誤りがあります");
            return rc;
        }
        if ((rc = Login()) != kResultOk) return rc;
        if ((rc = step()) != kResultOk) {
            // Only a failure of the step logs texts.failed. Code, conversion and login failures
            // have already logged their own lines.
            ClearResults();
            m_log.AddLog(texts.failed);
            return rc;
        }
        m_log.AddLog(texts.done);
        return kResultOk;
    } catch (const std::exception& e) {
        ClearResults();
        m_log.AddErrorLog(std::string(texts.exception) + e.what());
        return kResultException;
    }
}

int TfrmIpatCore::ExecBet(const IpatCodes& codes, const std::vector<std::string>& records) {
    static const CallTexts kTexts{"■ExecBet", "通常投票異常終了", "通常投票正常終了",
                                  "通常投票実行中に例外が発生しました。\r\n詳細 = "};
    return RunCall(
        codes, kTexts, [&] { return ConvertBetParaArray(records); }, [&] { return SubPost255(); });
}

int TfrmIpatCore::ExecWin5Bet(const IpatCodes& codes, const std::vector<std::string>& cores) {
    static const CallTexts kTexts{"■ExecWin5Bet", "ＷＩＮ５投票異常終了", "ＷＩＮ５投票正常終了",
                                  "ＷＩＮ５投票実行中に例外が発生しました。\r\n詳細 = "};
    return RunCall(
        codes, kTexts, [&] { return ConvertWin5BetParaArray(cores); }, [&] { return SubWin5Post50(); });
}

int TfrmIpatCore::GetZandaka(const IpatCodes& codes) {
    static const CallTexts kTexts{"■GetZandaka", "残高照会異常終了", "残高照会正常終了",
                                  "残高照会中に例外が発生しました\r\n詳細 = "};
    return RunCall(codes, kTexts, nullptr, [&] { return SubGetZandaka(); });
}

} // namespace betgate
