// The real program under faults, run from a program folder of its own: a module that
// floods while the window is closed, and a settings file of garbage.
#include "../fault/flood.h"
#include "program_folder.h"
#include "pty_module.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Runs the built terminal as a child process from a folder of its own, with a PtyModule as its
// serial line, and checks how it ends and what it leaves in its settings file. A test writes the
// settings first, then StartOn hands the line over, launches the program and finds its window, and
// CloseAndWait asks that window to close. The file is read back only after the process has ended,
// since the program saves on its way out. The fixture keeps an X connection apart from Qt's own,
// to look up the program's window and to send it the close request.
const char* const kTitle = "plqbox4407 Term for QV58LN";

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        exe = folder.path("plqbox4407_Term");
        QFile::remove(exe); // the folder holds a stand-in of its own
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLQ_TERM_EXE), exe));
    }

    // Googletest calls this even when SetUp skipped or failed, so the process may never have
    // started and dpy may still be null. A program left running by a failed assertion is killed
    // here.
    void TearDown() override
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        if (dpy) XCloseDisplay(dpy);
    }

    bool Launch()
    {
        proc.setProgram(exe);
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel); // sanitizer reports show
        proc.start();
        return proc.waitForStarted(10000);
    }

    // Gives a property as text: 8-bit data as it stands, 32-bit data as its first value in
    // decimal, so a process id of 4321 comes back as "4321". A property that is absent or has
    // another format gives an empty string.
    std::string Text(Window w, const char* property)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(dpy, w, XInternAtom(dpy, property, False), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success && data) {
            if (format == 8) out.assign(reinterpret_cast<char*>(data), count);
            else if (format == 32 && count > 0) out = std::to_string(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) XFree(data);
        return out;
    }

    // The program's main window: shown, of its process, with the program's title.
    Window MainWindow()
    {
        Window root, parent, *kids = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) return 0;
        const std::string pid = std::to_string(proc.processId());
        for (unsigned int i = 0; i < n && !found; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable) continue;
            // The title only has to begin with kTitle, so text after it is accepted. The process
            // id keeps a window of the same title from another process out.
            if (Text(kids[i], "_NET_WM_PID") == pid && Text(kids[i], "_NET_WM_NAME").rfind(kTitle, 0) == 0)
                found = kids[i];
        }
        if (kids) XFree(kids);
        return found;
    }

    // What the window manager sends when the user clicks the close box.
    void AskToClose(Window w)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        // With no event mask the event goes to the client that created the window.
        XSendEvent(dpy, w, False, NoEventMask, &e);
        // Xlib only queues the event; without the flush it could stay in the buffer while
        // CloseAndWait waits for the program to end.
        XFlush(dpy);
    }

    // Starts the program and waits for its port and its window; 0 if either is missing.
    Window StartOn(PtyModule& module)
    {
        module.handOver();
        if (!Launch()) return 0;
        if (!PumpUntil([&] { return module.heldBy(proc.processId()); }, 30000)) return 0;
        Window w = 0;
        PumpUntil([&] { return (w = MainWindow()) != 0; }, 30000);
        return w;
    }

    // Closes the window and waits for the program to end; the time it took, or -1.
    qint64 CloseAndWait(Window w)
    {
        QElapsedTimer t;
        t.start();
        AskToClose(w);
        // QProcess notices the end while events are processed, so this wait has to pump them.
        if (!PumpUntil([&] { return proc.state() == QProcess::NotRunning; }, 30000)) return -1;
        return t.elapsed();
    }

    // Declared before proc and therefore destroyed after it.
    ProgramFolder folder;
    QString exe;
    QProcess proc;
    Display* dpy = nullptr;
};

TEST_F(RealProgram, ClosingWhileTheModuleFloodsEndsWithinTwoSecondsAndSaves)
{
    PtyModule module(1);
    // ByteSize and the whole [QV-UNIT] section are left out on purpose of the check below: the
    // save must add missing keys before the blank line that ends [COMPORT], and the new section
    // after [Other], with the comment and the foreign section kept.
    folder.writeIni("; kept\r\n[COMPORT]\r\nPortName=COM1\r\nBaudRate=115200\r\n\r\n[Other]\r\nx=1\r\n");
    const Window w = StartOn(module);
    ASSERT_NE(w, 0u) << "the program did not open its port and show its window";
    // The length is given because the frame holds zero bytes; without it the array would end after
    // the first 4 bytes.
    const QByteArray frame("\x0f\x5a\x13\x13\x00\x01\x02\x03\x04\x05\x06\x07\x08\x83\x41\x00\x07\x83\x41", 19);
    Flood flood(module.masterFd(), frame);
    // The close is asked for only after 262144 bytes, more than 13000 frames, have gone out, so
    // the program is busy reading by then. The flood goes on until Stop, after the exit has been
    // checked.
    ASSERT_TRUE(PumpUntil([&] { return flood.Written() > 256 * 1024; }, 30000)) << "the program takes no bytes";

    const qint64 ms = CloseAndWait(w);
    ASSERT_GE(ms, 0) << "the program kept running";
    EXPECT_LT(ms, 2000) << "the program took " << ms << " ms to end";
    std::printf("closed under flood in %lld ms\n", (long long)ms);
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
    flood.Stop();

    const QByteArray saved = folder.readIni();
    EXPECT_TRUE(saved.startsWith("; kept\r\n[COMPORT]\r\nPortName=COM1\r\nBaudRate=115200\r\nByteSize=8\r\n"))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains("LFSize__=32\r\n\r\n[Other]\r\nx=1\r\n[QV-UNIT]\r\nRFch____=0\r\n"));
    EXPECT_TRUE(saved.endsWith("ProID___=0x0000\r\n"));
}

TEST_F(RealProgram, StartsOnAGarbageSettingsFileWithDefaultsAndKeepsItOnSave)
{
    PtyModule module(1); // COM1, the default port
    // The fixed seed gives the same 65536 bytes on each run, so a failure can be repeated.
    std::mt19937 rng(4407);
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    for (char& c : garbage) c = char(rng());
    folder.writeIni(garbage);

    const Window w = StartOn(module);
    ASSERT_NE(w, 0u) << "the program did not open the default port and show its window";
    EXPECT_EQ(module.line().baud, 38400);
    ASSERT_GE(CloseAndWait(w), 0) << "the program kept running";
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);

    const QByteArray saved = folder.readIni();
    EXPECT_EQ(saved.left(garbage.size()), garbage);
    const QByteArray added = saved.mid(garbage.size());
    // Either start passes: with or without a line break between the garbage and the first added
    // section.
    EXPECT_TRUE(added.startsWith("\r\n[COMPORT]\r\nPortName=COM1\r\nBaudRate=38400\r\n") ||
                added.startsWith("[COMPORT]\r\nPortName=COM1\r\nBaudRate=38400\r\n"))
        << added.left(200).toStdString();
    EXPECT_TRUE(added.endsWith("[QV-UNIT]\r\nRFch____=0\r\nRFpw____=15\r\nSysID___=0x0000\r\nProID___=0x0000\r\n"));
}

} // namespace
