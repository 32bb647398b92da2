// termios2 lets the kernel take any rate in c_ospeed (BOTHER), so 56000 and 76800
// work where the driver can do them; the rates with a B-constant use that constant.
#include "serial_line.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <cerrno>
#include <cstdlib>

namespace plat::detail {

namespace {

// Repeats the ioctl when a signal interrupts it; any other error ends the loop with false.
bool Get(int fd, termios2& t)
{
    for (;;) {
        if (ioctl(fd, TCGETS2, &t) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool Set(int fd, const termios2& t)
{
    for (;;) {
        if (ioctl(fd, TCSETS2, &t) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Rates without a case here yield BOTHER, which tells the kernel to take the number in c_ospeed:
// 57600 gives B57600, 56000 gives BOTHER.
unsigned BaudConstant(int baud)
{
    switch (baud) {
    case 50: return B50;         case 75: return B75;         case 110: return B110;
    case 134: return B134;       case 150: return B150;       case 200: return B200;
    case 300: return B300;       case 600: return B600;       case 1200: return B1200;
    case 1800: return B1800;     case 2400: return B2400;     case 4800: return B4800;
    case 9600: return B9600;     case 19200: return B19200;   case 38400: return B38400;
    case 57600: return B57600;   case 115200: return B115200; case 230400: return B230400;
    case 460800: return B460800; case 500000: return B500000; case 576000: return B576000;
    case 921600: return B921600; case 1000000: return B1000000;
    default: return BOTHER;
    }
}

} // namespace

bool MakeRaw(int fd)
{
    termios2 t;
    if (!Get(fd, t)) return false;
    // With IXON left on, received bytes 0x11 and 0x13 would be swallowed as flow control, and with
    // ICRNL a received 0x0D would become 0x0A, which corrupts binary data.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF
                   | IXANY | INPCK | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~CRTSCTS;
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return Set(fd, t);
}

// cflag and speed change only after the range check, so a false return leaves both as they came
// in. Example: 56000 baud, 7 data bits, even parity and 1 stop bit give BOTHER, CS7 and PARENB,
// with speed 56000.
bool EncodeLine(const LineSettings& s, unsigned& cflag, unsigned& speed)
{
    if (s.baudRate <= 0 || s.byteSize < 5 || s.byteSize > 8 || (s.stopBits != 1 && s.stopBits != 2))
        return false;
    // Input speed follows the output speed (input field B0).
    cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    cflag |= BaudConstant(s.baudRate);
    speed = unsigned(s.baudRate);

    static const unsigned sizes[] = {CS5, CS6, CS7, CS8};
    cflag = (cflag & ~CSIZE) | sizes[s.byteSize - 5];
    // CMSPAR must go too: left over from earlier settings, it would turn odd into mark parity and
    // even into space parity.
    cflag &= ~(PARENB | PARODD | CMSPAR);
    if (s.parity == Parity::Odd) cflag |= PARENB | PARODD;
    else if (s.parity == Parity::Even) cflag |= PARENB;
    if (s.stopBits == 2) cflag |= CSTOPB;
    else cflag &= ~CSTOPB;
    return true;
}

LineSettings DecodeLine(unsigned cflag, unsigned speed)
{
    LineSettings s;
    s.baudRate = int(speed);
    switch (cflag & CSIZE) {
    case CS5: s.byteSize = 5; break;
    case CS6: s.byteSize = 6; break;
    case CS7: s.byteSize = 7; break;
    default: s.byteSize = 8; break;
    }
    if (!(cflag & PARENB)) s.parity = Parity::None;
    else s.parity = (cflag & PARODD) ? Parity::Odd : Parity::Even;
    s.stopBits = (cflag & CSTOPB) ? 2 : 1;
    return s;
}

bool ReadLine(int fd, LineSettings& s)
{
    termios2 t;
    if (!Get(fd, t)) return false;
    s = DecodeLine(t.c_cflag, t.c_ospeed);
    return true;
}

// Starts from the current settings and replaces just the frame format and speed, so the flags set
// by MakeRaw survive. A false from the final comparison undoes nothing: the port keeps what the
// driver made of the request.
bool WriteLine(int fd, const LineSettings& s)
{
    termios2 t;
    if (!Get(fd, t)) return false;
    unsigned cflag = t.c_cflag, speed = 0;
    if (!EncodeLine(s, cflag, speed)) return false;
    t.c_cflag = cflag;
    t.c_ospeed = t.c_ispeed = speed;
    if (!Set(fd, t)) return false;

    // Drivers keep what they cannot do without failing the call (a pty, for one,
    // keeps 8 data bits and no parity): compare.
    LineSettings now;
    if (!ReadLine(fd, now)) return false;
    // A driver may report the rate it really reaches, hence the tolerance. For 9600 a difference
    // of 192 passes (192 * 50 = 9600) and 193 fails (9650).
    long diff = std::labs(long(now.baudRate) - long(s.baudRate));
    return diff * 50 <= long(s.baudRate)           // within 2 %
        && now.byteSize == s.byteSize && now.parity == s.parity && now.stopBits == s.stopBits;
}

} // namespace plat::detail
