/*
 * Parses text into 32-bit integers, decimal or hexadecimal. TryStrToInt does the scanning;
 * StrToInt turns its failure into an EConvertError, StrToIntDef into the caller's default.
 */
#include "convert.h"

namespace plat {

Error::Error(const QString& message)
    : std::runtime_error(message.toStdString()), msg_(message)
{
}

EConvertError::EConvertError(const QString& text)
    : Error(QStringLiteral("'%1' は整数ではありません").arg(text))
{
}

namespace {

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

} // namespace

// Writes value only on success. Leading spaces are skipped, but a trailing one fails as a
// non-digit.
bool TryStrToInt(const QString& text, int32_t& value)
{
    const int n = text.size();
    int i = 0;
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;

    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }

    bool hex = false;
    // "$1F", "x1F" and "0x1F" all give 31; a lone "0" falls through to decimal.
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
               && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }

    if (i >= n)
        return false;   // no digits at all

    if (hex) {
        // Accumulate unsigned; anything above FFFFFFFF fails, the rest wraps.
        uint32_t u = 0;
        for (; i < n; ++i) {
            const int d = HexDigit(text[i]);
            // A larger u already fills its top four bits, which the shift would lose. Leading
            // zeros are harmless.
            if (d < 0 || u > 0x0FFFFFFFu)
                return false;
            u = (u << 4) | uint32_t(d);
        }
        if (negative)
            u = 0u - u;
        // "$FFFFFFFF" gives -1, and so does "-$1".
        value = int32_t(u);
        return true;
    }

    // Decimal: the magnitude may reach 2^31 only for a negative value.
    const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    uint32_t u = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < '0' || c > '9')
            return false;
        const uint32_t d = c - '0';
        // Tested before multiplying, so u never overflows. With u = 214748364 and d = 8, the
        // positive bound is 214748363 and fails; the negative one is 214748364 and passes.
        if (u > (limit - d) / 10)
            return false;
        u = u * 10 + d;
    }
    // Negated while unsigned, because 2147483648 has no positive int32_t form.
    value = negative ? int32_t(0u - u) : int32_t(u);
    return true;
}

int32_t StrToInt(const QString& text)
{
    int32_t v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(text);
    return v;
}

int32_t StrToIntDef(const QString& text, int32_t def)
{
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : def;
}

} // namespace plat
