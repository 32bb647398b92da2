#include "thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <pthread.h>
#include <sched.h>
#include <mutex>
#include <thread>

namespace plat {

struct Thread::Impl {
    std::thread worker;
    std::mutex starting; // held by Start until the object is no longer touched there
};

Thread::Thread() : d_(new Impl) {}

Thread::~Thread()
{
    if (d_->worker.joinable()) {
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
    if (self->freeOnTerminate_) delete self;
}

void Thread::Start()
{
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

} // namespace plat
