#include "atomicfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };

    QByteArray target = QFile::encodeName(path);
    if (target.isEmpty())
        return fail(QStringLiteral("No file name"));

    // Replace the file a symbolic link points at, not the link.
    struct stat lst;
    if (::lstat(target.constData(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(target.constData(), resolved))
            return fail(ErrnoText(errno));
        target = resolved;
    }

    struct stat st;
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        return fail(ErrnoText(errno));
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return fail(QStringLiteral("Not a regular file"));
        // The owner's write bit is the read-only attribute; access() alone
        // would let a privileged user replace a read-only file.
        if (!(st.st_mode & S_IWUSR) || ::access(target.constData(), W_OK) != 0)
            return fail(QStringLiteral("The file is read-only"));
    }

    const int slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : target.left(slash));
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);

    // A new file gets the usual permissions through the umask; a replacement
    // keeps the old file's.
    const mode_t mode = exists ? 0600 : 0666;
    auto newTempName = [&] {
        return dir + "/." + base + "." + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    };
    // The bytes go to a file without a name where the file system allows it, named
    // only just before the rename: a save cut short by a kill leaves nothing behind.
    int fd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    const bool unnamed = fd >= 0;
    QByteArray temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = newTempName();
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return fail(ErrnoText(errno));
    }
    if (fd < 0)
        return fail(QStringLiteral("Cannot create a temporary file"));

    auto abandon = [&](int err) {
        if (fd >= 0)
            ::close(fd);
        if (!temp.isEmpty())
            ::unlink(temp.constData());
        return fail(ErrnoText(err));
    };

    if (exists) {
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            return abandon(errno);
        // Keeps the owner when run with the rights to do so; harmless otherwise.
        (void)!::fchown(fd, st.st_uid, st.st_gid);
    }
    if (!WriteAll(fd, bytes.constData(), size_t(bytes.size())))
        return abandon(errno);
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        int err = EEXIST;
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            const QByteArray name = newTempName();
            err = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
            if (err == 0)
                temp = name;
        }
        if (err != 0)
            return abandon(err);
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return abandon(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        return abandon(errno);

    // Make the rename itself durable.
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace plat
