// Opening, configuring, writing and closing the COM port, with a pty as the module.
#include "terminal_fixture.h"
#include "widgets.h"

namespace {

class Port : public TerminalTest {
protected:
    std::unique_ptr<PtyModule> module;
    void Plug(int n = 1) { module = std::make_unique<PtyModule>(n); }
};

struct LineCase {
    int32_t baud;
    int32_t byteSize;
    const char* parity;
    int32_t stopBits;
    int lineBaud, dataBits;
    char lineParity;
    int lineStop;
};

class LineSettings : public Port, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineSettings, TheRecordSetsTheLine)
{
    const LineCase c = GetParam();
    Plug();
    WriteIni(QString("[COMPORT]\r\nBaudRate=%1\r\nByteSize=%2\r\nParity__=%3\r\nStopBits=%4\r\n")
                 .arg(c.baud).arg(c.byteSize).arg(c.parity).arg(c.stopBits));
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    const PtyLine line = module->line();
    ASSERT_TRUE(line.ok);
    EXPECT_EQ(line.baud, c.lineBaud);
    EXPECT_EQ(line.stopBits, c.lineStop);
    // A pty keeps 8N whatever it is asked: the frame format is read from the request.
    const plat::LineSettings& asked = hComPort.RequestedLine();
    EXPECT_EQ(asked.baudRate, c.lineBaud);
    EXPECT_EQ(asked.byteSize, c.dataBits);
    EXPECT_EQ(asked.parity, c.lineParity == 'N' ? plat::Parity::None
                            : c.lineParity == 'O' ? plat::Parity::Odd : plat::Parity::Even);
    EXPECT_EQ(asked.stopBits, c.lineStop);
    EXPECT_FALSE(line.crtscts);
    EXPECT_FALSE(line.ixon);
    EXPECT_FALSE(line.ixoff);
    EXPECT_EQ(comPort.BaudRate, c.baud) << "the record keeps its own value";
}

INSTANTIATE_TEST_SUITE_P(Table, LineSettings,
                         ::testing::Values(LineCase{38400, 8, "NONE", 1, 38400, 8, 'N', 1},
                                           LineCase{14400, 8, "NONE", 1, 9600, 8, 'N', 1},
                                           LineCase{0, 8, "NONE", 1, 9600, 8, 'N', 1},
                                           LineCase{76800, 8, "NONE", 1, 76800, 8, 'N', 1},
                                           LineCase{56000, 8, "NONE", 1, 56000, 8, 'N', 1},
                                           LineCase{115200, 7, "ODD", 2, 115200, 7, 'O', 2},
                                           LineCase{1200, 5, "EVEN", 0, 1200, 7, 'E', 2},
                                           LineCase{2400, 8, "odd", 1, 2400, 8, 'N', 1}));

TEST_F(Port, AFailedOpenAtStartUpShowsNoBox)
{
    Start(); // COM1 is not in the map
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_TRUE(comPort.CommError);
    EXPECT_EQ(Status(0), "COM1:OFF");
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続");
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(Port, AFailedOpenAfterThePortDialogShowsTheBox)
{
    Start();
    showOpenError = true;
    EXPECT_FALSE(OpenComPort(true));
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "INVALID HANDLE");
    EXPECT_EQ(presenter.boxes[0].caption, "Comm Open");
    EXPECT_EQ(presenter.boxes[0].flags & 0xF0, plat::MB_ICONEXCLAMATION);
}

TEST_F(Port, OpenShowsOkAndTheConnectedToggle)
{
    Plug();
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    EXPECT_TRUE(comPort.RecvRunning);
    EXPECT_FALSE(comPort.CommError);
    EXPECT_EQ(Status(0), "COM1:OK");
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続中");
    EXPECT_EQ(plat::FontColor(frmMain->btnComOpen), plat::clBlue());
    EXPECT_TRUE(module->exclusive());
}

TEST_F(Port, OpeningAnOpenPortClosesItFirst)
{
    Plug();
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    EXPECT_TRUE(OpenComPort(true));
    EXPECT_TRUE(comPort.PortOpen);
    EXPECT_TRUE(comPort.RecvRunning);
    EXPECT_EQ(Status(0), "COM1:OK");
}

TEST_F(Port, CloseRestoresTheToggleAndCloseOfAClosedPortChangesNothing)
{
    Plug();
    Start();
    CloseComPort();
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_FALSE(comPort.RecvRunning);
    EXPECT_EQ(Status(0), "COM1:OFF");
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続");
    EXPECT_EQ(plat::FontColor(frmMain->btnComOpen), plat::clWindowText());
    frmMain->sBar->SetPanelText(0, "untouched");
    CloseComPort();
    EXPECT_EQ(Status(0), "untouched");
}

TEST_F(Port, APortInUseDoesNotOpen)
{
    Plug();
    plat::SerialPort other;
    ASSERT_TRUE(other.Open("COM1"));
    Start();
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_EQ(Status(0), "COM1:OFF");
    other.Close();
    EXPECT_TRUE(OpenComPort(true));
}

TEST_F(Port, LongNamesOpenThroughTheDevicePrefix)
{
    Plug(12);
    WriteIni("[COMPORT]\r\nPortName=COM12\r\n");
    Start();
    EXPECT_TRUE(comPort.PortOpen);
    EXPECT_EQ(Status(0), "COM12:OK");
}

TEST_F(Port, AnEmptyPortNameFails)
{
    Plug();
    WriteIni("[COMPORT]\r\nPortName=\r\n");
    Start();
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_EQ(Status(0), ":OFF");
}

TEST_F(Port, SendWritesTheBytesUnchanged)
{
    Plug();
    Start();
    const QByteArray data = Bytes({0x0F, 0x5A, 0x0D, 0x00, 0x0A, 0x0D, 0x03});
    SendComData(reinterpret_cast<const uint8_t*>(data.constData()), data.size());
    SendComData(nullptr, 0);
    EXPECT_EQ(module->readAll(), data);
}

TEST_F(Port, SendOnAClosedPortWritesAndShowsNothing)
{
    Plug();
    Start();
    CloseComPort();
    const uint8_t b[2] = {1, 2};
    SendComData(b, 2);
    EXPECT_TRUE(module->readAll(200).isEmpty());
    EXPECT_TRUE(presenter.messages.isEmpty());
}

TEST_F(Port, APulledCableEndsTheReceiveThreadAndTheToggleReopens)
{
    Plug();
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    module->pullCable();
    ASSERT_TRUE(PumpUntil([] { return !comPort.PortOpen; }, 2000));
    EXPECT_FALSE(comPort.RecvRunning);
    EXPECT_TRUE(comPort.CommError);
    EXPECT_EQ(Status(0), "COM1:OFF");
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続中") << "the toggle is left as it was";
    EXPECT_TRUE(presenter.boxes.empty());

    CloseComPort(); // nothing to do after the error exit
    EXPECT_EQ(Status(0), "COM1:OFF");

    ASSERT_TRUE(module->plugIn());
    frmMain->btnComOpen->click();
    EXPECT_TRUE(comPort.PortOpen);
    EXPECT_EQ(Status(0), "COM1:OK");
    const QByteArray frame = Frame(0x13, Bytes({1, 2, 3, 4}), Bytes({5, 6, 7, 8}), Bytes({0x83, 0x41, 0, 0, 1, 0xFE}));
    module->write(frame);
    ASSERT_TRUE(WaitLines(1));
    EXPECT_EQ(Monitor().last(), Hex(frame));
}

TEST_F(Port, SendingToAVanishedDeviceCountsAsAnError)
{
    Plug();
    Start();
    // Stop the receive side first so that only the send side sees the loss.
    recvThread->Terminate();
    ASSERT_TRUE(PumpUntil([] { return !comPort.RecvRunning; }, 2000));
    module->pullCable();
    const uint8_t b[1] = {0x55};
    SendComData(b, 1);
    EXPECT_EQ(presenter.messages, QStringList{"Send ClearCommError dwErrorMask != 0"});
    EXPECT_TRUE(comPort.CommError);
}

TEST_F(Port, TheToggleClosesAndOpens)
{
    Plug();
    Start();
    frmMain->btnComOpen->click();
    EXPECT_FALSE(comPort.PortOpen);
    frmMain->btnComOpen->click();
    EXPECT_TRUE(comPort.PortOpen);
}

TEST_F(Port, WaitsKeepToTheirTimeAcrossATickWrap)
{
    Start();
    uint32_t now = 0xFFFFFFF0u;
    int calls = 0;
    plat::SetTickSource([&] { ++calls; return now += 1; });
    WaitMs(40);
    EXPECT_GE(now - 0xFFFFFFF0u, 40u);
    EXPECT_LT(now - 0xFFFFFFF0u, 45u);

    now = 0xFFFFFFF0u;
    frameReceived = false;
    EXPECT_FALSE(WaitRecvFrame(30));
    EXPECT_GT(now - 0xFFFFFFF0u, 30u);

    calls = 0;
    frameReceived = true;
    EXPECT_TRUE(WaitRecvFrame(30));
    EXPECT_LE(calls, 1) << "an earlier frame ends the wait at once";
    calls = 0;
    WaitMs(0);
    EXPECT_LE(calls, 2);
    plat::SetTickSource(nullptr);
}

TEST_F(Port, AFrameArrivingDuringAWaitEndsIt)
{
    Plug();
    Start();
    frameReceived = false;
    module->write(Frame(0x00, Bytes({1, 2, 3, 4}), Bytes({5, 6, 7, 8}), QByteArray()));
    EXPECT_TRUE(WaitRecvFrame(2000));
}

TEST_F(Port, ReopeningManyTimesLeavesNothingBehind)
{
    Plug();
    Start();
    for (int i = 0; i < 30; ++i) {
        CloseComPort();
        ASSERT_TRUE(OpenComPort(true)) << i;
    }
    EXPECT_TRUE(comPort.RecvRunning);
}

} // namespace
