// The module frames the benchmarks send, how they are written, and how their monitor
// lines are read back.
#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>

// Frame k: even k a key frame (19 bytes), odd k a parameter reply (44 bytes). The
// first three parameter bytes carry k, so every line names its frame.
QByteArray FrameFor(int k);

// The bytes of a hex line (" 0Fh 5Ah ..."); false when it is not one.
bool ParseHexLine(const QString& line, QByteArray& out);

// The number a frame's bytes carry, or -1 when they are no such frame.
int FrameNumber(const QByteArray& bytes);

// The number of a key frame's hex line (19 bytes), or -1 when the line is none. Cheap:
// only the number's digits are read.
int KeyFrameNumber(const QString& line);

// Writes all bytes to a descriptor (waiting while it is full); false on an error.
bool WriteAll(int fd, const char* p, size_t n);
