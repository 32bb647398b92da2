// The module commands as the pty module receives them: "My RFch", "Init", "Read" and
// "To RFch" for every device kind, the shared sequence counter, and the opening step.
#include "terminal_fixture.h"

#include <thread>

namespace {

const QByteArray kAll = Bytes({0xFF, 0xFF, 0xFF, 0xFF});
const QByteArray kPeer = Bytes({0x83, 0x41, 0x00, 0x07});

// The parameter block that "My RFch" sends, and the one of "Init" with its baud code.
QByteArray SetParamBlock(uint8_t ch, uint8_t pw, const QByteArray& ids)
{
    return Bytes({ch, pw, 0x01, 0x08, 0x08, 0x01, 0x04, 0x0A, 0x05, 0x03, 0x05, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                  0x01, 0x51}) +
           ids;
}
QByteArray DefaultWriteBlock(uint8_t ch, uint8_t pw, uint8_t baud, const QByteArray& ids)
{
    QByteArray b = SetParamBlock(ch, pw, ids);
    b.insert(11, char(baud));
    return b;
}

class Commands : public TerminalTest {
protected:
    std::unique_ptr<PtyModule> module;

    // The terminal started with the module on COM1 and the given settings lines.
    void StartWith(const QString& qvUnit = QString())
    {
        module = std::make_unique<PtyModule>(1);
        WriteIni("[QV-UNIT]\r\n" + qvUnit);
        Start();
        ASSERT_TRUE(comPort.PortOpen);
    }

    // The device list's selection with the radio lists of that kind, as the device
    // list's own handler leaves them.
    void SelectDevice(int kind)
    {
        frmMain->cmbDevice->setCurrentIndex(kind);
        FillRadioLists(frmMain, kind);
    }

    void SelectRadio(int ch, int pw)
    {
        frmMain->cmbRFch->setCurrentIndex(ch);
        frmMain->cmbRFpw->setCurrentIndex(pw);
    }

    // Everything the module receives until the line has been quiet a while.
    QByteArray Received(int timeoutMs = 1000) { return module->readAll(timeoutMs); }
};

// ---------------------------------------------------------------- by device kind

enum Button { RFch, Init, Read };

struct KindCase {
    const char* name;
    int kind;
    Button button;
    QByteArray expected; // with Seq 0
};

QAbstractButton* ButtonOf(Button b)
{
    switch (b) {
    case RFch: return frmMain->btnRFch;
    case Init: return frmMain->btnInit;
    default: return frmMain->btnRead;
    }
}

class ByDeviceKind : public Commands, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ByDeviceKind, WritesExactlyTheFrameOfItsKind)
{
    const KindCase& c = GetParam();
    StartWith("RFch____=3\r\nRFpw____=15\r\nSysID___=0x1234\r\nProID___=0x8341\r\n");
    SelectDevice(c.kind);
    if (c.kind <= 1) SelectRadio(3, 15);
    ButtonOf(c.button)->click();
    EXPECT_EQ(Received(c.expected.isEmpty() ? 300 : 1000), c.expected);
}

const QByteArray kIds = Bytes({0x12, 0x34, 0x83, 0x41});
const QByteArray kAltDefault = Bytes({3, 15, 0x1E, 0x01, 0x00, 0x04, 0x00, 0x0A, 0x1E});

INSTANTIATE_TEST_SUITE_P(
    Table, ByDeviceKind,
    ::testing::Values(
        KindCase{"Kind0MyRFch", 0, RFch, Frame(0x2A, kAll, kAll, SetParamBlock(3, 15, kIds))},
        KindCase{"Kind0Init", 0, Init, Frame(0x7E, kAll, kAll, DefaultWriteBlock(3, 15, 0, kIds))},
        KindCase{"Kind0Read", 0, Read, Frame(0x7D, kAll, kAll, {})},
        KindCase{"Kind1Init", 1, Init, Frame(0x74, kAll, kAll, kAltDefault)},
        KindCase{"Kind1Read", 1, Read, Frame(0x73, kAll, kAll, {})},
        KindCase{"Kind2MyRFch", 2, RFch, {}}, KindCase{"Kind2Init", 2, Init, {}},
        KindCase{"Kind2Read", 2, Read, Frame(0x7D, kAll, kAll, {})}, KindCase{"Kind3MyRFch", 3, RFch, {}},
        KindCase{"Kind3Init", 3, Init, {}}, KindCase{"Kind3Read", 3, Read, Frame(0x7D, kAll, kAll, {})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, MyRFchFrameIsByteExact)
{
    StartWith("SysID___=0x1234\r\nProID___=0x8341\r\n");
    SelectRadio(3, 15);
    frmMain->btnRFch->click();
    const QByteArray expected =
        Bytes({0x0F, 0x5A, 0x23, 0x2A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x0F, 0x01,
               0x08, 0x08, 0x01, 0x04, 0x0A, 0x05, 0x03, 0x05, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x51, 0x12,
               0x34, 0x83, 0x41});
    EXPECT_EQ(Received(), expected);
    EXPECT_EQ(rfChannel, 3);
    EXPECT_EQ(rfPower, 15);
}

TEST_F(Commands, ReadWritesOnlyTheThirteenByteHeader)
{
    StartWith();
    frmMain->btnRead->click();
    EXPECT_EQ(Received(), Bytes({0x0F, 0x5A, 0x0D, 0x7D, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Commands, KindsWithoutCommandsKeepTheStoredRadioValues)
{
    StartWith("RFch____=5\r\nRFpw____=1\r\n");
    for (int kind : {2, 3}) {
        SelectDevice(kind);
        SelectRadio(0, 0);
        frmMain->btnRFch->click();
        frmMain->btnInit->click();
        EXPECT_EQ(rfChannel, 5) << kind;
        EXPECT_EQ(rfPower, 1) << kind;
    }
    EXPECT_TRUE(Received(300).isEmpty());
    EXPECT_TRUE(Monitor().isEmpty()) << "only kind 0 adds the bps line";
}

TEST_F(Commands, InitTakesTheIdentifierEditsAndStoresTheRadioPositions)
{
    StartWith();
    frmMain->edtSysID->setText("0x1234");
    frmMain->edtProID->setText("0x8341");
    SelectRadio(7, 2);
    frmMain->btnInit->click();
    EXPECT_EQ(Received(), Frame(0x7E, kAll, kAll, DefaultWriteBlock(7, 2, 0, kIds)));
    EXPECT_EQ(sysIDHi, 0x12);
    EXPECT_EQ(proIDLo, 0x41);
    EXPECT_EQ(frmMain->pnlSysID->Caption(), "SysID: 0x1234");
    EXPECT_EQ(rfChannel, 7);
    EXPECT_EQ(rfPower, 2);
}

TEST_F(Commands, InitCarriesTheBaudCodeAndAddsTheBpsLineFirst)
{
    struct Rate { const char* item; uint8_t code; };
    const Rate rates[] = {{"38400", 0},  {"19200", 1},     {"9600", 2},      {"4800", 3},
                          {"2400", 4},   {"115200", 0x0B}, {"57600", 0x0C}};
    StartWith();
    SelectRadio(0, 0);
    QStringList lines;
    uint8_t seq = 0;
    for (const Rate& r : rates) {
        frmMain->cmbBps->setCurrentText(r.item);
        frmMain->btnInit->click();
        lines << QString(r.item) + "bps";
        const QByteArray got = Received();
        ASSERT_EQ(got.size(), 36) << r.item;
        EXPECT_EQ(uint8_t(got[2]), 0x24);
        EXPECT_EQ(got, Frame(0x7E, kAll, kAll, DefaultWriteBlock(0, 0, r.code, QByteArray(4, 0)), seq++))
            << r.item;
        EXPECT_EQ(uint8_t(got[13 + 11]), r.code) << r.item;
        EXPECT_EQ(Monitor(), lines) << r.item;
    }
}

TEST_F(Commands, NoPowerSelectionSendsFFAndStoresMinusOne)
{
    StartWith();
    for (int kind : {0, 1}) {
        SelectDevice(kind);
        SelectRadio(4, -1);
        frmMain->btnRFch->click();
        const QByteArray got = Received();
        EXPECT_EQ(rfPower, -1) << kind;
        EXPECT_EQ(rfChannel, 4) << kind;
        ASSERT_GE(got.size(), 14) << kind;
        EXPECT_EQ(uint8_t(got[kind == 0 ? 14 : got.size() - 1]), 0xFF) << kind;
    }
}

// ---------------------------------------------------------------- device kind 1's pair

TEST_F(Commands, Kind1MyRFchWritesTwoFramesAPauseApart)
{
    StartWith();
    SelectDevice(1);
    SelectRadio(9, 4);

    // A reader of its own stamps the frames as they reach the module.
    // The terminal's own clock: the click spans the whole pause.
    QByteArray first, second;
    uint32_t t1 = 0, t2 = 0;
    const uint32_t t0 = plat::GetTickCount();
    std::thread reader([&] {
        first = module->readExactly(14, 3000);
        t1 = plat::GetTickCount();
        second = module->readExactly(14, 3000);
        t2 = plat::GetTickCount();
    });
    frmMain->btnRFch->click();
    const uint32_t clickTook = plat::GetTickCount() - t0;
    reader.join();

    EXPECT_EQ(first, Frame(0x20, kAll, kAll, Bytes({9}), 0));
    EXPECT_EQ(second, Frame(0x21, kAll, kAll, Bytes({4}), 1));
    EXPECT_GE(clickTook, 100u);
    EXPECT_GE(t2 - t1, 90u) << "the second frame waits for the pause";
    EXPECT_TRUE(Received(200).isEmpty());
}

TEST_F(Commands, AFrameSentDuringThePauseTakesTheNextSeqAndLeavesThePowerByte)
{
    StartWith();
    SelectDevice(1);
    SelectRadio(9, 4);
    frmMain->cmbSend->setEditText("xyz");
    QByteArray got;
    bool sentInPause = false;
    module->onReceive([&](const QByteArray& bytes) {
        got += bytes;
        // The first frame is in: the pause is running, and the user presses Send.
        if (!sentInPause && got.size() >= 14) {
            sentInPause = true;
            frmMain->btnSend->click();
        }
    });
    frmMain->btnRFch->click();
    PumpUntil([&] { return got.size() >= 14 + 16 + 14; }, 2000);
    module->onReceive(nullptr);

    EXPECT_TRUE(sentInPause);
    EXPECT_EQ(got, Frame(0x20, kAll, kAll, Bytes({9}), 0) + Frame(0x00, kAll, kAll, "xyz", 1) +
                       Frame(0x21, kAll, kAll, Bytes({4}), 2));
}

// ---------------------------------------------------------------- To RFch

TEST_F(Commands, ToRFchBeforeAnyFrameDoesNothing)
{
    StartWith();
    frmMain->btnToRFch->click();
    EXPECT_TRUE(Received(300).isEmpty());
    EXPECT_EQ(frmRem->FSeq, 0);
}

TEST_F(Commands, ToRFchAddressesTheLastSenderWithTheListPositions)
{
    StartWith("RFch____=1\r\nRFpw____=1\r\n");
    module->write(Frame(0x13, kAll, kPeer, Bytes({0x83, 0x41, 0, 0, 5, 0xFA})));
    ASSERT_TRUE(PumpUntil([] { return !frmMain->pnlDstID->Caption().isEmpty(); }, 2000));
    for (int kind : {0, 1, 2, 3}) {
        SelectDevice(kind);
        SelectRadio(2, 1);
        frmMain->btnToRFch->click();
        EXPECT_EQ(Received(), Frame(0x17, kPeer, kAll, Bytes({0x03, 2, 1, 0, 0, 0, 0, 0}), uint8_t(kind)))
            << kind;
    }
    EXPECT_EQ(rfChannel, 1) << "To RFch does not store the positions";
    EXPECT_EQ(rfPower, 1);
}

// ---------------------------------------------------------------- Seq and the opening step

TEST_F(Commands, EveryFrameTakesTheNextSeqAndTheCounterWraps)
{
    StartWith();
    module->write(Frame(0x13, kAll, kPeer, Bytes({0x83, 0x41, 0, 0, 5, 0xFA})));
    ASSERT_TRUE(PumpUntil([] { return !frmMain->pnlDstID->Caption().isEmpty(); }, 2000));
    // The command buttons and the send panel share one counter.
    QAbstractButton* const cycle[] = {frmMain->btnRead, frmMain->btnSend, frmMain->btnToRFch, frmMain->btnRFch};
    const int lengths[] = {13, 13, 21, 35};
    for (int i = 0; i < 258; ++i) {
        cycle[i % 4]->click();
        const QByteArray got = module->readExactly(lengths[i % 4], 2000);
        ASSERT_EQ(got.size(), lengths[i % 4]) << i;
        ASSERT_EQ(uint8_t(got[4]), uint8_t(i)) << i;
    }
    EXPECT_EQ(frmRem->FSeq, 2);
}

TEST_F(Commands, TheModuleButtonsOpenAClosedPortAndToRFchDoesNot)
{
    Start(); // COM1 not in the map yet: the port stays closed
    ASSERT_FALSE(comPort.PortOpen);
    frmMain->pnlDstID->SetCaption("83 41 00 07 ");
    module = std::make_unique<PtyModule>(1);

    frmMain->btnToRFch->click();
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_EQ(frmRem->FSeq, 1) << "the frame is built even though nothing goes out";

    struct { QAbstractButton* button; uint8_t msg; } cases[] = {
        {frmMain->btnRead, 0x7D}, {frmMain->btnRFch, 0x2A}, {frmMain->btnInit, 0x7E}};
    for (auto& c : cases) {
        if (comPort.PortOpen) CloseComPort();
        c.button->click();
        EXPECT_TRUE(comPort.PortOpen) << c.button->text().toStdString();
        const QByteArray got = Received();
        ASSERT_GE(got.size(), 13);
        EXPECT_EQ(uint8_t(got[3]), c.msg);
    }
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(Commands, AFailedOpenStillHandsTheCommandOn)
{
    Start();
    ASSERT_FALSE(comPort.PortOpen);
    frmMain->btnRFch->click();
    frmMain->btnRead->click();
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_EQ(frmRem->FSeq, 2);
    EXPECT_EQ(rfChannel, 0);
    EXPECT_EQ(rfPower, 15);
}

} // namespace
