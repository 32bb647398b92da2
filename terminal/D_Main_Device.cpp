// Device list, identifier edits and the key panel's menu items.
#include "D_Main.h"

void TfrmMain::cmbDeviceCloseUp(QObject*) {}
void TfrmMain::pnlSysIDDblClick(QObject*) {}
void TfrmMain::pnlProIDDblClick(QObject*) {}
void TfrmMain::edtSysIDKeyPress(QObject*, QChar&) {}
void TfrmMain::edtProIDKeyPress(QObject*, QChar&) {}
void TfrmMain::mmW02Click(QObject*) {}
void TfrmMain::mmW04Click(QObject*) {}
void TfrmMain::mmW08Click(QObject*) {}
void TfrmMain::mmW18Click(QObject*) {}
void TfrmMain::mmW27Click(QObject*) {}
void TfrmMain::mmW32Click(QObject*) {}
void TfrmMain::mmW48Click(QObject*) {}
void TfrmMain::mmW70Click(QObject*) {}
