// The cable pulled while the module is sending, then plugged in and the port reopened,
// over and over: every round ends with the port closed (by the error exit, or by the
// user) and leaves no descriptor or thread behind.
#include "../terminal/terminal_fixture.h"

#include <dirent.h>

namespace {

int Entries(const char* dir)
{
    DIR* d = ::opendir(dir);
    if (!d) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    return n;
}
int Descriptors() { return Entries("/proc/self/fd"); }
int Threads() { return Entries("/proc/self/task"); }

class Cable : public TerminalTest {};

// Where in the burst the cable goes: with the burst still waiting in the line, with a
// frame taken and half of the next one written, with more written after a frame, or
// with the burst waiting while the user closes the port at the same moment.
enum class Pull { WithBytesWaiting, InsideAFrame, AfterMoreBytes, AsTheUserCloses };

TEST_F(Cable, PulledInTheMiddleOfABurstAHundredTimes)
{
    PtyModule module(1);
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    const QByteArray frame =
        Frame(0x13, Bytes({1, 2, 3, 4}), Bytes({5, 6, 7, 8}), Bytes({0x83, 0x41, 0, 7, 0x83, 0x41}));
    QByteArray burst;
    for (int i = 0; i < 50; ++i) burst += frame;

    int fds = -1, threads = -1;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const Pull pull = Pull(round % 4);
        frameReceived = false;
        ASSERT_TRUE(module.write(burst));
        if (pull == Pull::InsideAFrame || pull == Pull::AfterMoreBytes) {
            ASSERT_TRUE(PumpUntil([] { return bool(frameReceived); }, 5000));
        }
        if (pull == Pull::InsideAFrame) {
            ASSERT_TRUE(module.write(frame.left(9)));
        }
        if (pull == Pull::AfterMoreBytes) {
            ASSERT_TRUE(module.write(burst));
        }
        module.pullCable();
        if (pull == Pull::AsTheUserCloses) frmMain->btnComOpen->click();

        ASSERT_TRUE(PumpUntil([] { return !comPort.PortOpen && !comPort.RecvRunning; }, 5000));
        // (The user's close may or may not see the hang-up before it ends the thread.)
        if (pull != Pull::AsTheUserCloses) {
            EXPECT_TRUE(comPort.CommError);
        }
        EXPECT_EQ(Status(0), "COM1:OFF");
        EXPECT_FALSE(hComPort.IsOpen());

        ASSERT_TRUE(module.plugIn());
        ASSERT_TRUE(OpenComPort(true));
        EXPECT_TRUE(comPort.RecvRunning);
        // The new opening starts with an empty line: a frame arrives as its own line.
        frameReceived = false;
        ASSERT_TRUE(module.write(frame));
        ASSERT_TRUE(PumpUntil([] { return bool(frameReceived); }, 5000));
        EXPECT_EQ(Monitor().last(), Hex(frame));

        if (round == 0) {
            Pump(200); // the first round may start threads of the libraries for good
            fds = Descriptors();
            threads = Threads();
        }
    }
    // The last error exit's thread may still be on its way out.
    const bool settled = PumpUntil([&] { return Descriptors() <= fds && Threads() <= threads; }, 5000);
    EXPECT_TRUE(settled);
    EXPECT_LE(Descriptors(), fds);
    EXPECT_LE(Threads(), threads);

    CloseComPort();
    EXPECT_FALSE(hComPort.IsOpen());
    EXPECT_TRUE(PumpUntil([&] { return Threads() < threads; }, 5000)) << "the receive thread ends with the port";
    // The port's descriptor and the receive thread's wake-up and watch descriptors are gone.
    EXPECT_EQ(Descriptors(), fds - 3);
}

} // namespace
