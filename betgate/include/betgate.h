/*
 * betgate: votes JRA bets on IPAT and reads the betting account.
 *
 * Every function runs on the caller's thread and blocks it while it talks to the service. Codes
 * (INET-ID 8 characters, subscriber number 8, PIN 4, P-ARS number 4) are NUL-terminated ASCII
 * strings. A wide text is a NUL-terminated UTF-16 string (char16_t). A window is a QWidget* of the
 * host (or NULL): it owns the library's dialogs. A string the library returns belongs to the
 * caller, who frees it with IPATDLLFreeString.
 *
 * Result codes: 0 success, -900 a step refused (bad codes or records, a page that could not be
 * reached, an error reported by the service), -901 cancelled by the user, -999 an unexpected error.
 * IPATDLLGetErrorCaption turns a code into a readable text.
 */
#ifndef BETGATE_H
#define BETGATE_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32)
#if defined(BETGATE_BUILDING)
#define BETGATE_API __declspec(dllexport)
#else
#define BETGATE_API __declspec(dllimport)
#endif
#else
#define BETGATE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Votes one page of bets: bets holds host bet records of 72 characters, concatenated (a shorter
   tail is ignored; at most 255 records are sent). autoMode non-zero confirms the echoed bets by
   itself after a short pause. On return *flags holds one character per record: "0" for a bet the
   service accepted and bought, "1" for any other. Amounts are in yen. */
BETGATE_API int32_t IPATBet(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo,
                            const char* parsNo, const char16_t* bets, int32_t autoMode, int32_t* konyuKingaku,
                            int32_t* zanKen, int32_t* zanBet, int32_t* konyuGendogaku, char16_t** flags);

/* Reads the account figures (yen; remaining count). */
BETGATE_API int32_t IPATDLLGetZandaka(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo,
                                      const char* parsNo, int32_t* konyuGendogaku, int32_t* konyuKingaku,
                                      int32_t* haraimodoshiKingaku, int32_t* zanKen, int32_t* zanBet);

/* Accepted for hosts that call them; they do nothing and return 0. */
BETGATE_API int32_t IPATDLLSokuPatNyukin(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo,
                                         const char* parsNo);
BETGATE_API int32_t IPATDLLBrowseShokai(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo,
                                        const char* parsNo);

/* WIN5: records[0..lastIndex] are 107-character WIN5 host records; they are voted in pages of 50.
   The Retry form asks after each page whether to go on; the AutoRetry form confirms by itself. */
BETGATE_API int32_t IPATDLLExecWin5BetRetry(void* window, const char* inetId, const char* kanyushaNo,
                                            const char* anshoNo, const char* parsNo, const char* const* records,
                                            int32_t lastIndex, int32_t unused, int32_t* total, int32_t* zanKen,
                                            int32_t* zanBet, int32_t* konyuGendogaku);
BETGATE_API int32_t IPATDLLExecWin5BetAutoRetry(void* window, const char* inetId, const char* kanyushaNo,
                                                const char* anshoNo, const char* parsNo, const char* const* records,
                                                int32_t lastIndex, int32_t unused1, int32_t unused2, int32_t unused3,
                                                int32_t* total, int32_t* zanKen, int32_t* zanBet,
                                                int32_t* konyuGendogaku);

/* The caption of a result code ("" for 0); free it with IPATDLLFreeString. */
BETGATE_API char16_t* IPATDLLGetErrorCaption(int32_t code);
BETGATE_API void IPATDLLFreeString(char16_t* text);

/* Host settings: NULL keeps the current value, "" returns to the default. baseUrl is the service's
   https address; caFile a PEM file of trusted certificates (the system's when unset); logDir the
   folder that receives the year and month folders of the library log. Returns 0, or -900 when
   baseUrl is not an https address. */
BETGATE_API int32_t IPATDLLSetOptions(const char* baseUrl, const char* caFile, const char* logDir);

/* Confirmation for hosts without Qt widgets: called with the dialog's rows as text (one bet a
   line, tab-separated columns as the dialog shows them) and the total in yen; returns 1 to vote,
   0 to cancel. NULL removes the handler. */
typedef int32_t (*IPATConfirmHandler)(void* context, const char16_t* rows, int32_t totalYen);
BETGATE_API void IPATDLLSetConfirmHandler(IPATConfirmHandler handler, void* context);

#ifdef __cplusplus
}
#endif

#endif
