/*
 * Builds and runs the modal dialog of five IPAT account rows: a grid of radio buttons and
 * restricted code fields, filled from the user store when the dialog is built. A dynamic property
 * marks the masked PIN and P-ARS fields that hold a stored value. The event filter clears such a
 * field on its first key, so a stored code is replaced rather than extended. OK reads the fields
 * back through Rows, has them checked, points the configuration at the chosen account and stores
 * the rows. The dialog closes as accepted only when that store succeeds.
 */
#include "betting/ui/TfrmIpatNinshoCode.h"

#include "betting/BetgateGateway.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "platform/Prompter.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace varnello {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
std::string S(const QString& text) {
    return text.toStdString();
}

// Marks a masked field whose text is the stored value (the first key empties it).
const char* const kStoredProperty = "storedValue";

// The validator's {0,n} patterns accept any prefix, so an empty or half-typed field is allowed
// while editing and length rules are left to the OK check. Input methods are off, so only direct
// key characters reach the field. The minimum width is the length plus two 'W' advances, e.g. ten
// for an 8-character field.
QLineEdit* CodeField(QWidget* parent, const QString& name, int length, const QString& pattern, bool masked) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(length);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
        // Masked fields start unmarked; the load sets the mark only for a value that came from the
        // store.
        edit->setProperty(kStoredProperty, false);
    }
    QFontMetrics metrics(edit->font());
    edit->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('W')) * (length + 2));
    return edit;
}

} // namespace

TfrmIpatNinshoCode::TfrmIpatNinshoCode(TConfig& config, UserStore* store, Prompter& prompter, ExceptionLog* log,
                                       QWidget* parent)
    : QDialog(parent), m_config(config), m_store(store), m_prompter(prompter), m_log(log) {
    setObjectName(QStringLiteral("frmIpatNinshoCode"));
    setWindowTitle(QStringLiteral("IPAT認証コード"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("使用するPAT認証コードを選択／入力して下さい"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    layout->addWidget(heading);
    // In practice mode a red notice says that votes and balance queries use the practice account.
    if (IpatPracticeMode()) {
        auto* practice =
            new QLabel(Q(std::string(kIpatPracticeNotice) + "：投票と残高照会には練習用の口座が使われます"), this);
        practice->setObjectName(QStringLiteral("lblPractice"));
        practice->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
        layout->addWidget(practice);
    }

    auto* grid = new QGridLayout;
    const char* headers[] = {"使用", "識別名（任意）", "INET-ID", "加入者番号", "暗証番号", "P-ARS番号"};
    for (int c = 0; c < 6; ++c)
        grid->addWidget(new QLabel(Q(headers[c]), this), 0, c, Qt::AlignCenter);
    // The ids 1 to 5 match the row numbers. Because the group is exclusive, at most one row is in
    // use, and once one is checked a click cannot leave none checked.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int n = 1; n <= 5; ++n) {
        RowWidgets& r = m_rows[static_cast<size_t>(n - 1)];
        const QString num = QString::number(n);
        r.use = new QRadioButton(this);
        r.use->setObjectName(QStringLiteral("radUse") + num);
        group->addButton(r.use, n);
        r.name = new QLineEdit(this);
        r.name->setObjectName(QStringLiteral("edtName") + num);
        r.name->setMinimumWidth(140);
        r.inetId = CodeField(this, QStringLiteral("edtInetID") + num, 8, QStringLiteral("[A-Za-z0-9]{0,8}"), false);
        r.kanyushaNo = CodeField(this, QStringLiteral("edtKanyushaNo") + num, 8, QStringLiteral("[0-9]{0,8}"), false);
        r.anshoNo = CodeField(this, QStringLiteral("edtAnshoNo") + num, 4, QStringLiteral("[0-9]{0,4}"), true);
        r.parsNo = CodeField(this, QStringLiteral("edtParsNo") + num, 4, QStringLiteral("[0-9]{0,4}"), true);
        // Only the two masked fields get the event filter; the other fields never carry the stored
        // mark.
        r.anshoNo->installEventFilter(this);
        r.parsNo->installEventFilter(this);
        grid->addWidget(r.use, n, 0, Qt::AlignCenter);
        grid->addWidget(r.name, n, 1);
        grid->addWidget(r.inetId, n, 2);
        grid->addWidget(r.kanyushaNo, n, 3);
        grid->addWidget(r.anshoNo, n, 4);
        grid->addWidget(r.parsNo, n, 5);
    }
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Runs last, after every row's widgets exist, since the load indexes m_rows directly.
    LoadNinshoCodeFromReg();
}

void TfrmIpatNinshoCode::LoadNinshoCodeFromReg() {
    try {
        // A null store gives no rows, so the grid stays empty. A failure while loading is logged
        // and keeps the rows filled so far.
        const IpatAccountRows rows = m_store ? LoadIpatAccounts(*m_store) : IpatAccountRows{};
        for (size_t i = 0; i < rows.size(); ++i) {
            const IpatAccountRow& a = rows[i];
            RowWidgets& r = m_rows[i];
            // Two rows stored as in use: each is set in turn, so the later one stays checked.
            if (a.use) r.use->setChecked(true);
            r.name->setText(Q(a.name));
            r.inetId->setText(Q(a.inetId));
            r.kanyushaNo->setText(Q(a.kanyushaNo));
            r.anshoNo->setText(Q(a.anshoNo));
            r.parsNo->setText(Q(a.parsNo));
            // Only a non-empty stored value is marked, so an empty field is typed into normally.
            r.anshoNo->setProperty(kStoredProperty, !a.anshoNo.empty());
            r.parsNo->setProperty(kStoredProperty, !a.parsNo.empty());
        }
    } catch (const std::exception& e) {
        if (m_log) m_log->LogException("TfrmIpatNinshoCode.LoadNinshoCodeFromReg", "", e);
    }
}

IpatAccountRows TfrmIpatNinshoCode::Rows() const {
    IpatAccountRows rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RowWidgets& r = m_rows[i];
        rows[i] = {r.use->isChecked(),      S(r.name->text()),    S(r.inetId->text()),
                   S(r.kanyushaNo->text()), S(r.anshoNo->text()), S(r.parsNo->text())};
    }
    return rows;
}

bool TfrmIpatNinshoCode::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Fields without the property read as false, so only marked masked fields reach this branch.
    if (edit && event->type() == QEvent::KeyPress && edit->property(kStoredProperty).toBool()) {
        // The first key replaces the stored value instead of adding to it.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys with no text, such as arrows or Tab, keep the stored value. A typed character
        // clears the field and then passes on, so it becomes the first character of the new value.
        // Backspace and Delete only clear, and they are consumed so they do not act on the emptied
        // field.
        if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
            edit->clear();
            edit->setProperty(kStoredProperty, false);
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmIpatNinshoCode::btnOKClick() {
    try {
        const IpatAccountRows rows = Rows();
        const IpatAccountCheck check = CheckIpatAccounts(rows);
        // check.row is 1-based, and 0 means every row passed. Focus goes to the named field; any
        // other field value falls back to the P-ARS field.
        if (check.row != 0) {
            m_prompter.Error(check.message);
            const RowWidgets& r = m_rows[static_cast<size_t>(check.row - 1)];
            QLineEdit* field = check.field == IpatCodeField::InetId       ? r.inetId
                               : check.field == IpatCodeField::KanyushaNo ? r.kanyushaNo
                               : check.field == IpatCodeField::AnshoNo    ? r.anshoNo
                                                                          : r.parsNo;
            field->setFocus();
            return;
        }
        // chosen 0 means no row is in use; answering yes goes on with 0.
        if (check.chosen == 0 &&
            !m_prompter.AskYesNo(MessageKind::Confirmation, "使用する口座が選択されていませんが終了しますか？"))
            return;
        // The configuration is updated before the store. If storing fails, the dialog stays open
        // with these updates already applied.
        UseIpatAccount(m_config, rows, check.chosen);
        // The account number in the vote logs is the one now in use.
        m_config.IpatSlot = check.chosen;
        UsePracticeIpatAccount(m_config);
        if (!SaveNinshoCodeToReg(rows)) return;
        accept();
    } catch (const std::exception& e) {
        if (m_log) m_log->LogException("TfrmIpatNinshoCode.btnOKClick", "", e);
        m_prompter.Error(e.what());
    }
}

bool TfrmIpatNinshoCode::SaveNinshoCodeToReg(const IpatAccountRows& rows) {
    // Preset so that a null store reports this text; SaveIpatAccounts may replace it with its own
    // error.
    std::string err = "ユーザー設定を利用できません";
    if (m_store && SaveIpatAccounts(*m_store, rows, &err)) return true;
    if (m_log)
        m_log->LogException("TfrmIpatNinshoCode.SaveNinshoCodeToReg", "IPAT認証コードの保存に失敗しました",
                            "ERegistryException", err);
    m_prompter.Error("IPAT認証コードを保存できませんでした。\r\n" + err);
    return false;
}

// The dialog lives on the stack for the modal run. accept is reached only from btnOKClick, after
// the rows are stored.
bool RunIpatNinshoCode(TConfig& config, UserStore* store, Prompter& prompter, ExceptionLog* log, QWidget* parent) {
    TfrmIpatNinshoCode dialog(config, store, prompter, log, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace varnello
