#include "frame/ui/BackgroundTask.h"

#include <QEventLoop>
#include <QMetaObject>

#include <exception>

namespace varnello {

BackgroundTask::BackgroundTask(QObject* owner) : m_owner(owner), m_receiver(std::make_unique<QObject>()) {
    if (owner) m_receiver->moveToThread(owner->thread());
}

BackgroundTask::~BackgroundTask() {
    CancelAndWait();
}

bool BackgroundTask::StartJob(std::function<std::function<void()>()> job) {
    if (m_running) return false;
    Join(); // a worker whose finish callback was dropped
    m_token.Reset();
    m_done = 0;
    m_total = 0;
    m_dropFinish = false;
    m_running = true;
    const int run = ++m_run;
    {
        std::lock_guard lock(m_mutex);
        m_workerEnded = false;
    }
    m_thread = std::thread([this, run, job = std::move(job)] {
        std::function<void()> finish;
        try {
            finish = job();
        } catch (...) {
            // Whatever the work let escape goes on on the owner's thread, where the program's
            // exception handling reports it.
            finish = [error = std::current_exception()] { std::rethrow_exception(error); };
        }
        QMetaObject::invokeMethod(
            m_receiver.get(),
            [this, run, finish = std::move(finish)] {
                // Stopped meanwhile (CancelAndWait took the run over), or a later run has started.
                if (run != m_run || !m_running) return;
                Join();
                m_running = false;
                if (!m_dropFinish && m_owner) finish();
            },
            Qt::QueuedConnection);
        std::lock_guard lock(m_mutex);
        m_workerEnded = true;
        if (m_waitLoop) QMetaObject::invokeMethod(m_waitLoop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    return true;
}

void BackgroundTask::CancelAndWait() {
    m_token.Cancel();
    m_dropFinish = true;
    if (m_thread.joinable()) {
        // The worker may wait for an answer from this thread: serve it until the worker has ended.
        QEventLoop loop;
        std::unique_lock lock(m_mutex);
        if (!m_workerEnded) {
            m_waitLoop = &loop;
            lock.unlock();
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            lock.lock();
            m_waitLoop = nullptr;
        }
    }
    Join();
    m_running = false;
    if (m_runLoop) m_runLoop->quit();
}

void BackgroundTask::Join() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void BackgroundTask::ReportProgress(int done, int total) {
    m_done = done;
    m_total = total;
    if (m_progressQueued.exchange(true)) return; // the queued report will show these figures
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this] {
            m_progressQueued = false;
            if (m_progressHandler && m_running && !m_dropFinish && m_owner) m_progressHandler(m_done, m_total);
        },
        Qt::QueuedConnection);
}

} // namespace varnello
