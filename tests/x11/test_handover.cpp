// A second terminal hands over to the one already running: started while a window with
// the hand-over title exists, it exits at once without reading settings or opening a port.
#include "program_folder.h"
#include "pty_module.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The real program copied into a folder of its own, so its settings file is ours.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        exe = folder.path("plqbox4407_Term");
        QFile::remove(exe); // the folder holds a stand-in of its own
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLQ_TERM_EXE), exe));
        folder.writeIni("[COMPORT]\r\nPortName=COM1\r\nBaudRate=38400\r\n");
    }

    // Starts the copy; true when it ended by itself within timeoutMs.
    bool RunCopy(int timeoutMs, int* exitCode)
    {
        proc.setProgram(exe);
        proc.start();
        if (!proc.waitForStarted(5000)) return false;
        bool ended = PumpUntil([&] { return proc.state() == QProcess::NotRunning; }, timeoutMs);
        if (ended) *exitCode = proc.exitCode();
        return ended;
    }

    void TearDown() override
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }

    ProgramFolder folder;
    QString exe;
    QProcess proc;
};

TEST_F(HandOver, ARunningTerminalTakesThePlaceOfANewOne)
{
    PtyModule module(1);
    QWidget running;
    running.setWindowTitle("plqTerm for QVLN/920M");
    running.show();
    ASSERT_TRUE(PumpUntil([&] { return running.isVisible(); }, 2000));
    const QByteArray before = folder.readIni();
    const QDateTime modified = QFileInfo(folder.path("plqbox4407_Term.ini")).lastModified();

    int code = -1;
    ASSERT_TRUE(RunCopy(10000, &code)) << "the second copy kept running";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(folder.readIni(), before);
    EXPECT_EQ(QFileInfo(folder.path("plqbox4407_Term.ini")).lastModified(), modified);
    EXPECT_TRUE(module.write("x")) << "the port was never opened, so the line is still there";
    EXPECT_FALSE(module.exclusive());
}

TEST_F(HandOver, ATitleThatDiffersStartsANewTerminal)
{
    PtyModule module(1);
    module.handOver();
    QWidget other;
    other.setWindowTitle("plqTerm for QVLN/920M (2)");
    other.show();
    ASSERT_TRUE(PumpUntil([&] { return other.isVisible(); }, 2000));

    int code = -1;
    EXPECT_FALSE(RunCopy(1500, &code)) << "the copy ended with " << code;
    // It opened its port as the settings say.
    EXPECT_TRUE(PumpUntil([&] { return module.heldBy(proc.processId()); }, 5000));
}

} // namespace
