// INI files with private-profile semantics: lookups, in-place writes, byte-exact
// preservation of everything else, atomic replacement and failures.
#include "profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using plat::EIniFileError;
using plat::IniFile;

namespace {

// Takes ints because a value such as 0x96 would be a narrowing error in a list of signed chars;
// each is cast to one byte.
QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// The file holds text in CP932, so comparisons of file contents use these bytes, while values
// passed to and read from IniFile are Unicode.
const QByteArray kNashi = Bytes({0x96, 0xB3, 0x82, 0xB5});   // "無し"

class Profile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini() const { return dir.filePath("plqbox4407_Term.ini"); }

    // Replaces the whole file behind IniFile's back, so a test controls each byte that is read
    // next.
    void put(const QByteArray& bytes) const
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray get() const
    {
        QFile f(ini());
        // The marker keeps a missing file apart from an empty one.
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return f.readAll();
    }
    // Nothing but the settings file is left in the folder (no temporary files).
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

} // namespace

TEST_F(Profile, MissingFileGivesDefaultsAndIsNotCreatedByReads)
{
    IniFile f(ini());
    EXPECT_EQ(f.FileName(), ini());
    EXPECT_EQ(f.ReadString("COMPORT", "PortName", "COM1"), QStringLiteral("COM1"));
    EXPECT_EQ(f.ReadString("COMPORT", "SendHead", "無し"), QStringLiteral(u"無し"));
    EXPECT_EQ(f.ReadInteger("COMPORT", "BaudRate", 38400), 38400);
    EXPECT_TRUE(f.ReadString("FILE", "IMG_LOGO", QString()).isEmpty());
    // Neither the constructor nor the reads above may leave an empty file behind.
    EXPECT_FALSE(QFile::exists(ini()));
}

TEST_F(Profile, FirstWritesCreateTheFileInWriteOrder)
{
    {
        IniFile f(ini());
        f.WriteString("COMPORT", "PortName", "COM1");
        f.WriteInteger("COMPORT", "BaudRate", 38400);
        f.WriteString("COMPORT", "SendHead", "無し");
        f.WriteString("QV-UNIT", "SysID___", "0x0000");
        f.WriteInteger("QV-UNIT", "RFpw____", -15);
        f.WriteString("QV-UNIT", "Empty___", "");
    }
    // Sections and keys stand in the order they were first written, with CRLF line ends and no
    // blank line between sections.
    EXPECT_EQ(get(), QByteArray("[COMPORT]\r\nPortName=COM1\r\nBaudRate=38400\r\nSendHead=") + kNashi
                         + "\r\n[QV-UNIT]\r\nSysID___=0x0000\r\nRFpw____=-15\r\nEmpty___=\r\n");
    EXPECT_EQ(files(), QStringList{"plqbox4407_Term.ini"});

    // A new object has to take its values from the disk, not from anything the writer kept.
    IniFile g(ini());
    EXPECT_EQ(g.ReadString("COMPORT", "PortName", "x"), QStringLiteral("COM1"));
    EXPECT_EQ(g.ReadInteger("COMPORT", "BaudRate", 0), 38400);
    EXPECT_EQ(g.ReadString("COMPORT", "SendHead", "x"), QStringLiteral(u"無し"));
    EXPECT_EQ(g.ReadInteger("QV-UNIT", "RFpw____", 0), -15);
    // A key that is present with an empty value gives the empty text; the default is only for a
    // missing key.
    EXPECT_EQ(g.ReadString("QV-UNIT", "Empty___", "default"), QString(""));
}

TEST_F(Profile, ValuesRoundTrip)
{
    IniFile f(ini());
    // These texts hold characters that mean something elsewhere in an INI file. Only the first =
    // on a line separates, so "a = b ; c" comes back whole, and quotes are kept.
    const QString values[] = {
        "COM12", "ALL(制御コード全般)", "ﾌｧｲﾙ", "C:\\plqApp\\Setup.exe", "\"quoted\" in part", "a = b ; c", "[x]", "",
    };
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        f.WriteString("FILE", "APP_FILE", v);
        EXPECT_EQ(f.ReadString("FILE", "APP_FILE", "default"), v);
        // The second reader is a separate object, which shows that the value reached the file.
        EXPECT_EQ(IniFile(ini()).ReadString("FILE", "APP_FILE", "default"), v);
    }
    // Covers both ends of the 32-bit range, where a conversion through a narrower or unsigned type
    // would show.
    for (int32_t v : {0, 1, -1, 2147483647, int32_t(INT32_MIN)}) {
        f.WriteInteger("COMPORT", "RecvTout", v);
        EXPECT_EQ(f.ReadInteger("COMPORT", "RecvTout", 100), v);
    }
    EXPECT_EQ(f.ReadString("COMPORT", "RecvTout", ""), QStringLiteral("-2147483648"));
}

TEST_F(Profile, WindowsWrittenFileLoads)
{
    put(QByteArray("; written on Windows\r\n"
                   "[COMPORT]\r\n"
                   "PortName=COM3\r\n"
                   "BaudRate=0x9600\r\n"
                   "ByteSize = 7 \r\n"
                   "\tStopBits\t=\t2\r\n"
                   "Parity__=EVEN\r\n"
                   "SendHead=") + kNashi + "\r\n"
        "RecvDlmt=ALL(" + Bytes({0x90, 0xA7, 0x8C, 0xE4, 0x83, 0x52, 0x81, 0x5B, 0x83, 0x68, 0x91, 0x53, 0x94, 0xCA}) + ")\r\n"
        "RecvTout=\r\n"
        "\r\n"
        "[QV-UNIT]\r\n"
        "SysID___=0x12AB\r\n"
        "ProID___=4660\r\n");
    IniFile f(ini());
    EXPECT_EQ(f.ReadString("COMPORT", "PortName", "COM1"), QStringLiteral("COM3"));
    // The value 0x9600 is read as hexadecimal: 9 * 4096 + 6 * 256 = 38400.
    EXPECT_EQ(f.ReadInteger("COMPORT", "BaudRate", 0), 38400);
    EXPECT_EQ(f.ReadInteger("COMPORT", "ByteSize", 8), 7);
    // Blanks and tabs around the name and the value are dropped, for texts as well as for
    // integers.
    EXPECT_EQ(f.ReadString("COMPORT", "ByteSize", ""), QStringLiteral("7"));
    EXPECT_EQ(f.ReadInteger("COMPORT", "StopBits", 1), 2);
    EXPECT_EQ(f.ReadString("COMPORT", "Parity__", "NONE"), QStringLiteral("EVEN"));
    EXPECT_EQ(f.ReadString("COMPORT", "SendHead", ""), QStringLiteral(u"無し"));
    EXPECT_EQ(f.ReadString("COMPORT", "RecvDlmt", ""), QStringLiteral(u"ALL(制御コード全般)"));
    EXPECT_EQ(f.ReadString("COMPORT", "RecvTout", "100"), QString(""));
    // The empty value is returned as a text just above, but it is no number, so the integer read
    // falls back to its default.
    EXPECT_EQ(f.ReadInteger("COMPORT", "RecvTout", 100), 100);
    EXPECT_EQ(f.ReadString("COMPORT", "RecvHead", "無し"), QStringLiteral(u"無し"));
    EXPECT_EQ(f.ReadString("QV-UNIT", "SysID___", ""), QStringLiteral("0x12AB"));
    EXPECT_EQ(f.ReadInteger("QV-UNIT", "ProID___", 0), 4660);
    // PortName exists in [COMPORT] only, so a lookup that ran past its section would return COM3.
    EXPECT_EQ(f.ReadString("QV-UNIT", "PortName", "none"), QStringLiteral("none"));   // other section
}

TEST_F(Profile, IntegerValuesFollowTheConversionRules)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Both $ and x mark hexadecimal, and a sign may come first: -$10 is -16. Eight hex digits fill
    // 32 bits, so $FFFFFFFF is -1, while a ninth digit or the decimal 2147483648 is out of range.
    // Text that does not convert as a whole gives the default, here -99, which no valid case
    // yields.
    const Case cases[] = {
        {"12", 12}, {"  12  ", 12}, {"-$10", -16}, {"$FFFFFFFF", -1}, {"x1F", 31},
        {"12x", -99}, {"", -99}, {"2147483648", -99}, {"0x100000000", -99}, {u8"無し", -99}, {"1 2", -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        put(QByteArray("[S]\r\nK=") + c.text + "\r\n");
        EXPECT_EQ(IniFile(ini()).ReadInteger("S", "K", -99), c.value);
    }
}

TEST_F(Profile, NamesCompareWithoutCase)
{
    put("[comport]\nportname=COM5\n[Other]\nPortName=COM6\n");
    IniFile f(ini());
    EXPECT_EQ(f.ReadString("COMPORT", "PortName", ""), QStringLiteral("COM5"));
    EXPECT_EQ(f.ReadString("ComPort", "PORTNAME", ""), QStringLiteral("COM5"));
    // Blanks around the names passed in are ignored too.
    EXPECT_EQ(f.ReadString(" COMPORT ", " PortName ", ""), QStringLiteral("COM5"));
    EXPECT_EQ(f.ReadString("OTHER", "portNAME", ""), QStringLiteral("COM6"));
    f.WriteString("COMPORT", "PORTNAME", "COM7");
    // The write finds the key without regard to case and keeps the file's own spelling of it,
    // along with that line's LF end.
    EXPECT_EQ(get(), QByteArray("[comport]\nportname=COM7\n[Other]\nPortName=COM6\n"));
    // Names are compared whole: no prefix or padding matches.
    EXPECT_EQ(f.ReadString("COMPORT", "PortNam", "d"), QStringLiteral("d"));
    EXPECT_EQ(f.ReadString("COMPOR", "PortName", "d"), QStringLiteral("d"));
    EXPECT_EQ(f.ReadString("COMPORT", "PortName_", "d"), QStringLiteral("d"));
}

TEST_F(Profile, WriteReplacesOnlyTheKeysLine)
{
    const QByteArray before = QByteArray("; head comment\r\n"
                                         "orphan=before any section\r\n"
                                         "[Unknown]\n"
                                         "Foo=bar\r\n"
                                         "[COMPORT]\r\n"
                                         "PortName=COM1\r\n"
                                         "  BaudRate = 9600  \n"
                                         ";BaudRate=1\r\n"
                                         "odd line without equals\r\n"
                                         "StopBits=1\r\n"
                                         "\r\n"
                                         "[QV-UNIT]\r\n"
                                         "RFch____=3");
    put(before);
    IniFile f(ini());
    f.WriteInteger("COMPORT", "BaudRate", 19200);
    QByteArray expected = before;
    // The line is rebuilt as key=value, so its indent and the blanks around = and after 9600 go,
    // but its LF end stays. The commented ;BaudRate=1 is not taken for the key.
    expected.replace("  BaudRate = 9600  \n", "BaudRate=19200\n");
    EXPECT_EQ(get(), expected);

    f.WriteInteger("QV-UNIT", "RFch____", 4);   // last line, no line end: stays without one
    expected.replace("RFch____=3", "RFch____=4");
    EXPECT_EQ(get(), expected);

    f.WriteString("COMPORT", "PortName", "COM1");   // same value: written, same bytes
    EXPECT_EQ(get(), expected);
    EXPECT_EQ(files(), QStringList{"plqbox4407_Term.ini"});
}

TEST_F(Profile, NewKeyGoesAfterTheSectionsLastKey)
{
    struct Case {
        QByteArray before;
        QByteArray after;
    };
    // The added line always ends in CRLF, even in a file that uses LF, because existing line ends
    // are never converted. A last line without an end first gets a CRLF, or the new key would run
    // on from it.
    const Case cases[] = {
        // before blank lines and comments that follow the last key
        {"[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n",
         "[A]\r\nx=1\r\nk=v\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
        // a section without keys: right after its header
        {"[A]\n\n[B]\ny=2\n", "[A]\nk=v\r\n\n[B]\ny=2\n"},
        // the last key is the last line without a line end
        {"[A]\nx=1", "[A]\nx=1\r\nk=v\r\n"},
        {"[A]", "[A]\r\nk=v\r\n"},
        // comment lines never count as keys
        {"[A]\nx=1\n;k=old\n", "[A]\nx=1\nk=v\r\n;k=old\n"},
        // the first of two sections with the same name
        {"[A]\nx=1\n[a]\ny=2\n", "[A]\nx=1\nk=v\r\n[a]\ny=2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        put(c.before);
        // The name is given as "a" while the files say [A], so a lookup that minded case would
        // append a second section.
        IniFile(ini()).WriteString("a", "k", "v");
        EXPECT_EQ(get(), c.after);
        EXPECT_EQ(IniFile(ini()).ReadString("A", "K", "d"), QStringLiteral("v"));
    }
}

TEST_F(Profile, NewSectionGoesAtTheEnd)
{
    struct Case {
        QByteArray before;
        QByteArray after;
    };
    // The section goes at the very end as it is, with no blank line put before it. Only an
    // unfinished last line gets a CRLF first, so that the header starts on a line of its own.
    const Case cases[] = {
        {"", "[FILE]\r\nTITLE___=t\r\n"},
        {"[A]\nx=1\n", "[A]\nx=1\n[FILE]\r\nTITLE___=t\r\n"},
        {"[A]\nx=1\n\n", "[A]\nx=1\n\n[FILE]\r\nTITLE___=t\r\n"},
        {"[A]\r\nx=1", "[A]\r\nx=1\r\n[FILE]\r\nTITLE___=t\r\n"},
        {"; only a comment", "; only a comment\r\n[FILE]\r\nTITLE___=t\r\n"},
        // a key outside any section does not belong to the section
        {"TITLE___=old\r\n", "TITLE___=old\r\n[FILE]\r\nTITLE___=t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        put(c.before);
        IniFile(ini()).WriteString("FILE", "TITLE___", "t");
        EXPECT_EQ(get(), c.after);
    }
}

TEST_F(Profile, DuplicateKeysUseTheFirst)
{
    put("[S]\nK=1\nK=2\n");
    IniFile f(ini());
    EXPECT_EQ(f.ReadInteger("S", "K", 0), 1);
    // The write changes the same line that a read picks, so the new value is what the next read
    // returns. Changing the second would leave the read at 1.
    f.WriteInteger("S", "K", 9);
    EXPECT_EQ(get(), QByteArray("[S]\nK=9\nK=2\n"));
}

TEST_F(Profile, ReadOnlyFileIsUnchangedAndTheWriteThrows)
{
    const QByteArray before("[COMPORT]\r\nPortName=COM1\r\n");
    put(before);
    // Renaming a new file over an old one needs write permission on the folder, not on the file,
    // so the file's mode alone would not stop a replacement.
    ASSERT_EQ(::chmod(QFile::encodeName(ini()).constData(), 0444), 0);
    IniFile f(ini());
    EXPECT_EQ(f.ReadString("COMPORT", "PortName", ""), QStringLiteral("COM1"));
    // Covers a key that exists and one that would be added. PortName is given the value it already
    // has, and even that write must throw.
    for (const char* key : {"PortName", "BaudRate"}) {
        try {
            f.WriteString("COMPORT", key, "COM1");
            // FAIL returns from the test, so a write that does not throw ends it here.
            FAIL() << "no exception";
        } catch (const EIniFileError& e) {
            EXPECT_TRUE(e.message().contains(ini())) << e.what();
        }
    }
    EXPECT_THROW(f.WriteString("NEW", "Key", "v"), EIniFileError);
    EXPECT_EQ(get(), before);
    EXPECT_EQ(files(), QStringList{"plqbox4407_Term.ini"});
}

TEST_F(Profile, UnwritablePlacesThrow)
{
    const QString noFolder = dir.filePath("no/such/folder/x.ini");
    IniFile f(noFolder);
    // Reading through a path whose folder does not exist is no error; it gives the default.
    EXPECT_EQ(f.ReadString("S", "K", "d"), QStringLiteral("d"));
    try {
        f.WriteString("S", "K", "v");
        FAIL() << "no exception";
    } catch (const EIniFileError& e) {
        EXPECT_TRUE(e.message().contains(noFolder)) << e.what();
    }
    EXPECT_FALSE(QFile::exists(noFolder));

    // A folder cannot be read as a settings file, so reads give the default, and a write must
    // neither succeed nor replace the folder.
    IniFile folder(dir.path());   // a folder where the file should be
    EXPECT_EQ(folder.ReadInteger("S", "K", 5), 5);
    EXPECT_THROW(folder.WriteInteger("S", "K", 1), EIniFileError);
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());

    // An error of the layer, so the exception box shows it.
    EXPECT_THROW(f.WriteString("S", "K", "v"), plat::Error);
}

TEST_F(Profile, TextsThatWouldBreakTheFileAreRefused)
{
    const QByteArray before("[S]\r\nK=1\r\n");
    put(before);
    IniFile f(ini());
    // Written as it stands, this value would end its line and open a section [Evil] in the file.
    EXPECT_THROW(f.WriteString("S", "K", "a\r\n[Evil]\r\nx=1"), EIniFileError);
    // A NUL ends a value when it is read, so the b would be lost on the way back.
    EXPECT_THROW(f.WriteString("S", "K", QString("a") + QChar(0) + "b"), EIniFileError);
    // The line would read A=B=v, which is key A with the value B=v.
    EXPECT_THROW(f.WriteString("S", "A=B", "v"), EIniFileError);
    EXPECT_THROW(f.WriteString("S\nT", "K", "v"), EIniFileError);
    EXPECT_THROW(f.WriteString("", "K", "v"), EIniFileError);
    // Names are trimmed, so a single blank amounts to an empty key name.
    EXPECT_THROW(f.WriteString("S", " ", "v"), EIniFileError);
    // Each refusal must come before the file is touched.
    EXPECT_EQ(get(), before);
}

TEST_F(Profile, GarbageNulAndHugeLinesReadAsDefaultsAndSurviveWrites)
{
    // The fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 rng(4407);
    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    for (char& c : garbage)
        c = char(rng());
    QByteArray huge(10 * 1024 * 1024, 'Z');
    // The = in the middle gives the 10 MiB line a name and a value of about 5 MiB each. The first
    // byte, 0x81, begins a two-byte CP932 character.
    huge[5 * 1024 * 1024] = '=';
    huge[0] = char(0x81);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"random bytes", garbage},
        {"NUL bytes", QByteArray(4096, '\0')},
        {"NUL inside names", QByteArray("[COM") + '\0' + "PORT]\r\nPort" + '\0' + "Name=COM9\r\n"},
        {"huge line", huge},
        {"huge line in the section", QByteArray("[COMPORT]\r\n") + huge + "\r\n"},
        {"invalid CP932", Bytes({'[', 0x81, ']', '\r', '\n', 0xFF, 0x85, 0x40, '=', 0x81, '\r', '\n', 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.bytes);
        {
            // One object reads, writes and reads again, so the value must be found in the garbage
            // it has just been put into.
            IniFile f(ini());
            EXPECT_EQ(f.ReadString("COMPORT", "PortName", "COM1"), QStringLiteral("COM1"));
            EXPECT_EQ(f.ReadInteger("COMPORT", "BaudRate", 38400), 38400);
            f.WriteString("COMPORT", "PortName", "COM2");
            EXPECT_EQ(f.ReadString("COMPORT", "PortName", "COM1"), QStringLiteral("COM2"));
        }
        // Either the section was appended or the key was put into it;
        // taking the new text out again gives the old bytes.
        const QByteArray after = get();
        const QByteArray section("[COMPORT]\r\nPortName=COM2\r\n");
        const QByteArray key("PortName=COM2\r\n");
        const qsizetype at = after.indexOf(key);
        ASSERT_GE(at, 0);
        // The second form is for contents whose last line has no end, where a CRLF goes in before
        // the new section.
        const bool appended = after == c.bytes + section || after == c.bytes + "\r\n" + section;
        // When the section exists already, cutting the new key line out must give back the old
        // bytes exactly.
        const bool inserted = after.left(at) + after.mid(at + key.size()) == c.bytes;
        EXPECT_TRUE(appended || inserted);
    }
}

TEST_F(Profile, InvalidBytesInAValueReadAsReplacement)
{
    const QByteArray before = QByteArray("[FILE]\r\nTITLE___=A") + Bytes({0x85, 0x40}) + "B\r\nAPP_NAME=" + kNashi + "\r\n";
    put(before);
    IniFile f(ini());
    // The pair 0x85 0x40 has no character in the decoding used and comes back as one U+FFFD, with
    // the A and B around it intact.
    EXPECT_EQ(f.ReadString("FILE", "TITLE___", ""), QString("A\uFFFD" "B"));
    f.WriteString("FILE", "APP_NAME", "x");
    // Writing another key leaves the undecodable bytes as they were. Rebuilding the file from
    // decoded text would have lost them.
    EXPECT_EQ(get(), QByteArray("[FILE]\r\nTITLE___=A") + Bytes({0x85, 0x40}) + "B\r\nAPP_NAME=x\r\n");
}

TEST_F(Profile, NulByteEndsAValueAndTheValueWritesBack)
{
    const QByteArray before = QByteArray("[COMPORT]\r\nPortName=CO") + '\0' + "M9\r\nBaudRate=96" + '\0' +
                              "00\r\nParity__=" + '\0' + "ODD\r\n";
    put(before);
    IniFile f(ini());
    EXPECT_EQ(f.ReadString("COMPORT", "PortName", "COM1"), QStringLiteral("CO"));
    // Only the 96 before the NUL is converted, so the result is neither 9600 nor the default.
    EXPECT_EQ(f.ReadInteger("COMPORT", "BaudRate", 38400), 96);
    // The NUL comes first, so the value is empty; the key is still present, and the default NONE
    // is not used.
    EXPECT_EQ(f.ReadString("COMPORT", "Parity__", "NONE"), QString());
    // What was read goes back without an error, the other lines as they were.
    for (const char* key : {"PortName", "Parity__"})
        f.WriteString("COMPORT", key, f.ReadString("COMPORT", key, ""));
    // The two keys written back lose what stood after the NUL. BaudRate was only read, so its line
    // keeps all its bytes.
    EXPECT_EQ(get(), QByteArray("[COMPORT]\r\nPortName=CO\r\nBaudRate=96") + '\0' + "00\r\nParity__=\r\n");
}

TEST_F(Profile, ChangesOnDiskBetweenCallsAreSeen)
{
    put("[S]\r\nK=1\r\n");
    IniFile f(ini());
    EXPECT_EQ(f.ReadInteger("S", "K", 0), 1);
    // Another writer changes the file while f exists, so f may not answer from what it read
    // before.
    put("[S]\r\nK=22\r\nL=3\r\n");
    EXPECT_EQ(f.ReadInteger("S", "K", 0), 22);
    f.WriteInteger("S", "M", 4);
    // The write starts from what is on disk now: K=22 and L=3 survive, although f itself wrote
    // neither.
    EXPECT_EQ(get(), QByteArray("[S]\r\nK=22\r\nL=3\r\nM=4\r\n"));
}

TEST_F(Profile, ReplacementKeepsPermissions)
{
    put("[S]\r\nK=1\r\n");
    // The mode 0604 is one that a newly created file would hardly get by default, so finding it
    // afterwards shows that the replacement took it over from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(ini()).constData(), 0604), 0);
    IniFile(ini()).WriteInteger("S", "K", 2);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(ini()).constData(), &st), 0);
    // The mask removes the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(get(), QByteArray("[S]\r\nK=2\r\n"));
}
