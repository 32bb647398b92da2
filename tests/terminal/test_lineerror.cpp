// The link's state under stress: a line error found by either side ends the receive
// thread at once, a close that waits keeps to the thread it stopped, LogTime stamps
// follow the lines, and the frame wait keeps to its deadline.
#include "terminal_fixture.h"
#include "../fault/flood.h"

#include "serial.h"

#include <QDateTime>
#include <QRegularExpression>
#include <atomic>

namespace {

// The line-error counters the driver would report for every port.
std::atomic<uint32_t> g_parityErrors{0};

class LineState : public TerminalTest {
protected:
    void SetUp() override
    {
        g_parityErrors = 0;
        plat::SetErrorCountSource([](int, plat::ErrorCounts& c) {
            c.parity = g_parityErrors;
            return true;
        });
    }
    void TearDown() override
    {
        TerminalTest::TearDown();
        plat::SetErrorCountSource(nullptr);
        plat::SetTickSource(nullptr);
    }

    static QByteArray KeyFrame(uint8_t n)
    {
        return Frame(0x13, Bytes({1, 2, 3, 4}), Bytes({5, 6, 7, n}), Bytes({0x83, 0x41, 0, 0, 1, 0xFE}));
    }
};

// ---------------------------------------------------------------- line errors

enum class Side { Send, Receive };
enum class Line { Quiet, Busy };
struct ErrorCase {
    Side side;
    Line line;
};

class LineErrors : public LineState, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LineErrors, EndTheReceiveThreadAtOnceAndTheToggleReopens)
{
    const ErrorCase c = GetParam();
    PtyModule module(1);
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    std::unique_ptr<Flood> flood;
    if (c.line == Line::Busy) {
        flood = std::make_unique<Flood>(module.masterFd(), KeyFrame(1));
        ASSERT_TRUE(WaitLines(20, 5000)) << "the flood does not reach the monitor";
    } else {
        Pump(300); // the receive thread settles into its wait on the silent port
    }

    ++g_parityErrors;
    if (c.side == Side::Send) {
        ClickOn(frmMain->btnSend);
    } else if (c.line == Line::Quiet) {
        ASSERT_TRUE(module.write(Bytes({0x55}))); // the byte that came with the error
    }

    ASSERT_TRUE(PumpUntil([] { return !comPort.PortOpen; }, 3000)) << "the port stayed open after the error";
    const int lines = frmMain->memoRecv->LineCount();
    EXPECT_FALSE(comPort.RecvRunning);
    EXPECT_TRUE(comPort.CommError);
    EXPECT_FALSE(hComPort.IsOpen());
    EXPECT_EQ(Status(0), "COM1:OFF");
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続中");
    EXPECT_EQ(presenter.messages, c.side == Side::Send ? QStringList{"Send ClearCommError dwErrorMask != 0"}
                                                       : QStringList{});
    EXPECT_TRUE(presenter.boxes.empty());
    // Nothing more is taken from the closed port: neither what the busy line still sends
    // nor a later frame on the quiet one. Both wait in the line for the next opening.
    if (flood)
        flood->Stop();
    else
        ASSERT_TRUE(module.write(KeyFrame(2)));
    Pump(200);
    EXPECT_EQ(frmMain->memoRecv->LineCount(), lines);
    EXPECT_EQ(Status(0), "COM1:OFF");

    ClickOn(frmMain->btnClear);
    ClickOn(frmMain->btnComOpen);
    ASSERT_TRUE(comPort.PortOpen);
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続中");
    const QString waiting = Hex(KeyFrame(c.line == Line::Busy ? 1 : 2));
    EXPECT_TRUE(PumpUntil([&] { return Monitor().contains(waiting); }, 3000)) << "the reopened port takes nothing";
}

INSTANTIATE_TEST_SUITE_P(Table, LineErrors,
                         ::testing::Values(ErrorCase{Side::Send, Line::Quiet}, ErrorCase{Side::Send, Line::Busy},
                                           ErrorCase{Side::Receive, Line::Quiet},
                                           ErrorCase{Side::Receive, Line::Busy}),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) {
                             return std::string(i.param.side == Side::Send ? "Send" : "Receive") +
                                    (i.param.line == Line::Quiet ? "OnAQuietLine" : "OnABusyLine");
                         });

// ---------------------------------------------------------------- nested close

// What the user does while a close waits for the receive thread: the toggle clicked
// once (close) or twice (close and open again), both queued before the wait.
struct NestedCase {
    int clicks;
    bool openAfter;
    const char* status;
    const char* toggle;
};

class NestedClose : public LineState, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedClose, TheOuterCloseWaitsOnlyForTheThreadItStopped)
{
    const NestedCase c = GetParam();
    PtyModule module(1);
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    Pump(100);

    bool nested = false;
    QTimer::singleShot(0, frmMain, [&] {
        nested = true;
        for (int i = 0; i < c.clicks; ++i) ClickOn(frmMain->btnComOpen);
    });
    // Ends a wait for the wrong thread, so that a fault shows as a failure, not a hang.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        rescued = true;
        if (comPort.RecvRunning) recvThread->Stop();
    });
    rescue.start(3000);

    ClickOn(frmMain->btnComOpen); // the outer close, whose wait runs the queued clicks
    rescue.stop();
    EXPECT_TRUE(nested);
    EXPECT_FALSE(rescued) << "the close waited for the receive thread of the next opening";
    EXPECT_EQ(bool(comPort.PortOpen), c.openAfter);
    EXPECT_EQ(bool(comPort.RecvRunning), c.openAfter);
    EXPECT_EQ(hComPort.IsOpen(), c.openAfter);
    EXPECT_EQ(Status(0), c.status);
    EXPECT_EQ(frmMain->btnComOpen->text(), QString::fromUtf8(c.toggle));

    if (c.openAfter) {
        const QByteArray frame = KeyFrame(9);
        ASSERT_TRUE(module.write(frame));
        ASSERT_TRUE(WaitLines(1, 3000)) << "the new opening's receive thread takes nothing";
        EXPECT_EQ(Monitor().last(), Hex(frame));
    }
    CloseComPort();
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_FALSE(comPort.RecvRunning);
}

INSTANTIATE_TEST_SUITE_P(Table, NestedClose,
                         ::testing::Values(NestedCase{1, false, "COM1:OFF", "接続"},
                                           NestedCase{2, true, "COM1:OK", "接続中"}),
                         [](const ::testing::TestParamInfo<NestedCase>& i) {
                             return std::string(i.param.openAfter ? "CloseAndOpen" : "Close");
                         });

// ---------------------------------------------------------------- LogTime stamps

TEST_F(LineState, LogTimeStampsFollowTheArrivalOfAPacedSeries)
{
    PtyModule module(1);
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    ClickOn(frmMain->ckLogTime);
    ASSERT_TRUE(frmMain->ckLogTime->isChecked());

    const int count = 60;
    std::vector<qint64> written;
    std::vector<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(KeyFrame(uint8_t(i)));
        written.push_back(QDateTime::currentMSecsSinceEpoch());
        ASSERT_TRUE(module.write(frames.back()));
        Pump(37);
    }
    ASSERT_TRUE(WaitLines(count, 5000));

    // Clock text (the clock's separators), "." and four digits, " =>", the hex line.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})\\D(\\d{2})\\D(\\d{2}) (\\d{2})\\D(\\d{2})\\D(\\d{2})\\.(\\d{4}) =>(.*)$"));
    const QStringList lines = Monitor();
    ASSERT_EQ(lines.size(), count);
    qint64 previous = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QRegularExpressionMatch m = form.match(lines[i]);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(8), Hex(frames[size_t(i)]));
        const int figure = m.captured(7).toInt();
        ASSERT_LT(figure, 1000);
        const QDateTime at(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                           QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), figure));
        const qint64 stamp = at.toMSecsSinceEpoch();
        EXPECT_GE(stamp, previous) << "the stamps run backwards";
        EXPECT_GE(stamp, written[size_t(i)] - 1) << "stamped before it was written";
        EXPECT_LT(stamp - written[size_t(i)], 200) << "stamped long after it arrived";
        previous = stamp;
    }
}

// ---------------------------------------------------------------- frame wait

// A frame that the pump of the wait handles (a posted event stands for the receive
// callback), with the clock moved to an offset from the wait's start at that moment.
struct WaitCase {
    uint32_t start;
    bool frameBefore;   // frameReceived already set when the wait begins
    uint32_t movedTo;   // the clock's offset when the frame is taken
    bool result;
    bool handled;       // the posted event ran
};

class FrameWait : public LineState, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(FrameWait, CountsOnlyAFrameTakenWithinTheTime)
{
    const WaitCase c = GetParam();
    Start();
    uint32_t now = c.start;
    plat::SetTickSource([&] { return now; });
    frameReceived = c.frameBefore;
    bool handled = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            handled = true;
            now = c.start + c.movedTo;
            frameReceived = true;
        },
        Qt::QueuedConnection);
    // A wait that would never end on the still clock is ended by the real one.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { now = c.start + 100000; });
    guard.start(3000);

    EXPECT_EQ(WaitRecvFrame(500), c.result);
    EXPECT_EQ(handled, c.handled);
    EXPECT_TRUE(guard.isActive()) << "the wait went on past its time";
    plat::SetTickSource(nullptr);
    QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameWait,
    ::testing::Values(WaitCase{1000, true, 0, true, false},           // set before: no message handled
                      WaitCase{1000, false, 0, true, true},           // taken at once
                      WaitCase{1000, false, 500, true, true},         // taken at the deadline itself
                      WaitCase{1000, false, 501, false, true},        // taken past it, in the last pump
                      WaitCase{0xFFFFFF00u, false, 500, true, true},  // across the wrap of the tick count
                      WaitCase{0xFFFFFF00u, false, 501, false, true}));

} // namespace
