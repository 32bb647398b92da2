// Command lines are split as the Microsoft C runtime does it, so a command line written for the
// original platform (quoted folders with blanks) starts the same words here. No shell is involved.
#include "process.h"
#include "spawn_process.h"
#include "app.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>


namespace plat {

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Rules, applied to every word alike (the program word included):
// - blanks and tabs outside quotes separate words;
// - a double quote starts or ends a quoted stretch and is dropped; inside a quoted stretch a doubled
//   quote ("") gives one literal quote and the stretch goes on (the newer C runtime's rule);
// - 2n backslashes before a quote give n backslashes, and the quote acts as above;
//   2n+1 backslashes before a quote give n backslashes and a literal quote;
// - backslashes anywhere else are literal.
// firstEnd receives the index just past the first word.
QStringList Split(const QString& s, int* firstEnd)
{
    QStringList words;
    const int n = s.size();
    int i = 0;
    if (firstEnd) *firstEnd = n;
    for (;;) {
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n) break;
        QString word;
        bool quoted = false;
        while (i < n) {
            const QChar c = s[i];
            if (!quoted && IsBlank(c)) break;
            if (c == u'\\') {
                int j = i;
                while (j < n && s[j] == u'\\') ++j;
                const int count = j - i;
                if (j < n && s[j] == u'"') {
                    word += QString(count / 2, u'\\');
                    if (count % 2) {
                        word += u'"';
                        i = j + 1;
                    } else {
                        i = j; // the quote is handled as a quote below
                    }
                } else {
                    word += QString(count, u'\\');
                    i = j;
                }
            } else if (c == u'"') {
                if (quoted && i + 1 < n && s[i + 1] == u'"') {
                    word += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                word += c;
                ++i;
            }
        }
        if (words.isEmpty() && firstEnd) *firstEnd = i;
        words << word;
    }
    return words;
}

bool IsFileManager(const QString& program)
{
    const int slash = std::max(program.lastIndexOf(u'/'), program.lastIndexOf(u'\\'));
    const QString base = program.mid(slash + 1);
    return base.compare(QLatin1String("explorer.exe"), Qt::CaseInsensitive) == 0 ||
           base.compare(QLatin1String("explorer"), Qt::CaseInsensitive) == 0;
}

// The folder given to the file manager: the rest of the line as it stands, without the blanks
// around it, and without the quotes when they enclose all of it.
QString FileManagerTarget(const QString& rest)
{
    int b = 0, e = rest.size();
    while (b < e && IsBlank(rest[b])) ++b;
    while (e > b && IsBlank(rest[e - 1])) --e;
    QString target = rest.mid(b, e - b);
    if (target.size() >= 2 && target.startsWith(u'"') && target.endsWith(u'"') &&
        target.mid(1, target.size() - 2).indexOf(u'"') < 0)
        target = target.mid(1, target.size() - 2);
    return target;
}

bool IsProgramFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(name.constData(), X_OK) == 0;
}

// A program named without a folder is looked for where Windows looks for it:
// in the folder of the running program, then in the current folder, then on PATH
// (which the spawn searches).
QString FindProgram(const QString& program)
{
    if (program.contains(u'/')) return program;
    const QString exe = ExeName();
    const QString own = exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
    for (const QString& folder : {own, QDir::currentPath()}) {
        if (folder.isEmpty()) continue;
        const QString candidate = QDir(folder).filePath(program);
        if (IsProgramFile(candidate)) return candidate;
    }
    return program;
}

} // namespace

QStringList SplitCommandLine(const QString& commandLine)
{
    return Split(commandLine, nullptr);
}

pid_t StartProcess(const QString& commandLine)
{
    // A program in a folder with blanks (a medium's label, say) given without quotes.
    if (commandLine.contains(u' ') && !commandLine.contains(u'"') && commandLine.contains(u'/') &&
        QFileInfo(commandLine).isFile())
        return detail::Spawn({commandLine});
    int firstEnd = 0;
    const QStringList words = Split(commandLine, &firstEnd);
    if (words.isEmpty() || words.first().isEmpty()) return -1;
    if (IsFileManager(words.first())) {
        QString target = FileManagerTarget(commandLine.mid(firstEnd));
        // The file manager without a folder opens the user's own one.
        if (target.isEmpty()) target = QDir::homePath();
        return detail::Spawn({QStringLiteral("xdg-open"), target});
    }
    QStringList argv = words;
    argv.first() = FindProgram(words.first());
    return detail::Spawn(argv);
}

int WaitForProcess(pid_t pid)
{
    if (pid <= 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace plat
