// A port that another program holds does not open: held open by another process
// (without any lock), or through the serial-port lock file that serial programs share.
#include "holder_process.h"
#include "pty_module.h"
#include "serial.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using plat::SerialPort;

class PortLock : public ::testing::Test {
protected:
    QTemporaryDir locks;
    // Read while the fixture is constructed, before SetUp redirects the lock folder, so TearDown
    // puts back the folder that was in force earlier.
    QString oldDir = plat::PortLockDir();
    void SetUp() override { plat::SetPortLockDir(locks.path()); }
    void TearDown() override { plat::SetPortLockDir(oldDir); }

    // The lock file of a pty slave "/dev/pts/N": "LCK..pts_N".
    QString LockOf(const PtyModule& m) const
    {
        // mid(5) drops "/dev/": "/dev/pts/3" becomes "pts/3", and the slash turns into an
        // underscore, giving "LCK..pts_3".
        return locks.filePath("LCK.." + m.slavePath().mid(5).replace('/', '_'));
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a missing lock fails the comparison with
        // a pid text.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The pid is right-aligned in ten columns and ends with a newline: 1234 gives six blanks,
    // "1234" and the line end, eleven bytes in all.
    static QByteArray AsciiPid(pid_t pid) { return QByteArray::number(int(pid)).rightJustified(10, ' ') + "\n"; }
};

TEST_F(PortLock, ADeviceHeldOpenByAnotherProcessIsRefusedUntilItLetsGo)
{
    PtyModule module(1); // this process's own descriptor of the slave does not count
    HolderProcess holder(module.slavePath());
    ASSERT_NE(holder.pid(), 0) << "the holder did not start";

    SerialPort port;
    QString error;
    // By the map's link and by the device's own name: the same device.
    EXPECT_FALSE(port.Open("COM1", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("in use by process %1").arg(holder.pid()))) << error.toStdString();
    EXPECT_FALSE(port.Open(module.slavePath()));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(LockOf(module))) << "a refused open leaves no lock file";
    EXPECT_FALSE(module.exclusive()) << "a refused open never opened the device";

    // The same port object that was refused is used again, so a failed open must leave it able to
    // open later.
    holder.end();
    ASSERT_TRUE(port.Open("COM1", &error)) << error.toStdString();
    ASSERT_TRUE(module.write("ok"));
    uint8_t buf[4] = {};
    // Polls for the bytes: at most 200 rounds that wait up to 10 ms each, about two seconds,
    // ending at the first Read that returns something other than zero.
    for (int i = 0; i < 200 && port.Read(buf, 2) == 0; ++i) SerialPort::WaitReadable(port.Handle(), 10);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buf), 2), QByteArray("ok"));
}

// A lock of a live process (ASCII or old binary form), of a process that has ended,
// of a live process that started only after the lock was written (its pid reused), or
// one that names no pid.
enum class Lock { None, LiveAscii, LiveBinary, DeadAscii, ReusedPid, Garbage };
struct LockCase {
    Lock lock;
    // The expected result of Open when this lock is already in place.
    bool opens;
};

std::string LockName(Lock l)
{
    // Indexed by the enum's value, so the order here must match the order in Lock.
    static const char* const names[] = {"NoLock", "LiveAscii", "LiveBinary", "DeadAscii", "ReusedPid", "Garbage"};
    return names[int(l)];
}

// PortLock already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LockFiles : public PortLock, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockFiles, ALiveHolderRefusesAndAStaleLockIsTakenOver)
{
    const LockCase c = GetParam();
    PtyModule module(1);
    const QString lock = LockOf(module);
    // Declared outside the switch so that the holder object lives on through the opens below. It
    // stays null in the cases that need no live process.
    std::unique_ptr<HolderProcess> live;
    QByteArray before;
    switch (c.lock) {
    case Lock::None: break;
    case Lock::LiveAscii:
    case Lock::LiveBinary:
    case Lock::ReusedPid: {
        live = std::make_unique<HolderProcess>(QStringLiteral("/dev/null")); // any live process not our own
        ASSERT_NE(live->pid(), 0);
        const int pid = int(live->pid());
        // The binary form is the four bytes of the int as they lie in memory; the ASCII form is
        // the padded text from AsciiPid.
        before = c.lock == Lock::LiveBinary ? QByteArray(reinterpret_cast<const char*>(&pid), 4) : AsciiPid(pid);
        break;
    }
    case Lock::DeadAscii: before = AsciiPid(HolderProcess::DeadPid()); break;
    case Lock::Garbage: before = "no pid here\n"; break;
    }
    if (c.lock != Lock::None) Write(lock, before);
    if (c.lock == Lock::ReusedPid) {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The holder has only just started, so a lock dated an hour back is older than the process
        // it names. That age is the one difference from LiveAscii, which must refuse.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    SerialPort port;
    QString error;
    EXPECT_EQ(port.Open("COM1", &error), c.opens) << error.toStdString();
    if (!c.opens) {
        // live is set here, because the cases that refuse are LiveAscii and LiveBinary, and both
        // start a holder.
        EXPECT_TRUE(error.contains(QStringLiteral("in use by process %1").arg(live->pid()))) << error.toStdString();
        EXPECT_EQ(Read(lock), before) << "another's lock is left as it is";
        EXPECT_FALSE(module.exclusive());
        return;
    }
    EXPECT_EQ(Read(lock), AsciiPid(::getpid())) << "the open holds the lock in the shared form";
    SerialPort second;
    // The second open uses the device's own name while the first used COM1, so the refusal must
    // follow the device and not the name given.
    EXPECT_FALSE(second.Open(module.slavePath()));
    EXPECT_EQ(Read(lock), AsciiPid(::getpid())) << "a refused second open keeps the first one's lock";
    port.Close();
    EXPECT_FALSE(QFileInfo::exists(lock)) << "the close removes the lock file";
    EXPECT_EQ(QDir(locks.path()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing else is left";
}

INSTANTIATE_TEST_SUITE_P(Table, LockFiles,
                         ::testing::Values(LockCase{Lock::None, true}, LockCase{Lock::LiveAscii, false},
                                           LockCase{Lock::LiveBinary, false}, LockCase{Lock::DeadAscii, true},
                                           LockCase{Lock::ReusedPid, true}, LockCase{Lock::Garbage, true}),
                         [](const ::testing::TestParamInfo<LockCase>& i) { return LockName(i.param.lock); });

TEST_F(PortLock, WithoutALockFolderThePortStillOpens)
{
    PtyModule module(1);
    // This folder is never created, so no lock file can be placed in it. TearDown still restores
    // the earlier setting.
    plat::SetPortLockDir(locks.filePath("missing"));
    SerialPort port;
    QString error;
    ASSERT_TRUE(port.Open("COM1", &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(locks.filePath("missing")));
    SerialPort second;
    EXPECT_FALSE(second.Open("COM1")) << "the other locks still keep a second open out";
}

} // namespace
