/*
 * Plays the far end of a serial line: a pty's master is read and written here, while a symlink
 * comN in the folder named by PLQ_COM_DIR leads to the slave. Opening a pair records the slave's
 * path and device number, rearms a handler set earlier and renews the link, so a replug needs no
 * further setup. Bytes from the terminal are taken either by a blocking read or, through a socket
 * notifier, by the handler while the event loop runs.
 */
#include "pty_module.h"
#include "serial.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::weak_ptr<ComMap>& CurrentMap()
{
    // Held weakly, so that the last owner's release restores the environment and a later shared()
    // makes a new folder.
    static std::weak_ptr<ComMap> map;
    return map;
}

int Remaining(const QElapsedTimer& t, int totalMs)
{
    qint64 left = totalMs - t.elapsed();
    return left > 0 ? int(left) : 0;
}

bool WaitIn(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, ms); while (r < 0 && errno == EINTR);
    // A hang-up without data wakes poll with POLLHUP alone. That counts as false, so the reading
    // loops stop instead of spinning.
    return r > 0 && (p.revents & POLLIN);
}

// Whatever is waiting on fd right now (non-blocking).
QByteArray TakeWaiting(int fd, int max = 1 << 20)
{
    QByteArray out;
    char buf[4096];
    while (out.size() < max) {
        ssize_t n = ::read(fd, buf, size_t(std::min<int>(int(sizeof buf), max - int(out.size()))));
        if (n > 0) { out.append(buf, int(n)); continue; }
        if (n < 0 && errno == EINTR) continue;
        // End of file, EAGAIN and the error of a hung-up pty all end up here, and what was read
        // before is still returned. Without O_NONBLOCK on the master the loop would block once the
        // data ran out.
        break;
    }
    return out;
}

} // namespace

// ---- ComMap ----

ComMap::ComMap()
{
    // Set but empty and not set at all are kept apart, so the destructor can bring back either.
    hadOld_ = qEnvironmentVariableIsSet("PLQ_COM_DIR");
    if (hadOld_) old_ = qgetenv("PLQ_COM_DIR");
    qputenv("PLQ_COM_DIR", QFile::encodeName(tmp_.path()));
}

ComMap::~ComMap()
{
    if (hadOld_) qputenv("PLQ_COM_DIR", old_);
    else qunsetenv("PLQ_COM_DIR");
}

std::shared_ptr<ComMap> ComMap::shared()
{
    std::shared_ptr<ComMap> map = CurrentMap().lock();
    if (!map) {
        map = std::make_shared<ComMap>();
        CurrentMap() = map;
    }
    return map;
}

QString ComMap::entryPath(int n) const { return QDir(tmp_.path()).filePath(QStringLiteral("com%1").arg(n)); }

bool ComMap::link(int n, const QString& target)
{
    // symlink() fails on an existing name, so the old entry has to go first.
    unlink(n);
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(entryPath(n)).constData()) == 0;
}

void ComMap::unlink(int n) { ::unlink(QFile::encodeName(entryPath(n)).constData()); }

// ---- PtyModule ----

PtyModule::PtyModule(int comNumber) : com_(comNumber), map_(ComMap::shared())
{
    openPair();
}

PtyModule::~PtyModule()
{
    closePair();
    map_->unlink(com_);
}

QString PtyModule::portName() const { return QStringLiteral("COM%1").arg(com_); }

bool PtyModule::openPair()
{
    termios raw{};
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    int m = -1, s = -1;
    if (::openpty(&m, &s, nullptr, &raw, nullptr) != 0) return false;
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    master_ = m;
    slave_ = s;
    char name[128];
    slavePath_ = ::ptsname_r(m, name, sizeof name) == 0 ? QString::fromLocal8Bit(name) : QString();
    struct stat st {};
    // The device number outlives the descriptor, so heldBy() still works after handOver() has
    // closed the slave.
    slaveDevice_ = ::fstat(s, &st) == 0 ? st.st_rdev : 0;
    if (handedOver_) {
        ::close(slave_);
        slave_ = -1;
    }
    // The earlier notifier watched the old master; setting the same handler again makes one for
    // the new descriptor.
    if (handler_) onReceive(handler_);
    return map_->link(com_, slavePath_);
}

void PtyModule::handOver()
{
    handedOver_ = true;
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

bool PtyModule::heldBy(qint64 pid) const
{
    const std::vector<int> holders = plat::DeviceHolders(slaveDevice_);
    return slaveDevice_ != 0 && std::find(holders.begin(), holders.end(), int(pid)) != holders.end();
}

void PtyModule::dropNotifier()
{
    if (!notifier_) return;
    notifier_->setEnabled(false);
    QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
    if (inHandler_) notifier_.release()->deleteLater();   // we are inside its signal
    else notifier_.reset();
}

void PtyModule::closePair()
{
    // Goes before the close: the descriptor's number may be reused, and a live notifier would then
    // watch something else.
    dropNotifier();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
}

void PtyModule::pullCable()
{
    closePair();   // comN stays and now points at nothing
}

bool PtyModule::plugIn()
{
    closePair();
    return openPair();
}

QByteArray PtyModule::readAll(int timeoutMs)
{
    if (master_ < 0 || !WaitIn(master_, timeoutMs)) return {};
    QByteArray out = TakeWaiting(master_);
    QElapsedTimer t;
    t.start();
    // The 10-second cap ends the read even if the other side does not fall quiet.
    while (t.elapsed() < 10000 && master_ >= 0 && WaitIn(master_, 50))
        out += TakeWaiting(master_);
    return out;
}

QByteArray PtyModule::readExactly(int n, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (master_ >= 0 && out.size() < n) {
        // Asks only for what is still missing: with n = 10 and 4 bytes in hand at most 6 are read,
        // and later bytes stay for the next call.
        out += TakeWaiting(master_, n - int(out.size()));
        if (out.size() >= n || !WaitIn(master_, Remaining(t, timeoutMs))) break;
    }
    return out;
}

bool PtyModule::write(const QByteArray& bytes)
{
    QElapsedTimer t;
    t.start();
    qsizetype done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) { done += n; continue; }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // The 5000 ms cover the whole call, not each wait for room in the buffer.
        int left = Remaining(t, 5000);
        if (left == 0) return false;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, left);
    }
    return master_ >= 0 && done == bytes.size();
}

void PtyModule::onReceive(std::function<void(const QByteArray&)> handler)
{
    handler_ = std::move(handler);
    dropNotifier();
    if (!handler_ || master_ < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drainToHandler(); });
}

void PtyModule::drainToHandler()
{
    QByteArray bytes = TakeWaiting(master_);
    if (!bytes.isEmpty() && handler_) {
        auto h = handler_;   // the handler may replace itself or pull the cable
        inHandler_ = true;
        h(bytes);
        inHandler_ = false;
    }
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;          // wakes the wait below even when nothing else happens
    tick.start(5);
    for (;;) {
        // Checked before the time, so a condition that already holds succeeds even with a time-out
        // of 0.
        if (done()) return true;
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
