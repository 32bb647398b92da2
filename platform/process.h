// Starting a program and waiting for it, in place of CreateProcess and WaitForSingleObject.
#pragma once
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace plat {

// Splits a command line by the Windows command-line rules (blanks separate words,
// double quotes group them, backslashes before a quote escape it).
QStringList SplitCommandLine(const QString& commandLine);

// Starts the command line without a shell (posix_spawn of the split words), with
// the caller's environment and current folder. A program named without a folder is
// looked for in the running program's folder, then in the current folder, then on
// PATH. The program "explorer.exe" (any case,
// with or without a folder) stands for the desktop's file manager: xdg-open with the
// rest of the command line, as it stands, as one folder argument. An unquoted line
// with blanks that as a whole is the path of an existing file starts that file
// without arguments, as the original platform finds such a program.
// Returns the process id, or -1 when the start failed.
pid_t StartProcess(const QString& commandLine);

// Blocks until the process has ended. Returns its exit status, -1 on error.
int WaitForProcess(pid_t pid);

} // namespace plat
