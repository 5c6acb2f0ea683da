#pragma once
// The one way a screen runs long work: on a worker thread, with a stop request (CancelToken),
// progress reports and a finish callback on the screen's thread.
//
//   BackgroundTask m_task{this};                       // a member of the screen
//   m_task.SetProgressHandler([this](int done, int total) { ... });   // optional
//   m_task.Start([=, this] { return Work(m_task.Token(), ...); },      // on the worker
//                [this](Result r) { Show(r); });                      // on the screen's thread
//
// The work reports progress with ReportProgress(done, total) from the worker; the handler runs on
// the screen's thread with the newest figures (reports that come faster than the screen takes them
// are merged). The finish callback is dropped when the screen is gone or has stopped the task
// (CancelAndWait, or the destructor). CancelAndWait serves the screen's events (no user input)
// while it waits, so work that asks the screen's thread something (a question, a dialog) is answered
// and can end.
#include "platform/CancelToken.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace varnello {

class BackgroundTask {
public:
    // owner: the screen whose thread gets the progress and the finish callbacks.
    explicit BackgroundTask(QObject* owner);
    // Stops the work (CancelAndWait); the finish callback is not called.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Starts work() on a worker thread, then finish(result) (finish() for work without a result) on
    // the owner's thread. False (nothing started) while a run is under way.
    template <class Work, class Finish> bool Start(Work work, Finish finish) {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            return StartJob([work = std::move(work), finish = std::move(finish)]() mutable -> std::function<void()> {
                work();
                return finish;
            });
        } else {
            return StartJob([work = std::move(work), finish = std::move(finish)]() mutable -> std::function<void()> {
                auto result = std::make_shared<Result>(work());
                return [finish, result]() mutable { finish(std::move(*result)); };
            });
        }
    }

    // Runs work() on a worker thread and returns its result (or rethrows what it threw) once it
    // has ended, serving the owner's events meanwhile: the screen stays live, its stop button
    // works. For the places that need the result where they are (a dialog's button that returns
    // when the export is done, a caller that waits for the odds). Nothing starts while a run is
    // under way (the work must not be asked twice): the result is then a default one.
    // flags: ExcludeUserInputEvents where the user must not start anything meanwhile.
    template <class Work>
    std::invoke_result_t<Work&> RunAndWait(Work work, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
        using Result = std::invoke_result_t<Work&>;
        struct Outcome {
            std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
            std::exception_ptr error;
        };
        auto outcome = std::make_shared<Outcome>();
        QEventLoop loop;
        const bool started = Start(
            [work = std::move(work), outcome]() mutable {
                try {
                    if constexpr (std::is_void_v<Result>) {
                        work();
                    } else {
                        outcome->value.emplace(work());
                    }
                } catch (...) {
                    outcome->error = std::current_exception();
                }
            },
            [&loop] { loop.quit(); });
        if (started) {
            m_runLoop = &loop;
            loop.exec(flags);
            m_runLoop = nullptr;
        }
        if (outcome->error) std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<Result>) return outcome->value ? std::move(*outcome->value) : Result{};
    }

    // From the start until the finish callback ran (or was dropped).
    bool Running() const { return m_running; }
    // The stop request of the current run (reset at each start); the work passes it to the core.
    CancelToken& Token() { return m_token; }
    // Asks the work to stop; its finish callback still comes (with what the work returned).
    void Cancel() { m_token.Cancel(); }
    // Asks the work to stop and waits for the worker; the finish callback of this run is dropped.
    void CancelAndWait();

    // Called on the owner's thread with the newest progress figures.
    void SetProgressHandler(std::function<void(int done, int total)> handler) {
        m_progressHandler = std::move(handler);
    }
    // From the worker (any thread): the work's progress.
    void ReportProgress(int done, int total);

private:
    bool StartJob(std::function<std::function<void()>()> job);
    void Join();

    QPointer<QObject> m_owner;
    // Receives the queued calls on the owner's thread; what is still queued goes with it.
    std::unique_ptr<QObject> m_receiver;
    CancelToken m_token;
    std::thread m_thread;
    bool m_running = false;
    int m_run = 0; // counts the starts; a finish call of an earlier run is ignored
    bool m_dropFinish = false;
    std::function<void(int, int)> m_progressHandler;
    std::atomic<int> m_done{0}, m_total{0};
    std::atomic<bool> m_progressQueued{false};
    std::mutex m_mutex;         // guards the two below
    bool m_workerEnded = false; // the worker has left the work
    QEventLoop* m_waitLoop = nullptr;
    QEventLoop* m_runLoop = nullptr; // the loop of RunAndWait, ended by CancelAndWait too
};

} // namespace varnello
