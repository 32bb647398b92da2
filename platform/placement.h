// Where the form library puts a window when it is shown: centred on the screen or over
// another window, and always wholly on the screen's available area.
#pragma once
#include <QRect>

class QWidget;

namespace plat {

// r moved (never resized) as little as needed to lie wholly inside area. Where r is
// larger than area, its top or left edge stays on the area's, so the title bar and
// the first row of controls remain reachable.
QRect KeptInside(const QRect& r, const QRect& area);

// Moves the top-level window w so that its frame is centred over owner's frame (owner
// null: centred on the screen), then kept wholly on that screen's available area.
void PlaceCentred(QWidget* w, const QWidget* owner = nullptr);

// Centres w on the screen each time it is shown by the program (as PlaceCentred).
void CentreOnScreenWhenShown(QWidget* w);

} // namespace plat
