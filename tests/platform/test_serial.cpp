// COM ports: port map, exclusive open, line settings, data, errors and hang-up,
// against a pty that stands in for the radio module.
#include "pty_module.h"
#include "serial.h"
#include "serial_line.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using plat::LineSettings;
using plat::Parity;
using plat::SerialPort;

namespace {

// Restores PLQ_COM_DIR when the test ends.
struct EnvGuard {
    // An unset variable and one set to nothing both leave `old` empty, so `had` alone tells the
    // destructor whether to put a value back or remove the variable.
    bool had = qEnvironmentVariableIsSet("PLQ_COM_DIR");
    QByteArray old = qgetenv("PLQ_COM_DIR");
    ~EnvGuard() { if (had) qputenv("PLQ_COM_DIR", old); else qunsetenv("PLQ_COM_DIR"); }
};

// Reads from the port until n bytes came or timeoutMs passed.
QByteArray ReadFromPort(SerialPort& port, int n, int timeoutMs = 2000)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    uint8_t buf[4096];
    while (got.size() < n && t.elapsed() < timeoutMs) {
        // The wait is cut into 50 ms slices so that the deadline is checked again even when the
        // line stays silent. A call can therefore overrun timeoutMs by about one slice.
        if (!SerialPort::WaitReadable(port.Handle(), 50)) continue;
        // Asks for no more than what is still missing, so bytes beyond n stay queued in the port
        // for the next read.
        int r = port.Read(buf, int(std::min<qsizetype>(sizeof buf, n - got.size())));
        // A failed read ends the loop early and the caller gets the bytes collected so far, which
        // its comparison then shows as too short. A result of 0 adds nothing and the loop goes on.
        if (r < 0) break;
        got.append(reinterpret_cast<const char*>(buf), r);
    }
    return got;
}

// Waits until the port reports `want` bytes waiting (the pty hands bytes over
// asynchronously). Returns the last count seen.
int WaitInQueue(SerialPort& port, int want, int timeoutMs = 2000)
{
    QElapsedTimer t;
    t.start();
    uint32_t errors = 0;
    int in = -1;
    // The count is taken before the clock is looked at, so even a timeout of 0 gives one real
    // reading. A failing ClearComError gives -1, which no caller can take for a count.
    do {
        if (!port.ClearComError(errors, in)) return -1;
        if (in >= want) return in;
        // Returns at once when some but not all of the wanted bytes are waiting. The loop then
        // polls without a pause until the rest arrives or the time is up.
        SerialPort::WaitReadable(port.Handle(), 10);
    } while (t.elapsed() < timeoutMs);
    return in;
}

// Each byte's value equals its index. The set holds the ones a cooked line treats specially, such
// as 0x00, 0x03, 0x0A, 0x0D, and the flow control pair 0x11 and 0x13.
QByteArray AllByteValues()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    return b;
}

// Another process tries what a second terminal would: open the device and lock it.
// Returns 0 when it got the port, 1 when the open failed, 2 when the lock failed.
int OpenInChild(const QString& path)
{
    // The name is encoded before the fork so that the child is left with plain system calls only.
    const QByteArray p = QFile::encodeName(path);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(p.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) _exit(1);
        // A flock lock belongs to the open file description. The child opened its own, so it
        // competes with the parent's lock although the two are related. The lock goes when the
        // child exits, so a result of 0 leaves the port free again. _exit skips the exit handlers
        // and buffered output copied from the test process.
        _exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// ---------------------------------------------------------------- port map

struct MapCase {
    const char* name;
    const char* expect;   // "comN" = that map entry, "/..." = that path, "" = no port
};

class PortMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(PortMapTest, Resolves)
{
    auto map = ComMap::shared();
    // Resolving needs only a target that exists, so /dev/null serves for every number. The numbers
    // run from one to four digits, and 3 is left out on purpose because a case below needs a
    // missing entry.
    for (int n : {1, 2, 9, 12, 99, 100, 1234})
        ASSERT_TRUE(map->link(n, "/dev/null"));
    ASSERT_TRUE(map->link(7, map->dir() + "/nothing-here"));   // dangling: a pulled device

    const MapCase& c = GetParam();
    QString expect = QString::fromUtf8(c.expect);
    // The expected result is the path of the map entry itself, for instance <map dir>/com12, and
    // not the device it links to.
    if (expect.startsWith("com")) expect = QDir(map->dir()).filePath(expect);
    EXPECT_EQ(plat::ResolveComPort(QString::fromUtf8(c.name)), expect) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Names, PortMapTest, ::testing::Values(
    MapCase{"COM1", "com1"},
    MapCase{"com1", "com1"},
    MapCase{"cOm2", "com2"},
    MapCase{"COM9", "com9"},
    MapCase{"COM12", "com12"},
    MapCase{"\\\\.\\COM12", "com12"},
    MapCase{"\\\\.\\com12", "com12"},
    MapCase{"\\\\.\\COM1", "com1"},
    MapCase{"COM99", "com99"},
    MapCase{"COM100", "com100"},
    MapCase{"\\\\.\\COM1234", "com1234"},
    MapCase{"COM3", ""},                 // no entry, no port
    MapCase{"COM7", ""},                 // entry points at nothing
    MapCase{"COM0", ""},
    MapCase{"COM01", ""},
    MapCase{"COM", ""},
    MapCase{"COM1 ", ""},
    MapCase{"COM1x", ""},
    MapCase{"LPT1", ""},
    MapCase{"com1/../com2", ""},
    MapCase{"\\\\.\\", ""},
    MapCase{"", ""},
    MapCase{"\\\\.\\\\\\.\\COM1", ""},
    MapCase{"/dev/null", "/dev/null"},
    MapCase{"\\\\.\\/dev/null", "/dev/null"},
    MapCase{"/no/such/device", "/no/such/device"}));

// Without a map the ports are the serial devices present, USB first, then ACM, then
// on-board, each in numeric order. Holds on any machine (trivially on one without).
TEST(PortMapDevices, NumberedInDeviceOrder)
{
    EnvGuard env;
    qunsetenv("PLQ_COM_DIR");
    static const QRegularExpression dev("^/dev/tty(USB|ACM|S)([0-9]+)$");
    const QStringList groups = {"USB", "ACM", "S"};
    QStringList seen;
    // These start values let the first device be of any group: ttyUSB0 passes because 0 is above
    // -1, ttyS0 because its group 2 is above 0.
    int lastGroup = 0, lastNumber = -1;
    for (int n = 1; n <= 300; ++n) {
        QString path = plat::ResolveComPort(QStringLiteral("COM%1").arg(n));
        // Numbers are handed out without gaps, so the first empty answer ends the list and the
        // next number must be empty too. On a machine without serial devices this happens at COM1.
        if (path.isEmpty()) {
            EXPECT_EQ(plat::ResolveComPort(QStringLiteral("COM%1").arg(n + 1)), QString()) << "gap after COM" << n - 1;
            break;
        }
        auto m = dev.match(path);
        ASSERT_TRUE(m.hasMatch()) << path.toStdString();
        int group = int(groups.indexOf(m.captured(1))), number = m.captured(2).toInt();
        // The number may fall only when the group rises: ttyUSB1 followed by ttyACM0 is in order.
        // Comparing numbers and not text puts ttyUSB10 behind ttyUSB2.
        EXPECT_TRUE(group > lastGroup || (group == lastGroup && number > lastNumber)) << path.toStdString();
        lastGroup = group;
        lastNumber = number;
        EXPECT_EQ(plat::ResolveComPort(QStringLiteral("\\\\.\\com%1").arg(n)), path);
    }

    // A map variable that names no folder is no map.
    const QString withoutMap = plat::ResolveComPort("COM1");
    qputenv("PLQ_COM_DIR", "/no/such/folder");
    EXPECT_EQ(plat::ResolveComPort("COM1"), withoutMap);
}

TEST(PortMapFixture, TwoModulesShareOneMapAndRestoreTheEnvironment)
{
    EnvGuard env;
    // A known value is set before the modules exist, so the check after the inner block can tell a
    // restored variable from one that was merely removed.
    qputenv("PLQ_COM_DIR", "/previous/value");
    {
        PtyModule com3(3), com5(5);
        EXPECT_EQ(com3.mapDir(), com5.mapDir());
        EXPECT_EQ(qEnvironmentVariable("PLQ_COM_DIR"), com3.mapDir());
        EXPECT_EQ(com3.portName(), "COM3");
        // ResolveComPort gives the map entry, so the link has to be followed before it can be
        // compared with the pty's own path.
        EXPECT_EQ(QFileInfo(plat::ResolveComPort("COM3")).canonicalFilePath(), com3.slavePath());
        EXPECT_EQ(QFileInfo(plat::ResolveComPort("\\\\.\\COM5")).canonicalFilePath(), com5.slavePath());
        EXPECT_EQ(plat::ResolveComPort("COM4"), QString());

        SerialPort p3, p5;
        ASSERT_TRUE(p3.Open("COM3"));
        ASSERT_TRUE(p5.Open("COM5"));
        // Two different bytes, so that ports wired to the wrong module would show.
        uint8_t a = 0x33, b = 0x55;
        ASSERT_EQ(p3.Write(&a, 1), 1);
        ASSERT_EQ(p5.Write(&b, 1), 1);
        EXPECT_EQ(com3.readAll(1000), QByteArray("\x33"));
        EXPECT_EQ(com5.readAll(1000), QByteArray("\x55"));
    }
    EXPECT_EQ(qgetenv("PLQ_COM_DIR"), QByteArray("/previous/value"));
}

// ---------------------------------------------------------------- open and exclusive use

TEST(SerialOpen, ExclusiveAgainstThisProcessAndOthers)
{
    // The module is declared before the ports, here and in the other tests, so that it is
    // destroyed after them and the device outlives its users.
    PtyModule module(1);
    SerialPort first;
    QString error;
    ASSERT_TRUE(first.Open("COM1", &error)) << error.toStdString();
    EXPECT_TRUE(first.IsOpen());
    EXPECT_TRUE(module.exclusive());

    // The same device under each of its names stays taken.
    for (const QString& name : {QString("COM1"), QString("\\\\.\\com1"), module.slavePath()}) {
        SerialPort second;
        error.clear();
        EXPECT_FALSE(second.Open(name, &error)) << name.toStdString();
        EXPECT_FALSE(second.IsOpen());
        EXPECT_FALSE(error.isEmpty());
    }
    // Both 1 and 2 count as refused. A privileged process can open a tty despite its exclusive
    // flag, and then only the lock turns it away.
    EXPECT_NE(OpenInChild(module.slavePath()), 0);

    // The holder is unharmed by the refused opens.
    uint8_t byte = 0x5A;
    EXPECT_EQ(first.Write(&byte, 1), 1);
    EXPECT_EQ(module.readAll(1000), QByteArray("\x5A"));

    first.Close();
    first.Close();   // twice is harmless
    EXPECT_FALSE(first.IsOpen());
    EXPECT_FALSE(module.exclusive());   // the tty flag goes with our close
    EXPECT_EQ(OpenInChild(module.slavePath()), 0);
    SerialPort again;
    EXPECT_TRUE(again.Open("COM1"));
}

TEST(SerialOpen, OpeningAnotherPortReleasesTheFirst)
{
    PtyModule com1(1), com2(2);
    SerialPort p;
    ASSERT_TRUE(p.Open("COM1"));
    ASSERT_TRUE(p.Open("COM2"));   // lets COM1 go
    {
        SerialPort q, r;
        EXPECT_TRUE(q.Open("COM1"));
        // The refusal shows that p really holds COM2 now and did not just drop COM1.
        EXPECT_FALSE(r.Open("COM2"));
    }   // q's destructor closes COM1
    SerialPort s;
    EXPECT_TRUE(s.Open("COM1"));
}

TEST(SerialOpen, ManyOpensAndClosesKeepTheLineWorking)
{
    PtyModule module(1);
    for (int i = 0; i < 50; ++i) {
        SerialPort port;
        ASSERT_TRUE(port.Open("COM1")) << "round " << i;
        // Round i sends i and is answered with 0x80 + i, so the bytes run from 0x00 to 0x31 one
        // way and from 0x80 to 0xB1 the other. No value occurs twice, so a byte left over from an
        // earlier round or echoed back would fail the comparison.
        uint8_t out = uint8_t(i);
        ASSERT_EQ(port.Write(&out, 1), 1);
        ASSERT_EQ(module.readExactly(1, 1000), QByteArray(1, char(i)));
        ASSERT_TRUE(module.write(QByteArray(1, char(0x80 + i))));
        ASSERT_EQ(ReadFromPort(port, 1), QByteArray(1, char(0x80 + i))) << "round " << i;
    }
}

TEST(SerialOpen, FailsForWhatIsNoPort)
{
    PtyModule module(1);
    QTemporaryDir tmp;
    QFile plain(tmp.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    // COM2 has no map entry, while the plain file exists and can be opened by path, so being there
    // is not enough to count as a port. Each refusal must leave the handle at -1 and give a
    // message.
    for (const QString& name : {QString("COM2"), QString(""), QString("\\\\.\\"), QString("/no/such/device"),
                                plain.fileName(), QString("\\\\.\\") + plain.fileName()}) {
        SerialPort port;
        QString error;
        EXPECT_FALSE(port.Open(name, &error)) << name.toStdString();
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Handle(), -1);
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
    }
}

TEST(SerialOpen, DescriptorIsNonBlockingAndNotInherited)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    EXPECT_TRUE(fcntl(port.Handle(), F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(port.Handle(), F_GETFD) & FD_CLOEXEC);   // started programs must not hold the port

    uint8_t buf[8];
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);   // nothing waiting: no block, no error
    EXPECT_LT(t.elapsed(), 1000);
}

// ---------------------------------------------------------------- line settings

TEST(SerialLine, OpenMakesTheLineRawWithoutFlowControl)
{
    PtyModule module(1);
    // Leave the tty as a previous user might have: cooked, echoing, with flow control.
    {
        // O_NOCTTY keeps the tty from becoming the controlling terminal of the test process.
        int fd = ::open(QFile::encodeName(module.slavePath()).constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        t.c_iflag |= IXON | IXOFF | ICRNL;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ISIG;
        t.c_cflag |= CRTSCTS;
        t.c_cflag &= ~CLOCAL;
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }
    // Makes sure the cooked settings outlived the close. Without them, the checks after Open would
    // pass even if Open changed nothing.
    ASSERT_TRUE(module.line().crtscts);

    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    PtyLine l = module.line();
    ASSERT_TRUE(l.ok);
    EXPECT_TRUE(l.raw);
    EXPECT_FALSE(l.crtscts);
    EXPECT_FALSE(l.ixon);
    EXPECT_FALSE(l.ixoff);
    EXPECT_TRUE(l.clocal);
    EXPECT_TRUE(l.cread);

    // Bytes that a cooked line would translate or act on pass unchanged both ways.
    const QByteArray all = AllByteValues();
    // These 256 bytes fit into the pty's buffers, so the write can finish before anyone reads. The
    // large write further down needs a reader thread.
    ASSERT_EQ(port.Write(reinterpret_cast<const uint8_t*>(all.constData()), int(all.size())), int(all.size()));
    EXPECT_EQ(module.readExactly(int(all.size()), 2000), all);
    ASSERT_TRUE(module.write(all));
    EXPECT_EQ(ReadFromPort(port, int(all.size())), all);
    // This must come after the module's bytes have gone through the port, because only then could
    // an echo of them have reached the module.
    EXPECT_EQ(module.readAll(100), QByteArray());   // nothing echoed back
}

class SerialLineTest : public ::testing::TestWithParam<LineSettings> {};

TEST_P(SerialLineTest, SetReadsBackFromPortAndDevice)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    const LineSettings& want = GetParam();
    ASSERT_TRUE(port.SetLine(want));

    LineSettings got;
    // Spoiled first, so that a rate left at its default cannot pass for one that was read back.
    got.baudRate = 0;
    ASSERT_TRUE(port.GetLine(got));
    EXPECT_EQ(got.baudRate, want.baudRate);
    EXPECT_EQ(got.byteSize, want.byteSize);
    EXPECT_EQ(got.parity, want.parity);
    EXPECT_EQ(got.stopBits, want.stopBits);

    // What the tty itself holds, read through the module's own descriptor.
    PtyLine l = module.line();
    // This second view does not depend on GetLine: a port that merely remembered the settings it
    // was given would pass the checks above and fail here.
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.baud, want.baudRate);
    EXPECT_EQ(l.dataBits, want.byteSize);
    EXPECT_EQ(l.parity, want.parity == Parity::None ? 'N' : want.parity == Parity::Odd ? 'O' : 'E');
    EXPECT_EQ(l.stopBits, want.stopBits);
    EXPECT_FALSE(l.crtscts);
    EXPECT_FALSE(l.ixon);
    EXPECT_FALSE(l.ixoff);
    EXPECT_TRUE(l.raw);
    EXPECT_TRUE(l.cread);
}

// The arguments follow the usual notation: 9600 8N1 is Line(9600, 8, Parity::None, 1).
static LineSettings Line(int baud, int bits, Parity parity, int stop)
{
    LineSettings s;
    s.baudRate = baud;
    s.byteSize = bits;
    s.parity = parity;
    s.stopBits = stop;
    return s;
}

// A pty always keeps 8 data bits and no parity (the kernel forces them), so the
// rates and stop bits are checked on the device, the frame formats by their coding.
INSTANTIATE_TEST_SUITE_P(Rates, SerialLineTest, ::testing::Values(
    Line(1200, 8, Parity::None, 1),
    Line(2400, 8, Parity::None, 2),
    Line(4800, 8, Parity::None, 1),
    Line(9600, 8, Parity::None, 1),
    Line(19200, 8, Parity::None, 2),
    Line(38400, 8, Parity::None, 1),
    Line(56000, 8, Parity::None, 1),     // no B-constant
    Line(57600, 8, Parity::None, 2),
    Line(76800, 8, Parity::None, 1),     // no B-constant
    Line(76800, 8, Parity::None, 2),
    Line(115200, 8, Parity::None, 2)));

TEST(SerialLine, FrameFormatsEncodeAndDecode)
{
    for (const LineSettings& s : {Line(2400, 7, Parity::Even, 2), Line(4800, 8, Parity::Odd, 1),
                                  Line(19200, 7, Parity::Odd, 2), Line(56000, 8, Parity::Even, 1),
                                  Line(76800, 7, Parity::None, 2), Line(115200, 8, Parity::None, 1)}) {
        // These two values carry the whole format between them, since DecodeLine gets nothing
        // else. No tty takes part, which is why 7 data bits and parity can be checked here.
        unsigned cflag = 0, speed = 0;
        ASSERT_TRUE(plat::detail::EncodeLine(s, cflag, speed)) << s.baudRate;
        const LineSettings back = plat::detail::DecodeLine(cflag, speed);
        EXPECT_EQ(back.baudRate, s.baudRate);
        EXPECT_EQ(back.byteSize, s.byteSize);
        EXPECT_EQ(back.parity, s.parity);
        EXPECT_EQ(back.stopBits, s.stopBits);
    }
}

TEST(SerialLine, AFormatThePtyCannotKeepIsReportedNotFaked)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    // The pty keeps 8 data bits and no parity, so 19200 7E1 cannot take hold. SetLine has to judge
    // by what the device kept and not by whether the request went through.
    EXPECT_FALSE(port.SetLine(Line(19200, 7, Parity::Even, 1)));
    PtyLine l = module.line();
    EXPECT_EQ(l.dataBits, 8);
    EXPECT_EQ(l.parity, 'N');
}

TEST(SerialLine, ChangesFromAnOddRateBackToAStandardOne)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    // 76800 has no B-constant and 9600 has one, so the two calls take the line from a custom rate
    // to a coded one.
    ASSERT_TRUE(port.SetLine(Line(76800, 8, Parity::None, 2)));
    ASSERT_TRUE(port.SetLine(Line(9600, 8, Parity::None, 1)));
    PtyLine l = module.line();
    EXPECT_EQ(l.baud, 9600);
    EXPECT_EQ(l.dataBits, 8);
    EXPECT_EQ(l.parity, 'N');
    EXPECT_EQ(l.stopBits, 1);
    // Seen through the ordinary termios interface, too.
    termios t{};
    ASSERT_EQ(tcgetattr(port.Handle(), &t), 0);
    // cfgetospeed returns the rate's code and not its number, so a custom-rate code left in the
    // flags would show here.
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
}

TEST(SerialLine, RefusedSettingsLeaveTheLineAlone)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    // The starting format differs from each bad one below in both rate and stop bits, so a refused
    // call that had applied part of its settings would be noticed.
    ASSERT_TRUE(port.SetLine(Line(19200, 8, Parity::None, 2)));
    // Each entry has a single wrong field, so each limit must refuse by itself. A rate of 0
    // matters most: in termios, B0 asks for a hang-up and is no speed.
    for (const LineSettings& bad : {Line(0, 8, Parity::None, 1), Line(-9600, 8, Parity::None, 1),
                                    Line(9600, 9, Parity::None, 1), Line(9600, 4, Parity::None, 1),
                                    Line(9600, 8, Parity::None, 0), Line(9600, 8, Parity::None, 3)}) {
        EXPECT_FALSE(port.SetLine(bad)) << bad.baudRate << " " << bad.byteSize << " " << bad.stopBits;
        PtyLine l = module.line();
        EXPECT_EQ(l.baud, 19200);
        EXPECT_EQ(l.dataBits, 8);
        EXPECT_EQ(l.parity, 'N');
        EXPECT_EQ(l.stopBits, 2);
    }

    SerialPort closed;
    LineSettings s;
    EXPECT_FALSE(closed.SetLine(Line(9600, 8, Parity::None, 1)));
    EXPECT_FALSE(closed.GetLine(s));
}

TEST(SerialLine, ModemLinesOnAPtyFailAndChangeNothing)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    ASSERT_TRUE(port.SetLine(Line(76800, 8, Parity::None, 1)));
    // A pty has no modem lines, so switching either line on or off fails. The failure must stay
    // without effect: the port remains open, the custom rate holds, bytes still pass and no line
    // error is recorded.
    EXPECT_FALSE(port.SetDTR(false));
    EXPECT_FALSE(port.SetRTS(true));
    EXPECT_FALSE(port.SetDTR(true));
    EXPECT_FALSE(port.SetRTS(false));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(module.line().baud, 76800);
    uint8_t b = 0x7E;
    EXPECT_EQ(port.Write(&b, 1), 1);
    EXPECT_EQ(module.readAll(1000), QByteArray("\x7E"));
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t errors = 1;
    int in = -1;
    EXPECT_TRUE(port.ClearComError(errors, in));
    EXPECT_EQ(errors, 0u);
}

// ---------------------------------------------------------------- data

TEST(SerialData, LargeWriteWaitsForTheReader)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    QByteArray big(256 * 1024, Qt::Uninitialized);   // far more than the pty buffers
    // i * 7 alone repeats every 256 bytes, and i / 256 shifts each block by one: byte 0 is 0, byte
    // 256 is 1792 + 1 = 1793, which masks to 1. A lost, doubled or swapped block of 256 bytes
    // therefore shows. The pattern repeats only after 65536 bytes.
    for (int i = 0; i < big.size(); ++i) big[i] = char((i * 7 + i / 256) & 0xFF);

    QByteArray received;
    // The reader must run beside the write, because Write returns only once all bytes are handed
    // over and the pty cannot hold them. `received` belongs to this thread until the join.
    std::thread reader([&] { received = module.readExactly(int(big.size()), 20000); });
    int written = port.Write(reinterpret_cast<const uint8_t*>(big.constData()), int(big.size()));
    reader.join();
    EXPECT_EQ(written, int(big.size()));
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 256 KiB of data twice.
    EXPECT_TRUE(received == big) << "received " << received.size() << " bytes";
}

TEST(SerialData, EdgeCountsAndClosedPort)
{
    PtyModule module(1);
    SerialPort port;
    uint8_t buf[4] = {1, 2, 3, 4};
    // A closed port answers -1, which callers can tell from 0, the answer of an open port with
    // nothing waiting.
    EXPECT_EQ(port.Write(buf, 1), -1);
    EXPECT_EQ(port.Read(buf, 4), -1);

    ASSERT_TRUE(port.Open("COM1"));
    EXPECT_EQ(port.Write(buf, 0), 0);
    EXPECT_EQ(module.readAll(100), QByteArray());
    ASSERT_TRUE(module.write("xy"));
    ASSERT_EQ(WaitInQueue(port, 2), 2);
    // A read of zero bytes must take nothing from the queue, so the next read still finds 'x'.
    EXPECT_EQ(port.Read(buf, 0), 0);
    EXPECT_EQ(port.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], 'x');
    // Four bytes are asked for and one is waiting: Read returns what is there and does not wait
    // for more.
    EXPECT_EQ(port.Read(buf, 4), 1);
    EXPECT_EQ(buf[0], 'y');
    EXPECT_EQ(port.Read(buf, 4), 0);
}

// ---------------------------------------------------------------- errors, queue and hang-up

TEST(SerialStatus, InputCountFollowsArrivalsAndReads)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    // Both variables start with values the call must overwrite, so the zeros below are real
    // answers.
    uint32_t errors = 99;
    int in = -1;
    ASSERT_TRUE(port.ClearComError(errors, in));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(in, 0);

    ASSERT_TRUE(module.write(QByteArray(10, 'a')));
    ASSERT_EQ(WaitInQueue(port, 10), 10);
    uint8_t buf[4];
    ASSERT_EQ(port.Read(buf, 4), 4);
    ASSERT_TRUE(port.ClearComError(errors, in));
    EXPECT_EQ(errors, 0u);   // a pty has no line-error counters: none is invented
    // 10 bytes arrived and 4 were read, which leaves 6.
    EXPECT_EQ(in, 6);

    SerialPort closed;
    errors = 0;
    in = 5;
    // A closed port reports the same code as a lost device and also clears the count, so a caller
    // never goes on with the stale 5.
    EXPECT_FALSE(closed.ClearComError(errors, in));
    EXPECT_EQ(errors, uint32_t(plat::CE_DEVICE_GONE));
    EXPECT_EQ(in, 0);
}

TEST(SerialStatus, PulledCableAfterDataIsDeviceGone)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    ASSERT_TRUE(module.write("\x0F\x5A\x13"));
    // The bytes are read before the cable goes, because the hang-up would flush them from the
    // slave's queue.
    EXPECT_EQ(ReadFromPort(port, 3), QByteArray("\x0F\x5A\x13"));

    module.pullCable();
    EXPECT_FALSE(module.isOpen());
    QElapsedTimer t;
    t.start();
    // True means only that a read will not have to wait, not that bytes are there. The calls below
    // are what tell a hang-up from data.
    EXPECT_TRUE(SerialPort::WaitReadable(port.Handle(), 5000));   // the hang-up wakes a waiter
    EXPECT_LT(t.elapsed(), 4000);

    uint32_t errors = 0;
    int in = 7;
    EXPECT_FALSE(port.ClearComError(errors, in));
    EXPECT_EQ(errors, uint32_t(plat::CE_DEVICE_GONE));
    EXPECT_EQ(in, 0);
    uint8_t buf[4];
    EXPECT_EQ(port.Read(buf, 4), -1);
    EXPECT_EQ(port.Write(buf, 4), -1);
    port.Close();
    EXPECT_FALSE(port.IsOpen());

    // The device is gone from the map until it comes back.
    EXPECT_FALSE(port.Open("COM1"));
    // The same SerialPort object can be used again: after Close it opens the returned device like
    // a new one.
    ASSERT_TRUE(module.plugIn());
    ASSERT_TRUE(port.Open("COM1"));
    ASSERT_TRUE(module.write("ok"));
    EXPECT_EQ(ReadFromPort(port, 2), QByteArray("ok"));
}

// A pty's master side hangs up without dropping what is queued (a slave's queue is
// flushed by the kernel on hang-up), so it shows the order: bytes first, then gone.
TEST(SerialStatus, HangUpWithBytesWaitingDeliversTheBytesFirst)
{
    SerialPort port;
    ASSERT_TRUE(port.Open("/dev/ptmx"));
    int unlock = 0;
    // The slave side is locked when the master is opened and must be unlocked before the next call
    // can open it.
    ASSERT_EQ(ioctl(port.Handle(), TIOCSPTLCK, &unlock), 0);
    // Opens the slave directly from the master's descriptor, so no path is needed.
    int far = ioctl(port.Handle(), TIOCGPTPEER, O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    ASSERT_EQ(::write(far, "burst", 5), 5);
    // All five bytes must have reached the port's queue before the far end closes, or the count
    // checked below would depend on timing.
    ASSERT_EQ(WaitInQueue(port, 5), 5);
    ::close(far);   // the cable goes while the burst is still waiting

    uint32_t errors = 0;
    int in = 0;
    // The far end is already closed here, yet the call succeeds without an error. Waiting bytes
    // come before the hang-up, so a caller that reads what is counted loses nothing.
    ASSERT_TRUE(port.ClearComError(errors, in));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(in, 5);
    uint8_t buf[8];
    ASSERT_EQ(port.Read(buf, 8), 5);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buf), 5), QByteArray("burst"));

    // With the queue empty the same call now fails, and Read changes from a count to -1.
    EXPECT_FALSE(port.ClearComError(errors, in));
    EXPECT_EQ(errors, uint32_t(plat::CE_DEVICE_GONE));
    EXPECT_EQ(in, 0);
    EXPECT_EQ(port.Read(buf, 8), -1);
}

// ---------------------------------------------------------------- waiting

TEST(SerialWait, WakesOnDataAndTimesOutWhenSilent)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));

    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(SerialPort::WaitReadable(port.Handle(), 30));
    // The bound is 5 ms below the timeout to leave room for timer rounding.
    EXPECT_GE(t.elapsed(), 25);
    // A timeout of 0 only looks and returns at once.
    EXPECT_FALSE(SerialPort::WaitReadable(port.Handle(), 0));

    // Data arriving while a waiter on another thread sleeps wakes it.
    std::atomic<bool> woke{false};
    // Atomic because the waiter thread writes these while they are owned by the test's thread.
    std::atomic<qint64> waited{0};
    std::thread waiter([&] {
        QElapsedTimer w;
        w.start();
        woke = SerialPort::WaitReadable(port.Handle(), 5000);
        waited = w.elapsed();
    });
    // Gives the waiter time to fall asleep. If it starts later, it finds the byte already there
    // and the result is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(module.write("\x01"));
    waiter.join();
    EXPECT_TRUE(woke);
    // Well under the 5000 ms limit, so it was the byte that ended the wait.
    EXPECT_LT(waited.load(), 4000);

    // Still readable while the byte waits, silent again once it is read.
    EXPECT_TRUE(SerialPort::WaitReadable(port.Handle(), 0));
    uint8_t b;
    ASSERT_EQ(port.Read(&b, 1), 1);
    EXPECT_FALSE(SerialPort::WaitReadable(port.Handle(), 10));
}

// ---------------------------------------------------------------- the fixture itself

TEST(PtyModuleFixture, HandlerAnswersWhileTheEventLoopRuns)
{
    PtyModule module(1);
    SerialPort port;
    ASSERT_TRUE(port.Open("COM1"));
    QByteArray seen;
    module.onReceive([&](const QByteArray& bytes) {
        seen += bytes;
        module.write("ack");
    });
    uint8_t probe[2] = {0x0F, 0x5A};
    ASSERT_EQ(port.Write(probe, 2), 2);
    // The handler runs only while the event loop does, so the test has to pump it. The two bytes
    // may arrive in separate pieces, which is why the size is compared with >= and `seen` is
    // appended to.
    EXPECT_TRUE(PumpUntil([&] { return seen.size() >= 2; }, 2000));
    EXPECT_EQ(seen, QByteArray("\x0F\x5A"));
    // Takes just three bytes, so a second "ack" for a split probe would not disturb the
    // comparison.
    EXPECT_EQ(ReadFromPort(port, 3), QByteArray("ack"));

    module.onReceive([&](const QByteArray&) { module.pullCable(); });   // pulling from inside is safe
    ASSERT_EQ(port.Write(probe, 1), 1);
    EXPECT_TRUE(PumpUntil([&] { return !module.isOpen(); }, 2000));
}
