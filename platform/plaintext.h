// Short texts that change often (counts, clocks, identifiers), drawn on one line from a
// per-character glyph cache of the painter's font: text that needs no shaping is placed
// by its advances, so a new text costs no layout. Other text is drawn by QPainter.
#pragma once
#include <QChar>
#include <QRect>
#include <QString>

class QPainter;

namespace plat {

// Whether c can be drawn as a glyph of its own, placed by its advance: no joining, no
// marks, no reordering (Latin, Greek, Cyrillic, the East Asian forms).
bool DrawnWithoutShaping(QChar c);

// Draws text in r, aligned as asked (one line, clipped to r), in the painter's font and pen.
void DrawPlainText(QPainter& p, const QRect& r, Qt::Alignment align, const QString& text);

} // namespace plat
