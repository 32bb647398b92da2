// Code page 932 (Windows Japanese) at the edges: files and the serial line.
// In memory every text is a QString.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace plat {

// The Windows table, with its five single-byte extras: 0x80 <-> U+0080,
// 0xA0 <-> U+F8F0 and 0xFD..0xFF <-> U+F8F1..U+F8F3.
// Characters without a CP932 form become '?'.
QByteArray ToCp932(const QString& text);
// Byte sequences that are not valid CP932 become U+FFFD; nothing is dropped silently.
QString FromCp932(const QByteArray& bytes);

// The first character of text that CP932 cannot hold (a broken surrogate counts as
// one); empty when every character has a form.
QString FirstCharWithoutCp932Form(const QString& text);

// Lossless forms for files whose every byte must survive a load and a save: a byte
// that would not come back from ToCp932 (an invalid or unassigned sequence, the
// NEC and IBM duplicate codes) is decoded to its escape, the code point
// kCp932Escape + byte (in the last private-use plane, which no keyboard or input
// method produces), and ToCp932Exact writes an escape back as its byte.
constexpr char32_t kCp932Escape = 0x10FF00;
QString FromCp932Exact(const QByteArray& bytes);
QByteArray ToCp932Exact(const QString& text);

// String list files: one line per item, CR LF after every line, no BOM, CP932, every
// byte kept (the lossless forms above). Loading accepts CR LF, LF and lone CR as line
// ends and reads only a regular file of a sane size. Both throw plat::Error
// ("Cannot open file ..." style message) when the file cannot be read or written.
QStringList LoadLinesCp932(const QString& path);
void SaveLinesCp932(const QString& path, const QStringList& lines);

} // namespace plat
