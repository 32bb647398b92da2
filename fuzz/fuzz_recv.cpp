// The receive assembly fed from raw bytes, under every delimiter kind.
//
// Input: byte 0 picks the delimiter setting (bits 0-2) and the display
// (bit 3 the mixed line, bit 4 time stamps, bit 5 one shot, bits 6-7 the monitor's
// line length); byte 1 the chunk size handed to TakeBytes (bits 0-6, plus one) and
// whether the idle time-out passes between chunks (bit 7); byte 2 the panels that
// take key lines (bit 0 the key panel, bit 1 a running survey). The rest is what the
// port delivered.
//
// With plain hex lines the monitor must show exactly the lines that a plain model of
// the line rules gives: no byte lost or added but where the frame parser drops them,
// every line ended where the rules end it.
#include "fuzz_support.h"

#include "D_Com.h"
#include "D_Main.h"
#include "D_Rem.h"
#include "D_Survey.h"
#include "ticks.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

TRecvThread* assembly = nullptr;
uint32_t fakeTick = 0;

// The delimiter settings and their kinds: the six of the port dialog, its long form of
// "ALL", and a name in the wrong case, which is no delimiter.
const struct {
    const char* text;
    int kind;
} kDelimiters[8] = {{"無し", 0}, {"ETX", 1},  {"CR", 2},  {"LF", 3},
                    {"CRLF", 4}, {"ALL", 5}, {"ALL(制御コード全般)", 5}, {"etx", 0}};

void CheckLine()
{
    if (assembly->FLen < 0 || assembly->FLen > TRecvThread::MaxLine + 1) fuzz::Fail("FLen out of its bound");
    // The monitor clears itself above 1000 lines; a few more are added per line.
    if (frmMain->memoRecv->LineCount() > 1003) fuzz::Fail("the monitor grows without bound");
}

// The line rules and the monitor's line cut, in their plainest form.
class Model {
public:
    Model(int kind, int32_t lineSize) : kind_(kind), lineSize_(lineSize) {}

    void Take(const uint8_t* p, int n)
    {
        for (int i = 0; i < n; ++i) {
            const uint8_t b = p[i];
            // Bytes held before a Sync are a line of their own.
            if (kind_ == 0 && state_ == 0 && b == 0x0F) Flush();
            line_.push_back(b);
            bool ends = line_.size() > size_t(TRecvThread::MaxLine);
            if (kind_ == 0) ends = FrameByte(b) || ends;
            if (kind_ == 1) ends = ends || b == 0x03;
            if (kind_ == 2) ends = ends || b == 0x0D;
            if (kind_ == 3) ends = ends || b == 0x0A;
            if (kind_ == 5) ends = ends || b <= 0x1F;
            if (kind_ == 4 && b == 0x0A && line_.size() >= 2 && line_[line_.size() - 2] == 0x0D) {
                line_.resize(line_.size() - 2);
                if (line_.empty()) line_.push_back(0x20); // an empty line shows as one blank
                ends = true;
            }
            if (ends) Flush();
        }
    }

    // Ends the line held, if any; the frame parser starts over with it.
    void Flush()
    {
        if (line_.empty()) return;
        state_ = 0;
        frameLen_ = 0;
        QString text;
        for (uint8_t b : line_) text += QString::asprintf(" %02Xh", b);
        line_.clear();
        if (monitor_.size() > 1000) monitor_.clear();
        if (text.size() > lineSize_) {
            const int cut = std::max(0, lineSize_);
            monitor_ << text.left(cut) << text.mid(cut);
        } else {
            monitor_ << text;
        }
    }

    const QStringList& Monitor() const { return monitor_; }

private:
    // One byte of a module frame (Sync 0F 5A, Len, then Len counts the whole line);
    // true when the frame is complete. A broken Sync or a Len of 73 or more drops the
    // bytes held.
    bool FrameByte(uint8_t b)
    {
        switch (state_) {
        case 0:
            if (b == 0x0F) state_ = 1;
            return false;
        case 1:
            if (b == 0x5A) {
                state_ = 2;
            } else {
                line_.clear();
                state_ = 0;
            }
            return false;
        case 2:
            if (b >= 73) {
                line_.clear();
                state_ = 0;
                return false;
            }
            frameLen_ = b;
            state_ = 3;
            break;
        default:
            ++state_;
            break;
        }
        return line_.size() == size_t(frameLen_);
    }

    int kind_;
    int32_t lineSize_;
    std::vector<uint8_t> line_;
    int state_ = 0;
    int frameLen_ = 0;
    QStringList monitor_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartTerminal(argc, argv);
    plat::SetTickSource([] { return fakeTick; });
    assembly = new TRecvThread(TRecvThread::NoWorker{});
    frmRem->ckSound->setChecked(false);
    keyCount = 70;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t mode = size > 0 ? data[0] : 0;
    const uint8_t chunking = size > 1 ? data[1] : 0x7F;
    const uint8_t panels = size > 2 ? data[2] : 0;
    const size_t skip = std::min<size_t>(size, 3);
    data += skip;
    size -= skip;

    comPort.RecvDlmt = QString::fromUtf8(kDelimiters[mode & 7].text);
    comPort.RecvTout = 100;
    static const int32_t kLineSizes[] = {32 * 4, 0, -4, 4};
    comPort.LineSize = kLineSizes[mode >> 6];
    frmMain->lblSendText->Tag = (mode & 0x08) ? 1 : 0;
    frmMain->ckLogTime->setChecked(mode & 0x10);
    frmMain->ckOneShot->setChecked(mode & 0x20);
    frmMain->memoRecv->ClearLines();
    peerCount = 0;
    frmRem->Tag = (panels & 1) ? 1 : 0;
    frmRem->ResetIndicators();
    frmSurvey->Tag = (panels & 2) ? 1 : 0;
    frmSurvey->btnStart->setChecked(panels & 2);
    if (panels & 2) frmSurvey->btnStartClick(frmSurvey);
    assembly->FLen = 0;
    rxFrameState = 0;
    rxFrameLen = 0;

    const int kind = kDelimiters[mode & 7].kind;
    if (RecvDlmtKind() != kind) fuzz::Fail("the delimiter setting gives another kind");
    Model model(kind, comPort.LineSize);
    const size_t chunk = (chunking & 0x7F) + 1u;
    const bool timeOut = chunking & 0x80;
    for (size_t at = 0; at < size; at += chunk) {
        const int n = int(std::min(chunk, size - at));
        assembly->TakeBytes(data + at, n);
        model.Take(data + at, n);
        CheckLine();
        fakeTick += timeOut ? uint32_t(comPort.RecvTout) + 1u : 1u;
        assembly->IdleFlush();
        if (timeOut) model.Flush();
        CheckLine();
    }
    fakeTick += uint32_t(comPort.RecvTout) + 1u;
    assembly->IdleFlush();
    model.Flush();
    CheckLine();
    if (assembly->FLen != 0) fuzz::Fail("a line is held past the idle time-out");
    QCoreApplication::processEvents();

    const bool plainHex = (mode & 0x38) == 0;
    if (plainHex && frmMain->memoRecv->Lines() != model.Monitor())
        fuzz::Fail("the monitor's lines differ from the line rules");
    return 0;
}
