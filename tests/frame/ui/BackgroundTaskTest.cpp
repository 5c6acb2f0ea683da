// The screens' background work: the finish call comes on the screen's thread and only while the
// screen wants it, a stop waits for the worker even when the worker waits for the screen, and the
// waiting run returns what the work returned or threw.
#include "frame/ui/BackgroundTask.h"
#include "frame/ui/UiThreadPrompter.h"
#include "support/ScriptedPrompter.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace varnello;
using namespace varnello::test;

namespace {

// Spins until the token is cancelled (or a few seconds passed), then says how it ended.
std::string WaitForStop(const CancelToken& token) {
    for (int i = 0; i < 500 && !token.Cancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return token.Cancelled() ? "stopped" : "ran out";
}

} // namespace

class BackgroundTaskTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void finishComesOnTheOwnersThreadWithTheResult() {
        QObject owner;
        BackgroundTask task(&owner);
        QThread* workThread = nullptr;
        QThread* finishThread = nullptr;
        int result = 0;
        QVERIFY(task.Start(
            [&] {
                workThread = QThread::currentThread();
                return 42;
            },
            [&](int r) {
                finishThread = QThread::currentThread();
                result = r;
            }));
        QVERIFY(task.Running());
        QVERIFY(!task.Start([] { return 1; }, [](int) {})); // one run at a time
        QTRY_VERIFY(!task.Running());
        QCOMPARE(result, 42);
        QCOMPARE(finishThread, QThread::currentThread());
        QVERIFY(workThread != QThread::currentThread());
    }

    void cancelReachesTheWorkAndItsFinishStillComes() {
        QObject owner;
        BackgroundTask task(&owner);
        std::string how;
        task.Start([&] { return WaitForStop(task.Token()); }, [&](std::string h) { how = h; });
        task.Cancel();
        QTRY_COMPARE(how, std::string("stopped"));
        // The next run starts with a fresh token.
        bool cancelledAtStart = true;
        task.Start([&] { return task.Token().Cancelled(); }, [&](bool c) { cancelledAtStart = c; });
        QTRY_VERIFY(!task.Running());
        QVERIFY(!cancelledAtStart);
    }

    void aStoppedOrDeletedTaskDropsItsFinish() {
        QObject owner;
        int finished = 0;
        {
            BackgroundTask task(&owner);
            task.Start([&] { return WaitForStop(task.Token()); }, [&](std::string) { ++finished; });
            task.CancelAndWait();
            QVERIFY(!task.Running());
            QTest::qWait(50);
            QCOMPARE(finished, 0);
            // The screen goes while the work runs: the destructor stops and waits.
            task.Start([&] { return WaitForStop(task.Token()); }, [&](std::string) { ++finished; });
        }
        QTest::qWait(50);
        QCOMPARE(finished, 0);
    }

    void stoppingServesAWorkerThatAsksTheScreen() {
        // The worker asks a question through the screen's thread while the screen stops it: the
        // wait answers the question instead of locking up.
        QObject owner;
        ScriptedPrompter inner;
        inner.QueueAnswer(true);
        UiThreadPrompter prompter(&owner, inner);
        bool answer = false;
        auto task = std::make_unique<BackgroundTask>(&owner);
        task->Start(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the stop comes first
                answer = prompter.AskYesNo(MessageKind::Confirmation, "続けますか？");
                return 0;
            },
            [](int) {});
        task.reset();
        QVERIFY(answer);
        QCOMPARE(inner.ShownTexts().size(), size_t(1));
    }

    void runAndWaitReturnsTheResultOrRethrowsWhileTheScreenStaysLive() {
        QObject owner;
        BackgroundTask task(&owner);
        int timerRuns = 0;
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [&] { ++timerRuns; });
        timer.start();
        const int r = task.RunAndWait([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return 7;
        });
        QCOMPARE(r, 7);
        QVERIFY(timerRuns > 0); // events were served while the work ran
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, task.RunAndWait([]() -> int { throw std::runtime_error("x"); }));
        // A stop request from the screen meanwhile (its cancel button) reaches the work.
        QTimer::singleShot(20, &owner, [&] { task.Cancel(); });
        QCOMPARE(task.RunAndWait([&] { return WaitForStop(task.Token()); }), std::string("stopped"));
    }

    void progressReachesTheHandlerWithTheNewestFigures() {
        QObject owner;
        BackgroundTask task(&owner);
        int lastDone = -1, lastTotal = -1, calls = 0;
        task.SetProgressHandler([&](int done, int total) {
            lastDone = done;
            lastTotal = total;
            ++calls;
        });
        task.RunAndWait([&] {
            for (int i = 1; i <= 1000; ++i)
                task.ReportProgress(i, 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return 0;
        });
        QCOMPARE(lastDone, 1000);
        QCOMPARE(lastTotal, 1000);
        QVERIFY(calls < 1000); // reports that came faster than they were shown were merged
    }
};

QTEST_MAIN(BackgroundTaskTest)
#include "BackgroundTaskTest.moc"
