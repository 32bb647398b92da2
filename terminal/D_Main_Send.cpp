// Module command buttons and the send panel.
#include "D_Main.h"

void TfrmMain::btnRFchClick(QObject*) {}
void TfrmMain::btnInitClick(QObject*) {}
void TfrmMain::btnReadClick(QObject*) {}
void TfrmMain::btnToRFchClick(QObject*) {}
void TfrmMain::btnSendClick(QObject*) {}
void TfrmMain::AddSendHistory() {}
void TfrmMain::cmbSendKeyPress(QObject*, QChar&) {}
void TfrmMain::lblSendDstIDDblClick(QObject*) {}
void TfrmMain::lblSendSrcIDClick(QObject*) {}
