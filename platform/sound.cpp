// Sounds are played by an external player (paplay, else aplay), one at a time. Each player runs in
// its own process group so that stopping it also stops anything it started; a small thread per
// player reaps it, so no zombie is left and nobody else's waitpid is disturbed.
#include "sound.h"
#include "spawn_process.h"
#include "app.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <sys/wait.h>
#include <thread>
#include <vector>


namespace plat {

namespace {

struct Player {
    std::mutex lock;
    pid_t pid = -1;
    bool ended = false; // set, under the lock, before the pid is released
};

std::mutex g_lock; // guards g_recorder and g_current
std::function<void(const QString&)> g_recorder;
std::shared_ptr<Player> g_current;

// The desktop's sound folders (freedesktop sound themes live below them).
QStringList SoundFolders()
{
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home + QStringLiteral("/sounds");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts))
        folders << d + QStringLiteral("/sounds");
    folders.removeDuplicates();
    return folders;
}

// File names compare as on the original platform: without regard to case, an exact match first.
QString InFolder(const QString& folder, const QString& name)
{
    const QString exact = folder + u'/' + name;
    if (QFileInfo(exact).isFile()) return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return folder + u'/' + e;
    return {};
}

// Searches below folder, breadth first and bounded so a huge tree cannot stall the caller.
QString BelowFolder(const QString& folder, const QStringList& names)
{
    enum { MaxEntries = 20000 };
    if (!QFileInfo(folder).isDir()) return {};
    int seen = 0;
    QStringList level{folder};
    for (int depth = 0; depth < 6 && !level.isEmpty(); ++depth) {
        QStringList next;
        for (const QString& dir : level) {
            for (const QString& name : names) {
                const QString hit = InFolder(dir, name);
                if (!hit.isEmpty()) return hit;
            }
            const QStringList subs = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            seen += subs.size();
            if (seen > MaxEntries) return {};
            for (const QString& s : subs) next << dir + u'/' + s;
        }
        level = next;
    }
    return {};
}

QString Resolve(const QString& name)
{
    if (!name.isEmpty()) {
        if (name.contains(u'/')) {
            // Not a bare name: only the file itself, never a folder search.
            const QFileInfo fi(name);
            if (fi.isAbsolute() && fi.isFile()) return name;
        } else {
            const QString exe = ExeName();
            if (!exe.isEmpty()) {
                const QString hit = InFolder(QFileInfo(exe).absolutePath(), name);
                if (!hit.isEmpty()) return hit;
            }
            for (const QString& f : SoundFolders()) {
                const QString hit = BelowFolder(f, {name});
                if (!hit.isEmpty()) return hit;
            }
        }
    }
    static const QStringList defaults{
        QStringLiteral("bell.oga"), QStringLiteral("bell.wav"),
        QStringLiteral("dialog-information.oga"), QStringLiteral("dialog-information.wav")};
    for (const QString& f : SoundFolders()) {
        const QString hit = BelowFolder(f, defaults);
        if (!hit.isEmpty()) return hit;
    }
    return {};
}

void Stop(const std::shared_ptr<Player>& p)
{
    if (!p) return;
    std::lock_guard<std::mutex> hold(p->lock);
    // While ended is false the child is not reaped yet, so its pid (and group) cannot be reused.
    if (!p->ended) kill(-p->pid, SIGTERM);
}

void Reap(std::shared_ptr<Player> p)
{
    siginfo_t info{};
    int r;
    do {
        r = waitid(P_PID, id_t(p->pid), &info, WEXITED | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    std::lock_guard<std::mutex> hold(p->lock);
    p->ended = true;
    int status;
    while (waitpid(p->pid, &status, 0) < 0 && errno == EINTR) {}
}

pid_t SpawnPlayer(const QString& player, const QString& file)
{
    detail::SpawnOptions quietAlone;
    quietAlone.silent = true;
    quietAlone.ownGroup = true;
    return detail::Spawn({player, file}, quietAlone);
}

} // namespace

void PlaySoundAsync(const QString& bareName)
{
    std::unique_lock<std::mutex> hold(g_lock);
    if (g_recorder) {
        auto recorder = g_recorder;
        hold.unlock();
        recorder(bareName);
        return;
    }
    Stop(g_current);
    g_current.reset();
    hold.unlock();

    const QString file = Resolve(bareName);
    if (file.isEmpty()) return;
    QString player = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    if (player.isEmpty()) player = QStandardPaths::findExecutable(QStringLiteral("aplay"));
    if (player.isEmpty()) return;

    hold.lock();
    Stop(g_current); // a sound started by another thread meanwhile
    auto p = std::make_shared<Player>();
    p->pid = SpawnPlayer(player, file);
    if (p->pid <= 0) {
        g_current.reset();
        return;
    }
    g_current = p;
    try {
        std::thread(Reap, p).detach();
    } catch (const std::system_error&) {
        // No thread: reap it ourselves once it ends, so stop it now rather than leave a zombie.
        kill(-p->pid, SIGKILL);
        int status;
        while (waitpid(p->pid, &status, 0) < 0 && errno == EINTR) {}
        p->ended = true;
        g_current.reset();
    }
}

void SetSoundRecorder(std::function<void(const QString&)> recorder)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_recorder = std::move(recorder);
}

} // namespace plat
