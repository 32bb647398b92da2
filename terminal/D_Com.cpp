#include "D_Com.h"
#include "D_Main.h"
#include "D_Rem.h"
#include "D_Survey.h"

#include "app.h"
#include "profile.h"
#include "ticks.h"
#include "widgets.h"

#include <QDateTime>
#include <algorithm>

#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

RS232C comPort;
plat::SerialPort hComPort;
TRecvThread* recvThread = nullptr;
std::atomic<bool> frameReceived{false};
bool showOpenError = false;
int recvIdleWaitMs = 10;

namespace {
// The receive thread's wait on a silent port with no line held.
constexpr int kSilentWaitMs = 100;

// The link of the newest receive thread (GUI thread only).
std::shared_ptr<TRecvThread::Link> g_recvLink;
// Openings so far: a close whose wait outlived its opening leaves the new one alone.
uint64_t g_openings = 0;

// A line error: the receive thread takes its error exit, also out of its wait on a
// silent port.
void SetCommError()
{
    comPort.CommError = true;
    if (g_recvLink) g_recvLink->Wake();
}
} // namespace

namespace {
const QString kNone = QStringLiteral("無し");
const QString kComPort = QStringLiteral("COMPORT");
const QString kQvUnit = QStringLiteral("QV-UNIT");

void SetStatus0(const QString& text)
{
    if (frmMain) frmMain->sBar->SetPanelText(0, text);
}

QString IdText(uint8_t hi, uint8_t lo)
{
    return QString::asprintf("0x%02X%02X", hi, lo);
}

bool IsListedBaud(int32_t b)
{
    static const int32_t rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 76800, 115200};
    for (int32_t r : rates)
        if (r == b) return true;
    return false;
}
} // namespace

// ---------------------------------------------------------------- settings file

QString SettingsFileName()
{
    return plat::ChangeFileExt(plat::ExeName(), QStringLiteral(".ini"));
}

void LoadSettings()
{
    plat::IniFile ini(SettingsFileName());
    comPort.PortName = ini.ReadString(kComPort, "PortName", "COM1");
    comPort.BaudRate = ini.ReadInteger(kComPort, "BaudRate", 38400);
    comPort.ByteSize = ini.ReadInteger(kComPort, "ByteSize", 8);
    comPort.StopBits = ini.ReadInteger(kComPort, "StopBits", 1);
    comPort.Parity = ini.ReadString(kComPort, "Parity__", "NONE");
    comPort.SendHead = ini.ReadString(kComPort, "SendHead", kNone);
    comPort.SendDlmt = ini.ReadString(kComPort, "SendDlmt", kNone);
    comPort.RecvHead = ini.ReadString(kComPort, "RecvHead", kNone);
    comPort.RecvDlmt = ini.ReadString(kComPort, "RecvDlmt", kNone);
    comPort.RecvTout = ini.ReadInteger(kComPort, "RecvTout", 100);
    // Four characters per byte in the hex line; a four-fold that overflows wraps like
    // the 32-bit arithmetic it stands for.
    comPort.LineSize = int32_t(uint32_t(ini.ReadInteger(kComPort, "LFSize__", 32)) * 4u);
    rfChannel = ini.ReadInteger(kQvUnit, "RFch____", 0);
    rfPower = ini.ReadInteger(kQvUnit, "RFpw____", 15);
    const uint32_t sys = uint32_t(plat::StrToIntDef(ini.ReadString(kQvUnit, "SysID___", "0x0000"), 0));
    const uint32_t pro = uint32_t(plat::StrToIntDef(ini.ReadString(kQvUnit, "ProID___", "0x0000"), 0));
    sysIDHi = uint8_t(sys >> 8);
    sysIDLo = uint8_t(sys);
    proIDHi = uint8_t(pro >> 8);
    proIDLo = uint8_t(pro);

    showOpenError = false;
    comPort.PortOpen = false;
    comPort.RecvRunning = false;
}

void SaveSettings()
{
    const QString path = SettingsFileName();
    try {
        plat::IniFile ini(path);
        // All keys in one replacement: a save cut short leaves the old file or the new one.
        ini.BeginUpdate();
        ini.WriteString(kComPort, "PortName", comPort.PortName);
        ini.WriteInteger(kComPort, "BaudRate", comPort.BaudRate);
        ini.WriteInteger(kComPort, "ByteSize", comPort.ByteSize);
        ini.WriteInteger(kComPort, "StopBits", comPort.StopBits);
        ini.WriteString(kComPort, "Parity__", comPort.Parity);
        ini.WriteString(kComPort, "SendHead", comPort.SendHead);
        ini.WriteString(kComPort, "SendDlmt", comPort.SendDlmt);
        ini.WriteString(kComPort, "RecvHead", comPort.RecvHead);
        ini.WriteString(kComPort, "RecvDlmt", comPort.RecvDlmt);
        ini.WriteInteger(kComPort, "RecvTout", comPort.RecvTout);
        ini.WriteInteger(kComPort, "LFSize__", comPort.LineSize / 4);
        ini.WriteInteger(kQvUnit, "RFch____", rfChannel);
        ini.WriteInteger(kQvUnit, "RFpw____", rfPower);
        ini.WriteString(kQvUnit, "SysID___", IdText(sysIDHi, sysIDLo));
        ini.WriteString(kQvUnit, "ProID___", IdText(proIDHi, proIDLo));
        ini.EndUpdate();
    } catch (const plat::EIniEncodingError& e) {
        // Nothing was written: a value the file cannot hold is never stored as "?".
        if (frmMain) frmMain->sBar->SetPanelText(1, QStringLiteral("NG ... ") + path);
        plat::MessageBox(e.message(), plat::ApplicationTitle(), plat::MB_OK | plat::MB_ICONWARNING);
    } catch (...) {
        if (frmMain) frmMain->sBar->SetPanelText(1, QStringLiteral("NG ... ") + path);
    }
}

// ---------------------------------------------------------------- port routines

bool OpenComPort(bool startThread)
{
    CloseComPort();

    // Four characters (COM1..COM9) open as they stand, longer names with the device prefix.
    const QString device = comPort.PortName.size() == 4 ? comPort.PortName
                                                        : QStringLiteral("\\\\.\\") + comPort.PortName;
    if (!hComPort.Open(device)) {
        if (showOpenError)
            plat::MessageBox(QStringLiteral("INVALID HANDLE"), QStringLiteral("Comm Open"),
                             plat::MB_OK | plat::MB_ICONEXCLAMATION);
        SetStatus0(comPort.PortName + ":OFF");
        comPort.CommError = true;
        comPort.PortOpen = false;
        comPort.RecvRunning = false;
        return false;
    }

    hComPort.SetupComm(8192, 8192);
    plat::LineSettings line;
    hComPort.GetLine(line);
    line.baudRate = IsListedBaud(comPort.BaudRate) ? comPort.BaudRate : 9600;
    line.byteSize = comPort.ByteSize == 8 ? 8 : 7;
    line.parity = comPort.Parity == "ODD"    ? plat::Parity::Odd
                  : comPort.Parity == "EVEN" ? plat::Parity::Even
                                             : plat::Parity::None;
    line.stopBits = comPort.StopBits == 1 ? 1 : 2;
    hComPort.SetLine(line);
    hComPort.SetDTR(false);
    hComPort.SetRTS(true);

    comPort.PortOpen = true;
    ++g_openings;
    if (startThread) recvThread = new TRecvThread();
    SetStatus0(comPort.PortName + ":OK");
    if (frmMain) {
        frmMain->btnComOpen->setText(QStringLiteral("接続中"));
        plat::SetFontColor(frmMain->btnComOpen, plat::clBlue());
    }
    return true;
}

void CloseComPort()
{
    if (!comPort.PortOpen) return;
    // A user action during the wait below may close (or close and reopen) the port
    // itself; this call then leaves that opening, and its receive thread, alone.
    const uint64_t opening = g_openings;
    if (comPort.RecvRunning) {
        const std::shared_ptr<TRecvThread::Link> stopped = recvThread->GetLink();
        recvThread->Stop();
        while (stopped ? bool(stopped->running) : bool(comPort.RecvRunning)) plat::ProcessMessagesWait(1);
        if (g_recvLink == stopped) g_recvLink.reset();
    }
    if (!comPort.PortOpen || g_openings != opening) return;
    hComPort.SetDTR(false);
    hComPort.SetRTS(false);
    hComPort.Close();
    comPort.PortOpen = false;
    SetStatus0(comPort.PortName + ":OFF");
    if (frmMain) {
        frmMain->btnComOpen->setText(QStringLiteral("接続"));
        plat::SetFontColor(frmMain->btnComOpen, plat::clWindowText());
    }
}

void SendComData(const uint8_t* data, int count)
{
    if (!comPort.PortOpen) return;
    uint32_t errors = 0;
    int waiting = 0;
    // A failed query (the device has gone) counts as an error, as on the receive side.
    const bool ok = hComPort.ClearComError(errors, waiting);
    if (!ok || errors != 0) {
        plat::ShowMessage(QStringLiteral("Send ClearCommError dwErrorMask != 0"));
        SetCommError();
        return;
    }
    hComPort.Write(data, count);
}

// The waits sleep in slices at most this long, so they also follow a tick source
// that is not the real clock.
constexpr uint32_t kWaitSliceMs = 5;

bool WaitRecvFrame(uint32_t ms)
{
    const uint32_t start = plat::GetTickCount();
    uint32_t spent = 0;
    for (;;) {
        if (frameReceived) return true;
        // Sleeps until an event (a receive callback among them) or a short slice.
        plat::ProcessMessagesWait(int(std::min<uint64_t>(uint64_t(ms) - spent + 1, kWaitSliceMs)));
        // The time first: a frame taken while the last messages were handled, past
        // the deadline, is too late.
        spent = uint32_t(plat::GetTickCount() - start);
        if (spent > ms) return false;
    }
}

void WaitMs(uint32_t ms)
{
    const uint32_t start = plat::GetTickCount();
    for (;;) {
        const uint32_t spent = uint32_t(plat::GetTickCount() - start);
        if (spent >= ms) return;
        plat::ProcessMessagesWait(int(std::min<uint32_t>(ms - spent, kWaitSliceMs)));
    }
}

int RecvDlmtKind()
{
    const QString& d = comPort.RecvDlmt;
    if (d == "ETX") return 1;
    if (d == "CR") return 2;
    if (d == "LF") return 3;
    if (d == "CRLF") return 4;
    if (d == "ALL" || d == QStringLiteral("ALL(制御コード全般)")) return 5;
    return 0;
}

// ---------------------------------------------------------------- receive thread

TRecvThread::Link::Link() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TRecvThread::Link::~Link()
{
    if (wake >= 0) ::close(wake);
}

void TRecvThread::Link::Wake()
{
    if (wake < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
}

TRecvThread::TRecvThread() : fd_(hComPort.Handle()), link_(std::make_shared<Link>())
{
    g_recvLink = link_;
    SetIdlePriority(true);
    SetFreeOnTerminate(true);
    FLen = 0;
    rxFrameState = 0;
    rxFrameLen = 0;
    comPort.CommError = false;
    comPort.RecvRunning = true;
    Start();
}

TRecvThread::TRecvThread(NoWorker) : fd_(-1)
{
    FLen = 0;
    rxFrameState = 0;
    rxFrameLen = 0;
}

TRecvThread::~TRecvThread() = default;

void TRecvThread::Stop()
{
    // Once the thread sees the request it may end and free itself: the link is held here.
    const std::shared_ptr<Link> link = link_;
    Terminate();
    if (link) link->Wake();
}

int TRecvThread::WatchPort()
{
    const int news = ::epoll_create1(EPOLL_CLOEXEC);
    if (news < 0) return -1;
    epoll_event port{};
    port.events = EPOLLIN | EPOLLET;
    port.data.fd = fd_;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = link_->wake;
    if (::epoll_ctl(news, EPOLL_CTL_ADD, fd_, &port) != 0 ||
        (link_->wake >= 0 && ::epoll_ctl(news, EPOLL_CTL_ADD, link_->wake, &wake) != 0)) {
        ::close(news);
        return -1;
    }
    return news;
}

void TRecvThread::TakeWake()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(link_->wake, &count, sizeof count);
}

bool TRecvThread::WaitNews(int news, int ms)
{
    if (news < 0) { // no watch: the port's state, as poll sees it
        pollfd p[2] = {{fd_, POLLIN, 0}, {link_->wake, POLLIN, 0}};
        const int r = ::poll(p, link_->wake >= 0 ? 2 : 1, ms);
        if (r > 0 && (p[1].revents & POLLIN)) TakeWake();
        return r > 0;
    }
    if (hungUp_) return true;
    epoll_event events[2];
    int n;
    do n = ::epoll_wait(news, events, 2, ms); while (n < 0 && errno == EINTR);
    for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == link_->wake)
            TakeWake();
        else if (events[i].events & (EPOLLHUP | EPOLLERR))
            hungUp_ = true;
    }
    return n > 0;
}

void TRecvThread::Execute()
{
    const int news = recvIdleWaitMs > 0 ? WatchPort() : -1;
    while (!Terminated()) {
        if (recvIdleWaitMs <= 0) { // the next callback at once (benchmarks only)
            Synchronize([this] { RecvCallback(); });
            if (comPort.CommError) break;
            continue;
        }
        // The callback is queued and the wait for what comes next runs meanwhile: it has
        // usually run long before that wait ends, so the thread is not woken for it.
        // (Without the watch, bytes not yet read would end the wait at once.)
        Queue([this] { RecvCallback(); });
        if (news < 0) WaitQueued();
        const bool came = WaitNews(news, recvIdleWaitMs);
        WaitQueued();
        if (comPort.CommError) break;
        // While a line is held, the next callback comes within the idle wait, for the idle
        // flush. Otherwise a callback would only ask the port whether it reports an error,
        // and the port's errors come with data or a hang-up, which end this wait; so an
        // open, silent port costs no callbacks. Stop and an error found by a send end the
        // wait at once; the bound is for a bare Terminate.
        if (came || holding_) continue;
        while (!Terminated() && !comPort.CommError && !WaitNews(news, kSilentWaitMs)) {
        }
        if (comPort.CommError) break;
    }
    if (news >= 0) ::close(news);
    if (Terminated()) {
        comPort.RecvRunning = false;
        link_->running = false;
        return;
    }
    Synchronize([this] { ErrorExit(); });
}

void TRecvThread::ErrorExit()
{
    if (g_recvLink == link_) g_recvLink.reset();
    if (Terminated()) {
        comPort.RecvRunning = false;
        link_->running = false;
        return;
    }
    SetStatus0(comPort.PortName + ":OFF");
    hComPort.Close();
    comPort.PortOpen = false;
    comPort.RecvRunning = false;
    link_->running = false;
}

bool TRecvThread::TakeFrameByte(uint8_t b)
{
    switch (rxFrameState) {
    case 0:
        if (b == 0x0F) rxFrameState = 1;
        return false;
    case 1:
        if (b == 0x5A) {
            rxFrameState = 2;
        } else {
            FLen = 0;
            rxFrameState = 0;
        }
        return false;
    case 2:
        if (b < 73) {
            rxFrameLen = b;
            rxFrameState = 3;
        } else {
            FLen = 0;
            rxFrameState = 0;
            return false;
        }
        break;
    case 3:
        rxMsgID = b;
        rxFrameState = 4;
        break;
    case 4:
        rxFrameState = 5;
        break;
    default:
        if (rxFrameState >= 5 && rxFrameState <= 8) rxDstID[rxFrameState - 5] = b;
        else if (rxFrameState >= 9 && rxFrameState <= 12) rxSrcID[rxFrameState - 9] = b;
        ++rxFrameState;
        break;
    }
    return rxFrameState >= 3 && FLen == rxFrameLen;
}

void TRecvThread::RecvCallback()
{
    // An error found meanwhile (by a send): the thread is on its way out and takes no more bytes.
    if (comPort.CommError) return;
    uint32_t errors = 0;
    int waiting = 0;
    // A failed query means the device has gone: the same exit as a line error.
    if (!hComPort.ClearComError(errors, waiting) || errors != 0) {
        SetCommError();
        return;
    }

    // The lines of one callback reach the monitor together, in one edit.
    struct MonitorBatch {
        plat::TMemo* memo;
        explicit MonitorBatch(plat::TMemo* m) : memo(m) { if (memo) memo->BeginUpdate(); }
        ~MonitorBatch() { if (memo) memo->EndUpdate(); }
    } batch(frmMain ? frmMain->memoRecv : nullptr);

    uint8_t chunk[4096];
    while (waiting > 0) {
        const int got = hComPort.Read(chunk, std::min<int>(waiting, int(sizeof chunk)));
        if (got <= 0) break;
        waiting -= got;
        TakeBytes(chunk, got);
    }
    IdleFlush();
    holding_ = FLen > 0;
}

void TRecvThread::TakeBytes(const uint8_t* data, int count)
{
    const int kind = RecvDlmtKind();
    for (int i = 0; i < count; ++i) {
        const uint8_t b = data[i];
        // Bytes held before a Sync end as a line of their own, so that the
        // frame's line starts at its Sync.
        if (kind == 0 && rxFrameState == 0 && b == 0x0F && FLen > 0) {
            DispatchRecvLine();
            rxFrameLen = 0;
            rxFrameState = 0;
        }
        FBuf[FLen++] = b;
        bool ends = FLen > MaxLine;
        switch (kind) {
        case 1: ends = ends || b == 0x03; break;
        case 2: ends = ends || b == 0x0D; break;
        case 3: ends = ends || b == 0x0A; break;
        case 5: ends = ends || b <= 0x1F; break;
        case 4:
            if (b == 0x0A && FLen >= 2 && FBuf[FLen - 2] == 0x0D) {
                FLen -= 2;
                if (FLen == 0) {
                    FBuf[0] = 0x20;
                    FLen = 1;
                }
                ends = true;
            }
            break;
        default:
            if (TakeFrameByte(b)) {
                frmMain->ShowSrcID();
                frmMain->ShowDstID();
                if (rxFrameLen == 44 && rxMsgID == 0x00) {
                    sysIDHi = FBuf[32];
                    sysIDLo = FBuf[33];
                    proIDHi = FBuf[34];
                    proIDLo = FBuf[35];
                    frmMain->ShowSysProID();
                }
                frameReceived = true;
                ends = true;
            }
            break;
        }
        if (ends) {
            DispatchRecvLine();
            rxFrameLen = 0;
            rxFrameState = 0;
        }
        FLastRecvTick = plat::GetTickCount();
    }
}

void TRecvThread::IdleFlush()
{
    if (FLen > 0 && uint32_t(plat::GetTickCount() - FLastRecvTick) > uint32_t(comPort.RecvTout)) {
        DispatchRecvLine();
        rxFrameLen = 0;
        rxFrameState = 0;
    }
}

// ---------------------------------------------------------------- display and routing

namespace {
QString HexItem(uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar item[4] = {QLatin1Char(' '), QLatin1Char(digits[b >> 4]), QLatin1Char(digits[b & 15]),
                           QLatin1Char('h')};
    return QString(item, 4);
}

QString HexLine(const uint8_t* p, int n)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out(n * 4, Qt::Uninitialized);
    QChar* o = out.data();
    for (int i = 0; i < n; ++i) {
        *o++ = QLatin1Char(' ');
        *o++ = QLatin1Char(digits[p[i] >> 4]);
        *o++ = QLatin1Char(digits[p[i] & 15]);
        *o++ = QLatin1Char('h');
    }
    return out;
}

// Header bytes and control bytes as hex items, other bytes as characters.
QString MixedLine(const uint8_t* p, int n)
{
    QString out;
    bool afterItem = false;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (i <= 12 || b <= 0x1F || b == 0x7F) {
            out += HexItem(b);
            afterItem = true;
        } else {
            if (afterItem) out += QLatin1Char(' ');
            out += QChar(ushort(b)); // one character per byte, as the 8-bit text shows it
            afterItem = false;
        }
    }
    return out;
}
} // namespace

void TRecvThread::DispatchRecvLine()
{
    const int n = FLen;
    const QString text = frmMain->lblSendText->Tag != 0 ? MixedLine(FBuf, n) : HexLine(FBuf, n);
    const uint8_t msgId = n >= 4 ? FBuf[3] : 0;
    FLen = 0;

    if (n >= 4 && msgId == 0x13) {
        if (frmRem && frmRem->Tag == 1) {
            // Evaluated once this receive step has returned: the key panel's check may
            // pause, and the receive thread must not be held meanwhile (closing the
            // port waits for that thread).
            TfrmRem* rem = frmRem;
            QMetaObject::invokeMethod(
                rem, [rem, text] { plat::Guarded([&] { if (rem->Tag == 1) rem->RecvKeyFrame(text); }); },
                Qt::QueuedConnection);
        } else if (frmSurvey && frmSurvey->Tag == 1) {
            frmSurvey->RecvSurveyFrame(text);
        }
    }

    plat::TMemo* memo = frmMain->memoRecv;
    if (memo->LineCount() > 1000) memo->ClearLines();

    const bool oneShot = frmMain->ckOneShot->isChecked();
    if (oneShot && frmMain->IsPeerLogged()) return;

    if (frmMain->ckLogTime->isChecked()) {
        const QString clock = frmMain->pnlClock->Caption();
        if (oneShot) {
            const uint32_t ms = uint32_t(plat::GetTickCount() - logBaseTick) % 1000u;
            memo->AddLine(QString::asprintf("[%3d] ", peerCount) + clock +
                          QString::asprintf(".%04u =>", ms) + text);
        } else {
            // Clock text and figure from one reading taken now, so the stamps follow the
            // lines' order; the figure is the fraction of that second. The clock panel
            // shows the same second.
            const QDateTime now = QDateTime::currentDateTime();
            const QString stamp = ClockText(now);
            if (stamp != clock) frmMain->pnlClock->SetCaption(stamp);
            memo->AddLine(stamp + QString::asprintf(".%04d =>", now.time().msec()) + text);
        }
    } else if (text.size() > comPort.LineSize) {
        const int cut = std::max(0, comPort.LineSize);
        memo->AddLine(text.left(cut));
        memo->AddLine(text.mid(cut));
    } else {
        memo->AddLine(text);
    }
    frmMain->sBar->SetPanelText(0, QString::number(memo->LineCount()));
}
