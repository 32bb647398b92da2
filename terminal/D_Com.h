// The serial link: port settings and their file, the port routines and the receive thread.
#pragma once
#include "serial.h"
#include "thread.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

// Settings and state of the link. A plain value: the port dialog copies it whole as a
// backup and restores it whole.
struct RS232C {
    QString PortName;
    int32_t BaudRate = 0;
    int32_t ByteSize = 0;
    int32_t StopBits = 0;
    QString Parity;
    QString SendHead;
    QString SendDlmt;
    QString RecvHead;
    QString RecvDlmt;
    int32_t RecvTout = 0;

    // Flags shared with the receive thread.
    struct Flag {
        std::atomic<bool> v{false};
        Flag() = default;
        Flag(const Flag& o) : v(o.v.load()) {}
        Flag& operator=(const Flag& o) { v.store(o.v.load()); return *this; }
        Flag& operator=(bool b) { v.store(b); return *this; }
        operator bool() const { return v.load(); }
    };
    Flag CommError;
    Flag PortOpen;
    Flag RecvRunning;

    int32_t LineSize = 0; // characters of a hex line (four per byte)
};

extern RS232C comPort;

// The open port (not open when opening failed).
extern plat::SerialPort hComPort;
class TRecvThread;
extern TRecvThread* recvThread;
extern std::atomic<bool> frameReceived;
extern bool showOpenError;

// The settings file: the program's path with the extension ".ini".
QString SettingsFileName();
void LoadSettings();
void SaveSettings();

bool OpenComPort(bool startThread);
void CloseComPort();
void SendComData(const uint8_t* data, int count);
bool WaitRecvFrame(uint32_t ms);
void WaitMs(uint32_t ms);

// Receive delimiter kinds: 0 module frames, 1 ETX, 2 CR, 3 LF, 4 CRLF, 5 any control byte.
int RecvDlmtKind();

// How long the receive thread waits for data between two callbacks (milliseconds).
// 0 asks for the next callback at once; only benchmarks change it.
extern int recvIdleWaitMs;

class TRecvThread : public plat::Thread {
public:
    TRecvThread();
    // The line assembly alone, with no worker started: for feeding bytes by hand.
    struct NoWorker {};
    explicit TRecvThread(NoWorker);
    ~TRecvThread() override;

    // Terminate, and end the receive thread's wait at once.
    void Stop();

    // What one receive thread shares with the GUI thread and what outlives it: its own
    // running flag (a close waits for the thread it stopped, not for a later one) and
    // the descriptor that ends its wait.
    struct Link {
        Link();
        ~Link();
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;
        void Wake();
        std::atomic<bool> running{true};
        int wake;
    };
    std::shared_ptr<Link> GetLink() const { return link_; }

    // GUI thread only.
    void RecvCallback();
    void DispatchRecvLine();
    // Takes bytes read from the port into the line under the current delimiter kind,
    // ending lines as they complete; then the idle flush. RecvCallback's body.
    void TakeBytes(const uint8_t* data, int count);
    void IdleFlush();

    enum { BufSize = 4100, MaxLine = 4096 };
    uint8_t FBuf[BufSize];
    int32_t FLen = 0;
    uint32_t FLastRecvTick = 0;

protected:
    void Execute() override;

private:
    void ErrorExit();
    bool TakeFrameByte(uint8_t b); // true when the module frame is complete
    // Waits up to ms for bytes that came after the last wait, a hang-up or error on the
    // port, Stop or a line error found by a send; false on a time-out. The port is watched
    // edge triggered (news, made by WatchPort), so bytes the GUI thread has yet to read do
    // not end it; a hang-up ends every later wait at once. Without a watch (news < 0), the
    // port's state as poll sees it.
    int WatchPort();
    bool WaitNews(int news, int ms);
    void TakeWake();
    int fd_;                       // the port's descriptor, for the waits only
    bool hungUp_ = false;          // receive thread only
    std::shared_ptr<Link> link_;   // none without a worker
    std::atomic<bool> holding_{false}; // the last callback left bytes held for the idle flush
};

// ---------------------------------------------------------------- port dialog

#include "ui_D_Com.h"
#include <QDialog>

// The port dialog: edits comPort and confirms the settings by opening the port with
// them; its search looks for the module on COM1 to COM99. Created for one use, shown
// modally, then released.
class TfrmCom : public QDialog, public Ui::TfrmCom {
    Q_OBJECT
public:
    explicit TfrmCom(QWidget* owner);
    ~TfrmCom() override;

    void FormShow(QObject* Sender);
    void btnOKClick(QObject* Sender);
    void btnCancelClick(QObject* Sender);
    void btnPortClick(QObject* Sender);

    bool Searching() const { return searching_; }

    // While a search runs, closing (Cancel, the close box, Escape) stops it after the
    // port in hand; the dialog closes once the search has ended as usual.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void TakeControls();
    void Search();
    void EndSearch();

    bool searching_ = false;
    bool stopSearch_ = false;
    int closeAfterSearch_ = -1;
};
