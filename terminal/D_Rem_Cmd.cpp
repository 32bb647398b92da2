// Module frames: the module commands and the send panel's user frame.
#include "D_Com.h"
#include "D_Main.h"
#include "D_Rem.h"

#include "app.h"
#include "convert.h"
#include "cp932.h"

#include <cstring>

namespace {

enum : uint8_t {
    MsgToRFch = 0x17,
    MsgSetRFch = 0x20,
    MsgSetRFpw = 0x21,
    MsgSetParam = 0x2A,
    MsgReadParamAlt = 0x73,
    MsgDefaultWriteAlt = 0x74,
    MsgReadParam = 0x7D,
    MsgDefaultWrite = 0x7E,
};

const uint8_t kSync0 = 0x0F, kSync1 = 0x5A;
const int kHeaderSize = 13;
// The send panel's Parameter buffer; in text mode one byte is kept for the closing zero.
const int kParamBufSize = 83;
const int kParamTextMax = kParamBufSize - 1;

int DeviceKind()
{
    return frmMain->cmbDevice->currentIndex();
}

// The radio lists' positions; no selection is -1 (sent as FF).
void StoreRadioPositions()
{
    rfChannel = frmMain->cmbRFch->currentIndex();
    rfPower = frmMain->cmbRFpw->currentIndex();
}

uint8_t BaudCode()
{
    const int p = frmMain->cmbBps->currentIndex();
    return uint8_t(p <= 4 ? p : p + 6);
}

// The parameter block of MsgSetParam (no baud code) and MsgDefaultWrite (with one).
int FillParamBlock(uint8_t* out, bool withBaud)
{
    static const uint8_t fixedA[] = {0x01, 0x08, 0x08, 0x01, 0x04, 0x0A, 0x05, 0x03, 0x05};
    static const uint8_t fixedB[] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x51};
    int n = 0;
    out[n++] = uint8_t(rfChannel);
    out[n++] = uint8_t(rfPower);
    for (uint8_t b : fixedA) out[n++] = b;
    if (withBaud) out[n++] = BaudCode();
    for (uint8_t b : fixedB) out[n++] = b;
    out[n++] = sysIDHi;
    out[n++] = sysIDLo;
    out[n++] = proIDHi;
    out[n++] = proIDLo;
    return n;
}

void Refuse(const QString& text)
{
    plat::MessageBox(text, QStringLiteral("Send"), plat::MB_OK | plat::MB_ICONWARNING);
}

// An id field's first four bytes into dst; false (after telling the user) when the
// field holds fewer than four groups.
bool TakeId(TfrmRem* rem, const QString& field, const QString& text, uint8_t* buf, uint8_t* dst)
{
    if (rem->HexTextToBytes(text, buf, kParamBufSize) < 4) {
        Refuse(field + QStringLiteral(" needs four two-digit hex groups, for example FF FF FF FF."));
        return false;
    }
    std::memcpy(dst, buf, 4);
    return true;
}

} // namespace

void TfrmRem::SendCommand(uint8_t msgID, int len)
{
    uint8_t head[kHeaderSize] = {kSync0, kSync1, uint8_t(len + kHeaderSize), msgID, FSeq++};
    std::memset(head + 5, 0xFF, 8);
    SendComData(head, kHeaderSize);
    SendComData(FCmdBuf, len);
}

void TfrmRem::WriteRFParam()
{
    switch (DeviceKind()) {
    case 0:
        StoreRadioPositions();
        SendCommand(MsgSetParam, FillParamBlock(FCmdBuf, false));
        break;
    case 1:
        StoreRadioPositions();
        FCmdBuf[0] = uint8_t(rfChannel);
        SendCommand(MsgSetRFch, 1);
        WaitMs(100);
        // Other frames may have used the buffer during the pause.
        FCmdBuf[0] = uint8_t(rfPower);
        SendCommand(MsgSetRFpw, 1);
        break;
    default:
        break;
    }
}

void TfrmRem::WriteDefaultParam()
{
    switch (DeviceKind()) {
    case 0: {
        StoreRadioPositions();
        const int n = FillParamBlock(FCmdBuf, true);
        frmMain->memoRecv->AddLine(frmMain->cmbBps->currentText() + QStringLiteral("bps"));
        SendCommand(MsgDefaultWrite, n);
        break;
    }
    case 1: {
        StoreRadioPositions();
        static const uint8_t tail[] = {0x1E, 0x01, 0x00, 0x04, 0x00, 0x0A, 0x1E};
        FCmdBuf[0] = uint8_t(rfChannel);
        FCmdBuf[1] = uint8_t(rfPower);
        std::memcpy(FCmdBuf + 2, tail, sizeof tail);
        SendCommand(MsgDefaultWriteAlt, 2 + int(sizeof tail));
        break;
    }
    default:
        break;
    }
}

void TfrmRem::ReadParam()
{
    switch (DeviceKind()) {
    case 1:
        SendCommand(MsgReadParamAlt, 0);
        break;
    case 0:
    case 2:
    case 3:
        SendCommand(MsgReadParam, 0);
        break;
    default:
        break;
    }
}

void TfrmRem::SendToRFch()
{
    const uint8_t ch = uint8_t(frmMain->cmbRFch->currentIndex());
    const uint8_t pw = uint8_t(frmMain->cmbRFpw->currentIndex());
    // The whole frame at once, addressed to the last sender.
    const uint8_t frame[21] = {
        kSync0, kSync1, 21, MsgToRFch, FSeq++,
        rxSrcID[0], rxSrcID[1], rxSrcID[2], rxSrcID[3],
        0xFF, 0xFF, 0xFF, 0xFF,
        0x03, ch, pw, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    std::memcpy(FCmdBuf, frame, sizeof frame);
    SendComData(FCmdBuf, int(sizeof frame));
}

bool TfrmRem::SendUserFrame(bool hexMode)
{
    const uint8_t msgID = uint8_t(plat::StrToIntDef(QStringLiteral("0x") + frmMain->edtMsgID->text(), 0));
    FCmdBuf[0] = kSync0;
    FCmdBuf[1] = kSync1;
    FCmdBuf[2] = 0;
    FCmdBuf[3] = msgID;
    FCmdBuf[4] = FSeq++;

    uint8_t buf[kParamBufSize];
    if (!TakeId(this, QStringLiteral("DstID"), frmMain->edtDstID->text(), buf, FCmdBuf + 5)) return false;
    if (!TakeId(this, QStringLiteral("SrcID"), frmMain->edtSrcID->text(), buf, FCmdBuf + 9)) return false;

    const QString text = frmMain->cmbSend->currentText();
    int n = 0;
    if (hexMode) {
        n = HexTextToBytes(text, buf, kParamBufSize);
        if (n > kParamBufSize) {
            Refuse(QStringLiteral("The Parameter holds %1 bytes; at most %2 bytes can be sent.")
                       .arg(n)
                       .arg(kParamBufSize));
            return false;
        }
    } else {
        const QByteArray bytes = plat::ToCp932(text);
        n = int(bytes.size());
        if (n > kParamTextMax) {
            Refuse(QStringLiteral("The Parameter holds %1 bytes of text; at most %2 bytes can be sent.")
                       .arg(n)
                       .arg(kParamTextMax));
            return false;
        }
        std::memcpy(buf, bytes.constData(), size_t(n));
        buf[n] = 0;
    }

    FCmdBuf[2] = uint8_t(kHeaderSize + n);
    SendComData(FCmdBuf, kHeaderSize);
    SendComData(buf, n);
    return true;
}

int TfrmRem::HexTextToBytes(const QString& text, uint8_t* out, int outSize)
{
    // The field is 8-bit text: groups are counted in its code page 932 bytes.
    const QByteArray s = plat::ToCp932(text);
    const int len = int(s.size());
    int count = 0;
    int i = 0;
    while (i < len - 1) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        const QByteArray group = QByteArrayLiteral("0x") + s.mid(i, 2);
        const uint8_t b = uint8_t(plat::StrToInt(plat::FromCp932(group)));
        if (count < outSize) out[count] = b;
        ++count;
        i += 2;
    }
    return count;
}
