// The main window as start-up leaves it: caption, controls, radio lists, identifier
// edits and the clock.
#include "terminal_fixture.h"

#include <QFile>
#include <QRegularExpression>

namespace {

class MainWindow : public TerminalTest {};

TEST_F(MainWindow, CaptionCarriesTheProgramFilesDate)
{
    QFile f(folder.exePath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime(QDate(2024, 3, 9), QTime(12, 0)), QFileDevice::FileModificationTime);
    f.close();
    Start();
    EXPECT_EQ(frmMain->windowTitle(), "plqbox4407 Term for QV58LN  [ Ver.20240309 ]");
}

TEST_F(MainWindow, CaptionIsTheTitleAloneWithoutAProgramFile)
{
    QFile::remove(folder.exePath());
    Start();
    EXPECT_EQ(frmMain->windowTitle(), "plqbox4407 Term for QV58LN");
}

TEST_F(MainWindow, StartUpLeavesTheControlsAsDesigned)
{
    Start();
    TfrmMain* m = frmMain;
    EXPECT_EQ(m->btnRFch->text(), "My RFch");
    EXPECT_EQ(m->btnRFch->height(), 45);
    EXPECT_EQ(m->btnInit->text(), "Init (Default Write:0x7E)");
    EXPECT_EQ(m->lblSrcID->text(), "Src. Device ID");
    EXPECT_EQ(m->lblDstID->text(), "Dst. Device ID");
    EXPECT_EQ(m->btnSend->text(), "Send");
    EXPECT_EQ(m->edtMsgID->text(), "00");
    EXPECT_EQ(m->edtDstID->text(), "FF FF FF FF");
    EXPECT_EQ(m->edtSrcID->text(), "FF FF FF FF");
    EXPECT_EQ(m->lblSendText->text(), "Parameter");
    EXPECT_EQ(m->cmbSend->count(), 0);
    EXPECT_EQ(m->cmbSend->currentText(), "");
    EXPECT_EQ(m->btnClear->text(), "Monitor Clear");
    EXPECT_EQ(m->btnComOpen->text(), "接続");
    EXPECT_EQ(m->pnlCom->Caption(), "COM1");
    EXPECT_EQ(m->pnlBps->Caption(), "38400bps");
    EXPECT_EQ(m->pnlFont->Caption(), "Size:10");
    EXPECT_EQ(m->ckLogTime->text(), "LogTime");
    EXPECT_FALSE(m->ckLogTime->isChecked());
    EXPECT_FALSE(m->ckOneShot->isChecked());
    EXPECT_EQ(m->memoRecv->LineCount(), 0);
    EXPECT_EQ(m->cmbBps->currentText(), "38400");
    EXPECT_EQ(m->cmbBps->count(), 7);
    EXPECT_EQ(m->cmbDevice->count(), 4);
    EXPECT_EQ(m->cmbDevice->currentIndex(), 0);
    EXPECT_FALSE(m->cmbDevice->isEnabled());
    EXPECT_EQ(m->tmClock->interval(), 500);
    EXPECT_TRUE(m->tmClock->isActive());
    EXPECT_EQ(m->mmFile->title(), "ﾌｧｲﾙ (&File)");
    EXPECT_EQ(m->mmOpen->text(), "開く (&Open)");
    EXPECT_EQ(m->mmSave->text(), "名前を付けて保存 (Save &As)");
    EXPECT_EQ(m->mmComPort->text(), "通信設定 (&ComPort)");
    EXPECT_EQ(m->mmQuit->text(), "終了 (&Quit)");
    EXPECT_TRUE(m->mmViewInitPnl->isChecked());
    EXPECT_EQ(m->width(), 780);

    // Hidden in the form or by start-up, and built all the same.
    m->show();
    for (QWidget* w : std::initializer_list<QWidget*>{m->lblDevice, m->cmbDevice, m->btnToRFch, m->btnRead, m->lblBps,
                                                     m->cmbBps, m->pnlSysID, m->pnlProID, m->edtSysID, m->edtProID,
                                                     m->ckOneShot})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_FALSE(m->mmOption->menuAction()->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{m->pnlTop, m->pnlSend, m->pnlRecv, m->memoRecv, m->sBar, m->btnInit,
                                                     m->ckLogTime, m->pnlClock, m->cmbRFch, m->cmbRFpw})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
}

struct RadioCase {
    const char* name;
    const char* stored; // QV-UNIT lines
    QString ch, pw;     // selected items
    int savedCh, savedPw;
};

class RadioLists : public MainWindow, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(RadioLists, SelectTheStoredValues)
{
    const RadioCase& c = GetParam();
    WriteIni(QString("[QV-UNIT]\r\n") + c.stored);
    Start();
    EXPECT_EQ(frmMain->cmbRFch->count(), 16);
    EXPECT_EQ(frmMain->cmbRFpw->count(), 16);
    EXPECT_EQ(frmMain->cmbRFch->currentText(), c.ch);
    EXPECT_EQ(frmMain->cmbRFpw->currentText(), c.pw);
    Stop();
    EXPECT_TRUE(ReadIni().contains(QString("RFch____=%1\r\nRFpw____=%2\r\n").arg(c.savedCh).arg(c.savedPw)))
        << ReadIni().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RadioLists,
    ::testing::Values(RadioCase{"defaults", "", "0ch", "15pw", 0, 15},
                      RadioCase{"clamped", "RFch____=20\r\nRFpw____=2\r\n", "15ch", "15pw", 15, 15},
                      RadioCase{"power_outside", "RFch____=3\r\nRFpw____=16\r\n", "3ch", "", 3, 16},
                      RadioCase{"negative_channel", "RFch____=-1\r\nRFpw____=4\r\n", "", "4pw", -1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, ListsByDeviceKind)
{
    Start();
    rfChannel = 5;
    rfPower = 1;
    FillRadioLists(frmMain, 2);
    EXPECT_EQ(frmMain->cmbRFch->count(), 33);
    EXPECT_EQ(frmMain->cmbRFch->itemText(0), "1ch");
    EXPECT_EQ(frmMain->cmbRFch->currentText(), "5ch");
    EXPECT_EQ(frmMain->cmbRFpw->count(), 3);
    rfChannel = 30;
    FillRadioLists(frmMain, 3);
    EXPECT_EQ(frmMain->cmbRFch->count(), 15);
    EXPECT_EQ(frmMain->cmbRFch->itemText(0), "24ch");
    EXPECT_EQ(frmMain->cmbRFch->currentText(), "30ch");
    EXPECT_EQ(frmMain->cmbRFpw->count(), 4);
    FillRadioLists(frmMain, 4);
    EXPECT_EQ(frmMain->cmbRFch->count(), 0);
    EXPECT_EQ(frmMain->cmbRFpw->count(), 0);
}

struct IdEditCase {
    const char* typed;
    const char* shown;
};

class IdentifierEdits : public MainWindow, public ::testing::WithParamInterface<IdEditCase> {};

TEST_P(IdentifierEdits, ReadBackAsFourDigits)
{
    Start();
    frmMain->edtSysID->setText(GetParam().typed);
    frmMain->edtProID->setText("0x8341");
    frmMain->ReadSysProID();
    EXPECT_EQ(frmMain->edtSysID->text(), GetParam().shown);
    EXPECT_EQ(frmMain->pnlSysID->Caption(), QString("SysID: ") + GetParam().shown);
    EXPECT_EQ(frmMain->pnlProID->Caption(), "ProID: 0x8341") << "both edits are read";
}

INSTANTIATE_TEST_SUITE_P(Table, IdentifierEdits,
                         ::testing::Values(IdEditCase{"0x12345", "0x2345"}, IdEditCase{"256", "0x0100"},
                                           IdEditCase{"-1", "0xFFFF"}, IdEditCase{"12 ", "0x0000"},
                                           IdEditCase{"AB", "0x0000"}, IdEditCase{"", "0x0000"},
                                           IdEditCase{"x1F", "0x001F"}, IdEditCase{"$FFFFFFFFF", "0x0000"}));

TEST_F(MainWindow, TheClockShowsDateAndTime)
{
    Start();
    EXPECT_EQ(frmMain->pnlClock->Caption(), "");
    Pump(700);
    const QRegularExpression form("^\\d{4}\\D\\d{2}\\D\\d{2} \\d{2}\\D\\d{2}\\D\\d{2}$");
    EXPECT_TRUE(form.match(frmMain->pnlClock->Caption()).hasMatch()) << frmMain->pnlClock->Caption().toStdString();
}

TEST_F(MainWindow, ClearPeerTableForgetsEverySender)
{
    Start();
    rxSrcID[0] = 1;
    EXPECT_FALSE(frmMain->IsPeerLogged());
    EXPECT_TRUE(frmMain->IsPeerLogged());
    frmMain->ClearPeerTable();
    EXPECT_EQ(peerCount, 0);
    EXPECT_EQ(peerTable[0][0], 0xFF);
    EXPECT_FALSE(frmMain->IsPeerLogged());
}

} // namespace
