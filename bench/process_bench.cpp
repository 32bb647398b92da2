// Start-up and idle cost of the real program: started as a process under the X display,
// from a temporary program folder, with COM1 mapped to a pty module that stays silent.
#include "bench.h"

#include "frames.h"
#include "pty_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <thread>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// WaitMapped knows the main window by this prefix alone, so the program's title has to begin with
// it.
const char kTitlePrefix[] = "plqbox4407 Term for QV58LN";

QString ReadFile(const QString& path)
{
    // A file that cannot be opened reads as empty, which happens with /proc entries when a thread
    // or process ends. The callers then fall back or return 0.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

long RssKiB(pid_t pid)
{
    const QString status = ReadFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QString& line : status.split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Processor time of every thread of pid, in seconds: the scheduler's nanoseconds where
// the kernel keeps them, else user and system ticks.
double ProcessCpu(pid_t pid)
{
    double total = 0;
    bool any = false;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString s = ReadFile(tasks.filePath(t) + "/schedstat");
        if (s.isEmpty()) continue;
        // The first field of schedstat is the time spent running, in nanoseconds.
        total += s.split(' ').value(0).toDouble() * 1e-9;
        any = true;
    }
    if (any) return total;
    const QString stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The program name stands in parentheses and may itself contain spaces, so fields are counted
    // from the last closing one. The rest starts at field 3, which puts user and system time,
    // fields 14 and 15, at 11 and 12. At 100 ticks a second, 250 ticks are 2.5 s.
    const QStringList f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (f.value(11).toDouble() + f.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

bool HasOpen(pid_t pid, const QString& device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // The descriptors are links, and one to a terminal device is neither a plain file nor a
    // folder; the System filter is what lists it.
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == device) return true;
    return false;
}

bool TitleStartsWith(Display* dpy, Window w, const char* prefix)
{
    char* name = nullptr;
    bool match = false;
    if (XFetchName(dpy, w, &name) && name) match = std::strncmp(name, prefix, std::strlen(prefix)) == 0;
    if (name) XFree(name);
    if (match) return true;
    // Qt sets the UTF-8 title too; a Latin-1 title is enough here, but take either.
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 4096 bytes of title are fetched. Xlib
    // allocates the data, hence the XFree.
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success &&
        data) {
        match = std::strncmp(reinterpret_cast<char*>(data), prefix, std::strlen(prefix)) == 0;
        XFree(data);
    }
    return match;
}

// A window can vanish between its map event and the request for its title. Xlib's default handler
// would end the whole benchmark on that error.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Waits for a top-level window with the terminal's title to be mapped.
bool WaitMapped(Display* dpy, pid_t pid, Clock::time_point deadline, Clock::time_point& when)
{
    const int xfd = ConnectionNumber(dpy);
    for (;;) {
        // Xlib may already have read events into its own queue, where poll on the socket cannot
        // see them, so the queue is emptied before waiting.
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && TitleStartsWith(dpy, e.xmap.window, kTitlePrefix)) {
                when = Clock::now();
                return true;
            }
        }
        int status = 0;
        // A program that exits early ends the wait at once instead of using up the deadline.
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // Waits for X traffic, but at most 50 ms at a time, so that the exit of the program and
        // the deadline are still noticed.
        pollfd p{xfd, POLLIN, 0};
        ::poll(&p, 1, int(std::min<long long>(left, 50)));
    }
}

void Stop(pid_t pid)
{
    // The program gets 200 checks of 10 ms, about two seconds, to end by itself before it is
    // killed. The waitpid calls also reap it, so no zombie stays behind between starts.
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The program as a process: a copy in a temporary program folder (its settings file lies
// beside it, so the build stays clean), COM1 mapped to a pty module, on the X display.
class Launch {
public:
    Launch(const QString& exe, std::vector<QByteArray> extraEnv = {}) : module_(1)
    {
        module_.handOver();   // the terminal runs in another process
        copy_ = folder_.filePath("plqbox4407_Term");
        if (!QFile::copy(exe, copy_)) {
            error = "cannot copy " + exe;
            return;
        }
        QFile::setPermissions(copy_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both variables are dropped before new values are added, because with duplicates the old
        // one could win. This process itself runs with the offscreen platform, which would keep
        // the child off the X display.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "PLQ_COM_DIR=", 12) != 0)
                env_.emplace_back(*e);
        env_.push_back("QT_QPA_PLATFORM=xcb");
        env_.push_back("PLQ_COM_DIR=" + QFile::encodeName(module_.mapDir()));
        for (QByteArray& e : extraEnv) env_.push_back(std::move(e));
        ok_ = true;
    }
    bool ok() const { return ok_; }
    PtyModule& module() { return module_; }

    // Starts the program and waits for its main window; 0 when either fails (see error).
    pid_t Start(Display* dpy, Clock::time_point& t0, Clock::time_point& shown)
    {
        // The pointers lead into the byte arrays of env_, which must stay unchanged until
        // posix_spawn has returned.
        std::vector<char*> envp;
        for (QByteArray& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        QByteArray path = QFile::encodeName(copy_);
        char* argv[] = {path.data(), nullptr};
        // Taken before the spawn, so the start-up time includes loading the program.
        t0 = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, envp.data()) != 0) {
            error = "cannot start " + copy_;
            return 0;
        }
        if (!WaitMapped(dpy, pid, t0 + std::chrono::seconds(20), shown)) {
            error = "the main window did not appear";
            Stop(pid);
            return 0;
        }
        return pid;
    }
    QString error;

private:
    // The folder and the copied program in it are removed with this object, so a Launch has to
    // outlive the processes it starts.
    QTemporaryDir folder_;
    QString copy_;
    PtyModule module_;
    std::vector<QByteArray> env_;
    bool ok_ = false;
};

Display* OpenDisplay(QString& error)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        error = "no X display (run under xvfb-run)";
        return nullptr;
    }
    XSetErrorHandler(IgnoreXError);
    // Reports the mapping of windows directly under the root. The XSync makes sure the server has
    // the request before a program starts; otherwise its window could appear unseen.
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    return dpy;
}

} // namespace

ProcessResult RunProcess(const QString& exe, int starts, double idleSeconds)
{
    ProcessResult r;
    Display* dpy = OpenDisplay(r.error);
    if (!dpy) return r;
    Launch launch(exe);
    if (!launch.ok()) {
        r.error = launch.error;
        XCloseDisplay(dpy);
        return r;
    }
    for (int i = 0; i < starts; ++i) {
        Clock::time_point t0, shown;
        const pid_t pid = launch.Start(dpy, t0, shown);
        if (!pid) {
            r.error = launch.error;
            break;
        }
        r.startupSeconds.push_back(std::chrono::duration<double>(shown - t0).count());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Every start gives a start-up time, but only the last one goes on to memory and idle
        // cost. So ok stays false if any start fails, even though the earlier times are kept.
        if (i + 1 == starts) {
            r.rssKiB = RssKiB(pid);
            r.portOpen = HasOpen(pid, launch.module().slavePath());
            const double c0 = ProcessCpu(pid);
            const Clock::time_point w0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
            r.idleCpuSeconds = ProcessCpu(pid) - c0;
            // The measured time is used instead of the requested one, because a sleep may run long
            // and the processor time covers all of it.
            r.idleSeconds = std::chrono::duration<double>(Clock::now() - w0).count();
            r.ok = true;
        }
        Stop(pid);
    }
    XCloseDisplay(dpy);
    return r;
}

namespace {

// Reads the paint reports of a benchmark build: "<monotonic ns> <frames taken> <frame painted last>" a line.
class PaintReader {
public:
    // Reads on a thread of its own while the frames are being written. Otherwise the pipe could
    // fill up, and the program would block inside a paint and spoil the figures.
    explicit PaintReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
    ~PaintReader() { Finish(); }
    // Waits until the writer's end has closed (the program has ended).
    void Finish()
    {
        // Makes a second call harmless, as when the destructor runs after an explicit Finish.
        if (!thread_.joinable()) return;
        thread_.join();
        ::close(fd_);
    }
    struct Report {
        Clock::time_point when;
        int taken;
        int last;
    };
    std::vector<Report> reports; // complete after Finish

private:
    void Run()
    {
        QByteArray buf;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            buf.append(chunk, int(n));
        }
        for (const QByteArray& line : buf.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            // Drops the empty piece after the last newline and any line cut short.
            if (f.size() != 3) continue;
            // The program stamps its reports with CLOCK_MONOTONIC, which steady_clock uses on
            // Linux, so times from the two processes can be subtracted directly.
            const auto ns = std::chrono::nanoseconds(f[0].toLongLong());
            reports.push_back({Clock::time_point(std::chrono::duration_cast<Clock::duration>(ns)), f[1].toInt(),
                               f[2].toInt()});
        }
    }
    int fd_;
    // Declared last because the thread starts in the constructor's initializer list and uses
    // reports and fd_ right away.
    std::thread thread_;
};

} // namespace

LineRateResult RunLineRate(const QString& exe, double seconds, double bytesPerSecond, int writeMs)
{
    LineRateResult r;
    Display* dpy = OpenDisplay(r.error);
    if (!dpy) return r;
    int fds[2];
    // Both ends are created to close on exec, then the flag is cleared on the write end alone. The
    // program therefore inherits just that end, under the number passed in its environment.
    if (::pipe2(fds, O_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETFD, 0) != 0) {
        r.error = "no pipe";
        XCloseDisplay(dpy);
        return r;
    }
    Launch launch(exe, {"PLQ_BENCH_PAINT_FD=" + QByteArray::number(fds[1])});
    Clock::time_point t0, shown;
    const pid_t pid = launch.ok() ? launch.Start(dpy, t0, shown) : 0;
    ::close(fds[1]);
    // This process has closed its write end by now. The reader sees the end of the pipe only when
    // no writer is left, so an open copy here would make Finish wait forever.
    PaintReader reader(fds[0]);
    if (!pid) {
        r.error = launch.error;
        XCloseDisplay(dpy);
        return r;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Key frames back to back, paced: every writeMs the bytes the line would have carried by then.
    QByteArray stream;
    std::vector<long long> frameEnd; // offset after each frame's last byte
    const long long total = (long long)(seconds * bytesPerSecond);
    // Whole frames until the total is reached: 10 s at 11520 bytes/s asks for 115200 bytes and
    // gets 6064 frames, 115216 bytes. Only even numbers are used, as those are the key frames.
    for (int k = 0; stream.size() < total; ++k) {
        stream += FrameFor(2 * k);
        frameEnd.push_back(stream.size());
    }
    std::vector<Clock::time_point> written(frameEnd.size());
    const int fd = launch.module().masterFd();
    const double c0 = ProcessCpu(pid);
    const Clock::time_point w0 = Clock::now();
    long long sent = 0;
    size_t frame = 0;
    bool writeOk = true;
    for (int tick = 1; sent < stream.size() && writeOk; ++tick) {
        // Each deadline is counted from w0, so a late tick does not delay the ones after it.
        std::this_thread::sleep_until(w0 + std::chrono::milliseconds(tick * writeMs));
        // At 11520 bytes/s and 10 ms the totals due are 115, 230, 345. Rounding the running total
        // keeps the fractions from adding up. Frames may be split: the seventh ends at byte 133
        // and gets the time of the second write.
        const long long due = std::min<long long>(stream.size(), (long long)(tick * writeMs * bytesPerSecond / 1000));
        writeOk = WriteAll(fd, stream.constData() + sent, size_t(due - sent));
        sent = due;
        const Clock::time_point now = Clock::now();
        while (frame < frameEnd.size() && frameEnd[frame] <= sent) written[frame++] = now;
    }
    const Clock::time_point w1 = Clock::now();
    r.cpuSeconds = ProcessCpu(pid) - c0;
    r.seconds = std::chrono::duration<double>(w1 - w0).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the last frames' paint
    r.rssKiB = RssKiB(pid);
    Stop(pid);
    XCloseDisplay(dpy);
    r.framesSent = int(frame);
    r.ok = writeOk && frame == frameEnd.size();
    if (!writeOk) r.error = "the module's writes failed";

    // Comes after Stop, since the reports are complete only once the program has ended and its end
    // of the pipe is closed.
    reader.Finish();
    r.paints = int(reader.reports.size());
    if (!reader.reports.empty()) r.framesTaken = reader.reports.back().taken;
    r.lost = r.framesSent - r.framesTaken;
    // A frame counts as painted with the first paint that shows it or a later frame as the last line.
    std::vector<double> ms;
    size_t next = 0;
    for (const PaintReader::Report& p : reader.reports) {
        // Frame next carries the number 2 * next, so a paint whose last line is frame 20 settles
        // all waiting entries up to index 10. Since next only moves forward, each frame is settled
        // by one paint at most; a report of -1 settles none.
        for (; next < written.size() && 2 * int(next) <= p.last; ++next)
            if (written[next] != Clock::time_point{} && p.when >= written[next])
                ms.push_back(std::chrono::duration<double>(p.when - written[next]).count() * 1e3);
    }
    r.unpainted = int(written.size() - ms.size());
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        r.medianMs = ms[ms.size() / 2];
        // For 200 values this is index 198. The lower bound keeps the index inside the list.
        r.p99Ms = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
        r.maxMs = ms.back();
    }
    return r;
}
