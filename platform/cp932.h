// Code page 932 (Windows Japanese) at the edges: files and the serial line.
// In memory every text is a QString.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace plat {

// Characters without a CP932 form become '?'.
QByteArray ToCp932(const QString& text);
// Byte sequences that are not valid CP932 become U+FFFD; nothing is dropped silently.
QString FromCp932(const QByteArray& bytes);

// String list files: one line per item, CR LF after every line, no BOM, CP932.
// Loading accepts CR LF, LF and lone CR as line ends. Both throw plat::Error
// ("Cannot open file ..." style message) when the file cannot be read or written.
QStringList LoadLinesCp932(const QString& path);
void SaveLinesCp932(const QString& path, const QStringList& lines);

} // namespace plat
