// The settings file beside the program: defaults, conversions, round trips and what
// a save keeps.
#include "terminal_fixture.h"

#include <QFile>

namespace {

class Settings : public TerminalTest {};

// The save must match this text exactly, with its key order, padded key names and CR LF line ends.
// LFSize__ counts bytes per monitor line, so 32 stands for a LineSize of 128 characters.
const char* const kDefaultFile =
    "[COMPORT]\r\n"
    "PortName=COM1\r\n"
    "BaudRate=38400\r\n"
    "ByteSize=8\r\n"
    "StopBits=1\r\n"
    "Parity__=NONE\r\n"
    "SendHead=無し\r\n"
    "SendDlmt=無し\r\n"
    "RecvHead=無し\r\n"
    "RecvDlmt=無し\r\n"
    "RecvTout=100\r\n"
    "LFSize__=32\r\n"
    "[QV-UNIT]\r\n"
    "RFch____=0\r\n"
    "RFpw____=15\r\n"
    "SysID___=0x0000\r\n"
    "ProID___=0x0000\r\n";

TEST_F(Settings, NoFileGivesTheDefaults)
{
    // No settings file exists here, so every value checked below comes from the program's
    // defaults.
    Start();
    EXPECT_EQ(comPort.PortName, "COM1");
    EXPECT_EQ(comPort.BaudRate, 38400);
    EXPECT_EQ(comPort.ByteSize, 8);
    EXPECT_EQ(comPort.StopBits, 1);
    EXPECT_EQ(comPort.Parity, "NONE");
    EXPECT_EQ(comPort.SendHead, "無し");
    EXPECT_EQ(comPort.SendDlmt, "無し");
    EXPECT_EQ(comPort.RecvHead, "無し");
    EXPECT_EQ(comPort.RecvDlmt, "無し");
    EXPECT_EQ(comPort.RecvTout, 100);
    EXPECT_EQ(comPort.LineSize, 128);
    EXPECT_EQ(rfChannel, 0);
    EXPECT_EQ(rfPower, 15);
    // The four bytes are combined with OR, so a single comparison fails if one of them is not 0.
    EXPECT_EQ(sysIDHi | sysIDLo | proIDHi | proIDLo, 0);
    EXPECT_FALSE(folder.iniExists()) << "loading never creates the file";
}

TEST_F(Settings, SaveToAMissingFileWritesTheKeysInOrder)
{
    Start();
    SaveSettings();
    EXPECT_EQ(ReadIni(), QString::fromUtf8(kDefaultFile));
}

// The unnamed namespace keeps this struct apart from the IdCase of the send tests, which has other
// fields.
struct IdCase {
    const char* stored;
    uint8_t hi, lo;
    const char* saved;
};

class SysIdText : public Settings, public ::testing::WithParamInterface<IdCase> {};

TEST_P(SysIdText, LoadsIntoTwoBytesAndSavesAsFourDigits)
{
    const IdCase c = GetParam();
    // arg replaces both places marked %1, so the two identifiers are loaded from the same text and
    // have to come out alike.
    WriteIni(QString("[QV-UNIT]\r\nSysID___=%1\r\nProID___=%1\r\n").arg(c.stored));
    Start();
    EXPECT_EQ(sysIDHi, c.hi);
    EXPECT_EQ(sysIDLo, c.lo);
    EXPECT_EQ(proIDHi, c.hi);
    EXPECT_EQ(proIDLo, c.lo);
    SaveSettings();
    EXPECT_TRUE(ReadIni().contains(QString("SysID___=%1\r\n").arg(c.saved))) << ReadIni().toStdString();
    EXPECT_TRUE(ReadIni().contains(QString("ProID___=%1\r\n").arg(c.saved)));
}

// The number may be decimal or hexadecimal with 0x or $, and its low 16 bits are kept: 4660 is
// 0x1234, 0x123456 leaves 0x3456 and -1 becomes 0xFFFF. Text that is no number, or an empty value,
// gives 0. The save writes four hex digits whatever the form was before.
INSTANTIATE_TEST_SUITE_P(Table, SysIdText,
                         ::testing::Values(IdCase{"0x12AB", 0x12, 0xAB, "0x12AB"},
                                           IdCase{"4660", 0x12, 0x34, "0x1234"},
                                           IdCase{"0x8341", 0x83, 0x41, "0x8341"},
                                           IdCase{"0x123456", 0x34, 0x56, "0x3456"},
                                           IdCase{"$ABCD", 0xAB, 0xCD, "0xABCD"},
                                           IdCase{"-1", 0xFF, 0xFF, "0xFFFF"},
                                           IdCase{"hello", 0, 0, "0x0000"},
                                           IdCase{"", 0, 0, "0x0000"}));

struct IntCase {
    const char* key;
    const char* stored;
    // A pointer to member lets a row name the field it checks, so one test body serves integer
    // keys of different fields.
    int32_t RS232C::*member;
    int32_t expected;
};

class IntegerKeys : public Settings, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntegerKeys, ConvertOrFallBackToTheDefault)
{
    const IntCase c = GetParam();
    WriteIni(QString("[COMPORT]\r\n%1=%2\r\n").arg(c.key, c.stored));
    Start();
    EXPECT_EQ(comPort.*c.member, c.expected);
}

// 0x9600 equals 38400, which is also the default. 99999999999 does not fit 32 bits and falls back
// to the default, as "fast" and an empty value do. Negative numbers are taken as they are, and
// LFSize__ is multiplied by 4, so 25 gives 100.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerKeys,
    ::testing::Values(IntCase{"BaudRate", "14400", &RS232C::BaudRate, 14400},
                      IntCase{"BaudRate", "0x9600", &RS232C::BaudRate, 38400},
                      IntCase{"BaudRate", "fast", &RS232C::BaudRate, 38400},
                      IntCase{"BaudRate", "9600 ", &RS232C::BaudRate, 9600}, // the reader trims the value
                      IntCase{"BaudRate", "99999999999", &RS232C::BaudRate, 38400},
                      IntCase{"RecvTout", "$10", &RS232C::RecvTout, 16},
                      IntCase{"RecvTout", "-5", &RS232C::RecvTout, -5},
                      IntCase{"LFSize__", "25", &RS232C::LineSize, 100},
                      IntCase{"StopBits", "", &RS232C::StopBits, 1}));

TEST_F(Settings, UnusualValuesSurviveARoundTrip)
{
    WriteIni("[COMPORT]\r\nBaudRate=14400\r\nLFSize__=25\r\nParity__=odd\r\n[QV-UNIT]\r\nRFch____=-3\r\n");
    Start();
    // Values are written back as loaded, without being forced into a usual range or spelling.
    // LFSize__ goes from 25 to a LineSize of 100 and is divided by 4 again on the way out.
    SaveSettings();
    const QString ini = ReadIni();
    EXPECT_TRUE(ini.contains("BaudRate=14400\r\n"));
    EXPECT_TRUE(ini.contains("LFSize__=25\r\n"));
    EXPECT_TRUE(ini.contains("Parity__=odd\r\n"));
    EXPECT_TRUE(ini.contains("RFch____=-3\r\n"));
}

TEST_F(Settings, ANulByteInAValueDoesNotStopTheSave)
{
    // The zero bytes are added as single characters, because a string literal passed as a C string
    // would end at the first of them. A value ends at its zero byte: PortName keeps "COM3" and
    // Parity__ is left empty.
    folder.writeIni(QByteArray("[COMPORT]\r\nPortName=COM3") + '\0' + "x\r\nParity__=" + '\0' + "ODD\r\n");
    Start();
    EXPECT_EQ(comPort.PortName, "COM3");
    EXPECT_EQ(comPort.Parity, "");
    // BaudRate and RFch____ are not in the file yet, so finding both afterwards shows that the
    // save went on past the damaged lines and into the second section.
    comPort.BaudRate = 9600;
    rfChannel = 5;
    SaveSettings();
    EXPECT_FALSE(Status(1).startsWith("NG"));
    const QString ini = ReadIni();
    EXPECT_TRUE(ini.startsWith("[COMPORT]\r\nPortName=COM3\r\nParity__=\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("BaudRate=9600\r\n"));
    EXPECT_TRUE(ini.contains("RFch____=5\r\n"));
}

TEST_F(Settings, PortSectionWithoutRadioSection)
{
    WriteIni("[COMPORT]\r\nPortName=COM7\r\nBaudRate=115200\r\n");
    Start();
    EXPECT_EQ(comPort.PortName, "COM7");
    EXPECT_EQ(comPort.BaudRate, 115200);
    // A missing section is treated like missing keys: its values take their defaults, while the
    // section that is there is still used.
    EXPECT_EQ(rfChannel, 0);
    EXPECT_EQ(rfPower, 15);
}

TEST_F(Settings, AWindowsWrittenFileLoads)
{
    // Code page 932 with CR LF, as the Windows program leaves it.
    QByteArray file = "[COMPORT]\r\nPortName=COM3\r\nRecvDlmt=";
    // The value is added as code page 932 bytes and the file is written raw, so loading has to
    // decode it. The check after the save looks at raw bytes too, which proves the encoding in
    // both directions.
    file += plat::ToCp932(QStringLiteral("ALL(制御コード全般)"));
    file += "\r\nSendHead=STX\r\n[QV-UNIT]\r\nRFch____=7\r\nRFpw____=3\r\nSysID___=0x1234\r\n";
    folder.writeIni(file);
    Start();
    EXPECT_EQ(comPort.PortName, "COM3");
    EXPECT_EQ(comPort.RecvDlmt, QStringLiteral("ALL(制御コード全般)"));
    EXPECT_EQ(RecvDlmtKind(), 5);
    EXPECT_EQ(comPort.SendHead, "STX");
    EXPECT_EQ(rfChannel, 7);
    EXPECT_EQ(rfPower, 3);
    EXPECT_EQ(sysIDHi, 0x12);
    SaveSettings();
    EXPECT_TRUE(folder.readIni().contains(plat::ToCp932(QStringLiteral("RecvDlmt=ALL(制御コード全般)\r\n"))));
}

TEST_F(Settings, SaveKeepsUnknownKeysSectionsAndComments)
{
    const QByteArray before = "; written by hand\r\n[OTHER]\r\nx=1\r\n[COMPORT]\r\nExtra=keep me\r\nPortName=COM2\r\n";
    folder.writeIni(before);
    Start();
    SaveSettings();
    const QByteArray after = folder.readIni();
    // The comparison covers everything up to PortName, so existing lines must keep their place and
    // new keys may come only after them. The missing section is added as well.
    EXPECT_TRUE(after.startsWith("; written by hand\r\n[OTHER]\r\nx=1\r\n[COMPORT]\r\nExtra=keep me\r\nPortName=COM2\r\n"))
        << after.toStdString();
    EXPECT_TRUE(after.contains("[QV-UNIT]\r\n"));
}

TEST_F(Settings, AReadOnlyFileIsReportedAndLeftAlone)
{
    WriteIni("[COMPORT]\r\nPortName=COM2\r\n");
    Start();
    comPort.BaudRate = 9600;
    // The file is locked after Start, so loading works normally and the save alone meets the
    // missing write permission. The changed BaudRate gives that save something new to write.
    QFile::setPermissions(folder.iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = folder.readIni();
    SaveSettings();
    EXPECT_EQ(Status(1), "NG ... " + folder.iniPath());
    EXPECT_EQ(folder.readIni(), before);
    EXPECT_EQ(comPort.BaudRate, 9600) << "a failed save changes nothing in memory";
    // Write access is given back before the test ends, since a closing main window saves the
    // settings once more.
    QFile::setPermissions(folder.iniPath(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(Settings, LoadingResetsTheLinkFlags)
{
    Start();
    // No port is open here; the flags are set by hand to show that loading clears them. Loading
    // therefore belongs before the port is opened, or the flags would no longer match the link.
    comPort.PortOpen = true;
    comPort.RecvRunning = true;
    comPort.CommError = true;
    showOpenError = true;
    LoadSettings();
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_FALSE(comPort.RecvRunning);
    EXPECT_FALSE(showOpenError);
    EXPECT_TRUE(comPort.CommError) << "the error flag is left as it was";
    // Loading does not clear this flag, so the test does it itself and leaves no error behind.
    comPort.CommError = false;
}

TEST_F(Settings, TheMainWindowSavesAtClose)
{
    Start();
    rfChannel = 9;
    sysIDHi = 0xAB;
    // Stop is the only step after the changes, so the new values can reach the file just through
    // the closing window. The low byte is still 0, hence 0xAB00.
    Stop();
    const QString ini = ReadIni();
    EXPECT_TRUE(ini.contains("RFch____=9\r\n"));
    EXPECT_TRUE(ini.contains("SysID___=0xAB00\r\n"));
}

} // namespace
