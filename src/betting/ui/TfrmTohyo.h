#pragma once
// The bulk voting screen ("一括投票", "frmTohyo"): the bets the race list hands over, one grid row
// each, with their selection, odds, points and stakes. The user refreshes odds, extracts bets by
// odds, allocates stakes ("購入資金一括入力"), queries the betting account, prints, saves and loads
// bet lists, and votes every selected row in one go.
//
// The rows and every rule over them live in the core's TohyoList; the screen shows them through
// a RowTableModel over the list's rows (grid columns numbered as the list's column numbers; the
// hidden values are fields of TohyoRow). The odds come from a race model of the screen's own (TohyoRaceOdds), so the
// screen does not depend on the race list that filled it staying open.
//
// Services are not owned. The real-time odds fetch, the vote sender, the account query, the IPAT
// code dialog, the overwrite question of saved lists, printing and the browser are hooks the
// program wires (tests set their own). Every message goes through the prompter.
#include "betting/TohyoList.h"
#include "frame/ui/RowTableModel.h"
#include "index/Side.h"
#include "platform/DateTime.h"

#include <QDialog>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPaintDevice;
class QPainter;
class QPushButton;
class QRadioButton;
class QSizeF;
class QTextDocument;

namespace varnello {

class ExceptionLog;
class Prompter;
class TConfig;
class TErrorLog;
class TfraChushutsuJoken;
class TfrmProgress;
struct TohyoHandOff;

// Grid columns of the voting screen (its own column numbers; the hidden values are row fields).
enum TohyoColumn : int {
    kTohyoColNo = 0,      // "No."
    kTohyoColSelect = 1,  // "選択"
    kTohyoColPattern = 2, // "パターン名"
    kTohyoColDate = 3,    // "日付"
    kTohyoColCourse = 4,  // "場名"
    kTohyoColRace = 5,    // "R"
    kTohyoColType = 6,    // "賭式"
    kTohyoColKaime = 7,   // "買い目"
    kTohyoColOdds = 8,    // "オッズ"
    kTohyoColPoints = 9,  // "点数"
    kTohyoColStake = 10,  // "購入額"
    kTohyoColTotal = 11,  // "総購入額"
    kTohyoColPayout = 12, // "払戻額"
    kTohyoShownColumns = 13,
};

// What the vote sender reports back to the screen.
struct TohyoSendOutcome {
    enum class State { Done, Stopped, MaybeBought, ResendWarning };
    State state = State::Done;
    std::string message; // shown when not empty
};

// The account figures of a query (yen).
struct TohyoBalance {
    int result = 0;
    int32_t konyuKingaku = 0;        // today's purchases
    int32_t haraimodoshiKingaku = 0; // today's payouts
    int32_t konyuGendogaku = 0;      // purchase limit
};

// Which question the overwrite dialog asks.
enum class UwagakiKind { Save, Load };

struct TohyoScreenContext {
    TConfig* config = nullptr;
    Prompter* prompter = nullptr;
    ExceptionLog* exceptions = nullptr; // error.log (may be null)
    TErrorLog* log = nullptr;           // activity log (may be null)
    TfrmProgress* progress = nullptr;   // the shared progress dialog (may be null)
    // The window size at the last close, kept by the program for its run; a new screen opens at
    // it (may be null: 1000 x 640 every time).
    QSize* lastSize = nullptr;

    // The real-time odds of one race (side, racecourse code, race number, day): 0 when fetched.
    std::function<int(Side, const std::string&, int, const Date&)> fetchOdds;
    // Votes the rows (selected, stake at least 100 yen, row order) with the day of voting.
    // resendConfirmed: the user was warned that some of them may have been bought already.
    std::function<TohyoSendOutcome(Side, const std::vector<TohyoRow>&, const Date&, bool resendConfirmed)> sendVote;
    // The account figures of the side.
    std::function<TohyoBalance(Side)> queryBalance;
    // The IPAT code dialog; true when the user confirmed it.
    std::function<bool()> askIpatCodes;
    // The note shown in the account box (the practice account), empty for none.
    std::function<std::string(Side)> accountNote;
    // Opens the UmaConn installer's address in the browser.
    std::function<void()> openUmaConnInstaller;
    // The overwrite question of saved lists: 1 "上書き", 2 "追加", anything else cancels.
    std::function<int(UwagakiKind, const std::string& fileName)> askUwagaki;
    // Prints the document (default: Qt's print preview with the title, date and page numbers).
    std::function<void(QTextDocument&)> print;
};

// The rows of the TohyoList as the grid's 13 shown columns: the list's own rows, shown as they are;
// the check box and the stake cell change them through the list's rules.
using TohyoModel = RowTableModel<TohyoRow, TohyoColumn>;

// The text of a cell as the grid shows it (rowNumber: the "No." column, from 1).
QString TohyoCellText(const TohyoRow& row, int rowNumber, int column);

// The grid: Enter moves to the next row.
class TohyoGrid : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void MoveDown();
};

class TfrmTohyo : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "一括投票";
    static constexpr const char* kPrintTitle = "ヴァルネロ 買い目リスト";

    explicit TfrmTohyo(TohyoScreenContext context, QWidget* parent = nullptr);
    ~TfrmTohyo() override;

    // ---- Filling (the race list's hand-off) ------------------------------------------------------
    void ClearKaime();
    // The single bets and multi-point rows of the hand-off, with the odds of the screen's race model,
    // then the totals, the side and the started-race flag.
    void ReceiveHandOff(Side side, const TohyoHandOff& handOff);
    // Appends rows as they are (tests, saved lists); then the totals.
    void AddRows(const std::vector<TohyoRow>& rows);
    void CalcTotal();
    void SetJRA(bool jra);
    bool IsJRA() const { return m_jra; }
    // The race list's note that a handed-over race had started.
    void SetRaceStarted(bool started);
    // ----------------------------------------------------------------------------------------------

    // The buttons' work (also reachable from tests).
    void Haibun();         // "一括入力"
    void KaimeChushutsu(); // "買い目抽出"
    void OddsGet();        // "ｵｯｽﾞ取得"
    void Tohyo();          // "投　票"
    void ZandakaGet();     // "投票口座残高取得"
    void PrintList();      // "印刷"
    void KaimeSave();      // "買い目保存"
    void KaimeLoad();      // "買い目読込"
    // Re-checks the start times of the rows' races and shows or hides the warning label.
    void UpdateStartedLabel();

    // The document "印刷" prints: columns 0-10 of every row with the header row.
    std::unique_ptr<QTextDocument> PrintDocument() const;

    const TohyoList& List() const { return m_list; }
    TohyoList& MutableList() { return m_list; }
    TohyoModel* Model() const { return m_model; }
    QTableView* Grid() const { return m_grid; }
    TfraChushutsuJoken* Frame() const { return fraNaviJoken; }

    // Controls by their names (objectName is the same).
    QTableView* grdList = nullptr;
    QGroupBox* grpKoza = nullptr;
    QLineEdit* edtKaishiZandaka = nullptr;
    QLineEdit* edtHonjitsuToshi = nullptr;
    QLineEdit* edtHonjitsuHaraimodoshi = nullptr;
    QLineEdit* edtKonyuGendo = nullptr;
    QLabel* lblKozaNote = nullptr;
    QPushButton* btnZandaka = nullptr;
    QLabel* lblTensu = nullptr;
    QLabel* lblKingaku = nullptr;
    QLabel* lblHassoWarning = nullptr;
    QGroupBox* grpHaibun = nullptr;
    QRadioButton* radKintoKai = nullptr;
    QRadioButton* radKintoHaraimodoshi = nullptr;
    QLineEdit* edtTanka = nullptr;
    QLineEdit* edtTotalKingaku = nullptr;
    QLabel* lblTanka = nullptr;
    QLabel* lblTotalKingaku = nullptr;
    QPushButton* btnHaibun = nullptr;
    QGroupBox* grpChushutsu = nullptr;
    TfraChushutsuJoken* fraNaviJoken = nullptr;
    QPushButton* btnKaimeChushutsu = nullptr;
    QPushButton* btnTohyo = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnOddsGet = nullptr;
    QPushButton* btnKaimeSave = nullptr;
    QPushButton* btnKaimeLoad = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildUi();
    void LoadSettings();
    void SaveSettings();
    void HaibunMethodChanged();
    void ShowAccount();
    // The question asked before a NAR vote: the bets, their points and their total in yen.
    std::string NarVoteQuestion(const std::vector<TohyoRow>& rows) const;
    void ShowTotals();
    void RowsReplaced();
    void ReportException(const char* location, const char* message, const std::exception& e, bool showBox = true);
    void FocusStakeCell(int row);
    void BuildModel();

    TohyoScreenContext m_c;
    TohyoList m_list;
    std::unique_ptr<TohyoRaceOdds> m_odds;
    TohyoModel* m_model = nullptr;
    TohyoGrid* m_grid = nullptr;
    bool m_jra = true;
    TohyoBalance m_narBalance;  // the NAR account's figures of the last query
    QString m_narZandakaTime;   // its time, "mm/dd hh:nn"; empty before the first query
    bool m_raceStarted = false; // the race list's flag for the rows it handed over
    bool m_placed = false;
    QTimer m_startTimer;
};

// Printing of the bet list: the document is laid out for the pages of a device (a printer, or a
// picture of a page), and each page is painted with the title and the date above the table and
// the page number below it. page: the printable size in device pixels.
int LayOutPrintPages(QTextDocument& doc, QPaintDevice* device, const QSizeF& page);
void PaintPrintPage(QTextDocument& doc, QPainter& painter, const QSizeF& page, int index);

// The overwrite question of saved lists ("ファイル保存の確認" / "ファイル読込の確認"): "上書き" (1),
// "追加" (2), "キャンセル" (3); 0 until a button is pressed.
class TfrmUwagakiKakunin : public QDialog {
    Q_OBJECT
public:
    TfrmUwagakiKakunin(UwagakiKind kind, const QString& fileName, QWidget* parent = nullptr);
    int Answer() const { return m_answer; }

    QLabel* lblMessage1 = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblMessage2 = nullptr;
    QPushButton* btnUwagaki = nullptr;
    QPushButton* btnTsuika = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    int m_answer = 0;
};

} // namespace varnello
