// Starting the installers, the setup program and the file manager: which command line
// starts, the wait, the buttons meanwhile, failures, and input that arrives during a wait.
#include "menu_fixture.h"

#include <QMouseEvent>
#include <QTimer>
#include <thread>

namespace {

// PATH is read after the base class is set up and put back before the base class cleans up. A test
// may therefore extend the search path or replace it outright without the change reaching the
// tests that run after it in the same process.
class Run : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        savedPath_ = qgetenv("PATH");
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath_);
        MenuTest::TearDown();
    }
    // Folder first on the search path, so a stand-in there is found by its bare name.
    void PutOnPath(const QString& dir) { qputenv("PATH", QFile::encodeName(dir) + ":" + savedPath_); }

    // Clicks a button and notes whether it was enabled when the menu handled events just
    // before the start. Returns that note.
    static bool ClickAndProbe(QPushButton* button)
    {
        // True is also the result when the click processes no events at all. Only false says
        // something definite: the button was already disabled when events were handled.
        bool enabledBeforeStart = true;
        // A zero timer fires only when events are processed. Queued just before the click, it runs
        // inside click(), at the point where the handler processes events ahead of the start, and
        // stores the button's state through the reference.
        QTimer::singleShot(0, button, [&] { enabledBeforeStart = button->isEnabled(); });
        button->click();
        return enabledBeforeStart;
    }
    void ExpectNoBox() const
    {
        // The streamed text is evaluated only when the check fails, so front() is reached only
        // with at least one box in the list.
        EXPECT_TRUE(presenter.boxes.empty()) << presenter.boxes.front().text.toStdString();
        EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join('|').toStdString();
    }

    QByteArray savedPath_;
};

// set32 and set64 decide which names go into the settings file, not which scripts exist: both are
// created in each case. select64 is the radio button state set before the click.
struct DriverCase {
    const char* name;
    bool set32, set64;
    bool select64;
    const char* started;    // "a.sh" or "b.sh"
};

class DriverButton : public Run, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverButton, StartsTheSelectedInstallerAndWaitsForIt)
{
    const DriverCase& c = GetParam();
    const QString drv = Folder("drv");
    const QString a = Installer(drv + "a.sh"), b = Installer(drv + "b.sh");
    // The comment file has to exist: without it the start raises an exception, and ExpectNoBox
    // would report that.
    WriteFile(drv + "c.txt", "comment\r\n");
    QStringList settings = {"USB_PATH=" + drv, "USB_CMT_=c.txt"};
    if (c.set32) settings << "USB_FILE32=a.sh";
    if (c.set64) settings << "USB_FILE64=b.sh";
    WriteSettings(settings);
    Start();
    // With select64 false this changes nothing, since the 32-bit button is the one checked from
    // the start.
    frmMain->rb64->setChecked(c.select64);
    EXPECT_FALSE(ClickAndProbe(frmMain->btnUSB)) << "disabled before the start";
    // Compared as a QByteArray because == on two char pointers would compare addresses. For
    // "b.sh", started becomes b and other becomes a, which must then show no run.
    const QString started = QByteArray(c.started) == "a.sh" ? a : b;
    const QString other = started == a ? b : a;
    EXPECT_TRUE(Done(started)) << "the click returns once the installer has ended";
    EXPECT_EQ(Runs(started), 1);
    EXPECT_EQ(Args(started), QStringList());
    EXPECT_EQ(Runs(other), 0);
    EXPECT_TRUE(frmMain->btnUSB->isEnabled());
    ExpectNoBox();
}

const DriverCase kDriverCases[] = {
    {"both names, 32-bit selected", true, true, false, "a.sh"},
    {"both names, 64-bit selected", true, true, true, "b.sh"},
    {"32-bit name only: radio buttons hidden, 32-bit stays selected", true, false, false, "a.sh"},
};

INSTANTIATE_TEST_SUITE_P(Choices, DriverButton, ::testing::ValuesIn(kDriverCases));

struct CommandCase {
    const char* name;
    const char* appFile;            // %1: the program folder
    std::vector<const char*> args;  // %1 as above
};

class SetupCommand : public Run, public ::testing::WithParamInterface<CommandCase> {};

// Each line can start one of two programs, one with a blank in its name and one without. The words
// that program received are compared one by one, so a wrong split shows up as a different list and
// not just as a failed start.
TEST_P(SetupCommand, IsSplitIntoWordsAndNeverReachesAShell)
{
    const CommandCase& c = GetParam();
    const QString dir = folder.dir();
    const QString setup = Installer(dir + "/my setup.sh");
    Installer(dir + "/plain.sh");
    WriteSettings({"APP_FILE=" + QString::fromUtf8(c.appFile).arg(dir)});
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir);   // where a shell's redirection would leave its file
    Start();
    EXPECT_FALSE(ClickAndProbe(frmMain->btnApp));
    // The working folder belongs to the whole process, so it goes back before the first check. The
    // installer has ended by then, because the click waits for it.
    QDir::setCurrent(cwd);
    QStringList want;
    for (const char* a : c.args) want << QString::fromUtf8(a).arg(dir);
    // A program that did not run has a count of 0, so this picks the one that did. The sum further
    // down then demands exactly one run between the two.
    const QString ran = Runs(setup) ? setup : dir + "/plain.sh";
    EXPECT_EQ(Args(ran), want) << c.name;
    EXPECT_EQ(Runs(setup) + Runs(dir + "/plain.sh"), 1);
    EXPECT_TRUE(Done(ran));
    EXPECT_TRUE(frmMain->btnApp->isEnabled());
    // The marker would appear if the semicolon, the $( ) or the backticks in the shell case were
    // carried out, and "out" if the > were taken as a redirection.
    EXPECT_FALSE(QFileInfo::exists(dir + "/marker")) << "no second command ran";
    EXPECT_FALSE(QFileInfo::exists(dir + "/out"));
    ExpectNoBox();
}

const CommandCase kCommandCases[] = {
    {"quoted program with arguments", "\"%1/my setup.sh\" /S \"two words\"", {"/S", "two words"}},
    {"unquoted program path with a blank", "%1/my setup.sh", {}},
    {"shell text stays words",
     "%1/plain.sh a;touch %1/marker $(touch %1/marker) `touch %1/marker` | >out && x",
     {"a;touch", "%1/marker", "$(touch", "%1/marker)", "`touch", "%1/marker`", "|", ">out", "&&", "x"}},
    {"backslashes and quotes by the Windows rules", "%1/plain.sh C:\\dir\\ \"a\\\"b\" \"c d\\\\\"",
     {"C:\\dir\\", "a\"b", "c d\\"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, SetupCommand, ::testing::ValuesIn(kCommandCases));

// There is no settings file here, so the command is the default path, which carries no quotes. In
// "PLQ KIT 01" it contains blanks and must still start as one program.
TEST_F(Run, DefaultSetupProgramBesideTheMenuAlsoInAFolderWithBlanks)
{
    for (const QString& sub : {QString("kit"), QString("PLQ KIT 01")}) {
        const QString menuDir = Folder(sub);
        const QString setup = Installer(menuDir + "plqApp/Setup.exe");
        // The default path is derived from the program's own location, so the location has to be
        // set before Start.
        plat::SetExeNameHook(menuDir + "plqSetupMenu");
        Start();
        EXPECT_EQ(APP_FILE, menuDir + "plqApp/Setup.exe");
        frmMain->btnApp->click();
        EXPECT_EQ(Runs(setup), 1) << sub.toStdString();
        EXPECT_TRUE(Done(setup));
        ExpectNoBox();
        Stop();
    }
}

// Blanks stand in both the folder and the installer's name. The two are joined to one program
// path, and unlike APP_FILE that path is not split into words.
TEST_F(Run, DriverFolderWithBlanks)
{
    const QString drv = Folder("USB Driver/STM32 VCP");
    const QString a = Installer(drv + "Setup x86.sh");
    WriteFile(drv + "c.txt", "c\r\n");
    WriteSettings({"USB_PATH=" + drv, "USB_FILE32=Setup x86.sh", "USB_CMT_=c.txt"});
    Start();
    frmMain->btnUSB->click();
    EXPECT_EQ(Runs(a), 1);
    ExpectNoBox();
}

struct DocCase {
    const char* docPath;
    const char* folder;   // what the file manager receives
};

// Four paths in two modes give the eight runs checked at the end. The whole path must arrive as a
// single argument, blanks and shell characters included, and surrounding quotes are removed first.
TEST_F(Run, DocumentsOpenInTheFileManagerInBothModes)
{
    const QString bin = Folder("bin");
    const QString opener = Installer(bin + "xdg-open");
    PutOnPath(bin);
    const DocCase cases[] = {
        {"/media/kit/My Docs", "/media/kit/My Docs"},
        {"/media/kit/Docs", "/media/kit/Docs"},
        {"/docs;rm -rf x $(id)", "/docs;rm -rf x $(id)"},
        {"\"/media/kit/Quoted Docs\"", "/media/kit/Quoted Docs"},
    };
    for (bool authoring : {false, true}) {
        for (const DocCase& c : cases) {
            // The argument record of the previous round is removed, so that a start that never
            // happened cannot pass with old arguments.
            QFile::remove(opener + ".args");
            WriteSettings({QString("DOC_PATH=") + c.docPath});
            Start();
            if (authoring) frmMain->sBarDblClick(frmMain->sBar);
            EXPECT_TRUE(ClickAndProbe(frmMain->btnDoc)) << "the documents button stays enabled";
            EXPECT_EQ(Args(opener), QStringList{c.folder}) << c.docPath << (authoring ? " (authoring)" : "");
            EXPECT_TRUE(Done(opener));
            Stop();
        }
    }
    EXPECT_EQ(Runs(opener), 8);
    ExpectNoBox();
}

struct FailCase {
    const char* name;
    const char* button;
    QStringList settings;   // %1: the driver folder
    bool hideOpener;        // no file manager on the search path
};

class FailingStart : public Run, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailingStart, ShowsTheWarningAndTheButtonWorksAgain)
{
    const FailCase& c = GetParam();
    const QString drv = Folder("drv");
    WriteFile(drv + "c.txt", "c\r\n");
    WriteFile(drv + "notexec.sh", "#!/bin/sh\n");
    QStringList settings;
    // The settings without a %1 come through arg() unchanged.
    for (const QString& s : c.settings) settings << QString(s).arg(drv);
    WriteSettings(settings);
    // This replaces the search path instead of adding to it; otherwise an xdg-open installed on
    // the machine could be found.
    if (c.hideOpener) qputenv("PATH", QFile::encodeName(Folder("empty")));
    Start();
    auto* button = frmMain->findChild<QPushButton*>(c.button);
    button->click();
    // An assertion that ends the test, since the next lines read the first box.
    ASSERT_EQ(presenter.boxes.size(), 1u) << c.name;
    EXPECT_EQ(presenter.boxes[0].text, "Can't Process Start!");
    EXPECT_EQ(presenter.boxes[0].caption, "Warnning");
    EXPECT_EQ(presenter.boxes[0].flags, plat::MB_OK | plat::MB_ICONWARNING);
    EXPECT_TRUE(button->isEnabled());
}

// The two clicks must leave one box in total: the first click adds it and the second, with the
// script now present, adds none.
TEST_F(Run, AfterAFailedStartTheButtonStartsTheInstallerOnceItIsThere)
{
    const QString drv = Folder("drv");
    WriteFile(drv + "c.txt", "c\r\n");
    WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_CMT_=c.txt"});
    Start();
    frmMain->btnUSB->click();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    const QString a = Installer(drv + "a.sh");
    frmMain->btnUSB->click();
    EXPECT_EQ(Runs(a), 1);
    EXPECT_EQ(presenter.boxes.size(), 1u);
}

// An empty APP_FILE and a missing one fail for different reasons: the first gives an empty
// command, the second the default path, where no program exists. With only USB_FILE64 set the
// 32-bit choice stays selected, so the path is the folder plus an empty name.
const FailCase kFailCases[] = {
    {"installer missing", "btnUSB", {"USB_PATH=%1", "USB_FILE32=absent.sh", "USB_CMT_=c.txt"}, false},
    {"32-bit name empty: the folder itself", "btnUSB", {"USB_PATH=%1", "USB_FILE64=b.sh", "USB_CMT_=c.txt"}, false},
    {"installer not executable", "btnUSB", {"USB_PATH=%1", "USB_FILE32=notexec.sh", "USB_CMT_=c.txt"}, false},
    {"setup command empty", "btnApp", {"APP_FILE="}, false},
    {"setup program missing (the default)", "btnApp", {}, false},
    {"setup program not found on the search path", "btnApp", {"APP_FILE=plq-no-such-setup /S"}, false},
    {"no file manager", "btnDoc", {"DOC_PATH=/media/kit/Docs"}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailingStart, ::testing::ValuesIn(kFailCases));

TEST_F(Run, InputDuringTheWaitIsNotHandledAfterwards)
{
    const QString drv = Folder("drv");
    // This installer stays running until OpenGate is called for it, which holds the menu in its
    // wait for as long as the test needs.
    const QString a = Installer(drv + "a.sh", true);
    const QString setup = Installer(folder.dir() + "/setup.sh");
    WriteFile(drv + "c.txt", "c\r\n");
    WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_CMT_=c.txt", "APP_FILE=" + setup});
    Start();
    // Clicks on the running button and on another one, made while the menu is frozen.
    std::vector<std::pair<QWidget*, QEvent*>> clicks;
    // The events are built here, on the window's own thread, and only posted from the other one.
    // They are allocated with new because postEvent takes ownership and deletes them.
    for (QWidget* w : {static_cast<QWidget*>(frmMain->btnUSB), static_cast<QWidget*>(frmMain->btnApp)}) {
        const QPointF at(10, 10);
        clicks.push_back({w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                                             Qt::LeftButton, Qt::NoModifier)});
        clicks.push_back({w, new QMouseEvent(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                                             Qt::NoButton, Qt::NoModifier)});
    }
    std::thread user([&] {
        // Waits until the installer runs (the menu is then blocked in its wait).
        for (int i = 0; i < 1000 && !QFileInfo::exists(a + ".args"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The order matters: the clicks are queued while the installer still runs, and only then
        // is it let go. Opened first, the gate could end the wait before the clicks arrive. The
        // poll above gives up after 1000 x 5 ms, about 5 seconds, and the gate is opened even
        // then.
        for (auto& [w, e] : clicks) QCoreApplication::postEvent(w, e);
        OpenGate(a);
    });
    frmMain->btnUSB->click();
    user.join();
    // Clicks that were still queued would be handled here. Without this step the counts below
    // would hold even if the input had merely been left waiting.
    Pump(300);
    EXPECT_EQ(Runs(a), 1);
    EXPECT_EQ(Runs(setup), 0);
    EXPECT_TRUE(frmMain->btnUSB->isEnabled());
    // Input after the wait is handled as usual.
    frmMain->btnApp->click();
    EXPECT_EQ(Runs(setup), 1);
    ExpectNoBox();
}

} // namespace
