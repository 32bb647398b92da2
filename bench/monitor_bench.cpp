// The monitor alone, in this process (offscreen): what a received line costs when the
// monitor already holds a very long line, against an empty monitor.
#include "bench.h"
#include "frames.h"

#include "memo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include <ctime>

namespace {

double ThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Lines as the line rate brings them (six every 10 ms) for a second, shown as they come.
double CpuPerLine(plat::TMemo& memo, int lines)
{
    const double c0 = ThreadCpu();
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < lines; ++k) {
        QByteArray bytes = FrameFor(2 * k);
        QString hex;
        for (char c : bytes) hex += QString::asprintf(" %02Xh", uint8_t(c));
        memo.AddLine(hex);
        if (k % 6 == 5) {
            // The event loop until the next 10 ms are up, asleep when it has nothing to do.
            QEventLoop wait;
            QTimer::singleShot(std::max<qint64>(0, (k / 6 + 1) * 10 - t.elapsed()), &wait, &QEventLoop::quit);
            wait.exec();
        }
    }
    QApplication::processEvents();
    return (ThreadCpu() - c0) / lines;
}

} // namespace

HeldLineResult RunHeldLine(qint64 chars, int lines)
{
    HeldLineResult r;
    plat::TMemo memo;
    QFont mono(QStringLiteral("ＭＳ 明朝"));
    mono.setPixelSize(13);
    memo.setFont(mono);
    memo.resize(780, 300);
    memo.show();
    QApplication::processEvents();
    r.emptyMsPerLine = CpuPerLine(memo, lines) * 1e3;

    memo.ClearLines();
    const QString held(chars, QLatin1Char('x'));
    QElapsedTimer load;
    load.start();
    memo.SetLines({held});
    QApplication::processEvents();
    r.loadSeconds = load.elapsed() / 1000.0;
    r.heldMsPerLine = CpuPerLine(memo, lines) * 1e3;
    r.ok = memo.LineCount() == lines + 1 && memo.Line(0).size() == chars;
    return r;
}
