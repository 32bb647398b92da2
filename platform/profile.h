// INI files with private-profile semantics.
// Section and key names compare without regard to case. A write replaces the
// key's line in place, or appends the key to its section, or appends the section;
// every other line stays byte for byte. A missing file is created by the first
// write. Every write goes to disk at once, atomically (written beside, then
// renamed) where the folder allows it, else in place; never replaces a read-only file;
// a failed write throws. Writes between BeginUpdate and EndUpdate go to disk together,
// in one replacement.
// The file is code page 932, unless it starts with a byte order mark: UTF-16 (LE or BE)
// and UTF-8 files are read and written in their own encoding, the mark kept. Only a
// regular file of a sane size is read; anything else reads as an empty file and
// refuses writes.
// Reading a value drops one pair of enclosing quotes (double or single, the same at
// both ends and not between them). Writing the text a key already holds keeps the key's line byte for
// byte, so bytes the text cannot show (invalid code page 932, duplicate codes, the
// quotes) survive. A text the file's encoding cannot hold is refused (EIniEncodingError)
// and the file keeps its old value.
#pragma once
#include "convert.h"
#include <QString>
#include <cstdint>

namespace plat {

class EIniFileError : public Error {
public:
    explicit EIniFileError(const QString& message) : Error(message) {}
};

// A value the settings file's encoding cannot hold; the message names the value.
class EIniEncodingError : public EIniFileError {
public:
    explicit EIniEncodingError(const QString& message) : EIniFileError(message) {}
};

class IniFile {
public:
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& FileName() const { return path_; }

    // A missing key gives def; a key present with an empty value gives "". A NUL byte
    // ends a value; one pair of enclosing quotes is dropped.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // StrToIntDef rules on the value.
    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int32_t value);

    // From BeginUpdate on, writes change only the copy in memory (reads see them);
    // EndUpdate replaces the file once with all of them and throws as a write does.
    // Writes held when the object is released without EndUpdate are dropped.
    void BeginUpdate();
    void EndUpdate();

private:
    void Replace(const QByteArray& bytes); // the whole file, atomically; throws on failure
    struct Impl;
    Impl* d_;
    QString path_;
};

} // namespace plat
