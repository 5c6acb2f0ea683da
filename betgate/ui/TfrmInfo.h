#pragma once
// "IPAT連携投票": the bets the service echoed for one vote page, each with its status, the total of
// the accepted ones, and the choice to vote ("投票実行") or cancel. In automatic mode the library
// shows it briefly and presses OK itself.
#include "KaimeConfirmation.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace betgate {

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* parent = nullptr);

    void PrepareNormal();
    void PrepareWin5();
    // Fill from the service's JSON echo; 0 or kResultRefused.
    int SetKaime(const std::string& jsonText);
    int SetWin5Kaime(const std::string& jsonText);
    // Shows an already filled confirmation.
    void Fill(const KaimeConfirmation& kaime);
    const KaimeConfirmation& Kaime() const { return m_kaime; }

    QTableWidget* gridKaime2;
    QLabel* lblPractice; // shown when the service is a practice service on this machine
    QLabel* lblMessage;
    QGroupBox* grpGokei;
    QLabel* lblGokei;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void Prepare();
    void OnOk();
    void OnCancel();

    KaimeConfirmation m_kaime;
};

} // namespace betgate
