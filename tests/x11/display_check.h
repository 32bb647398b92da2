// What a real X display shows: waiting for the window system, pixels on the screen, and
// mouse clicks sent to a window as the window system delivers them.
#pragma once
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <functional>

// Pumps events until done() holds (true) or ms milliseconds have passed.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 3000)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        QApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

// Waits until the window of w is on the screen and drawn.
inline bool Shown(QWidget* w)
{
    const bool exposed = WaitUntil([w] { return w->windowHandle() && w->windowHandle()->isExposed(); });
    // The first paint reaches the server after the expose.
    WaitUntil([] { return false; }, 100);
    return exposed;
}

inline QImage ScreenShot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The colour that the screen shows at a point of w.
inline QColor ScreenPixel(const QWidget* w, const QPoint& at)
{
    return ScreenShot().pixelColor(w->mapToGlobal(at));
}

inline QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A mouse event at the middle of w, sent to w's window, which hands it to the control
// under the pointer.
inline void SendToWindow(QWidget* w, QEvent::Type type)
{
    QWidget* top = w->window();
    const QPointF local = w->mapTo(top, QPointF(w->width() / 2.0, w->height() / 2.0));
    const QPointF global = top->mapToGlobal(local);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(top->windowHandle(), &e);
}

inline void ClickInWindow(QWidget* w)
{
    SendToWindow(w, QEvent::MouseButtonPress);
    SendToWindow(w, QEvent::MouseButtonRelease);
}

inline void DoubleClickInWindow(QWidget* w)
{
    ClickInWindow(w);
    SendToWindow(w, QEvent::MouseButtonDblClick);
    SendToWindow(w, QEvent::MouseButtonRelease);
}
