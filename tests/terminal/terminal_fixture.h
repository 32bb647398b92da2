// A terminal started as the program starts it, in a temporary program folder, with
// an empty port map unless a pty module is plugged in, and a recording presenter.
#pragma once
#include "D_Com.h"
#include "D_Main.h"
#include "D_Rem.h"
#include "D_Survey.h"

#include "app.h"
#include "program_folder.h"
#include "cp932.h"
#include "pty_module.h"
#include "test_presenter.h"
#include "ticks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

// Every global of the terminal as it is when the program is loaded.
inline void ResetTerminalGlobals()
{
    comPort = RS232C();
    frameReceived = false;
    showOpenError = false;
    recvThread = nullptr;
    rfChannel = 0;
    rfPower = 15;
    deviceKind = 0;
    sysIDHi = sysIDLo = proIDHi = proIDLo = 0;
    rxFrameLen = rxFrameState = 0;
    rxMsgID = 0;
    std::memset(rxDstID, 0, 4);
    std::memset(rxSrcID, 0, 4);
    keyCount = 0;
    peerCount = 0;
    std::memset(peerTable, 0, sizeof peerTable);
    logBaseTick = 0;
}

class TerminalTest : public ::testing::Test {
protected:
    ProgramFolder folder;
    RecordingPresenter presenter;
    std::shared_ptr<ComMap> map = ComMap::shared(); // never the machine's own ports

    void TearDown() override { Stop(); }

    // WinMain's window creation, in its order.
    void Start()
    {
        ResetTerminalGlobals();
        plat::SetApplicationTitle(QString::fromLatin1(kAppTitle));
        new TfrmMain();
        frmRem = new TfrmRem();
        frmSurvey = new TfrmSurvey();
    }

    // Closing the main window: FormClose saves and closes the port.
    void Stop()
    {
        if (frmMain) frmMain->close();
        delete frmSurvey;
        frmSurvey = nullptr;
        delete frmRem;
        frmRem = nullptr;
        delete frmMain;
        frmMain = nullptr;
        QApplication::processEvents();
    }

    void WriteIni(const QString& text) { folder.writeIni(plat::ToCp932(text)); }
    QString ReadIni() const { return plat::FromCp932(folder.readIni()); }

    QStringList Monitor() const { return frmMain->memoRecv->Lines(); }
    QString Status(int i) const { return frmMain->sBar->PanelText(i); }

    // Pumps events until the monitor holds n lines (true) or timeoutMs has passed.
    bool WaitLines(int n, int timeoutMs = 2000)
    {
        return PumpUntil([&] { return frmMain->memoRecv->LineCount() >= n; }, timeoutMs);
    }
    // Pumps events for ms milliseconds.
    static void Pump(int ms)
    {
        PumpUntil([] { return false; }, ms);
    }

    // The port dialog as the menu runs it (the port closed first, the dialog modal):
    // act gets the shown dialog and should close it. One left open is cancelled and
    // counts as a failure. open is the user's way in (the menu's handler by default).
    void PortDialog(const std::function<void(TfrmCom*)>& act, const std::function<void()>& open = nullptr)
    {
        bool shown = false;
        int tries = 0;
        QTimer timer; // gone with this call, so it never fires into a later test
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TfrmCom* d = frmMain->findChild<TfrmCom*>(QString(), Qt::FindDirectChildrenOnly);
            if (!d || !d->isVisible()) {
                // The port's close pumps events before the dialog comes up.
                if (++tries < 1000) {
                    timer.start(10);
                    return;
                }
                ADD_FAILURE() << "the port dialog is not shown";
                if (QWidget* w = QApplication::activeModalWidget()) w->close();
                return;
            }
            shown = true;
            act(d);
            if (d->isVisible()) {
                ADD_FAILURE() << "the port dialog was left open";
                d->reject();
            }
        });
        timer.start(0);
        if (open)
            open();
        else
            frmMain->mmComPortClick(frmMain);
        EXPECT_TRUE(shown);
    }
};

inline QByteArray Bytes(std::initializer_list<int> v)
{
    QByteArray out;
    for (int b : v) out.append(char(uint8_t(b)));
    return out;
}

// The hex line of some bytes.
inline QString Hex(const QByteArray& bytes)
{
    QString s;
    for (char c : bytes) s += QString::asprintf(" %02Xh", uint8_t(c));
    return s;
}

// A module frame: Sync, Len, MsgID, Seq, DstID, SrcID, Parameter.
inline QByteArray Frame(uint8_t msgId, const QByteArray& dst, const QByteArray& src, const QByteArray& param,
                        uint8_t seq = 0)
{
    QByteArray f = Bytes({0x0F, 0x5A, uint8_t(13 + param.size()), msgId, seq});
    return f + dst + src + param;
}

// A user's left click and double click in the middle of a widget, and a key typed into
// one (press and release), as the window system delivers them.
// The Option menu's item that shows the key panel with count keys.
inline QAction* KeyCountItem(int count)
{
    switch (count) {
    case 2: return frmMain->mmW02;
    case 4: return frmMain->mmW04;
    case 8: return frmMain->mmW08;
    case 18: return frmMain->mmW18;
    case 27: return frmMain->mmW27;
    case 32: return frmMain->mmW32;
    case 48: return frmMain->mmW48;
    default: return frmMain->mmW70;
    }
}
inline void SendMouse(QWidget* w, QEvent::Type type)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void ClickOn(QWidget* w)
{
    SendMouse(w, QEvent::MouseButtonPress);
    SendMouse(w, QEvent::MouseButtonRelease);
}
inline void DoubleClickOn(QWidget* w)
{
    ClickOn(w);
    SendMouse(w, QEvent::MouseButtonDblClick);
    SendMouse(w, QEvent::MouseButtonRelease);
}
inline void TypeKey(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
