// Start-up and idle cost of the real program: started as a process under the X display,
// from a temporary program folder, with COM1 mapped to a pty module that stays silent.
#include "bench.h"

#include "pty_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <thread>

#include <csignal>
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

const char kTitlePrefix[] = "plqbox4407 Term for QV58LN";

QString ReadFile(const QString& path)
{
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
        total += s.split(' ').value(0).toDouble() * 1e-9;
        any = true;
    }
    if (any) return total;
    const QString stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QStringList f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (f.value(11).toDouble() + f.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

bool HasOpen(pid_t pid, const QString& device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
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
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success &&
        data) {
        match = std::strncmp(reinterpret_cast<char*>(data), prefix, std::strlen(prefix)) == 0;
        XFree(data);
    }
    return match;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Waits for a top-level window with the terminal's title to be mapped.
bool WaitMapped(Display* dpy, pid_t pid, Clock::time_point deadline, Clock::time_point& when)
{
    const int xfd = ConnectionNumber(dpy);
    for (;;) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MapNotify && TitleStartsWith(dpy, e.xmap.window, kTitlePrefix)) {
                when = Clock::now();
                return true;
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{xfd, POLLIN, 0};
        ::poll(&p, 1, int(std::min<long long>(left, 50)));
    }
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

ProcessResult RunProcess(const QString& exe, int starts, double idleSeconds)
{
    ProcessResult r;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        r.error = "no X display (run under xvfb-run)";
        return r;
    }
    XSetErrorHandler(IgnoreXError);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    // The program's settings file lies beside it: a folder of its own keeps the build clean.
    QTemporaryDir folder;
    const QString copy = folder.filePath("plqbox4407_Term");
    if (!QFile::copy(exe, copy)) {
        r.error = "cannot copy " + exe;
        XCloseDisplay(dpy);
        return r;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PtyModule module(1);
    module.handOver();   // the terminal runs in another process

    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "PLQ_COM_DIR=", 12) != 0)
            env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("PLQ_COM_DIR=" + QFile::encodeName(module.mapDir()));
    std::vector<char*> envp;
    for (QByteArray& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    QByteArray path = QFile::encodeName(copy);
    char* argv[] = {path.data(), nullptr};

    for (int i = 0; i < starts; ++i) {
        const Clock::time_point t0 = Clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, envp.data()) != 0) {
            r.error = "cannot start " + copy;
            break;
        }
        Clock::time_point shown;
        if (!WaitMapped(dpy, pid, t0 + std::chrono::seconds(20), shown)) {
            r.error = "the main window did not appear";
            Stop(pid);
            break;
        }
        r.startupSeconds.push_back(std::chrono::duration<double>(shown - t0).count());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (i + 1 == starts) {
            r.rssKiB = RssKiB(pid);
            r.portOpen = HasOpen(pid, module.slavePath());
            const double c0 = ProcessCpu(pid);
            const Clock::time_point w0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
            r.idleCpuSeconds = ProcessCpu(pid) - c0;
            r.idleSeconds = std::chrono::duration<double>(Clock::now() - w0).count();
            r.ok = true;
        }
        Stop(pid);
    }
    XCloseDisplay(dpy);
    return r;
}
