// Replacing a file's whole content safely: the bytes go to a new file in the same
// folder, are flushed to the disk and then renamed over the old file, so a reader
// sees either the old or the new content, never a part. A file without write
// permission is never replaced, as a read-only file is not on Windows.
#pragma once
#include <QByteArray>
#include <QString>

namespace plat {

// False with a reason in *why when nothing was replaced.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* why);

} // namespace plat
