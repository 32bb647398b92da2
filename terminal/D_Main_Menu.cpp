// Connection toggle, port panels, monitor and menus.
#include "D_Com.h"
#include "D_Main.h"

void TfrmMain::ShowComSettings()
{
    pnlCom->SetCaption(comPort.PortName);
    pnlBps->SetCaption(QString::number(comPort.BaudRate) + "bps");
}

void TfrmMain::btnComOpenClick(QObject*)
{
    if (comPort.PortOpen)
        CloseComPort();
    else
        OpenComPort(true);
}

void TfrmMain::mmComPortClick(QObject*) {}
void TfrmMain::btnClearClick(QObject*) {}
void TfrmMain::sBarDblClick(QObject*) {}
void TfrmMain::pnlFontDblClick(QObject*) {}
void TfrmMain::mmViewInitPnlClick(QObject*) {}
void TfrmMain::mmQuitClick(QObject*) { close(); }
void TfrmMain::mmOpenClick(QObject*) {}
void TfrmMain::mmSaveClick(QObject*) {}
