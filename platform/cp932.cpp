#include "cp932.h"
#include "atomicfile.h"
#include "convert.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace plat {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
const char* const kUtf16 = "UTF-16LE";
#else
const char* const kUtf16 = "UTF-16BE";
#endif

// glibc's "CP932" is the Windows table; "SHIFT_JIS" differs on 0x5C, 0x7E and
// several symbols. One descriptor per thread and direction, as a descriptor
// carries state and must not be shared.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    iconv_t get() const
    {
        if (cd_ == iconv_t(-1))
            throw Error(QStringLiteral("The CP932 text conversion is not available on this system"));
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

iconv_t Encoder()
{
    thread_local Converter c("CP932", kUtf16);
    return c.get();
}

iconv_t Decoder()
{
    thread_local Converter c(kUtf16, "CP932");
    return c.get();
}

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

QByteArray ToCp932(const QString& text)
{
    if (text.isEmpty())
        return QByteArray();
    iconv_t cd = Encoder();

    const char16_t* const units = reinterpret_cast<const char16_t*>(text.utf16());
    const size_t count = size_t(text.size());
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units));
    size_t inLeft = count * 2;

    // Every unit gives at most two bytes.
    QByteArray out(qsizetype(count * 2 + 8), Qt::Uninitialized);
    char* op = out.data();
    size_t outLeft = size_t(out.size());

    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &op, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < 1) {
            const qsizetype used = op - out.data();
            out.resize(out.size() * 2);
            op = out.data() + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        // No CP932 form (or a broken surrogate): one '?' for the character.
        *op++ = '?';
        --outLeft;
        const size_t at = count - inLeft / 2;
        size_t skip = 1;
        if (IsHighSurrogate(units[at]) && at + 1 < count && IsLowSurrogate(units[at + 1]))
            skip = 2;
        skip = qMin(skip * 2, inLeft);
        in += skip;
        inLeft -= skip;
    }
    out.resize(op - out.data());
    return out;
}

QString FromCp932(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    iconv_t cd = Decoder();

    const unsigned char* const data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t count = size_t(bytes.size());
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = count;

    // Every byte gives at most one unit.
    QString out(qsizetype(count + 4), Qt::Uninitialized);
    char* op = reinterpret_cast<char*>(out.data());
    size_t outLeft = size_t(out.size()) * 2;

    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &op, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < 2) {
            const qsizetype used = (op - reinterpret_cast<char*>(out.data())) / 2;
            out.resize(out.size() * 2);
            op = reinterpret_cast<char*>(out.data()) + used * 2;
            outLeft = size_t(out.size() - used) * 2;
            continue;
        }
        // An invalid or incomplete sequence: U+FFFD for it, then go on.
        // A lead byte with a proper trail byte is one unknown character;
        // otherwise only the bad byte goes, so a line end after it survives.
        const char16_t replacement = 0xFFFD;
        std::memcpy(op, &replacement, 2);
        op += 2;
        outLeft -= 2;
        const size_t at = count - inLeft;
        size_t skip = 1;
        if (IsLeadByte(data[at]) && at + 1 < count && IsTrailByte(data[at + 1]))
            skip = 2;
        in += skip;
        inLeft -= skip;
    }
    out.resize((op - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}

QStringList LoadLinesCp932(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));

    // Neither CR nor LF can be part of a double-byte character, so splitting
    // the decoded text is the same as splitting the bytes.
    const QString text = FromCp932(bytes);
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

void SaveLinesCp932(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += ToCp932(line);
        bytes += "\r\n";
    }
    QString why;
    if (!WriteFileAtomic(path, bytes, &why))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, why));
}

} // namespace plat
