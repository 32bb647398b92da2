// Shared set-up of the fuzz targets: a temporary program folder, an empty port map,
// a presenter that never blocks, and the terminal as the program creates it.
#pragma once
#include <QByteArray>
#include <QString>

namespace fuzz {

// Stops the run with a message; libFuzzer reports the input that got here.
[[noreturn]] void Fail(const char* what);

// Points the program's path into a fresh folder (settings file absent) and the port
// map at an empty one, so no real port is ever opened. Returns the program path.
QString MakeProgramFolder();

// A QApplication on the offscreen platform and the terminal's three forms, created
// as the program creates them.
void StartTerminal(int* argc, char*** argv);

// Writes bytes to path (truncating); false on failure.
bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

} // namespace fuzz
