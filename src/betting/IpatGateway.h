#pragma once
// betgate as the vote sender sees it: one page of bets, the account figures, the instant deposit.
// The program's implementation calls the library's exports (BetgateGateway.h); tests script it.
#include <cstdint>
#include <string>

namespace varnello {

struct IpatCodes {
    std::string inetId, kanyushaNo, anshoNo, parsNo;
};

struct IpatPageResult {
    int32_t result = 0;
    int32_t konyuKingaku = 0;   // yen bought by the page
    int32_t zanKen = 0;         // remaining count
    int32_t zanBet = 0;         // remaining bets
    int32_t konyuGendogaku = 0; // purchase limit, yen
    std::string flags;          // one character per record: "0" bought
};

struct IpatZandaka {
    int32_t konyuGendogaku = 0, konyuKingaku = 0, haraimodoshiKingaku = 0, zanKen = 0, zanBet = 0;
};

class IpatGateway {
public:
    virtual ~IpatGateway() = default;
    // IPATBet with the page's records (72 characters each, concatenated).
    virtual IpatPageResult Bet(const IpatCodes& codes, const std::string& page, int autoMode) = 0;
    virtual int GetZandaka(const IpatCodes& codes, IpatZandaka& out) = 0;
    virtual int SokuPatNyukin(const IpatCodes& codes) = 0;
};

} // namespace varnello
