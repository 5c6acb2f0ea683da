#pragma once
// The program's QApplication. Exceptions that escape an event handler reach notify(); they are
// written to "error.log" (sender class, exception class, message) and the user sees nothing, so
// one failing handler never takes the program down.
#include <QApplication>

namespace varnello {

class ExceptionLog;

class VarnelloApplication : public QApplication {
    Q_OBJECT
public:
    VarnelloApplication(int& argc, char** argv);

    // The log that receives the exceptions (not owned; null: they go to stderr only).
    void SetExceptionLog(ExceptionLog* log) { m_log = log; }
    ExceptionLog* GetExceptionLog() const { return m_log; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Writes an exception that reached the event loop. Public for the main window's timers and tests.
    void LogExceptionEvent(QObject* sender, const std::string& className, const std::string& message);

private:
    ExceptionLog* m_log = nullptr;
};

} // namespace varnello
