#include "plaintext.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <vector>

namespace plat {

namespace {

struct Glyph {
    quint32 index = 0;
    qreal advance = 0;
    bool plain = false;
};

struct FontGlyphs {
    QRawFont raw;
    qreal ascent = 0, height = 0;
    QHash<char16_t, Glyph> glyphs;

    const Glyph& For(char16_t u)
    {
        auto it = glyphs.constFind(u);
        if (it != glyphs.constEnd()) return it.value();
        Glyph g;
        const QChar c(u);
        if (DrawnWithoutShaping(c) && raw.isValid()) {
            const QList<quint32> idx = raw.glyphIndexesForString(QString(c));
            if (idx.size() == 1 && idx[0] != 0) {
                g.plain = true;
                g.index = idx[0];
                g.advance = raw.advancesForGlyphIndexes(idx).value(0).x();
            }
        }
        return glyphs.insert(u, g).value();
    }
};

FontGlyphs& GlyphsOf(const QFont& font)
{
    // Most calls draw in the font of the call before; a font's key takes longer to make.
    // Kept to the end of the process: fonts must not be released after the application.
    static QFont& lastFont = *new QFont;
    static FontGlyphs* last = nullptr;
    if (last && font == lastFont) return *last;
    static QHash<QString, FontGlyphs>& cache = *new QHash<QString, FontGlyphs>;
    const QString key = font.key();
    auto it = cache.find(key);
    if (it == cache.end()) {
        FontGlyphs f;
        f.raw = QRawFont::fromFont(font);
        const QFontMetricsF m(font);
        f.ascent = m.ascent();
        f.height = m.height();
        it = cache.insert(key, f);
    }
    lastFont = font;
    last = &it.value();
    return *last;
}

} // namespace

bool DrawnWithoutShaping(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x20 && !c.isSurrogate() && !c.isMark() &&
           (u < 0x0590 || (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF));
}

void DrawPlainText(QPainter& p, const QRect& r, Qt::Alignment align, const QString& text)
{
    if (text.isEmpty() || r.isEmpty()) return;
    FontGlyphs& f = GlyphsOf(p.font());
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (QChar c : text) {
        const Glyph& g = f.For(c.unicode());
        if (!g.plain) {
            p.drawText(r, int(align) | Qt::TextSingleLine, text);
            return;
        }
        indexes.push_back(g.index);
        positions.push_back(QPointF(x, 0));
        x += g.advance;
    }
    qreal left = r.left();
    if (align & Qt::AlignRight)
        left = r.left() + r.width() - x;
    else if (align & Qt::AlignHCenter)
        left = r.left() + (r.width() - x) / 2;
    qreal top = r.top();
    if (align & Qt::AlignBottom)
        top = r.top() + r.height() - f.height;
    else if (align & Qt::AlignVCenter)
        top = r.top() + (r.height() - f.height) / 2;
    QGlyphRun run;
    run.setRawFont(f.raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    const QPointF at(std::round(left), std::round(top + f.ascent));
    if (x <= r.width() && f.height <= r.height()) {
        p.drawGlyphRun(at, run);
        return;
    }
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.drawGlyphRun(at, run);
    p.restore();
}

} // namespace plat
