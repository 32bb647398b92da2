// The menu's files as they come from a kit medium prepared on Windows: every byte of
// the settings file kept through a start, a save and a close; quoted values; names
// the settings file cannot hold; comment and picture files that are not files; a
// setup program named without a folder.
#include "menu_fixture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes int because values above 0x7F in a braced list of char would be a narrowing error where
// char is signed.
QByteArray Raw(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list) b.append(char(v));
    return b;
}

class MenuFiles : public MenuTest {
protected:
    // Does not create folders, so the one in path must exist already; otherwise the save fails and
    // is reported here.
    QString Bitmap(const QString& path) const
    {
        QImage img(16, 12, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        EXPECT_TRUE(img.save(path, "bmp"));
        return path;
    }
    // Expects authoring mode to be off, since the double click toggles it. The picture answer is
    // queued before Enter, which opens the dialog and consumes it within sendEvent.
    void EnterNameAndPickPicture(const QString& name, const QString& picture)
    {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(20, 5), frmMain->sBar->mapToGlobal(QPointF(20, 5)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frmMain->sBar, &dbl);
        ASSERT_TRUE(frmMain->edtAppName->isVisible());
        frmMain->edtAppName->setText(name);
        presenter.openAnswers.push_back(picture);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(frmMain->edtAppName, &enter);
    }
};

// A settings file as a Windows machine leaves it, with every kind of byte in its values.
QByteArray WindowsFile(const QString& drv)
{
    QByteArray every;   // every byte but the line ends, and none that ends a value early
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n') every.append(char(b));
    // Mixes values quoted as a whole (USB_PATH, USB_FILE32), quoted in part (APP_FILE, DOC_BTN_)
    // and not quoted, plus a leading comment line and a second section, which a save has to carry
    // along untouched.
    return "; prepared on Windows\r\n"
           "[FILE]\r\n"
           "IMG_LOGO=\r\n"
           "TITLE___=" + Raw({0x83, 0x4C, 0x83, 0x62, 0x83, 0x67, 0x80, 0xA0, 0xFD, 0xFE, 0xFF}) + "\r\n"
           "APP_NAME=" + Raw({0xED, 0x40, 0x87, 0x90, 0xEE, 0xF9, 0x85, 0x40}) + "\r\n"
           "APP_FILE=\"" + QFile::encodeName(drv) + "setup.sh\" /S \"two words\"\r\n"
           "APP_IMG_=\r\n"
           "APP_CMT_=" + every + "\r\n"
           "USB_PATH=\"" + QFile::encodeName(drv) + "\"\r\n"
           "USB_FILE32='a.sh'\r\n"
           "USB_FILE64=b.sh\r\n"
           "USB_CMT_=c.txt\r\n"
           "DOC_PATH=/media/kit/My Docs\r\n"
           "DOC_CMT_=" + Raw({0x81}) + "\r\n"
           "DOC_BTN_=\"Docs\" ' x\r\n"
           "[OTHER]\r\n"
           "Bytes=" + every + "\r\n";
}

TEST_F(MenuFiles, AWindowsSettingsFileComesBackByteForByte)
{
    const QString drv = Folder("drv");
    WriteFile(drv + "c.txt", "comment\r\n");
    const QByteArray file = WindowsFile(drv);
    folder.writeIni(file);
    Start();
    EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join('|').toStdString();
    EXPECT_EQ(USB_PATH, drv) << "the enclosing quotes are dropped";
    EXPECT_EQ(USB_FILE32, "a.sh");
    EXPECT_EQ(APP_FILE, "\"" + drv + "setup.sh\" /S \"two words\"") << "quoted in part: as written";
    EXPECT_EQ(frmMain->memoUSB->toPlainText().trimmed(), "comment");
    // USB_PATH is held without its quotes, yet the file must keep them. Writing the values plainly
    // from memory would turn "a.sh" in single quotes into a bare a.sh and fail the comparison.
    frmMain->SaveMenuSettings();   // what every save of the authoring mode writes
    EXPECT_EQ(folder.readIni(), file);
    // Closing must not alter the file either, so it is compared again once the window is gone.
    Stop();
    EXPECT_EQ(folder.readIni(), file);
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(MenuFiles, QuotedPictureAndFolderNamesAreFound)
{
    const QString drv = Folder("USB Driver");
    WriteFile(drv + "c.txt", "quoted folder\r\n");
    Bitmap(folder.path("logo.bmp"));
    const QString cwd = QDir::currentPath();
    // The logo is given as a bare name and is looked up in the current folder, while the comment
    // file is looked up in USB_PATH. Both kinds of quotes have to be dropped for the two to be
    // found.
    QDir::setCurrent(folder.dir());
    WriteSettings({"IMG_LOGO=\"logo.bmp\"", "USB_PATH='" + drv + "'", "USB_CMT_=\"c.txt\""});
    Start();
    QDir::setCurrent(cwd);
    EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join('|').toStdString();
    EXPECT_EQ(frmMain->imgLogo->Picture().size(), QSize(16, 12));
    EXPECT_EQ(frmMain->memoUSB->toPlainText().trimmed(), "quoted folder");
}

TEST_F(MenuFiles, ANameTheFileCannotHoldIsRefusedWithABoxAndTheFileKeepsItsValues)
{
    const QString drv = Folder("drv");
    WriteFile(drv + "c.txt", "c\r\n");
    const QString pictures = Folder("pictures");
    struct Case {
        const char16_t* name;
        const char16_t* picture;
        const char16_t* named;   // the value the box names
    };
    // Each row has one value that code page 932 cannot hold: the picture name in the first, the
    // application name in the second. The box must name that value and not the other.
    const Case cases[] = {
        {u"Kit", u"bild_ü.bmp", u"bild_ü.bmp"},
        {u"Café", u"plain.bmp", u"Café"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.named).toStdString());
        const QByteArray file = plat::ToCp932("[FILE]\r\nAPP_NAME=Old\r\nAPP_IMG_=\r\nUSB_PATH=" + drv +
                                              "\r\nUSB_FILE32=a.sh\r\nUSB_CMT_=c.txt\r\n");
        // File and boxes are set afresh in each round, because the presenter lives for the whole
        // test while the window is made anew. Without the clear, the second round would count two
        // boxes.
        folder.writeIni(file);
        presenter.boxes.clear();
        Start();
        // The bitmap is written while the arguments are evaluated, so it exists before the dialog
        // is answered with its path.
        EnterNameAndPickPicture(QString::fromUtf16(c.name), Bitmap(pictures + QString::fromUtf16(c.picture)));
        ASSERT_EQ(presenter.boxes.size(), 1u);
        const QString text = presenter.boxes[0].text;
        EXPECT_TRUE(text.contains("\"" + QString::fromUtf16(c.named) + "\"")) << text.toStdString();
        EXPECT_TRUE(text.contains("code page 932")) << text.toStdString();
        EXPECT_EQ(presenter.boxes[0].caption, kMenuTitle);
        EXPECT_EQ(folder.readIni(), file) << "nothing written, no '?'";
        // The name reaches APP_NAME before the save is refused, so memory and file differ until
        // the window is closed.
        EXPECT_EQ(APP_NAME, QString::fromUtf16(c.name)) << "the menu goes on with what it shows";
        Stop();
    }
}

// One setting that leads to thing.bmp, and what thing.bmp is instead of a regular file.
struct NotAFileCase {
    const char* name;
    const char* setting;        // "IMG_LOGO=%1", "USB_CMT_=%1" ...
    int kind;                   // 0 FIFO, 1 link to /dev/zero, 2 folder
};

class NotAFile : public MenuFiles, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFile, GetsTheBoxOfAnUnreadableFileAndTheWindowComesUp)
{
    const NotAFileCase& c = GetParam();
    ::alarm(60); // a FIFO that blocks ends the test program instead of hanging it
    const QString drv = Folder("drv");
    const QString target = drv + "thing.bmp";
    const QByteArray name = QFile::encodeName(target);
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reaches
    // an end, so a plain open and read would hang or grow without limit.
    switch (c.kind) {
    case 0: ASSERT_EQ(::mkfifo(name.constData(), 0644), 0); break;
    case 1: ASSERT_TRUE(QFile::link("/dev/zero", target)); break;
    default: ASSERT_TRUE(QDir().mkpath(target)); break;
    }
    // arg puts the driver folder in place of %1. Settings without %1 pass through unchanged; those
    // are the comment rows, whose bare name is resolved against USB_PATH.
    WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", QString::fromUtf8(c.setting).arg(drv)});
    Start();
    ::alarm(0);
    EXPECT_TRUE(frmMain->isVisible());
    ASSERT_EQ(presenter.exceptions.size(), 1);
    EXPECT_TRUE(presenter.exceptions[0].startsWith("Cannot open file \"")) << presenter.exceptions[0].toStdString();
    EXPECT_TRUE(presenter.exceptions[0].contains("thing.bmp")) << presenter.exceptions[0].toStdString();
}

const NotAFileCase kNotAFileCases[] = {
    {"comment FIFO", "USB_CMT_=thing.bmp", 0},
    {"comment link to /dev/zero", "USB_CMT_=thing.bmp", 1},
    {"comment folder", "USB_CMT_=thing.bmp", 2},
    {"logo FIFO", "IMG_LOGO=%1thing.bmp", 0},
    {"logo link to /dev/zero", "IMG_LOGO=%1thing.bmp", 1},
    {"application picture FIFO", "APP_IMG_=%1thing.bmp", 0},
    {"application picture link to /dev/zero", "APP_IMG_=%1thing.bmp", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, NotAFile, ::testing::ValuesIn(kNotAFileCases),
                         [](const ::testing::TestParamInfo<NotAFileCase>& i) {
                             // Test names may hold only letters, digits and underscores, so
                             // everything else becomes '_': "comment link to /dev/zero" gives
                             // comment_link_to__dev_zero. The uchar cast keeps isalnum defined for
                             // bytes above 0x7F.
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p) n += std::isalnum(uchar(*p)) ? *p : '_';
                             return n;
                         });

TEST_F(MenuFiles, ASetupProgramWithoutAFolderIsFoundBesideTheMenu)
{
    const QString setup = Installer(folder.path("setup.sh"));
    const QString elsewhere = Folder("elsewhere");
    WriteSettings({"APP_FILE=setup.sh --quiet"});
    const QString cwd = QDir::currentPath();
    // The current folder holds no setup.sh, so a lookup there would fail and only the one in the
    // program folder can run.
    QDir::setCurrent(elsewhere);
    Start();
    frmMain->btnApp->click();
    QDir::setCurrent(cwd);
    EXPECT_EQ(Runs(setup), 1);
    // The stored value is split into program and arguments: setup.sh is located, and --quiet alone
    // is passed to it.
    EXPECT_EQ(Args(setup), QStringList{"--quiet"});
    EXPECT_TRUE(presenter.boxes.empty()) << "no \"Can't Process Start!\"";
}

} // namespace
