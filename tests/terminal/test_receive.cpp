// The receive path from the pty module to the monitor: line ends of every delimiter
// kind, the module-frame parser, the line limit and the idle flush.
#include "terminal_fixture.h"

#include <QEventLoop>
#include <QTimer>
#include <sys/resource.h>

namespace {

// None of these bytes is 0x0F, so the id and Parameter fields of a test frame cannot be taken for
// the start of another frame.
const QByteArray kDst = Bytes({0x12, 0x34, 0x56, 0x78});
const QByteArray kSrc = Bytes({0x83, 0x41, 0x00, 0x07});
const QByteArray kKeyParam = Bytes({0x83, 0x41, 0x00, 0x00, 0x05, 0xFA});

// Each test writes raw bytes on the module side and compares the monitor text, where a byte takes
// four characters, such as " 41h". What ends a line is a delimiter, a complete frame, the length
// limit or the idle flush.
class Receive : public TerminalTest {
protected:
    std::unique_ptr<PtyModule> module;

    // The pty and the settings file must both exist before Start, because Start loads the settings
    // and opens the port. With "無し" no delimiter ends a line, which leaves the frame parser, the
    // limit and the flush.
    void Open(const QString& recvDlmt, int recvTout = 100)
    {
        module = std::make_unique<PtyModule>(1);
        WriteIni(QString("[COMPORT]\r\nRecvDlmt=%1\r\nRecvTout=%2\r\n").arg(recvDlmt).arg(recvTout));
        Start();
        ASSERT_TRUE(comPort.PortOpen);
    }

    // What the monitor shows after the module sent bytes and the line went quiet.
    QStringList Feed(const QByteArray& bytes, int quietMs = 300)
    {
        module->write(bytes);
        // The pause has to be longer than the RecvTout given to Open, otherwise bytes without a
        // line end are still held back. The result is the whole monitor, earlier lines included.
        Pump(quietMs);
        return Monitor();
    }
};

TEST_F(Receive, AFrameIsOneLineAndUpdatesTheIdentifierPanels)
{
    Open("無し");
    const QByteArray frame = Frame(0x13, kDst, kSrc, kKeyParam);
    ASSERT_EQ(frame.size(), 19);
    module->write(frame);
    ASSERT_TRUE(WaitLines(1));
    EXPECT_EQ(Monitor(), QStringList{Hex(frame)});
    // 13 header bytes and 6 Parameter bytes make 19, and 19 * 4 = 76 characters stay below the
    // default LineSize of 128, so the frame is not wrapped.
    EXPECT_EQ(Monitor()[0].size(), 76);
    // The panels are crossed against the frame: pnlSrcID shows the frame's destination and
    // pnlDstID its sender.
    EXPECT_EQ(frmMain->pnlSrcID->Caption(), "12 34 56 78 ");
    EXPECT_EQ(frmMain->pnlDstID->Caption(), "83 41 00 07 ");
    EXPECT_TRUE(frameReceived);
    EXPECT_EQ(Status(0), "1");
}

TEST_F(Receive, TwoFramesInOneBurstAreTwoLines)
{
    Open("無し");
    const QByteArray a = Frame(0x13, kDst, kSrc, kKeyParam, 1);
    const QByteArray b = Frame(0x17, kDst, kSrc, Bytes({3, 4, 5, 0, 0, 0, 0, 0}), 2);
    // Both frames arrive in one write and no silence separates them, so the split at byte 19 has
    // to come from the first frame's length byte.
    EXPECT_EQ(Feed(a + b), (QStringList{Hex(a), Hex(b)}));
}

TEST_F(Receive, BytesBeforeASyncEndAsALineOfTheirOwn)
{
    // Stray bytes must not shorten the frame that follows them.
    Open("無し");
    const QByteArray frame = Frame(0x13, kDst, kSrc, kKeyParam);
    EXPECT_EQ(Feed(Bytes({0x01, 0x02, 0x03}) + frame), (QStringList{" 01h 02h 03h", Hex(frame)}));
    EXPECT_EQ(frmMain->pnlDstID->Caption(), "83 41 00 07 ");
}

TEST_F(Receive, AParameterReplyAfterStrayBytesStillSetsTheIdentifiers)
{
    Open("無し");
    QByteArray param(31, '\0');
    // Parameter bytes 19 to 22 are frame bytes 32 to 35. If the two stray bytes were counted as
    // part of the frame, the identifiers would be read two places off.
    param[19] = char(0x12); param[20] = char(0x34); param[21] = char(0x83); param[22] = char(0x41);
    const QByteArray reply = Frame(0x00, kDst, kSrc, param);
    ASSERT_EQ(reply.size(), 44);
    Feed(Bytes({0xAA, 0xBB}) + reply);
    EXPECT_EQ(sysIDHi, 0x12);
    EXPECT_EQ(sysIDLo, 0x34);
    EXPECT_EQ(proIDHi, 0x83);
    EXPECT_EQ(proIDLo, 0x41);
    EXPECT_EQ(frmMain->edtSysID->text(), "0x1234");
    EXPECT_EQ(frmMain->pnlProID->Caption(), "ProID: 0x8341");
}

struct ReplyCase {
    uint8_t msgId;
    int paramLen;
    bool sets;
};

class ParameterReply : public Receive, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ParameterReply, OnlyA44ByteFrameWithMsgIdZeroSetsTheIdentifiers)
{
    const ReplyCase c = GetParam();
    Open("無し");
    QByteArray param(c.paramLen, char(0x5C));
    const QByteArray f = Frame(c.msgId, kDst, kSrc, param);
    // The monitor wraps at 128 characters, or 32 bytes. A 44-byte frame needs 176 characters and
    // so fills two lines; the 43-byte and 45-byte frames do too.
    EXPECT_EQ(Feed(f).size(), 1 + (f.size() * 4 > 128 ? 1 : 0));
    // The settings file written by Open has no identifiers, so sysIDHi starts at 0 and can equal
    // the filler 0x5C just when the reply was taken.
    EXPECT_EQ(sysIDHi == 0x5C, c.sets);
}

INSTANTIATE_TEST_SUITE_P(Table, ParameterReply,
                         ::testing::Values(ReplyCase{0x00, 31, true}, ReplyCase{0x01, 31, false},
                                           ReplyCase{0x00, 30, false}, ReplyCase{0x00, 32, false}));

TEST_F(Receive, ABadSecondSyncByteDropsTheLine)
{
    Open("無し");
    // The pause is longer than RecvTout, so an empty monitor shows that both bytes were discarded
    // and not merely waiting for the flush.
    EXPECT_TRUE(Feed(Bytes({0x0F, 0x41})).isEmpty());
    EXPECT_FALSE(frameReceived);
}

struct LenCase {
    int len;
    bool accepted;
};

class LenByte : public Receive, public ::testing::WithParamInterface<LenCase> {};

TEST_P(LenByte, LengthsOf73OrMoreAreRejected)
{
    const LenCase c = GetParam();
    Open("無し");
    // Header and enough filler for the longest accepted frame; no 0x0F among it.
    QByteArray bytes = Bytes({0x0F, 0x5A, c.len, 0x01, 0x00});
    // Five header bytes plus len - 5 filler bytes make the message exactly as long as its length
    // byte says: for 0x48 that is 5 + 67 = 72.
    bytes += QByteArray(c.len - 5 > 0 ? c.len - 5 : 0, char(0x11));
    const QStringList lines = Feed(bytes);
    if (c.accepted) {
        EXPECT_TRUE(frameReceived);
        // 72 bytes give 288 characters, which the monitor breaks at 128, so the lines are joined
        // before they are measured.
        EXPECT_EQ(lines.join("").size(), c.len * 4);
    } else {
        EXPECT_FALSE(frameReceived);
        // The frame start is dropped; the filler is shown by the idle flush.
        EXPECT_EQ(lines.join("").size(), (bytes.size() - 3) * 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LenByte,
                         ::testing::Values(LenCase{0x48, true}, LenCase{0x49, false}, LenCase{0x80, false},
                                           LenCase{0xFF, false}, LenCase{13, true}));

TEST_F(Receive, AFrameCutBySilenceIsFlushedAndItsTailHeldFromScratch)
{
    Open("無し", 50);
    const QByteArray frame = Frame(0x13, kDst, kSrc, kKeyParam);
    module->write(frame.left(10));
    Pump(250);
    // After 50 ms of silence the first 10 bytes are shown as they are and the parser starts
    // afresh. The other 9 bytes hold no Sync, so they too wait for the flush and never complete a
    // frame.
    EXPECT_EQ(Monitor(), QStringList{Hex(frame.left(10))});
    EXPECT_FALSE(frameReceived);
    module->write(frame.mid(10));
    Pump(250);
    EXPECT_EQ(Monitor(), (QStringList{Hex(frame.left(10)), Hex(frame.mid(10))}));
    EXPECT_FALSE(frameReceived);
    // The next frame is parsed from its Sync.
    module->write(frame);
    ASSERT_TRUE(WaitLines(3));
    EXPECT_EQ(Monitor().last(), Hex(frame));
    EXPECT_TRUE(frameReceived);
}

struct DelimiterCase {
    const char* name;
    const char* recvDlmt;
    QByteArray in;
    QStringList lines; // what the monitor shows once the line is quiet
};

class Delimiters : public Receive, public ::testing::WithParamInterface<DelimiterCase> {};

TEST_P(Delimiters, LinesEndAsTheKindSays)
{
    const DelimiterCase& c = GetParam();
    Open(QString::fromUtf8(c.recvDlmt), 60);
    EXPECT_EQ(Feed(c.in), c.lines);
}

// ETX, CR, LF and ALL keep the delimiter in the line, while CRLF removes it and shows an empty
// line as one space, 20h. ALL ends a line at 0x00 or 0x1F but not at 0x20, 0x7F or above. The
// lower-case "etx" is not recognised, so its bytes run on until the flush. The names become part
// of the test names, where googletest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Delimiters,
    ::testing::Values(
        DelimiterCase{"etx_kept", "ETX", Bytes({0x41, 0x03, 0x42}), {" 41h 03h", " 42h"}},
        DelimiterCase{"cr_kept", "CR", Bytes({0x41, 0x0D, 0x0A}), {" 41h 0Dh", " 0Ah"}},
        DelimiterCase{"lf_kept", "LF", Bytes({0x41, 0x0A, 0x42, 0x0A}), {" 41h 0Ah", " 42h 0Ah"}},
        DelimiterCase{"crlf_removed", "CRLF", Bytes({0x41, 0x42, 0x0D, 0x0A}), {" 41h 42h"}},
        DelimiterCase{"crlf_bare", "CRLF", Bytes({0x0D, 0x0A}), {" 20h"}},
        DelimiterCase{"crlf_lone_lf", "CRLF", Bytes({0x41, 0x0A, 0x42}), {" 41h 0Ah 42h"}},
        DelimiterCase{"crlf_lone_cr", "CRLF", Bytes({0x0D, 0x41, 0x0D, 0x0A}), {" 0Dh 41h"}},
        DelimiterCase{"all_1f", "ALL", Bytes({0x41, 0x1F, 0x20, 0x7F, 0x80, 0xFF}), {" 41h 1Fh", " 20h 7Fh 80h FFh"}},
        DelimiterCase{"all_japanese", "ALL(制御コード全般)", Bytes({0x41, 0x00, 0x42}), {" 41h 00h", " 42h"}},
        DelimiterCase{"case_counts", "etx", Bytes({0x41, 0x03, 0x42}), {" 41h 03h 42h"}},
        DelimiterCase{"empty_is_frames", "", Bytes({0x41, 0x0D, 0x0A}), {" 41h 0Dh 0Ah"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Receive, ALongLineEndsAtItsByte4097AndTheRestIsFlushed)
{
    Open("無し", 100);
    // This has to follow Open, because loading the settings sets LineSize again.
    comPort.LineSize = 1 << 30; // one monitor line per received line
    QByteArray burst(5000, char(0x41));
    const QStringList lines = Feed(burst, 500);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 4097 * 4);
    EXPECT_EQ(lines[1].size(), 903 * 4);
}

TEST_F(Receive, ALongLineEndsInEveryKind)
{
    Open("CR", 100);
    comPort.LineSize = 1 << 30;
    const QStringList lines = Feed(QByteArray(4100, char(0x41)), 500);
    // The 4097-byte limit also holds while the receiver looks for a CR that does not come; the 3
    // bytes left over form the second line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 4097 * 4);
}

TEST_F(Receive, ClosingInTheMiddleOfAFrameDropsTheUnfinishedBytes)
{
    // With a timeout of 100 seconds the idle flush cannot interfere, so closing the port is what
    // removes the 7 bytes. Had they survived, they would show up ahead of the new frame.
    Open("無し", 100000);
    const QByteArray frame = Frame(0x13, kDst, kSrc, kKeyParam);
    module->write(frame.left(7));
    Pump(100);
    CloseComPort();
    ASSERT_TRUE(OpenComPort(true));
    module->write(frame);
    ASSERT_TRUE(WaitLines(1));
    EXPECT_EQ(Monitor(), QStringList{Hex(frame)});
}

TEST_F(Receive, ATickWrapDoesNotHoldBackTheIdleFlush)
{
    uint32_t now = 0xFFFFFF00u;
    // The tick source is frozen at now, so the first Pump passes real time but no ticks and the
    // bytes stay held. Adding 0x200 wraps the counter to 0x100, and the unsigned difference is
    // still 512, beyond the 100 of RecvTout.
    plat::SetTickSource([&now] { return now; });
    Open("無し", 100);
    module->write(Bytes({0x41, 0x42}));
    Pump(100);
    EXPECT_TRUE(Monitor().isEmpty());
    now += 0x200; // past the wrap, 512 ms later
    Pump(100);
    // The source refers to the local variable now, so it must be removed before the test returns.
    plat::SetTickSource(nullptr);
    EXPECT_EQ(Monitor(), QStringList{" 41h 42h"});
}

TEST_F(Receive, AnOpenSilentPortLetsTheProcessorRest)
{
    Open("無し");
    // RUSAGE_SELF adds up all threads of the process, so the receiving thread is counted with the
    // main one. The result is user plus system time in microseconds.
    auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
    };
    const double before = cpu();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    // The event loop sleeps between events, so the wait itself adds little to the measured time.
    // The limit of 200000 us is a fifth of one processor.
    loop.exec();
    const double used = cpu() - before;
    // Polling back to back keeps both threads busy for the whole second.
    EXPECT_LT(used, 200000.0) << used << " us of processor time in one idle second";
}

} // namespace
