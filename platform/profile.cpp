#include "profile.h"
#include "atomicfile.h"
#include "cp932.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace plat {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() < 0x80 && IsBlank(char(s.at(b).unicode())))
        ++b;
    while (e > b && s.at(e - 1).unicode() < 0x80 && IsBlank(char(s.at(e - 1).unicode())))
        --e;
    return s.mid(b, e - b);
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file, as offsets into its bytes. The parsing works on the
// bytes where that is safe: blanks, CR, LF, '=', '[' and ';' are below 0x40 and
// so never the second byte of a double-byte character. Names are decoded.
struct Line {
    enum Kind { Other, Section, Key };
    qsizetype start = 0;
    qsizetype len = 0;      // without the line end
    qsizetype endLen = 0;   // 0 (last line without an end), 1 (CR or LF) or 2 (CR LF)
    Kind kind = Other;
    QString name;           // section or key name, trimmed
    qsizetype nameStart = 0, nameLen = 0;   // key name bytes, trimmed
    qsizetype valueStart = 0, valueLen = 0; // value bytes, trimmed
};

std::vector<Line> Parse(const QByteArray& bytes)
{
    std::vector<Line> lines;
    const char* const p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        Line line;
        line.start = i;
        while (i < n && p[i] != '\r' && p[i] != '\n')
            ++i;
        line.len = i - line.start;
        if (i < n) {
            line.endLen = (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
            i += line.endLen;
        }

        qsizetype b = line.start;
        qsizetype e = line.start + line.len;
        while (b < e && IsBlank(p[b]))
            ++b;
        while (e > b && IsBlank(p[e - 1]))
            --e;
        if (b < e && p[b] == '[') {
            const QString text = FromCp932(QByteArray::fromRawData(p + b + 1, e - b - 1));
            const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
            if (close >= 0) {
                line.kind = Line::Section;
                line.name = TrimBlanks(text.left(close));
            }
        } else if (b < e && p[b] != ';') {
            const char* eq = static_cast<const char*>(std::memchr(p + b, '=', size_t(e - b)));
            if (eq) {
                qsizetype ne = eq - p;
                while (ne > b && IsBlank(p[ne - 1]))
                    --ne;
                qsizetype vb = eq - p + 1;
                while (vb < e && IsBlank(p[vb]))
                    ++vb;
                line.kind = Line::Key;
                line.nameStart = b;
                line.nameLen = ne - b;
                line.name = FromCp932(QByteArray::fromRawData(p + b, ne - b));
                line.valueStart = vb;
                line.valueLen = e - vb;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Where a key lives: the section's header line and the key's line (-1 if absent),
// and the section's last line that holds a key (the header if none).
struct Place {
    qsizetype section = -1;
    qsizetype key = -1;
    qsizetype lastKey = -1;
};

Place Find(const std::vector<Line>& lines, const QString& section, const QString& key)
{
    Place at;
    const qsizetype n = qsizetype(lines.size());
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (lines[size_t(i)].kind == Line::Section && SameName(lines[size_t(i)].name, section))
            break;
    }
    if (i == n)
        return at;
    at.section = i;
    at.lastKey = i;
    for (++i; i < n && lines[size_t(i)].kind != Line::Section; ++i) {
        const Line& l = lines[size_t(i)];
        if (l.kind != Line::Key)
            continue;
        at.lastKey = i;
        if (at.key < 0 && SameName(l.name, key))
            at.key = i;
    }
    return at;
}

QString ErrnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

struct IniFile::Impl {
    // The file as last seen; re-read when it changes on disk.
    bool loaded = false;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    QByteArray bytes;
    std::vector<Line> lines;
    bool holding = false; // between BeginUpdate and EndUpdate
    bool pending = false; // the copy holds writes the file has not seen

    // Brings the copy up to date. Returns false with a reason when the file
    // exists but cannot be read; the copy is then empty.
    bool Refresh(const QString& path, QString* why);
    void Set(const QByteArray& newBytes) { bytes = newBytes; lines = Parse(bytes); }
};

bool IniFile::Impl::Refresh(const QString& path, QString* why)
{
    if (pending)
        return true; // held writes: the copy is the newer one
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        const int err = errno;
        loaded = false;
        exists = false;
        Set(QByteArray());
        if (err == ENOENT)
            return true;
        *why = ErrnoText(err);
        return false;
    }
    if (loaded && exists && st.st_dev == dev && st.st_ino == ino && st.st_size == size
        && st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec
        && st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec)
        return true;

    loaded = false;
    exists = true;
    Set(QByteArray());
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("Not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    struct stat fst;
    if (::fstat(file.handle(), &fst) != 0) {
        *why = ErrnoText(errno);
        return false;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return false;
    }
    Set(data);
    dev = fst.st_dev;
    ino = fst.st_ino;
    size = fst.st_size;
    mtime = fst.st_mtim;
    ctime = fst.st_ctim;
    // Only a copy whose size matches what was read may be trusted later.
    loaded = data.size() == fst.st_size;
    return true;
}

IniFile::IniFile(const QString& path) : d_(new Impl), path_(path)
{
}

IniFile::~IniFile()
{
    delete d_;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    QString why;
    d_->Refresh(path_, &why);   // an unreadable file reads as an empty one
    const Place at = Find(d_->lines, TrimBlanks(section), TrimBlanks(key));
    if (at.key < 0)
        return def;
    const Line& l = d_->lines[size_t(at.key)];
    // The profile functions hand out C strings: a NUL byte ends the value. A value
    // read so can always be written back.
    const QByteArray value = d_->bytes.mid(l.valueStart, l.valueLen);
    const qsizetype nul = value.indexOf('\0');
    return FromCp932(nul < 0 ? value : value.left(nul));
}

int32_t IniFile::ReadInteger(const QString& section, const QString& key, int32_t def) const
{
    return StrToIntDef(ReadString(section, key, QString()), def);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString sec = TrimBlanks(section);
    const QString k = TrimBlanks(key);

    // Refuse what would not read back as the same section, key and value.
    auto hasLineBreak = [](const QString& s) {
        return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
    };
    if (sec.isEmpty() || k.isEmpty())
        throw EIniFileError(QStringLiteral("Cannot write to \"%1\": empty section or key name").arg(path_));
    if (hasLineBreak(sec) || hasLineBreak(k) || hasLineBreak(value) || k.contains(QLatin1Char('='))
        || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';')))
        throw EIniFileError(
            QStringLiteral("Cannot write key \"%1\" of section \"%2\" to \"%3\": invalid characters").arg(k, sec, path_));

    QString why;
    if (!d_->Refresh(path_, &why))
        throw EIniFileError(QStringLiteral("Cannot read settings file \"%1\". %2").arg(path_, why));

    const std::vector<Line>& lines = d_->lines;
    const QByteArray& old = d_->bytes;
    const Place at = Find(lines, sec, k);
    const QByteArray encodedValue = ToCp932(value);
    QByteArray out;
    out.reserve(old.size() + encodedValue.size() + k.size() * 2 + sec.size() * 2 + 8);

    if (at.key >= 0) {
        // Replace the line in place; the key keeps its spelling and the line its end.
        const Line& l = lines[size_t(at.key)];
        out += old.left(l.start);
        out += old.mid(l.nameStart, l.nameLen);
        out += '=';
        out += encodedValue;
        out += old.mid(l.start + l.len);
    } else if (at.section >= 0) {
        // After the section's last key, before any blank lines or comments that follow it.
        const Line& l = lines[size_t(at.lastKey)];
        const qsizetype cut = l.start + l.len + l.endLen;
        out += old.left(cut);
        if (l.endLen == 0)
            out += "\r\n";
        out += ToCp932(k);
        out += '=';
        out += encodedValue;
        out += "\r\n";
        out += old.mid(cut);
    } else {
        out += old;
        if (!lines.empty() && lines.back().endLen == 0)
            out += "\r\n";
        out += '[';
        out += ToCp932(sec);
        out += "]\r\n";
        out += ToCp932(k);
        out += '=';
        out += encodedValue;
        out += "\r\n";
    }

    if (d_->holding) {
        d_->Set(out);
        d_->pending = true;
        return;
    }
    Replace(out);
}

void IniFile::Replace(const QByteArray& bytes)
{
    QString why;
    // Read back lazily: the next call sees the new file through its changed identity.
    d_->loaded = false;
    if (!WriteFileAtomic(path_, bytes, &why))
        throw EIniFileError(QStringLiteral("Cannot write settings file \"%1\". %2").arg(path_, why));
}

void IniFile::BeginUpdate()
{
    d_->holding = true;
}

void IniFile::EndUpdate()
{
    d_->holding = false;
    if (!d_->pending)
        return;
    d_->pending = false;
    Replace(d_->bytes);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int32_t value)
{
    WriteString(section, key, QString::number(value));
}

} // namespace plat
