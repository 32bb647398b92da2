#include "serial.h"
#include "serial_line.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace plat {

namespace {

// Windows device prefix: backslash, backslash, full stop, backslash.
const QString kDevicePrefix = QStringLiteral("\\\\.\\");

// Numbers n of "<prefix>n" entries in /dev, in numeric order.
std::vector<int> DeviceNumbers(const QString& prefix)
{
    std::vector<int> numbers;
    const QStringList names = QDir("/dev").entryList({prefix + "*"}, QDir::System | QDir::Files);
    for (const QString& name : names) {
        QString digits = name.mid(prefix.size());
        bool ok = false;
        int n = digits.toInt(&ok, 10);
        if (!ok || n < 0 || digits != QString::number(n)) continue;
        if (prefix == "ttyS") {
            // The 8250 driver makes ttyS nodes for every possible UART; serial core
            // reports the type of each in sysfs and 0 means no hardware behind it.
            QFile type(QStringLiteral("/sys/class/tty/ttyS%1/type").arg(n));
            if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0") continue;
        }
        numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString NthSerialDevice(long long n)
{
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        const std::vector<int> numbers = DeviceNumbers(QString::fromLatin1(prefix));
        if (n <= (long long)numbers.size())
            return QStringLiteral("/dev/%1%2").arg(QString::fromLatin1(prefix)).arg(numbers[size_t(n - 1)]);
        n -= (long long)numbers.size();
    }
    return QString();
}

QString ErrorText(const QString& path, int err)
{
    return path + ": " + QString::fromLocal8Bit(std::strerror(err));
}

int Remaining(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

QString g_lockDir = QStringLiteral("/run/lock");
std::function<bool(int, ErrorCounts&)> g_countSource;

bool ReadCounts(int fd, ErrorCounts& c)
{
    if (g_countSource) return g_countSource(fd, c);
    serial_icounter_struct ic{};
    if (::ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
    c.overrun = uint32_t(ic.overrun);
    c.parity = uint32_t(ic.parity);
    c.frame = uint32_t(ic.frame);
    c.brk = uint32_t(ic.brk);
    c.bufOverrun = uint32_t(ic.buf_overrun);
    return true;
}

// The pty multiplexer makes a new line at every open, so its openers share nothing.
bool IsCloneDevice(dev_t rdev) { return major(rdev) == 5 && minor(rdev) == 2; }

// The lock file's name: "LCK.." and the device's name below /dev ("ttyUSB0"; the
// slash of "pts/3" becomes "_"), taken from the device itself so that every path to
// it (a symbolic link of the port map, /dev/serial/by-id) meets at one lock.
QByteArray LockFileName(const QByteArray& devicePath)
{
    char* real = ::realpath(devicePath.constData(), nullptr);
    QByteArray name = real ? QByteArray(real) : devicePath;
    std::free(real);
    if (name.startsWith("/dev/")) name = name.mid(5);
    else name = name.mid(name.lastIndexOf('/') + 1);
    name.replace('/', '_');
    return QFile::encodeName(g_lockDir) + "/LCK.." + name;
}

// The pid in a lock file: ASCII (the usual form, "%10d\n") or, in old files, a
// binary int. 0 when there is none.
int LockOwner(const QByteArray& lockPath)
{
    int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return 0;
    if (n == sizeof(int)) {
        int pid = 0;
        std::memcpy(&pid, buf, sizeof pid);
        bool text = true;   // ASCII holds only digits, blanks and the line end
        for (ssize_t i = 0; i < n; ++i)
            if (!(buf[i] >= '0' && buf[i] <= '9') && buf[i] != ' ' && buf[i] != '\n') text = false;
        if (!text) return pid > 0 ? pid : 0;
    }
    buf[n] = 0;
    bool ok = false;
    const int pid = QByteArray(buf).trimmed().toInt(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool Alive(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// When process pid started, in seconds since the epoch; -1 when unknown.
long long StartTime(int pid)
{
    QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!statFile.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = statFile.readAll();
    // The fields after the command name (which may hold blanks) start behind its ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    bool ok = false;
    const long long ticks = fields[19].toLongLong(&ok);   // starttime, field 22 of the line
    if (!ok) return -1;
    QFile all(QStringLiteral("/proc/stat"));
    if (!all.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : all.readAll().split('\n'))
        if (line.startsWith("btime ")) return line.mid(6).trimmed().toLongLong() + ticks / ::sysconf(_SC_CLK_TCK);
    return -1;
}

// Whether the lock at lockPath still belongs to process pid: the pid is alive and is
// not a later process that has been given the number of the lock's writer.
bool HoldsLock(int pid, const QByteArray& lockPath)
{
    if (!Alive(pid)) return false;
    struct stat st {};
    const long long started = StartTime(pid);
    if (started < 0 || ::stat(lockPath.constData(), &st) != 0) return true;
    return started <= (long long)st.st_mtime + 1;   // clocks in whole seconds
}

QString ProcessName(int pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

QString HeldBy(const QString& path, int pid)
{
    const QString name = ProcessName(pid);
    return path + QStringLiteral(": in use by process %1").arg(pid) + (name.isEmpty() ? QString() : " (" + name + ")");
}

// Takes the device's lock file; false (and the holder in *holder) when a live process
// holds it. A lock folder that cannot be written is only read.
bool TakeLockFile(const QByteArray& lockPath, QByteArray& taken, int& holder)
{
    taken.clear();
    holder = 0;
    const QByteArray dir = lockPath.left(lockPath.lastIndexOf('/'));
    const bool writable = ::access(dir.constData(), W_OK) == 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::lstat(lockPath.constData(), &st) == 0) {
            const int pid = LockOwner(lockPath);
            if (pid > 0 && HoldsLock(pid, lockPath)) {
                holder = pid;
                return false;
            }
            // A lock nobody holds any more (its process has gone, or it names none).
            if (!writable) return true;
            ::unlink(lockPath.constData());
        }
        if (!writable) return true;
        // Written beside and linked into place, so that no reader meets a half-written lock.
        QByteArray tmp = dir + "/LTMP.XXXXXX";
        int fd = ::mkstemp(tmp.data());
        if (fd < 0) return true;   // the folder refuses us after all: go without a lock file
        ::fchmod(fd, 0644);
        const QByteArray text = QByteArray::number(int(::getpid())).rightJustified(10, ' ') + "\n";
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        const int linked = written ? ::link(tmp.constData(), lockPath.constData()) : -1;
        const int err = errno;
        ::unlink(tmp.constData());
        if (linked == 0) {
            taken = lockPath;
            return true;
        }
        if (!written || err != EEXIST) return true;
        // Someone else took it in between: look at it again.
    }
    return true;
}

} // namespace

void SetPortLockDir(const QString& dir) { g_lockDir = dir; }
QString PortLockDir() { return g_lockDir; }
void SetErrorCountSource(std::function<bool(int, ErrorCounts&)> source) { g_countSource = std::move(source); }

std::vector<int> DeviceHolders(unsigned long long rdev)
{
    std::vector<int> pids;
    const int self = int(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;   // another user's process, or gone meanwhile
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            const std::string entry = fdDir + "/" + f->d_name;
            char target[16];
            // Sockets, pipes and the like are no device: skip them without a stat.
            const ssize_t n = ::readlink(entry.c_str(), target, sizeof target);
            if (n <= 0 || target[0] != '/') continue;
            struct stat st {};
            if (::stat(entry.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
                pids.push_back(int(pid));
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return pids;
}

QString ResolveComPort(const QString& name)
{
    QString rest = name;
    if (rest.startsWith(kDevicePrefix)) rest = rest.mid(kDevicePrefix.size());
    if (rest.isEmpty()) return QString();
    if (rest.startsWith('/')) return rest;

    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = comName.match(rest);
    if (!m.hasMatch()) return QString();
    bool ok = false;
    long long n = m.captured(1).toLongLong(&ok);
    if (!ok || n < 1) return QString();

    const QString mapDir = qEnvironmentVariable("PLQ_COM_DIR");
    if (!mapDir.isEmpty() && QFileInfo(mapDir).isDir()) {
        QString entry = QDir(mapDir).filePath(QStringLiteral("com%1").arg(n));
        return QFileInfo::exists(entry) ? entry : QString();   // a dangling link is no port
    }
    return NthSerialDevice(n);
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const QString& portName, QString* error)
{
    Close();
    const QString path = ResolveComPort(portName);
    if (path.isEmpty()) {
        if (error) *error = portName + ": no such port";
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    auto fail = [&](const QString& why) {
        ReleaseLockFile();
        if (error) *error = why;
        return false;
    };

    // Before the device is opened (an open may already raise the modem lines): the
    // lock file that serial programs share, then every other process that has the
    // device open without locking it (a modem manager probing a new adapter).
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return fail(ErrorText(path, errno));
    if (S_ISCHR(st.st_mode) && !IsCloneDevice(st.st_rdev)) {
        int holder = 0;
        if (!TakeLockFile(LockFileName(native), lockFile_, holder)) return fail(HeldBy(path, holder));
        const std::vector<int> holders = DeviceHolders(st.st_rdev);
        if (!holders.empty()) return fail(HeldBy(path, holders.front()));
    }

    int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // TIOCEXCL held by another opener shows as EBUSY.
        return fail(ErrorText(path, errno));
    }
    // flock covers every opener, root and this process included; TIOCEXCL also keeps
    // out programs that open the device later without locking it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return fail((err == EWOULDBLOCK) ? path + ": in use" : ErrorText(path, err));
    }
    if (!isatty(fd)) {
        ::close(fd);
        return fail(path + ": not a serial device");
    }
    ::ioctl(fd, TIOCEXCL);
    if (!detail::MakeRaw(fd)) {
        int err = errno;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return fail(ErrorText(path, err));
    }
    fd_ = fd;

    // Errors counted before we opened are not ours.
    haveCounts_ = ReadCounts(fd_, lastCounts_);
    return true;
}

void SerialPort::ReleaseLockFile()
{
    if (lockFile_.isEmpty()) return;
    // Only our own: a lock that another process has taken over since stays.
    if (LockOwner(lockFile_) == int(::getpid())) ::unlink(lockFile_.constData());
    lockFile_.clear();
}

void SerialPort::Close()
{
    if (fd_ < 0) return;
    // The exclusive flag lives on the tty, not on our descriptor: if someone else
    // keeps the device open it would outlast our close and lock out the next open.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);   // also releases the flock
    fd_ = -1;
    haveCounts_ = false;
    ReleaseLockFile();
}

bool SerialPort::SetupComm(int, int) { return fd_ >= 0; }

bool SerialPort::GetLine(LineSettings& s) const
{
    return fd_ >= 0 && detail::ReadLine(fd_, s);
}

bool SerialPort::SetLine(const LineSettings& s)
{
    if (fd_ < 0) return false;
    requested_ = s;
    return detail::WriteLine(fd_, s);
}

bool SerialPort::SetDTR(bool on)
{
    if (fd_ < 0) return false;
    int bits = TIOCM_DTR;
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool SerialPort::SetRTS(bool on)
{
    if (fd_ < 0) return false;
    int bits = TIOCM_RTS;
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

bool SerialPort::ClearComError(uint32_t& errors, int& inQueue)
{
    errors = CE_DEVICE_GONE;
    inQueue = 0;
    if (fd_ < 0) return false;

    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) return false;   // EIO once hung up

    // A hang-up counts only once the bytes that came before it are taken, so a
    // burst followed by a pulled cable is still delivered. (A hung-up tty usually
    // has its queue flushed by the kernel, and then FIONREAD above fails.)
    if (waiting <= 0) {
        pollfd p{fd_, POLLIN, 0};
        int r;
        do r = ::poll(&p, 1, 0); while (r < 0 && errno == EINTR);
        if (r < 0) return false;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
    }

    uint32_t mask = 0;
    ErrorCounts now;
    if (haveCounts_ && ReadCounts(fd_, now)) {
        if (now.overrun != lastCounts_.overrun) mask |= CE_OVERRUN;
        if (now.parity != lastCounts_.parity) mask |= CE_RXPARITY;
        if (now.frame != lastCounts_.frame) mask |= CE_FRAME;
        if (now.brk != lastCounts_.brk) mask |= CE_BREAK;
        if (now.bufOverrun != lastCounts_.bufOverrun) mask |= CE_RXOVER;
        lastCounts_ = now;
    }
    errors = mask;
    inQueue = waiting > 0 ? waiting : 0;
    return true;
}

int SerialPort::Read(uint8_t* buf, int max)
{
    if (fd_ < 0 || max < 0) return -1;
    if (max == 0) return 0;
    for (;;) {
        ssize_t n = ::read(fd_, buf, size_t(max));
        if (n > 0) return int(n);
        if (n == 0) return -1;   // VMIN is 1: a read of nothing is a hang-up
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

int SerialPort::Write(const uint8_t* data, int count)
{
    if (fd_ < 0 || count < 0) return -1;
    // The driver takes what fits in its buffer; wait for room, but not for ever
    // (a stuck line must not hang the caller).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, data + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        int left = Remaining(deadline);
        if (left <= 0) break;
        pollfd p{fd_, POLLOUT, 0};
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR) return -1;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) return -1;
    }
    return done;
}

bool SerialPort::WaitReadable(int fd, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, Remaining(deadline));
        if (r > 0) return (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

} // namespace plat
