// INI files with private-profile semantics.
// Section and key names compare without regard to case. A write replaces the
// key's line in place, or appends the key to its section, or appends the section;
// every other line stays byte for byte. A missing file is created by the first
// write. Every write goes to disk at once, atomically (written beside, then
// renamed), and never replaces a read-only file; a failed write throws. Writes
// between BeginUpdate and EndUpdate go to disk together, in one replacement.
// The file is code page 932.
#pragma once
#include "convert.h"
#include <QString>
#include <cstdint>

namespace plat {

class EIniFileError : public Error {
public:
    explicit EIniFileError(const QString& message) : Error(message) {}
};

class IniFile {
public:
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& FileName() const { return path_; }

    // A missing key gives def; a key present with an empty value gives "". A NUL byte
    // ends a value.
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
