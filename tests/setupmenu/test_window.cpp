// The menu's window: its design, how the settings lay it out when it is shown, pictures,
// the driver comment, and the two small handlers.
#include "menu_fixture.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {

// The tests use two states of the window. After Create it stands as designed; Start also shows it,
// and the settings are applied then. A difference between the two is the work of the settings.
class Window : public MenuTest {
protected:
    // Looks a widget up by its object name and gives null if there is none, so the names in the
    // tables are the object names.
    QWidget* W(const char* name) const { return frmMain->findChild<QWidget*>(QLatin1String(name)); }
    static QImage Filled(int w, int h, QColor c)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        return img;
    }
    // A picture in the program folder; Qt writes the format its extension names.
    QString Picture(const QString& name, QSize size = {20, 10}, QColor c = Qt::darkGreen)
    {
        const QString path = folder.path(name);
        // The format is passed to save() explicitly, in lower case, with "jpg" turned into "jpeg".
        // A name such as "logo.JPG" therefore still gets real JPEG content.
        const QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
        EXPECT_TRUE(Filled(size.width(), size.height(), c).save(path, format == "jpg" ? "jpeg" : format.constData()))
            << name.toStdString();
        return path;
    }
    // The base panel of 693 x 341 plus the 2-pixel frame on each side gives 697 x 345.
    void ExpectDesignSize() const { EXPECT_EQ(frmMain->size(), QSize(697, 345)); }
};

// The rectangle counts from the corner of the widget's parent, as geometry() does, so entries with
// different parents cannot be compared directly.
struct Place {
    const char* name;
    QRect rect;
};

TEST_F(Window, DesignAfterCreation)
{
    Create();
    const Place places[] = {
        {"pnlBase", {2, 2, 693, 341}},     {"lblTitle", {36, 16, 493, 39}},   {"imgLogo", {540, 12, 129, 53}},
        {"gboxUSB", {28, 68, 645, 61}},    {"btnUSB", {496, 12, 136, 25}},    {"memoUSB", {8, 16, 481, 37}},
        {"rb32", {500, 40, 53, 17}},       {"rb64", {578, 40, 53, 17}},       {"gboxApp", {28, 140, 645, 137}},
        {"pnlTJ", {8, 20, 143, 109}},      {"imgApp", {4, 4, 135, 101}},      {"pnlApp", {160, 20, 477, 53}},
        {"lblApp", {8, 8, 321, 41}},       {"btnApp", {336, 4, 136, 45}},     {"pnlDoc", {160, 76, 477, 53}},
        {"lblDoc", {8, 8, 321, 37}},       {"btnDoc", {336, 4, 136, 45}},     {"btnClose", {584, 288, 75, 25}},
        {"sBar", {4, 318, 685, 19}},       {"edtAppName", {28, 284, 157, 20}},
    };
    for (const Place& p : places) {
        QWidget* w = W(p.name);
        // An assertion, because the pointer is used in the next line.
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
        // isHidden() is usable before the window is shown: it tells whether the widget itself was
        // hidden. isVisible() would be false for all of them here.
        EXPECT_EQ(w->isHidden(), QByteArray(p.name) == "edtAppName") << p.name;
    }
    ExpectDesignSize();
    EXPECT_TRUE(frmMain->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NE(frmMain->findChild<TOpenDialog*>("dlgOpen"), nullptr);
    EXPECT_EQ(frmMain->dlgOpen->Filter, "All File (*.*)|*.*");

    EXPECT_EQ(frmMain->lblTitle->text(), "TARVEL Application Install Menu");
    EXPECT_EQ(frmMain->gboxUSB->title(), " USB Driver ");
    EXPECT_EQ(frmMain->btnUSB->text(), "Driver Install");
    EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"USB_Driver_Comment.Txt"});
    EXPECT_TRUE(frmMain->memoUSB->isReadOnly());
    EXPECT_EQ(frmMain->rb32->text(), "32bit");
    EXPECT_EQ(frmMain->rb64->text(), "64bit");
    EXPECT_TRUE(frmMain->rb32->isChecked());
    EXPECT_FALSE(frmMain->rb64->isChecked());
    EXPECT_EQ(frmMain->gboxApp->title(), " Application ");
    EXPECT_EQ(frmMain->pnlTJ->Caption(), "None Image");
    EXPECT_EQ(frmMain->imgApp->Picture().size(), QSize(32, 32));
    EXPECT_TRUE(frmMain->lblApp->text().startsWith("本アプリケーションのインストールを実行します。"));
    EXPECT_TRUE(frmMain->lblApp->wordWrap());
    EXPECT_EQ(frmMain->btnApp->text(), "App. Install");
    EXPECT_EQ(frmMain->lblDoc->text(),
              "本アプリケーションのドキュメントファイル（PDF）が収納されているフォルダーを表示します。");
    EXPECT_EQ(frmMain->btnDoc->text(), "Documents");
    EXPECT_EQ(frmMain->btnClose->text(), "閉じる");
    EXPECT_EQ(frmMain->edtAppName->text(), "Applcation Name");
    EXPECT_EQ(frmMain->sBar->PanelCount(), 2);
    EXPECT_EQ(frmMain->sBar->PanelText(0), "");
    EXPECT_EQ(frmMain->sBar->PanelText(1), "");
    // Only the tab bit is tested, so the memo may still take the focus by a click.
    EXPECT_EQ(frmMain->memoUSB->focusPolicy() & Qt::TabFocus, 0) << "no tab stop";
}

struct FontCase {
    const char* name;
    bool bold;
    QColor color;
};

// The title is the one text with its own size, 32 pixels, and is therefore left out of the
// 12-pixel check in the loop.
TEST_F(Window, FontsAndColours)
{
    Create();
    EXPECT_EQ(frmMain->font().family(), "ＭＳ Ｐゴシック");
    EXPECT_EQ(frmMain->font().pixelSize(), 12);
    EXPECT_EQ(frmMain->lblTitle->font().family(), "Impact");
    EXPECT_EQ(frmMain->lblTitle->font().pixelSize(), 32);
    const QColor text = plat::clWindowText();
    const FontCase cases[] = {
        {"lblTitle", false, plat::clBlue()}, {"gboxUSB", true, text},          {"btnUSB", false, text},
        {"memoUSB", false, text},            {"rb32", true, text},             {"rb64", true, text},
        {"gboxApp", true, plat::clRed()},    {"pnlTJ", true, plat::clRed()},   {"lblApp", false, plat::clBlack()},
        {"btnApp", false, plat::clBlack()},  {"lblDoc", false, plat::clBlack()}, {"btnDoc", false, plat::clBlack()},
        {"btnClose", false, text},           {"edtAppName", false, text},
    };
    for (const FontCase& c : cases) {
        QWidget* w = W(c.name);
        EXPECT_EQ(w->font().bold(), c.bold) << c.name;
        EXPECT_EQ(plat::FontColor(w), c.color) << c.name;
        if (QByteArray(c.name) != "lblTitle") {
            EXPECT_EQ(w->font().pixelSize(), 12) << c.name;
        }
    }
    // The form's blue shows as a two-pixel frame round the base panel.
    const QImage shot = frmMain->grab().toImage();
    // The points lie on the frame's outer and inner pixels: (1, 1) is the last blue one at the top
    // left, (2, 2) the first of the panel, and (696, 344) the bottom right corner of the 697 x 345
    // window.
    for (QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(696, 344), QPoint(300, 1), QPoint(1, 200)})
        EXPECT_EQ(QColor(shot.pixel(p)), plat::clBlue()) << p.x() << "," << p.y();
    EXPECT_NE(QColor(shot.pixel(2, 2)), plat::clBlue());
    EXPECT_EQ(QColor(shot.pixel(300, 110)), plat::clBtnFace()) << "inside the base panel";
}

// The driver and document groups are part of the design and visible after creation; it is the
// start that hides them when their folders are not set. Without a picture name the image is hidden
// too, so the panel's "None Image" caption shows instead.
TEST_F(Window, NoSettingsFile)
{
    Start();
    EXPECT_EQ(frmMain->lblTitle->text(), "TARVEL Application Install Menu");
    EXPECT_EQ(frmMain->gboxApp->title(), " Application ");
    EXPECT_TRUE(frmMain->imgApp->isHidden());
    EXPECT_FALSE(frmMain->pnlTJ->isHidden());
    EXPECT_EQ(frmMain->pnlTJ->Caption(), "None Image");
    EXPECT_TRUE(frmMain->lblApp->text().startsWith("本アプリケーション"));
    EXPECT_EQ(frmMain->btnApp->text(), "App. Install");
    EXPECT_TRUE(frmMain->gboxUSB->isHidden());
    EXPECT_TRUE(frmMain->pnlDoc->isHidden());
    EXPECT_FALSE(frmMain->btnClose->isHidden());
    ExpectDesignSize();
    EXPECT_TRUE(presenter.exceptions.isEmpty());
    EXPECT_FALSE(folder.iniExists());
}

// usbHeight and choice count only when usbShown is true, and the two document texts only when
// docShown is true. In the other rows they are filler and are not compared.
struct ShowCase {
    const char* name;
    QStringList settings;   // "KEY=value", a "%1" stands for the driver folder
    bool usbShown;
    bool choice;            // radio buttons shown
    int usbHeight;
    bool docShown;
    const char* docText;    // nullptr: the design text
    const char* docButton;
    const char* title;
};

class ShowTable : public Window, public ::testing::WithParamInterface<ShowCase> {};

// A group is shown by its folder setting alone: USB_PATH for the driver, DOC_PATH for the
// documents. Installer names or texts without the folder have no effect, and empty texts leave the
// design's own in place.
TEST_P(ShowTable, SettingsDecideTheGroups)
{
    const ShowCase& c = GetParam();
    const QString drv = Folder("drv");
    // Without this file reading the comment would raise an exception and the first check below
    // would fail.
    WriteFile(drv + "cmt.txt", "comment\r\n");
    QStringList lines;
    for (const QString& l : c.settings) lines << QString(l).replace("%1", drv);
    WriteSettings(lines);
    Start();
    EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join('|').toStdString();
    EXPECT_EQ(!frmMain->gboxUSB->isHidden(), c.usbShown);
    if (c.usbShown) {
        // The radio buttons appear only when both installer names are set. With one name there is
        // nothing to choose, so they are hidden.
        EXPECT_EQ(!frmMain->rb32->isHidden(), c.choice);
        EXPECT_EQ(!frmMain->rb64->isHidden(), c.choice);
        // The button keeps its height of 25 when the radio buttons stand below it and grows to 41
        // when they are hidden. From its top at 12 it then ends at 53, level with the comment box,
        // 16 + 37.
        EXPECT_EQ(frmMain->btnUSB->height(), c.usbHeight);
        EXPECT_EQ(frmMain->btnUSB->width(), 136);
        // Holds for the 64-bit-only row as well: hiding the pair does not move the selection.
        EXPECT_TRUE(frmMain->rb32->isChecked());
        EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"comment"});
    }
    EXPECT_EQ(!frmMain->pnlDoc->isHidden(), c.docShown);
    if (c.docShown) {
        EXPECT_EQ(frmMain->lblDoc->text(), c.docText ? QString::fromUtf8(c.docText)
                                                     : "本アプリケーションのドキュメントファイル（PDF）が収納されているフォルダーを表示します。");
        EXPECT_EQ(frmMain->btnDoc->text(), QString::fromUtf8(c.docButton));
    }
    EXPECT_EQ(frmMain->lblTitle->text(), QString::fromUtf8(c.title));
    ExpectDesignSize();
}

// The row with "TITLE___=" shows that an empty title counts as not set. The last row gives texts
// without a folder, and the panel must stay hidden.
const ShowCase kShowCases[] = {
    {"driver, 32-bit only",
     {"USB_PATH=%1", "USB_FILE32=a.sh", "USB_CMT_=cmt.txt"},
     true, false, 41, false, nullptr, "Documents", "TARVEL Application Install Menu"},
    {"driver, both installers",
     {"USB_PATH=%1", "USB_FILE32=a.sh", "USB_FILE64=b.sh", "USB_CMT_=cmt.txt"},
     true, true, 25, false, nullptr, "Documents", "TARVEL Application Install Menu"},
    {"driver, 64-bit only",
     {"USB_PATH=%1", "USB_FILE64=b.sh", "USB_CMT_=cmt.txt"},
     true, false, 41, false, nullptr, "Documents", "TARVEL Application Install Menu"},
    {"installers without a folder",
     {"USB_FILE32=a.sh", "USB_FILE64=b.sh", "USB_CMT_=cmt.txt"},
     false, false, 0, false, nullptr, "Documents", "TARVEL Application Install Menu"},
    {"documents with the design texts",
     {"DOC_PATH=/media/kit/Docs", "TITLE___="},
     false, false, 0, true, nullptr, "Documents", "TARVEL Application Install Menu"},
    {"documents with texts",
     {"DOC_PATH=/media/kit/Docs", "DOC_CMT_=説明書を開きます", "DOC_BTN_=Manuals", "TITLE___=Kit 設定"},
     false, false, 0, true, "説明書を開きます", "Manuals", "Kit 設定"},
    {"texts without a folder are not used",
     {"DOC_CMT_=x", "DOC_BTN_=y"},
     false, false, 0, false, nullptr, "Documents", "TARVEL Application Install Menu"},
};

INSTANTIATE_TEST_SUITE_P(Settings, ShowTable, ::testing::ValuesIn(kShowCases));

// The picture is 64 x 48. Fitted to the width of 135 it becomes 101.25 high, which rounds to the
// full 101, so no border is left in the 135 x 101 image area.
TEST_F(Window, ApplicationTexts)
{
    const QString pic = Picture("app.bmp", {64, 48});
    WriteSettings({"APP_NAME=無線キット", "APP_CMT_=セットアップを実行します", "APP_IMG_=" + pic});
    Start();
    EXPECT_EQ(frmMain->gboxApp->title(), "無線キット");
    EXPECT_EQ(frmMain->lblApp->text(), "セットアップを実行します");
    EXPECT_FALSE(frmMain->imgApp->isHidden());
    EXPECT_EQ(frmMain->imgApp->Picture().size(), QSize(64, 48));
    EXPECT_EQ(frmMain->imgApp->PictureRect(), QRect(0, 0, 135, 101)) << "4:3 fills 135 x 101";
}

// The format checks carry this test. text() returns the string unchanged even for a label that
// renders it as rich text, and a QLabel's default format would treat the <b> as markup.
TEST_F(Window, TextsAreShownAsTheyStand)
{
    WriteSettings({"TITLE___=<b>Kit</b> &amp;", "APP_CMT_=<img src=x>"});
    Start();
    EXPECT_EQ(frmMain->lblTitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(frmMain->lblApp->textFormat(), Qt::PlainText);
    EXPECT_EQ(frmMain->lblTitle->text(), "<b>Kit</b> &amp;");
}

// A bare picture name is resolved against the process's working folder. The test moves that folder
// to the program's own and puts it back right after the start, before a check can end the test.
TEST_F(Window, RelativePictureNamesComeFromTheCurrentFolder)
{
    Picture("logo.bmp");
    WriteSettings({"IMG_LOGO=logo.bmp"});
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(folder.dir());
    Start();
    QDir::setCurrent(cwd);
    EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join('|').toStdString();
    EXPECT_EQ(frmMain->imgLogo->Picture().size(), QSize(20, 10));
}

struct PictureCase {
    const char* name;   // file written (Qt's writer for the extension, or raw bytes)
    bool loads;
};

// Loading is decided by the file's extension and not by its content: logo.png is written as a
// proper PNG and is refused all the same.
class PictureTable : public Window, public ::testing::WithParamInterface<PictureCase> {};

// A one-pixel GIF: a reader for it exists, yet the extension is not a picture format here.
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;",
                      42);

TEST_P(PictureTable, ByExtensionWithoutRegardToCase)
{
    const PictureCase& c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    const QString ext = QFileInfo(name).suffix().toLower();
    QString path;
    if (ext == "gif" || ext == "wmf" || ext == "emf") {
        path = folder.path(name);
        // The same GIF bytes go under each of the three extensions, since the file only has to
        // exist and be refused by its name.
        WriteFile(path, kGif);
    } else {
        // The picture is saved under a lower-case name and then renamed, so the two spellings of
        // an extension differ in nothing but the name. Where the name is in lower case already,
        // the rename has nothing to do and the file stays where it is.
        path = folder.path(name.toLower());
        Picture(name.toLower());
        QFile::rename(path, folder.path(name));
        path = folder.path(name);
    }
    // A metafile is refused like a GIF where no image reader of this machine claims it.
    if ((ext == "wmf" || ext == "emf") && QImageReader::supportedImageFormats().contains(ext.toLatin1()))
        GTEST_SKIP() << "a reader for ." << ext.toStdString() << " is installed";
    // APP_NAME is applied after the logo, so the group's title shows whether the start went on
    // past the picture.
    WriteSettings({"IMG_LOGO=" + path, "APP_NAME=After the logo"});
    Start();
    // A picture that loads is stretched from 20 x 10 to the full 129 x 53. A refused one raises
    // exactly one exception, whose text names the extension in lower case even for logo.GIF, and
    // leaves the image empty.
    if (c.loads) {
        EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join('|').toStdString();
        EXPECT_EQ(frmMain->imgLogo->Picture().size(), QSize(20, 10));
        EXPECT_EQ(frmMain->imgLogo->PictureRect(), QRect(0, 0, 129, 53)) << "stretched, proportions not kept";
        EXPECT_EQ(frmMain->gboxApp->title(), "After the logo");
    } else {
        ASSERT_EQ(presenter.exceptions.size(), 1);
        EXPECT_EQ(presenter.exceptions[0], "Unknown picture file extension (." + ext + ")");
        EXPECT_TRUE(frmMain->imgLogo->Picture().isNull());
        EXPECT_EQ(frmMain->gboxApp->title(), " Application ") << "the rest of the start is skipped";
    }
}

// Upper, lower and mixed case stand side by side for the accepted formats, and for one refused
// format as well.
const PictureCase kPictureCases[] = {
    {"logo.bmp", true}, {"logo.BMP", true}, {"logo.jpg", true},  {"logo.JPG", true}, {"logo.jpeg", true},
    {"logo.Jpeg", true}, {"logo.ico", true}, {"logo.ICO", true}, {"logo.gif", false}, {"logo.GIF", false},
    {"logo.png", false}, {"logo.wmf", false}, {"logo.emf", false},
};

INSTANTIATE_TEST_SUITE_P(Files, PictureTable, ::testing::ValuesIn(kPictureCases));

// The logo is stretched to its area whatever its shape, while the application picture keeps its
// proportions and starts at the top left corner, not centred. For 200 x 100 the factor is 135 /
// 200 = 0.675, giving 135 x 67.5, rounded to 68; for 50 x 100 it is 1.01, giving 50.5, rounded to
// 51.
TEST_F(Window, PictureScaling)
{
    Create();
    struct Case {
        TImage* image;
        QSize picture;
        QRect drawn;
    };
    const Case cases[] = {
        {frmMain->imgLogo, {10, 10}, {0, 0, 129, 53}},
        {frmMain->imgLogo, {400, 20}, {0, 0, 129, 53}},
        {frmMain->imgApp, {10, 10}, {0, 0, 101, 101}},    // enlarged, kept square
        {frmMain->imgApp, {200, 100}, {0, 0, 135, 68}},   // wide: the width limits
        {frmMain->imgApp, {50, 100}, {0, 0, 51, 101}},    // tall: the height limits
        {frmMain->imgApp, {135, 101}, {0, 0, 135, 101}},
    };
    for (const Case& c : cases) {
        // Setting the picture directly avoids files and settings, so the result depends only on
        // the two sizes.
        c.image->SetPicture(Filled(c.picture.width(), c.picture.height(), Qt::red));
        EXPECT_EQ(c.image->PictureRect(), c.drawn) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST_F(Window, TransparentLogoLeavesTheBitmapBackgroundUnpainted)
{
    // White background (the bottom-left pixel) with a black square in the middle.
    QImage logo = Filled(20, 20, Qt::white);
    // The square covers pixels 5 to 14 of 20 in both directions, which leaves a white border five
    // pixels wide, bottom-left pixel included.
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) logo.setPixel(x, y, qRgb(0, 0, 0));
    ASSERT_TRUE(logo.save(folder.path("logo.bmp"), "bmp"));
    // Quality 100 keeps the JPEG's colours close enough to black and white for the brightness
    // limits below.
    ASSERT_TRUE(logo.save(folder.path("logo.jpg"), "jpeg", 100));
    for (const char* name : {"logo.bmp", "logo.jpg"}) {
        // A new window for each format, so the second picture is not drawn over anything left from
        // the first.
        Create();
        frmMain->imgLogo->LoadFromFile(folder.path(name));
        const QImage shot = frmMain->imgLogo->grab().toImage();
        // The 20 x 20 logo is stretched to 129 x 53. Point (64, 26) comes from about (9.9, 9.8) in
        // the picture, inside the black square, and (1, 1) from its white edge.
        const QColor corner = shot.pixel(1, 1), middle = shot.pixel(64, 26);
        EXPECT_LT(middle.lightness(), 40) << name;
        // The bitmap's corner is compared exactly because it is the panel's own colour coming
        // through. The JPEG's is only required to be very light, since that format does not keep
        // colours exactly.
        if (QByteArray(name) == "logo.bmp")
            EXPECT_EQ(corner, plat::clBtnFace()) << "the panel shows through";
        else
            EXPECT_GT(corner.lightness(), 250) << "a JPEG has no transparent colour";
        Stop();
    }
}

// The title is applied before the logo and the rest after it. An exception from the logo therefore
// leaves a mixed window: new title, but the groups, texts and sizes of the design, including a
// document panel that would otherwise have been hidden. The window is shown all the same.
TEST_F(Window, MissingLogoSkipsTheRestOfTheStart)
{
    const QString drv = Folder("drv");
    WriteSettings({"TITLE___=Kit", "IMG_LOGO=" + folder.path("missing.bmp"), "APP_NAME=Name", "USB_PATH=" + drv,
                   "USB_FILE32=a", "DOC_CMT_=x"});
    Start();
    // An assertion, because the next line reads the first exception.
    ASSERT_EQ(presenter.exceptions.size(), 1);
    EXPECT_TRUE(presenter.exceptions[0].contains("missing.bmp")) << presenter.exceptions[0].toStdString();
    EXPECT_EQ(frmMain->lblTitle->text(), "Kit");
    EXPECT_TRUE(frmMain->imgLogo->Picture().isNull());
    // Everything later stays as designed.
    EXPECT_EQ(frmMain->gboxApp->title(), " Application ");
    EXPECT_FALSE(frmMain->imgApp->isHidden());
    EXPECT_FALSE(frmMain->pnlDoc->isHidden());
    EXPECT_FALSE(frmMain->gboxUSB->isHidden());
    EXPECT_FALSE(frmMain->rb32->isHidden());
    EXPECT_EQ(frmMain->btnUSB->height(), 25);
    EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"USB_Driver_Comment.Txt"});
    EXPECT_TRUE(frmMain->isVisible());
    ExpectDesignSize();
}

TEST_F(Window, DriverCommentInCodePage932)
{
    const QString drv = Folder("drv");
    WriteFile(drv + "USB_Driver_Comment.Txt", plat::ToCp932("ドライバをインストールします。\r\n\r\n２行目 ~\\\r\n"));
    WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_FILE64=b.sh", "USB_CMT_=USB_Driver_Comment.Txt"});
    Start();
    EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList({"ドライバをインストールします。", "", "２行目 ~\\"}));
    EXPECT_TRUE(presenter.exceptions.isEmpty());
}

TEST_F(Window, DriverCommentMissingOrUnnamed)
{
    const QString drv = Folder("drv");
    // With an empty name the path is the driver folder itself, which cannot be read as a text
    // file. It must fail just like a file that is absent.
    for (const QString& comment : {QString("absent.txt"), QString()}) {
        WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_CMT_=" + comment});
        // The presenter outlives the window, so without this the second round would count the
        // exception of the first as well.
        presenter.exceptions.clear();
        Start();
        ASSERT_EQ(presenter.exceptions.size(), 1) << comment.toStdString();
        // The choice and the button height are set before the comment is read.
        EXPECT_TRUE(frmMain->rb32->isHidden());
        EXPECT_EQ(frmMain->btnUSB->height(), 41);
        // The memo keeps its design text, as a failed load does not clear it.
        EXPECT_EQ(frmMain->memoUSB->Lines(), QStringList{"USB_Driver_Comment.Txt"});
        Stop();
    }
}

// Sizes are whole pixels, so a window 697 wide cannot sit exactly in the middle of a screen with
// an even width. One pixel of difference is therefore allowed each way. The reference is the full
// screen, not the part left free by panels.
TEST_F(Window, CentredAfterTheSettingsAreApplied)
{
    Start();
    const QRect screen = frmMain->screen()->geometry();
    const QPoint offset = frmMain->geometry().center() - screen.center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

// The file is changed between the two showings. If showing the window again applied the settings
// once more, the title would read "Second".
TEST_F(Window, ShownOnceAppliesTheSettingsOnce)
{
    WriteSettings({"TITLE___=First"});
    Start();
    WriteSettings({"TITLE___=Second"});
    frmMain->hide();
    frmMain->show();
    QApplication::processEvents();
    EXPECT_EQ(frmMain->lblTitle->text(), "First");
}

TEST_F(Window, ClickOnTheCommentGivesTheFocusToTheButton)
{
    const QString drv = Folder("drv");
    WriteFile(drv + "c.txt", "comment\r\n");
    WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_CMT_=c.txt"});
    Start();
    frmMain->activateWindow();
    // focusWidget() answers for the active window, so the window is made active explicitly and
    // does not depend on a window manager to do it.
    QApplication::setActiveWindow(frmMain);
    // The focus is put elsewhere first; otherwise the driver button might have held it before the
    // click.
    frmMain->btnClose->setFocus();
    // A text box receives its mouse events through its viewport, so the click is sent there and
    // not to the memo itself.
    QWidget* vp = frmMain->memoUSB->viewport();
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    QApplication::sendEvent(vp, &release);
    EXPECT_EQ(QApplication::focusWidget(), frmMain->btnUSB);
}

TEST_F(Window, TabOrder)
{
    const QString drv = Folder("drv");
    WriteFile(drv + "c.txt", "comment\r\n");
    WriteSettings({"USB_PATH=" + drv, "USB_FILE32=a.sh", "USB_FILE64=b.sh", "USB_CMT_=c.txt", "DOC_PATH=/d"});
    Start();
    QApplication::setActiveWindow(frmMain);
    // Starts at the driver button and notes the focus before each of seven Tab presses. Each key
    // goes to the widget that has the focus at that moment, as a real one would.
    auto order = [&] {
        frmMain->btnUSB->setFocus();
        QStringList seen;
        for (int i = 0; i < 7; ++i) {
            seen << QApplication::focusWidget()->objectName();
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &tab);
        }
        return seen;
    };
    // The radio pair is a single stop, at whichever button is checked, and the comment box is
    // none. That makes five stops, so the sixth and seventh entries show the order starting over.
    EXPECT_EQ(order(), QStringList({"btnUSB", "rb32", "btnApp", "btnDoc", "btnClose", "btnUSB", "rb32"}));
    // The arrow keys move the selection within the pair.
    frmMain->rb32->setFocus();
    // Right moves from rb32 to rb64 and checks it in the same step, so the pair's tab stop moves
    // along, as the second order shows.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(frmMain->rb32, &right);
    EXPECT_TRUE(frmMain->rb64->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), frmMain->rb64);
    // The double click on the status bar brings in edtAppName as a sixth stop after the close
    // button, so only the seventh entry is the driver button again.
    frmMain->sBarDblClick(frmMain->sBar);
    EXPECT_EQ(order(), QStringList({"btnUSB", "rb64", "btnApp", "btnDoc", "btnClose", "edtAppName", "btnUSB"}));
}

// There is no settings file at the start, so one that exists after closing could only have come
// from a save.
TEST_F(Window, CloseButtonEndsTheMenuWithoutSaving)
{
    Start();
    frmMain->btnClose->click();
    QApplication::processEvents();
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_FALSE(folder.iniExists());
}

} // namespace
