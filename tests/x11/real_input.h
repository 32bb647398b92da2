// Input as the window system delivers it: mouse events to the window at a widget's
// place, keys to the window that has the keyboard focus (Qt hands them to its focus
// widget), and modal dialogs answered the same way while their own loop runs.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace real {

inline bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Shows a window and waits until it has the keyboard.
inline bool ShowActive(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w, 5000);
}

inline QPoint InWindow(QWidget* w, QPoint local) { return w->mapTo(w->window(), local); }

inline void Click(QWidget* w, QPoint local = QPoint(-1, -1))
{
    if (local.x() < 0) local = w->rect().center();
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, InWindow(w, local));
}

inline void DoubleClick(QWidget* w)
{
    QTest::mouseDClick(w->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, InWindow(w, w->rect().center()));
}

// The window with the keyboard; a window that just closed hands it on a moment later.
// While a modal dialog is up, keys for other windows are dropped: the user types into it,
// even before the window system's focus has caught up with it.
inline QWindow* KeyWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        if (modal->isVisible() && modal->windowHandle()) return modal->windowHandle();
    WaitFor([] { return QGuiApplication::focusWindow() != nullptr; }, 2000);
    return QGuiApplication::focusWindow();
}

inline void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    ASSERT_NE(KeyWindow(), nullptr) << "no window has the keyboard";
    QTest::keyClick(KeyWindow(), key, mods);
}

inline void Type(const QString& text)
{
    ASSERT_NE(KeyWindow(), nullptr) << "no window has the keyboard";
    for (QChar c : text) QTest::keyClick(KeyWindow(), c.toLatin1());
}

// Enter as the main keyboard and the keypad give it.
struct EnterKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};
inline const EnterKey kEnterKeys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                                      {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}};

// Names parameterised tests by their case's name.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Answers the next modal dialog of type D that comes up: act gets it once it has the
// keyboard. Armed before the input that opens the dialog; one still open after act is
// a failure and is closed, so a test never hangs on it.
template <class D>
class OnModal {
public:
    explicit OnModal(std::function<void(D*)> act, int ms = 10000) : act_(std::move(act))
    {
        clock_.start();
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, ms] { Poll(ms); });
        timer_.start();
    }
    bool ran() const { return ran_; }

private:
    void Poll(int ms)
    {
        QPointer<D> d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) {
            if (clock_.elapsed() > ms) timer_.stop();
            return;
        }
        timer_.stop();
        ran_ = true;
        if (!ShowActive(d)) ADD_FAILURE() << "the dialog did not get the keyboard";
        act_(d);
        if (d && d->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            d->reject();
        }
    }
    std::function<void(D*)> act_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool ran_ = false;
};

} // namespace real
