// The memo's view on a real X display: what reaches the screen after lines streamed in
// (copied rows and newly drawn ones) is what a fresh paint of its lines shows; typing
// redraws the row, and the caret blinks while the memo has the focus.
#include "memo.h"
#include "real_input.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The view as the X server holds it.
QImage OnScreen(QWidget* w)
{
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return w->window()->windowHandle()->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(),
                                                             w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The view painted afresh from its lines.
QImage Painted(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Whether the screen shows what a fresh paint shows. Other tests' windows may cover
// ours on the shared display for a moment: raised again, the window shows what it holds.
bool ScreenShowsAFreshPaint(QWidget* w)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (OnScreen(w) == Painted(w)) return true;
        w->window()->raise();
        Pump(100);
    }
    return false;
}

// Rows of the image that hold anything but the background.
int InkedRows(const QImage& img, const QRect& area)
{
    const QRgb base = img.pixel(area.right(), area.bottom());
    int rows = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != base) {
                ++rows;
                break;
            }
    return rows;
}

class MemoView : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont f("Monospace");
        f.setPixelSize(13);
        m.setFont(f);
        m.resize(420, 220);
        m.show();
        QElapsedTimer t;
        t.start();
        while (!(m.windowHandle() && m.windowHandle()->isExposed()) && t.elapsed() < 5000) Pump(10);
        ASSERT_TRUE(m.windowHandle()->isExposed());
        Pump(100);
    }
    void WaitShown()
    {
        // The view follows within its show interval; the scroll bar within its own.
        Pump(plat::TMemo::kBarIntervalMs + 2 * plat::TMemo::kShowIntervalMs + 100);
    }
    plat::TMemo m;
};

TEST_F(MemoView, StreamedLinesOnScreenAreTheLinesPaintedAfresh)
{
    // Bursts of a few lines, each shown before the next: rows are copied upwards and
    // the new ones drawn below; a clear in between repaints the whole view.
    int n = 0;
    for (int burst = 0; burst < 40; ++burst) {
        for (int i = 0; i < 1 + burst % 4; ++i)
            m.AddLine(QString::asprintf(" 0Fh 5Ah %02Xh line %d", n % 256, n)), ++n;
        if (burst == 25) m.ClearLines();
        Pump(plat::TMemo::kShowLatestMs + 10);
    }
    WaitShown();
    EXPECT_TRUE(ScreenShowsAFreshPaint(m.viewport())) << "the screen differs from a fresh paint";
    const QImage fresh = Painted(m.viewport());
    const int rows = m.viewport()->height() / m.fontMetrics().lineSpacing();
    EXPECT_EQ(m.TopLine(), m.LineCount() - rows) << "the last line in view";
    EXPECT_GT(InkedRows(fresh, fresh.rect()), rows * m.fontMetrics().lineSpacing() / 3) << "the rows hold text";
}

TEST_F(MemoView, NewLinesReachTheScreenOnlyWhenShownAndThenAll)
{
    m.AddLine("first");
    const QRect row0(0, 0, m.viewport()->width(), m.fontMetrics().lineSpacing());
    EXPECT_EQ(InkedRows(Painted(m.viewport()), row0), 0) << "not drawn before the view follows";
    WaitShown();
    EXPECT_GT(InkedRows(Painted(m.viewport()), row0), 0);
    EXPECT_TRUE(ScreenShowsAFreshPaint(m.viewport()));
}

TEST_F(MemoView, AVeryLongLineIsDrawnWhereverItIsScrolledTo)
{
    const QString longLine = QString(2'000'000, QLatin1Char('x')) + "END";
    m.setReadOnly(true); // End scrolls the view, as it does in a memo without a caret
    m.SetLines({"short", longLine});
    WaitShown();
    QScrollBar* h = m.horizontalScrollBar();
    EXPECT_GT(h->maximum(), 1'000'000) << "it scrolls sideways the whole way";
    m.activateWindow();
    m.setFocus();
    Pump(50);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &m, &end);
    EXPECT_EQ(h->value(), h->maximum());
    WaitShown();
    const int rowH = m.fontMetrics().lineSpacing();
    EXPECT_TRUE(ScreenShowsAFreshPaint(m.viewport()));
    const QImage screen = Painted(m.viewport());
    EXPECT_EQ(InkedRows(screen, QRect(0, 0, screen.width(), rowH)), 0) << "the short line is out of view";
    EXPECT_GT(InkedRows(screen, QRect(0, rowH, screen.width(), rowH)), 0) << "the long line's end is drawn";
    m.AddLine("after");
    WaitShown();
    EXPECT_EQ(m.LineCount(), 3);
}

TEST_F(MemoView, WrappedLinesTakeAsManyRowsAsTheyNeed)
{
    m.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m.SetLines({QString("word ").repeated(60)});
    WaitShown();
    const int rowH = m.fontMetrics().lineSpacing();
    EXPECT_TRUE(ScreenShowsAFreshPaint(m.viewport()));
    const QImage screen = Painted(m.viewport());
    EXPECT_GT(InkedRows(screen, QRect(0, rowH, screen.width(), rowH)), 0) << "the line goes on in the second row";
    EXPECT_GT(InkedRows(screen, QRect(0, 3 * rowH, screen.width(), rowH)), 0);
}

// Pixels of an area that are not the background.
int Ink(const QImage& img, const QRect& area, QRgb base)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += img.pixel(x, y) != base;
    return n;
}

// Of screen grabs of an area taken for a while: how many show ink there, and how many do not.
std::pair<int, int> InkedAndBlank(QWidget* w, const QRect& area, QRgb base, int ms)
{
    int inked = 0, blank = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        (Ink(OnScreen(w), area, base) > 0 ? inked : blank)++;
        Pump(30);
    }
    return {inked, blank};
}

TEST_F(MemoView, TypingRedrawsTheRowAndTheCaretBlinksOnlyWithTheFocus)
{
    QApplication::setCursorFlashTime(600);
    m.SetLines({"first ", "second"});
    WaitShown();
    ASSERT_TRUE(real::ShowActive(&m));
    QWidget* view = m.viewport();
    const QRgb base = m.palette().color(QPalette::Base).rgb();
    const QFontMetrics fm(m.font());
    const int rowH = fm.lineSpacing();
    const int end = 4 + fm.horizontalAdvance("second"); // where the text starts, and the line's end
    const QRect cell(end + 1, rowH, fm.horizontalAdvance("x") - 2, rowH);
    EXPECT_EQ(Ink(OnScreen(view), cell, base), 0);

    real::Click(view, QPoint(view->width() - 20, rowH + rowH / 2)); // past the end of "second"
    ASSERT_EQ(QApplication::focusWidget(), &m);
    real::Type("x");
    EXPECT_EQ(m.Line(1), "secondx");
    QElapsedTimer t;
    t.start();
    while (Ink(OnScreen(view), cell, base) == 0 && t.elapsed() < 1000) Pump(5);
    EXPECT_LT(t.elapsed(), 120) << "the typed character is drawn at the memo's pace";
    EXPECT_GT(Ink(OnScreen(view), cell, base), 0);

    // The caret, after a typed blank (so no glyph touches it), blinks: some grabs show it, some do not.
    real::Key(Qt::Key_Space);
    EXPECT_EQ(m.Line(1), "secondx ");
    const QRect caret(int(4 + QFontMetricsF(m.font()).horizontalAdvance("secondx ")), rowH, 1, rowH);
    const auto [on, off] = InkedAndBlank(view, caret, base, 1500);
    EXPECT_GT(on, 2) << "the caret is drawn";
    EXPECT_GT(off, 2) << "the caret blinks";

    // Another window takes the keyboard: no caret.
    QLineEdit other;
    ASSERT_TRUE(real::ShowActive(&other));
    ASSERT_TRUE(real::WaitFor([&] { return !m.hasFocus(); }));
    m.raise();
    Pump(100);
    EXPECT_EQ(InkedAndBlank(view, caret, base, 900).first, 0) << "a caret drawn without the focus";
    EXPECT_GT(Ink(OnScreen(view), cell, base), 0) << "the text stays";

    // A read-only memo draws no caret, with the focus or without.
    m.setReadOnly(true);
    ASSERT_TRUE(real::ShowActive(&m));
    real::Click(view, QPoint(view->width() - 20, rowH + rowH / 2));
    ASSERT_TRUE(m.hasFocus());
    EXPECT_EQ(InkedAndBlank(view, caret, base, 900).first, 0) << "a caret in a read-only memo";
}

} // namespace
