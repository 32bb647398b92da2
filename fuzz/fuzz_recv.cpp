// The receive assembly fed from raw bytes, under every delimiter kind.
//
// Input: byte 0 picks the delimiter kind (bits 0-2, modulo 6) and the display
// (bit 3 the mixed line, bit 4 time stamps, bit 5 one shot, bits 6-7 the monitor's
// line length); byte 1 the chunk size handed to TakeBytes (bits 0-6, plus one) and
// whether the idle time-out passes between chunks (bit 7). The rest is what the
// port delivered.
#include "fuzz_support.h"

#include "D_Com.h"
#include "D_Main.h"
#include "ticks.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

TRecvThread* assembly = nullptr;
uint32_t fakeTick = 0;

const char* const kDelimiters[] = {"無し", "ETX", "CR", "LF", "CRLF", "ALL"};

void CheckLine()
{
    if (assembly->FLen < 0 || assembly->FLen > TRecvThread::MaxLine + 1) fuzz::Fail("FLen out of its bound");
    // The monitor clears itself above 1000 lines; a few more are added per line.
    if (frmMain->memoRecv->LineCount() > 1003) fuzz::Fail("the monitor grows without bound");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartTerminal(argc, argv);
    plat::SetTickSource([] { return fakeTick; });
    assembly = new TRecvThread(TRecvThread::NoWorker{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t mode = size > 0 ? data[0] : 0;
    const uint8_t chunking = size > 1 ? data[1] : 0x7F;
    const size_t skip = std::min<size_t>(size, 2);
    data += skip;
    size -= skip;

    comPort.RecvDlmt = QString::fromUtf8(kDelimiters[(mode & 7) % 6]);
    comPort.RecvTout = 100;
    static const int32_t kLineSizes[] = {32 * 4, 0, -4, 4};
    comPort.LineSize = kLineSizes[mode >> 6];
    frmMain->lblSendText->Tag = (mode & 0x08) ? 1 : 0;
    frmMain->ckLogTime->setChecked(mode & 0x10);
    frmMain->ckOneShot->setChecked(mode & 0x20);
    frmMain->memoRecv->ClearLines();
    peerCount = 0;
    assembly->FLen = 0;
    rxFrameState = 0;
    rxFrameLen = 0;

    const size_t chunk = (chunking & 0x7F) + 1u;
    const bool timeOut = chunking & 0x80;
    for (size_t at = 0; at < size; at += chunk) {
        const int n = int(std::min(chunk, size - at));
        assembly->TakeBytes(data + at, n);
        CheckLine();
        fakeTick += timeOut ? uint32_t(comPort.RecvTout) + 1u : 1u;
        assembly->IdleFlush();
        CheckLine();
    }
    fakeTick += uint32_t(comPort.RecvTout) + 1u;
    assembly->IdleFlush();
    CheckLine();
    if (assembly->FLen != 0) fuzz::Fail("a line is held past the idle time-out");
    QCoreApplication::processEvents();
    return 0;
}
