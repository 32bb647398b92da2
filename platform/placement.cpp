#include "placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace plat {

QRect KeptInside(const QRect& r, const QRect& area)
{
    QRect out = r;
    // Right and bottom first, so that the left and top edges win when r does not fit.
    if (out.right() > area.right()) out.moveRight(area.right());
    if (out.bottom() > area.bottom()) out.moveBottom(area.bottom());
    if (out.left() < area.left()) out.moveLeft(area.left());
    if (out.top() < area.top()) out.moveTop(area.top());
    return out;
}

void PlaceCentred(QWidget* w, const QWidget* owner)
{
    QScreen* screen = owner ? owner->screen() : w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame = w->frameGeometry();
    frame.moveCenter(owner ? owner->frameGeometry().center() : area.center());
    // move() places a window's frame, so the frame's corner is what is kept on screen.
    w->move(KeptInside(frame, area).topLeft());
}

namespace {
class CentreAtShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A show by the window system (restoring from an icon) keeps the place.
        if (e->type() == QEvent::Show && !e->spontaneous()) PlaceCentred(static_cast<QWidget*>(o));
        return false;
    }
};
} // namespace

void CentreOnScreenWhenShown(QWidget* w)
{
    w->installEventFilter(new CentreAtShow(w));
}

} // namespace plat
