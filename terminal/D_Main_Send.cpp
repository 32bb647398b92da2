// Module command buttons and the send panel.
#include "D_Com.h"
#include "D_Main.h"
#include "D_Rem.h"

namespace {
// The three module buttons open a closed port first and send whether or not that worked.
void OpenIfClosed()
{
    if (!comPort.PortOpen) OpenComPort(true);
}
} // namespace

void TfrmMain::SetupSendPanel()
{
    setTabOrder(btnSend, cmbSend);
    setTabOrder(cmbSend, edtMsgID);
    setTabOrder(edtMsgID, edtDstID);
    setTabOrder(edtDstID, edtSrcID);
    // The history is kept by AddSendHistory alone; Enter must not add to it. It is a
    // drop-down list only: no completion, which would replace the typed text with an
    // item that differs in case.
    cmbSend->setInsertPolicy(QComboBox::NoInsert);
    cmbSend->setCompleter(nullptr);
}

void TfrmMain::btnRFchClick(QObject*)
{
    OpenIfClosed();
    frmRem->WriteRFParam();
}

void TfrmMain::btnInitClick(QObject*)
{
    OpenIfClosed();
    ReadSysProID();
    frmRem->WriteDefaultParam();
}

void TfrmMain::btnReadClick(QObject*)
{
    OpenIfClosed();
    frmRem->ReadParam();
}

void TfrmMain::btnToRFchClick(QObject*)
{
    // Only once a frame has come in: the frame goes to its sender.
    if (!pnlDstID->Caption().isEmpty()) frmRem->SendToRFch();
}

void TfrmMain::btnSendClick(QObject*)
{
    if (frmRem->SendUserFrame(lblSendText->Tag == 1)) AddSendHistory();
}

void TfrmMain::AddSendHistory()
{
    const QString text = cmbSend->currentText();
    for (int i = 0; i < cmbSend->count(); ++i)
        if (cmbSend->itemText(i) == text) return;
    cmbSend->addItem(text);
}

void TfrmMain::cmbSendKeyPress(QObject*, QChar& Key)
{
    if (Key == QChar(13)) btnSend->setFocus();
}

void TfrmMain::lblSendDstIDDblClick(QObject*)
{
    edtDstID->setText(pnlDstID->Caption());
}

void TfrmMain::lblSendSrcIDClick(QObject*)
{
    if (lblSendSrcID->Tag == 0) {
        lblSendSrcID->Tag = 1;
        plat::SetFontColor(lblSendSrcID, plat::clRed());
        if (!pnlDstID->Caption().isEmpty()) edtSrcID->setText(pnlDstID->Caption());
    } else {
        lblSendSrcID->Tag = 0;
        plat::SetFontColor(lblSendSrcID, plat::clWindowText());
        edtSrcID->setText(QStringLiteral("FF FF FF FF"));
    }
}
