// Saves the terminal's settings over and over, switching between the two value sets,
// until it is killed. Argument: the program path whose ".ini" is the settings file.
#include "saved_values.h"

#include "app.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program path>\n", argv[0]);
        return 2;
    }
    plat::SetExeNameHook(QString::fromLocal8Bit(argv[1]));
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (unsigned i = 1;; ++i) {
        SetSavedValues(int(i % 2));
        SaveSettings();
    }
}
