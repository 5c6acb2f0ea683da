/*
 * Wraps the betgate library's IPAT calls. Each BetgateGateway method passes m_window and the four
 * IpatCodes strings and returns the library's result code unchanged. Bet widens the bet page to
 * UTF-16 for the call, then converts the returned flags string back to UTF-8 and frees it.
 * IpatPracticeMode decides from two environment variables whether a local practice service is in
 * use. UsePracticeIpatAccount writes a fixed account into the configuration only when that check
 * holds.
 */
#include "betting/BetgateGateway.h"

#include "betgate.h"
#include "frame/TConfig.h"
#include "platform/Cp932.h"

#include <cstdlib>
#include <string>

namespace varnello {

// The desktop program shows this text in the window title and in a red status-bar label while
// practice mode is on.
const char* const kIpatPracticeNotice = "練習モード（実際の投票は行われません）";

IpatPageResult BetgateGateway::Bet(const IpatCodes& codes, const std::string& page, int autoMode) {
    IpatPageResult r;
    // Widening each byte to a char16_t is correct only for ASCII bytes.
    const std::u16string bets(page.begin(), page.end()); // records are ASCII
    char16_t* flags = nullptr;
    r.result =
        IPATBet(m_window, codes.inetId.c_str(), codes.kanyushaNo.c_str(), codes.anshoNo.c_str(), codes.parsNo.c_str(),
                bets.c_str(), autoMode, &r.konyuKingaku, &r.zanKen, &r.zanBet, &r.konyuGendogaku, &flags);
    // flags stays null when the library returns none. When it is set, it is converted first and
    // then released with IPATDLLFreeString.
    if (flags) {
        r.flags = Utf16ToUtf8(flags);
        IPATDLLFreeString(flags);
    }
    return r;
}

int BetgateGateway::GetZandaka(const IpatCodes& codes, IpatZandaka& out) {
    return IPATDLLGetZandaka(m_window, codes.inetId.c_str(), codes.kanyushaNo.c_str(), codes.anshoNo.c_str(),
                             codes.parsNo.c_str(), &out.konyuGendogaku, &out.konyuKingaku, &out.haraimodoshiKingaku,
                             &out.zanKen, &out.zanBet);
}

int BetgateGateway::SokuPatNyukin(const IpatCodes& codes) {
    return IPATDLLSokuPatNyukin(m_window, codes.inetId.c_str(), codes.kanyushaNo.c_str(), codes.anshoNo.c_str(),
                                codes.parsNo.c_str());
}

bool IpatPracticeMode() {
    const char* practice = std::getenv("VARNELLO_IPAT_PRACTICE");
    if (!practice || std::string(practice) != "1") return false;
    const char* env = std::getenv("BETGATE_BASE_URL");
    if (!env) return false;
    std::string url = env;
    const std::string scheme = "https://";
    if (url.rfind(scheme, 0) != 0) return false;
    std::string host = url.substr(scheme.size());
    host = host.substr(0, host.find('/'));
    // The bracketed IPv6 host is checked before the port is cut, since its colons would otherwise
    // cut it short.
    if (host.rfind("[::1]", 0) == 0) return true;
    host = host.substr(0, host.find(':'));
    return host == "127.0.0.1" || host == "localhost";
}

void UsePracticeIpatAccount(TConfig& config) {
    // Outside practice mode the configuration is left untouched.
    if (!IpatPracticeMode()) return;
    // The account the practice service (the tests' fake IPAT service) knows.
    config.IpatInetId = "QZ7XK2WM";
    config.IpatKanyushaNo = "87654329";
    config.IpatAnshoNo = "5917";
    config.IpatParsNo = "8362";
    config.IpatSlot = 0;
}

} // namespace varnello
