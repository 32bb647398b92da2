// Starting a program directly (no shell) as a fresh process.
#pragma once
#include <QStringList>
#include <sys/types.h>

namespace plat::detail {

struct SpawnOptions {
    bool silent = false;     // standard input and outputs on /dev/null
    bool ownGroup = false;   // in a process group of its own
};

// words[0] is the program (looked up on PATH when it has no slash); -1 when it
// cannot be started. The program inherits no descriptor beyond the standard three,
// no blocked signals and no ignored ones.
pid_t Spawn(const QStringList& words, SpawnOptions options = {});

} // namespace plat::detail
