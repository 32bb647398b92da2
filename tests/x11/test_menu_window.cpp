// The install menu as a real display shows it: the title whole, a transparent logo
// whatever its bitmap format, and bevels on the panels' own edges.
#include "../setupmenu/menu_fixture.h"
#include "display_check.h"

#include <QAccessible>
#include <QtEndian>

namespace {

// A 32-bit bitmap with an alpha channel (every pixel opaque), as paint programs write
// one: a BITMAPV4HEADER with bit fields that include an alpha mask.
QByteArray Bitmap32(const QImage& img)
{
    QByteArray d;
    // Bitmap fields are little-endian whatever the host's byte order, so each value is converted
    // before it is appended.
    auto put32 = [&d](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        d.append(c, 4);
    };
    auto put16 = [&d](quint16 v) {
        char c[2];
        qToLittleEndian(v, c);
        d.append(c, 2);
    };
    // The pixels start after the 14-byte file header and the 108-byte info header, at 122. For the
    // 40 x 20 logo the file size is 122 + 40 * 20 * 4 = 3322.
    const int w = img.width(), h = img.height(), header = 108, offset = 14 + header;
    d.append("BM");
    put32(offset + w * h * 4);
    put32(0);
    put32(offset);
    put32(header);
    put32(w);
    put32(h);
    put16(1);
    put16(32);
    put32(3); // bit fields
    put32(w * h * 4);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // Red, green, blue, alpha. The masks match the layout of QRgb, so pixels can be written below
    // without rearranging their channels.
    for (quint32 mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put32(mask);
    put32(0x73524742); // sRGB
    // Colour endpoints and gamma, left zero. They complete the header: 40 bytes up to the masks,
    // 16 of masks, 4 of colour space and 48 here make 108.
    for (int i = 0; i < 12; ++i) put32(0);
    // A positive height means the rows are stored bottom first. With 4 bytes per pixel no row
    // needs padding.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) put32(img.pixel(x, y) | 0xFF000000u);
    return d;
}

// White with a red block in the middle.
QImage Logo()
{
    // The block covers x 10 to 29 and y 5 to 14, a quarter of the width and height away from each
    // edge, so the centre is red and the corners are white.
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 30; ++x) img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

class MenuDisplay : public MenuTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        // Done before the menu is started, so that its widgets are measured and drawn with the
        // substituted fonts.
        plat::InstallFontSubstitutes();
        MenuTest::SetUp();
    }
    void Show(const QStringList& settings)
    {
        WriteSettings(settings);
        Start();
        ASSERT_TRUE(Shown(frmMain));
    }
};

class Titles : public MenuDisplay, public ::testing::WithParamInterface<const char*> {};

// An empty title in the settings falls back to kMenuTitle. The label keeps its top left corner at
// 36,16 whatever the length, so a longer title grows to the right.
TEST_P(Titles, TheTitleSizesItselfToItsText)
{
    const QString title = QString::fromUtf8(GetParam());
    Show({"TITLE___=" + title});
    const QString shown = title.isEmpty() ? QString::fromLatin1(kMenuTitle) : title;
    ASSERT_EQ(frmMain->lblTitle->text(), shown);
    const QFontMetrics fm = frmMain->lblTitle->fontMetrics();
    EXPECT_GE(frmMain->lblTitle->width(), fm.horizontalAdvance(shown));
    EXPECT_GE(frmMain->lblTitle->height(), fm.height());
    EXPECT_EQ(frmMain->lblTitle->pos(), QPoint(36, 16));
}

INSTANTIATE_TEST_SUITE_P(Table, Titles,
                         ::testing::Values("", "Menu",
                                           "A Much Longer Application Install Menu Title Than The Form Was Made For"));

struct LogoCase {
    const char* name;
    bool alphaChannel;
};

// Lets googletest print the case name in its messages instead of the bytes of the struct.
void PrintTo(const LogoCase& c, std::ostream* os)
{
    *os << c.name;
}

class Logos : public MenuDisplay, public ::testing::WithParamInterface<LogoCase> {};

// In the alpha case every pixel is opaque, so the alpha channel alone can't hide the white. Both
// formats must still show the panel's colour at the corners.
TEST_P(Logos, TheLogoLeavesOutItsBackground)
{
    const QString path = folder.path("logo.bmp");
    if (GetParam().alphaChannel)
        WriteFile(path, Bitmap32(Logo()));
    else
        ASSERT_TRUE(Logo().save(path, "BMP"));
    Show({"IMG_LOGO=" + path});
    // Confirms that the bitmap was loaded in the intended format; otherwise the two cases could
    // end up testing the same thing.
    ASSERT_EQ(frmMain->imgLogo->Picture().hasAlphaChannel(), GetParam().alphaChannel);

    TImage* logo = frmMain->imgLogo;
    const QImage shot = ScreenShot();
    // The screenshot is indexed by global coordinates, so points inside the logo are mapped first.
    auto at = [&](int x, int y) { return shot.pixelColor(logo->mapToGlobal(QPoint(x, y))).name().toStdString(); };
    const std::string base = frmMain->pnlBase->Color().name().toStdString();
    // The picture is stretched over 129 x 53: white around, red in the middle.
    EXPECT_EQ(at(logo->width() / 2, logo->height() / 2), "#ff0000");
    // The white margin is a quarter of the picture, about 32 pixels across and 13 down once
    // stretched, so points 3 pixels from the edges lie well inside it.
    for (const QPoint& p : {QPoint(3, 3), QPoint(logo->width() - 4, 3), QPoint(3, logo->height() - 4),
                            QPoint(logo->width() - 4, logo->height() - 4)})
        EXPECT_EQ(at(p.x(), p.y()), base) << p.x() << "," << p.y();
}

INSTANTIATE_TEST_SUITE_P(Table, Logos,
                         ::testing::Values(LogoCase{"24_bit", false}, LogoCase{"32_bit_with_alpha", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuDisplay, BevelsReachTheRightAndBottomEdgesOfEachPanel)
{
    Show({"DOC_PATH=" + Folder("doc")});
    struct Case {
        plat::TPanel* panel;
        int rings;
        QPalette::ColorRole bottom; // colour of the right and bottom edges
    } cases[] = {
        {frmMain->pnlBase, 4, QPalette::Dark},
        {frmMain->pnlApp, 1, QPalette::Light},
        {frmMain->pnlDoc, 1, QPalette::Light},
    };
    const QImage shot = ScreenShot();
    for (const Case& c : cases) {
        plat::TPanel* p = c.panel;
        auto at = [&](int x, int y) { return shot.pixelColor(p->mapToGlobal(QPoint(x, y))).name().toStdString(); };
        const std::string edge = p->palette().color(c.bottom).name().toStdString();
        const int w = p->width(), h = p->height();
        // k counts inwards from the outermost pixel. With 4 rings on pnlBase the edge colour is
        // expected at w-1 to w-4.
        for (int k = 0; k < c.rings; ++k) {
            EXPECT_EQ(at(w - 1 - k, h / 2), edge) << p->objectName().toStdString() << " right, ring " << k;
            EXPECT_EQ(at(w / 2, h - 1 - k), edge) << p->objectName().toStdString() << " bottom, ring " << k;
            EXPECT_EQ(at(w - 1 - k, h - 1 - k), edge) << p->objectName().toStdString() << " corner, ring " << k;
        }
        // The first pixel inside the rings, w-5 for pnlBase, already has the panel's own colour,
        // so the bevel is no thicker than stated.
        EXPECT_EQ(at(w - 1 - c.rings, h / 2), p->Color().name().toStdString()) << p->objectName().toStdString();
    }
}

TEST_F(MenuDisplay, TheNoImagePanelGivesItsCaptionToAssistiveTechnology)
{
    Show({});
    // With no settings there is no picture, which is the state in which pnlTJ's caption matters.
    ASSERT_FALSE(frmMain->imgApp->isVisible());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(frmMain->pnlTJ);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "None Image");
}

} // namespace
