// The hidden device list and identifier edits of the main window: device defaults and
// radio lists, showing and hiding the edits, and taking the typed identifiers.
#include "terminal_fixture.h"

#include <QAbstractItemView>

namespace {

// Changes the device list and the two identifier edits as a user would and checks that the global
// settings and the widgets agree afterwards. A test starts from the running terminal that SetUp
// gives it, picks a list entry or types into an edit, then reads back the globals together with
// the texts shown. The radio lists depend on the device kind, so the list's close-up handler
// refills them. A test must not leave an exception with the presenter, because TearDown fails on
// one.
class Device : public TerminalTest {
protected:
    // Null except in the test that needs an open port. As a member it outlives TearDown, so the
    // terminal has stopped before the module goes away.
    std::unique_ptr<PtyModule> module;
    void SetUp() override { Start(); }
    void TearDown() override
    {
        Stop();
        EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join("; ").toStdString();
    }

    // The list closes up on entry k, as after the user's choice.
    void CloseUpOn(int k)
    {
        // Setting the index from code opens no drop-down, so nothing closes up and the handler has
        // to be called by hand.
        frmMain->cmbDevice->setCurrentIndex(k);
        frmMain->cmbDeviceCloseUp(frmMain->cmbDevice);
    }
    QStringList Radio() const { return {frmMain->cmbRFch->currentText(), frmMain->cmbRFpw->currentText()}; }
    QStringList Counts() const
    {
        return {QString::number(frmMain->cmbRFch->count()), QString::number(frmMain->cmbRFpw->count())};
    }
};

struct KindCase {
    int kind;
    int32_t channel, power;
    QStringList shown; // selected channel and power items
    QStringList counts;
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << "device kind " << c.kind;
}

class ByKind : public Device, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ByKind, CloseUpSetsTheDefaultsAndRefillsTheLists)
{
    const KindCase& c = GetParam();
    // No row expects channel 9 or power 1, so a handler that left either value alone would fail.
    rfChannel = 9;
    rfPower = 1;
    CloseUpOn(c.kind);
    EXPECT_EQ(deviceKind, c.kind);
    EXPECT_EQ(rfChannel, c.channel);
    EXPECT_EQ(rfPower, c.power);
    EXPECT_EQ(Radio(), c.shown);
    EXPECT_EQ(Counts(), c.counts);
}

INSTANTIATE_TEST_SUITE_P(Table, ByKind,
                         ::testing::Values(KindCase{0, 0, 15, {"0ch", "15pw"}, {"16", "16"}},
                                           KindCase{1, 0, 15, {"0ch", "15pw"}, {"16", "16"}},
                                           KindCase{2, 30, 2, {"30ch", "2pw"}, {"33", "3"}},
                                           KindCase{3, 33, 2, {"33ch", "2pw"}, {"15", "4"}}),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

TEST_F(Device, TheSameEntryStillResetsTheRadio)
{
    // Lists and globals are both moved off the defaults, so the handler has to put each of them
    // back.
    frmMain->cmbRFch->setCurrentIndex(5);
    frmMain->cmbRFpw->setCurrentIndex(3);
    rfChannel = 5;
    rfPower = 3;
    CloseUpOn(0);
    EXPECT_EQ(rfChannel, 0);
    EXPECT_EQ(rfPower, 15);
    EXPECT_EQ(Radio(), (QStringList{"0ch", "15pw"}));
}

TEST_F(Device, BackFromKind2ToKind0)
{
    CloseUpOn(2);
    CloseUpOn(0);
    EXPECT_EQ(Counts(), (QStringList{"16", "16"}));
    EXPECT_EQ(Radio(), (QStringList{"0ch", "15pw"}));
    EXPECT_EQ(deviceKind, 0);
}

TEST_F(Device, NoEntryLeavesTheRadioAndTakesTheIndex)
{
    CloseUpOn(2);
    // Index -1 means no entry. deviceKind takes it as it is, but no defaults belong to it, so
    // channel 30 and the 33 and 3 items of kind 2 stay.
    CloseUpOn(-1);
    EXPECT_EQ(deviceKind, -1);
    EXPECT_EQ(rfChannel, 30);
    EXPECT_EQ(Counts(), (QStringList{"33", "3"}));
}

TEST_F(Device, TheHandlerRunsWhenTheDropDownCloses)
{
    QComboBox* box = frmMain->cmbDevice;
    box->setEnabled(true);
    box->setCurrentIndex(3);
    rfChannel = 1;
    // Closed without a choice: the entry shown is taken again.
    box->showPopup();
    box->hidePopup();
    ASSERT_TRUE(PumpUntil([] { return rfChannel == 33; }, 2000));
    EXPECT_EQ(deviceKind, 3);

    // A choice in the list: the handler sees the new entry.
    box->showPopup();
    // This only moves the highlight in the open list; the Return key makes it the box's choice.
    box->view()->setCurrentIndex(box->model()->index(2, 0));
    TypeKey(box->view(), Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([] { return deviceKind == 2; }, 2000));
    EXPECT_EQ(rfChannel, 30);
    EXPECT_EQ(Radio(), (QStringList{"30ch", "2pw"}));
}

TEST_F(Device, ADoubleClickShowsOrHidesTheEdit)
{
    struct Pair { plat::TPanel* panel; QLineEdit* edit; QLineEdit* other; };
    for (const Pair& p : {Pair{frmMain->pnlSysID, frmMain->edtSysID, frmMain->edtProID},
                          Pair{frmMain->pnlProID, frmMain->edtProID, frmMain->edtSysID}}) {
        SCOPED_TRACE(p.panel->objectName().toStdString());
        ASSERT_TRUE(p.edit->isHidden());
        DoubleClickOn(p.panel);
        EXPECT_FALSE(p.edit->isHidden());
        EXPECT_TRUE(p.other->isHidden());
        EXPECT_TRUE(p.panel->isHidden()) << "the panels stay hidden";
        DoubleClickOn(p.panel);
        EXPECT_TRUE(p.edit->isHidden());
    }
}

TEST_F(Device, ShownEditsTakeTheFocus)
{
    frmMain->show();
    frmMain->pnlSysID->show();
    DoubleClickOn(frmMain->pnlSysID);
    EXPECT_EQ(frmMain->focusWidget(), frmMain->edtSysID);
}

TEST_F(Device, EnterTakesBothIdentifiersAndHidesTheEdit)
{
    DoubleClickOn(frmMain->pnlSysID);
    frmMain->edtSysID->setText("0x12AB");
    // A dollar sign is accepted as a hex prefix as well as 0x: $8341 gives 0x83 as the high byte
    // and 0x41 as the low one, and is rewritten with 0x.
    frmMain->edtProID->setText("$8341");
    TypeKey(frmMain->edtSysID, Qt::Key_Return, "\r");
    EXPECT_EQ(sysIDHi, 0x12);
    EXPECT_EQ(sysIDLo, 0xAB);
    EXPECT_EQ(proIDHi, 0x83);
    EXPECT_EQ(proIDLo, 0x41);
    EXPECT_TRUE(frmMain->edtSysID->isHidden());
    EXPECT_EQ(frmMain->edtSysID->text(), "0x12AB");
    EXPECT_EQ(frmMain->edtProID->text(), "0x8341");
    EXPECT_EQ(frmMain->pnlSysID->Caption(), "SysID: 0x12AB");
    EXPECT_EQ(frmMain->pnlProID->Caption(), "ProID: 0x8341");
}

TEST_F(Device, OtherKeysOnlyEdit)
{
    DoubleClickOn(frmMain->pnlProID);
    frmMain->edtProID->clear();
    // The character doubles as the key code, which for x is not Qt's Key_X, but a line edit
    // inserts the event's text.
    for (const char* ch : {"1", "2", "x"}) TypeKey(frmMain->edtProID, ch[0], ch);
    EXPECT_EQ(frmMain->edtProID->text(), "12x");
    EXPECT_FALSE(frmMain->edtProID->isHidden());
    EXPECT_EQ(proIDHi, 0);
    EXPECT_EQ(frmMain->pnlProID->Caption(), "ProID: 0x0000");
}

TEST_F(Device, TextThatDoesNotConvertGivesZero)
{
    sysIDHi = 0x55;
    sysIDLo = 0x66;
    DoubleClickOn(frmMain->pnlSysID);
    // The trailing space spoils the whole text: the result is 0, not 0x12, and the edit is
    // rewritten to match.
    frmMain->edtSysID->setText("0x12 ");
    TypeKey(frmMain->edtSysID, Qt::Key_Return, "\r");
    EXPECT_EQ(sysIDHi, 0);
    EXPECT_EQ(sysIDLo, 0);
    EXPECT_EQ(frmMain->edtSysID->text(), "0x0000");
    EXPECT_EQ(frmMain->pnlSysID->Caption(), "SysID: 0x0000");
}

TEST_F(Device, TextLeftInAHiddenEditIsTakenByTheNextEnter)
{
    DoubleClickOn(frmMain->pnlSysID);
    frmMain->edtSysID->setText("0x0102");
    // Hiding the edit takes nothing but keeps its text. Enter in the other edit then reads both,
    // so 0x0102 gives 1 and 2.
    DoubleClickOn(frmMain->pnlSysID);
    ASSERT_TRUE(frmMain->edtSysID->isHidden());
    EXPECT_EQ(sysIDLo, 0);

    DoubleClickOn(frmMain->pnlProID);
    frmMain->edtProID->setText("0x0304");
    TypeKey(frmMain->edtProID, Qt::Key_Return, "\r");
    EXPECT_EQ(sysIDHi, 1);
    EXPECT_EQ(sysIDLo, 2);
    EXPECT_EQ(proIDLo, 4);
    EXPECT_TRUE(frmMain->edtProID->isHidden());
}

TEST_F(Device, AParameterReplyOverwritesUntakenText)
{
    // SetUp started the terminal without a module, so it is started again with one to get an open
    // port.
    Stop();
    module = std::make_unique<PtyModule>(1);
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    DoubleClickOn(frmMain->pnlSysID);
    frmMain->edtSysID->setText("0x0102");
    QByteArray param(31, '\0');
    // Bytes 19 and 20 of the parameters hold SysID, bytes 21 and 22 ProID, high byte first, so
    // 0x12 and 0x34 are shown as 0x1234.
    param[19] = char(0x12);
    param[20] = char(0x34);
    param[21] = char(0x83);
    param[22] = char(0x41);
    ASSERT_TRUE(module->write(Frame(0x00, Bytes({1, 2, 3, 4}), Bytes({5, 6, 7, 8}), param)));
    ASSERT_TRUE(WaitLines(1));
    EXPECT_EQ(frmMain->edtSysID->text(), "0x1234");
    EXPECT_EQ(frmMain->pnlProID->Caption(), "ProID: 0x8341");
    TypeKey(frmMain->edtSysID, Qt::Key_Return, "\r");
    EXPECT_EQ(sysIDHi, 0x12);
    EXPECT_EQ(sysIDLo, 0x34);
}

} // namespace
