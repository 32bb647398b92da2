/*
 * Runs Execute on a std::thread and lets it hand functions to the application's thread, either
 * waiting for them (Synchronize) or not (Queue). Both call the function directly when there is no
 * application or the caller is already on its thread. One flag, pending, tracks the queued call,
 * so Queue first waits for the previous one, and Run waits again before the object may be deleted.
 */
#include "thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <mutex>
#include <thread>

namespace plat {

struct Thread::Impl {
    std::thread worker;
    std::mutex starting; // held by Start until the object is no longer touched there
    std::mutex queued;
    std::condition_variable ran;
    bool pending = false; // a queued call has yet to run
};

namespace {
// Marks the queued call done when the call object goes: after it has run, or when the
// application drops it unrun.
struct QueuedDone {
    QueuedDone(std::mutex& l, std::condition_variable& r, bool& p) : lock(l), ran(r), pending(p) {}
    QueuedDone(const QueuedDone&) = delete;
    QueuedDone& operator=(const QueuedDone&) = delete;
    std::mutex& lock;
    std::condition_variable& ran;
    bool& pending;
    ~QueuedDone()
    {
        std::lock_guard<std::mutex> hold(lock);
        pending = false;
        // Notified with the lock still held: once it is released, WaitQueued can return and Run
        // may delete the object that owns this condition variable.
        ran.notify_one();
    }
};
} // namespace

Thread::Thread() : d_(new Impl) {}

Thread::~Thread()
{
    if (d_->worker.joinable()) {
        // A thread cannot join itself, so an object destroyed on its own worker detaches instead.
        if (d_->worker.get_id() == std::this_thread::get_id())
            d_->worker.detach();
        else
            d_->worker.join();
    }
    delete d_;
}

void Thread::Run(Thread* self)
{
    if (self->idle_) {
        sched_param p{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &p);
    }
    { std::lock_guard<std::mutex> wait(self->d_->starting); }
    self->Execute();
    self->WaitQueued(); // the queued call refers to this object
    if (self->freeOnTerminate_) delete self;
}

void Thread::Start()
{
    // Without this lock a short Execute could end and delete the object while worker is still
    // being assigned or detached below.
    std::lock_guard<std::mutex> hold(d_->starting);
    d_->worker = std::thread(&Thread::Run, this);
    if (freeOnTerminate_) d_->worker.detach();
}

void Thread::WaitFor()
{
    if (!freeOnTerminate_ && d_->worker.joinable()) d_->worker.join();
}

void Thread::Synchronize(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

void Thread::Queue(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    WaitQueued();
    {
        std::lock_guard<std::mutex> hold(d_->queued);
        d_->pending = true;
    }
    // pending clears when the last copy of done goes, be it this local one or the one in the
    // posted call.
    auto done = std::make_shared<QueuedDone>(d_->queued, d_->ran, d_->pending);
    QMetaObject::invokeMethod(app, [fn, done] { fn(); }, Qt::QueuedConnection);
}

void Thread::WaitQueued()
{
    std::unique_lock<std::mutex> hold(d_->queued);
    d_->ran.wait(hold, [this] { return !d_->pending; });
}

} // namespace plat
