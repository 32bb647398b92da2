// The memo's line operations, one line at a time and in an update bracket; the text a
// text edit would hold; selecting and copying with the mouse and keys; typing, cutting
// and pasting unless it is read only.
#include "memo.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Spins the event loop for at least ms milliseconds, so that timers, posted events and paints get
// their turn. A slow handler can make it last longer; no test may rely on it as an upper limit.
void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Input as the window system delivers it, to the widget under the pointer or with the focus.
void Mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButtons held)
{
    // The button that changed is fixed as the left one, while held is the state after the event:
    // Left for a press, NoButton for a release. sendEvent runs the handlers before it returns and
    // doesn't take the event over, so a local event will do.
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void Drag(QWidget* w, const QPoint& from, const QPoint& to)
{
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A move reports no changed button, only the one still held; without the held button it would
    // be a hover and select nothing. The pointer jumps from start to end in this single move.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}
// Follows Qt's order for a double click, in which the second press arrives as MouseButtonDblClick
// instead of another MouseButtonPress.
void DoubleClick(QWidget* w, const QPoint& at)
{
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}
// Text stays empty unless given, so a shortcut sent this way has to be recognised by its key and
// modifiers alone.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// The name becomes part of the test's name, so it must be unique in its table and made of letters
// and digits.
struct MemoCase {
    const char* name;
    QStringList before; // SetLines first (empty: a cleared memo)
    QStringList added;
};

class MemoBatch : public ::testing::TestWithParam<MemoCase> {};

// Feeds the same lines to two memos, one directly and one inside a bracket, and compares them both
// while the bracket is open and after it ends.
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
    // Reading inside the bracket has to include the lines added since BeginUpdate, not just those
    // present before it.
    EXPECT_EQ(batched.Lines(), single.Lines());
    for (int i = 0; i < single.LineCount(); ++i) EXPECT_EQ(batched.Line(i), single.Line(i)) << i;
    batched.EndUpdate();

    EXPECT_EQ(batched.toPlainText(), single.toPlainText());
    // Two memos could agree and both be wrong, so the result is also checked against the input:
    // {"a", "b"} and {"c"} must give three lines.
    EXPECT_EQ(batched.Lines(), c.before + c.added);
    EXPECT_EQ(batched.LineCount(), c.before.size() + c.added.size());
    // Lines are counted from 0, so LineCount() as an index is one past the last line.
    EXPECT_EQ(batched.Line(batched.LineCount()), QString()) << "past the end: empty";
}

// The cases with empty strings tell a cleared memo from one that holds an empty line: {""} with
// two more empty lines must count 3, not 2.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoBatch,
    ::testing::Values(MemoCase{"IntoAClearedMemo", {}, {"one", "two", "three"}},
                      MemoCase{"AfterLines", {"a", "b"}, {"c"}},
                      MemoCase{"EmptyLinesCount", {}, {"", "x", ""}},
                      MemoCase{"AfterAnEmptyLine", {""}, {"", ""}},
                      MemoCase{"NothingAdded", {"a"}, {}}),
    [](const ::testing::TestParamInfo<MemoCase>& i) { return std::string(i.param.name); });

// The clear falls between two additions of the same bracket, so the order of the calls decides
// what is left: "old" and "dropped" go, "kept" stays.
TEST(Memo, AClearInABracketDropsTheLinesBeforeItAndKeepsThoseAfter)
{
    plat::TMemo m;
    m.SetLines({"old"});
    QStringList seen;
    QObject::connect(&m, &plat::TMemo::lineAdded, [&](const QString& t) { seen << t; });
    m.BeginUpdate();
    m.AddLine("dropped");
    m.ClearLines();
    // The clear shows in the count while the bracket is still open.
    EXPECT_EQ(m.LineCount(), 0);
    m.AddLine("kept");
    m.EndUpdate();
    EXPECT_EQ(m.Lines(), QStringList{"kept"});
    EXPECT_EQ(m.toPlainText(), "kept\n");
    // Observers see every line handed to the memo, shown or not.
    EXPECT_EQ(seen, (QStringList{"dropped", "kept"}));
}

// A surplus end must not be remembered. If the first one took a nesting count to -1, the two
// begins would bring it to just 1 and the first matching end would close the bracket too early.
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
    // Added with no bracket open, after one end too many; it must still arrive as an ordinary
    // line.
    m.AddLine("y");
    EXPECT_EQ(m.Lines(), (QStringList{"x", "y"}));
}

// If lines waiting in the bracket outlived SetLines, EndUpdate would bring "pending" back beside
// "a" and "b".
TEST(Memo, SetLinesInABracketReplacesTheLinesAddedBefore)
{
    plat::TMemo m;
    m.BeginUpdate();
    m.AddLine("pending");
    m.SetLines({"a", "b"});
    m.EndUpdate();
    EXPECT_EQ(m.Lines(), (QStringList{"a", "b"}));
}

// A text to set and the lines it must split into. The test rebuilds the text from the lines, so
// the two need not match in their final line end.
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
    // Adds a line end after the last line too: "typed\nby hand" comes back as "typed\nby hand\n",
    // while no lines at all give an empty text, not "\n".
    for (const QString& l : c.lines) back += l + '\n';
    EXPECT_EQ(m.toPlainText(), back);
}

// A line end closes a line and doesn't open another: "a\n" is one line, "\n" is one empty line and
// "" is none. "a\n\n\nb\n" has two empty lines between its four.
INSTANTIATE_TEST_SUITE_P(Table, MemoText,
                         ::testing::Values(TextCase{"Empty", "", {}}, TextCase{"NoFinalLineEnd", "typed\nby hand", {"typed", "by hand"}},
                                           TextCase{"FinalLineEnd", "a\n", {"a"}}, TextCase{"OneEmptyLine", "\n", {""}},
                                           TextCase{"EmptyLinesBetween", "a\n\n\nb\n", {"a", "", "", "b"}}),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// A memo in a window of its own, shown and active.
class ShownMemo : public ::testing::Test {
protected:
    // Shows and activates the window before any input, since a widget can't get the keyboard focus
    // in an inactive window, and pumps so that the window system's answers are handled. The
    // clipboard is shared beyond one test, so it is emptied lest an older text satisfy an
    // expectation.
    void Open(const QStringList& lines)
    {
        m.resize(400, 200);
        m.SetLines(lines);
        m.show();
        m.activateWindow();
        Pump(50);
        QApplication::clipboard()->clear();
    }
    // The point of a character: its row, a little inside its left half.
    QPoint At(int line, int col) const
    {
        // Works the point out from the font rather than asking the memo, so it has to agree with
        // how the memo places its text. No scroll offset is subtracted: the point is right only
        // while the view is at the first line and the left edge. At(1, 6) lies one and a half line
        // heights down, just right of six characters.
        const QFontMetricsF fm(m.font());
        const QString text = m.Line(line);
        const qreal x = 4 + fm.horizontalAdvance(text.left(col)) + 1;
        return QPoint(int(x), int(line * fm.lineSpacing() + fm.lineSpacing() / 2));
    }
    // Falls back to the memo when no widget has the focus, so that a key event has a target.
    QWidget* Focus() { return QApplication::focusWidget() ? QApplication::focusWidget() : &m; }
    // A click places the caret, and gives the memo the focus.
    QWidget* ClickAt(int line, int col)
    {
        // The result is null when nothing has the focus. A test that first asserts it equals &m
        // stops there instead of sending keys to no widget.
        QTest::mouseClick(m.viewport(), Qt::LeftButton, Qt::NoModifier, At(line, col));
        return QApplication::focusWidget();
    }
    // A memo of many lines shows its last ones: its scroll bar (which follows at its own
    // pace) moved back to the first, and a click there.
    QWidget* OpenAtFirstLine(const QStringList& lines)
    {
        Open(lines);
        Pump(plat::TMemo::kBarIntervalMs + 2 * plat::TMemo::kShowIntervalMs);
        m.verticalScrollBar()->setValue(0);
        // EXPECT, because gtest's ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_EQ(m.TopLine(), 0);
        return ClickAt(0, 0);
    }
    plat::TMemo m;
};

class MemoSelect : public ShownMemo {
protected:
    void SetUp() override
    {
        Open({"first line", "second 0Fh 5Ah", "third"});
        // Gives the keys a target before any click, which AClearDropsTheSelection needs because it
        // starts with Ctrl+A.
        m.setFocus();
    }
};

TEST_F(MemoSelect, ADragSelectsAcrossLinesAndCtrlCCopies)
{
    // Column 6 of "first line" is the "l" and column 6 of "second 0Fh 5Ah" the blank after
    // "second", so the selection runs from "line" over the line end to "second".
    Drag(m.viewport(), At(0, 6), At(1, 6));
    EXPECT_EQ(m.selectedText(), "line\nsecond");
    Key(Focus(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "line\nsecond");
}

TEST_F(MemoSelect, ADoubleClickSelectsAWordAndCtrlASelectsAll)
{
    // Column 8 is the "F" in the middle of "0Fh", so the word has to be found in both directions
    // from the pointer.
    DoubleClick(m.viewport(), At(1, 8));
    EXPECT_EQ(m.selectedText(), "0Fh");
    Key(Focus(), Qt::Key_A, Qt::ControlModifier);
    // Selected text has line ends between its lines but none after the last, unlike toPlainText.
    EXPECT_EQ(m.selectedText(), "first line\nsecond 0Fh 5Ah\nthird");
}

TEST_F(MemoSelect, AClearDropsTheSelection)
{
    Key(Focus(), Qt::Key_A, Qt::ControlModifier);
    m.ClearLines();
    // New text is needed to show a stale selection: if the old positions survived the clear, they
    // would now cover part of "new".
    m.AddLine("new");
    EXPECT_EQ(m.selectedText(), QString());
    Key(Focus(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString()) << "nothing selected, nothing copied";
}

// ---- typing

using Keys = std::function<void(QWidget* focus)>;
void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w, key, mods); }

// One editing scenario: a click, an optional shift-click to select, then the keys. The expected
// lines include the "|" that the test types last.
struct EditCase {
    const char* name;
    QStringList lines;
    int line, col;          // clicked
    int toLine, toCol;      // then shift-clicked to select (-1: not)
    Keys keys;
    QStringList expected;   // with "|" where the caret ends (typed after the keys)
};

class MemoEdit : public ShownMemo, public ::testing::WithParamInterface<EditCase> {};

TEST_P(MemoEdit, KeysEditTheLinesAtTheCaret)
{
    const EditCase c = GetParam();
    Open(c.lines);
    QWidget* focus = ClickAt(c.line, c.col);
    ASSERT_EQ(focus, &m) << "a click gives the memo the focus";
    // Extends the selection from the clicked caret to the second point; without it the keys act on
    // a bare caret.
    if (c.toLine >= 0)
        QTest::mouseClick(m.viewport(), Qt::LeftButton, Qt::ShiftModifier, At(c.toLine, c.toCol));
    c.keys(focus);
    // Typing the bar makes the caret's place visible in the text. It also shows that no selection
    // is left, as the bar would replace it.
    QTest::keyClicks(focus, "|");
    EXPECT_EQ(m.Lines(), c.expected);
    EXPECT_EQ(m.LineCount(), c.expected.size());
    // Matches the text form of a line end after each line. This holds because the expected list
    // has at least the line with the bar; an empty list would give "\n" here.
    EXPECT_EQ(m.toPlainText(), c.expected.join('\n') + '\n');
}

void Type(QWidget* w, const char* text) { QTest::keyClicks(w, text); }

// Positions are line and column, both from 0. Selecting from (0, 2) to (2, 3) in "first",
// "second", "third" and typing X keeps "fi" and "rd", hence "fiX|rd". With columns 1 to 3
// selected, Left goes to the near side, 1, and not one step back from 3.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoEdit,
    ::testing::Values(
        EditCase{"InsertMidLine", {"abcd"}, 0, 2, -1, 0, [](QWidget* w) { Type(w, "XY"); }, {"abXY|cd"}},
        EditCase{"ReturnAtLineStart", {"abc"}, 0, 0, -1, 0, [](QWidget* w) { Press(w, Qt::Key_Return); }, {"", "|abc"}},
        EditCase{"ReturnMidLine", {"abc", "z"}, 0, 1, -1, 0, [](QWidget* w) { Press(w, Qt::Key_Return); }, {"a", "|bc", "z"}},
        EditCase{"EnterAtLineEnd", {"abc", "z"}, 0, 3, -1, 0, [](QWidget* w) { Press(w, Qt::Key_Enter, Qt::KeypadModifier); }, {"abc", "|", "z"}},
        EditCase{"BackspaceAtLineStartJoins", {"ab", "cd", "e"}, 1, 0, -1, 0, [](QWidget* w) { Press(w, Qt::Key_Backspace); }, {"ab|cd", "e"}},
        EditCase{"BackspaceMidLine", {"abc"}, 0, 2, -1, 0, [](QWidget* w) { Press(w, Qt::Key_Backspace); }, {"a|c"}},
        EditCase{"BackspaceAtTextStart", {"ab"}, 0, 0, -1, 0, [](QWidget* w) { Press(w, Qt::Key_Backspace); }, {"|ab"}},
        EditCase{"DeleteAtLineEndJoins", {"ab", "cd"}, 0, 2, -1, 0, [](QWidget* w) { Press(w, Qt::Key_Delete); }, {"ab|cd"}},
        EditCase{"DeleteAtTextEnd", {"ab"}, 0, 2, -1, 0, [](QWidget* w) { Press(w, Qt::Key_Delete); }, {"ab|"}},
        EditCase{"TypingReplacesASelectionAcrossLines", {"first", "second", "third"}, 0, 2, 2, 3,
                 [](QWidget* w) { Type(w, "X"); }, {"fiX|rd"}},
        EditCase{"DeleteTakesTheSelection", {"one two"}, 0, 0, 0, 4, [](QWidget* w) { Press(w, Qt::Key_Delete); }, {"|two"}},
        EditCase{"BackspaceTakesTheSelection", {"ab", "cd"}, 0, 1, 1, 1, [](QWidget* w) { Press(w, Qt::Key_Backspace); }, {"a|d"}},
        EditCase{"PasteSplitsAtEveryLineEnd", {"<>"}, 0, 1, -1, 0,
                 [](QWidget* w) {
                     // "\r\n" is one line end and a lone "\r" is one as well, so three pieces
                     // arrive: the first joins "<", the last goes before ">".
                     QApplication::clipboard()->setText("a\r\nb\rc");
                     Press(w, Qt::Key_V, Qt::ControlModifier);
                 },
                 {"<a", "b", "c|>"}},
        EditCase{"PasteReplacesTheSelection", {"a-b"}, 0, 1, 0, 2,
                 [](QWidget* w) {
                     // The text ends in a line end, so an empty piece follows it: "+" replaces the
                     // "-" and "b" moves to a new line with the caret before it.
                     QApplication::clipboard()->setText("+\n");
                     Press(w, Qt::Key_V, Qt::ControlModifier);
                 },
                 {"a+", "|b"}},
        EditCase{"CutAndPasteMovesText", {"one two"}, 0, 0, 0, 4,
                 [](QWidget* w) {
                     // The cut takes "one " with its blank and leaves "two"; End goes to column 3,
                     // where the paste gives "twoone ".
                     Press(w, Qt::Key_X, Qt::ControlModifier);
                     Press(w, Qt::Key_End);
                     Press(w, Qt::Key_V, Qt::ControlModifier);
                 },
                 {"twoone |"}},
        EditCase{"InputMethodText", {"ab"}, 0, 1, -1, 0,
                 [](QWidget* w) {
                     // Preedit text is still being composed and doesn't belong to the lines. Only
                     // the commit that follows may insert; if the preedit got in as well, both
                     // strings would show up.
                     QInputMethodEvent preedit("にほんご", {});
                     QApplication::sendEvent(w, &preedit);
                     QInputMethodEvent commit;
                     commit.setCommitString("日本語");
                     QApplication::sendEvent(w, &commit);
                 },
                 {"a日本語|b"}},
        EditCase{"TypedNonLatinText", {"ab"}, 0, 2, -1, 0,
                 [](QWidget* w) {
                     // Keys of a Greek or French layout: the key's text is what it types.
                     for (QChar c : QString("éλ")) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
                 },
                 {"abéλ|"}},
        EditCase{"ControlKeysTypeNothing", {"ab"}, 0, 1, -1, 0,
                 [](QWidget* w) {
                     // A key event can carry text that isn't meant to be typed, such as the escape
                     // character, so inserting whatever a key brings would fail here.
                     Press(w, Qt::Key_Escape);
                     Press(w, Qt::Key_Q, Qt::ControlModifier);
                     Press(w, Qt::Key_Tab, Qt::ControlModifier);
                 },
                 {"a|b"}},
        EditCase{"BackspaceTakesASurrogatePairWhole", {QString("a") + QString::fromUcs4(U"\U0001F600") + "b"}, 0, 0, -1, 0,
                 [](QWidget* w) {
                     // The emoji takes two QChars, so the line is four units long. End and Left
                     // put the caret at 3, and Backspace has to remove units 1 and 2 together;
                     // taking one would leave half a character.
                     Press(w, Qt::Key_End);
                     Press(w, Qt::Key_Left);
                     Press(w, Qt::Key_Backspace);
                 },
                 {"a|b"}},
        EditCase{"LeftAndRightCrossLineEnds", {"ab", "cd"}, 1, 0, -1, 0,
                 [](QWidget* w) {
                     // Left from (1, 0) goes to the end of "ab", where "<" is typed. The first
                     // Right then only crosses the line end to (1, 0), the second passes the "c".
                     Press(w, Qt::Key_Left);
                     Type(w, "<");
                     Press(w, Qt::Key_Right);
                     Press(w, Qt::Key_Right);
                 },
                 {"ab<", "c|d"}},
        EditCase{"UpAndDownKeepTheColumnThroughAShortLine", {"abcd", "x", "abcd"}, 0, 3, -1, 0,
                 [](QWidget* w) {
                     // The caret has to stop at the end of "x", yet the next Down returns to
                     // column 3. The wanted column must therefore be kept apart from the actual
                     // one.
                     Press(w, Qt::Key_Down);
                     Press(w, Qt::Key_Down);
                 },
                 {"abcd", "x", "abc|d"}},
        EditCase{"UpOnTheFirstLineStays", {"abcd", "x"}, 1, 1, -1, 0,
                 [](QWidget* w) {
                     // The second Up has no line to go to and must leave the column at 1 rather
                     // than jump to the line's start.
                     Press(w, Qt::Key_Up);
                     Press(w, Qt::Key_Up);
                 },
                 {"a|bcd", "x"}},
        EditCase{"HomeAndEnd", {"abc", "def"}, 0, 1, -1, 0,
                 [](QWidget* w) {
                     Press(w, Qt::Key_Home);
                     Type(w, "[");
                     Press(w, Qt::Key_End);
                 },
                 {"[abc|", "def"}},
        EditCase{"CtrlEndAndCtrlHome", {"abc", "def"}, 0, 1, -1, 0,
                 [](QWidget* w) {
                     Press(w, Qt::Key_End, Qt::ControlModifier);
                     Type(w, "]");
                     Press(w, Qt::Key_Home, Qt::ControlModifier);
                 },
                 {"|abc", "def]"}},
        EditCase{"ShiftExtendsTheSelection", {"abcd", "ef"}, 0, 3, -1, 0,
                 [](QWidget* w) {
                     // The anchor stays at (0, 3) while the caret goes to (0, 1) and then down to
                     // (1, 1), passing the anchor. The selection is then "d", the line end and
                     // "e", so X leaves "abcX" and "f".
                     Press(w, Qt::Key_Left, Qt::ShiftModifier);
                     Press(w, Qt::Key_Left, Qt::ShiftModifier);
                     Press(w, Qt::Key_Down, Qt::ShiftModifier);
                     Type(w, "X");
                 },
                 {"abcX|f"}},
        EditCase{"AnArrowEndsTheSelectionAtItsSide", {"abcd"}, 0, 1, 0, 3, [](QWidget* w) { Press(w, Qt::Key_Left); },
                 {"a|bcd"}}),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

TEST_F(ShownMemo, TypingIntoAClearedMemoMakesItsLines)
{
    Open({});
    m.ClearLines();
    QWidget* focus = ClickAt(0, 0);
    ASSERT_EQ(focus, &m);
    QTest::keyClicks(focus, "note");
    QTest::keyClick(focus, Qt::Key_Return);
    QTest::keyClicks(focus, "by hand");
    EXPECT_EQ(m.Lines(), (QStringList{"note", "by hand"}));
    EXPECT_EQ(m.toPlainText(), "note\nby hand\n");
    EXPECT_EQ(m.Line(1), "by hand");
}

TEST_F(ShownMemo, IsEditableUnlessReadOnly)
{
    EXPECT_FALSE(m.isReadOnly());
    EXPECT_TRUE(m.testAttribute(Qt::WA_InputMethodEnabled));
    m.setReadOnly(true);
    EXPECT_TRUE(m.isReadOnly());
    EXPECT_FALSE(m.testAttribute(Qt::WA_InputMethodEnabled)) << "no input method for a memo that takes no text";
}

TEST_F(ShownMemo, AReadOnlyMemoKeepsItsLinesAgainstTypingCutAndPaste)
{
    Open({"abc", "def"});
    m.setReadOnly(true);
    QWidget* focus = ClickAt(0, 1);
    ASSERT_EQ(focus, &m);
    QApplication::clipboard()->setText("pasted");
    QTest::keyClicks(focus, "x");
    // These run with a bare caret; the keys after Ctrl+A try the same refusal with a selection,
    // where an edit would remove text.
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete}) QTest::keyClick(focus, k);
    QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_Delete);
    // Sent straight to the widget, so it arrives although the input method attribute is off; the
    // memo has to refuse the text itself.
    QInputMethodEvent commit;
    commit.setCommitString("日本語");
    QApplication::sendEvent(focus, &commit);
    EXPECT_EQ(m.Lines(), (QStringList{"abc", "def"}));
    EXPECT_EQ(QApplication::clipboard()->text(), "pasted") << "nothing was cut";
    // Must come after the check that nothing was cut, since it overwrites the clipboard. It also
    // relies on the earlier Ctrl+A selection having outlived the refused keys.
    QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "abc\ndef") << "it still selects and copies";
}

// The receive side appends while the user types: his caret and selection stay on his text.
TEST_F(ShownMemo, LinesAddedWhileTheUserEditsKeepHisCaretAndSelection)
{
    Open({"abc", "def"});
    QWidget* focus = ClickAt(0, 1);
    ASSERT_EQ(focus, &m);
    m.AddLine("received");
    // Lets the delayed showing of the new line run before the next key, so a caret moved by that
    // step would be noticed.
    Pump(2 * plat::TMemo::kShowIntervalMs);
    QTest::keyClicks(focus, "X");
    // After the X the caret is at column 2 of "aXbc"; the shift-click selects from there to column
    // 2 of "def", which is "bc", a line end and "de".
    QTest::mouseClick(m.viewport(), Qt::LeftButton, Qt::ShiftModifier, At(1, 2));
    m.BeginUpdate();
    m.AddLine("more");
    m.AddLine("and more");
    m.EndUpdate();
    QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "bc\nde");
    // Replaces the selection made before the bracket: "aX", "Y" and the remaining "f" join into
    // "aXYf". The lines added meanwhile keep their order below it.
    QTest::keyClicks(focus, "Y");
    EXPECT_EQ(m.Lines(), (QStringList{"aXYf", "received", "more", "and more"}));
    m.AddLine("last");
    // Typed right after AddLine with no pumping between, so the caret must hold before the new
    // line has been shown too.
    QTest::keyClicks(focus, "Z");
    EXPECT_EQ(m.Line(0), "aXYZf");
    EXPECT_EQ(m.LineCount(), 5);
    // A clear starts over at the start.
    m.ClearLines();
    m.AddLine("new");
    // The caret is back at (0, 0) and stays there when "new" is added, so the typed mark lands
    // before it.
    QTest::keyClicks(focus, "!");
    EXPECT_EQ(m.Lines(), QStringList{"!new"});
}

TEST_F(ShownMemo, TabPassesTheFocusOn)
{
    QWidget window;
    // Tab needs a second widget to go to, so this test builds its own window and leaves the
    // fixture's memo unshown. The layout makes the window the parent of both widgets, which
    // deletes them at the end.
    auto* layout = new QVBoxLayout(&window);
    auto* memo = new plat::TMemo;
    auto* next = new QLineEdit;
    layout->addWidget(memo);
    layout->addWidget(next);
    memo->SetLines({"ab"});
    window.show();
    window.activateWindow();
    Pump(50);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), memo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    // The key must not also leave a tab character in the text.
    EXPECT_EQ(memo->Lines(), QStringList{"ab"});
}

TEST_F(ShownMemo, PageKeysMoveTheCaretAPage)
{
    QStringList lines;
    for (int i = 0; i < 60; ++i) lines << QString::number(i);
    QWidget* focus = OpenAtFirstLine(lines);
    ASSERT_EQ(focus, &m);
    const int rows = m.viewport()->height() / m.fontMetrics().lineSpacing();
    QTest::keyClick(focus, Qt::Key_PageDown);
    QTest::keyClick(focus, Qt::Key_PageDown);
    QTest::keyClick(focus, Qt::Key_PageUp);
    QTest::keyClicks(focus, "|");
    EXPECT_EQ(m.Line(rows), "|" + QString::number(rows));
    EXPECT_LE(m.TopLine(), rows);
    // With the check before it this puts line rows in the half-open range from TopLine to TopLine
    // + rows.
    EXPECT_GT(m.TopLine() + rows, rows) << "the caret's line in view";
}

// The view follows the caret, and the scroll range the widest line, also one made by a join.
TEST_F(ShownMemo, TheViewFollowsTheCaretAndTheWidestLine)
{
    QStringList lines;
    for (int i = 0; i < 50; ++i) lines << QString::number(i);
    // Two equal lines far wider than the numbers: they set the scroll range, and joining them
    // makes a line wider than any before.
    lines[0] = QString(100, 'a');
    lines[1] = QString(100, 'a');
    QWidget* focus = OpenAtFirstLine(lines);
    ASSERT_EQ(focus, &m);
    QScrollBar* h = m.horizontalScrollBar();
    QScrollBar* v = m.verticalScrollBar();
    const int before = h->maximum();
    EXPECT_GT(before, 0);
    QTest::keyClick(focus, Qt::Key_End);
    EXPECT_EQ(h->value(), h->maximum()) << "the caret at the end of the widest line";
    QTest::keyClick(focus, Qt::Key_Delete); // joins the two widest lines
    EXPECT_EQ(m.Line(0), QString(200, 'a'));
    // The join adds the width of 100 characters; asking for more than 90 leaves some slack for
    // rounding and margins.
    EXPECT_GT(h->maximum(), before + m.fontMetrics().horizontalAdvance(QString(90, 'a')));
    // The caret is still at column 100, where the lines were joined, so it needs a second End to
    // reach the new line's end.
    QTest::keyClick(focus, Qt::Key_End);
    EXPECT_EQ(h->value(), h->maximum());
    QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
    const int rows = m.viewport()->height() / m.fontMetrics().lineSpacing();
    EXPECT_EQ(m.TopLine(), m.LineCount() - rows) << "the last line in view";
    EXPECT_EQ(v->value(), m.TopLine());
    // The caret is now behind the two digits of the last line, so the view has to come back to the
    // left although the range is still wide.
    EXPECT_LT(h->value(), before) << "a short line's end";
    QTest::keyClick(focus, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(m.TopLine(), 0);
    EXPECT_EQ(h->value(), 0);
    // Typing at a line out of view brings it back.
    v->setValue(v->maximum());
    // Moving the bar left the caret at (0, 0). The key has to act there and bring the view back,
    // not type into a line in view.
    QTest::keyClicks(focus, "x");
    EXPECT_EQ(m.TopLine(), 0);
    EXPECT_EQ(m.Line(0).left(2), "xa");
}

// The items of the context menu a right click opens (without their shortcuts), and which are enabled.
QStringList ContextMenu(plat::TMemo& m)
{
    QStringList items;
    // Set up before the click, because an open menu may run its own event loop and hold the click
    // until it closes. The timer then reads the entries from inside that loop.
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no menu open the list stays empty, and the caller's comparison fails.
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) items << a->text().section('\t', 0, 0) + (a->isEnabled() ? "" : " (off)");
        menu->close();
    });
    // Clicks on the window rather than the viewport, since Qt makes the context menu event from
    // window input. The point is therefore in the memo's coordinates, and the memo must be a shown
    // top-level window to have a window handle.
    QTest::mouseClick(m.windowHandle(), Qt::RightButton, Qt::NoModifier, m.viewport()->mapTo(&m, QPoint(30, 5)));
    // Longer than the timer's 100 ms, so if the click returns at once the lambda still runs while
    // items, which it holds by reference, exists.
    Pump(150);
    return items;
}

TEST_F(ShownMemo, TheContextMenuOffersCutPasteAndDeleteUnlessReadOnly)
{
    Open({"abc"});
    QApplication::clipboard()->setText("clip");
    EXPECT_EQ(ContextMenu(m), (QStringList{"Cu&t (off)", "&Copy (off)", "&Paste", "Delete (off)", "Select All"}));
    QTest::keyClick(ClickAt(0, 0), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ContextMenu(m), (QStringList{"Cu&t", "&Copy", "&Paste", "Delete", "Select All"}));
    m.setReadOnly(true);
    // Read only, the editing entries are gone rather than switched off. Copy stays enabled because
    // the selection from Ctrl+A still stands.
    EXPECT_EQ(ContextMenu(m), (QStringList{"&Copy", "Select All"}));
    EXPECT_EQ(m.Lines(), QStringList{"abc"});
}

// A line too long to lay out whole is placed by columns: the caret follows it there too.
TEST_F(ShownMemo, AVeryLongLineTakesTypingAtItsEnd)
{
    Open({"short", QString(1'000'000, QLatin1Char('x'))});
    QWidget* focus = ClickAt(0, 0);
    ASSERT_EQ(focus, &m);
    // Goes to the end of the second line without a click, as that place is far outside the view.
    QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(focus, "!");
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(m.Line(1).size(), 1'000'001);
    EXPECT_TRUE(m.Line(1).endsWith("x!"));
    EXPECT_EQ(m.Line(2), QString());
    // Joins the empty third line back, which returns the caret to the end of the long line; the
    // view must scroll all the way right to it.
    QTest::keyClick(focus, Qt::Key_Backspace);
    EXPECT_EQ(m.horizontalScrollBar()->value(), m.horizontalScrollBar()->maximum()) << "at the long line's end";
    EXPECT_GT(m.horizontalScrollBar()->maximum(), 1'000'000);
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
    // The bar follows with a delay, so this polls for up to 3 seconds instead of trusting a fixed
    // wait. The test for maximum 0 is needed because at first value and maximum may both be 0,
    // which would look like the end already.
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
            // False passes the event on, so the label is still painted while its paints are
            // counted.
            return false;
        }
    } paints;
    // Installed after the window's first paints, so those don't count.
    label->installEventFilter(&paints);
    for (int i = 1; i <= 20; ++i) {
        memo->AddLine(QString::number(i));
        label->setText(QString::number(i));
        Pump(2);
    }
    // Gives the last label text time to be painted before the count is read. The check asks for at
    // least one paint because the exact number depends on timing.
    Pump(2 * plat::TMemo::kShowIntervalMs + 20);
    EXPECT_GE(paints.n, 1) << "the label's last text reaches the screen";
    const int during = paints.n;
    // A pause long enough for the streaming to count as over; the next label change must then be
    // painted within the 20 ms pumped after it.
    Pump(1100); // lines have stopped
    label->setText("after");
    Pump(20);
    EXPECT_GT(paints.n, during);
    EXPECT_EQ(memo->LineCount(), 20);
}

} // namespace
