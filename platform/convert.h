// Number conversion with the rules of the Windows form library:
// optional leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "0x", "0X", "x", "X" or "$". Nothing may follow (not even a blank).
// Decimal values must fit a signed 32-bit integer; hexadecimal values may be up to
// FFFFFFFF and wrap into the signed range (so "$FFFFFFFF" is -1).
#pragma once
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace plat {

// Base of the layer's own errors, shown in the application's exception box.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    QString message() const { return msg_; }
private:
    QString msg_;
};

// The conversion error: "'<text>' は整数ではありません".
class EConvertError : public Error {
public:
    explicit EConvertError(const QString& text);
};

bool TryStrToInt(const QString& text, int32_t& value);
int32_t StrToInt(const QString& text);                    // throws EConvertError
int32_t StrToIntDef(const QString& text, int32_t def);

} // namespace plat
