// The application object: title, message boxes, message pumping, the default
// exception box, and the program's own path. From the start of the application object,
// Enter (Return and keypad Enter) presses the focused push button in every window.
#pragma once
#include "convert.h"
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QWidget;

namespace plat {

// Message box flags and results (the Windows values).
enum : int {
    MB_OK = 0x0, MB_YESNO = 0x4,
    MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct FileDialogRequest {
    QString title;
    QString filter;          // Qt filter string: "Text (*.txt);;All files (*)"
    QString defaultSuffix;   // without the dot
    QString fileName;        // proposed file (folder + name)
    bool confirmOverwrite = false;
    bool mustExist = true;   // open: refuse a typed name of a file that does not exist
};

// Everything that asks the user goes through the presenter, so tests can answer.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual int MessageBox(const QString& text, const QString& caption, int flags);
    virtual void ShowMessage(const QString& text);
    // The message with a full stop added when it does not end in one.
    virtual void ShowException(const QString& message);
    // Empty result: cancelled.
    virtual QString OpenFile(const FileDialogRequest& req);
    virtual QString SaveFile(const FileDialogRequest& req);
    // Opens on the font as it is drawn; OK without a change leaves font as it is.
    // False: cancelled.
    virtual bool ChooseFont(QFont& font);
};

// The presenter in use (a Qt one unless replaced). Not owned.
Presenter& CurrentPresenter();
void SetPresenter(Presenter* presenter); // nullptr: back to the Qt one

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

int MessageBox(const QString& text, const QString& caption, int flags);
void ShowMessage(const QString& text);                 // caption: the application title
void ShowException(const std::exception& e);           // the default exception box

// The Windows fonts the forms name are shown with the Japanese fonts of this desktop.
void InstallFontSubstitutes();

// Handles every pending event, then returns.
void ProcessMessages();
// Handles events as ProcessMessages does, but sleeps until one arrives or maxMs has
// passed, so a waiting loop does not keep a processor busy.
void ProcessMessagesWait(int maxMs);

// Runs fn; an exception is shown in the exception box and goes no further.
// Every event handler runs under this guard.
void Guarded(const std::function<void()>& fn);

// Connects sender's signal to a form's handler, which receives the sender and runs
// under the guard.
template <class Form, class Sender, class Signal>
void OnEvent(Form* form, Sender* sender, Signal signal, void (Form::*handler)(QObject*))
{
    QObject::connect(sender, signal, form, [form, sender, handler] { Guarded([&] { (form->*handler)(sender); }); });
}

// The running program's path (/proc/self/exe) and a test hook to replace it.
QString ExeName();
void SetExeNameHook(const QString& path); // empty: the real one
// The program's path with its extension replaced by ext (".ini").
QString ChangeFileExt(const QString& path, const QString& ext);

} // namespace plat
