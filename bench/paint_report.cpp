/*
 * Reports what the monitor shows after each paint, so that another process can time a frame from
 * its write to the screen. The reporter filters the view's paint events, lets the real paint
 * happen first and then writes one line with the time, the count of frames taken and the frame on
 * the last visible row. The count is kept separately, from the memo's lineAdded signal.
 */
#include "paint_report.h"

#include "frames.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

class PaintReporter : public QObject {
public:
    PaintReporter(plat::TMemo* memo, QWidget* view, std::function<int()> topLine, int fd)
        : QObject(memo), memo_(memo), view_(view), topLine_(std::move(topLine)), fd_(fd)
    {
        view->installEventFilter(this);
        connect(memo, &plat::TMemo::lineAdded, this, [this](const QString& line) {
            // The sender uses even numbers only, so after 3 frames the next must carry 6. A
            // repeated or missing frame does not advance the count.
            if (KeyFrameNumber(line) == 2 * taken_) ++taken_;
        });
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != view_ || e->type() != QEvent::Paint || inPaint_) return false;
        inPaint_ = true;
        QCoreApplication::sendEvent(view_, e); // paint first (this filter lets it pass), then report
        inPaint_ = false;
        const int rowHeight = std::max(1, view_->fontMetrics().lineSpacing());
        // With 100 lines, the top line at 80 and room for 20 rows, this gives 99. An empty memo
        // gives -1, reported as no frame.
        const int last = std::min(memo_->LineCount(), topLine_() + view_->height() / rowHeight) - 1;
        const int frame = last >= 0 ? KeyFrameNumber(memo_->Line(last)) : -1;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        char buf[96];
        const int n = std::snprintf(buf, sizeof buf, "%lld %d %d\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec,
                                    taken_, frame);
        if (::write(fd_, buf, size_t(n)) != n) fd_ = -1;
        // The view has already painted through the nested sendEvent; passing the event on would
        // paint it twice.
        return true;
    }

private:
    plat::TMemo* memo_;
    QWidget* view_;
    std::function<int()> topLine_;
    int fd_;
    int taken_ = 0;
    bool inPaint_ = false;
};

} // namespace

void ReportPaints(plat::TMemo* memo, QWidget* view, std::function<int()> topLine)
{
    const QByteArray fd = qgetenv("PLQ_BENCH_PAINT_FD");
    // Without the variable nothing is reported. The memo owns the reporter as its QObject child
    // and deletes it.
    if (!fd.isEmpty()) new PaintReporter(memo, view, std::move(topLine), fd.toInt());
}
