// The terminal driven by keyboard and mouse on a real display: Enter on a focused push
// button, Enter in the Parameter field, the key panel's Auto Focus with Enter, and the
// clicks and double clicks of labels and panels.
#include "real_terminal.h"

#include <QComboBox>
#include <QSignalSpy>

namespace {

using real::Click;
using real::DoubleClick;
using real::Key;
using real::Type;

// Drives the terminal with key and mouse events and compares the bytes that arrive at the module
// with frames built here. Click, Key and Type act on the focused or given control, the form's
// handlers write to the port, and readAll fetches the result. Sequence numbers start at 0 in each
// test and rise by one with each frame, so an unexpected frame also upsets the next comparison.
// Further tests check the plat::OnKeyPress hook on a window of its own and the click signals of
// labels and panels.
class Keyboard : public RealTerminal {
protected:
    // The user frame the send panel writes with the form's fields and this Parameter.
    static QByteArray UserFrame(const QByteArray& param, uint8_t seq)
    {
        return Frame(0x00, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Bytes({0xFF, 0xFF, 0xFF, 0xFF}), param, seq);
    }

    // Items come in list order; a sent text is added at the end, so the oldest stands first.
    QStringList History() const
    {
        QStringList items;
        for (int i = 0; i < frmMain->cmbSend->count(); ++i) items << frmMain->cmbSend->itemText(i);
        return items;
    }

    // Clicks into the Parameter field and replaces its text by typing.
    void TypeParameter(const QString& text)
    {
        Click(frmMain->cmbSend->lineEdit());
        // The line edit of an editable combo box passes its focus to the box, so the box is the
        // focus widget here. A failure leaves only this helper, and the calling test goes on.
        ASSERT_EQ(QApplication::focusWidget(), frmMain->cmbSend);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        Type(text);
    }
};

// Key code and modifiers both come from the parameter, so each test below runs once for each entry
// of real::kEnterKeys.
class EnterOnButtons : public Keyboard, public ::testing::WithParamInterface<real::EnterKey> {};

TEST_P(EnterOnButtons, EnterPressesTheFocusedSendButtonEachTime)
{
    const real::EnterKey& enter = GetParam();
    // Shift+Tab from the Parameter field: Send comes first in the panel's Tab order.
    Click(frmMain->cmbSend->lineEdit());
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), frmMain->btnSend);
    EXPECT_TRUE(module->readAll(200).isEmpty()) << "moving the focus sends nothing";

    Key(enter.key, enter.mods);
    EXPECT_EQ(module->readAll(), UserFrame({}, 0));
    Key(enter.key, enter.mods);
    EXPECT_EQ(module->readAll(), UserFrame({}, 1));
    EXPECT_EQ(QApplication::focusWidget(), frmMain->btnSend);
    // Two sends of an empty Parameter leave a single empty entry, so a repeated text is not added
    // again.
    EXPECT_EQ(History(), QStringList{""});
}

// Enter works in two steps: the first only moves the focus from the field to Send, the second
// presses Send. The empty reads in between show that the first step writes no frame.
TEST_P(EnterOnButtons, EnterInTheParameterFieldGoesToSendAndTheNextEnterSendsTheTypedText)
{
    const real::EnterKey& enter = GetParam();
    TypeParameter("ABC");
    Key(enter.key, enter.mods);
    EXPECT_EQ(QApplication::focusWidget(), frmMain->btnSend);
    EXPECT_TRUE(module->readAll(300).isEmpty()) << "Enter in the field sends nothing";
    Key(enter.key, enter.mods);
    EXPECT_EQ(module->readAll(), UserFrame("ABC", 0));

    // The history holds "ABC"; "abc" typed stays "abc", however the field is left.
    TypeParameter("abc");
    EXPECT_EQ(frmMain->cmbSend->currentText(), "abc");
    Key(enter.key, enter.mods);
    EXPECT_EQ(QApplication::focusWidget(), frmMain->btnSend);
    EXPECT_EQ(frmMain->cmbSend->currentText(), "abc");
    EXPECT_TRUE(module->readAll(300).isEmpty());
    Key(enter.key, enter.mods);
    EXPECT_EQ(module->readAll(), UserFrame("abc", 1));
    // Texts that differ only in case are separate entries.
    EXPECT_EQ(History(), (QStringList{"ABC", "abc"}));
    EXPECT_EQ(frmMain->cmbSend->currentText(), "abc");
}

TEST_P(EnterOnButtons, AutoFocusStepsThroughTheKeysWithEnter)
{
    const real::EnterKey& enter = GetParam();
    // The Option menu is hidden; its item is the only way in.
    frmMain->mmW08->trigger();
    // Key events go to the focused control of the active window, so the panel must be active
    // before any key is typed.
    ASSERT_TRUE(real::ShowActive(frmRem));
    Click(frmRem->ckAutoFocus);
    ASSERT_TRUE(frmRem->ckAutoFocus->isChecked());

    // The last two payload bytes are the key number and its complement: key 7 gives 07 F8, key 8
    // gives 08 F7 and key 1 gives 01 FE.
    auto keyFrame = [](int key, uint8_t seq) {
        return Frame(0x13, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Bytes({0xFF, 0xFF, 0xFF, 0xFF}),
                     Bytes({0x83, 0x41, 0x00, 0x00, key, 0xFF ^ key}), seq);
    };
    // Starting at key 7 of 8 reaches the step from the last key back to the first with just one
    // Enter. The focus moves on after the frame is sent, so each Enter presses the key after the
    // one before.
    Click(frmRem->findChild<QPushButton*>("btnK07"));
    EXPECT_EQ(module->readAll(), keyFrame(7, 0));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "btnK08");
    Key(enter.key, enter.mods);
    EXPECT_EQ(module->readAll(), keyFrame(8, 1));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "btnK01") << "after the last key, the first";
    Key(enter.key, enter.mods);
    EXPECT_EQ(module->readAll(), keyFrame(1, 2));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "btnK02");
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterOnButtons, ::testing::ValuesIn(real::kEnterKeys), real::CaseName<real::EnterKey>);

TEST_F(Keyboard, EnterOnOtherControlsPressesNothing)
{
    Click(frmMain->edtMsgID);
    ASSERT_EQ(QApplication::focusWidget(), frmMain->edtMsgID);
    Key(Qt::Key_Return);
    EXPECT_TRUE(module->readAll(300).isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), frmMain->edtMsgID);
    // Space keeps pressing a focused button, and Ctrl+Enter is not Enter.
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    // Two steps back: from edtMsgID to the Parameter field, then to Send.
    Key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), frmMain->btnSend);
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(module->readAll(300).isEmpty());
    Key(Qt::Key_Space);
    // Sequence number 0 confirms that neither Return nor Ctrl+Return sent a frame before.
    EXPECT_EQ(module->readAll(), UserFrame({}, 0));
}

// ---------------------------------------------------------------- key hooks

TEST(KeyPressHook, SeesEachKeyTypedIntoAnEditableComboBoxOnceAndCanSwallowIt)
{
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
    // Keys typed into the box pass through both the combo box and its line edit, so the hook is
    // tried on either one; a key reported twice would show up as a doubled letter in seen.
    for (bool onEdit : {false, true}) {
        SCOPED_TRACE(onEdit ? "hook on the line edit" : "hook on the combo box");
        QWidget window;
        auto* combo = new QComboBox(&window);
        combo->setEditable(true);
        combo->setCompleter(nullptr);
        combo->setGeometry(10, 10, 200, 24);
        QString seen;
        plat::OnKeyPress(onEdit ? static_cast<QWidget*>(combo->lineEdit()) : combo, [&](QChar& key) {
            seen += key;
            // The hook gets the key by reference, and setting it to 0 swallows it. It is recorded
            // first, so "axb" and Return give "axb\r" in seen but only "ab" in the box.
            if (key == QLatin1Char('x')) key = QChar(0);
        });
        ASSERT_TRUE(real::ShowActive(&window));
        Click(combo->lineEdit());
        ASSERT_EQ(QApplication::focusWidget(), combo);
        Type("axb");
        Key(Qt::Key_Return);
        EXPECT_EQ(seen, QStringLiteral("axb\r"));
        EXPECT_EQ(combo->currentText(), "ab");
    }
}

// ---------------------------------------------------------------- clicks

struct ClickCase {
    const char* name;
    // Object name by which the test finds the control; an unknown name gives null and ends the
    // test at its first assertion.
    const char* widget;
};

class Clicks : public Keyboard, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(Clicks, ADoubleClickIsOneClickAndOneDoubleClick)
{
    QWidget* w = frmMain->findChild<QWidget*>(GetParam().widget);
    ASSERT_NE(w, nullptr);
    // The signals are named as strings because the controls are reached as plain QWidget pointers,
    // which have no such signals to point to.
    QSignalSpy clicks(w, SIGNAL(clicked())), doubles(w, SIGNAL(doubleClicked()));
    // A double click holds two presses and two releases, and the second release must not count as
    // another click. The single click afterwards raises clicks to 2 and leaves doubles at 1.
    DoubleClick(w);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(doubles.count(), 1);
    Click(w);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(doubles.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Controls, Clicks,
                         ::testing::Values(ClickCase{"SrcIDLabel", "lblSendSrcID"}, ClickCase{"MsgIDLabel", "lblSendMsgID"},
                                           ClickCase{"DstIDLabel", "lblSendDstID"}, ClickCase{"ClockPanel", "pnlClock"}),
                         real::CaseName<ClickCase>);

// Each double click flips Tag between 0 and 1, so a handler that ran twice for one double click
// would leave it at 0 and fail the first check.
TEST_F(Keyboard, ADoubleClickOnSrcIDSwitchesTheFollowModeOnOnce)
{
    DoubleClick(frmMain->lblSendSrcID);
    EXPECT_EQ(frmMain->lblSendSrcID->Tag, 1);
    EXPECT_EQ(plat::FontColor(frmMain->lblSendSrcID), plat::clRed());
    DoubleClick(frmMain->lblSendSrcID);
    EXPECT_EQ(frmMain->lblSendSrcID->Tag, 0);
}

TEST_F(Keyboard, AClickThatEndsOutsideTheLabelIsNoClick)
{
    QSignalSpy clicks(frmMain->lblSendSrcID, SIGNAL(clicked()));
    QWindow* win = frmMain->windowHandle();
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, real::InWindow(frmMain->lblSendSrcID, {2, 2}));
    // Qt delivers the release to the widget that took the press, even with the pointer over
    // edtSrcID, so the label gets it and has to tell from the position that it is no click.
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, real::InWindow(frmMain->edtSrcID, {5, 5}));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(frmMain->lblSendSrcID->Tag, 0);
}

} // namespace
