// The install menu's command-line splitter on any text (read as UTF-8 and as code
// page 932). Words quoted back by the same rules must split into the same words.
#include "cp932.h"
#include "process.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// One word quoted so that the splitter gives it back: backslashes are doubled only
// where a quote follows them.
QString Quote(const QString& word)
{
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (QChar c : word) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            out += QString(backslashes * 2 + 1, u'\\');
            out += c;
        } else {
            out += QString(backslashes, u'\\');
            out += c;
        }
        backslashes = 0;
    }
    out += QString(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void Check(const QString& line)
{
    const QStringList words = plat::SplitCommandLine(line);
    // Without quotes, blanks and tabs alone separate the words.
    if (!line.contains(u'"')) {
        QString blanks = line;
        blanks.replace(u'\t', u' ');
        if (words != blanks.split(u' ', Qt::SkipEmptyParts)) Fail("a line without quotes splits otherwise");
    }
    QStringList quoted;
    for (const QString& w : words) quoted << Quote(w);
    if (plat::SplitCommandLine(quoted.join(u' ')) != words) Fail("the quoted words split differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Check(QString::fromUtf8(bytes));
    Check(plat::FromCp932(bytes));
    return 0;
}
