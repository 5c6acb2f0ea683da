/*
 * Implements the prompter with modal Qt boxes and file dialogs. Each call that shows something
 * sets an arrow cursor for its lifetime, resolves the owner window at the moment of asking, and
 * runs exec on a box or dialog built on the stack, so it returns only once the user has answered.
 * Both questions share AskTwoButtons; both file pickers share FileDialog, which differs only in
 * accept mode, file mode and button label.
 */
#include "frame/ui/QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace varnello {

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum; the box then shows no icon.
    return QMessageBox::NoIcon;
}

// Long operations may have set an hourglass; a question must be answerable with a normal pointer.
class ArrowCursorWhileAsking {
public:
    // Override cursors stack, so the destructor pops just this one and any hourglass set earlier
    // comes back.
    ArrowCursorWhileAsking() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursorWhileAsking() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

QtPrompter::QtPrompter(QWidget* parent) : m_parent(parent) {}

QWidget* QtPrompter::Parent() const {
    // The given parent while it exists (the QPointer nulls once it is destroyed), otherwise the
    // active window, which may itself be null.
    return m_parent ? m_parent.data() : QApplication::activeWindow();
}

QString QtPrompter::Caption(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return QStringLiteral("情報");
    case MessageKind::Warning:
        return QStringLiteral("警告");
    case MessageKind::Error:
        return QStringLiteral("エラー");
    case MessageKind::Confirmation:
        return QStringLiteral("確認");
    }
    return {};
}

void QtPrompter::Message(MessageKind kind, const std::string& text) {
    ArrowCursorWhileAsking arrow;
    QMessageBox box(IconOf(kind), Caption(kind), QString::fromStdString(text), QMessageBox::NoButton, Parent());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

namespace {
// A question with two buttons; true when the first (the default) was clicked.
bool AskTwoButtons(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const std::string& text,
                   const QString& accept, QMessageBox::ButtonRole acceptRole, const QString& reject,
                   QMessageBox::ButtonRole rejectRole) {
    QMessageBox box(icon, caption, QString::fromStdString(text), QMessageBox::NoButton, parent);
    QPushButton* first = box.addButton(accept, acceptRole);
    QPushButton* second = box.addButton(reject, rejectRole);
    box.setDefaultButton(first);
    // Esc picks the second button, so dismissing the box by key answers false just like clicking
    // it.
    box.setEscapeButton(second);
    box.exec();
    // Any outcome but a click on the first button, a closed box included, gives false.
    return box.clickedButton() == first;
}
} // namespace

bool QtPrompter::AskYesNo(MessageKind kind, const std::string& text) {
    ArrowCursorWhileAsking arrow;
    return AskTwoButtons(Parent(), IconOf(kind), Caption(kind), text, QStringLiteral("はい(&Y)"), QMessageBox::YesRole,
                         QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
}

bool QtPrompter::AskOkCancel(MessageKind kind, const std::string& text) {
    ArrowCursorWhileAsking arrow;
    return AskTwoButtons(Parent(), IconOf(kind), Caption(kind), text, QStringLiteral("OK"), QMessageBox::AcceptRole,
                         QStringLiteral("キャンセル"), QMessageBox::RejectRole);
}

std::optional<std::string> QtPrompter::FileDialog(const FileDialogRequest& request, bool save) {
    ArrowCursorWhileAsking arrow;
    QFileDialog dialog(Parent(), QString::fromStdString(request.title), QString::fromStdString(request.folder),
                       QString::fromStdString(request.filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening only an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Empty fields leave Qt's defaults: no suffix is added and no file is preselected.
    if (!request.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
    if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("保存(&S)") : QStringLiteral("開く(&O)"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog with no selection is treated like a cancel; otherwise only the first path
    // is returned.
    if (files.isEmpty()) return std::nullopt;
    return files.front().toStdString();
}

std::optional<std::string> QtPrompter::OpenFileName(const FileDialogRequest& request) {
    return FileDialog(request, false);
}

std::optional<std::string> QtPrompter::SaveFileName(const FileDialogRequest& request) {
    return FileDialog(request, true);
}

std::optional<std::string> QtPrompter::FolderName(const FileDialogRequest& request) {
    ArrowCursorWhileAsking arrow;
    QFileDialog dialog(Parent(), QString::fromStdString(request.title), QString::fromStdString(request.folder));
    dialog.setFileMode(QFileDialog::Directory);
    // Directory mode together with ShowDirsOnly keeps files out of the list, so the chosen path is
    // a folder.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("選択(&S)"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList folders = dialog.selectedFiles();
    if (folders.isEmpty()) return std::nullopt;
    return folders.front().toStdString();
}

} // namespace varnello
