/*
 * Converts between QString and code page 932 through iconv, and loads and saves lists of lines in
 * that encoding. Decoding looks bytes up in a table that is filled from iconv on first use;
 * encoding runs iconv over the text and steps in wherever it stops. An exact flag selects between
 * replacement characters and escapes that carry the raw bytes, and the line files use the exact
 * mode in both directions. Each thread has its own descriptors, while the finished table is
 * constant and shared.
 */
#include "cp932.h"
#include "atomicfile.h"
#include "convert.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace plat {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The byte order is named because plain "UTF-16" may add a byte order mark, and DecodeOne accepts
// exactly one unit of output.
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
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    iconv_t get() const
    {
        // A failed iconv_open is reported here, on use. The thread keeps the failed Converter, so
        // every later call on it throws again.
        if (cd_ == iconv_t(-1))
            throw Error(QStringLiteral("The CP932 text conversion is not available on this system"));
        // Puts the descriptor back in its initial state, so a conversion that stopped on an error
        // cannot affect the next one.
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
// Closes the gap between the two lead ranges: 0x81..0x9F give rows 0..30 and 0xE0..0xFC give
// 31..59, hence the 60 rows in Table. Valid for lead bytes only.
int LeadIndex(unsigned char b) { return b <= 0x9F ? b - 0x81 : b - 0xE0 + 31; }

// The single bytes the Windows table has and glibc's lacks.
char16_t WindowsExtra(unsigned char b)
{
    switch (b) {
    case 0x80: return 0x0080;
    case 0xA0: return 0xF8F0;
    case 0xFD: return 0xF8F1;
    case 0xFE: return 0xF8F2;
    case 0xFF: return 0xF8F3;
    // 0 can mean "not an extra" because none of the extras maps to U+0000.
    default: return 0;
    }
}

int WindowsExtraByte(char16_t u)
{
    if (u == 0x0080) return 0x80;
    if (u == 0xF8F0) return 0xA0;
    // U+F8F2, for example, gives 0xFD + 1 = 0xFE.
    if (u >= 0xF8F1 && u <= 0xF8F3) return 0xFD + (u - 0xF8F1);
    return -1;
}

// The decoding table, built once from the converter: every single byte, and every
// lead/trail pair with its character (0: unassigned) and whether the character
// encodes back to the same two bytes.
struct Table {
    char16_t single[256];
    char16_t pair[60][256];
    bool canonical[60][256];

    Table()
    {
        std::memset(pair, 0, sizeof pair);
        std::memset(canonical, 0, sizeof canonical);
        for (int b = 0; b < 256; ++b) {
            const char16_t extra = WindowsExtra(uint8_t(b));
            // ASCII maps to itself without asking iconv. Lead bytes stay U+FFFD here, and
            // 0xA1..0xDF do so until the next loop fills them.
            single[b] = b < 0x80 ? char16_t(b) : extra ? extra : char16_t(0xFFFD);
        }
        for (int b = 0xA1; b <= 0xDF; ++b)
            single[b] = DecodeOne(QByteArray(1, char(b)));
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(uint8_t(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrailByte(uint8_t(trail)))
                    continue;
                const char raw[2] = {char(lead), char(trail)};
                const QByteArray two(raw, 2);
                const char16_t c = DecodeOne(two);
                if (c == 0xFFFD)
                    continue;
                pair[LeadIndex(uint8_t(lead))][trail] = c;
                // Two byte pairs can decode to the same character, but encoding picks one of them.
                // The other is marked false, and exact decoding must escape it to keep its bytes.
                canonical[LeadIndex(uint8_t(lead))][trail] = EncodeOne(c) == two;
            }
        }
    }

    // Gives U+FFFD unless iconv consumes all the input and writes exactly one UTF-16 unit, so a
    // partial or longer result never enters the table.
    static char16_t DecodeOne(const QByteArray& bytes)
    {
        iconv_t cd = Decoder();
        char16_t out[4];
        char* in = const_cast<char*>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char* op = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        if (iconv(cd, &in, &inLeft, &op, &outLeft) == size_t(-1) || inLeft != 0
            || op != reinterpret_cast<char*>(out) + 2)
            return 0xFFFD;
        return out[0];
    }

    // A character iconv refuses gives an empty array, which never equals a two-byte pair.
    static QByteArray EncodeOne(char16_t c)
    {
        iconv_t cd = Encoder();
        char buf[8];
        char* in = reinterpret_cast<char*>(&c);
        size_t inLeft = 2;
        char* op = buf;
        size_t outLeft = sizeof buf;
        if (iconv(cd, &in, &inLeft, &op, &outLeft) == size_t(-1))
            return QByteArray();
        return QByteArray(buf, op - buf);
    }
};

const Table& Tables()
{
    // Initialised once even when several threads arrive together. If the constructor throws, the
    // next call tries again.
    static const Table table;
    return table;
}

void AppendEscape(QString& out, unsigned char b)
{
    // The code point lies above U+FFFF, so an escape is always a surrogate pair: byte 0x81 becomes
    // U+10FF81, stored as DBFF DF81.
    const char32_t cp = kCp932Escape + b;
    out.append(QChar(QChar::highSurrogate(cp)));
    out.append(QChar(QChar::lowSurrogate(cp)));
}

QString Decode(const QByteArray& bytes, bool exact)
{
    const Table& t = Tables();
    const unsigned char* const data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = data[i];
        if (!IsLeadByte(b)) {
            if (exact && b >= 0x80 && t.single[b] == 0xFFFD)
                AppendEscape(out, b);
            else
                out.append(QChar(t.single[b]));
            ++i;
            continue;
        }
        if (i + 1 < n && IsTrailByte(data[i + 1])) {
            // A lead byte with a proper trail byte is one character, known or not.
            const unsigned char trail = data[i + 1];
            const char16_t c = t.pair[LeadIndex(b)][trail];
            // Plain decoding accepts duplicate codes; exact decoding takes only pairs that encode
            // back to themselves.
            if (c && (!exact || t.canonical[LeadIndex(b)][trail])) {
                out.append(QChar(c));
            } else if (exact) {
                // One escape per byte, so Encode can restore each on its own.
                AppendEscape(out, b);
                AppendEscape(out, trail);
            } else {
                out.append(QChar(0xFFFD));
            }
            i += 2;
            continue;
        }
        // Otherwise only the lead byte goes, so a line end after it survives.
        if (exact)
            AppendEscape(out, b);
        else
            out.append(QChar(0xFFFD));
        // With 81 0A, only 81 is replaced or escaped, and the next pass reads 0A as a line feed.
        ++i;
    }
    return out;
}

// Characters without a form become '?'; the first one goes to *firstBad.
QByteArray Encode(const QString& text, bool exact, QString* firstBad)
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
        // On failure iconv leaves in, op and both counts at the point it reached, so the loop
        // handles one character by hand and resumes from there.
        if (iconv(cd, &in, &inLeft, &op, &outLeft) != size_t(-1))
            break;
        // Also covers a full buffer when iconv stopped for another reason, since the code below
        // writes one byte. The resize may move the data, so op is rebuilt from its offset.
        if (errno == E2BIG || outLeft < 1) {
            const qsizetype used = op - out.data();
            out.resize(out.size() * 2);
            op = out.data() + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        // inLeft counts bytes: with 5 units and 4 bytes left, the refused one is at index 3.
        const size_t at = count - inLeft / 2;
        const bool paired = IsHighSurrogate(units[at]) && at + 1 < count && IsLowSurrogate(units[at + 1]);
        const char32_t cp = paired ? QChar::surrogateToUcs4(units[at], units[at + 1]) : units[at];
        const int extra = paired ? -1 : WindowsExtraByte(units[at]);
        // The extras are honoured in both modes, escapes only in exact mode; elsewhere an escape
        // counts as a character without a form.
        if (extra >= 0) {
            *op++ = char(extra);
        } else if (exact && paired && cp >= kCp932Escape && cp <= kCp932Escape + 0xFF) {
            *op++ = char(cp - kCp932Escape);
        } else {
            // No CP932 form (or a broken surrogate): one '?' for the character.
            if (firstBad && firstBad->isEmpty())
                *firstBad = text.mid(qsizetype(at), paired ? 2 : 1);
            *op++ = '?';
        }
        // Each branch above wrote exactly one byte.
        --outLeft;
        const size_t skip = qMin(size_t(paired ? 4 : 2), inLeft);
        in += skip;
        inLeft -= skip;
    }
    out.resize(op - out.data());
    return out;
}

} // namespace

QByteArray ToCp932(const QString& text) { return Encode(text, false, nullptr); }
QString FromCp932(const QByteArray& bytes) { return Decode(bytes, false); }
QByteArray ToCp932Exact(const QString& text) { return Encode(text, true, nullptr); }
QString FromCp932Exact(const QByteArray& bytes) { return Decode(bytes, true); }

QString FirstCharWithoutCp932Form(const QString& text)
{
    QString bad;
    // The encoded bytes are dropped. Encode fills bad only while it is empty, so later characters
    // do not overwrite the first.
    Encode(text, false, &bad);
    return bad;
}

QStringList LoadLinesCp932(const QString& path)
{
    FileRead file;
    if (!ReadFileWhole(path, &file))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.why));

    // Neither CR nor LF can be part of a double-byte character or of an escape, so
    // splitting the decoded text is the same as splitting the bytes.
    const QString text = FromCp932Exact(file.bytes);
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // Blank lines are kept: "a\r\n\r\nb" gives "a", "" and "b".
        lines.append(text.mid(start, i - start));
        // Skips the LF of a CR LF pair, which would otherwise add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Keeps a last line that has no line end. After a final line end start equals n, so no empty
    // item is added.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

void SaveLinesCp932(const QString& path, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += ToCp932Exact(line);
        // Every line gets this ending, whatever the loaded file used, including a last line that
        // had none. An empty list gives an empty file.
        bytes += "\r\n";
    }
    QString why;
    // Writing starts only after all lines are encoded, so an Error thrown during conversion leaves
    // the file untouched.
    if (!WriteFileAtomic(path, bytes, &why))
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, why));
}

} // namespace plat
