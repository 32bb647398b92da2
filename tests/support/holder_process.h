// Another program that holds a device open without any lock (as a modem manager
// probing a new adapter does): a child process with the device as its standard input.
#pragma once
#include <QString>
#include <sys/types.h>

class HolderProcess {
public:
    // Starts the holder and waits until it has the device open; pid() is 0 on failure.
    explicit HolderProcess(const QString& device);
    ~HolderProcess();           // ends it
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    pid_t pid() const { return pid_; }
    void end();                 // ends it and waits until it has gone

    // A pid that no process has any more (a child started and reaped).
    static pid_t DeadPid();

private:
    pid_t pid_ = 0;
};
