// Settings files the terminal cannot read, and saves cut short by a kill.
#include "../terminal/terminal_fixture.h"
#include "saved_values.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

class BadSettingsFile : public TerminalTest {};

// One settings file and what must come of it; the name appears in the trace of a failed check.
struct BadCase {
    const char* name;
    QByteArray file;
    bool baudReadable;           // the file's "BaudRate=115200" line can be read
    std::vector<QByteArray> kept; // parts that a save must keep byte for byte
};

// Each file is built in memory. Values that the terminal cannot read, such as those in nulValue
// and badInts, are not listed in kept, because only their defaults are checked after the save.
std::vector<BadCase> BadCases()
{
    // The fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 rng(932);
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    for (char& c : garbage) c = char(rng());
    const QByteArray nuls(4096, '\0');
    // Joined from pieces because a NUL inside a plain literal would end the string when it is
    // converted to a QByteArray.
    const QByteArray nulKey = QByteArray("Port") + '\0' + "Name=COM9\r\n";
    // A NUL ends a value: this one reads as empty, so the default stands.
    const QByteArray nulValue = QByteArray("RecvTout=") + '\0' + "500\r\n";
    const QByteArray huge = "Big=" + QByteArray(10 * 1024 * 1024, 'A') + "\r\n";
    const QByteArray after("; after the big line\r\n");
    // No line end and no section, so BaudRate cannot be found and the default of 38400 is
    // expected.
    QByteArray endless(10 * 1024 * 1024, 'x');
    endless[0] = char(0x81); // a lead byte with no trail byte that fits
    const QByteArray badName = Bytes({0x81, 0xFF, 0x85, '=', 0x80, '\r', '\n'});
    const QByteArray badSection = Bytes({'[', 0x81, ']', '\r', '\n', 'x', '=', 0xFD, '\r', '\n'});
    const QByteArray badInts = Bytes({'B', 'y', 't', 'e', 'S', 'i', 'z', 'e', '=', 0x81, 0x39, '\r', '\n',
                                      'S', 't', 'o', 'p', 'B', 'i', 't', 's', '=', '2', 0xFF, '\r', '\n'});

    return {
        {"binary garbage", garbage + "\r\n[COMPORT]\r\nBaudRate=115200\r\n", true, {garbage}},
        {"only garbage", garbage, false, {garbage}},
        {"NUL bytes", nuls + "\r\n[COMPORT]\r\n" + nulKey + "BaudRate=115200\r\n" + nulValue, true, {nuls, nulKey}},
        {"a 10 MB line", "[COMPORT]\r\nBaudRate=115200\r\n" + huge + after, true, {huge, after}},
        {"one 10 MB line without an end", endless, false, {endless}},
        {"invalid code page 932", "[COMPORT]\r\n" + badName + "BaudRate=115200\r\n" + badInts + badSection +
                                      Bytes({0x81}),
         true, {badName, badSection}},
    };
}

// Takes each file through a start, a stop that saves, and a fresh load. The checks after Start
// show that one unreadable value does not disturb the others: BaudRate is still 115200 where its
// line can be read.
TEST_F(BadSettingsFile, StartsWithDefaultsForWhatItCannotReadAndKeepsTheRestOnSave)
{
    PtyModule module(1);
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        folder.writeIni(c.file);
        Start();
        EXPECT_EQ(comPort.PortName, "COM1");
        EXPECT_TRUE(comPort.PortOpen) << "the default port opens";
        EXPECT_EQ(comPort.BaudRate, c.baudReadable ? 115200 : 38400);
        EXPECT_EQ(comPort.ByteSize, 8);
        EXPECT_EQ(comPort.StopBits, 1);
        EXPECT_EQ(comPort.Parity, "NONE");
        EXPECT_EQ(comPort.RecvDlmt, "無し");
        EXPECT_EQ(comPort.RecvTout, 100);
        EXPECT_EQ(comPort.LineSize, 128);
        EXPECT_EQ(rfPower, 15);
        Stop(); // saves

        const QByteArray saved = folder.readIni();
        for (const QByteArray& part : c.kept)
            EXPECT_TRUE(saved.contains(part)) << "a part of " << part.size() << " bytes was lost";
        // What stood before the section must still open the file, not merely be somewhere in it.
        // Where the file begins with the section, this prefix is empty and only the kept parts are
        // tested.
        EXPECT_TRUE(saved.startsWith(c.file.left(c.file.indexOf("[COMPORT]"))));

        // What was saved reads back.
        comPort = RS232C();
        // comPort has just been replaced by a new object, so the values checked below come from
        // the saved file and not from the earlier start.
        LoadSettings();
        EXPECT_EQ(comPort.PortName, "COM1");
        EXPECT_EQ(comPort.BaudRate, c.baudReadable ? 115200 : 38400);
        EXPECT_EQ(comPort.RecvTout, 100);
        EXPECT_EQ(comPort.StopBits, 1);
    }
}

// The save program is killed at varying moments while it saves; the file it leaves
// must always be one of the two complete files.
TEST(KilledSave, LeavesTheOldFileOrTheNewOne)
{
    const QByteArray own("; written by hand\r\n[COMPORT]\r\nPortName=COM1\r\n\r\n[Other]\r\nKey=1\r\n");
    QByteArray versions[2];
    {
        ProgramFolder scratch;
        scratch.writeIni(own);
        // Set 1 is saved over set 0 in the same file, and set 0 once more after the loop. Equal
        // bytes there show that the result does not depend on which set was in the file before,
        // and the comparison in each round relies on that.
        for (int set : {0, 1}) {
            SetSavedValues(set);
            SaveSettings();
            versions[set] = scratch.readIni();
        }
        SetSavedValues(0);
        SaveSettings();
        ASSERT_EQ(scratch.readIni(), versions[0]) << "a save over the other set gives the same bytes";
    }
    ASSERT_NE(versions[0], versions[1]);
    ASSERT_TRUE(versions[1].contains("[Other]\r\nKey=1\r\n"));

    ProgramFolder folder;
    // The file starts as set 0 and the save program begins with set 1, so finding set 1 later
    // proves that a save was completed.
    folder.writeIni(versions[0]);
    const QString exeName = QFileInfo(folder.exePath()).fileName();
    const QString iniName = QFileInfo(folder.iniPath()).fileName();
    // The save's own temporary file: hidden, beside the file, never read by anyone.
    const QRegularExpression temp("^\\." + QRegularExpression::escape(iniName) + "\\.[0-9a-z]+\\.tmp$");

    int seen[2] = {0, 0};
    int last = 0;
    QStringList leftovers;
    // The file is carried from one round to the next. The delay changes with the round number:
    // round 1 waits 7919 microseconds, and round 8 waits 63352 % 60000 = 3352.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        QProcess saver;
        saver.start(QStringLiteral(PLQ_SAVE_LOOP_EXE), {folder.exePath()});
        ASSERT_TRUE(saver.waitForStarted(10000));
        // The program prints a line just before its first save, so the delay below is counted from
        // the start of the saving and not from the start of the process.
        ASSERT_TRUE(saver.waitForReadyRead(30000));
        ::usleep(useconds_t((round * 7919) % 60000)); // 0 to 60 ms into the saving
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(10000));
        // The program loops without end, so a normal exit would mean that it stopped before the
        // kill.
        EXPECT_EQ(saver.exitStatus(), QProcess::CrashExit);

        const QByteArray now = folder.readIni();
        // Compares the whole file; -1 stands for a mixed or shortened one and ends the test at
        // once.
        last = now == versions[0] ? 0 : now == versions[1] ? 1 : -1;
        ASSERT_NE(last, -1) << "a file of " << now.size() << " bytes that is neither complete file:\n"
                            << now.toStdString();
        ++seen[last];
        const QStringList entries =
            QDir(folder.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : entries) {
            if (e == exeName || e == iniName) continue;
            EXPECT_TRUE(temp.match(e).hasMatch()) << "a stray file: " << e.toStdString();
            // A leftover file is found again in each later round, so every name is listed once.
            if (!leftovers.contains(e)) leftovers << e;
        }
    }
    EXPECT_GT(seen[1], 0) << "no kill came after a complete save";
    std::printf("complete files left: %d old set, %d new set; temporary files left over: %d\n", seen[0], seen[1],
                int(leftovers.size()));

    // A later start reads the file, whatever lies beside it, and saves over it.
    comPort = RS232C();
    LoadSettings();
    EXPECT_EQ(comPort.BaudRate, last == 1 ? 115200 : 38400);
    EXPECT_EQ(comPort.PortName, last == 1 ? "COM12" : "COM1");
    // Saves the set that is not in the file, so the last comparison can only hold if this save
    // replaced the contents.
    SetSavedValues(1 - last);
    SaveSettings();
    EXPECT_EQ(folder.readIni(), versions[1 - last]);
}

} // namespace
