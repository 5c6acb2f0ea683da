/*
 * Builds the confirmation data for one vote page from the service's JSON echo of the bets. A
 * Prepare call picks the mode and column layout. SetKaime then resets every result and parses each
 * record with the normal or WIN5 parser, as tohyo_mode chooses. It adds a display row for every
 * record and totals only the accepted ones. Message, GokeiText and ShowGokei follow from the final
 * total, and RowsText flattens the rows for a confirmation handler.
 */
#include "KaimeConfirmation.h"

#include "BetPara.h"
#include "TJson.h"
#include "Text.h"

namespace betgate {
namespace {

const char* const kNoValidBets = "有効な買い目がありません";
const char* const kPleaseVote = "上記内容でよろしければ投票を実行してください";

} // namespace

void KaimeConfirmation::PrepareNormal() {
    tohyo_mode = 1;
    Headers = {"No.", "ｽﾃｰﾀｽ", "場名", "ﾚｰｽ", "買い目", "金額"};
    ColumnWidths = {36, 0, 40, 32, 272, 64};
}

void KaimeConfirmation::PrepareWin5() {
    tohyo_mode = 5;
    Headers = {"No.", "ｽﾃｰﾀｽ", "買い目", "金額"};
    ColumnWidths = {36, 0, 318, 64};
}

int KaimeConfirmation::SetKaime(const std::string& jsonText) {
    // Results are reset before parsing. If a later record fails to parse, the call is refused and
    // the rows added before it stay.
    GokeiKingaku = 0;
    ErrorCount = 0;
    YukoKaime.clear();
    Rows.clear();
    AcceptedRenban.clear();
    ShowGokei = false;
    ClosedVoteWarning = false;
    const bool win5 = tohyo_mode == 5;
    TJson json;
    if (json.SetJson(jsonText) != kResultOk) return kResultRefused;
    // The reply is refused unless "erc" is exactly "000" and at least one bet record is present.
    if (json.GetValue("erc") != "000" || json.KaimeCount() < 1) return kResultRefused;

    std::string firstStatus;
    for (const std::string& record : json.KaimePara()) {
        std::vector<std::string> row{std::to_string(Rows.size() + 1)};
        std::string status;
        long long amount = 0;
        int renban = 0;
        if (win5) {
            TWin5Para para;
            // A WIN5 record must also have exactly kWin5ServiceRecordLength characters before it
            // is parsed.
            if (record.size() != kWin5ServiceRecordLength || para.SetBetPara(record) != kResultOk)
                return kResultRefused;
            status = para.GetStatusCode();
            row.push_back(para.GetStatusCaption());
            row.push_back(para.GetFocusCaption());
            row.push_back(WithThousands(para.GetKingaku()));
            // The WIN5 amount is the unit amount times the point count, e.g. 100 × 12 = 1200.
            amount = para.GetKingaku() * para.GetTensu();
            renban = para.GetRenban();
        } else {
            TBetPara para;
            if (para.SetBetPara(record) != kResultOk) return kResultRefused;
            status = para.GetStatusCode();
            row.push_back(para.GetStatusCaption());
            row.push_back(RacecourseName(para.GetJoCode()));
            row.push_back(std::to_string(para.GetRaceNo()));
            row.push_back(KakeshikiName(para.GetKakeshikiCode()) + " " + Hoshiki9Caption(para.GetHoshikiCode9()) +
                          (para.GetHoshikiCode3() == "2" ? "マルチ" : "") + " " + para.GetFocusCaption());
            row.push_back(WithThousands(para.GetKingaku()));
            // When hoshiki code 9 is "0" the amount counts once. Otherwise it is multiplied by the
            // combination count, e.g. 200 over 6 combinations gives 1200.
            amount = para.GetHoshikiCode9() == "0" ? para.GetKingaku() : para.GetKingaku() * para.CountKaimeKensu();
            renban = para.GetRenban();
        }
        // The first record's status is kept for the closed-vote warning.
        if (Rows.empty()) firstStatus = status;
        Rows.push_back(std::move(row));
        // Only status "1" or "4" counts toward the total. Any other status still gets a row but
        // only raises ErrorCount.
        if (status == "1" || status == "4") {
            YukoKaime.push_back(record);
            GokeiKingaku += amount;
            AcceptedRenban.insert(renban);
        } else {
            ++ErrorCount;
        }
    }

    if (GokeiKingaku <= 0) {
        Message = kNoValidBets;
        // The warning applies only to normal bets, when nothing was accepted and the first
        // record's status is "2".
        ClosedVoteWarning = !win5 && firstStatus == "2";
        ShowGokei = false;
        GokeiText.clear();
    } else {
        Message = kPleaseVote;
        ShowGokei = true;
        GokeiText = WithThousands(GokeiKingaku) + "円";
    }
    return kResultOk;
}

int KaimeConfirmation::SetWin5Kaime(const std::string& jsonText) {
    // The WIN5 layout is prepared only when switching modes, so repeated calls keep the current
    // headers.
    if (tohyo_mode != 5) PrepareWin5();
    return SetKaime(jsonText);
}

// For example, a row {"1", "x", "1,200"} becomes "1\tx\t1,200\n".
std::string KaimeConfirmation::RowsText() const {
    std::string out;
    for (const auto& row : Rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += '\t';
            out += row[c];
        }
        out += '\n';
    }
    return out;
}

} // namespace betgate
