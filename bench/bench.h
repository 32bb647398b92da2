// The terminal's benchmarks: what each one measured, for one receive design.
#pragma once
#include <QString>
#include <vector>

// The receive designs compared: the idle wait between two callbacks as shipped, and
// asking for the next callback at once.
struct Design {
    const char* name;
    int idleWaitMs;
};
extern const Design kDesigns[2];

struct ThroughputResult {
    bool ok = false;
    int frames = 0;
    long long bytes = 0;
    double seconds = 0;        // first byte written to the last frame's line in the monitor
    double cpuSeconds = 0;     // the terminal's threads (writer and observer left out)
    int notOwnLine = 0;        // frames that did not arrive as a line of their own
    int badLines = 0;          // monitor lines that are no frame
};

struct LatencyResult {
    bool ok = false;
    int frames = 0;
    int lost = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

struct ProcessResult {
    bool ok = false;
    QString error;
    std::vector<double> startupSeconds; // process start to the main window mapped, one per start
    long rssKiB = 0;                    // VmRSS one second after the window appeared
    double idleCpuSeconds = 0;          // over idleSeconds with the port open and silent
    double idleSeconds = 0;
    bool portOpen = false;              // the pty was among the process's descriptors
};

struct LineRateResult {
    bool ok = false;
    QString error;
    double seconds = 0;       // the module's writing
    double cpuSeconds = 0;    // the program's, meanwhile
    int framesSent = 0;
    int framesTaken = 0;      // frames the monitor was given, each once and in order
    int lost = 0;
    int paints = 0;           // monitor paints seen
    int unpainted = 0;        // frames that no paint showed (a frame numbered beyond them ended it)
    double medianMs = 0, p99Ms = 0, maxMs = 0; // the frame's write to the monitor painted with it
    long rssKiB = 0;          // after the run
};

struct HeldLineResult {
    bool ok = false;
    double loadSeconds = 0;    // the long line into the monitor, shown
    double emptyMsPerLine = 0; // processor time of a received line, shown, in an empty monitor
    double heldMsPerLine = 0;  // the same with the long line held
};

// In this process, offscreen: the terminal's forms on a pty module.
ThroughputResult RunThroughput(const Design& d, int frames);
LatencyResult RunLatency(const Design& d, int frames, int perSecond);
// The monitor alone: lines at the line rate into an empty monitor, then into one that
// holds one line of chars characters.
HeldLineResult RunHeldLine(qint64 chars, int lines);

// The program started as a process under the X display of $DISPLAY.
ProcessResult RunProcess(const QString& exe, int starts, double idleSeconds);
// Key frames back to back at bytesPerSecond, written every writeMs, for seconds, to a
// benchmark build that reports its monitor's paints.
LineRateResult RunLineRate(const QString& exe, double seconds, double bytesPerSecond, int writeMs);
