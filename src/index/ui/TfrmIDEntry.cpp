/*
 * Builds a modal dialog for entering one vendor's account ID and password. The vendor code "1",
 * "2" or "3" picks the group caption and the label of the first field. The constructor fills both
 * edits from the account already stored in the configuration, and the event filter switches the
 * password echo as focus moves. Register trims, checks and stores the pair, and accepts only when
 * the store call returns 0. Three thin subclasses fix the vendor code and object name, and
 * RunAccountEntry picks one by code and runs it modally.
 */
#include "index/ui/TfrmIDEntry.h"

#include "frame/TConfig.h"
#include "index/VendorAccounts.h"
#include "platform/Prompter.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnello {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Any code other than "1" or "2" falls through to the third caption, so every vendor string gets a
// caption.
const char* GroupCaption(const std::string& vendor) {
    if (vendor == "1") return "ブランティスの法則IDの登録";
    if (vendor == "2") return "ヴァルネロIDの登録";
    return "ミルダの馬券術サイトの会員情報登録";
}
} // namespace

TfrmAccountEntry::TfrmAccountEntry(std::string vendor, TConfig& config, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_vendor(std::move(vendor)), m_config(config), m_prompter(prompter) {
    setWindowTitle(QStringLiteral("認証ID登録"));
    auto* group = new QGroupBox(QString::fromUtf8(GroupCaption(m_vendor)), this);
    group->setObjectName(QStringLiteral("grpEntry"));
    auto* form = new QFormLayout(group);
    m_id = new QLineEdit(group);
    m_id->setObjectName(QStringLiteral("edtID"));
    m_id->setMaxLength(kAccountEntryIdMax);
    m_id->setMinimumWidth(260);
    m_password = new QLineEdit(group);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    // Pre-filling from the stored account means reopening the dialog edits the existing entry
    // instead of starting blank.
    const VendorAccount stored = AccountOf(m_config, m_vendor);
    m_id->setText(Q(stored.id));
    m_password->setText(Q(stored.password));
    // The password is shown while it is empty (being typed) and masked once the edit is left.
    m_password->setEchoMode(stored.password.empty() ? QLineEdit::Normal : QLineEdit::Password);
    // The dialog filters its own password edit so that focus changes reach eventFilter below.
    m_password->installEventFilter(this);
    // Only vendor "1" labels the first field as an ID; the other codes label it as a mail address.
    form->addRow(m_vendor == "1" ? QStringLiteral("ID") : QStringLiteral("メールアドレス"), m_id);
    form->addRow(QStringLiteral("パスワード"), m_password);

    auto* ok = new QPushButton(QStringLiteral("登録"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Register is connected instead of accept, so OK closes the dialog only after the check and a
    // successful store.
    connect(ok, &QPushButton::clicked, this, &TfrmAccountEntry::Register);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addLayout(buttons);
}

// Leaving the edit always masks it. Entering unmasks it only when it is empty, so focusing a
// non-empty password never reveals it.
bool TfrmAccountEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_password) {
        if (event->type() == QEvent::FocusOut)
            m_password->setEchoMode(QLineEdit::Password);
        else if (event->type() == QEvent::FocusIn && m_password->text().isEmpty())
            m_password->setEchoMode(QLineEdit::Normal);
    }
    // The event is always passed on, so the edit still handles its own focus changes.
    return QDialog::eventFilter(watched, event);
}

void TfrmAccountEntry::Register() {
    // Both values go through TrimRight before the check, so the check and the store see the same
    // text.
    const std::string id = TrimRight(m_id->text().toStdString());
    const std::string password = TrimRight(m_password->text().toStdString());
    // A returned message means the entry is refused: the warning is shown, nothing is stored and
    // the dialog stays open.
    if (auto problem = CheckAccountEntry(m_vendor, id, password)) {
        m_prompter.Warning(*problem);
        return;
    }
    // A failed write is logged and shown by the configuration; the dialog stays open.
    if (StoreVendorAccount(m_config, m_vendor, id, password) != 0) return;
    m_prompter.Information("登録されました");
    // accept makes exec return Accepted, which RunAccountEntry reports as true.
    accept();
}

TfrmIDEntry::TfrmIDEntry(TConfig& config, Prompter& prompter, QWidget* parent)
    : TfrmAccountEntry("1", config, prompter, parent) {
    setObjectName(QStringLiteral("frmIDEntry"));
}

TfrmVNIDEntry::TfrmVNIDEntry(TConfig& config, Prompter& prompter, QWidget* parent)
    : TfrmAccountEntry("2", config, prompter, parent) {
    setObjectName(QStringLiteral("frmVNIDEntry"));
}

TfrmIDEntryMilda::TfrmIDEntryMilda(TConfig& config, Prompter& prompter, QWidget* parent)
    : TfrmAccountEntry("3", config, prompter, parent) {
    setObjectName(QStringLiteral("frmIDEntryMilda"));
}

// Each dialog lives on the stack only for its exec call. An unknown vendor code shows nothing and
// returns false.
bool RunAccountEntry(const std::string& vendor, TConfig& config, Prompter& prompter, QWidget* parent) {
    if (vendor == "1") return TfrmIDEntry(config, prompter, parent).exec() == QDialog::Accepted;
    if (vendor == "2") return TfrmVNIDEntry(config, prompter, parent).exec() == QDialog::Accepted;
    if (vendor == "3") return TfrmIDEntryMilda(config, prompter, parent).exec() == QDialog::Accepted;
    return false;
}

} // namespace varnello
