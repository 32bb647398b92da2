// TfrmRem::HexTextToBytes on any text: the input read as code page 932 and as UTF-8,
// into buffers of several sizes, each followed by a guard region.
#include "fuzz_support.h"

#include "D_Main.h"
#include "D_Rem.h"
#include "convert.h"
#include "cp932.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;
const int kSizes[] = {0, 1, 4, 5, 64, 255};

struct Result {
    bool convertError = false;
    int count = 0;
    std::vector<uint8_t> stored; // the bytes within outSize
};

// Any exception other than the conversion error escapes and ends the run.
Result Run(const QString& text, int outSize)
{
    std::vector<uint8_t> buf(size_t(outSize + kGuard), kGuardByte);
    Result r;
    try {
        r.count = frmRem->HexTextToBytes(text, buf.data(), outSize);
    } catch (const plat::EConvertError&) {
        r.convertError = true;
    }
    if (std::any_of(buf.begin() + outSize, buf.end(), [](uint8_t b) { return b != kGuardByte; }))
        fuzz::Fail("written past outSize");
    if (!r.convertError) {
        if (r.count < 0) fuzz::Fail("a negative count");
        r.stored.assign(buf.begin(), buf.begin() + std::min(r.count, outSize));
    }
    return r;
}

// Every buffer size sees the same groups: the same error or the same count, and each
// buffer holds the first bytes of the largest one.
void Check(const QString& text)
{
    const Result widest = Run(text, kSizes[std::size(kSizes) - 1]);
    for (int outSize : kSizes) {
        const Result r = Run(text, outSize);
        if (r.convertError != widest.convertError) fuzz::Fail("the conversion error depends on outSize");
        if (r.convertError) continue;
        if (r.count != widest.count) fuzz::Fail("the count depends on outSize");
        if (!std::equal(r.stored.begin(), r.stored.end(), widest.stored.begin()))
            fuzz::Fail("the bytes depend on outSize");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartTerminal(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Check(plat::FromCp932(bytes));
    Check(QString::fromUtf8(bytes));
    return 0;
}
