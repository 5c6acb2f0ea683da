#pragma once
// For work on a worker thread that may ask the user something: OnThreadOf runs a call on the thread
// of a window and waits for it, and UiThreadPrompter is a prompter whose every box is shown that way
// (the worker waits for the answer; the window's thread must be serving its events meanwhile, as
// BackgroundTask's waits do).
#include "platform/Prompter.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>

namespace varnello {

// Runs f on the thread of the object and waits for it (called there directly).
template <typename F> auto OnThreadOf(QObject* object, F f) -> decltype(f()) {
    if (QThread::currentThread() == object->thread()) return f();
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(object, f, Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            object, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

class UiThreadPrompter : public Prompter {
public:
    // window: whose thread shows the boxes; inner: the prompter that shows them (neither owned).
    UiThreadPrompter(QObject* window, Prompter& inner) : m_window(window), m_inner(inner) {}
    void Message(MessageKind kind, const std::string& text) override {
        OnThreadOf(m_window, [&] { m_inner.Message(kind, text); });
    }
    bool AskYesNo(MessageKind kind, const std::string& text) override {
        return OnThreadOf(m_window, [&] { return m_inner.AskYesNo(kind, text); });
    }
    bool AskOkCancel(MessageKind kind, const std::string& text) override {
        return OnThreadOf(m_window, [&] { return m_inner.AskOkCancel(kind, text); });
    }
    std::optional<std::string> OpenFileName(const FileDialogRequest& r) override {
        return OnThreadOf(m_window, [&] { return m_inner.OpenFileName(r); });
    }
    std::optional<std::string> SaveFileName(const FileDialogRequest& r) override {
        return OnThreadOf(m_window, [&] { return m_inner.SaveFileName(r); });
    }

private:
    QObject* m_window;
    Prompter& m_inner;
};

} // namespace varnello
