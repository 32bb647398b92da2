// The terminal's real dialogs on a real display, answered by keyboard and mouse: the
// exception box, the font dialog and the monitor's open dialog.
#include "real_terminal.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace {

using real::Click;
using real::DoubleClick;
using real::Key;
using real::OnModal;
using real::Type;

// Adds the real message boxes and dialogs to the running terminal. Each test arms an OnModal
// before the input that opens a dialog, because that input does not return until the dialog has
// closed.
class Dialogs : public RealTerminal {
protected:
    void SetUp() override
    {
        RealTerminal::SetUp();
        // Comes after the base SetUp, which starts the terminal with the fixture's presenter. If
        // the base skips, only its own SetUp returns: this line still runs, but the test body does
        // not.
        plat::SetPresenter(nullptr); // the real boxes and dialogs
    }
};

// ---------------------------------------------------------------- exception box

struct Shown {
    // Copied while the box is open, so the tests can check the values after it has gone.
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Records the next message box and closes it with Enter.
std::unique_ptr<OnModal<QMessageBox>> RecordBox(Shown& shown)
{
    // Returned by pointer because OnModal holds a timer whose handler refers to the object's
    // address, so it cannot be moved. shown is held by reference and has to outlive the result.
    return std::make_unique<OnModal<QMessageBox>>([&shown](QMessageBox* box) {
        // Read before Enter is pressed, since that closes the box.
        shown = {box->text(), box->windowTitle(), box->icon()};
        Key(Qt::Key_Return);
    });
}

TEST_F(Dialogs, ARefusedSendShowsTheConversionErrorWithAFullStop)
{
    Click(frmMain->edtDstID);
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("1 2 3 4");
    for (int i = 0; i < 3; ++i) Key(Qt::Key_Tab, Qt::ShiftModifier);
    // Guards the three steps back through the tab order: if it changes, Enter would go to another
    // control.
    ASSERT_EQ(QApplication::focusWidget(), frmMain->btnSend);

    Shown shown;
    auto box = RecordBox(shown);
    Key(Qt::Key_Return);
    ASSERT_TRUE(box->ran());
    // The spaces in the typed id leave "1 " as the first piece, which is refused with its 0x
    // prefix. The message itself has no full stop; the box adds it.
    EXPECT_EQ(shown.text, "'0x1 ' は整数ではありません.");
    EXPECT_EQ(shown.title, QString::fromLatin1(kAppTitle));
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    // Listens for 300 ms to show that nothing went out on the port.
    EXPECT_TRUE(module->readAll(300).isEmpty());
}

struct StopCase {
    const char* name;
    const char* message;
    const char* shown;
};

class FullStop : public Dialogs, public ::testing::WithParamInterface<StopCase> {};

TEST_P(FullStop, TheBoxEndsTheMessageInOneFullStop)
{
    Shown shown;
    auto box = RecordBox(shown);
    plat::ShowException(plat::Error(QString::fromUtf8(GetParam().message)));
    ASSERT_TRUE(box->ran());
    EXPECT_EQ(shown.text, QString::fromUtf8(GetParam().shown));
}

// Only "." counts as a full stop: a message ending in "。" still gets one added. An existing "." is
// not doubled, and an empty message stays empty.
INSTANTIATE_TEST_SUITE_P(Messages, FullStop,
                         ::testing::Values(StopCase{"WithoutOne", "Cannot open file \"/x\"", "Cannot open file \"/x\"."},
                                           StopCase{"WithOne", "Disk full.", "Disk full."},
                                           StopCase{"JapaneseEnd", "'0x' は整数ではありません。", "'0x' は整数ではありません。."},
                                           StopCase{"Empty", "", ""}),
                         real::CaseName<StopCase>);

// ---------------------------------------------------------------- font dialog

struct FontCase {
    const char* name;
    const char* size;  // typed into the size field first, unless null
    Qt::Key close;     // Return: OK, Escape: Cancel
    int shownSize;     // points the monitor shows afterwards; 0: the font is unchanged
};

class FontDialog : public Dialogs, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontDialog, OpensOnTheFontAsDrawnAndKeepsItUnlessChanged)
{
    const FontCase& c = GetParam();
    const QFont before = frmMain->memoRecv->font();
    const QFontInfo drawn(before);
    // Makes sure the case is a real one: if the requested and the drawn family were the same, the
    // checks on the offered font would prove nothing.
    EXPECT_NE(drawn.family(), before.family()) << "the form's font is drawn with a substitute";
    const QString caption = frmMain->pnlFont->Caption();
    ASSERT_EQ(caption, "Size:" + QString::number(drawn.pointSize()));

    QFont offered;
    OnModal<QFontDialog> dialog([&](QFontDialog* d) {
        // Taken before any typing, so it is the font the dialog opened with.
        offered = d->currentFont();
        if (c.size) {
            // The family, style and size fields come first; only the size is typed into.
            QLineEdit* sizeField = nullptr;
            // Read-only fields are passed over, and the first one that can be edited is the size.
            for (QLineEdit* e : d->findChildren<QLineEdit*>())
                if (!sizeField && !e->isReadOnly()) sizeField = e;
            // A failure here leaves only the handler. OnModal then finds the dialog still open,
            // reports it and closes it.
            ASSERT_NE(sizeField, nullptr);
            Click(sizeField);
            Key(Qt::Key_A, Qt::ControlModifier);
            Type(c.size);
        }
        Key(c.close);
    });
    DoubleClick(frmMain->pnlFont);
    ASSERT_TRUE(dialog.ran());
    EXPECT_EQ(QFontInfo(offered).family(), drawn.family());
    EXPECT_EQ(offered.pointSize(), drawn.pointSize());

    const QFont after = frmMain->memoRecv->font();
    if (c.shownSize == 0) {
        // Pressing OK without a change must not replace the requested family with the substitute
        // that the dialog showed.
        EXPECT_EQ(after, before);
        EXPECT_EQ(frmMain->pnlFont->Caption(), caption);
    } else {
        EXPECT_EQ(QFontInfo(after).family(), drawn.family());
        EXPECT_EQ(after.pointSize(), c.shownSize);
        EXPECT_EQ(frmMain->pnlFont->Caption(), "Size:" + QString::number(c.shownSize));
    }
}

// Cancel also types 16, so it shows that a changed size is dropped and not merely that nothing was
// entered.
INSTANTIATE_TEST_SUITE_P(Answers, FontDialog,
                         ::testing::Values(FontCase{"OkUnchanged", nullptr, Qt::Key_Return, 0},
                                           FontCase{"Cancel", "16", Qt::Key_Escape, 0},
                                           FontCase{"OkOtherSize", "16", Qt::Key_Return, 16}),
                         real::CaseName<FontCase>);

// ---------------------------------------------------------------- monitor open dialog

struct OpenCase {
    const char* name;
    bool exists;
};

class OpenDialog : public Dialogs, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenDialog, ATypedNameLoadsAnExistingFileAndAMissingOneIsRefusedInTheDialog)
{
    const OpenCase& c = GetParam();
    const QString file = folder.path(c.exists ? "mon.Txt" : "zz-missing.Txt");
    if (c.exists) {
        // The file is closed at the end of this block, so its contents are written out before the
        // dialog opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(" 0Fh 5Ah\r\n 01h\r\n");
    }
    // A known line that shows whether the monitor was replaced or left alone.
    frmMain->memoRecv->SetLines({"kept"});

    Shown warning;
    bool stayedOpen = false;
    // Filled inside the dialog's handler but kept out here, so the test can ask afterwards whether
    // a warning came up.
    std::unique_ptr<OnModal<QMessageBox>> box;
    OnModal<QFileDialog> dialog([&](QFileDialog* d) {
        Type(file);
        // Armed after the typing and before Enter, which is the key that brings up the warning for
        // a missing file.
        box = RecordBox(warning);
        Key(Qt::Key_Return);
        if (d->isVisible() && !box->ran()) Key(Qt::Key_Return); // the first one took a completion
        stayedOpen = d->isVisible();
        if (stayedOpen) {
            // The warning had the keyboard, so the dialog has to get it back before Escape can
            // reach it.
            ASSERT_TRUE(real::ShowActive(d));
            Key(Qt::Key_Escape);
        }
    });
    QTest::keyClick(frmMain->windowHandle(), Qt::Key_F, Qt::AltModifier);
    Key(Qt::Key_O);
    // Also guards the checks below: box is created only in the handler and is null if that never
    // ran.
    ASSERT_TRUE(dialog.ran());

    if (c.exists) {
        EXPECT_FALSE(box->ran());
        EXPECT_FALSE(stayedOpen);
        // The line ends are removed, while the blank at the start of each line is kept.
        EXPECT_EQ(frmMain->memoRecv->Lines(), (QStringList{" 0Fh 5Ah", " 01h"}));
        EXPECT_EQ(frmMain->sBar->PanelText(1), file);
    } else {
        ASSERT_TRUE(box->ran());
        EXPECT_TRUE(warning.text.contains("File not found")) << warning.text.toStdString();
        EXPECT_TRUE(stayedOpen);
        // Neither the refusal nor the Escape may touch the monitor or put a file name in the
        // status bar.
        EXPECT_EQ(frmMain->memoRecv->Lines(), QStringList{"kept"});
        EXPECT_EQ(frmMain->sBar->PanelText(1), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, OpenDialog, ::testing::Values(OpenCase{"Existing", true}, OpenCase{"Missing", false}),
                         real::CaseName<OpenCase>);

} // namespace
