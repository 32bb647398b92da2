// The terminal's files as they come from Windows or from a careless user: a settings
// file with every kind of byte (or a byte order mark) kept through a start and a close,
// a value the file cannot hold, settings and monitor files that are not files, and
// monitor files that keep every byte.
#include "terminal_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Raw(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list) b.append(char(v));
    return b;
}

QByteArray Utf16Le(const QString& text)
{
    QByteArray out = Raw({0xFF, 0xFE});
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

// The fifteen keys as the Windows program writes them, with text values that hold
// bytes no code page 932 table decodes and the duplicate codes, and a section the
// terminal does not know with every byte that may stand in a value.
QByteArray WindowsFile()
{
    QByteArray every;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') every.append(char(b));
    const QByteArray nashi = Raw({0x96, 0xB3, 0x82, 0xB5});
    return "[COMPORT]\r\n"
           "PortName=COM2\r\n"
           "BaudRate=115200\r\n"
           "ByteSize=8\r\n"
           "StopBits=1\r\n"
           "Parity__=\"NONE\"\r\n"
           "SendHead=" + nashi + "\r\n"
           "SendDlmt=" + Raw({0x80, 0xA0, 0xFD, 0xFE, 0xFF}) + "\r\n"
           "RecvHead=" + Raw({0xED, 0x40, 0x87, 0x90, 0x85, 0x40, 0x81}) + "\r\n"
           "RecvDlmt=ALL(" + Raw({0x90, 0xA7, 0x8C, 0xE4, 0x83, 0x52, 0x81, 0x5B, 0x83, 0x68, 0x91, 0x53, 0x94, 0xCA}) + ")\r\n"
           "RecvTout=100\r\n"
           "LFSize__=32\r\n"
           "[QV-UNIT]\r\n"
           "RFch____=3\r\n"
           "RFpw____=15\r\n"
           "SysID___=0x12AB\r\n"
           "ProID___=0x8341\r\n"
           "[OTHER]\r\n"
           "Bytes=" + every + "\r\n";
}

class TerminalFiles : public TerminalTest {};

TEST_F(TerminalFiles, AWindowsSettingsFileComesBackByteForByteAfterAStartAndAClose)
{
    const QString text = QStringLiteral(u"[COMPORT]\r\nPortName=COM2\r\nRecvHead=無し\r\nRecvDlmt=CRLF\r\n"
                                        u"[QV-UNIT]\r\nRFch____=3\r\n");
    // The keys the file lacks go to its one [COMPORT] and [QV-UNIT], in its own encoding.
    const QString saved = QStringLiteral(u"[COMPORT]\r\nPortName=COM2\r\nRecvHead=無し\r\nRecvDlmt=CRLF\r\n"
                                         u"BaudRate=38400\r\nByteSize=8\r\nStopBits=1\r\nParity__=NONE\r\n"
                                         u"SendHead=無し\r\nSendDlmt=無し\r\nRecvTout=100\r\nLFSize__=32\r\n"
                                         u"[QV-UNIT]\r\nRFch____=3\r\nRFpw____=15\r\nSysID___=0x0000\r\n"
                                         u"ProID___=0x0000\r\n");
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray saved;
        QString recvDlmt;
    };
    const Case cases[] = {
        {"code page 932", WindowsFile(), WindowsFile(), QStringLiteral(u"ALL(制御コード全般)")},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8(), "\xEF\xBB\xBF" + saved.toUtf8(), "CRLF"},
        {"UTF-16LE with its mark", Utf16Le(text), Utf16Le(saved), "CRLF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.writeIni(c.file);
        Start();
        EXPECT_EQ(comPort.PortName, "COM2") << "the first section is read";
        EXPECT_EQ(comPort.RecvDlmt, c.recvDlmt);
        EXPECT_EQ(rfChannel, 3);
        Stop(); // saves
        EXPECT_EQ(folder.readIni(), c.saved);
    }
    folder.writeIni(WindowsFile());
    Start();
    EXPECT_EQ(comPort.Parity, "NONE") << "the quotes are dropped on reading";
    EXPECT_EQ(comPort.SendHead, QStringLiteral(u"無し"));
}

TEST_F(TerminalFiles, APortNameTheFileCannotHoldIsRefusedWithABox)
{
    const QByteArray file("[COMPORT]\r\nPortName=COM3\r\n");
    folder.writeIni(file);
    Start();
    comPort.PortName = QStringLiteral(u"COMé");
    SaveSettings();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_TRUE(presenter.boxes[0].text.contains(QStringLiteral(u"\"COMé\""))) << presenter.boxes[0].text.toStdString();
    EXPECT_TRUE(presenter.boxes[0].text.contains("code page 932"));
    EXPECT_EQ(Status(1), "NG ... " + folder.iniPath());
    EXPECT_EQ(folder.readIni(), file) << "no key of the save is written";
    comPort.PortName = "COM3";
}

struct OddCase {
    const char* name;
    int kind; // 0 FIFO, 1 link to /dev/zero, 2 folder
};

void MakeOdd(const QString& path, int kind)
{
    switch (kind) {
    case 0: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); break;
    case 1: ASSERT_TRUE(QFile::link("/dev/zero", path)); break;
    default: ASSERT_TRUE(QDir().mkpath(path)); break;
    }
}

class OddFile : public TerminalFiles, public ::testing::WithParamInterface<OddCase> {};

TEST_P(OddFile, InPlaceOfTheSettingsFileIsIgnoredAndKept)
{
    ::alarm(60); // a read that blocks ends the program here instead of hanging it
    MakeOdd(folder.iniPath(), GetParam().kind);
    Start();
    EXPECT_EQ(comPort.PortName, "COM1");
    EXPECT_EQ(comPort.BaudRate, 38400);
    SaveSettings();
    EXPECT_EQ(Status(1), "NG ... " + folder.iniPath());
    EXPECT_FALSE(QFileInfo(folder.iniPath()).isFile()) << "left as it was";
    ::alarm(0);
}

TEST_P(OddFile, OpenedAsAMonitorFileGivesTheErrorBox)
{
    ::alarm(60);
    const QString path = folder.path("monitor.Txt");
    MakeOdd(path, GetParam().kind);
    Start();
    frmMain->memoRecv->SetLines({"kept"});
    presenter.openAnswers.push_back(path);
    frmMain->mmOpen->trigger();
    ASSERT_EQ(presenter.exceptions.size(), 1);
    EXPECT_TRUE(presenter.exceptions[0].startsWith("Cannot open file \"" + path + "\""));
    EXPECT_EQ(Monitor(), QStringList{"kept"});
    presenter.saveAnswers.push_back(path);
    frmMain->mmSave->trigger();
    EXPECT_EQ(presenter.exceptions.size(), 2);
    EXPECT_FALSE(QFileInfo(path).isFile());
    ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(Table, OddFile,
                         ::testing::Values(OddCase{"FIFO", 0}, OddCase{"LinkToDevZero", 1}, OddCase{"Folder", 2}),
                         [](const ::testing::TestParamInfo<OddCase>& i) { return std::string(i.param.name); });

TEST_F(TerminalFiles, AMonitorFileKeepsEveryByteThroughALoadAndASave)
{
    // Every single byte on a line of its own (the line ends aside), then every lead
    // byte before every trail byte: valid characters, duplicate codes, unassigned pairs.
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n') continue;
        bytes += char(b);
        bytes += "\r\n";
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFF; ++trail) {
            bytes += char(lead);
            bytes += char(trail);
        }
        bytes += "\r\n";
    }
    const QString in = folder.path("windows.Txt");
    const QString out = folder.path("back.Txt");
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    Start();
    presenter.openAnswers.push_back(in);
    frmMain->mmOpen->trigger();
    presenter.saveAnswers.push_back(out);
    frmMain->mmSave->trigger();
    EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join('|').toStdString();
    QFile g(out);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray back = g.readAll();
    ASSERT_EQ(back.size(), bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(back[i], bytes[i]) << "byte " << i;
    // What can be shown is shown as text.
    EXPECT_EQ(Monitor().at(0x80 - 2), QString(QChar(0x80)));
    EXPECT_EQ(Monitor().at(0xA0 - 2), QString(QChar(0xF8F0)));
}

} // namespace
