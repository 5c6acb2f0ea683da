#pragma once
// How the core and the screens talk to the user: message boxes and file dialogs go through an
// injected Prompter (a Qt one for real use, a scripted one in tests), never straight to a widget
// toolkit. Texts are UTF-8.
#include <optional>
#include <string>
#include <vector>

namespace varnello {

enum class MessageKind { Information, Warning, Error, Confirmation };

struct FileDialogRequest {
    std::string title;
    std::string folder;     // initial folder
    std::string fileName;   // proposed file name
    std::string filter;     // e.g. "パターンファイル (*.DAT)"
    std::string defaultExt; // without the dot
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // A box with an OK button.
    virtual void Message(MessageKind kind, const std::string& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(MessageKind kind, const std::string& text) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool AskOkCancel(MessageKind kind, const std::string& text) = 0;
    // File dialogs; nullopt when cancelled. Paths are UTF-8.
    virtual std::optional<std::string> OpenFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFileName(const FileDialogRequest& request) = 0;
    // A folder chooser (title and initial folder of the request); nullopt when cancelled or when
    // the prompter cannot show one.
    virtual std::optional<std::string> FolderName(const FileDialogRequest&) { return std::nullopt; }

    void Information(const std::string& text) { Message(MessageKind::Information, text); }
    void Warning(const std::string& text) { Message(MessageKind::Warning, text); }
    void Error(const std::string& text) { Message(MessageKind::Error, text); }
};

// A prompter that shows nothing: messages are dropped, questions answer No/Cancel. For headless
// runs where no user can answer.
class SilentPrompter : public Prompter {
public:
    void Message(MessageKind, const std::string&) override {}
    bool AskYesNo(MessageKind, const std::string&) override { return false; }
    bool AskOkCancel(MessageKind, const std::string&) override { return false; }
    std::optional<std::string> OpenFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFileName(const FileDialogRequest&) override { return std::nullopt; }
};

} // namespace varnello
