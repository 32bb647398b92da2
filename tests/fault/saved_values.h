// Two sets of the values the terminal saves, different in every key (and in length),
// shared by the save-and-kill test and the program it kills.
#pragma once
#include "D_Com.h"
#include "D_Main.h"

inline void SetSavedValues(int set)
{
    const bool b = set % 2 != 0;
    comPort.PortName = b ? QStringLiteral("COM12") : QStringLiteral("COM1");
    comPort.BaudRate = b ? 115200 : 38400;
    comPort.ByteSize = b ? 7 : 8;
    comPort.StopBits = b ? 2 : 1;
    comPort.Parity = b ? QStringLiteral("EVEN") : QStringLiteral("NONE");
    comPort.SendHead = b ? QStringLiteral("STX") : QStringLiteral("無し");
    comPort.SendDlmt = b ? QStringLiteral("CRLF") : QStringLiteral("無し");
    comPort.RecvHead = b ? QStringLiteral("STX") : QStringLiteral("無し");
    comPort.RecvDlmt = b ? QStringLiteral("ETX") : QStringLiteral("無し");
    comPort.RecvTout = b ? 2500 : 100;
    comPort.LineSize = (b ? 128 : 32) * 4;
    rfChannel = b ? 12 : 0;
    rfPower = b ? 3 : 15;
    sysIDHi = b ? 0x12 : 0;
    sysIDLo = b ? 0xAB : 0;
    proIDHi = b ? 0xCD : 0;
    proIDLo = b ? 0x34 : 0;
}
