// A module that floods the line while the user closes the port and quits: the close
// is prompt, the receive thread ends and the settings are saved.
#include "../terminal/terminal_fixture.h"
#include "flood.h"

#include <QElapsedTimer>

namespace {

struct QuitCase {
    const char* name;
    bool toggleFirst; // the user closes the port with the toggle before quitting
};

class FloodQuit : public TerminalTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(FloodQuit, EndsWithinTwoSecondsAndSaves)
{
    PtyModule module(1);
    WriteIni("; kept\r\n[COMPORT]\r\nPortName=COM1\r\nBaudRate=115200\r\n\r\n[Other]\r\nx=1\r\n");
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    comPort.RecvTout = 250; // a change the save must carry
    Flood flood(module.masterFd(),
                Frame(0x13, Bytes({1, 2, 3, 4}), Bytes({5, 6, 7, 8}), Bytes({0x83, 0x41, 0, 7, 0x83, 0x41})));
    // Well under way: more taken than the line holds, the monitor busy.
    ASSERT_TRUE(PumpUntil([&] { return flood.Written() > 256 * 1024 && Monitor().size() > 100; }, 20000));

    QElapsedTimer t;
    t.start();
    if (GetParam().toggleFirst) {
        frmMain->btnComOpen->click();
        EXPECT_FALSE(comPort.PortOpen);
    }
    frmMain->mmQuit->trigger();
    const qint64 ms = t.elapsed();
    EXPECT_LT(ms, 2000) << "closing took " << ms << " ms";
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_FALSE(comPort.RecvRunning);
    EXPECT_FALSE(hComPort.IsOpen());
    EXPECT_FALSE(module.exclusive()) << "the port is released";

    const QString saved = ReadIni();
    EXPECT_TRUE(saved.startsWith("; kept\r\n[COMPORT]\r\nPortName=COM1\r\nBaudRate=115200\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("RecvTout=250\r\n"));
    EXPECT_TRUE(saved.contains("\r\n\r\n[Other]\r\nx=1\r\n[QV-UNIT]\r\nRFch____=0\r\n"));
    EXPECT_TRUE(saved.endsWith("ProID___=0x0000\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Table, FloodQuit,
                         ::testing::Values(QuitCase{"QuitWithThePortOpen", false},
                                           QuitCase{"ToggleOffThenQuit", true}),
                         [](const ::testing::TestParamInfo<QuitCase>& i) { return std::string(i.param.name); });

} // namespace
