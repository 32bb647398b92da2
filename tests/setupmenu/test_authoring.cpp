// The authoring mode: switching it, the driver pick, the setup-program pick, the
// application name and picture, and what each writes to the settings file.
#include "menu_fixture.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

class Authoring : public MenuTest {
protected:
    // Ends in '/', so file names are appended directly; it is also the USB_PATH that
    // StartAuthoring writes.
    QString drv;

    void SetUp() override
    {
        MenuTest::SetUp();
        drv = Folder("drv");
        WriteFile(drv + "c.txt", "old comment\r\n");
    }
    // A menu with a driver group, switched into authoring mode by a double click.
    void StartAuthoring(QStringList extra = {})
    {
        // The settings have to be on disk before Start, because showing the window is what applies
        // them.
        WriteSettings(QStringList{"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_CMT_=c.txt"} + extra);
        Start();
        DoubleClickStatusBar();
        // A failed ASSERT leaves only this helper; the calling test still goes on.
        ASSERT_TRUE(frmMain->edtAppName->isVisible());
    }
    // Each call toggles the mode. sendEvent delivers at once, so the new mode is in force when
    // this returns.
    void DoubleClickStatusBar()
    {
        QWidget* bar = frmMain->sBar;
        const QPointF at(20, 5);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(bar, &dbl);
    }
    // Goes straight to the edit, so no keyboard focus is needed. Delivery is synchronous: whatever
    // dialog the key opens takes its answer during this call, so Choose has to come first.
    void PressKey(int key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(frmMain->edtAppName, &press);
    }
    void PressEnter() { PressKey(Qt::Key_Return, "\r"); }
    // Answers the next open dialog with path ("" cancels).
    void Choose(const QString& path) { presenter.openAnswers.push_back(path); }
    // The file's value for a key, or "<absent>".
    QString Stored(const QString& key) const
    {
        // The first matching line counts, in whatever section it stands. The '=' belongs to the
        // prefix, so a key cannot match a longer one, and a key present without a value gives ""
        // rather than "<absent>".
        for (const QString& line : ReadIni().split("\r\n"))
            if (line.startsWith(key + "=")) return line.mid(key.size() + 1);
        return "<absent>";
    }
    // Makes missing folders and writes BMP data whatever the extension of path. The picture tests
    // recognise the loaded image by the default size.
    QString Picture(const QString& path, QSize size = {40, 30}) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        EXPECT_TRUE(img.save(path, "bmp"));
        return path;
    }
    void ExpectNothingReported() const
    {
        EXPECT_TRUE(presenter.boxes.empty());
        EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join('|').toStdString();
    }
};

TEST_F(Authoring, DoubleClickSwitchesTheModeAndTheEditShowsTheName)
{
    WriteSettings({"APP_NAME=Kit App"});
    Start();
    EXPECT_TRUE(frmMain->edtAppName->isHidden());
    DoubleClickStatusBar();
    EXPECT_TRUE(frmMain->edtAppName->isVisible());
    EXPECT_EQ(frmMain->edtAppName->text(), "Kit App");
    // Text typed without Enter never reaches APP_NAME. The edit is refilled from APP_NAME when the
    // mode comes on, not when it goes off, so the typed text survives the hiding and is replaced
    // by the next switch.
    frmMain->edtAppName->setText("typed, not entered");
    DoubleClickStatusBar();
    EXPECT_TRUE(frmMain->edtAppName->isHidden());
    EXPECT_EQ(frmMain->edtAppName->text(), "typed, not entered") << "hiding leaves the edit as it is";
    EXPECT_EQ(APP_NAME, "Kit App");
    DoubleClickStatusBar();
    EXPECT_EQ(frmMain->edtAppName->text(), "Kit App");
    EXPECT_FALSE(folder.readIni().contains("typed"));
}

TEST_F(Authoring, NameEnteredWithoutAPictureComesBackWhenTheModeReturns)
{
    StartAuthoring({"APP_NAME=Old"});
    frmMain->edtAppName->setText("New name");
    // Enter takes over the name and then opens the picture dialog, so the cancelling answer must
    // be queued before the key is sent.
    Choose("");
    PressEnter();
    EXPECT_EQ(frmMain->gboxApp->title(), "New name");
    DoubleClickStatusBar();
    DoubleClickStatusBar();
    EXPECT_EQ(frmMain->edtAppName->text(), "New name");
    EXPECT_EQ(Stored("APP_NAME"), "Old") << "nothing written without a picture";
}

// One driver pick: the chosen folder, the state before it and whether the 32/64-bit choice shows
// afterwards. With bothNamesBefore the settings start with USB_FILE64=b.sh besides
// USB_FILE32=a.sh.
struct PickCase {
    const char* name;
    const char* folder;     // below the program folder
    bool select64;
    bool bothNamesBefore;
    bool choice;            // radio buttons shown afterwards
};

class DriverPick : public Authoring, public ::testing::WithParamInterface<PickCase> {};

TEST_P(DriverPick, StoresTheInstallerAndDecidesTheChoiceByTheFolder)
{
    const PickCase& c = GetParam();
    const QString chosenDir = Folder(c.folder);
    // The pick loads the comment by this fixed name from the chosen folder, so it must exist
    // beforehand. Installer.sh is never created: the pick only stores its name.
    WriteFile(chosenDir + "USB_Driver_Comment.Txt", plat::ToCp932("新しいコメント\r\n"));
    StartAuthoring(c.bothNamesBefore ? QStringList{"USB_FILE64=b.sh"} : QStringList{});
    frmMain->rb64->setChecked(c.select64);
    Choose(chosenDir + "Installer.sh");
    frmMain->btnUSB->click();

    ASSERT_EQ(presenter.openRequests.size(), 1u);
    // The dialog opens on the name stored for the selected radio button. For "USB/STM32F4", with
    // 64-bit selected and both names set, that is drv + "b.sh"; a missing name would leave just
    // the folder.
    EXPECT_EQ(presenter.openRequests[0].fileName, drv + (c.select64 ? (c.bothNamesBefore ? "b.sh" : "") : "a.sh"));
    EXPECT_EQ(presenter.openRequests[0].filter, "All File (*)");
    EXPECT_EQ(USB_PATH, chosenDir);
    EXPECT_EQ(c.select64 ? USB_FILE64 : USB_FILE32, "Installer.sh");
    // Only the selected side's name is replaced. The other keeps its value even though USB_PATH
    // now points to a different folder.
    EXPECT_EQ(c.select64 ? USB_FILE32 : USB_FILE64, c.select64 ? "a.sh" : (c.bothNamesBefore ? "b.sh" : ""));
    EXPECT_EQ(USB_CMT_, "USB_Driver_Comment.Txt");
    EXPECT_EQ(frmMain->sBar->PanelText(1), chosenDir + "Installer.sh");
    EXPECT_EQ(frmMain->sBar->PanelText(0), "");
    EXPECT_EQ(!frmMain->rb32->isHidden(), c.choice);
    EXPECT_EQ(!frmMain->rb64->isHidden(), c.choice);
    // The button is lower, 25 instead of 41, while the radio buttons are shown.
    EXPECT_EQ(frmMain->btnUSB->height(), c.choice ? 25 : 41);
    EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"新しいコメント"});
    // The pick itself writes the file, all thirteen keys.
    EXPECT_EQ(Stored("USB_PATH"), chosenDir);
    EXPECT_EQ(Stored(c.select64 ? "USB_FILE64" : "USB_FILE32"), "Installer.sh");
    EXPECT_EQ(Stored("USB_CMT_"), "USB_Driver_Comment.Txt");
    // One line for [FILE] and thirteen for the keys. The starting file had only four or five
    // lines, so the save also adds the keys that were missing.
    EXPECT_EQ(ReadIni().count("\r\n"), 14);
    ExpectNothingReported();
}

// The choice follows the folder name alone, with exact capitals. The first row shows the buttons
// with just one name stored, while the last three hide them although both names are set.
const PickCase kPickCases[] = {
    {"STM32 folder, only the 32-bit name yet", "USB/STM32/x86", false, false, true},
    {"STM32 folder, 64-bit selected", "USB/STM32F4", true, true, true},
    {"same letters in other capitals", "USB/stm32", false, true, false},
    {"mixed capitals", "USB/Stm32", true, true, false},
    {"no STM32, both names set", "USB/FTDI", false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Folders, DriverPick, ::testing::ValuesIn(kPickCases));

TEST_F(Authoring, DriverPickCancelledChangesNothing)
{
    StartAuthoring();
    // Compared as raw bytes, so even a save with unchanged values would show up if it added the
    // missing keys.
    const QByteArray before = folder.readIni();
    Choose("");
    frmMain->btnUSB->click();
    EXPECT_EQ(presenter.openRequests.size(), 1u);
    EXPECT_EQ(USB_PATH, drv);
    EXPECT_EQ(USB_CMT_, "c.txt");
    EXPECT_EQ(frmMain->sBar->PanelText(1), "");
    EXPECT_EQ(folder.readIni(), before);
    EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"old comment"});
}

// Fixes the order inside the pick: values are stored, the file is saved and the radio buttons
// shown before the comment is read. The failing read therefore leaves the new USB_PATH on disk and
// the old comment on screen.
TEST_F(Authoring, DriverPickWithoutACommentFileIsSavedThenReported)
{
    const QString chosenDir = Folder("STM32 bare");
    StartAuthoring();
    Choose(chosenDir + "setup.sh");
    frmMain->btnUSB->click();
    ASSERT_EQ(presenter.exceptions.size(), 1);
    EXPECT_TRUE(presenter.exceptions[0].contains("USB_Driver_Comment.Txt")) << presenter.exceptions[0].toStdString();
    EXPECT_EQ(Stored("USB_PATH"), chosenDir);
    EXPECT_FALSE(frmMain->rb32->isHidden());
    EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"old comment"});
}

TEST_F(Authoring, DriverPickOnAReadOnlyFile)
{
    WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_CMT_=c.txt"});
    // Has to follow WriteSettings, which needs the file writable, and precede Start, so the menu
    // meets a read-only file from the beginning.
    QFile::setPermissions(folder.iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = folder.readIni();
    const QString chosenDir = Folder("new");
    WriteFile(chosenDir + "USB_Driver_Comment.Txt", "new comment\r\n");
    Start();
    DoubleClickStatusBar();
    Choose(chosenDir + "inst.sh");
    frmMain->btnUSB->click();
    ExpectNothingReported();
    EXPECT_EQ(folder.readIni(), before);
    EXPECT_EQ(frmMain->sBar->PanelText(1), chosenDir + "inst.sh");
    EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"new comment"}) << "the menu shows the new values";
    // The installer just picked runs in normal mode.
    const QString inst = Installer(chosenDir + "inst.sh");
    // Back to normal mode, where the same button runs the installer instead of opening the dialog.
    // Runs is read right after the click without pumping events, so the script must have recorded
    // its start by the time click returns.
    DoubleClickStatusBar();
    frmMain->btnUSB->click();
    EXPECT_EQ(Runs(inst), 1);
    Stop();
    // Start clears every setting first, so USB_PATH can only come from the file here, not from the
    // earlier pick in memory.
    Start();
    EXPECT_EQ(USB_PATH, drv) << "the next start reads the old file";
    EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"old comment"});
}

TEST_F(Authoring, SetupProgramPickIsUsedAtOnceButSavedOnlyByALaterPick)
{
    StartAuthoring({"APP_FILE=/old/setup"});
    const QByteArray before = folder.readIni();
    const QString setup = Installer(Folder("app dir") + "setup.sh");
    Choose(setup);
    frmMain->btnApp->click();
    ASSERT_EQ(presenter.openRequests.size(), 1u);
    EXPECT_EQ(presenter.openRequests[0].fileName, "/old/setup");
    EXPECT_EQ(APP_FILE, setup);
    EXPECT_EQ(frmMain->sBar->PanelText(1), setup);
    EXPECT_EQ(folder.readIni(), before) << "the pick does not save";
    EXPECT_EQ(Runs(setup), 0) << "in authoring mode the button picks, it does not start";

    DoubleClickStatusBar();
    frmMain->btnApp->click();
    EXPECT_EQ(Runs(setup), 1) << "a folder with a blank, unquoted, as the pick stores it";

    DoubleClickStatusBar();
    // Without this comment file the driver pick would report an exception and
    // ExpectNothingReported would fail.
    WriteFile(drv + "USB_Driver_Comment.Txt", "c\r\n");
    Choose(drv + "a.sh");
    frmMain->btnUSB->click();
    // A driver pick writes all the keys from memory, so the APP_FILE picked earlier goes to disk
    // along with the driver values.
    EXPECT_EQ(Stored("APP_FILE"), setup) << "the driver pick writes it";
    ExpectNothingReported();
}

TEST_F(Authoring, SetupProgramPickLostWhenTheMenuCloses)
{
    StartAuthoring({"APP_FILE=/old/setup"});
    Choose(folder.path("new setup"));
    frmMain->btnApp->click();
    // Neither closing the window nor deleting it in Stop writes the picked path, which is why the
    // old one is still stored.
    frmMain->btnClose->click();
    Stop();
    EXPECT_EQ(Stored("APP_FILE"), "/old/setup");
}

TEST_F(Authoring, SetupProgramPickCancelled)
{
    StartAuthoring({"APP_FILE=/old/setup"});
    Choose("");
    frmMain->btnApp->click();
    EXPECT_EQ(APP_FILE, "/old/setup");
    EXPECT_EQ(frmMain->sBar->PanelText(1), "");
}

// A name as typed, as the group box shows it right after Enter, and as APP_NAME and the file hold
// it.
struct NameCase {
    const char* typed;
    const char* caption;
    const char* stored;
};

class NameAndPicture : public Authoring, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameAndPicture, EnterSetsTheNameAndThePicturePickSavesBoth)
{
    const NameCase& c = GetParam();
    StartAuthoring({"APP_NAME=Old"});
    // Kept in a subfolder so that the full path and the stored bare name differ.
    const QString pic = Picture(folder.path("pictures/app logo.bmp"));
    frmMain->edtAppName->setText(QString::fromUtf8(c.typed));
    Choose(pic);
    // Taken before Enter, because loading a picture from another folder must not leave the process
    // in that folder.
    const QString cwd = QDir::currentPath();
    PressEnter();
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(frmMain->gboxApp->title(), QString::fromUtf8(c.caption));
    EXPECT_EQ(APP_NAME, QString::fromUtf8(c.stored));
    EXPECT_EQ(APP_IMG_, "app logo.bmp") << "the bare file name";
    EXPECT_EQ(frmMain->imgApp->Picture().size(), QSize(40, 30)) << "loaded from where it was chosen";
    // Whether the picture shows is settled at the start, when APP_IMG_ was still empty; loading
    // one later does not unhide it.
    EXPECT_TRUE(frmMain->imgApp->isHidden()) << "no picture at the start: shown from the next start";
    EXPECT_EQ(Stored("APP_NAME"), QString::fromUtf8(c.stored));
    EXPECT_EQ(Stored("APP_IMG_"), "app logo.bmp");
    EXPECT_EQ(frmMain->edtAppName->text(), QString::fromUtf8(c.typed)) << "Enter is left to the edit";
    ExpectNothingReported();

    // At the next start the picture is looked for in the current folder.
    Stop();
    // Only "app logo.bmp" was stored, so the start finds it solely from this folder. The current
    // folder belongs to the whole process and is put back at once, before a failing check could
    // matter to other tests.
    QDir::setCurrent(folder.path("pictures"));
    Start();
    QDir::setCurrent(cwd);
    ExpectNothingReported();
    EXPECT_FALSE(frmMain->imgApp->isHidden());
    // *c.stored is zero for the empty string. An unnamed application then gets the caption with
    // blanks around it, unlike the plain "Application" shown right after Enter.
    EXPECT_EQ(frmMain->gboxApp->title(), *c.stored ? QString::fromUtf8(c.stored) : QString(" Application "));
}

const NameCase kNameCases[] = {
    {"無線キット App", "無線キット App", "無線キット App"},
    {"", "Application", ""},
};

INSTANTIATE_TEST_SUITE_P(Names, NameAndPicture, ::testing::ValuesIn(kNameCases));

TEST_F(Authoring, PicturePickCancelledKeepsTheNameOnScreenOnly)
{
    StartAuthoring({"APP_NAME=Old"});
    const QByteArray before = folder.readIni();
    // Enter changes the caption and APP_NAME in memory first; the save depends on a picture being
    // picked, so cancelling leaves the file alone.
    frmMain->edtAppName->setText("Shown only");
    Choose("");
    PressEnter();
    EXPECT_EQ(frmMain->gboxApp->title(), "Shown only");
    EXPECT_EQ(APP_NAME, "Shown only");
    EXPECT_EQ(folder.readIni(), before);
}

TEST_F(Authoring, PicturePickStartsAtTheDialogsLastFile)
{
    StartAuthoring();
    WriteFile(drv + "USB_Driver_Comment.Txt", "c\r\n");
    Choose(drv + "a.sh");
    frmMain->btnUSB->click();
    Choose("");
    PressEnter();
    ASSERT_EQ(presenter.openRequests.size(), 2u);
    // The picture dialog is request 1, after the driver pick's request 0, and opens on the file
    // chosen there.
    EXPECT_EQ(presenter.openRequests[1].fileName, drv + "a.sh");
}

TEST_F(Authoring, PictureThatCannotBeLoadedIsReportedAndNotSaved)
{
    StartAuthoring({"APP_NAME=Old", "APP_IMG_=old.bmp"});
    const QByteArray before = folder.readIni();
    // Real GIF header bytes, yet the message names the extension.
    WriteFile(folder.path("anim.gif"), "GIF89a");
    frmMain->edtAppName->setText("New");
    Choose(folder.path("anim.gif"));
    PressEnter();
    ASSERT_EQ(presenter.exceptions.size(), 2) << "the missing old picture at the start, then the GIF";
    EXPECT_EQ(presenter.exceptions[1], "Unknown picture file extension (.gif)");
    EXPECT_EQ(APP_NAME, "New");
    // APP_IMG_ is set before the load and the save comes after it, so a failing load leaves the
    // new values in memory and the old ones on disk.
    EXPECT_EQ(APP_IMG_, "anim.gif") << "changed in memory only";
    EXPECT_EQ(folder.readIni(), before);
}

TEST_F(Authoring, OtherKeysAreLeftToTheEdit)
{
    StartAuthoring();
    // Starts from an empty edit, so the final text consists of just the two keys sent.
    frmMain->edtAppName->clear();
    PressKey(Qt::Key_A, "a");
    PressKey(Qt::Key_B, "b");
    EXPECT_EQ(frmMain->edtAppName->text(), "ab");
    EXPECT_TRUE(presenter.openRequests.empty());
    // Typing alone does not touch the caption; that takes Enter.
    EXPECT_EQ(frmMain->gboxApp->title(), " Application ");
}

TEST_F(Authoring, NoDriverFolderHidesTheDriverPick)
{
    // No settings are written first, so there is no USB_PATH and the button stays hidden even in
    // authoring mode.
    Start();
    DoubleClickStatusBar();
    EXPECT_FALSE(frmMain->btnUSB->isVisible());
}

} // namespace
