#pragma once
// The account-entry dialogs of the three vendors ("認証ID登録"): TfrmIDEntry (Brantis ID),
// TfrmVNIDEntry (the product site's mail address), TfrmIDEntryMilda (the Milda member's mail
// address). The edits start with the stored values; "登録" checks the lengths, trims trailing
// blanks, stores the pair in the per-user key (the password in the keychain) and returns OK after
// "登録されました". A failed write keeps the dialog open. Messages go through the prompter.
#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace varnello {

class Prompter;
class TConfig;

class TfrmAccountEntry : public QDialog {
    Q_OBJECT
public:
    // vendor: "1", "2" or "3"; config holds the accounts (not owned).
    TfrmAccountEntry(std::string vendor, TConfig& config, Prompter& prompter, QWidget* parent = nullptr);

    QLineEdit* IdEdit() const { return m_id; }
    QLineEdit* PasswordEdit() const { return m_password; }
    void Register();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string m_vendor;
    TConfig& m_config;
    Prompter& m_prompter;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_password = nullptr;
};

class TfrmIDEntry : public TfrmAccountEntry {
    Q_OBJECT
public:
    TfrmIDEntry(TConfig& config, Prompter& prompter, QWidget* parent = nullptr);
};

class TfrmVNIDEntry : public TfrmAccountEntry {
    Q_OBJECT
public:
    TfrmVNIDEntry(TConfig& config, Prompter& prompter, QWidget* parent = nullptr);
};

class TfrmIDEntryMilda : public TfrmAccountEntry {
    Q_OBJECT
public:
    TfrmIDEntryMilda(TConfig& config, Prompter& prompter, QWidget* parent = nullptr);
};

// Runs the entry dialog of a vendor modally; true when an account was stored.
bool RunAccountEntry(const std::string& vendor, TConfig& config, Prompter& prompter, QWidget* parent);

} // namespace varnello
