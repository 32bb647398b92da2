/*
 * Starts a sleeping child with the device as its standard input, then polls the list of the
 * device's holders until the child appears in it. Construction ends with either a confirmed holder
 * or no child at all, because a time-out kills and reaps it. The pid doubles as the state: 0 means
 * there is nothing to end.
 */
#include "holder_process.h"
#include "serial.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {
pid_t Spawn(const char* program, const char* arg, const QByteArray& stdinPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_NOCTTY keeps a tty device from becoming the child's controlling terminal.
    if (!stdinPath.isEmpty()) posix_spawn_file_actions_addopen(&actions, 0, stdinPath.constData(), O_RDWR | O_NOCTTY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(arg), nullptr};
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : 0;
}
} // namespace

HolderProcess::HolderProcess(const QString& device)
{
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return;
    pid_ = Spawn("sleep", "600", path);
    if (!pid_) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<int> holders = plat::DeviceHolders(st.st_rdev);
        if (std::find(holders.begin(), holders.end(), int(pid_)) != holders.end()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end();
}

HolderProcess::~HolderProcess() { end(); }

void HolderProcess::end()
{
    if (!pid_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // With 0 here a second call, such as the destructor's after an explicit end(), returns at once
    // instead of signalling a pid that may have been reused.
    pid_ = 0;
}

pid_t HolderProcess::DeadPid()
{
    const pid_t pid = Spawn("true", nullptr, QByteArray());
    int status = 0;
    if (pid) ::waitpid(pid, &status, 0);
    return pid;
}
