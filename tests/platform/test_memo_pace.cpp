// When the memo's view follows its lines: a line that comes alone is shown at once; lines
// that stream in are shown at most every show interval, and each within the latest time.
#include "memo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct PaintTimes : QObject {
    QElapsedTimer clock;
    std::vector<qint64> at;
    PaintTimes() { clock.start(); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) at.push_back(clock.elapsed());
        return false;
    }
};

void PumpUntil(const QElapsedTimer& clock, qint64 ms)
{
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

class MemoPace : public ::testing::Test {
protected:
    void SetUp() override
    {
        memo.resize(300, 200);
        memo.show();
        memo.viewport()->installEventFilter(&paints);
        PumpUntil(paints.clock, 300); // shown, and quiet for longer than a show interval
        paints.at.clear();
    }
    plat::TMemo memo;
    PaintTimes paints;
};

TEST_F(MemoPace, ALineAfterAQuietSpellIsShownAtOnce)
{
    const qint64 added = paints.clock.elapsed();
    memo.AddLine("alone");
    PumpUntil(paints.clock, added + plat::TMemo::kShowLatestMs + 100);
    ASSERT_FALSE(paints.at.empty());
    EXPECT_LT(paints.at.front() - added, plat::TMemo::kShowIntervalMs) << "no wait for a show interval";
}

TEST_F(MemoPace, StreamingLinesAreShownAtTheDisplaysPaceAndNoneWaitsLong)
{
    // A line every 10 ms for a second, as a busy serial line brings them.
    std::vector<qint64> added;
    const qint64 start = paints.clock.elapsed();
    for (int i = 0; i < 100; ++i) {
        PumpUntil(paints.clock, start + 10 * i);
        added.push_back(paints.clock.elapsed());
        memo.AddLine(QString::number(i));
    }
    PumpUntil(paints.clock, paints.clock.elapsed() + plat::TMemo::kShowLatestMs + 100);
    ASSERT_GE(paints.at.size(), 2u);
    for (size_t i = 1; i < paints.at.size(); ++i)
        EXPECT_GE(paints.at[i] - paints.at[i - 1], plat::TMemo::kShowIntervalMs - 1) << "paint " << i;
    EXPECT_LE(paints.at.size(), size_t(1000 / plat::TMemo::kShowIntervalMs + 2));
    // Each line is on screen by the first paint after it: never much later than the latest time.
    size_t p = 0;
    qint64 worst = 0;
    for (qint64 a : added) {
        while (p < paints.at.size() && paints.at[p] < a) ++p;
        ASSERT_LT(p, paints.at.size()) << "a line no paint showed";
        worst = std::max(worst, paints.at[p] - a);
    }
    EXPECT_LE(worst, plat::TMemo::kShowLatestMs + 25);
    EXPECT_EQ(memo.LineCount(), 100);
}

} // namespace
