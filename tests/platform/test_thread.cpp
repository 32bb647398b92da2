// A worker's queued call runs on the GUI thread while the worker goes on; waiting for it
// returns once it has run, also for a worker that frees itself when it ends.
#include "thread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

bool PumpUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct Seen {
    std::atomic<int> runs{0};
    std::atomic<bool> onGui{false};
    std::atomic<bool> workerWentOn{false}; // before the call ran
    std::atomic<bool> ranBeforeWaitReturned{false};
    std::atomic<bool> finished{false};
};

class Queuing : public plat::Thread {
public:
    Queuing(Seen& s, int calls, bool wait) : s_(s), calls_(calls), wait_(wait) {}
protected:
    void Execute() override
    {
        for (int i = 0; i < calls_; ++i) {
            const int before = s_.runs;
            Queue([this] {
                s_.onGui = QThread::currentThread() == QApplication::instance()->thread();
                ++s_.runs;
            });
            if (s_.runs == before) s_.workerWentOn = true;
            if (wait_) {
                WaitQueued();
                s_.ranBeforeWaitReturned = s_.runs == before + 1;
            }
        }
        s_.finished = true;
    }
private:
    Seen& s_;
    int calls_;
    bool wait_;
};

TEST(ThreadQueue, TheWorkerGoesOnAndWaitReturnsOnceTheCallRanOnTheGuiThread)
{
    Seen s;
    Queuing t(s, 50, true);
    t.Start();
    ASSERT_TRUE(PumpUntil([&] { return bool(s.finished); }));
    t.WaitFor();
    EXPECT_EQ(s.runs, 50);
    EXPECT_TRUE(s.onGui);
    EXPECT_TRUE(s.workerWentOn) << "Queue waited for the GUI thread";
    EXPECT_TRUE(s.ranBeforeWaitReturned);
}

TEST(ThreadQueue, AQueueWaitsForTheCallBeforeAndASelfFreeingWorkerForItsLast)
{
    Seen s;
    auto* t = new Queuing(s, 5, false); // never waits itself
    t->SetFreeOnTerminate(true);
    t->Start();
    // Each Queue waits for the call before it; the last is waited for before the worker
    // frees itself (a sanitizer build sees a call that outlives its worker).
    ASSERT_TRUE(PumpUntil([&] { return s.runs == 5; }));
    EXPECT_TRUE(s.finished || PumpUntil([&] { return bool(s.finished); }));
    QApplication::processEvents();
}

} // namespace
