// Whole files, read and replaced safely.
// Reading takes only a regular file of a sane size, so a FIFO, a device or an endless
// file in a file's place never blocks the program or fills its memory.
// Replacing: where the folder allows it, the bytes go to a new file in the same
// folder, are flushed to the disk and then renamed over the old file, so a reader
// sees either the old or the new content, never a part. Where a rename would lose
// something (the folder may not be written, the file has other hard links, its owner
// cannot be kept) the file is rewritten in place. A file without write permission is
// never replaced, as a read-only file is not on Windows.
#pragma once
#include <QByteArray>
#include <QString>
#include <sys/stat.h>

namespace plat {

// The largest file read whole: far above any settings, monitor, comment or picture
// file, far below what would exhaust the memory once it is parsed or shown.
constexpr qint64 kSaneFileBytes = 16 * 1024 * 1024;

struct FileRead {
    QByteArray bytes;
    QString why;           // the reason of a failure
    bool missing = false;  // the failure is that nothing is there
    struct stat info {};   // of the file read
};

// False with a reason in r->why when path is not a regular file of at most maxBytes
// that can be read.
bool ReadFileWhole(const QString& path, FileRead* r, qint64 maxBytes = kSaneFileBytes);

// False with a reason when path names something that exists but is no regular file
// or is larger than maxBytes. A missing file passes: its reader reports it.
bool CheckSaneFile(const QString& path, QString* why, qint64 maxBytes = kSaneFileBytes);

// False with a reason in *why when nothing was replaced.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* why);

} // namespace plat
