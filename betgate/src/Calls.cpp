/*
 * Runs the three exported operations (a bet, a WIN5 bet, a balance query), each building the
 * options, UI, log and a TfrmIpatCore for the run. Every out pointer may be null and is zeroed
 * first; amounts are copied in only after a successful run or page. The four login codes are held
 * in a CallCodes, whose destructor overwrites them with zeros when the call ends. Every exception
 * becomes kResultException.
 */
#include "Calls.h"

#include "BetPara.h"
#include "Clock.h"
#include "Options.h"
#include "TLog.h"
#include "Text.h"
#include "TfrmIpatCore.h"
#include "UserInterface.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace betgate {

char16_t* NewWideString(const std::u16string& text) {
    // malloc is used so the host can release the string with free; nullptr is returned when
    // allocation fails.
    auto* out = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return out;
}

namespace {

void Set(int32_t* out, int32_t value) {
    // Null out pointers are skipped, so a caller may pass null for values it does not want.
    if (out) *out = value;
}

std::string Code(const char* text) {
    // A null code becomes an empty string.
    return text ? std::string(text) : std::string();
}

// The four codes of a call, wiped when it ends.
struct CallCodes : IpatCodes {
    CallCodes(const char* a, const char* b, const char* c, const char* d) {
        inetId = Code(a);
        kanyushaNo = Code(b);
        anshoNo = Code(c);
        parsNo = Code(d);
    }
    ~CallCodes() {
        for (std::string* s : {&inetId, &kanyushaNo, &anshoNo, &parsNo}) {
            // Writing through volatile keeps the compiler from dropping the zeroing as a dead
            // store just before the strings are destroyed.
            volatile char* p = s->data();
            for (size_t i = 0; i < s->size(); ++i)
                p[i] = 0;
        }
    }
};

} // namespace

int32_t CallWin5(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo, const char* parsNo,
                 const char* const* records, int32_t lastIndex, bool autoMode, int32_t* total, int32_t* zanKen,
                 int32_t* zanBet, int32_t* konyuGendogaku) {
    Set(total, 0);
    Set(zanKen, 0);
    Set(zanBet, 0);
    Set(konyuGendogaku, 0);
    try {
        CallCodes codes(inetId, kanyushaNo, anshoNo, parsNo);
        std::vector<std::string> cores;
        std::string first;
        for (int32_t i = 0; records && i <= lastIndex; ++i) {
            // Reading stops at the first null or wrong-length record, so records after a gap are
            // not sent; lastIndex is inclusive.
            if (!records[i] || std::strlen(records[i]) != kWin5HostRecordLength) break;
            if (first.empty()) first = records[i];
            // Offset 11 is character 12, where the 94-character core starts.
            cores.emplace_back(records[i] + 11, kWin5CoreLength);
        }
        const Options options = CurrentOptions();
        std::unique_ptr<UserInterface> ui = MakeUserInterface(window);
        const std::filesystem::path dir = CurrentLogDir(options);
        TLog log(dir, autoMode ? 1 : 0, ui.get());

        // Sunday ("1") when the month or the day cannot be read; a date that does not exist is refused.
        std::string yobi = "1";
        int month = 0, day = 0;
        // Month is read from characters 2-3 and day from 4-5 of the first record.
        if (!first.empty() && ParseInt(first.substr(1, 2), month) && ParseInt(first.substr(3, 2), day)) {
            yobi = YobiCodeOf(Now().year, month, day);
            if (yobi.empty()) {
                log.AddErrorLog("WIN5の開催日が不正です");
                log.SaveLog();
                return kResultRefused;
            }
        }
        // Pages hold 50 cores each, e.g. 120 cores give 3 pages (50, 50, 20); no cores still runs
        // one page with an empty list.
        const size_t pages = cores.empty() ? 1 : (cores.size() + 49) / 50;
        long long sum = 0;
        int32_t result = kResultOk;
        for (size_t page = 0; page < pages; ++page) {
            std::vector<std::string> pageCores;
            for (size_t i = page * 50; i < cores.size() && i < (page + 1) * 50; ++i)
                pageCores.push_back(cores[i]);
            // A fresh core for each page, sharing the one log and UI.
            TfrmIpatCore core(options, log, *ui);
            core.SetDocDir(dir);
            core.bolAutoMode = autoMode;
            core.YobiCode = yobi; // the first record's date, read once for every page
            int rc = core.ExecWin5Bet(codes, pageCores);
            const std::string number = std::to_string(page + 1);
            log.AddLog("投票" + number + "回目の結果コード：" + std::to_string(rc));
            if (rc != kResultOk) {
                log.SaveLog();
                if (rc == kResultException)
                    ui->ShowInfo(
                        std::string(autoMode ? "ＷＩＮ５自動投票" : "ＷＩＮ５投票") +
                        "の結果を受け取れませんでした。購入されている可能性があります。\r\n"
                        "再投票する前に、IPATの照会メニューで投票内容を必ず確認して下さい。\r\nエラーコード：" +
                        std::to_string(rc));
                else
                    ui->ShowInfo(std::string(autoMode ? "ＷＩＮ５自動投票" : "ＷＩＮ５投票") +
                                 "が正常に終わりませんでした。\r\n処理を終了いたします。\r\nエラーコード：" +
                                 std::to_string(rc));
                // The pages before were bought and stay in the outs; the result says this one failed.
                result = rc;
                break;
            }
            sum += core.intKonyuKingaku;
            // Balances are overwritten with the latest page's values, while total keeps the
            // running sum over finished pages.
            Set(zanKen, core.intZanKen);
            Set(zanBet, core.intZanBet);
            Set(konyuGendogaku, core.intKonyuGendogaku);
            Set(total, static_cast<int32_t>(sum));
            // In manual mode the user is asked after every page, the last included; answering no
            // ends the loop with the result still kResultOk.
            if (!autoMode && !ui->AskYesNo(number + "回目の投票が終わりました" + "\r\n" + "残りの投票を続けますか？"))
                break;
        }
        return result;
    } catch (...) {
        return kResultException;
    }
}

int32_t CallIpatBet(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo, const char* parsNo,
                    const char16_t* bets, int32_t autoMode, int32_t* konyuKingaku, int32_t* zanKen, int32_t* zanBet,
                    int32_t* konyuGendogaku, char16_t** flags) {
    Set(konyuKingaku, 0);
    Set(zanKen, 0);
    Set(zanBet, 0);
    Set(konyuGendogaku, 0);
    // The caller gets a freeable string before anything can fail; it is replaced at the end.
    if (flags) *flags = NewWideString(u"");
    // Only whole 72-unit records are counted, so a trailing partial record is dropped; each flag
    // starts at '1'.
    const size_t count = Utf16Length(bets) / kHostRecordLength;
    std::u16string flagText(count, u'1');
    int32_t result = kResultException;
    try {
        CallCodes codes(inetId, kanyushaNo, anshoNo, parsNo);
        std::vector<std::string> records;
        records.reserve(count);
        for (size_t i = 0; i < count; ++i)
            records.push_back(Utf16ToUtf8(std::u16string_view(bets + i * kHostRecordLength, kHostRecordLength)));

        const Options options = CurrentOptions();
        std::unique_ptr<UserInterface> ui = MakeUserInterface(window);
        const std::filesystem::path dir = CurrentLogDir(options);
        TLog log(dir, autoMode != 0 ? 1 : 0, ui.get());
        TfrmIpatCore core(options, log, *ui);
        core.SetDocDir(dir);
        core.bolAutoMode = autoMode != 0;
        result = core.ExecBet(codes, records);
        if (result == kResultOk) {
            // "0" only for the bets the service accepted and the vote carried.
            for (int renban : core.BoughtRenban)
                if (renban >= 0 && static_cast<size_t>(renban) < count) flagText[renban] = u'0';
            Set(konyuKingaku, core.intKonyuKingaku);
            Set(zanKen, core.intZanKen);
            Set(zanBet, core.intZanBet);
            Set(konyuGendogaku, core.intKonyuGendogaku);
        } else {
            // The log is saved only when the bet fails.
            log.SaveLog();
        }
    } catch (...) {
        result = kResultException;
    }
    // Reached on success, failure and exception alike, so *flags always ends up holding flagText.
    if (flags) {
        std::free(*flags);
        *flags = NewWideString(flagText);
    }
    return result;
}

int32_t CallGetZandaka(void* window, const char* inetId, const char* kanyushaNo, const char* anshoNo,
                       const char* parsNo, int32_t* konyuGendogaku, int32_t* konyuKingaku, int32_t* haraimodoshiKingaku,
                       int32_t* zanKen, int32_t* zanBet) {
    Set(konyuGendogaku, 0);
    Set(konyuKingaku, 0);
    Set(haraimodoshiKingaku, 0);
    Set(zanKen, 0);
    Set(zanBet, 0);
    try {
        CallCodes codes(inetId, kanyushaNo, anshoNo, parsNo);
        const Options options = CurrentOptions();
        std::unique_ptr<UserInterface> ui = MakeUserInterface(window);
        const std::filesystem::path dir = CurrentLogDir(options);
        // The log mode is always 0 for a balance query.
        TLog log(dir, 0, ui.get());
        TfrmIpatCore core(options, log, *ui);
        core.SetDocDir(dir);
        int32_t result = core.GetZandaka(codes);
        if (result == kResultOk) {
            Set(konyuGendogaku, core.intKonyuGendogaku);
            Set(konyuKingaku, core.intKonyuKingaku);
            Set(haraimodoshiKingaku, core.intHaraimodoshiKingaku);
            Set(zanKen, core.intZanKen);
            Set(zanBet, core.intZanBet);
        }
        // The log is saved whatever the result.
        log.SaveLog();
        return result;
    } catch (...) {
        return kResultException;
    }
}

} // namespace betgate
