// Throughput and latency of the terminal's real receive path: a pty module writes
// module frames; the receive thread, the callback, the parser, DispatchRecvLine and the
// monitor take them as the program does, with the forms shown on the offscreen platform.
#include "bench.h"
#include "frames.h"

#include "terminal_fixture.h" // the terminal's globals as loaded, pty module, program folder

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

const Design kDesigns[2] = {{"idle wait", 10}, {"literal", 0}};

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ProcessCpu()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Takes each line as the monitor is given it (also one the monitor drops in a clear
// before showing it): the line's arrival. Its own processor time is kept apart.
class LineObserver : public QObject {
public:
    LineObserver(plat::TMemo* memo, const std::vector<QByteArray>& frames)
        : frames_(frames), arrival_(frames.size()), seen_(frames.size(), false)
    {
        connect(memo, &plat::TMemo::lineAdded, this, &LineObserver::Added);
    }

    int goodLines() const { return good_; }
    int badLines() const { return bad_; }
    double cpuSeconds() const { return cpu_; }
    Clock::time_point lastArrival() const { return last_; }
    const std::vector<Clock::time_point>& arrivals() const { return arrival_; }
    const std::vector<bool>& seen() const { return seen_; }

private:
    void Added(const QString& line)
    {
        const double t0 = ThreadCpu();
        const int k = FrameOf(line);
        if (k < 0) {
            ++bad_;
        } else {
            seen_[size_t(k)] = true;
            ++good_;
            last_ = Clock::now();
            arrival_[size_t(k)] = last_;
        }
        cpu_ += ThreadCpu() - t0;
    }

    // The frame whose line this is, or -1 when it is none (or one seen before).
    int FrameOf(const QString& line) const
    {
        QByteArray bytes;
        const int k = ParseHexLine(line, bytes) ? FrameNumber(bytes) : -1;
        if (k < 0 || k >= int(frames_.size()) || seen_[size_t(k)] || bytes != frames_[size_t(k)]) return -1;
        return k;
    }

    const std::vector<QByteArray>& frames_;
    std::vector<Clock::time_point> arrival_;
    std::vector<bool> seen_;
    Clock::time_point last_{};
    int good_ = 0;
    int bad_ = 0;
    double cpu_ = 0;
};

// The terminal as WinMain starts it (the test fixture's start), in a temporary program
// folder, on a pty module at COM1, its main window shown. Lines up to 64 bytes are one
// monitor line, so every frame is one line.
class Terminal : public TerminalTest {
public:
    explicit Terminal(const Design& d) : module_(std::make_unique<PtyModule>(1))
    {
        WriteIni(QStringLiteral("[COMPORT]\r\nPortName=COM1\r\nBaudRate=115200\r\nRecvDlmt=無し\r\nLFSize__=64\r\n"));
        recvIdleWaitMs = d.idleWaitMs;
        Start();
        frmMain->show();
        QCoreApplication::processEvents();
    }
    ~Terminal() override
    {
        Stop();
        recvIdleWaitMs = kDesigns[0].idleWaitMs;
    }
    bool open() const { return comPort.PortOpen && comPort.RecvRunning; }
    int masterFd() const { return module_->masterFd(); }

private:
    void TestBody() override {}
    std::unique_ptr<PtyModule> module_;
};

// Runs the event loop until done() holds or nothing has arrived for stallMs.
void RunUntil(const std::function<bool()>& done, const LineObserver& obs, int stallMs)
{
    QEventLoop loop;
    QTimer check;
    int lastGood = -1;
    Clock::time_point lastProgress = Clock::now();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
            return;
        }
        if (obs.goodLines() != lastGood) {
            lastGood = obs.goodLines();
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress > std::chrono::milliseconds(stallMs)) {
            loop.quit();
        }
    });
    check.start(20);
    loop.exec();
}

std::vector<QByteArray> MakeFrames(int n)
{
    std::vector<QByteArray> frames;
    frames.reserve(size_t(n));
    for (int k = 0; k < n; ++k) frames.push_back(FrameFor(k));
    return frames;
}

} // namespace

ThroughputResult RunThroughput(const Design& d, int n)
{
    ThroughputResult r;
    r.frames = n;
    const std::vector<QByteArray> frames = MakeFrames(n);
    QByteArray all;
    for (const QByteArray& f : frames) all += f;
    r.bytes = all.size();

    Terminal term(d);
    if (!term.open()) return r;
    LineObserver obs(frmMain->memoRecv, frames);

    std::atomic<double> writerCpu{0};
    std::atomic<bool> writeOk{false};
    const double cpu0 = ProcessCpu();
    const Clock::time_point start = Clock::now();
    std::thread writer([&] {
        const double t0 = ThreadCpu();
        writeOk = WriteAll(term.masterFd(), all.constData(), size_t(all.size()));
        writerCpu = ThreadCpu() - t0;
    });
    RunUntil([&] { return obs.goodLines() >= n; }, obs, 10000);
    writer.join();
    const double cpu1 = ProcessCpu();

    r.seconds = Seconds(obs.lastArrival() - start);
    r.cpuSeconds = cpu1 - cpu0 - writerCpu - obs.cpuSeconds();
    r.notOwnLine = n - obs.goodLines();
    r.badLines = obs.badLines();
    r.ok = writeOk && r.seconds > 0;
    return r;
}

LatencyResult RunLatency(const Design& d, int n, int perSecond)
{
    LatencyResult r;
    r.frames = n;
    const std::vector<QByteArray> frames = MakeFrames(n);

    Terminal term(d);
    if (!term.open()) return r;
    LineObserver obs(frmMain->memoRecv, frames);

    std::vector<Clock::time_point> written(static_cast<size_t>(n));
    std::atomic<bool> writeOk{true};
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        const Clock::time_point t0 = Clock::now() + std::chrono::milliseconds(100);
        const auto period = std::chrono::microseconds(1000000 / perSecond);
        for (int k = 0; k < n && writeOk; ++k) {
            std::this_thread::sleep_until(t0 + k * period);
            written[size_t(k)] = Clock::now();
            writeOk = WriteAll(term.masterFd(), frames[size_t(k)].constData(), size_t(frames[size_t(k)].size()));
        }
        writerDone = true;
    });
    RunUntil([&] { return writerDone && obs.goodLines() >= n; }, obs, 5000);
    writer.join();

    std::vector<double> ms;
    for (int k = 0; k < n; ++k)
        if (obs.seen()[size_t(k)] && obs.arrivals()[size_t(k)] != Clock::time_point{})
            ms.push_back(Seconds(obs.arrivals()[size_t(k)] - written[size_t(k)]) * 1e3);
    r.lost = n - int(ms.size());
    if (ms.empty()) return r;
    std::sort(ms.begin(), ms.end());
    r.medianMs = ms[ms.size() / 2];
    r.p99Ms = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    r.maxMs = ms.back();
    r.ok = writeOk;
    return r;
}
