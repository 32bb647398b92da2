// A module that sends without pause: a thread writes frames to the pty's master as fast
// as the line takes them, until it is stopped (at the latest when it is destroyed).
#pragma once
#include <QByteArray>
#include <atomic>
#include <cerrno>
#include <thread>

#include <poll.h>
#include <unistd.h>

class Flood {
public:
    Flood(int masterFd, const QByteArray& frame) : fd_(masterFd)
    {
        for (int i = 0; i < 200; ++i) chunk_ += frame;
        thread_ = std::thread([this] { Run(); });
    }
    ~Flood() { Stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long long Written() const { return written_; }

private:
    void Run()
    {
        qsizetype at = 0;
        while (!stop_) {
            const ssize_t n = ::write(fd_, chunk_.constData() + at, size_t(chunk_.size() - at));
            if (n > 0) {
                written_ += n;
                at = (at + n) % chunk_.size();
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 20); // short, so that Stop is seen soon
        }
    }

    int fd_;
    QByteArray chunk_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> written_{0};
    std::thread thread_;
};
