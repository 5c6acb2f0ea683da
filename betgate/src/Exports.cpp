// The C interface of the library: thin forwards to the calls. Nothing crosses the boundary as an
// exception.
#include "betgate.h"

#include "BetPara.h"
#include "Calls.h"
#include "Options.h"
#include "TLog.h"
#include "Text.h"
#include "UserInterface.h"

#include <cstdlib>

using namespace betgate;

extern "C" {

// Every argument goes unchanged to CallIpatBet, and its result code and filled outputs come back
// as they are.
BETGATE_API int32_t IPATBet(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo,
                            const char* parsNo, const char16_t* bets, int32_t autoMode, int32_t* konyuKingaku,
                            int32_t* zanKen, int32_t* zanBet, int32_t* konyuGendogaku, char16_t** flags) {
    return CallIpatBet(window, inetId, kanyushaNo, anshoNo, parsNo, bets, autoMode, konyuKingaku, zanKen, zanBet,
                       konyuGendogaku, flags);
}

// A thin forward of the balance query to CallGetZandaka, with the outputs in the order given here.
BETGATE_API int32_t IPATDLLGetZandaka(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo,
                                      const char* parsNo, int32_t* konyuGendogaku, int32_t* konyuKingaku,
                                      int32_t* haraimodoshiKingaku, int32_t* zanKen, int32_t* zanBet) {
    return CallGetZandaka(window, inetId, kanyushaNo, anshoNo, parsNo, konyuGendogaku, konyuKingaku,
                          haraimodoshiKingaku, zanKen, zanBet);
}

// Returns 0 and reads none of its arguments.
BETGATE_API int32_t IPATDLLSokuPatNyukin(void*, const char*, const char*, const char*, const char*) {
    return 0;
}

// Returns 0 and reads none of its arguments.
BETGATE_API int32_t IPATDLLBrowseShokai(void*, const char*, const char*, const char*, const char*) {
    return 0;
}

// The unnamed int32_t after lastIndex is ignored, and false selects the non-automatic path of
// CallWin5.
BETGATE_API int32_t IPATDLLExecWin5BetRetry(void* window, const char* inetId, const char* kanyushaNo,
                                            const char* anshoNo, const char* parsNo, const char* const* records,
                                            int32_t lastIndex, int32_t, int32_t* total, int32_t* zanKen,
                                            int32_t* zanBet, int32_t* konyuGendogaku) {
    return CallWin5(window, inetId, kanyushaNo, anshoNo, parsNo, records, lastIndex, false, total, zanKen, zanBet,
                    konyuGendogaku);
}

// The three unnamed int32_t arguments are ignored, and true selects the automatic path of
// CallWin5, which is the only difference from IPATDLLExecWin5BetRetry.
BETGATE_API int32_t IPATDLLExecWin5BetAutoRetry(void* window, const char* inetId, const char* kanyushaNo,
                                                const char* anshoNo, const char* parsNo, const char* const* records,
                                                int32_t lastIndex, int32_t, int32_t, int32_t, int32_t* total,
                                                int32_t* zanKen, int32_t* zanBet, int32_t* konyuGendogaku) {
    return CallWin5(window, inetId, kanyushaNo, anshoNo, parsNo, records, lastIndex, true, total, zanKen, zanBet,
                    konyuGendogaku);
}

// The UTF-8 caption becomes a newly allocated UTF-16 string that the caller hands back to
// IPATDLLFreeString. Any exception yields an empty string, so nothing escapes the C boundary.
BETGATE_API char16_t* IPATDLLGetErrorCaption(int32_t code) {
    try {
        return NewWideString(Utf8ToUtf16(ErrorCaption(code)));
    } catch (...) {
        return NewWideString(u"");
    }
}

// Frees with std::free, so it must receive only strings this library returned.
BETGATE_API void IPATDLLFreeString(char16_t* text) {
    std::free(text);
}

// Any exception thrown while storing the options is reported as kResultException instead of
// crossing the boundary.
BETGATE_API int32_t IPATDLLSetOptions(const char* baseUrl, const char* caFile, const char* logDir) {
    try {
        return SetHostOptions(baseUrl, caFile, logDir);
    } catch (...) {
        return kResultException;
    }
}

BETGATE_API void IPATDLLSetConfirmHandler(IPATConfirmHandler handler, void* context) {
    // The cast requires the exported handler type and ConfirmHandler to keep the same signature.
    SetConfirmHandler(reinterpret_cast<ConfirmHandler>(handler), context);
}

} // extern "C"
