// The install menu driven by keyboard and mouse on a real display: Enter on the buttons
// in their Tab order, and the setup-program pick in the real open dialog.
#include "../setupmenu/menu_fixture.h"
#include "real_input.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

using real::Click;
using real::Key;
using real::Type;

class MenuInput : public MenuTest {
protected:
    // drv has file names appended directly, so it must end with a separator.
    QString drv, app, opener;
    QByteArray savedPath;

    void SetUp() override
    {
        // The skip leaves SetUp here, but googletest still calls TearDown, which therefore can't
        // assume that the rest of SetUp ran.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        MenuTest::SetUp();
        savedPath = qgetenv("PATH");
        drv = Folder("drv");
        Installer(drv + "a.sh");
        Installer(drv + "b.sh");
        WriteFile(drv + "c.txt", "comment\r\n");
        app = Installer(Folder("app") + "setup.sh");
        // The file manager that the documents button starts, found first on the search path.
        const QString bin = Folder("bin");
        opener = Installer(bin + "xdg-open");
        // The stub folder goes in front and the old path stays behind it, so xdg-open resolves to
        // the stub while other commands are still found.
        qputenv("PATH", QFile::encodeName(bin) + ":" + savedPath);
        WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_FILE64=b.sh", "USB_CMT_=c.txt",
                       "APP_FILE=" + app, "DOC_PATH=" + folder.path("docs")});
        Start();
        ASSERT_TRUE(real::ShowActive(frmMain));
        // A click on the driver comment puts the focus on the first button.
        Click(frmMain->memoUSB->viewport());
        ASSERT_EQ(QApplication::focusWidget(), frmMain->btnUSB);
    }
    void TearDown() override
    {
        // savedPath is still null when SetUp skipped before saving it; PATH was not changed then
        // and must not be overwritten.
        if (!savedPath.isNull()) qputenv("PATH", savedPath);
        MenuTest::TearDown();
    }
};

struct ButtonCase {
    const char* name;
    int tabs;          // Tab presses from btnUSB
    const char* button;
    real::EnterKey enter;
};

class EnterInTabOrder : public MenuInput, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(EnterInTabOrder, EnterPressesTheButtonThatTabReached)
{
    const ButtonCase& c = GetParam();
    // Zero presses leave the focus on btnUSB. The first Tab lands on rb32, so btnApp takes two,
    // btnDoc three and btnClose four.
    for (int i = 0; i < c.tabs; ++i) Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), c.button);
    Key(c.enter.key, c.enter.mods);

    const QString button = c.button;
    // For btnClose this is empty and matches none of the programs, so every count is expected to
    // be 0.
    const QString started = button == "btnUSB" ? drv + "a.sh" : button == "btnApp" ? app : button == "btnDoc" ? opener : "";
    // All three programs are counted, not just the expected one, so a button that starts a
    // neighbour's program fails too.
    for (const QString& program : {drv + "a.sh", app, opener})
        EXPECT_EQ(Runs(program), program == started ? 1 : 0) << program.toStdString();
    EXPECT_EQ(frmMain->isVisible(), button != "btnClose");
    EXPECT_TRUE(presenter.boxes.empty());
    if (button == "btnClose") return;
    // The focus stays on the button, so Enter starts the same program once more.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), button);
    Key(c.enter.key, c.enter.mods);
    // Runs() adds up over the test, so the second press brings the count to 2.
    EXPECT_EQ(Runs(started), 2) << started.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, EnterInTabOrder,
    ::testing::Values(ButtonCase{"DriverReturn", 0, "btnUSB", real::kEnterKeys[0]},
                      ButtonCase{"DriverKeypad", 0, "btnUSB", real::kEnterKeys[1]},
                      ButtonCase{"AppReturn", 2, "btnApp", real::kEnterKeys[0]},
                      ButtonCase{"DocumentsKeypad", 3, "btnDoc", real::kEnterKeys[1]},
                      ButtonCase{"CloseReturn", 4, "btnClose", real::kEnterKeys[0]}),
    real::CaseName<ButtonCase>);

TEST_F(MenuInput, EnterOnARadioButtonStartsNothing)
{
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), frmMain->rb32);
    Key(Qt::Key_Return);
    for (const QString& program : {drv + "a.sh", drv + "b.sh", app, opener}) EXPECT_EQ(Runs(program), 0);
}

// ---------------------------------------------------------------- the setup-program pick

struct PickCase {
    const char* name;
    const char* typed;  // relative to the program folder; null: Escape
    bool exists;
};

class SetupPick : public MenuInput, public ::testing::WithParamInterface<PickCase> {};

TEST_P(SetupPick, TheOpenDialogTakesTheTypedName)
{
    const PickCase& c = GetParam();
    plat::SetPresenter(nullptr); // the real dialog
    real::DoubleClick(frmMain->sBar);
    ASSERT_TRUE(frmMain->edtAppName->isVisible()) << "authoring mode";
    // Stays a null string in the Escape case, where nothing is typed.
    const QString typed = c.typed ? folder.path(c.typed) : QString();
    if (c.exists) WriteFile(typed, "#!/bin/sh\n");

    bool refused = false;
    // Both handlers must exist before the Return below that opens the dialog, because dialog.ran()
    // is checked straight after that key. Rejecting the message box lets a refusal end as a failed
    // expectation instead of a box left open.
    real::OnModal<QMessageBox> refusal([&](QMessageBox* box) {
        refused = true;
        box->reject();
    });
    real::OnModal<QFileDialog> dialog([&](QFileDialog* d) {
        EXPECT_EQ(d->selectedFiles().value(0), app) << "the dialog proposes APP_FILE";
        if (!c.typed) {
            Key(Qt::Key_Escape);
            return;
        }
        // Selects the proposed name, so that typing replaces it rather than adding to it.
        Key(Qt::Key_A, Qt::ControlModifier);
        Type(typed);
        Key(Qt::Key_Return);
        if (d->isVisible() && !refused) Key(Qt::Key_Return); // the first one took a completion
    });
    // Two Tabs reach btnApp only if the double click on the status bar left the focus on btnUSB.
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), frmMain->btnApp);
    Key(Qt::Key_Return);
    ASSERT_TRUE(dialog.ran());
    // Holds for the "Missing" case as well: a name with no file behind it is accepted without a
    // message.
    EXPECT_FALSE(refused);

    // After Escape the old APP_FILE stays and the status panel remains empty.
    EXPECT_EQ(APP_FILE, c.typed ? typed : app);
    EXPECT_EQ(frmMain->sBar->PanelText(1), c.typed ? typed : "");
    EXPECT_EQ(Runs(app), 0) << "a pick starts nothing";
    if (c.typed) {
        EXPECT_FALSE(ReadIni().contains(typed)) << "the pick alone is not saved";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SetupPick,
                         ::testing::Values(PickCase{"Missing", "app/new-setup.sh", false},
                                           PickCase{"Existing", "app/other-setup.sh", true},
                                           PickCase{"Cancelled", nullptr, false}),
                         real::CaseName<PickCase>);

} // namespace
