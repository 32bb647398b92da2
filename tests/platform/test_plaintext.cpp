// Short texts drawn from the glyph cache land where QPainter's own text drawing puts them:
// the same ink, aligned and clipped alike; text that needs shaping is drawn by QPainter.
#include "plaintext.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// A fixed white canvas of 160 by 24 pixels, used for both drawings, lets their ink be compared in
// the same coordinates.
QImage Canvas()
{
    QImage img(160, 24, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// The bounding box of everything that is not white.
QRect Ink(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
    return box;
}

struct Case {
    const char* name;
    QString text;
    Qt::Alignment align;
};

class PlainText : public ::testing::TestWithParam<Case> {};

TEST_P(PlainText, InkLandsWhereQPaintersTextDoes)
{
    const Case& c = GetParam();
    const QRect r(3, 1, 150, 17);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QImage ours = Canvas(), qts = Canvas();
    {
        // The inner scope destroys the painter before Ink reads the image, so no painter is active
        // on it by then.
        QPainter p(&ours);
        p.setFont(font);
        p.setPen(Qt::black);
        plat::DrawPlainText(p, r, c.align, c.text);
    }
    {
        QPainter p(&qts);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(r, int(c.align) | Qt::TextSingleLine, c.text);
    }
    const QRect a = Ink(ours), b = Ink(qts);
    // Without ink in the reference, the edge comparisons below would say nothing, so the test
    // stops here.
    ASSERT_FALSE(b.isEmpty());
    EXPECT_FALSE(a.isEmpty()) << "nothing drawn";
    EXPECT_LE(std::abs(a.left() - b.left()), 1) << c.name;
    EXPECT_LE(std::abs(a.right() - b.right()), 2) << c.name;
    EXPECT_LE(std::abs(a.top() - b.top()), 1) << c.name;
    EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1) << c.name;
    // QRect edges are inclusive: r spans x 3 to 152 and y 1 to 17, and ink on those border pixels
    // still passes.
    EXPECT_TRUE(r.contains(a)) << "drawn outside its rectangle";
}

// The case name becomes part of the test name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainText,
    ::testing::Values(Case{"count", "1234", Qt::AlignLeft | Qt::AlignVCenter},
                      Case{"port", "COM1:OK", Qt::AlignLeft | Qt::AlignVCenter},
                      Case{"centred", "0F 5A 13 00 ", Qt::AlignCenter},
                      Case{"right", "NG ... /tmp/x.ini", Qt::AlignRight | Qt::AlignVCenter},
                      Case{"top", "Size:10", Qt::AlignLeft | Qt::AlignTop},
                      Case{"shaped", QString::fromUtf8("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"), Qt::AlignLeft | Qt::AlignVCenter}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(PlainTextClip, TextWiderThanItsRectangleIsCutAtTheRectangle)
{
    QImage img = Canvas();
    const QRect r(10, 2, 30, 17);
    {
        QPainter p(&img);
        QFont font = QApplication::font();
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(Qt::black);
        plat::DrawPlainText(p, r, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0123456789012345"));
    }
    const QRect ink = Ink(img);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(r.contains(ink)) << "ink reaches " << ink.right();
    // The rectangle spans x 10 to 39, so the ink must reach at least x 36. This rules out dropping
    // the text or cutting it well short.
    EXPECT_GE(ink.right(), r.right() - 3) << "the text fills its rectangle up to the cut";
}

} // namespace
