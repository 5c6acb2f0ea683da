#pragma once
// One conversation with IPAT for one exported call: log in with the four codes, post one page of
// bets, have the echoed bets confirmed, execute the vote and read the account figures; or only
// read the figures. Qt-free: the user is reached through a UserInterface, the log is the call's
// TLog. The codes live only in this object and are wiped when it goes.
#include "HttpSession.h"
#include "Options.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace betgate {

class TLog;
class UserInterface;

struct IpatCodes {
    std::string inetId, kanyushaNo, anshoNo, parsNo;
};

struct PageConversion;

class TfrmIpatCore {
public:
    TfrmIpatCore(const Options& options, TLog& log, UserInterface& ui);
    ~TfrmIpatCore();
    TfrmIpatCore(const TfrmIpatCore&) = delete;
    TfrmIpatCore& operator=(const TfrmIpatCore&) = delete;

    // Stores the document folder and creates it when missing.
    void SetDocDir(const std::filesystem::path& folder);
    void DecideYobiCode(int year, int month, int day);

    // Each returns 0, kResultRefused (a refused step), kResultCancelled (cancelled at the confirmation) or
    // kResultException. The results are cleared first and filled only on success.
    int ExecBet(const IpatCodes& codes, const std::vector<std::string>& records);
    int ExecWin5Bet(const IpatCodes& codes, const std::vector<std::string>& cores);
    int GetZandaka(const IpatCodes& codes);

    bool bolAutoMode = false;
    std::string YobiCode = "1";
    std::filesystem::path DocDirName;

    int intKonyuKingaku = 0, intZanKen = 0, intZanBet = 0, intKonyuGendogaku = 0, intHaraimodoshiKingaku = 0;
    // After a successful vote page: the serial numbers (0-based, in the page as sent) of the bets
    // the service accepted and that the executed vote carried.
    std::set<int> BoughtRenban;

    std::string LastHttpStatus;

private:
    int SetCodes(const IpatCodes& codes);
    int ConvertBetParaArray(const std::vector<std::string>& records);
    int ConvertWin5BetParaArray(const std::vector<std::string>& cores);
    int ConvertPage(const std::vector<std::string>& records, const PageConversion& how,
                    std::vector<std::string>& fields);
    struct CallTexts {
        const char* title;     // first log line
        const char* failed;    // logged when the call's step fails
        const char* done;      // logged on success
        const char* exception; // error log text before an exception's message
    };
    int RunCall(const IpatCodes& codes, const CallTexts& texts, const std::function<int()>& convert,
                const std::function<int()>& step);
    // The three login steps (login page, INET-ID, the three codes); each failure is logged.
    int Login();
    int SubOpenLoginPage();
    int SubInputInetID();
    int SubInput3Codes();
    int SubPost255();
    int SubWin5Post50();
    int SubGetZandaka();
    // Vote page of either kind (shared by SubPost255 and SubWin5Post50).
    int PostVotePage(bool win5);

    // Posts and keeps status and the body decoded to UTF-8. Throws HttpError.
    void Post(const std::string& path, const FormFields& fields, bool freshConnection = false);
    void ClearResults();
    void WipeCodes();
    // Reads "mzj" into the remaining count and the purchase limit.
    void ReadMzj(const std::string& mzj);

    Options m_options;
    TLog& m_log;
    UserInterface& m_ui;
    std::unique_ptr<HttpSession> m_http;
    std::string LastResponse;
    std::string IPAT_INET_ID, IPAT_KANYUSHA_NO, IPAT_ANSHO_NO, IPAT_PARS_NO;
    std::vector<std::string> wstPostDataKaime;     // 255 "nbNNN" values
    std::vector<std::string> wstWin5PostDataKaime; // 50 "gnbNN" values
    std::string Hidden_uh1, Hidden_uh2, Hidden_g, Hidden_u, Hidden_nm, Hidden_mzj;
};

// First match of pattern in subject ("" when none). Patterns are PCRE2.
std::string RegexFirstMatch(const std::string& pattern, const std::string& subject);

} // namespace betgate
