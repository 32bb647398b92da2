// How received lines reach the monitor: the split at LineSize, the 1000-line limit,
// LogTime, One Shot and the line count.
#include "terminal_fixture.h"

#include <QRegularExpression>

namespace {

// Writes frames into the terminal from a module and checks what appears in the monitor. Open
// stores the line size in the settings before the start that reads them, and Send waits for the
// lines a frame should add. A frame is 13 bytes plus its parameters, and one byte takes four
// characters on the monitor, so expected lengths follow from the parameter count. The last source
// byte tells senders apart for One Shot.
QByteArray FrameFrom(int sender, int paramLen)
{
    return Frame(0x01, Bytes({1, 2, 3, 4}), Bytes({0xA0, 0, 0, sender & 0xFF}), QByteArray(paramLen, char(0x22)));
}

class Display : public TerminalTest {
protected:
    std::unique_ptr<PtyModule> module;
    void Open(int lfSize = 32)
    {
        module = std::make_unique<PtyModule>(1);
        WriteIni(QString("[COMPORT]\r\nLFSize__=%1\r\n").arg(lfSize));
        Start();
        ASSERT_TRUE(comPort.PortOpen);
    }
    void Send(const QByteArray& f, int lines)
    {
        const int before = frmMain->memoRecv->LineCount();
        module->write(f);
        ASSERT_TRUE(WaitLines(before + lines)) << "expected " << lines << " more lines";
    }
};

struct SplitCase {
    int lfSize;
    int paramLen;
    std::vector<int> parts;
};

class Split : public Display, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(Split, LongLinesAreSplitOnce)
{
    const SplitCase c = GetParam();
    Open(c.lfSize);
    const QByteArray f = FrameFrom(1, c.paramLen);
    module->write(f);
    // A fixed wait, because waiting for the expected count would miss an extra line arriving
    // later.
    Pump(300);
    const QStringList lines = Monitor();
    ASSERT_EQ(lines.size(), int(c.parts.size()));
    for (size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(lines[int(i)].size(), c.parts[i]);
    EXPECT_EQ(lines.join(""), Hex(f));
}

// With 31 parameters the frame has 44 bytes and 176 characters, cut at 32 * 4 = 128 to leave 48.
// The rest is not cut again, as 59 parameters show with 160. A size of 19 leaves 19 bytes whole,
// and 0 or less gives an empty first line.
INSTANTIATE_TEST_SUITE_P(Table, Split,
                         ::testing::Values(SplitCase{32, 6, {76}}, SplitCase{32, 31, {128, 48}},
                                           SplitCase{32, 59, {128, 160}}, SplitCase{0, 6, {0, 76}},
                                           SplitCase{-2, 6, {0, 76}}, SplitCase{19, 6, {76}}));

TEST_F(Display, LogTimeLinesCarryTheClockAndAreNeverSplit)
{
    Open(1);
    frmMain->ckLogTime->setChecked(true);
    Pump(700); // the clock has ticked
    const QString clock = frmMain->pnlClock->Caption();
    ASSERT_FALSE(clock.isEmpty());
    const QByteArray f = FrameFrom(1, 59);
    Send(f, 1);
    const QString line = Monitor().last();
    const QRegularExpression form("^(.+)\\.(\\d{4}) =>( .*)$");
    const auto m = form.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    EXPECT_EQ(m.captured(3), Hex(f));
    EXPECT_LT(m.captured(2).toInt(), 1000);
    // Only the length is compared, since the clock may tick between reading it and the frame's
    // arrival.
    EXPECT_EQ(m.captured(1).size(), clock.size());
}

TEST_F(Display, OneShotShowsEachSenderOnceAndNumbersThem)
{
    Open();
    frmMain->ckOneShot->setChecked(true);
    frmMain->ckLogTime->setChecked(true);
    Pump(700); // the clock has ticked
    Send(FrameFrom(1, 6), 1);
    module->write(FrameFrom(1, 6));
    Pump(200);
    EXPECT_EQ(frmMain->memoRecv->LineCount(), 1) << "a sender already seen is not shown again";
    Send(FrameFrom(2, 6), 1);
    const QStringList lines = Monitor();
    const QRegularExpression form("^\\[(...)\\] (.+)\\.(\\d{4}) =>( .*)$");
    auto first = form.match(lines[0]);
    auto second = form.match(lines[1]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    ASSERT_TRUE(second.hasMatch());
    EXPECT_EQ(first.captured(1), "  1");
    EXPECT_EQ(second.captured(1), "  2");
    EXPECT_EQ(second.captured(4), Hex(FrameFrom(2, 6)));
    EXPECT_EQ(Status(0), "2");
}

TEST_F(Display, OneShotTableFullShowsNewSendersEveryTime)
{
    Open();
    frmMain->ckOneShot->setChecked(true);
    for (int i = 0; i < 500; ++i) {
        // No sender from FrameFrom starts with 0xEE, so the full table holds no match.
        peerTable[i][0] = 0xEE;
        peerTable[i][3] = uint8_t(i);
    }
    peerCount = 500;
    frmMain->ckLogTime->setChecked(true);
    Send(FrameFrom(7, 6), 1);
    // The same sender shows again because the full table had no room to record it.
    Send(FrameFrom(7, 6), 1);
    EXPECT_TRUE(Monitor().last().startsWith("[500] "));
}

TEST_F(Display, TheMonitorIsClearedOnceItHoldsMoreThan1000Lines)
{
    Open();
    QByteArray burst;
    for (int i = 0; i < 1001; ++i) burst += FrameFrom(1, 0);
    module->write(burst);
    ASSERT_TRUE(WaitLines(1001, 5000));
    Pump(100);
    EXPECT_EQ(frmMain->memoRecv->LineCount(), 1001);
    // The limit is tested before a line is added: 1001 lines may stand, and the next frame clears
    // them and becomes the only one.
    Send(FrameFrom(2, 0), 0);
    Pump(200);
    EXPECT_EQ(Monitor(), QStringList{Hex(FrameFrom(2, 0))});
    EXPECT_EQ(Status(0), "1");
}

TEST_F(Display, AFilteredLineStillClearsAFullMonitorAndKeepsTheCount)
{
    Open();
    QStringList many;
    for (int i = 0; i < 1001; ++i) many << "x";
    frmMain->memoRecv->SetLines(many);
    frmMain->ckOneShot->setChecked(true);
    rxSrcID[0] = 0xA0; rxSrcID[3] = 3;
    frmMain->IsPeerLogged(); // sender 3 is known
    frmMain->sBar->SetPanelText(0, "before");
    module->write(FrameFrom(3, 0));
    Pump(300);
    // The clearing comes before the One Shot filter, so the monitor ends empty and the count panel
    // is not rewritten.
    EXPECT_EQ(frmMain->memoRecv->LineCount(), 0);
    EXPECT_EQ(Status(0), "before");
}

TEST_F(Display, SrcIdFollowsTheLastSenderOnlyInFollowMode)
{
    Open();
    Send(FrameFrom(5, 0), 1);
    EXPECT_EQ(frmMain->edtSrcID->text(), "FF FF FF FF");
    frmMain->lblSendSrcID->Tag = 1;
    Send(FrameFrom(6, 0), 1);
    EXPECT_EQ(frmMain->edtSrcID->text(), "A0 00 00 06 ");
    EXPECT_EQ(frmMain->pnlDstID->Caption(), "A0 00 00 06 ");
}

TEST_F(Display, TheMixedFormShowsTextBytesAsCharacters)
{
    Open();
    frmMain->lblSendText->Tag = 1;
    // The third byte is the total length, 0x11 for 17 bytes. The first 13 stay in hex, and 0x0D
    // among the text bytes still shows as 0Dh.
    const QByteArray f = Bytes({0x0F, 0x5A, 0x11, 0x00, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                0x41, 0x42, 0x0D, 0x43});
    Send(f, 1);
    EXPECT_EQ(Monitor().last(), Hex(f.left(13)) + " AB 0Dh C");
}

} // namespace
