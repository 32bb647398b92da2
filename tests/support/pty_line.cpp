// PtyModule::line and exclusive: kernel termios2, kept apart from <termios.h>.
#include "pty_module.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

PtyLine PtyModule::line() const
{
    PtyLine l;
    termios2 t;
    // On the master the termios requests reach the slave's settings.
    const int fd = slave_ >= 0 ? slave_ : master_;
    // On failure the result keeps its defaults, with ok still false.
    if (fd < 0 || ioctl(fd, TCGETS2, &t) != 0) return l;
    l.ok = true;
    // termios2 holds the speed as a plain number, so a rate without a B constant can be read back
    // too.
    l.baud = int(t.c_ospeed);
    switch (t.c_cflag & CSIZE) {
    case CS5: l.dataBits = 5; break;
    case CS6: l.dataBits = 6; break;
    case CS7: l.dataBits = 7; break;
    default: l.dataBits = 8; break;
    }
    // PARODD counts only together with PARENB: with PARENB clear the answer is 'N' whatever PARODD
    // holds.
    l.parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    l.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    l.crtscts = t.c_cflag & CRTSCTS;
    l.ixon = t.c_iflag & IXON;
    l.ixoff = t.c_iflag & IXOFF;
    l.clocal = t.c_cflag & CLOCAL;
    l.cread = t.c_cflag & CREAD;
    l.raw = !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST);
    return l;
}

bool PtyModule::exclusive() const
{
    int on = 0;
    return slave_ >= 0 && ioctl(slave_, TIOCGEXCL, &on) == 0 && on != 0;
}
