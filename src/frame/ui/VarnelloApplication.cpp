/*
 * Wraps every event delivery in try/catch, so an exception thrown by a handler is logged instead
 * of ending the program, and the event is then reported as not handled (false). The report goes to
 * the ExceptionLog when one is set and it reports success; otherwise it goes to stderr.
 */
#include "frame/ui/VarnelloApplication.h"

#include "frame/ExceptionLog.h"

#include <cstdio>
#include <exception>

namespace varnello {

VarnelloApplication::VarnelloApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VarnelloApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        LogExceptionEvent(receiver, ExceptionClassName(e), e.what());
    } catch (...) {
        LogExceptionEvent(receiver, "unknown", "");
    }
    return false;
}

void VarnelloApplication::LogExceptionEvent(QObject* sender, const std::string& className, const std::string& message) {
    // The receiver's Qt class name, or an empty string when the receiver is null.
    const std::string senderClass = sender ? sender->metaObject()->className() : "";
    // The log itself may fail (full disk, no folder): nothing must escape from here.
    try {
        if (m_log && m_log->LogExceptionEvent(senderClass, className, message)) return;
    } catch (...) {
    }
    std::fprintf(stderr, "varnello: unhandled exception in %s: %s: %s\n", senderClass.c_str(), className.c_str(),
                 message.c_str());
}

} // namespace varnello
