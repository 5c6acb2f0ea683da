#pragma once
// What the confirmation dialog shows and decides for one vote page: the echoed bets as rows, the
// ones the service accepted (status "1" or "4") and their total in yen. The Qt dialog draws it; the
// headless form hands its rows to the host's handler.
#include <set>
#include <string>
#include <vector>

namespace betgate {

class KaimeConfirmation {
public:
    // Normal bets: columns "No.", "ｽﾃｰﾀｽ", "場名", "ﾚｰｽ", "買い目", "金額".
    void PrepareNormal();
    // WIN5: columns "No.", "ｽﾃｰﾀｽ", "買い目", "金額".
    void PrepareWin5();
    // Fills from the service's JSON echo ("erc" "000" and a non-empty "nb" / "gnb"); 0 or kResultRefused.
    int SetKaime(const std::string& jsonText);
    int SetWin5Kaime(const std::string& jsonText);

    // Rows as text: one line per bet, columns joined by tabs.
    std::string RowsText() const;

    int tohyo_mode = 1;                 // 1 normal bets, 5 WIN5
    std::vector<std::string> YukoKaime; // accepted echoed records, in order
    long long GokeiKingaku = 0;         // yen
    int ErrorCount = 0;                 // echoed records not accepted
    bool bolAutoMode = false;

    std::vector<std::string> Headers;
    std::vector<int> ColumnWidths;
    std::vector<std::vector<std::string>> Rows;
    std::set<int> AcceptedRenban;   // serial numbers (0-based) of the accepted bets
    std::string Message;            // lblMessage
    std::string GokeiText;          // "1,200円"
    bool ShowGokei = false;         // total group and OK button visible
    bool ClosedVoteWarning = false; // the first echoed bet was closed
};

} // namespace betgate
