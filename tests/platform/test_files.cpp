// Files as the platform reads and writes them: every byte of a settings or monitor
// file kept, files in their own encoding, files that are not files, saves where the
// rights allow only some ways of saving, the program's own path and the programs it
// finds by bare name.
#include "app.h"
#include "atomicfile.h"
#include "cp932.h"
#include "process.h"
#include "profile.h"
#include "program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- the probe
// Started as a copy of this program (as another user, or from a folder of its own)
// with PLQ_FILES_PROBE set, it does one thing with the platform's files and ends
// before any test runs. It prints "OK" or the error.
int RunProbe(const QByteArray& what)
{
    const QString path = QString::fromLocal8Bit(qgetenv("PLQ_PROBE_PATH"));
    const QString value = QString::fromUtf8(qgetenv("PLQ_PROBE_VALUE"));
    try {
        // Each action does a single save through the platform code, with the rights and the
        // environment of the probe process.
        if (what == "ini") {
            plat::IniFile(path).WriteString("S", "K", value);
        } else if (what == "lines") {
            plat::SaveLinesCp932(path, {value});
        } else if (what == "exe") {
            // The program's path at start-up, then the settings save once the test has
            // replaced or removed the program file.
            if (!qEnvironmentVariableIsSet("PLQ_PROBE_LATE")) plat::ExeName();
            // Tells the waiting test that the program is up. The flush is needed because output to
            // a pipe is buffered and would otherwise stay here until the end.
            std::printf("started\n");
            std::fflush(stdout);
            // Waits for the test to create the file at path, at most 400 times 25 ms, which is ten
            // seconds. The probe then goes on whether or not the file came.
            for (int i = 0; i < 400 && !QFileInfo::exists(path); ++i) ::usleep(25000);
            // The path is printed before the save, so the test can check it separately from the
            // final OK or error line.
            std::printf("%s\n", plat::ExeName().toLocal8Bit().constData());
            plat::IniFile(plat::ChangeFileExt(plat::ExeName(), ".ini")).WriteString("COMPORT", "PortName", "COM5");
        }
    } catch (const plat::Error& e) {
        // The message takes the place of "OK", so the test sees a refused save both in the output
        // and in the exit code.
        std::printf("%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("OK\n");
    return 0;
}

// The initializer of this constant runs before main, which is how a probe gets its work done
// without starting gtest. In a normal run the variable is empty and the lambda just returns false.
const bool probeRan = [] {
    const QByteArray what = qgetenv("PLQ_FILES_PROBE");
    if (what.isEmpty()) return false;
    const int code = RunProbe(what);
    // _exit skips the stdio flush and the static destructors, so without this line the result
    // could be lost.
    std::fflush(stdout);
    _exit(code);
}();

// Resolves the link to the real file of the running test program, which the tests then copy to
// make a probe.
QString ProbeProgram() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list) b.append(char(v));
    return b;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Uses lstat, so a link is described itself and not its target. The struct starts zeroed, so a
// path that does not exist gives all zeros.
struct stat StatOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// An escape is one code point above U+FFFF, the base plus the byte, and so takes two UTF-16 units
// in the string. Byte 0x81 gives U+10FF81.
QString Escape(int byte) { return QString::fromUcs4(std::u32string(1, char32_t(plat::kCp932Escape + byte)).data(), 1); }

// Writes the byte order mark and then each unit in the chosen order. 無 is U+7121, so it becomes 21
// 71 in little endian and 71 21 in big endian. Surrogates pass through as ordinary units.
QByteArray Utf16(const QString& text, bool le)
{
    QByteArray out = le ? Bytes({0xFF, 0xFE}) : Bytes({0xFE, 0xFF});
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(char(le ? u & 0xFF : u >> 8));
        out.append(char(le ? u >> 8 : u & 0xFF));
    }
    return out;
}

// ---------------------------------------------------------------- code page 932, byte for byte

TEST(Cp932Exact, EveryByteAndEveryTwoByteSequenceComesBack)
{
    // Covers each byte value as a whole text, which for a lead byte means that the text ends right
    // after it.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        ASSERT_EQ(plat::ToCp932Exact(plat::FromCp932Exact(one)), one) << "byte " << b;
        // Also in the middle of a text, where a lead byte finds no trail byte.
        const QByteArray framed = "a" + one + "\r\n";
        ASSERT_EQ(plat::ToCp932Exact(plat::FromCp932Exact(framed)), framed) << "byte " << b;
    }
    // All 65536 pairs, whether they are characters, duplicates, unassigned codes or two unrelated
    // single bytes.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const QByteArray two = Bytes({first, second});
            ASSERT_EQ(plat::ToCp932Exact(plat::FromCp932Exact(two)), two) << first << " " << second;
        }
    }
    // The fixed seed gives the same noise on each run, so a failure can be repeated. Sequences
    // longer than two bytes, where one bad byte could shift how the following ones pair up, are
    // met here.
    std::mt19937 rng(4407);
    QByteArray noise(1 << 20, Qt::Uninitialized);
    for (char& c : noise) c = char(rng());
    EXPECT_EQ(plat::ToCp932Exact(plat::FromCp932Exact(noise)), noise);
}

TEST(Cp932Exact, EachKindOfSequenceDecodesAsItShould)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString exact;   // the lossless form
        QString plain;   // FromCp932
    };
    const QString esc81 = Escape(0x81);
    // A duplicate code is readable but cannot be kept as its character. 0xED40 and 0xFA5C both
    // mean 纊, and encoding that character gives 0xFA5C, so the exact form holds 0xED40 as two
    // escapes. An unassigned pair also gives two escapes, where the plain form has one U+FFFD.
    const Case cases[] = {
        {"text", Bytes({0x96, 0xB3, 0x82, 0xB5, 'A', 0xB1}), QStringLiteral(u"無しAｱ"), QStringLiteral(u"無しAｱ")},
        {"Windows extras", Bytes({0x80, 0xA0, 0xFD, 0xFE, 0xFF}), QStringLiteral(u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"),
         QStringLiteral(u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3")},
        {"IBM duplicate of NEC-selected code", Bytes({0xED, 0x40}), Escape(0xED) + Escape(0x40), QStringLiteral(u"纊")},
        {"NEC duplicate of a JIS symbol", Bytes({0x87, 0x90}), Escape(0x87) + Escape(0x90), QStringLiteral(u"≒")},
        {"canonical IBM code", Bytes({0xFA, 0x5C}), QStringLiteral(u"纊"), QStringLiteral(u"纊")},
        {"unassigned pair", Bytes({0x85, 0x40}), Escape(0x85) + Escape(0x40), QStringLiteral(u"\uFFFD")},
        {"lead byte before a line end", Bytes({0x81, '\r', '\n'}), esc81 + "\r\n", QStringLiteral(u"\uFFFD\r\n")},
        {"lead byte at the end", Bytes({'x', 0x81}), "x" + esc81, QStringLiteral(u"x\uFFFD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::FromCp932Exact(c.bytes), c.exact);
        EXPECT_EQ(plat::FromCp932(c.bytes), c.plain);
        // Encoding starts from the expected text, not from the decoder's result, so this check
        // stands even when the decoding check fails.
        EXPECT_EQ(plat::ToCp932Exact(c.exact), c.bytes);
    }
    // The plain encoder knows the Windows extras too, but no escapes.
    EXPECT_EQ(plat::ToCp932(QStringLiteral(u"\u0080\uF8F0\uF8F3")), Bytes({0x80, 0xA0, 0xFF}));
    // The escape is two units but one character, so the plain encoder writes a single question
    // mark.
    EXPECT_EQ(plat::ToCp932(esc81), QByteArray("?"));
}

TEST(Cp932Exact, CharactersWithoutAFormAreNamed)
{
    struct Case {
        const char16_t* text;
        const char16_t* bad;
    };
    // The result is the first character that cannot be encoded, with both surrogates if it needs
    // them, or an empty string when the whole text fits. The Windows extras have a form; U+FFFD
    // itself has none.
    const Case cases[] = {
        {u"Café", u"é"}, {u"bild_ü.bmp", u"ü"}, {u"無しﾌｧｲﾙ C:\\x~", u""}, {u"a\U0001F600b", u"\U0001F600"},
        {u"\u0080\uF8F0", u""}, {u"\uFFFD", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(plat::FirstCharWithoutCp932Form(text), QString::fromUtf16(c.bad)) << text.toStdString();
    }
}

// ---------------------------------------------------------------- settings files

class SettingsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini() const { return dir.filePath("plqSetupMenu.ini"); }
    // Hidden and System are both needed: they add dot files, FIFOs and sockets to the list, so
    // leftovers of a save cannot go unseen.
    QStringList Entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

// A value read and written back keeps its bytes; the read text is what the profile
// functions hand out.
TEST_F(SettingsFile, AValueWrittenBackUnchangedKeepsItsBytes)
{
    struct Case {
        const char* name;
        QByteArray value;   // the bytes after "K=" in a code page 932 file
        QString text;       // what reading gives
    };
    // Quotes are removed only when one matching pair encloses the whole value. The command line
    // begins and ends with a double quote, but these belong to different pairs, so it stays as it
    // is. Blanks inside a removed pair are kept. In the first row the unassigned pair and the lone
    // lead byte give one U+FFFD each.
    const Case cases[] = {
        {"bytes that are no code page 932", Bytes({0x80, 0xA0, 0xFD, 'x', 0x85, 0x40, 0x81}),
         QStringLiteral(u"\u0080\uF8F0\uF8F1x\uFFFD\uFFFD")},
        {"NEC and IBM duplicate codes", Bytes({0xED, 0x40, 0x87, 0x90, 0xEE, 0xF9}), QStringLiteral(u"纊≒￢")},
        {"double quotes around the value", "\"logo.bmp\"", "logo.bmp"},
        {"single quotes around a folder", "'/media/kit/USB Driver/'", "/media/kit/USB Driver/"},
        {"quotes around nothing", "\"\"", ""},
        {"quoted in part", "\"/media/me/KIT DISK/setup.sh\" --quiet", "\"/media/me/KIT DISK/setup.sh\" --quiet"},
        {"quotes of a command line at both ends", "\"/a b/setup.sh\" /S \"two words\"",
         "\"/a b/setup.sh\" /S \"two words\""},
        {"different quotes at the ends", "'x\"", "'x\""},
        {"one quote", "\"", "\""},
        {"blanks inside the quotes", "\" padded \"", " padded "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comment, the section line and the key after K are there to show that a write touches
        // nothing but the one value.
        const QByteArray file = "; by hand\r\n[S]\r\nK=" + c.value + "\r\nL=1\r\n";
        Put(ini(), file);
        plat::IniFile f(ini());
        const QString read = f.ReadString("S", "K", "<missing>");
        EXPECT_EQ(read, c.text);
        // Encoding the text again could not pass this: the U+FFFD characters have no form in the
        // code page, and the removed quotes are no longer in the text. The write has to notice
        // that the value still reads the same and leave the stored bytes alone.
        f.WriteString("S", "K", read);
        EXPECT_EQ(ReadAll(ini()), file);
        // A changed text is written as it stands, the other lines kept.
        f.WriteString("S", "K", QStringLiteral(u"新"));
        // 新 is 0x90 0x56. Quotes that stood around the old value go with it.
        EXPECT_EQ(ReadAll(ini()), "; by hand\r\n[S]\r\nK=" + Bytes({0x90, 0x56}) + "\r\nL=1\r\n");
    }
}

TEST_F(SettingsFile, AFileWithAByteOrderMarkIsReadAndWrittenInItsOwnEncoding)
{
    const QString text = QStringLiteral(u"[COMPORT]\r\nPortName=COM2\r\nSendHead=無し\r\n");
    // New keys are expected at the end of their section in the order they were written, which here
    // is the end of the file.
    const QString added = QStringLiteral(u"BaudRate=9600\r\nTITLE___=Café\r\n");
    struct Case {
        const char* name;
        // The same function makes the input and the expected file, so the byte order mark and the
        // encoding are compared along with the text.
        std::function<QByteArray(const QString&)> encode;
    };
    const Case cases[] = {
        {"UTF-16LE", [](const QString& t) { return Utf16(t, true); }},
        {"UTF-16BE", [](const QString& t) { return Utf16(t, false); }},
        {"UTF-8", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(ini(), c.encode(text));
        plat::IniFile f(ini());
        // If the mark were taken as text, the first line would not start with a bracket and the
        // default COM1 would come back.
        EXPECT_EQ(f.ReadString("COMPORT", "PortName", "COM1"), "COM2") << "the first section is found";
        EXPECT_EQ(f.ReadString("COMPORT", "SendHead", ""), QStringLiteral(u"無し"));
        // Writes the value that is already there, which must leave the file identical.
        f.WriteString("COMPORT", "PortName", "COM2");
        EXPECT_EQ(ReadAll(ini()), c.encode(text));
        f.WriteInteger("COMPORT", "BaudRate", 9600);
        f.WriteString("COMPORT", "TITLE___", QStringLiteral(u"Café"));  // these encodings hold it
        EXPECT_EQ(ReadAll(ini()), c.encode(text + added));
        // A new object is used so that the answer comes from the saved file and not from anything
        // f may hold.
        EXPECT_EQ(plat::IniFile(ini()).ReadString("COMPORT", "TITLE___", ""), QStringLiteral(u"Café"));
    }
    // An odd last byte of a UTF-16 file stays.
    Put(ini(), Utf16(text, true) + "x");
    plat::IniFile(ini()).WriteString("COMPORT", "PortName", "COM3");
    QString changed = text;
    changed.replace("COM2", "COM3");
    EXPECT_EQ(ReadAll(ini()), Utf16(changed, true) + "x");
}

TEST_F(SettingsFile, TextCodePage932CannotHoldIsRefusedAndTheFileKeepsItsOldValue)
{
    const QByteArray file("[FILE]\r\nAPP_IMG_=bild.bmp\r\n");
    struct Case {
        const char16_t* value;
        const char16_t* bad;
    };
    for (const Case& c : {Case{u"bild_ü.bmp", u"ü"}, Case{u"Café", u"é"}, Case{u"x\U0001F600", u"\U0001F600"}}) {
        const QString value = QString::fromUtf16(c.value);
        SCOPED_TRACE(value.toStdString());
        // The file is put back for each value, so a failure in one case does not carry over to the
        // next.
        Put(ini(), file);
        plat::IniFile f(ini());
        try {
            f.WriteString("FILE", "APP_IMG_", value);
            FAIL() << "no exception";
        } catch (const plat::EIniEncodingError& e) {
            // The message must name the refused value, the code page and the file, enough for a
            // user to find the setting without a debugger.
            EXPECT_TRUE(e.message().contains("\"" + value + "\"")) << e.what();
            EXPECT_TRUE(e.message().contains("code page 932")) << e.what();
            EXPECT_TRUE(e.message().contains(ini())) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.bad))) << e.what();
        }
        // Held writes are dropped with the refusal: nothing of the save reaches the file.
        f.BeginUpdate();
        f.WriteString("FILE", "APP_NAME", "Kit");
        // The refusal is expected by a wider type here, so callers that handle EIniFileError also
        // receive encoding errors.
        EXPECT_THROW(f.WriteString("FILE", "APP_IMG_", value), plat::EIniFileError);
        EXPECT_EQ(ReadAll(ini()), file);
        EXPECT_EQ(f.ReadString("FILE", "APP_IMG_", ""), "bild.bmp");
    }
    // A refused save must leave no working file beside the settings file.
    EXPECT_EQ(Entries(), QStringList{"plqSetupMenu.ini"});
}

// ---------------------------------------------------------------- files that are not files

TEST_F(SettingsFile, ThingsThatAreNotRegularFilesOfASaneSizeAreNeitherReadNorReplaced)
{
    ::alarm(60); // a read that blocks ends the program here instead of hanging it
    const QString path = dir.filePath("thing");
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // All rows use the same path, so each thing is removed at the end of its turn. A FIFO without
    // a writer would block a plain open, and /dev/zero would never reach an end, so the kind has
    // to be checked before reading.
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); }},
        {"link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"socket",
         [&] {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", QFile::encodeName(path).constData());
             // bind is what creates the socket file. The file stays after the descriptor is
             // closed, which is all this row needs.
             ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(s);
         }},
        {"file larger than the sane size", [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // One byte above the limit. Setting the size without writing data keeps the file from
             // taking that much disk space.
             ASSERT_TRUE(f.resize(plat::kSaneFileBytes + 1)); // sparse
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        plat::FileRead r;
        EXPECT_FALSE(plat::ReadFileWhole(path, &r));
        // A thing that exists but is refused must not be reported as missing, since a caller may
        // treat a missing file as an empty one to be created.
        EXPECT_FALSE(r.missing);
        EXPECT_FALSE(r.why.isEmpty());
        QString why;
        EXPECT_FALSE(plat::CheckSaneFile(path, &why));
        // The check and the reader must give the same reason, so the user sees one wording
        // whichever of them refuses.
        EXPECT_EQ(why, r.why);

        // Reading settings falls back to the default without an error, but writing throws.
        // Otherwise a save would put a file with one key in the place of something that was never
        // read.
        plat::IniFile f(path);
        EXPECT_EQ(f.ReadString("COMPORT", "PortName", "COM1"), "COM1");
        EXPECT_THROW(f.WriteString("COMPORT", "PortName", "COM2"), plat::EIniFileError);
        try {
            plat::LoadLinesCp932(path);
            ADD_FAILURE() << "loaded";
        } catch (const plat::Error& e) {
            EXPECT_EQ(e.message(), "Cannot open file \"" + path + "\". " + r.why);
        }
        // Matches only the row of the oversized file, as "folder" and "FIFO" do not start with
        // "file". Saving lines over that file is left untested, and it is the one row where isFile
        // is true.
        const bool large = QByteArray(c.name).startsWith("file");
        if (!large) {
            EXPECT_THROW(plat::SaveLinesCp932(path, {"x"}), plat::Error);
        }
        EXPECT_EQ(QFileInfo(path).isFile(), large) << "still what it was";
        EXPECT_EQ(Entries(), QStringList{"thing"}) << "nothing left beside it";
        // The first call removes the folder and the second one the other kinds. Each does nothing
        // useful for a thing of the wrong kind, and the path is free for the next row.
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
    // A missing file passes the check; its reader reports it.
    QString why;
    EXPECT_TRUE(plat::CheckSaneFile(dir.filePath("missing"), &why));
    plat::FileRead r;
    // The call still returns false for a missing file; the flag is what tells this case from a
    // refused one.
    EXPECT_FALSE(plat::ReadFileWhole(dir.filePath("missing"), &r));
    EXPECT_TRUE(r.missing);
    ::alarm(0);
}

// ---------------------------------------------------------------- saving where the rights differ

struct RightsCase {
    // One row sets up the owner and mode of the file and its folder, and states whether the save
    // succeeds and by which way.
    const char* name;
    bool probeWritesFolder; // the folder may be written by the probe's user
    int fileOwner;          // 0: root, 1: the probe's user, -1: no file
    mode_t fileMode;
    const char* action;     // "ini" or "lines"
    bool saved;
    // Compared only when there was a file before the save, so the row without a file does not
    // depend on it.
    bool sameInode;         // rewritten in place
};

// gtest runs the test body once for each row of the table below, as a test with its own name.
class Rights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(Rights, TheFileIsSavedWhereItMayBeWrittenKeepingOwnerAndMode)
{
    const RightsCase& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up the owners and to start a probe as nobody";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    // Tries the same switch of user on a harmless program first, so a system where it is not
    // possible skips the test instead of failing it.
    QProcess check;
    check.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/true"});
    if (!check.waitForFinished(10000) || check.exitCode() != 0)
        GTEST_SKIP() << "setpriv cannot start a program as nobody here";

    QTemporaryDir top;
    // QTemporaryDir makes a folder that only its owner may enter. Without this the probe's user
    // could reach neither the program nor the file.
    ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
    // The probe runs from a copy that nobody may read and run.
    const QString probe = top.filePath("probe");
    ASSERT_TRUE(QFile::copy(ProbeProgram(), probe));
    ASSERT_EQ(::chmod(QFile::encodeName(probe).constData(), 0755), 0);
    const QString folder = top.filePath("medium");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray folderName = QFile::encodeName(folder);
    // With mode 0755 only the owner may create or rename entries, so the choice of owner alone
    // decides whether the probe can put a new file in place.
    ASSERT_EQ(::chown(folderName.constData(), c.probeWritesFolder ? nobody : 0, c.probeWritesFolder ? nogroup : 0), 0);
    ASSERT_EQ(::chmod(folderName.constData(), 0755), 0);

    const QString file = folder + "/plqSetupMenu.ini";
    // The comparison goes through QByteArray because comparing two char pointers would compare
    // addresses, not text.
    const QByteArray old = c.action == QByteArray("ini") ? "[S]\r\nK=old value\r\n" : "old monitor\r\n";
    if (c.fileOwner >= 0) {
        Put(file, old);
        const QByteArray name = QFile::encodeName(file);
        ASSERT_EQ(::chown(name.constData(), c.fileOwner ? nobody : 0, c.fileOwner ? nogroup : 0), 0);
        ASSERT_EQ(::chmod(name.constData(), c.fileMode), 0);
    }
    const struct stat before = StatOf(file);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PLQ_FILES_PROBE", c.action);
    env.insert("PLQ_PROBE_PATH", file);
    env.insert("PLQ_PROBE_VALUE", QStringLiteral(u"新しい値"));
    p.setProcessEnvironment(env);
    // The probe inherits a current folder that its user may enter.
    p.setWorkingDirectory(top.path());
    // Clearing the supplementary groups matters: groups kept from root could grant rights that the
    // row says are absent. setpriv then runs the probe in its own place with the same environment.
    p.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", probe});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    // Anything other than "OK" counts as refused, and the printed error is shown when that was not
    // expected.
    EXPECT_EQ(said == "OK", c.saved) << said.toStdString() << p.readAllStandardError().toStdString();

    const QByteArray want = c.action == QByteArray("ini") ? "[S]\r\nK=" + plat::ToCp932(QStringLiteral(u"新しい値")) + "\r\n"
                                                            : plat::ToCp932(QStringLiteral(u"新しい値\r\n"));
    // Three outcomes: the new content after a save, the old content after a refused save, and no
    // file at all when there was none and none could be made.
    EXPECT_EQ(ReadAll(file), c.saved ? want : c.fileOwner >= 0 ? old : QByteArray("<missing>"));
    if (c.fileOwner >= 0) {
        const struct stat after = StatOf(file);
        // An unchanged inode means the file was rewritten in place; a different one means another
        // file took over its name.
        EXPECT_EQ(after.st_ino == before.st_ino, c.sameInode);
        EXPECT_EQ(after.st_uid, before.st_uid) << "the owner is kept";
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the mode is kept";
    }
    // Working files of a failed or finished save would show here, hidden ones included.
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, c.fileOwner >= 0 || c.saved ? QStringList{"plqSetupMenu.ini"} : QStringList{});
}

// Replacing a file needs a writable folder and makes the saving user its owner. An ordinary user
// cannot give a file to root, so root's file with mode 0666 has to be rewritten in place even when
// the folder is open. The user's own file in an open folder can be replaced, and its mode is then
// carried over.
const RightsCase kRightsCases[] = {
    {"own file in a folder that may not be written: in place", false, 1, 0644, "ini", true, true},
    {"monitor file likewise", false, 1, 0644, "lines", true, true},
    {"another user's file that all may write, folder closed: in place, owner kept", false, 0, 0666, "ini", true, true},
    {"another user's file in an open folder: in place, as a new file would change the owner", true, 0, 0666, "ini",
     true, true},
    {"own file in an open folder: replaced as a whole, mode kept", true, 1, 0640, "ini", true, false},
    {"monitor file likewise", true, 1, 0604, "lines", true, false},
    {"own read-only file: never changed", false, 1, 0444, "ini", false, true},
    {"no file in a folder that may not be written: not created", false, -1, 0, "ini", false, false},
};

// gtest accepts only letters, digits and underscores in these names and wants them unique. The
// index takes care of the second rule: "monitor file likewise" occurs twice and becomes
// monitor_file_likewise_1 and monitor_file_likewise_5.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    // The cast to uchar is needed because isalnum is undefined for negative char values.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(uchar(*p)) ? *p : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, Rights, ::testing::ValuesIn(kRightsCases), CaseName<RightsCase>);

TEST_F(SettingsFile, AFileWithOtherHardLinksIsRewrittenInPlace)
{
    const QString other = dir.filePath("copy on the medium.ini");
    Put(ini(), "[S]\r\nK=1\r\n");
    ASSERT_EQ(::link(QFile::encodeName(ini()).constData(), QFile::encodeName(other).constData()), 0);
    // Both names lead to one inode. Replacing the file under one name would leave the other name
    // with the old content, so both ways of saving must write into the existing file.
    const ino_t inode = StatOf(ini()).st_ino;
    plat::IniFile(ini()).WriteString("S", "K", "2");
    // Saves through the second name, and both names must show the result.
    plat::SaveLinesCp932(other, {"[S]", "K=3"});
    EXPECT_EQ(StatOf(ini()).st_ino, inode);
    EXPECT_EQ(StatOf(ini()).st_nlink, 2u);
    EXPECT_EQ(ReadAll(other), "[S]\r\nK=3\r\n");
    EXPECT_EQ(ReadAll(ini()), "[S]\r\nK=3\r\n");
}

// ---------------------------------------------------------------- the program's own path

struct ExeCase {
    // The row's text becomes part of the test name through CaseName.
    const char* name;
    bool replace;     // a new file put in its place (else removed)
    bool late;        // the probe asks for its path only after the change
};

// Runs the test once per row of kExeCases, each time with a fresh folder and a fresh probe.
class ProgramPath : public ::testing::TestWithParam<ExeCase> {};

TEST_P(ProgramPath, TheSettingsFileStaysBesideAProgramFileReplacedWhileItRuns)
{
    const ExeCase& c = GetParam();
    QTemporaryDir top;
    const QString program = top.filePath("kit/plqbox4407_Term");
    const QString elsewhere = top.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(top.filePath("kit")));
    // The probe's current folder is kept apart from the program's, so a settings file made from a
    // relative or empty path would turn up here.
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::copy(ProbeProgram(), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString go = top.filePath("go");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PLQ_FILES_PROBE", "exe");
    env.insert("PLQ_PROBE_PATH", go);
    // Only the presence of the variable counts. Without it the probe asks for its path once before
    // it reports that it has started.
    if (c.late) env.insert("PLQ_PROBE_LATE", "1");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(elsewhere);
    p.start(program, {});
    ASSERT_TRUE(p.waitForReadyRead(20000));
    // The program file may be changed only after this line has come, or the change could hit a
    // probe that is still starting.
    ASSERT_EQ(p.readLine().trimmed(), "started");

    // An update or a rebuild: the running program's file is gone or another one.
    ASSERT_TRUE(QFile::remove(program));
    // The old file was removed first, so the copy is a new file and the running probe still
    // belongs to the removed one.
    if (c.replace) {
        ASSERT_TRUE(QFile::copy(ProbeProgram(), program));
    }
    // Creating this file ends the probe's wait, now that the change is complete.
    Put(go, "");
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList said = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // "started" has been read already, which leaves the path and the result of the save.
    ASSERT_EQ(said.size(), 2) << said.join('|').toStdString();
    // Once its file is removed, Linux shows the target of /proc/self/exe with " (deleted)" added.
    // The reported path must be the plain one, or the settings file would get a wrong name.
    EXPECT_EQ(said[0], program);
    EXPECT_EQ(said[1], "OK");
    // There was no settings file before, so the save has to create both the section and the key.
    EXPECT_EQ(ReadAll(top.filePath("kit/plqbox4407_Term.ini")), "[COMPORT]\r\nPortName=COM5\r\n");
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "no \".ini\" in the current folder";
}

// The last row is the hardest for the path lookup, as no answer from before the change can be
// reused.
const ExeCase kExeCases[] = {
    {"program file replaced", true, false},
    {"program file removed", false, false},
    {"program file replaced before the first question", true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, ProgramPath, ::testing::ValuesIn(kExeCases), CaseName<ExeCase>);

TEST(ProgramPathUnknown, NoSettingsFileNamedOnlyByItsExtension)
{
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    // A relative ".ini" would be created in the current folder, so that is made an empty folder
    // whose listing can be checked afterwards.
    QDir::setCurrent(dir.path());
    // An empty path stays empty; adding the extension to it would give a file name made of the
    // extension alone.
    EXPECT_EQ(plat::ChangeFileExt(QString(), ".ini"), QString());
    // Covers no path at all, the bare extension, and the same name inside a folder in both letter
    // cases.
    for (const QString& path : {QString(), QString(".ini"), dir.filePath(".ini"), dir.filePath(".INI")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(plat::IniFile(path).WriteString("COMPORT", "PortName", "COM1"), plat::EIniFileError);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(cwd);
}

// ---------------------------------------------------------------- programs named without a folder

TEST(BareProgramName, IsLookedForBesideTheProgramThenInTheCurrentFolderThenOnPath)
{
    QTemporaryDir top;
    const QString own = top.filePath("menu"), cwd = top.filePath("cwd"), onPath = top.filePath("path");
    for (const QString& d : {own, cwd, onPath}) ASSERT_TRUE(QDir().mkpath(d));
    const QString record = top.filePath("ran");
    // The script writes the name of its own folder and its arguments to the record file. "menu
    // --quiet" therefore proves both which copy ran and that the argument reached it.
    auto place = [&](const QString& folder, bool executable) {
        const QString path = folder + "/setup.sh";
        Put(path, "#!/bin/sh\necho \"" + QFileInfo(folder).fileName().toUtf8() + " $*\" > \"" +
                      QFile::encodeName(record) + "\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
    };
    struct Case {
        const char* name;
        int ownKind, cwdKind, pathKind; // 0 none, 1 executable, 2 not executable
        const char* ran;                // "" when the start fails
    };
    // The folders are tried in order: the program's own, the current one, then PATH. A file that
    // may not be executed does not end the search, so the fourth row goes on to PATH.
    const Case cases[] = {
        {"everywhere: the program's own folder", 1, 1, 1, "menu --quiet"},
        {"current folder and PATH: the current folder", 0, 1, 1, "cwd --quiet"},
        {"only on PATH", 0, 0, 1, "path --quiet"},
        {"not executable beside the program: PATH", 2, 0, 1, "path --quiet"},
        {"nowhere", 0, 0, 0, ""},
    };
    const QByteArray savedPath = qgetenv("PATH");
    const QString savedCwd = QDir::currentPath();
    ProgramFolder folder;   // only for the hook's reset
    // Makes the platform code take the menu folder as the program's own, though the test program
    // lies elsewhere.
    plat::SetExeNameHook(own + "/plqSetupMenu");
    qputenv("PATH", QFile::encodeName(onPath) + ":/usr/bin:/bin");
    QDir::setCurrent(cwd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [d, kind] : {std::pair{own, c.ownKind}, std::pair{cwd, c.cwdKind}, std::pair{onPath, c.pathKind}}) {
            // Removes the script of the row before, so each folder holds just what this row asks
            // for.
            QFile::remove(d + "/setup.sh");
            if (kind) place(d, kind == 1);
        }
        // Without this a script that never ran could pass on the record of an earlier row.
        QFile::remove(record);
        const pid_t pid = plat::StartProcess("setup.sh --quiet");
        if (*c.ran == 0) {
            // When the name is found nowhere, the failure shows in the return value and there is
            // no process to wait for.
            EXPECT_EQ(pid, -1);
            continue;
        }
        ASSERT_GT(pid, 0);
        // Waiting comes before reading, as the script may not have written its record until it has
        // ended.
        EXPECT_EQ(plat::WaitForProcess(pid), 0);
        EXPECT_EQ(ReadAll(record).trimmed(), QByteArray(c.ran));
    }
    // The current folder and PATH are shared by the whole process and are restored for later
    // tests.
    QDir::setCurrent(savedCwd);
    qputenv("PATH", savedPath);
}

} // namespace
