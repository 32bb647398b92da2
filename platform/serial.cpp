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
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

} // namespace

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
    int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // TIOCEXCL held by another opener shows as EBUSY.
        if (error) *error = ErrorText(path, errno);
        return false;
    }
    // flock covers every opener, root and this process included; TIOCEXCL also keeps
    // out programs that open the device without locking it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (error) *error = (err == EWOULDBLOCK) ? path + ": in use" : ErrorText(path, err);
        return false;
    }
    if (!isatty(fd)) {
        ::close(fd);
        if (error) *error = path + ": not a serial device";
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    if (!detail::MakeRaw(fd)) {
        int err = errno;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        if (error) *error = ErrorText(path, err);
        return false;
    }
    fd_ = fd;

    // Errors counted before we opened are not ours.
    serial_icounter_struct ic{};
    haveCounts_ = ::ioctl(fd_, TIOCGICOUNT, &ic) == 0;
    if (haveCounts_) {
        lastCounts_[0] = uint32_t(ic.overrun);
        lastCounts_[1] = uint32_t(ic.parity);
        lastCounts_[2] = uint32_t(ic.frame);
        lastCounts_[3] = uint32_t(ic.brk);
        lastCounts_[4] = uint32_t(ic.buf_overrun);
    }
    return true;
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
    pollfd p{fd_, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, 0); while (r < 0 && errno == EINTR);
    if (r < 0) return false;
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && waiting <= 0) return false;

    uint32_t mask = 0;
    serial_icounter_struct ic{};
    if (haveCounts_ && ::ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
        const uint32_t now[5] = {uint32_t(ic.overrun), uint32_t(ic.parity), uint32_t(ic.frame),
                                 uint32_t(ic.brk), uint32_t(ic.buf_overrun)};
        static const uint32_t bits[5] = {CE_OVERRUN, CE_RXPARITY, CE_FRAME, CE_BREAK, CE_RXOVER};
        for (int i = 0; i < 5; ++i) {
            if (now[i] != lastCounts_[i]) mask |= bits[i];
            lastCounts_[i] = now[i];
        }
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
