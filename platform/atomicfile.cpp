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

QString NotRegularText() { return QStringLiteral("Not a regular file"); }
QString TooLargeText(qint64 max)
{
    return QStringLiteral("The file is larger than %1 MB").arg(max / (1024 * 1024));
}

bool WriteAllAt(int fd, const char* p, size_t n, off_t at)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

// Reads up to limit bytes from the start; false on an error.
bool ReadUpTo(int fd, qint64 limit, QByteArray* out)
{
    out->clear();
    char buf[64 * 1024];
    while (out->size() <= limit) {
        const ssize_t r = ::pread(fd, buf, sizeof buf, off_t(out->size()));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            return true;
        out->append(buf, qsizetype(r));
    }
    return true;
}

// The existing file's content rewritten through its own descriptor: its inode, and
// so its hard links, owner, mode and folder, stay as they are. A failed write puts
// the old content back where it can.
bool RewriteInPlace(const QByteArray& target, const QByteArray& bytes, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    bool canRestore = true;
    int fd = ::open(target.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        canRestore = false; // write permission without read permission
        fd = ::open(target.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0)
        return fail(ErrnoText(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(ErrnoText(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(NotRegularText());
    }
    QByteArray old;
    if (canRestore && (st.st_size > kSaneFileBytes || !ReadUpTo(fd, kSaneFileBytes, &old)))
        canRestore = false;

    if (WriteAllAt(fd, bytes.constData(), size_t(bytes.size()), 0) && ::ftruncate(fd, off_t(bytes.size())) == 0
        && ::fsync(fd) == 0)
        return ::close(fd) == 0 || fail(ErrnoText(errno));
    const int err = errno;
    if (canRestore && WriteAllAt(fd, old.constData(), size_t(old.size()), 0))
        (void)!::ftruncate(fd, off_t(old.size()));
    ::close(fd);
    return fail(ErrnoText(err));
}

} // namespace

bool ReadFileWhole(const QString& path, FileRead* r, qint64 maxBytes)
{
    r->bytes.clear();
    r->why.clear();
    r->missing = false;
    const QByteArray name = QFile::encodeName(path);
    auto fail = [r](const QString& reason) {
        r->bytes.clear();
        r->why = reason;
        return false;
    };
    if (name.isEmpty())
        return fail(QStringLiteral("No file name"));
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening
    // a device may act on it.
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        r->missing = errno == ENOENT;
        return fail(ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode))
        return fail(NotRegularText());
    const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r->missing = errno == ENOENT;
        return fail(ErrnoText(errno));
    }
    const bool ok = ::fstat(fd, &r->info) == 0;
    const int statErr = errno;
    if (!ok || !S_ISREG(r->info.st_mode)) {
        ::close(fd);
        return fail(ok ? NotRegularText() : ErrnoText(statErr));
    }
    if (r->info.st_size > maxBytes) {
        ::close(fd);
        return fail(TooLargeText(maxBytes));
    }
    const bool read = ReadUpTo(fd, maxBytes, &r->bytes);
    const int readErr = errno;
    ::close(fd);
    if (!read)
        return fail(ErrnoText(readErr));
    if (r->bytes.size() > maxBytes) // it grew while it was read
        return fail(TooLargeText(maxBytes));
    return true;
}

bool CheckSaneFile(const QString& path, QString* why, qint64 maxBytes)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return true;
    if (!S_ISREG(st.st_mode)) {
        if (why)
            *why = NotRegularText();
        return false;
    }
    if (st.st_size > maxBytes) {
        if (why)
            *why = TooLargeText(maxBytes);
        return false;
    }
    return true;
}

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
            return fail(NotRegularText());
        // The owner's write bit is the read-only attribute; access() alone
        // would let a privileged user replace a read-only file.
        if (!(st.st_mode & S_IWUSR) || ::access(target.constData(), W_OK) != 0)
            return fail(QStringLiteral("The file is read-only"));
        // A rename would part the file from its other names.
        if (st.st_nlink > 1)
            return RewriteInPlace(target, bytes, why);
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
    int createErr = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = newTempName();
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        createErr = fd < 0 ? errno : 0;
        if (fd < 0 && createErr != EEXIST)
            break;
    }
    if (fd < 0) {
        temp.clear();
        // A folder that may not be written can still hold a file that may.
        if (exists)
            return RewriteInPlace(target, bytes, why);
        return fail(createErr && createErr != EEXIST ? ErrnoText(createErr)
                                                     : QStringLiteral("Cannot create a temporary file"));
    }

    auto drop = [&] {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temp.isEmpty())
            ::unlink(temp.constData());
    };
    auto abandon = [&](int err) {
        drop();
        return fail(ErrnoText(err));
    };

    if (exists) {
        // Keeps the owner when run with the rights to do so; where the new file
        // cannot take the old one's owner and mode, the old file is rewritten instead.
        (void)!::fchown(fd, st.st_uid, st.st_gid);
        (void)!::fchmod(fd, st.st_mode & 07777);
        struct stat now;
        if (::fstat(fd, &now) != 0 || now.st_uid != st.st_uid || now.st_gid != st.st_gid
            || (now.st_mode & 07777) != (st.st_mode & 07777)) {
            drop();
            return RewriteInPlace(target, bytes, why);
        }
    }
    if (!WriteAllAt(fd, bytes.constData(), size_t(bytes.size()), 0))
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
