/*
 * Checks which sound file and which player plat::PlaySoundAsync picks, and that players are
 * stopped and reaped, without making a sound. The fixture makes a temporary folder the whole PATH
 * and fills it with shell scripts that act as players. Each script appends its name, process ids
 * and file to played.log, and the tests poll that log to see what was started. The desktop sound
 * folders are redirected to temporary ones too, and the environment is put back after each test.
 */
#include "sound.h"
#include "program_folder.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>

// TEMPORARY: stand-in for platform/app.cpp until it is on main.
namespace plat {
static QString g_exeHook;
QString ExeName() { return g_exeHook; }
void SetExeNameHook(const QString& path) { g_exeHook = path; }
// ext brings its own dot, and only the last suffix is replaced: "a/b.tar.gz" with ".ini" gives
// "a/b.tar.ini".
QString ChangeFileExt(const QString& path, const QString& ext)
{
    QFileInfo fi(path);
    return fi.path() + "/" + fi.completeBaseName() + ext;
}
} // namespace plat

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    // Only the sleeps are counted, so a slow check stretches the real time beyond ms. The final
    // call after the loop catches a condition that came true during the last sleep.
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        QThread::msleep(10);
    }
    return done();
}

// Gone for good: no process, not even a zombie of ours.
bool Reaped(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Dead, possibly a zombie of another parent.
bool Dead(pid_t pid)
{
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray stat = f.readAll();
    // The state letter follows the program name in parentheses, and the name may itself hold
    // spaces or a ')', hence the last one. In "123 (sh) S 1" the parenthesis is at 7 and the state
    // at 9.
    const int paren = stat.lastIndexOf(')');
    return paren < 0 || paren + 2 >= stat.size() || stat[paren + 2] == 'Z' || stat[paren + 2] == 'X';
}

// The default content is enough, because the fake players only log the path and never open the
// file.
void WriteFile(const QString& path, const QByteArray& bytes = "RIFF")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct Played {
    QString player;
    pid_t pid = 0;
    pid_t child = 0; // the player's own child when it holds a sound
    QString file;
};

// A program folder, private desktop sound folders and a bin folder as the whole PATH, in which
// fake players log "<name> <pid> <child pid> <file>" and hold the sound while FAKE_PLAYER_HOLD is set.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* v : {"PATH", "XDG_DATA_DIRS", "XDG_DATA_HOME", "FAKE_PLAYER_HOLD"})
            saved_.push_back({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
        ASSERT_TRUE(bin_.isValid() && data_.isValid());
        // With nothing else on PATH no real player can be found. The scripts therefore call
        // /bin/sleep by its full path.
        qputenv("PATH", QFile::encodeName(bin_.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data_.path() + "/a:" + data_.path() + "/b"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path() + "/home"));
        qunsetenv("FAKE_PLAYER_HOLD");
    }
    void TearDown() override
    {
        plat::SetSoundRecorder({});
        for (const Played& p : played()) {
            // A negative pid addresses the whole process group of that number, which also reaches
            // what the player started. The child is then checked by its own pid in case it is
            // still running.
            if (!Dead(p.pid)) kill(-p.pid, SIGKILL);
            if (p.child > 0 && !Dead(p.child)) kill(p.child, SIGKILL);
        }
        for (const auto& s : saved_) {
            if (s.set) qputenv(s.name, s.value);
            else qunsetenv(s.name);
        }
    }
    void fakePlayer(const QString& name)
    {
        const QString path = bin_.path() + "/" + name;
        // The script takes its name and the log's folder from $0. When holding, it starts a sleep
        // in the background and logs that pid before waiting, so a test can read the line while
        // the sound still "plays". Otherwise the child is logged as 0.
        WriteFile(path, "#!/bin/sh\n"
                        "child=0\n"
                        "if [ -n \"$FAKE_PLAYER_HOLD\" ]; then /bin/sleep 30 & child=$!; fi\n"
                        "printf '%s %s %s %s\\n' \"${0##*/}\" $$ $child \"$1\" >> \"${0%/*}/played.log\"\n"
                        "if [ $child != 0 ]; then wait $child; fi\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    QList<Played> played() const
    {
        QFile f(bin_.path() + "/played.log");
        QList<Played> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            // Skips the empty piece after the last newline.
            if (parts.size() < 4) continue;
            Played p;
            p.player = QString::fromUtf8(parts[0]);
            p.pid = parts[1].toInt();
            p.child = parts[2].toInt();
            // The file is the rest of the line, so a path with spaces stays whole. In "aplay 12 0
            // /t/a b.wav" it starts at 5 + 2 + 1 + 3 = 11.
            p.file = QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3));
            out << p;
        }
        return out;
    }
    // Plays name and returns what the fake player got ("" when nothing was played).
    Played play(const QString& name, int expectedCount)
    {
        plat::PlaySoundAsync(name);
        // expectedCount is the total in the log since the test began, not the number for this
        // call. After 5 seconds without that entry an empty Played is returned.
        WaitFor([&] { return played().size() >= expectedCount; });
        const QList<Played> all = played();
        return all.size() >= expectedCount ? all[expectedCount - 1] : Played{};
    }
    QString desktop(const QString& rel) const { return data_.path() + "/" + rel; }

    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
    ProgramFolder folder_;
    QTemporaryDir bin_, data_;
};

TEST_F(SoundTest, RecorderReceivesNamesAndNothingPlays)
{
    fakePlayer("aplay");
    WriteFile(folder_.path("ding.wav"));
    QStringList names;
    plat::SetSoundRecorder([&](const QString& n) { names << n; });
    plat::PlaySoundAsync("ding.wav");
    plat::PlaySoundAsync("tada.wav");
    // The recorder gets the names as they were passed, before any lookup: no tada.wav exists here.
    EXPECT_EQ(names, QStringList({"ding.wav", "tada.wav"}));
    plat::SetSoundRecorder({});
    EXPECT_EQ(play("ding.wav", 1).file, folder_.path("ding.wav")); // only the call after the hook
    EXPECT_EQ(played().size(), 1);
}

TEST_F(SoundTest, NoPlayerIsSilent)
{
    WriteFile(folder_.path("ding.wav"));
    WriteFile(desktop("a/sounds/freedesktop/stereo/bell.oga"));
    EXPECT_NO_THROW(plat::PlaySoundAsync("ding.wav"));
    EXPECT_NO_THROW(plat::PlaySoundAsync("missing.wav"));
    EXPECT_NO_THROW(plat::PlaySoundAsync(""));
}

TEST_F(SoundTest, NameIsLookedUpInProgramFolderThenDesktopThenDefault)
{
    fakePlayer("aplay");
    WriteFile(folder_.path("ding.wav"));
    WriteFile(folder_.path("chimes.wav"));
    WriteFile(desktop("a/sounds/ding.wav"));
    WriteFile(desktop("a/sounds/theme/stereo/chord.wav"));
    WriteFile(desktop("b/sounds/tada.wav"));
    WriteFile(desktop("b/sounds/chord.wav")); // a later folder loses against a deeper hit in an earlier one
    WriteFile(desktop("home/sounds/notify.wav"));
    WriteFile(desktop("b/sounds/freedesktop/stereo/bell.oga"));
    struct Case {
        QString name, file;
    } const cases[] = {
        {"ding.wav", folder_.path("ding.wav")},
        {"CHIMES.WAV", folder_.path("chimes.wav")},
        {"chord.wav", desktop("a/sounds/theme/stereo/chord.wav")},
        {"tada.wav", desktop("b/sounds/tada.wav")},
        {"notify.wav", desktop("home/sounds/notify.wav")},
        {"missing.wav", desktop("b/sounds/freedesktop/stereo/bell.oga")},
        {"../chimes.wav", desktop("b/sounds/freedesktop/stereo/bell.oga")}, // no walking out of a folder
    };
    int n = 0;
    for (const Case& c : cases) {
        const Played p = play(c.name, ++n);
        EXPECT_EQ(p.file, c.file) << c.name.toStdString();
        EXPECT_EQ(p.player, "aplay");
        // A player that ended by itself is reaped: no zombie stays behind.
        EXPECT_TRUE(WaitFor([&] { return Reaped(p.pid); })) << c.name.toStdString();
    }
}

TEST_F(SoundTest, NothingFoundAndNoDefaultPlaysNothing)
{
    fakePlayer("aplay");
    plat::PlaySoundAsync("missing.wav");
    // That nothing happens cannot be waited for, so a wrongly started player gets 200 ms to write
    // its line.
    QThread::msleep(200);
    EXPECT_TRUE(played().isEmpty());
}

TEST_F(SoundTest, PaplayIsPreferred)
{
    fakePlayer("aplay");
    fakePlayer("paplay");
    WriteFile(folder_.path("ding.wav"));
    EXPECT_EQ(play("ding.wav", 1).player, "paplay");
}

TEST_F(SoundTest, NewSoundStopsTheOneStillPlaying)
{
    fakePlayer("aplay");
    WriteFile(folder_.path("tada.wav"));
    WriteFile(folder_.path("chimes.wav"));
    qputenv("FAKE_PLAYER_HOLD", "1");
    const Played first = play("tada.wav", 1);
    ASSERT_GT(first.pid, 0);
    ASSERT_GT(first.child, 0);
    EXPECT_FALSE(Dead(first.pid));
    const Played second = play("chimes.wav", 2);
    ASSERT_GT(second.pid, 0);
    EXPECT_EQ(second.file, folder_.path("chimes.wav"));
    // The player is our own child, so it must be reaped. Its sleep belongs to another parent,
    // which may collect it later, so for that one being dead is enough.
    EXPECT_TRUE(WaitFor([&] { return Reaped(first.pid); }));
    EXPECT_TRUE(WaitFor([&] { return Dead(first.child); })); // whatever the player started stops too
    EXPECT_FALSE(Dead(second.pid));
}

} // namespace
