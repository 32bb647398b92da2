#include "D_Rem.h"

void TfrmRem::SendCommand(uint8_t, int) {}
void TfrmRem::WriteRFParam() {}
void TfrmRem::WriteDefaultParam() {}
void TfrmRem::ReadParam() {}
void TfrmRem::SendToRFch() {}
void TfrmRem::SendUserFrame(bool) {}
int TfrmRem::HexTextToBytes(const QString&, uint8_t*, int) { return 0; }
