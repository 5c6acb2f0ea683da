#pragma once
// "IPAT認証コード": the modal dialog of the five IPAT accounts. Each row: the radio button "使用"
// (radUse1-5), a free label (edtName1-5), INET-ID (edtInetID1-5, 8 letters or digits),
// 加入者番号 (edtKanyushaNo1-5, 8 digits), 暗証番号 (edtAnshoNo1-5, 4 digits) and P-ARS番号
// (edtParsNo1-5, 4 digits). The code fields take only their characters and no input method; the
// PIN and the P-ARS number are always shown masked, and the first key pressed in one that holds a
// stored value empties it. OK checks the rows (IpatAccounts.h), asks when no account is chosen,
// makes the chosen account the one in use and stores the five rows (the keychain holds them).
#include "betting/IpatAccounts.h"

#include <QDialog>

#include <array>

class QLineEdit;
class QRadioButton;

namespace varnello {

class ExceptionLog;
class Prompter;
class TConfig;
class UserStore;

class TfrmIpatNinshoCode : public QDialog {
    Q_OBJECT
public:
    // store: the user's key (not owned; null: nothing can be stored and OK says so).
    TfrmIpatNinshoCode(TConfig& config, UserStore* store, Prompter& prompter, ExceptionLog* log,
                       QWidget* parent = nullptr);

    void LoadNinshoCodeFromReg();
    // The OK button: checks, the no-account question, the codes in use, the store.
    void btnOKClick();

    // The rows as the fields hold them.
    IpatAccountRows Rows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RowWidgets {
        QRadioButton* use = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* inetId = nullptr;
        QLineEdit* kanyushaNo = nullptr;
        QLineEdit* anshoNo = nullptr;
        QLineEdit* parsNo = nullptr;
    };
    bool SaveNinshoCodeToReg(const IpatAccountRows& rows);

    TConfig& m_config;
    UserStore* m_store;
    Prompter& m_prompter;
    ExceptionLog* m_log;
    std::array<RowWidgets, 5> m_rows;
};

// Runs the dialog modally; true when the user confirmed it (and the accounts were stored).
bool RunIpatNinshoCode(TConfig& config, UserStore* store, Prompter& prompter, ExceptionLog* log, QWidget* parent);

} // namespace varnello
