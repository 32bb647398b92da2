/*
 * Turns a word list into an argv array and starts it with posix_spawnp, with file actions and
 * attributes that set up the child's descriptors, signals and process group before its program
 * runs. An empty list or a failed start gives -1. Nothing here waits for the child, so the caller
 * has to reap the pid it gets.
 */
#include "spawn_process.h"

#include <QFile>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <vector>

extern char** environ;

namespace plat::detail {

pid_t Spawn(const QStringList& words, SpawnOptions options)
{
    if (words.isEmpty()) return -1;
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(words.size()));
    for (const QString& w : words) bytes.push_back(QFile::encodeName(w));
    // argv points into the buffers of bytes, which must therefore stay unchanged until the spawn
    // call returns.
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (options.silent) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownGroup) {
        // Group 0 means a new group whose id is the child's pid; Stop in sound.cpp relies on this
        // for kill(-pid).
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

} // namespace plat::detail
