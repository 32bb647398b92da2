// Line settings through the kernel's termios2 interface. Kept apart from serial.cpp
// because <asm/termbits.h> cannot share a translation unit with <termios.h>.
#pragma once
#include "serial.h"

namespace plat::detail {

// Raw mode (no echo, no line editing, no character translation), receiver on,
// modem-status lines ignored, no hardware or software flow control; VMIN 1, VTIME 0,
// so a non-blocking read with nothing waiting fails with EAGAIN and a read of 0
// means hang-up. The speed and the frame format stay as they are.
bool MakeRaw(int fd);

bool ReadLine(int fd, LineSettings& s);
// The termios2 coding of a line: frame format in c_cflag (its other bits kept) and
// the speed; false for values no tty can take.
bool EncodeLine(const LineSettings& s, unsigned& cflag, unsigned& speed);
LineSettings DecodeLine(unsigned cflag, unsigned speed);
// Applies s and reads it back; false when the ioctl fails or the driver kept other values.
bool WriteLine(int fd, const LineSettings& s);

} // namespace plat::detail
