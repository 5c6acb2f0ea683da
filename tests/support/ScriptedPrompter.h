/*
 * Keeps every Message and question in m_shown in call order, with a flag marking questions. Both
 * question kinds draw from one answer queue, and the three file dialogs draw from one file-name
 * queue, so queued values are used in the order the calls arrive, whatever their kind. Each dialog
 * request is also recorded.
 */
#pragma once
// A Prompter for tests: records every message and question, answers from a queue.
#include "platform/Prompter.h"

#include <deque>
#include <string>
#include <vector>

namespace varnello::test {

class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        MessageKind kind;
        std::string text;
        bool question;
    };

    // Queued answers for AskYesNo / AskOkCancel (true = Yes/OK); when empty the answer is false.
    void QueueAnswer(bool answer) { m_answers.push_back(answer); }
    // Queued file names for the file and folder dialogs; an empty string means "cancelled".
    void QueueFileName(std::string name) { m_files.push_back(std::move(name)); }

    void Message(MessageKind kind, const std::string& text) override { m_shown.push_back({kind, text, false}); }
    bool AskYesNo(MessageKind kind, const std::string& text) override { return Answer(kind, text); }
    bool AskOkCancel(MessageKind kind, const std::string& text) override { return Answer(kind, text); }
    std::optional<std::string> OpenFileName(const FileDialogRequest& r) override { return File(r); }
    std::optional<std::string> SaveFileName(const FileDialogRequest& r) override { return File(r); }
    std::optional<std::string> FolderName(const FileDialogRequest& r) override { return File(r); }

    const std::vector<Shown>& ShownTexts() const { return m_shown; }
    const std::vector<FileDialogRequest>& FileRequests() const { return m_fileRequests; }
    // Matches whole texts exactly; a substring of a shown text does not count.
    bool Saw(const std::string& text) const {
        for (const auto& s : m_shown)
            if (s.text == text) return true;
        return false;
    }
    // Only the shown texts are reset; queued answers, queued file names and recorded file requests
    // stay.
    void Clear() { m_shown.clear(); }

private:
    bool Answer(MessageKind kind, const std::string& text) {
        m_shown.push_back({kind, text, true});
        // With nothing queued the question gets No or Cancel, but it is still recorded.
        if (m_answers.empty()) return false;
        bool a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    std::optional<std::string> File(const FileDialogRequest& r) {
        m_fileRequests.push_back(r);
        // An empty queue and a queued empty name both give nullopt; the request is recorded either
        // way.
        if (m_files.empty()) return std::nullopt;
        std::string f = m_files.front();
        m_files.pop_front();
        if (f.empty()) return std::nullopt;
        return f;
    }
    std::vector<Shown> m_shown;
    std::deque<bool> m_answers;
    std::deque<std::string> m_files;
    std::vector<FileDialogRequest> m_fileRequests;
};

} // namespace varnello::test
