/*
 * Checks how a command line is split into words, and how programs are started from one and waited
 * for. The splitting rules are tested as a plain table, while the other tests run real shell
 * scripts in a temporary folder. A recording script writes its arguments to a file beside itself,
 * so a test starts it, waits for its end and only then reads the file. PATH and the current
 * directory belong to the whole process, so the fixture saves both and puts them back. The
 * explorer tests place a recording xdg-open on PATH to see which folder reaches it.
 */
#include "process.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The line is UTF-8 text, and words is the exact list expected, empty words included.
struct SplitCase {
    const char* line;
    QStringList words;
};

TEST(SplitCommandLine, WindowsRules)
{
    // Backslashes matter only in front of a quote: each pair gives one backslash, and an odd one
    // left over makes the quote literal. Three and a quote thus give one backslash and a plain
    // quote. Shell characters such as ; $ ` | > are ordinary text.
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"\"C:/Program Files/x/setup.exe\" /S", {"C:/Program Files/x/setup.exe", "/S"}},
        {"a\"b c\"d e", {"ab cd", "e"}},                  // quotes group inside a word
        {"prog \"\"", {"prog", ""}},                       // empty quoted word is a word
        {"prog \"\" x", {"prog", "", "x"}},
        {"prog \"unterminated a b", {"prog", "unterminated a b"}},
        {"a\\\\\\b", {"a\\\\\\b"}},                        // backslashes not before a quote: literal
        {"C:\\dir\\file.exe x", {"C:\\dir\\file.exe", "x"}},
        {"a\\\"b", {"a\"b"}},                              // 1 backslash + quote: literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},                      // 2 backslashes + quote: one backslash, quote groups
        {"a\\\\\\\"b", {"a\\\"b"}},                        // 3 backslashes + quote
        {"\"a\\\\\" b", {"a\\", "b"}},                     // quoted folder ending in an escaped backslash
        {"\"a\"\"b\" c", {"a\"b", "c"}},                   // "" inside quotes: literal quote, still quoted
        {"\"a\"\"b c\"", {"a\"b c"}},
        {"\"\"\"\"", {"\""}},
        {"a;touch /tmp/x $(id) `id` | >f", {"a;touch", "/tmp/x", "$(id)", "`id`", "|", ">f"}},
        {"\xe7\xab\xaf \"\xe6\x9c\xab a\"", {"\xe7\xab\xaf", "\xe6\x9c\xab a"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(plat::SplitCommandLine(QString::fromUtf8(c.line)), c.words) << "line: " << c.line;
}

// A program folder with scripts that record what they were given.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        savedPath_ = qgetenv("PATH");
        savedCwd_ = QDir::currentPath();
        // Relative file names created by a (wrongly) interpreted command would land here.
        QDir::setCurrent(dir_.path());
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath_);
        QDir::setCurrent(savedCwd_);
    }
    // An executable script in the folder; returns its path.
    QString writeScript(const QString& name, const QByteArray& body)
    {
        const QString path = dir_.path() + "/" + name;
        QFile f(path);
        // EXPECT and not ASSERT, because a failing ASSERT does a plain return, which does not
        // compile in a function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        // Closed before anyone runs it, since Linux refuses to execute a file that is still open
        // for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // A script that writes each argument on its own line to <name>.args and exits with code.
    QString script(const QString& name, int code)
    {
        // The quoted "$@" keeps blanks and empty arguments intact, and printf with %s prints them
        // without reading them as a format. "$0" is the script's path, so the record lands beside
        // the script.
        return writeScript(name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit " +
                                     QByteArray::number(code) + "\n");
    }
    QStringList args(const QString& scriptPath)
    {
        QFile f(scriptPath + ".args");
        // The marker keeps a script that never ran apart from one that ran without arguments,
        // which gives an empty list.
        if (!f.open(QIODevice::ReadOnly)) return {"<no args file>"};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        // The record ends in a newline, so splitting "a\nb\n" gives a, b and an empty piece, which
        // is dropped here. An argument that is itself empty and comes last still leaves its own
        // entry.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    QTemporaryDir dir_;
    QByteArray savedPath_;
    QString savedCwd_;
};

TEST_F(ProcessTest, ArgumentsArriveLiterallyAndExitStatusIsReturned)
{
    const QString prog = script("rec prog", 3); // a blank in the program's own path
    const QString marker = dir_.path() + "/x";
    // A shell would run touch in three places, expand the * and create the file out. Backquotes do
    // not group words, so `touch marker` must arrive as two arguments.
    const QString line = "\"" + prog + "\" plain \"with  two blanks\" \"a;touch " + marker +
                         "\" \"$(touch " + marker + ")\" `touch " + marker + "` \"*\" >out";
    const pid_t pid = plat::StartProcess(line);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(plat::WaitForProcess(pid), 3);
    EXPECT_EQ(args(prog), QStringList({"plain", "with  two blanks", "a;touch " + marker,
                                       "$(touch " + marker + ")", "`touch", marker + "`", "*", ">out"}));
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/out"));
}

TEST_F(ProcessTest, ProgramIsFoundOnPath)
{
    script("onpath", 0);
    // PATH now holds this folder alone. The script still runs because its first line names /bin/sh
    // by absolute path.
    qputenv("PATH", QFile::encodeName(dir_.path()));
    const pid_t pid = plat::StartProcess("onpath \"a b\"");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(plat::WaitForProcess(pid), 0);
    EXPECT_EQ(args(dir_.path() + "/onpath"), QStringList({"a b"}));
}

TEST_F(ProcessTest, StartFailures)
{
    EXPECT_EQ(plat::StartProcess(dir_.path() + "/missing.exe"), -1);
    EXPECT_EQ(plat::StartProcess("plq-no-such-program-anywhere arg"), -1);
    EXPECT_EQ(plat::StartProcess(""), -1);
    EXPECT_EQ(plat::StartProcess("   "), -1);
    // Not executable.
    QFile f(dir_.path() + "/plain.txt");
    // The file gets no execute permission when it is created this way, so it exists but cannot be
    // started.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(plat::StartProcess(dir_.path() + "/plain.txt"), -1);
}

TEST_F(ProcessTest, WaitReportsSignalAndErrors)
{
    // In the script $$ is the shell's own pid, so it ends by a signal and not by an exit status.
    const QString path = writeScript("selfkill", "kill -TERM $$\n");
    const pid_t pid = plat::StartProcess(path);
    ASSERT_GT(pid, 0);
    // A death by signal is reported the way shells do it, as 128 plus the signal number: SIGTERM
    // is 15, so 143.
    EXPECT_EQ(plat::WaitForProcess(pid), 128 + SIGTERM);
    EXPECT_EQ(plat::WaitForProcess(pid), -1); // already reaped
    // For waitpid, -1 means any child and 0 any child of the caller's process group, so handing
    // these on could reap an unrelated child.
    EXPECT_EQ(plat::WaitForProcess(-1), -1);
    EXPECT_EQ(plat::WaitForProcess(0), -1);
}

TEST_F(ProcessTest, ExplorerOpensTheFolderWithXdgOpen)
{
    const QString opener = script("xdg-open", 0);
    qputenv("PATH", QFile::encodeName(dir_.path()));
    struct Case {
        QString line;
        QString folder;
    };
    // What follows the program name is taken as one folder: outer blanks go, inner ones stay, and
    // quotes are removed only when a single pair encloses the whole. The name matches in any case,
    // with or without a path. Without a folder, the home folder is opened.
    const Case cases[] = {
        {"explorer.exe /media/kit/My Docs", "/media/kit/My Docs"},            // no quotes, blanks kept
        {"EXPLORER.EXE   /media/kit/My  Docs  ", "/media/kit/My  Docs"},
        {"C:\\Windows\\explorer.exe \"/media/kit/My Docs\"", "/media/kit/My Docs"},
        {"/usr/bin/Explorer \"/media/a\" \"b\"", "\"/media/a\" \"b\""},         // not one quoted whole
        {"explorer.exe /docs;rm -rf x $(id)", "/docs;rm -rf x $(id)"},
        {"\"explorer.exe\" /docs", "/docs"},
        {"explorer.exe", QDir::homePath()},
    };
    for (const Case& c : cases) {
        // Without this, a run that never reached the opener could pass on the record of the case
        // before.
        QFile::remove(opener + ".args");
        const pid_t pid = plat::StartProcess(c.line);
        ASSERT_GT(pid, 0) << c.line.toStdString();
        EXPECT_EQ(plat::WaitForProcess(pid), 0);
        EXPECT_EQ(args(opener), QStringList({c.folder})) << c.line.toStdString();
    }
}

TEST_F(ProcessTest, ExplorerWithoutXdgOpenFails)
{
    qputenv("PATH", QFile::encodeName(dir_.path()));
    EXPECT_EQ(plat::StartProcess("explorer.exe /tmp"), -1);
}

TEST_F(ProcessTest, OurDescriptorsAreNotInherited)
{
    const QString path = writeScript("fds", "ls /proc/self/fd > \"$0.args\"\n");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // F_DUPFD returns the lowest free descriptor from 200 up, with close-on-exec cleared, so it
    // would survive into the script unless StartProcess sees to it.
    const int high = fcntl(fds[0], F_DUPFD, 200); // no close-on-exec, above anything ls opens
    ASSERT_GE(high, 200);
    const pid_t pid = plat::StartProcess(path);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(plat::WaitForProcess(pid), 0);
    const QStringList open = args(path);
    // Finding descriptor 2 shows that the listing worked; otherwise an empty record would satisfy
    // the next check.
    EXPECT_TRUE(open.contains("2")) << open.join(' ').toStdString();
    EXPECT_FALSE(open.contains(QString::number(high))) << open.join(' ').toStdString();
    close(high);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
