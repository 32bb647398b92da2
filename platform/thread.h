// A worker thread in the manner of TThread: Terminate, Terminated, Synchronize,
// free on terminate.
#pragma once
#include <atomic>
#include <functional>

namespace plat {

class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts Execute on a new thread. With FreeOnTerminate the object deletes itself
    // once Execute has returned (on the worker thread).
    void Start();
    void SetFreeOnTerminate(bool on) { freeOnTerminate_ = on; }
    void SetIdlePriority(bool on) { idle_ = on; }

    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }

    // Waits for the thread to end (only for threads that do not free themselves).
    void WaitFor();

protected:
    virtual void Execute() = 0;
    // Runs fn on the GUI thread and waits until it has run there. The GUI thread
    // runs it when it next handles events (its loop, a modal box, ProcessMessages).
    void Synchronize(const std::function<void()>& fn);
    // Hands fn to the GUI thread as Synchronize does, but returns at once, so the thread
    // can wait for something else meanwhile; WaitQueued then waits until fn has run (or
    // has been dropped with the application). One call at a time.
    void Queue(const std::function<void()>& fn);
    void WaitQueued();

private:
    static void Run(Thread* self);
    std::atomic<bool> terminated_{false};
    bool freeOnTerminate_ = false;
    bool idle_ = false;
    struct Impl;
    Impl* d_;
};

} // namespace plat
