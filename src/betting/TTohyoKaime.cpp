/*
 * Sends the selected bet records of the voting screen in pages of kPageSize: JRA through the
 * IpatGateway and NAR through the LinkComponent's Rakuten calls. A send stops at the first page
 * that fails. Each send first runs CheckRepeats, which reserves the records in RecentVotes and may
 * end the send as a ResendWarning. Each bought page is then written by LogPage and its marks are
 * settled by Settle. Records after the last settled page are settled as not bought, and
 * FinishMessage turns the result fields into the screen text. m_uncertain keeps records of JRA
 * pages that got no clear answer, and later sends on the same object check against it.
 */
#include "betting/TTohyoKaime.h"

#include "betting/RecentVotes.h"
#include "betting/VoteLog.h"
#include "frame/CodeTables.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/LinkComponent.h"
#include "platform/ResultCodes.h"
#include "racelist/BetModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace varnello {
namespace {

// Loop bounds on pages per send: with kPageSize 50 they cover 2700 JRA and 3000 NAR records; any
// record past them is only settled as not bought.
constexpr size_t kJraPages = 54;
constexpr size_t kNarPages = 60;

// Error boxes of the activity log stay off for a whole vote and come back on every way out.
class QuietLog {
public:
    // Saves the current dialog setting before turning it off; the destructor restores it on every
    // return or break of the send. A null log makes both steps no-ops.
    explicit QuietLog(TErrorLog* log) : m_log(log), m_was(log ? log->ShowDialog() : false) {
        if (m_log) m_log->SetShowDialog(false);
    }
    ~QuietLog() {
        if (m_log) m_log->SetShowDialog(m_was);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    TErrorLog* m_log;
    bool m_was;
};

// mmdd gives "mm/dd". atoi drops the leading zero of the race ("09" gives "9R"). units counts
// 100-yen units, so "00012" gives 1200 yen.
std::string Describe(const std::string& mmdd, const std::string& course, const std::string& race, int type, int form,
                     bool multi, Selections masks, const std::string& units) {
    std::string text = mmdd.substr(0, 2) + "/" + mmdd.substr(2, 2) + " " + CourseName(course) + " " +
                       std::to_string(std::atoi(race.c_str())) + "R " + KaimeToText(type, form, multi, masks, false);
    return text + " " + FormatThousands(static_cast<int64_t>(std::atoi(units.c_str())) * 100) + "円";
}

// Every line is preceded by CR LF, so the result begins with a line break and can be appended to a
// sentence. For example, 12 lines with most 10 give 10 lines and "… ほか2件".
std::string Join(const std::vector<std::string>& lines, size_t most) {
    std::string out;
    for (size_t i = 0; i < lines.size() && i < most; ++i)
        out += "\r\n" + lines[i];
    if (lines.size() > most) out += "\r\n… ほか" + std::to_string(lines.size() - most) + "件";
    return out;
}

std::string Yen(int64_t value) {
    return FormatThousands(value) + "円";
}

} // namespace

// The offsets follow the fixed JRA record: [1,5) mmdd, [5,7) course, [7,9) race, [9] form ('A' is
// 10), [10] type, three 18-character masks at 11, 29 and 47, five unit digits at 65, and [71] the
// multi flag. A record of any other length is returned as it is.
std::string DescribeJraRecord(const std::string& record) {
    if (record.size() != kJraRecordLength) return record;
    const int form = record[9] == 'A' ? 10 : record[9] - '0';
    return Describe(record.substr(1, 4), record.substr(5, 2), record.substr(7, 2), record[10] - '0', form,
                    record[71] == '1', {record.substr(11, 18), record.substr(29, 18), record.substr(47, 18)},
                    record.substr(65, 5));
}

// NAR records space their masks 24 characters apart (11, 35, 59), and units and multi sit at 83
// and 89. Type and form come from code characters. For multi-point forms that NarMasksSwapped
// names, the second and third masks trade places before the text is built.
std::string DescribeNarRecord(const std::string& record) {
    if (record.size() != kNarRecordLength) return record;
    const int type = BetTypeOfNarCode(record[9]);
    const int form = BetFormOfNarCode(record[10]);
    Selections masks{record.substr(11, 18), record.substr(35, 18), record.substr(59, 18)};
    if (form != 0 && NarMasksSwapped(type, form)) std::swap(masks[1], masks[2]);
    return Describe(record.substr(1, 4), record.substr(5, 2), record.substr(7, 2), type, form, record[89] == '1', masks,
                    record.substr(83, 5));
}

TTohyoKaime::TTohyoKaime(Services services) : m_s(std::move(services)) {}

// Unselected rows and stakes below 100 are skipped without counting toward limit. The row's date
// travels with its record for LogPage.
std::vector<TohyoKaimeRecord> TTohyoKaime::JraRecords(const std::vector<TohyoRow>& rows, size_t limit) {
    std::vector<TohyoKaimeRecord> out;
    for (const TohyoRow& row : rows) {
        if (out.size() >= limit) break;
        if (row.selected && row.stake >= 100) out.push_back({JraRecord(row), row.date});
    }
    return out;
}

std::vector<TohyoKaimeRecord> TTohyoKaime::NarRecords(const std::vector<TohyoRow>& rows, size_t limit) {
    std::vector<TohyoKaimeRecord> out;
    for (const TohyoRow& row : rows) {
        if (out.size() >= limit) break;
        if (row.selected && row.stake >= 100) out.push_back({NarRecord(row), row.date});
    }
    return out;
}

// Reads the config on every call, so codes entered through EnsureIpatCodes are used at once.
IpatCodes TTohyoKaime::Codes() const {
    const TConfig& c = *m_s.config;
    return {c.IpatInetId, c.IpatKanyushaNo, c.IpatAnshoNo, c.IpatParsNo};
}

// The callback is expected to store the codes in the config. A missing callback, a declined
// dialog, or a confirmed dialog that still leaves IpatInetId empty all give false.
bool TTohyoKaime::EnsureIpatCodes() {
    if (!m_s.config->IpatInetId.empty()) return true;
    if (!m_s.askIpatCodes || !m_s.askIpatCodes()) return false;
    return !m_s.config->IpatInetId.empty();
}

// flags holds one character per record of the page, from records[first]. Only '0' entries are
// logged, and the loop also stops at the end of records. The JRA account is the inet id with its
// slot; NAR uses the first Rakuten login id with slot 0.
void TTohyoKaime::LogPage(bool jra, const std::vector<TohyoKaimeRecord>& records, size_t first,
                          const std::string& flags, const Date& voteDate, TohyoSendResult& result) {
    const TConfig& c = *m_s.config;
    const VoteLogAccount account =
        jra ? VoteLogAccount{c.IpatInetId, c.IpatSlot} : VoteLogAccount{c.RakutenLoginId[0], 0};
    const DateTime now = Now();
    std::vector<std::string> lines;
    for (size_t k = 0; k < flags.size() && first + k < records.size(); ++k) {
        if (flags[k] != '0') continue;
        const TohyoKaimeRecord& r = records[first + k];
        std::string raceDate = r.raceDate;
        // An empty or unreadable race date is rebuilt from the record's mmdd as the date nearest
        // the vote date.
        if (!Date::FromYmd(raceDate) && r.record.size() >= 5) {
            if (auto d = NearestRaceDate(r.record.substr(1, 4), voteDate)) raceDate = d->Ymd();
        }
        auto line =
            jra ? JraVoteLogLine(r.record, raceDate, account, now) : NarVoteLogLine(r.record, raceDate, account, now);
        // A record the service bought is logged even when its date cannot be read back.
        if (!line)
            line = jra ? JraVoteLogLine(r.record, voteDate.Ymd(), account, now)
                       : NarVoteLogLine(r.record, voteDate.Ymd(), account, now);
        // A record that makes no log line even with the vote date is neither counted in betsBought
        // nor listed in boughtBets.
        if (!line) continue;
        lines.push_back(*line);
        result.boughtBets.push_back(jra ? DescribeJraRecord(r.record) : DescribeNarRecord(r.record));
        ++result.betsBought;
    }
    if (lines.empty()) return;
    const VoteLogWrite w = WriteVoteLog(c.ProgramDir, jra ? "ipat" : "nar", lines, now);
    // Pages of the same second share a file: it is named once.
    if (w.written &&
        std::find(result.logFiles.begin(), result.logFiles.end(), w.file.string()) == result.logFiles.end())
        result.logFiles.push_back(w.file.string());
    // Success means the line reached the log folder itself. A fallback write still marks
    // logFailed. Only lines that reached no file go to unloggedLines, while the error log gets the
    // write error followed by every line of the page.
    if (w.written && !w.fallback) return;
    result.logFailed = true;
    if (!w.written) result.unloggedLines.insert(result.unloggedLines.end(), lines.begin(), lines.end());
    if (m_s.errorLog) {
        std::string content = w.error;
        for (const std::string& line : lines)
            content += "\r\n" + line;
        m_s.errorLog->LogError(kResultException,
                               jra ? "馬券ナビゲーション - 中央投票ログ出力" : "馬券ナビゲーション - 地方投票ログ出力",
                               w.file.string(), content);
    }
}

namespace {

// failedPage is 1-based and is 0 for a ResendWarning. The summary of earlier pages appears only
// when at least one page was bought. The log-failure text is added whatever the state.
void FinishMessage(TohyoSendResult& r, int failedPage) {
    std::string m;
    switch (r.state) {
    case TohyoSendState::Done:
        m = "投票しました：" + std::to_string(r.betsBought) + "件 合計" + Yen(r.amount);
        break;
    case TohyoSendState::Stopped:
        m = std::to_string(failedPage) +
            "ページ目の投票が正常に終わりませんでした（エラーコード=" + std::to_string(r.lastResult) + "）。";
        if (r.pagesSent > 0)
            m += "\r\nそれまでの" + std::to_string(r.pagesSent) + "ページ（" + std::to_string(r.betsBought) +
                 "件 合計" + Yen(r.amount) + "）は投票済みです。";
        break;
    case TohyoSendState::MaybeBought:
        m = std::to_string(failedPage) +
            "ページ目の投票結果を受け取れませんでした（エラーコード=" + std::to_string(r.lastResult) + "）。\r\n次の" +
            std::to_string(r.uncertainBets.size()) +
            "件の買い目は購入されている可能性があります。\r\n再投票する前に、IPATの照会メニューで投票内容を必ず確認して"
            "下さい。" +
            Join(r.uncertainBets, 10);
        if (r.pagesSent > 0)
            m += "\r\nそれまでの" + std::to_string(r.pagesSent) + "ページ（" + std::to_string(r.betsBought) +
                 "件 合計" + Yen(r.amount) + "）は投票済みです。";
        break;
    case TohyoSendState::ResendWarning:
        // Uncertain bets come first; the repeated ones follow after a blank line when both exist,
        // and both parts end with the question.
        if (!r.uncertainBets.empty())
            m = "前回の投票で購入されている可能性がある買い目（投票中か、結果を受け取れなかったもの）が" +
                std::to_string(r.uncertainBets.size()) +
                "件含まれています。\r\nIPATの照会メニューで購入されていないことを確認してから投票して下さい。" +
                Join(r.uncertainBets, 10);
        if (!r.repeatedBets.empty())
            m += std::string(m.empty() ? "" : "\r\n\r\n") + "24時間以内に同じ買い目・金額で投票した買い目が" +
                 std::to_string(r.repeatedBets.size()) + "件含まれています。" + Join(r.repeatedBets, 10);
        m += "\r\n\r\nもう一度投票しますか？";
        break;
    }
    if (r.logFailed) {
        m += "\r\n\r\n購入した買い目を投票ログに書き込めませんでした。";
        if (!r.logFiles.empty()) m += "\r\n買い目は次のファイルに残しました：" + Join(r.logFiles, 5);
        if (!r.unloggedLines.empty())
            m += "\r\nどのファイルにも書き込めなかった買い目（控えて下さい）：" + Join(r.boughtBets, 100);
    }
    r.message = m;
}

} // namespace

// The reservation is made in the shared file before anything is sent. A failure to store it is
// logged with kResultRefused, but the check goes on with what came back.
bool TTohyoKaime::CheckRepeats(bool jra, const std::vector<TohyoKaimeRecord>& records, bool resendConfirmed,
                               TohyoSendResult& r) {
    auto describe = [jra](const std::string& record) {
        return jra ? DescribeJraRecord(record) : DescribeNarRecord(record);
    };
    std::vector<std::string> texts;
    for (const TohyoKaimeRecord& rec : records)
        texts.push_back(rec.record);
    RecentVotes recent(m_s.config->ProgramDir);
    const RecentVotes::Check check =
        recent.Reserve(jra ? RecentVotes::Side::JRA : RecentVotes::Side::NAR, texts, resendConfirmed, Now());
    if (!check.stored && m_s.errorLog)
        m_s.errorLog->LogError(kResultRefused, "馬券ナビゲーション - 直近の投票の記録", recent.File().string(),
                               check.error);
    // This program's own memory guards too when the file could not be read or written.
    std::set<std::string> uncertain;
    // A std::set merges entries found on disk with those in m_uncertain, so a record in both is
    // listed once, sorted by record text rather than by input order.
    for (const RecentVotes::Entry& e : check.uncertain)
        uncertain.insert(e.record);
    // m_uncertain is consulted only without confirmation; with confirmation the function always
    // returns true.
    if (!resendConfirmed)
        for (const std::string& record : texts)
            if (m_uncertain.count(record)) uncertain.insert(record);
    if (resendConfirmed || (check.bought.empty() && uncertain.empty())) return true;
    for (const RecentVotes::Entry& e : check.bought) {
        char at[16];
        // The time of each earlier vote reads as month/day hour:minute, for example "12/13 9:05".
        std::snprintf(at, sizeof at, "%d/%d %d:%02d", e.when.date.month, e.when.date.day, e.when.hour, e.when.minute);
        r.repeatedBets.push_back(describe(e.record) + "（" + at + " 投票済み）");
    }
    for (const std::string& record : uncertain)
        r.uncertainBets.push_back(describe(record));
    r.state = TohyoSendState::ResendWarning;
    FinishMessage(r, 0);
    return false;
}

// Records in [first, last) are clipped to the list's end. A record whose flag is missing (empty
// flags included) or is not '0' is reported as not bought. A failing settle is only logged.
void TTohyoKaime::Settle(bool jra, const std::vector<TohyoKaimeRecord>& records, size_t first, size_t last,
                         const std::string& flags) {
    std::vector<std::string> bought, notBought;
    for (size_t k = first; k < records.size() && k < last; ++k)
        (k - first < flags.size() && flags[k - first] == '0' ? bought : notBought).push_back(records[k].record);
    std::string err;
    RecentVotes recent(m_s.config->ProgramDir);
    if (!recent.Settle(jra ? RecentVotes::Side::JRA : RecentVotes::Side::NAR, bought, notBought, Now(), &err) &&
        m_s.errorLog)
        m_s.errorLog->LogError(kResultRefused, "馬券ナビゲーション - 直近の投票の記録", recent.File().string(), err);
}

// input is cut to limit before anything else, so records past it are neither reserved nor sent.
TohyoSendResult TTohyoKaime::SendJRA(const std::vector<TohyoKaimeRecord>& input, size_t limit, const Date& voteDate,
                                     bool resendConfirmed) {
    TohyoSendResult r;
    const std::vector<TohyoKaimeRecord> records(input.begin(), input.begin() + std::min(input.size(), limit));
    // The repeat check comes before the credential check. Reserved records must therefore be
    // settled as not bought when no codes are available.
    if (!CheckRepeats(true, records, resendConfirmed, r)) return r;
    if (!m_s.ipat || !EnsureIpatCodes()) {
        Settle(true, records, 0, records.size(), "");
        r.state = TohyoSendState::Stopped;
        r.lastResult = kResultRefused;
        r.message = "IPAT認証コードが設定されていないため投票できません";
        return r;
    }
    // From here every error box stays hidden until the function returns.
    QuietLog quiet(m_s.errorLog);
    // m_pages is reset on every send; Pages() reports only this send, and untouched entries stay
    // zero.
    m_pages.assign(kJraPages, TohyoKekkaWork{});
    int failedPage = 0;
    size_t settledTo = 0; // records before this one have their marks settled (or kept as uncertain)
    for (size_t i = 0; i < kJraPages; ++i) {
        const size_t first = kPageSize * i;
        std::string page;
        for (size_t k = first; k < records.size() && k < first + kPageSize; ++k)
            page += records[k].record;
        // The first page is sent even when it is empty.
        if (page.empty() && i > 0) break;
        const IpatPageResult res = m_s.ipat->Bet(Codes(), page, m_autoMode ? 1 : 0);
        TohyoKekkaWork& w = m_pages[i];
        w = {res.result, res.konyuKingaku, res.zanKen, res.zanBet, res.konyuGendogaku, res.flags};
        r.lastResult = res.result;
        // A page counts as bought when money was taken or the result is 0. Its records leave
        // m_uncertain and are settled by their flags.
        if (res.konyuKingaku != 0 || res.result == 0) {
            ++r.pagesSent;
            r.amount += res.konyuKingaku;
            LogPage(true, records, first, res.flags, voteDate, r);
            for (size_t k = first; k < records.size() && k < first + kPageSize; ++k)
                m_uncertain.erase(records[k].record);
            Settle(true, records, first, first + kPageSize, res.flags);
            settledTo = first + kPageSize;
            continue;
        }
        if (m_s.errorLog)
            m_s.errorLog->LogError(res.result, "馬券ナビゲーション - IPAT投票", std::to_string(i + 1) + "ページ目", "");
        failedPage = static_cast<int>(i) + 1;
        // kResultException leaves the outcome unknown. The page's records join m_uncertain, and
        // settledTo passes over them so that the final Settle does not mark them as not bought.
        if (res.result == kResultException) {
            r.state = TohyoSendState::MaybeBought;
            for (size_t k = first; k < records.size() && k < first + kPageSize; ++k) {
                m_uncertain.insert(records[k].record);
                r.uncertainBets.push_back(DescribeJraRecord(records[k].record));
            }
            // The page keeps its marks: it may have been bought.
            settledTo = first + kPageSize;
        } else {
            r.state = TohyoSendState::Stopped;
            // Any other failure left the page unbought, so it is settled with the rest.
            settledTo = first;
        }
        break;
    }
    // Empty flags mark every remaining record as not bought.
    if (settledTo < records.size()) Settle(true, records, settledTo, records.size(), "");
    FinishMessage(r, failedPage);
    return r;
}

// kLinkNotClosed leads to one logout and a single retry; any other code is returned as it is.
int TTohyoKaime::RakutenLogin() {
    TConfig& c = *m_s.config;
    int rc = m_s.nvLink->RakutenLogin(c.RakutenLoginId[0], c.RakutenPassword[0]);
    if (rc == kLinkNotClosed) {
        m_s.nvLink->RakutenLogout();
        rc = m_s.nvLink->RakutenLogin(c.RakutenLoginId[0], c.RakutenPassword[0]);
    }
    return rc;
}

// Without the link, nothing is reserved: the send stops before CheckRepeats.
TohyoSendResult TTohyoKaime::SendNAR(const std::vector<TohyoKaimeRecord>& input, size_t limit, const Date& voteDate,
                                     bool resendConfirmed) {
    TohyoSendResult r;
    const std::vector<TohyoKaimeRecord> records(input.begin(), input.begin() + std::min(input.size(), limit));
    if (!m_s.nvLink) {
        r.state = TohyoSendState::Stopped;
        r.lastResult = kLinkInternalError;
        r.message = "地方競馬の投票にはUmaConnのインストールが必要です。";
        return r;
    }
    if (!CheckRepeats(false, records, resendConfirmed, r)) return r;
    TConfig& c = *m_s.config;
    QuietLog quiet(m_s.errorLog);
    m_pages.assign(kNarPages, TohyoKekkaWork{});
    int failedPage = 0;
    size_t settledTo = 0;
    for (size_t i = 0; i < kNarPages; ++i) {
        const size_t first = kPageSize * i;
        std::string page;
        for (size_t k = first; k < records.size() && k < first + kPageSize; ++k)
            page += records[k].record;
        if (page.empty() && i > 0) break;
        // A relogin forced by the config drops the session before the login below.
        if (c.RakutenReloginNeeded()) {
            c.RakutenLoggedIn = false;
            m_s.nvLink->RakutenLogout();
        }
        const int login = RakutenLogin();
        // A failed login leaves settledTo unchanged, so this page and the rest are settled as not
        // bought after the loop.
        if (login != kLinkOk) {
            if (m_s.errorLog) m_s.errorLog->LogError(login, "馬券ナビゲーション - 楽天ログイン", "", "");
            r.state = TohyoSendState::Stopped;
            r.lastResult = login;
            failedPage = static_cast<int>(i) + 1;
            break;
        }
        RakutenVoteResult vote;
        const int rc = m_s.nvLink->RakutenVote(c.RakutenPin[0], page, 0, vote);
        TohyoKekkaWork& w = m_pages[i];
        w.result = rc;
        w.flags = vote.message;
        // The vote's three numbers map to limit, count and amount; only the amount decides whether
        // the page was bought.
        w.konyuGendogaku = static_cast<int32_t>(vote.numbers[0]);
        w.zanKen = static_cast<int32_t>(vote.numbers[1]);
        w.konyuKingaku = static_cast<int32_t>(vote.numbers[2]);
        r.lastResult = rc;
        if (rc != kLinkOk && m_s.errorLog) m_s.errorLog->Add("楽天投票エラー エラーコード=" + std::to_string(rc));
        char digits[16];
        // The code is reduced to five digits by absolute value, for example -1803 gives "01803". A
        // failing code whose third digit is '8' keeps the session like a success; any other
        // failure logs out.
        std::snprintf(digits, sizeof digits, "%05d", std::abs(rc) % 100000);
        if (rc != kLinkOk && digits[2] != '8') {
            c.RakutenLoggedIn = false;
            m_s.nvLink->RakutenLogout();
        } else {
            // A kept session copies the login id, password and PIN of slot 0 into slot 1.
            c.RakutenLoggedIn = true;
            c.RakutenLoginId[1] = c.RakutenLoginId[0];
            c.RakutenPassword[1] = c.RakutenPassword[0];
            c.RakutenPin[1] = c.RakutenPin[0];
        }
        // rc alone does not stop the loop: a page with a nonzero amount counts as bought even with
        // an error code. NAR pages never become MaybeBought.
        if (w.konyuKingaku == 0) {
            if (m_s.errorLog)
                m_s.errorLog->LogError(rc, "馬券ナビゲーション - 楽天投票", std::to_string(i + 1) + "ページ目", "");
            r.state = TohyoSendState::Stopped;
            failedPage = static_cast<int>(i) + 1;
            break;
        }
        ++r.pagesSent;
        r.amount += w.konyuKingaku;
        LogPage(false, records, first, w.flags, voteDate, r);
        Settle(false, records, first, first + kPageSize, w.flags);
        settledTo = first + kPageSize;
    }
    if (settledTo < records.size()) Settle(false, records, settledTo, records.size(), "");
    FinishMessage(r, failedPage);
    return r;
}

int TTohyoKaime::GetIpatZandaka(int32_t& konyuGendogaku, int32_t& konyuKingaku, int32_t& haraimodoshiKingaku,
                                int32_t& zanKen, int32_t& zanBet) {
    // Outputs are zeroed first, so any failure returns zeros.
    konyuGendogaku = konyuKingaku = haraimodoshiKingaku = zanKen = zanBet = 0;
    if (!m_s.ipat || !EnsureIpatCodes()) return kResultRefused;
    IpatZandaka z;
    const int rc = m_s.ipat->GetZandaka(Codes(), z);
    if (rc == 0) {
        konyuGendogaku = z.konyuGendogaku;
        konyuKingaku = z.konyuKingaku;
        haraimodoshiKingaku = z.haraimodoshiKingaku;
        zanKen = z.zanKen;
        zanBet = z.zanBet;
    }
    return rc;
}

// Uses the same credential path as the send; kResultRefused when no codes are available.
int TTohyoKaime::SokuPatNyukin() {
    if (!m_s.ipat || !EnsureIpatCodes()) return kResultRefused;
    return m_s.ipat->SokuPatNyukin(Codes());
}

// After a successful login, the session is always closed, whether or not the balance call
// succeeds.
int TTohyoKaime::GetNarZandaka(NarZandaka& out) {
    out = {};
    if (!m_s.nvLink) return kLinkInternalError;
    TConfig& c = *m_s.config;
    int rc = RakutenLogin();
    if (rc == kLinkOk) {
        RakutenBalanceResult balance;
        rc = m_s.nvLink->RakutenBalance(c.RakutenPin[0], balance);
        if (rc == kLinkOk) {
            out.konyuGendogaku = static_cast<int32_t>(balance.values[0]);
            out.konyuKingaku = static_cast<int32_t>(balance.values[1]);
            out.haraimodoshiKingaku = static_cast<int32_t>(balance.values[2]);
            out.zandaka = static_cast<int32_t>(balance.values[3]);
        }
        m_s.nvLink->RakutenLogout();
        c.RakutenLoggedIn = false;
    }
    if (rc != kLinkOk && m_s.errorLog) m_s.errorLog->Add("楽天残高取得エラー エラーコード=" + std::to_string(rc));
    return rc;
}

} // namespace varnello
