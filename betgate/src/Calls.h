#pragma once
// The work of the exported calls, one function each (the C exports only forward to them). Nothing
// throws out of them.
#include <cstdint>
#include <string>

namespace betgate {

int32_t CallIpatBet(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo, const char* parsNo,
                    const char16_t* bets, int32_t autoMode, int32_t* konyuKingaku, int32_t* zanKen, int32_t* zanBet,
                    int32_t* konyuGendogaku, char16_t** flags);
int32_t CallGetZandaka(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo,
                       const char* parsNo, int32_t* konyuGendogaku, int32_t* konyuKingaku, int32_t* haraimodoshiKingaku,
                       int32_t* zanKen, int32_t* zanBet);
int32_t CallWin5(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo, const char* parsNo,
                 const char* const* records, int32_t lastIndex, bool autoMode, int32_t* total, int32_t* zanKen,
                 int32_t* zanBet, int32_t* konyuGendogaku);

// A wide string for the host, freed with IPATDLLFreeString (free).
char16_t* NewWideString(const std::u16string& text);

} // namespace betgate
