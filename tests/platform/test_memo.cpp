// The memo's line operations, one line at a time and in an update bracket; the text a
// text edit would hold; selecting and copying with the mouse and keys.
#include "memo.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Input as the window system delivers it, to the widget under the pointer or with the focus.
void Mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void Drag(QWidget* w, const QPoint& from, const QPoint& to)
{
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}
void DoubleClick(QWidget* w, const QPoint& at)
{
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

struct MemoCase {
    const char* name;
    QStringList before; // SetLines first (empty: a cleared memo)
    QStringList added;
};

class MemoBatch : public ::testing::TestWithParam<MemoCase> {};

TEST_P(MemoBatch, LinesAddedInABracketEndAsLinesAddedOneByOne)
{
    const MemoCase c = GetParam();
    plat::TMemo single, batched;
    single.SetLines(c.before);
    batched.SetLines(c.before);
    for (const QString& l : c.added) single.AddLine(l);

    batched.BeginUpdate();
    for (const QString& l : c.added) batched.AddLine(l);
    // Meanwhile the lines count at once.
    EXPECT_EQ(batched.LineCount(), single.LineCount());
    EXPECT_EQ(batched.Lines(), single.Lines());
    for (int i = 0; i < single.LineCount(); ++i) EXPECT_EQ(batched.Line(i), single.Line(i)) << i;
    batched.EndUpdate();

    EXPECT_EQ(batched.toPlainText(), single.toPlainText());
    EXPECT_EQ(batched.Lines(), c.before + c.added);
    EXPECT_EQ(batched.LineCount(), c.before.size() + c.added.size());
    EXPECT_EQ(batched.Line(batched.LineCount()), QString()) << "past the end: empty";
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoBatch,
    ::testing::Values(MemoCase{"IntoAClearedMemo", {}, {"one", "two", "three"}},
                      MemoCase{"AfterLines", {"a", "b"}, {"c"}},
                      MemoCase{"EmptyLinesCount", {}, {"", "x", ""}},
                      MemoCase{"AfterAnEmptyLine", {""}, {"", ""}},
                      MemoCase{"NothingAdded", {"a"}, {}}),
    [](const ::testing::TestParamInfo<MemoCase>& i) { return std::string(i.param.name); });

TEST(Memo, AClearInABracketDropsTheLinesBeforeItAndKeepsThoseAfter)
{
    plat::TMemo m;
    m.SetLines({"old"});
    QStringList seen;
    QObject::connect(&m, &plat::TMemo::lineAdded, [&](const QString& t) { seen << t; });
    m.BeginUpdate();
    m.AddLine("dropped");
    m.ClearLines();
    EXPECT_EQ(m.LineCount(), 0);
    m.AddLine("kept");
    m.EndUpdate();
    EXPECT_EQ(m.Lines(), QStringList{"kept"});
    EXPECT_EQ(m.toPlainText(), "kept\n");
    // Observers see every line handed to the memo, shown or not.
    EXPECT_EQ(seen, (QStringList{"dropped", "kept"}));
}

TEST(Memo, UnmatchedEndsChangeNothing)
{
    plat::TMemo m;
    m.EndUpdate();
    m.BeginUpdate();
    m.BeginUpdate();
    m.AddLine("x");
    m.EndUpdate();
    m.EndUpdate();
    m.EndUpdate();
    m.AddLine("y");
    EXPECT_EQ(m.Lines(), (QStringList{"x", "y"}));
}

TEST(Memo, SetLinesInABracketReplacesTheLinesAddedBefore)
{
    plat::TMemo m;
    m.BeginUpdate();
    m.AddLine("pending");
    m.SetLines({"a", "b"});
    m.EndUpdate();
    EXPECT_EQ(m.Lines(), (QStringList{"a", "b"}));
}

struct TextCase {
    const char* name;
    QString text;
    QStringList lines;
};

class MemoText : public ::testing::TestWithParam<TextCase> {};

// The text a text edit holds: every line followed by a line end.
TEST_P(MemoText, SplitsIntoLinesAndBack)
{
    const TextCase c = GetParam();
    plat::TMemo m;
    m.setPlainText(c.text);
    EXPECT_EQ(m.Lines(), c.lines);
    QString back;
    for (const QString& l : c.lines) back += l + '\n';
    EXPECT_EQ(m.toPlainText(), back);
}

INSTANTIATE_TEST_SUITE_P(Table, MemoText,
                         ::testing::Values(TextCase{"Empty", "", {}}, TextCase{"NoFinalLineEnd", "typed\nby hand", {"typed", "by hand"}},
                                           TextCase{"FinalLineEnd", "a\n", {"a"}}, TextCase{"OneEmptyLine", "\n", {""}},
                                           TextCase{"EmptyLinesBetween", "a\n\n\nb\n", {"a", "", "", "b"}}),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

TEST(Memo, IsReadOnlyAndKeepsItsLinesAgainstTyping)
{
    plat::TMemo m;
    m.SetLines({"abc"});
    m.show();
    m.setFocus();
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &m;
    Key(focus, Qt::Key_X, Qt::NoModifier, "x");
    Key(focus, Qt::Key_Return, Qt::NoModifier, "\r");
    Key(focus, Qt::Key_Backspace);
    EXPECT_TRUE(m.isReadOnly());
    EXPECT_EQ(m.Lines(), QStringList{"abc"});
}

class MemoSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.resize(400, 200);
        m.SetLines({"first line", "second 0Fh 5Ah", "third"});
        m.show();
        m.activateWindow();
        m.setFocus();
        Pump(50);
        QApplication::clipboard()->clear();
    }
    // The point of a character: its row, a little inside its left half.
    QPoint At(int line, int col) const
    {
        const QFontMetricsF fm(m.font());
        const QString text = m.Line(line);
        const qreal x = 4 + fm.horizontalAdvance(text.left(col)) + 1;
        return QPoint(int(x), int(line * fm.lineSpacing() + fm.lineSpacing() / 2));
    }
    QWidget* Focus() { return QApplication::focusWidget() ? QApplication::focusWidget() : &m; }
    plat::TMemo m;
};

TEST_F(MemoSelect, ADragSelectsAcrossLinesAndCtrlCCopies)
{
    Drag(m.viewport(), At(0, 6), At(1, 6));
    EXPECT_EQ(m.selectedText(), "line\nsecond");
    Key(Focus(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "line\nsecond");
}

TEST_F(MemoSelect, ADoubleClickSelectsAWordAndCtrlASelectsAll)
{
    DoubleClick(m.viewport(), At(1, 8));
    EXPECT_EQ(m.selectedText(), "0Fh");
    Key(Focus(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m.selectedText(), "first line\nsecond 0Fh 5Ah\nthird");
}

TEST_F(MemoSelect, AClearDropsTheSelection)
{
    Key(Focus(), Qt::Key_A, Qt::ControlModifier);
    m.ClearLines();
    m.AddLine("new");
    EXPECT_EQ(m.selectedText(), QString());
    Key(Focus(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString()) << "nothing selected, nothing copied";
}

TEST(Memo, ABurstEndsScrolledToTheLastLine)
{
    plat::TMemo m;
    m.resize(200, 100);
    m.show();
    m.BeginUpdate();
    for (int i = 0; i < 200; ++i) m.AddLine(QString::number(i));
    m.EndUpdate();
    QScrollBar* sb = m.verticalScrollBar();
    QElapsedTimer t;
    t.start();
    while ((sb->maximum() == 0 || sb->value() != sb->maximum()) && t.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(sb->maximum(), 0);
    EXPECT_EQ(sb->value(), sb->maximum());
    const int rows = m.viewport()->height() / m.fontMetrics().lineSpacing();
    EXPECT_EQ(m.TopLine(), 200 - rows) << "the last line is the last full row";
}

// While lines stream in, the rest of the window is painted with the monitor, not on
// every change; once they stop it is painted as at any time.
TEST(Memo, TheWindowIsPaintedWhileLinesStreamIn)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* memo = new plat::TMemo;
    auto* label = new QLabel("0");
    layout->addWidget(memo);
    layout->addWidget(label);
    window.resize(300, 200);
    window.show();
    Pump(50);
    struct PaintCount : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } paints;
    label->installEventFilter(&paints);
    for (int i = 1; i <= 20; ++i) {
        memo->AddLine(QString::number(i));
        label->setText(QString::number(i));
        Pump(2);
    }
    Pump(2 * plat::TMemo::kShowIntervalMs + 20);
    EXPECT_GE(paints.n, 1) << "the label's last text reaches the screen";
    const int during = paints.n;
    Pump(1100); // lines have stopped
    label->setText("after");
    Pump(20);
    EXPECT_GT(paints.n, during);
    EXPECT_EQ(memo->LineCount(), 20);
}

} // namespace
