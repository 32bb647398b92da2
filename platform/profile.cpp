#include "profile.h"
#include "atomicfile.h"
#include "cp932.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace plat {

namespace {

bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b).unicode()))
        ++b;
    while (e > b && IsBlank(s.at(e - 1).unicode()))
        --e;
    return s.mid(b, e - b);
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// How the file's text is held. The file is kept in memory as units: one per byte for
// the byte encodings, one per UTF-16 code unit otherwise. Blanks, CR, LF, '=', '[',
// ']', ';' and the quotes are single units below 0x40 in every encoding, and so never
// part of a multi-unit character.
enum class Encoding { Cp932, Utf8, Utf16LE, Utf16BE };

const char kUtf8Bom[] = "\xEF\xBB\xBF";

QString EncodingName(Encoding e)
{
    switch (e) {
    case Encoding::Cp932: return QStringLiteral("code page 932");
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    default: return QStringLiteral("UTF-16");
    }
}

QString Decode(Encoding e, const QString& units)
{
    switch (e) {
    case Encoding::Cp932: return FromCp932(units.toLatin1());
    case Encoding::Utf8: return QString::fromUtf8(units.toLatin1());
    default: return units;
    }
}

bool HasBrokenSurrogate(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The units of text, or an empty bad with the first character the encoding cannot hold.
QString Encode(Encoding e, const QString& text, QString* bad)
{
    switch (e) {
    case Encoding::Cp932:
        *bad = FirstCharWithoutCp932Form(text);
        return QString::fromLatin1(ToCp932(text));
    case Encoding::Utf8:
        if (HasBrokenSurrogate(text))
            *bad = QStringLiteral("\uFFFD");
        return QString::fromLatin1(text.toUtf8());
    default:
        return text;
    }
}

// A section or key line of the file, as offsets into its units. Names are decoded.
struct Line {
    enum Kind { Other, Section, Key };
    qsizetype start = 0;
    qsizetype len = 0;      // without the line end
    qsizetype endLen = 0;   // 0 (last line without an end), 1 (CR or LF) or 2 (CR LF)
    Kind kind = Other;
    QString name;           // section or key name, trimmed
    qsizetype nameStart = 0, nameLen = 0;   // key name units, trimmed
    qsizetype valueStart = 0, valueLen = 0; // value units, trimmed
};

std::vector<Line> Parse(Encoding enc, const QString& units)
{
    std::vector<Line> lines;
    const char16_t* const p = reinterpret_cast<const char16_t*>(units.utf16());
    const qsizetype n = units.size();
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
            const QString text = Decode(enc, units.mid(b + 1, e - b - 1));
            const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
            if (close >= 0) {
                line.kind = Line::Section;
                line.name = TrimBlanks(text.left(close));
            }
        } else if (b < e && p[b] != ';') {
            qsizetype eq = b;
            while (eq < e && p[eq] != '=')
                ++eq;
            if (eq < e) {
                qsizetype ne = eq;
                while (ne > b && IsBlank(p[ne - 1]))
                    --ne;
                qsizetype vb = eq + 1;
                while (vb < e && IsBlank(p[vb]))
                    ++vb;
                line.kind = Line::Key;
                line.nameStart = b;
                line.nameLen = ne - b;
                line.name = Decode(enc, units.mid(b, ne - b));
                line.valueStart = vb;
                line.valueLen = e - vb;
            }
        }
        // Only sections and keys are looked up; a file of other lines costs nothing.
        if (line.kind != Line::Other)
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

// A value's units as the profile functions hand them out: one pair of enclosing
// quotes dropped (the same quote at both ends and nowhere between), and cut at a NUL (they return C strings). *cut tells whether a NUL
// cut something off.
QString ValueUnits(const QString& units, const Line& l, bool* cut)
{
    QString v = units.mid(l.valueStart, l.valueLen);
    // Only a pair that encloses the whole value: "a b" /S "c" is a command line whose
    // quotes are its own.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()
        && v.indexOf(v.front(), 1) == v.size() - 1)
        v = v.mid(1, v.size() - 2);
    const qsizetype nul = v.indexOf(QChar(0));
    *cut = nul >= 0;
    return nul < 0 ? v : v.left(nul);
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
    Encoding encoding = Encoding::Cp932;
    QByteArray tail;         // an odd last byte of a UTF-16 file, kept as it was
    QString units;           // the text after the byte order mark
    std::vector<Line> lines;
    bool holding = false; // between BeginUpdate and EndUpdate
    bool pending = false; // the copy holds writes the file has not seen

    // Brings the copy up to date. Returns false with a reason when the file
    // exists but cannot be read; the copy is then empty.
    bool Refresh(const QString& path, QString* why);
    void Load(const QByteArray& bytes);
    void Set(const QString& newUnits) { units = newUnits; lines = Parse(encoding, units); }
    QByteArray Bytes() const;
};

void IniFile::Impl::Load(const QByteArray& bytes)
{
    tail.clear();
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        encoding = bytes.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
        const qsizetype n = (bytes.size() - 2) / 2;
        QString u(n, Qt::Uninitialized);
        const uchar* p = reinterpret_cast<const uchar*>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < n; ++i, p += 2)
            u[i] = QChar(encoding == Encoding::Utf16LE ? char16_t(p[0] | p[1] << 8) : char16_t(p[0] << 8 | p[1]));
        tail = bytes.mid(2 + 2 * n);
        Set(u);
    } else if (bytes.startsWith(kUtf8Bom)) {
        encoding = Encoding::Utf8;
        Set(QString::fromLatin1(bytes.mid(3)));
    } else {
        encoding = Encoding::Cp932;
        Set(QString::fromLatin1(bytes));
    }
}

QByteArray IniFile::Impl::Bytes() const
{
    switch (encoding) {
    case Encoding::Cp932: return units.toLatin1();
    case Encoding::Utf8: return kUtf8Bom + units.toLatin1();
    default: break;
    }
    QByteArray out(2 + units.size() * 2, Qt::Uninitialized);
    char* p = out.data();
    const bool le = encoding == Encoding::Utf16LE;
    *p++ = le ? char(0xFF) : char(0xFE);
    *p++ = le ? char(0xFE) : char(0xFF);
    for (QChar c : units) {
        const char16_t u = c.unicode();
        *p++ = char(le ? u & 0xFF : u >> 8);
        *p++ = char(le ? u >> 8 : u & 0xFF);
    }
    return out + tail;
}

bool IniFile::Impl::Refresh(const QString& path, QString* why)
{
    if (pending)
        return true; // held writes: the copy is the newer one
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && loaded && exists && st.st_dev == dev && st.st_ino == ino
        && st.st_size == size && st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec
        && st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec)
        return true;

    loaded = false;
    exists = false;
    Load(QByteArray());
    FileRead file;
    if (!ReadFileWhole(path, &file)) {
        if (file.missing)
            return true;
        exists = true;
        *why = file.why;
        return false;
    }
    exists = true;
    Load(file.bytes);
    dev = file.info.st_dev;
    ino = file.info.st_ino;
    size = file.info.st_size;
    mtime = file.info.st_mtim;
    ctime = file.info.st_ctim;
    // Only a copy whose size matches what was read may be trusted later.
    loaded = file.bytes.size() == file.info.st_size;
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
    // A value read so can always be written back.
    bool cut = false;
    return Decode(d_->encoding, ValueUnits(d_->units, d_->lines[size_t(at.key)], &cut));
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

    const Encoding enc = d_->encoding;
    const std::vector<Line>& lines = d_->lines;
    const QString& old = d_->units;
    const Place at = Find(lines, sec, k);

    // The text the key already holds: its line stays as it is.
    bool unchanged = false;
    if (at.key >= 0) {
        bool cut = false;
        const QString held = ValueUnits(old, lines[size_t(at.key)], &cut);
        unchanged = !cut && Decode(enc, held) == value;
    }

    if (!unchanged) {
        QString bad;
        auto encode = [&](const QString& text, const QString& what) {
            const QString units = Encode(enc, text, &bad);
            if (!bad.isEmpty())
                throw EIniEncodingError(
                    QStringLiteral("The %1 \"%2\" cannot be saved: the settings file \"%3\" is %4 text, which cannot "
                                   "hold the character \"%5\". The file keeps its old value.")
                        .arg(what, text, path_, EncodingName(enc), bad));
            return units;
        };
        const QString encodedValue = encode(value, QStringLiteral("value of %1").arg(k));
        const QString crlf = QStringLiteral("\r\n");
        QString out;
        out.reserve(old.size() + encodedValue.size() + k.size() * 2 + sec.size() * 2 + 8);
        if (at.key >= 0) {
            // Replace the line in place; the key keeps its spelling and the line its end.
            const Line& l = lines[size_t(at.key)];
            out += QStringView(old).left(l.start);
            out += QStringView(old).mid(l.nameStart, l.nameLen);
            out += u'=';
            out += encodedValue;
            out += QStringView(old).mid(l.start + l.len);
        } else if (at.section >= 0) {
            // After the section's last key, before any blank lines or comments that follow it.
            const QString name = encode(k, QStringLiteral("key name"));
            const Line& l = lines[size_t(at.lastKey)];
            const qsizetype cutAt = l.start + l.len + l.endLen;
            out += QStringView(old).left(cutAt);
            if (l.endLen == 0)
                out += crlf;
            out += name + u'=' + encodedValue + crlf;
            out += QStringView(old).mid(cutAt);
        } else {
            const QString name = encode(k, QStringLiteral("key name"));
            const QString secName = encode(sec, QStringLiteral("section name"));
            out += old;
            if (!old.isEmpty() && old.back() != u'\r' && old.back() != u'\n')
                out += crlf;
            out += u'[' + secName + u']' + crlf + name + u'=' + encodedValue + crlf;
        }
        d_->Set(out);
    }

    // A write of the same text still goes to the file, as the profile functions do:
    // a read-only file refuses it.
    if (d_->holding) {
        d_->pending = true;
        return;
    }
    Replace(d_->Bytes());
}

void IniFile::Replace(const QByteArray& bytes)
{
    QString why;
    // Read back lazily: the next call sees the new file through its changed identity.
    d_->loaded = false;
    // A program path that could not be found gives no file name, or only the extension.
    const QString name = QFileInfo(path_).fileName();
    if (name.isEmpty() || name.compare(QLatin1String(".ini"), Qt::CaseInsensitive) == 0)
        throw EIniFileError(QStringLiteral("Cannot write settings file \"%1\". No file name").arg(path_));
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
    Replace(d_->Bytes());
}

void IniFile::WriteInteger(const QString& section, const QString& key, int32_t value)
{
    WriteString(section, key, QString::number(value));
}

} // namespace plat
