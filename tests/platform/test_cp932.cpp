// Code page 932 at the edges: byte-exact conversions and string list files.
#include "convert.h"
#include "cp932.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using plat::FromCp932;
using plat::LoadLinesCp932;
using plat::SaveLinesCp932;
using plat::ToCp932;

namespace {

// Takes int and narrows explicitly, since a braced list of char would reject constants such as
// 0x96 where char is signed.
QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// The placeholder keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Returns void because the fatal gtest checks need it. A failed check leaves this helper only, and
// the calling test goes on. The file is closed, and so flushed, when f goes out of scope.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// Texts whose bytes are fixed both ways. The Windows table differs from
// Shift_JIS on backslash, tilde and several symbols.
TEST(Cp932, RoundTripsWithExactBytes)
{
    struct Case {
        const char16_t* text;
        QByteArray bytes;
    };
    // The symbol row pins the Windows choices: 0x8160 is the fullwidth tilde U+FF5E here, where
    // Shift_JIS tables have the wave dash U+301C.
    const Case cases[] = {
        {u"", QByteArray()},
        {u"COM1", QByteArray("COM1")},
        {u"C:\\plqApp\\Setup.exe", QByteArray("C:\\plqApp\\Setup.exe")},
        {u"\\~", Bytes({0x5C, 0x7E})},
        {u"無し", Bytes({0x96, 0xB3, 0x82, 0xB5})},
        {u"ALL(制御コード全般)", QByteArray("ALL(") + Bytes({0x90, 0xA7, 0x8C, 0xE4, 0x83, 0x52, 0x81, 0x5B,
                                                           0x83, 0x68, 0x91, 0x53, 0x94, 0xCA}) + ")"},
        {u"ﾌｧｲﾙ", Bytes({0xCC, 0xA7, 0xB2, 0xD9})},
        {u"ソ表", Bytes({0x83, 0x5C, 0x95, 0x5C})},   // second byte 0x5C is not a backslash
        {u"～∥－￢", Bytes({0x81, 0x60, 0x81, 0x61, 0x81, 0x7C, 0x81, 0xCA})},
        {u"①ⅰ", Bytes({0x87, 0x40, 0xFA, 0x40})},
        {u"\x01\x02\x03\x1b\x7f", Bytes({0x01, 0x02, 0x03, 0x1B, 0x7F})},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // Each direction is compared with fixed data, not with the other direction, so two errors
        // that cancel out in a round trip still show.
        EXPECT_EQ(ToCp932(text), c.bytes);
        EXPECT_EQ(FromCp932(c.bytes), text);
    }
}

TEST(Cp932, NulBytesPassBothWays)
{
    // Six bytes make five characters, as 0x96 0xB3 is one. Neither NUL may end the text in either
    // direction.
    const QByteArray bytes = Bytes({'a', 0, 0x96, 0xB3, 0, 'b'});
    const QString text = FromCp932(bytes);
    ASSERT_EQ(text.size(), 5);
    EXPECT_EQ(text, QString("a") + QChar(0) + QString("無") + QChar(0) + QString("b"));
    EXPECT_EQ(ToCp932(text), bytes);
}

TEST(Cp932, CharactersWithoutCp932FormBecomeQuestionMarks)
{
    struct Case {
        const char16_t* text;
        const char* bytes;
    };
    // One question mark stands for a character, not for a UTF-16 unit: x, emoji, y, emoji is six
    // units but four bytes.
    const Case cases[] = {
        {u"丂", "?"},
        {u"a€b", "a?b"},
        {u"\U0001F600", "?"},          // one character, two UTF-16 units
        {u"x\U0001F600y\U0001F600", "x?y?"},
        {u"\xFFFD", "?"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ToCp932(text), QByteArray(c.bytes));
    }
    // Broken surrogates are characters without a form, not the end of the text.
    QString lone = QStringLiteral("a");
    // The unit after an unpaired high surrogate must not be swallowed with it: D800 followed by b
    // gives "?b". The six units end up as seven bytes, since the kanji takes two.
    lone.append(QChar(0xD800));
    lone.append(QStringLiteral("b"));
    lone.append(QChar(0xDC00));
    lone.append(QStringLiteral("無"));
    lone.append(QChar(0xD800));
    EXPECT_EQ(ToCp932(lone), QByteArray("a?b?") + Bytes({0x96, 0xB3}) + "?");
}

TEST(Cp932, InvalidSequencesBecomeReplacementAndTheRestSurvives)
{
    struct Case {
        QByteArray bytes;
        const char16_t* text;
    };
    // How much a bad sequence consumes depends on its second byte. 0x20, 0x0D and 0x0A cannot be
    // trail bytes, so only the lead byte is replaced and they survive. 0x40 can be one, so the
    // unassigned pair 0x85 0x40 becomes a single replacement character.
    const Case cases[] = {
        {Bytes({0x81}), u"\xFFFD"},                                  // lead byte at the end
        {Bytes({'A', 0x81, ' ', 'B'}), u"A\xFFFD B"},                // lead byte, then no trail byte
        {Bytes({'A', 0x81, '\r', '\n', 'B'}), u"A\xFFFD\r\nB"},
        {Bytes({0x80, 'x', 0xA0, 0xFD, 0xFE, 0xFF}), u"\x0080x\xF8F0\xF8F1\xF8F2\xF8F3"}, // the Windows table's extras
        {Bytes({0x85, 0x40, 'z'}), u"\xFFFDz"},                       // unassigned pair: one character
        {Bytes({0x96, 0xB3, 0x81, 0x0A, 0x82, 0xB5}), u"無\xFFFD\nし"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(FromCp932(c.bytes), QString::fromUtf16(c.text));
    }
}

TEST(Cp932, HugeTextsConvert)
{
    // 10 MB of double-byte text with a bad byte at the far end.
    QByteArray bytes;
    bytes.reserve(10 * 1024 * 1024 + 2);
    // Even steps add 無 and odd steps し. The last index, 5242879, is odd, which is why the
    // character before the bad byte is expected to be し.
    for (int i = 0; i < 5 * 1024 * 1024; ++i)
        bytes.append(i % 2 ? "\x82\xB5" : "\x96\xB3", 2);
    bytes.append(char(0x81));
    const QString text = FromCp932(bytes);
    ASSERT_EQ(text.size(), 5 * 1024 * 1024 + 1);
    EXPECT_EQ(text.at(0), QChar(u'無'));
    EXPECT_EQ(text.at(text.size() - 2), QChar(u'し'));
    EXPECT_EQ(text.back(), QChar(0xFFFD));
    // U+FFFD has no form in the code page and comes back as one question mark. The sizes therefore
    // match, but the last byte differs from 0x81 and is compared on its own.
    const QByteArray back = ToCp932(text);
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_EQ(back.left(back.size() - 1), bytes.left(bytes.size() - 1));
    EXPECT_EQ(back.back(), '?');
}

// gtest builds a new fixture object for each test, so each one starts with an empty folder that is
// removed with the object.
class Cp932File : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(Cp932File, LoadSplitsOnEveryLineEnd)
{
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    // CR LF, a lone LF and a lone CR each end a line, and an end at the very end of the file opens
    // no further line. In "a\n\nb\r\r\n" the first CR ends b and the CR LF after it ends an empty
    // line; "\n\r" is two ends, not a pair.
    const Case cases[] = {
        {QByteArray(), {}},
        {QByteArray("\r\n"), {QString()}},
        {QByteArray("a"), {"a"}},
        {QByteArray("a\r\nb\r\n"), {"a", "b"}},
        {QByteArray("a\r\nb"), {"a", "b"}},
        {QByteArray("a\nb\rc\r\nd"), {"a", "b", "c", "d"}},
        {QByteArray("a\n\nb\r\r\n"), {"a", "", "b", ""}},
        {QByteArray("\n\r"), {"", ""}},
        {Bytes({0x96, 0xB3, 0x82, 0xB5, '\r', '\n', 0xCC, 0xA7, 0xB2, 0xD9, '\r', '\n'}), {"無し", "ﾌｧｲﾙ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        WriteAll(path("in.txt"), c.bytes);
        EXPECT_EQ(LoadLinesCp932(path("in.txt")), c.lines);
    }
}

TEST_F(Cp932File, LoadKeepsNulBytesAndBadBytes)
{
    WriteAll(path("in.txt"), Bytes({'a', 0, 'b', '\r', '\n', 0x81, '\r', '\n', 0, 0}));
    const QStringList lines = LoadLinesCp932(path("in.txt"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString("a") + QChar(0) + QString("b"));
    // Loading uses the lossless form: byte 0x81 becomes U+10FF81 where FromCp932 would give
    // U+FFFD, so saving can restore the byte.
    EXPECT_EQ(lines[1], QString::fromUcs4(U"\U0010FF81"));   // kept as its escape
    // The last line has no line end and holds nothing but NULs, yet it counts as a line of two
    // characters.
    EXPECT_EQ(lines[2], QString(2, QChar(0)));
}

TEST_F(Cp932File, SaveWritesCrLfAfterEveryLineWithoutBom)
{
    SaveLinesCp932(path("out.txt"), {"無し", QString(), "C:\\a\\b", "ﾌｧｲﾙ"});
    EXPECT_EQ(ReadAll(path("out.txt")),
              Bytes({0x96, 0xB3, 0x82, 0xB5}) + "\r\n\r\nC:\\a\\b\r\n" + Bytes({0xCC, 0xA7, 0xB2, 0xD9}) + "\r\n");

    // An empty list gives an empty file, not a lone line end, and nothing of the longer earlier
    // content stays. The listing includes hidden names, so a leftover working file would show.
    SaveLinesCp932(path("out.txt"), {});
    EXPECT_EQ(ReadAll(path("out.txt")), QByteArray());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
}

TEST_F(Cp932File, SaveThenLoadGivesTheSameLines)
{
    const QStringList lines = {"ALL(制御コード全般)", "", " lead and trail ", "\\~¥", QString(3, QChar(0))};
    SaveLinesCp932(path("rt.txt"), lines);
    // Only the yen line changes. U+00A5 is written as 0x5C, and that byte is read back as a
    // backslash.
    QStringList expected = lines;
    expected[3] = "\\~\\";   // the yen sign has the backslash's byte
    EXPECT_EQ(LoadLinesCp932(path("rt.txt")), expected);
}

TEST_F(Cp932File, HugeLineRoundTrips)
{
    const QString line = QString(10 * 1024 * 1024, QChar(u'A')) + QChar(u'無');
    SaveLinesCp932(path("big.txt"), {line, "end"});
    const QStringList back = LoadLinesCp932(path("big.txt"));
    ASSERT_EQ(back.size(), 2);
    // Compared as a bool, so that a failure does not print ten million characters.
    EXPECT_TRUE(back[0] == line);
    EXPECT_EQ(back[1], QStringLiteral("end"));
}

TEST_F(Cp932File, FailuresThrowWithThePath)
{
    const QString missing = path("missing.txt");
    try {
        LoadLinesCp932(missing);
        FAIL() << "no exception";
    } catch (const plat::Error& e) {
        EXPECT_TRUE(e.message().startsWith("Cannot open file")) << e.what();
        EXPECT_TRUE(e.message().contains(missing)) << e.what();
    }
    // A folder exists but cannot be loaded or saved as a file, so it must raise an error as a
    // missing path does.
    EXPECT_THROW(LoadLinesCp932(dir.path()), plat::Error);

    const QString noFolder = path("no/such/folder/out.txt");
    try {
        SaveLinesCp932(noFolder, {"x"});
        FAIL() << "no exception";
    } catch (const plat::Error& e) {
        EXPECT_TRUE(e.message().contains(noFolder)) << e.what();
    }
    EXPECT_THROW(SaveLinesCp932(dir.path(), {"x"}), plat::Error);
}

TEST_F(Cp932File, ReadOnlyFileIsNeverReplaced)
{
    const QString p = path("ro.txt");
    WriteAll(p, "old\r\n");
    // The folder stays writable, so putting a new file in this one's place would be possible. The
    // file's own mode has to stop the save.
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0444), 0);
    EXPECT_THROW(SaveLinesCp932(p, {"new"}), plat::Error);
    EXPECT_EQ(ReadAll(p), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ro.txt"});
}

TEST_F(Cp932File, ReplacingKeepsPermissionsAndFollowsLinks)
{
    const QString p = path("perm.txt");
    WriteAll(p, "old\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(p, path("link.txt")));
    // Saving through the link must change the file it points to. Replacing the name itself would
    // turn the link into a regular file and leave perm.txt with its old text.
    SaveLinesCp932(path("link.txt"), {"new"});
    EXPECT_EQ(ReadAll(p), QByteArray("new\r\n"));
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
