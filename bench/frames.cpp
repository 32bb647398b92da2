/*
 * Builds numbered frames and recovers the number from their bytes or from their hex line in the
 * monitor. FrameNumber rebuilds the whole frame to check it, while KeyFrameNumber looks only at
 * the length, the first four bytes and the number, for use on busy paths. WriteAll sends the bytes
 * to a descriptor that may be non-blocking.
 */
#include "frames.h"

#include <cerrno>
#include <initializer_list>

#include <poll.h>
#include <unistd.h>

namespace {

QByteArray Bytes(std::initializer_list<int> v)
{
    QByteArray out;
    for (int b : v) out.append(char(uint8_t(b)));
    return out;
}

// Sync, Len, MsgID, Seq, DstID, SrcID, Parameter.
QByteArray Frame(uint8_t msgId, const QByteArray& param, uint8_t seq)
{
    return Bytes({0x0F, 0x5A, uint8_t(13 + param.size()), msgId, seq}) + Bytes({0x12, 0x34, 0x56, 0x78}) +
           Bytes({0x83, 0x41, 0x00, 0x07}) + param;
}

// Takes capital digits only; a small letter gives -1, which makes its line invalid.
int HexDigit(ushort c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray FrameFor(int k)
{
    // High byte first: k = 70000 gives 01 11 70. Numbers from 2^24 up would wrap, and the frame's
    // sequence byte keeps only the low 8 bits.
    QByteArray param = Bytes({(k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF});
    if (k % 2 == 0) {
        param += Bytes({0x00, 0x05, 0xFA});
        return Frame(0x13, param, uint8_t(k));
    }
    for (int i = 3; i < 31; ++i) param.append(char(uint8_t(0x20 + i)));
    param[19] = char(0x12); // SysID and ProID of the reply
    param[20] = char(0x34);
    param[21] = char(0x83);
    param[22] = char(0x41);
    return Frame(0x00, param, uint8_t(k));
}

bool ParseHexLine(const QString& line, QByteArray& out)
{
    out.clear();
    if (line.size() % 4 != 0) return false;
    for (int i = 0; i < line.size(); i += 4) {
        const int hi = HexDigit(line[i + 1].unicode()), lo = HexDigit(line[i + 2].unicode());
        if (line[i] != QLatin1Char(' ') || line[i + 3] != QLatin1Char('h') || hi < 0 || lo < 0) return false;
        out.append(char(hi * 16 + lo));
    }
    return true;
}

int FrameNumber(const QByteArray& bytes)
{
    if (bytes.size() < 16) return -1;
    const int k = (uint8_t(bytes[13]) << 16) | (uint8_t(bytes[14]) << 8) | uint8_t(bytes[15]);
    return bytes == FrameFor(k) ? k : -1;
}

int KeyFrameNumber(const QString& line)
{
    if (line.size() != 19 * 4 || !line.startsWith(QLatin1String(" 0Fh 5Ah 13h 13h"))) return -1;
    int k = 0;
    // Each byte takes four characters, so byte 13, the first of the number, has its digits at 53
    // and 54.
    for (int b = 13; b < 16; ++b) {
        const int hi = HexDigit(line[4 * b + 1].unicode()), lo = HexDigit(line[4 * b + 2].unicode());
        if (hi < 0 || lo < 0) return -1;
        k = k * 256 + hi * 16 + lo;
    }
    return k;
}

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return false;
        // The descriptor is full: wait up to ten seconds for room. A timeout returns false, and
        // part of the data may already be written.
        pollfd pf{fd, POLLOUT, 0};
        if (::poll(&pf, 1, 10000) <= 0) return false;
    }
    return true;
}
