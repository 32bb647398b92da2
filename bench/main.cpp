// plq_bench: the terminal's receive-path and start-up figures, each for both receive
// designs, with their ratio.
//
//   plq_bench [--frames N] [--latency-frames N] [--starts N] [--idle-seconds S] [--skip-process]
//
// The receive figures run in this process on the offscreen platform; start-up and idle
// cost start the programs as processes under $DISPLAY (run under xvfb-run).
#include "bench.h"

#include "app.h"

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef PLQ_TERM_EXE
// The build passes in the paths of the programs to start; this fallback and the three below keep
// the file compiling when it does not.
#define PLQ_TERM_EXE ""
#endif
#ifndef PLQ_TERM_LITERAL_EXE
#define PLQ_TERM_LITERAL_EXE ""
#endif
#ifndef PLQ_TERM_PAINTED_EXE
#define PLQ_TERM_PAINTED_EXE ""
#endif
#ifndef PLQ_TERM_CLASSIC_EXE
#define PLQ_TERM_CLASSIC_EXE ""
#endif

namespace {

// At this rate the line carries about 606 key frames of 19 bytes a second.
constexpr double kLineBytesPerSecond = 11520; // 115200 baud, 8N1: ten bits a byte

struct Options {
    int frames = 100000;
    int latencyFrames = 1000;
    int latencyRate = 100;
    int starts = 5;
    double idleSeconds = 10;
    double lineSeconds = 10;
    bool process = true;
    bool lineRateOnly = false;
};

// Sorts its own copy, so the caller's order of starts survives. With an even count it takes the
// upper of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void Row(const char* what, const QString& a, const QString& b, const QString& ratio = QString())
{
    std::printf("  %-34s %18s %18s %10s\n", what, qPrintable(a), qPrintable(b), qPrintable(ratio));
}

QString Num(double v, int decimals) { return QString::number(v, 'f', decimals); }
// A dash stands in when the divisor is zero, as it is after a failed run, so nothing is divided by
// zero. Ratio(3, 2) prints 1.50x.
QString Ratio(double a, double b) { return b > 0 ? Num(a / b, 2) + "x" : QString("-"); }

void Header(const char* title, const char* a = kDesigns[0].name, const char* b = kDesigns[1].name)
{
    std::printf("\n%s\n", title);
    Row("", a, b, "ratio");
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves i past it, so the loop does not read the value as
        // an option. An option at the very end reads as 0.
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string("0"); };
        if (a == "--frames") o.frames = std::stoi(next());
        else if (a == "--latency-frames") o.latencyFrames = std::stoi(next());
        else if (a == "--starts") o.starts = std::stoi(next());
        else if (a == "--idle-seconds") o.idleSeconds = std::stod(next());
        else if (a == "--line-seconds") o.lineSeconds = std::stod(next());
        else if (a == "--skip-process") o.process = false;
        else if (a == "--line-rate-only") o.lineRateOnly = true;
        else {
            std::printf("usage: %s [--frames N] [--latency-frames N] [--starts N] [--idle-seconds S] "
                        "[--line-seconds S] [--skip-process] [--line-rate-only]\n", argv[0]);
            // Asking for help is a success; an unknown option ends with 2 before anything is
            // measured.
            return a == "--help" ? 0 : 2;
        }
    }
    // Must come before QApplication, which picks its platform plugin when constructed. The
    // programs started later would inherit it, so Launch replaces it in their environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    plat::InstallFontSubstitutes();
    // Starts true and can only be lowered, by the goals of the sections that run, so the closing
    // line speaks for the measured sections alone.
    bool allMet = true;

    if (!o.lineRateOnly) {
        std::printf("Receive path, in process (offscreen), %d frames of 19 and 44 bytes mixed\n", o.frames);
        ThroughputResult t[2];
        for (int i = 0; i < 2; ++i) t[i] = RunThroughput(kDesigns[i], o.frames);
        Header("Receive throughput");
        auto fps = [](const ThroughputResult& r) { return r.seconds > 0 ? r.frames / r.seconds : 0.0; };
        auto cpuPerK = [](const ThroughputResult& r) { return r.cpuSeconds / (r.frames / 1000.0); };
        // Bytes per second as a multiple of the serial line's limit: 1,152,000 bytes/s gives 100.
        // The row below calls Ratio with a divisor of 1 merely to format it.
        auto lineRatio = [](const ThroughputResult& r) { return r.seconds > 0 ? r.bytes / r.seconds / kLineBytesPerSecond : 0; };
        // The ratios between the two designs are arranged so that a value above 1 favours the
        // first. Higher is better for frames per second, so the first is divided by the second;
        // for costs and delays the order is reversed.
        Row("frames per second", Num(fps(t[0]), 0), Num(fps(t[1]), 0), Ratio(fps(t[0]), fps(t[1])));
        Row("processor seconds per 1000 frames", Num(cpuPerK(t[0]), 4), Num(cpuPerK(t[1]), 4),
            Ratio(cpuPerK(t[1]), cpuPerK(t[0])));
        Row("frames not on a line of their own", QString::number(t[0].notOwnLine), QString::number(t[1].notOwnLine));
        Row("monitor lines that are no frame", QString::number(t[0].badLines), QString::number(t[1].badLines));
        Row("bytes/s over the 115200 8N1 limit", Ratio(lineRatio(t[0]), 1), Ratio(lineRatio(t[1]), 1));
        for (int i = 0; i < 2; ++i) {
            const bool met = t[i].ok && fps(t[i]) >= 10000 && t[i].notOwnLine == 0 && t[i].badLines == 0;
            // Only the first design, the shipped one, can lower the overall result. The second
            // gets its own verdict but is there for comparison.
            allMet = allMet && (i == 1 || met);
            std::printf("  goal (>= 10000 frames/s, none lost), %s: %s\n", kDesigns[i].name, Verdict(met));
        }

        LatencyResult l[2];
        for (int i = 0; i < 2; ++i) l[i] = RunLatency(kDesigns[i], o.latencyFrames, o.latencyRate);
        Header(qPrintable(QString("Latency, write to monitor line, %1 frames at %2 per second")
                              .arg(o.latencyFrames).arg(o.latencyRate)));
        Row("median (ms)", Num(l[0].medianMs, 3), Num(l[1].medianMs, 3), Ratio(l[1].medianMs, l[0].medianMs));
        Row("99th percentile (ms)", Num(l[0].p99Ms, 3), Num(l[1].p99Ms, 3), Ratio(l[1].p99Ms, l[0].p99Ms));
        Row("maximum (ms)", Num(l[0].maxMs, 3), Num(l[1].maxMs, 3));
        Row("frames lost", QString::number(l[0].lost), QString::number(l[1].lost));
        for (int i = 0; i < 2; ++i) {
            // A lost frame fails the goal by itself, because the percentiles could look good while
            // frames are missing.
            const bool met = l[i].ok && l[i].lost == 0 && l[i].medianMs < 5 && l[i].p99Ms < 20;
            allMet = allMet && (i == 1 || met);
            std::printf("  goal (median < 5 ms, 99th < 20 ms), %s: %s\n", kDesigns[i].name, Verdict(met));
        }

        if (o.process) {
            // Same order as kDesigns, because the index i picks both the program and the name
            // printed with it.
            const QString exe[2] = {QString::fromLocal8Bit(PLQ_TERM_EXE), QString::fromLocal8Bit(PLQ_TERM_LITERAL_EXE)};
            ProcessResult p[2];
            for (int i = 0; i < 2; ++i) p[i] = RunProcess(exe[i], o.starts, o.idleSeconds);
            Header(qPrintable(QString("The program as a process under X (%1 starts each)").arg(o.starts)));
            for (int i = 0; i < 2; ++i)
                if (!p[i].ok) std::printf("  %s: %s\n", kDesigns[i].name, qPrintable(p[i].error));
            // The first start is shown apart from the median, which would hide it if it were
            // slower than the rest. With no successful start it is 0.
            auto first = [](const ProcessResult& r) { return r.startupSeconds.empty() ? 0 : r.startupSeconds.front(); };
            auto median = [](const ProcessResult& r) { return Median(r.startupSeconds); };
            auto idle = [](const ProcessResult& r) { return r.idleSeconds > 0 ? r.idleCpuSeconds / r.idleSeconds : 0; };
            Row("start-up, first (s)", Num(first(p[0]), 3), Num(first(p[1]), 3));
            Row("start-up, median (s)", Num(median(p[0]), 3), Num(median(p[1]), 3), Ratio(median(p[1]), median(p[0])));
            Row("resident memory after start (MiB)", Num(p[0].rssKiB / 1024.0, 1), Num(p[1].rssKiB / 1024.0, 1));
            Row(qPrintable(QString("idle, processor s in %1 s").arg(o.idleSeconds)), Num(p[0].idleCpuSeconds, 3),
                Num(p[1].idleCpuSeconds, 3), Ratio(p[1].idleCpuSeconds, p[0].idleCpuSeconds));
            Row("idle, share of one processor", Num(idle(p[0]) * 100, 2) + " %", Num(idle(p[1]) * 100, 2) + " %");
            Row("port open while idle", p[0].portOpen ? "yes" : "no", p[1].portOpen ? "yes" : "no");
            for (int i = 0; i < 2; ++i) {
                // An idle figure counts only with the port open, since a program that failed to
                // open it would have nothing to wait for. As an example, 0.05 processor seconds
                // over 10 s is 0.5 % and passes.
                const bool met = p[i].ok && p[i].portOpen && idle(p[i]) < 0.01 && median(p[i]) < 0.5;
                allMet = allMet && (i == 1 || met);
                std::printf("  goal (idle < 1 %% of one processor, start-up < 0.5 s), %s: %s\n", kDesigns[i].name,
                            Verdict(met));
            }
        }
    }
    if (!o.lineRateOnly) {
        // A QString stores 16-bit units, so this line alone takes about 200 MB of memory. The 600
        // lines added in each state come six every 10 ms, about one second's worth.
        const qint64 chars = 100'000'000;
        const HeldLineResult h = RunHeldLine(chars, 600);
        std::printf("\nThe monitor holding a line of %lld characters (a 100 MB file without line ends), in process\n",
                    (long long)chars);
        Row("loading it (s)", Num(h.loadSeconds, 2), "");
        Row("processor ms per line, empty", Num(h.emptyMsPerLine, 4), "");
        Row("processor ms per line, holding it", Num(h.heldMsPerLine, 4), "",
            Ratio(h.heldMsPerLine, h.emptyMsPerLine));
        // Relative to the empty monitor measured in the same run, so the speed of the machine
        // largely cancels out: 0.05 ms per line when empty allows up to 0.10 ms when holding the
        // long line.
        const bool met = h.ok && h.heldMsPerLine <= 2 * h.emptyMsPerLine;
        allMet = allMet && met;
        std::printf("  goal (a line costs what it costs in an empty monitor, within 2x): %s\n", Verdict(met));
    }

    // Depends on the process option alone, so a run limited to the line rate still comes through
    // here.
    if (o.process) {
        // The monitor as shipped, and the monitor of old (each line into a text document,
        // one repaint per receive step), both with the idle wait.
        const char* names[2] = {"monitor", "monitor of old"};
        // Same order as names. These are benchmark builds that report their paints, unlike the two
        // programs used for start-up and idle cost.
        const QString exe[2] = {QString::fromLocal8Bit(PLQ_TERM_PAINTED_EXE),
                                QString::fromLocal8Bit(PLQ_TERM_CLASSIC_EXE)};
        LineRateResult m[2];
        for (int i = 0; i < 2; ++i) m[i] = RunLineRate(exe[i], o.lineSeconds, kLineBytesPerSecond, 10);
        Header(qPrintable(QString("Line rate, the program as a process under X: 19-byte key frames at 115200 8N1 "
                                  "(%1 bytes/s) in writes of 10 ms, %2 s")
                              .arg(kLineBytesPerSecond).arg(o.lineSeconds)),
               names[0], names[1]);
        for (int i = 0; i < 2; ++i)
            if (!m[i].ok) std::printf("  %s: %s\n", names[i], qPrintable(m[i].error));
        // Other work on the machine inflates processor figures: the load is printed with them.
        QFile loadavg("/proc/loadavg");
        // The file starts with the three load averages, so the first three fields are enough. If
        // it cannot be opened, the line is left out and the results still follow.
        if (loadavg.open(QIODevice::ReadOnly))
            std::printf("  machine load after the runs (1, 5, 15 min): %s\n",
                        loadavg.readAll().split(' ').mid(0, 3).join(", ").constData());
        auto share = [](const LineRateResult& r) { return r.seconds > 0 ? r.cpuSeconds / r.seconds : 0; };
        Row("frames written", QString::number(m[0].framesSent), QString::number(m[1].framesSent));
        Row("processor s while written", Num(m[0].cpuSeconds, 3), Num(m[1].cpuSeconds, 3),
            Ratio(m[1].cpuSeconds, m[0].cpuSeconds));
        Row("share of one processor", Num(share(m[0]) * 100, 2) + " %", Num(share(m[1]) * 100, 2) + " %",
            Ratio(share(m[1]), share(m[0])));
        // A run that failed before writing has zero seconds and zero paints; the tiny lower bound
        // makes that print as 0.0 instead of dividing by zero.
        Row("monitor paints per second", Num(m[0].paints / std::max(1e-9, m[0].seconds), 1),
            Num(m[1].paints / std::max(1e-9, m[1].seconds), 1));
        Row("write to paint, median (ms)", Num(m[0].medianMs, 2), Num(m[1].medianMs, 2));
        Row("write to paint, 99th pct (ms)", Num(m[0].p99Ms, 2), Num(m[1].p99Ms, 2));
        Row("write to paint, maximum (ms)", Num(m[0].maxMs, 2), Num(m[1].maxMs, 2));
        Row("frames lost", QString::number(m[0].lost), QString::number(m[1].lost));
        Row("frames no paint showed", QString::number(m[0].unpainted), QString::number(m[1].unpainted));
        Row("resident memory after run (MiB)", Num(m[0].rssKiB / 1024.0, 1), Num(m[1].rssKiB / 1024.0, 1));
        // Needs both runs, since the second half compares them: a monitor at 2 % passes only if
        // the old one used at least 20 %.
        const bool cpuMet = m[0].ok && m[1].ok && share(m[0]) <= 0.03 && share(m[1]) >= 10 * share(m[0]);
        // With no painted frame the percentile keeps its initial 0, which would pass the 50 ms
        // limit; asking for more than 0 rejects such a run.
        const bool paintMet = m[0].ok && m[0].p99Ms > 0 && m[0].p99Ms <= 50 && m[0].unpainted == 0;
        const bool lostMet = m[0].ok && m[0].lost == 0;
        allMet = allMet && cpuMet && paintMet && lostMet;
        std::printf("  goal (<= 3 %% of one processor, >= 10x below the monitor of old), %s: %s\n", names[0],
                    Verdict(cpuMet));
        std::printf("  goal (painted within 50 ms, 99th percentile), %s: %s\n", names[0], Verdict(paintMet));
        std::printf("  goal (no frame lost), %s: %s\n", names[0], Verdict(lostMet));
    }
    std::printf("\nShipped design (idle wait): %s\n", allMet ? "every goal met" : "a goal MISSED");
    // Missed goals do not change the exit code, so a script has to read the printed verdicts.
    return 0;
}
