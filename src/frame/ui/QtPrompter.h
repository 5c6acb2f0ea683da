#pragma once
// The Prompter of the running program: message boxes and file dialogs with Japanese buttons
// ("OK", "はい", "いいえ", "キャンセル"). The boxes are modal to the active window (or the given
// parent). Texts and paths are UTF-8.
#include "platform/Prompter.h"

#include <QPointer>
#include <QWidget>

namespace varnello {

class QtPrompter : public Prompter {
public:
    // parent: the window the boxes belong to; null: the active window at the moment of asking.
    explicit QtPrompter(QWidget* parent = nullptr);
    void SetParent(QWidget* parent) { m_parent = parent; }

    void Message(MessageKind kind, const std::string& text) override;
    bool AskYesNo(MessageKind kind, const std::string& text) override;
    bool AskOkCancel(MessageKind kind, const std::string& text) override;
    std::optional<std::string> OpenFileName(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFileName(const FileDialogRequest& request) override;
    std::optional<std::string> FolderName(const FileDialogRequest& request) override;

    // The caption of a box of this kind ("情報", "警告", "エラー", "確認").
    static QString Caption(MessageKind kind);

private:
    QWidget* Parent() const;
    std::optional<std::string> FileDialog(const FileDialogRequest& request, bool save);
    QPointer<QWidget> m_parent;
};

} // namespace varnello
