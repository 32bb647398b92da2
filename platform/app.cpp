#include "app.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {
Presenter qtPresenter;
Presenter* current = nullptr;
QString title;
QString exeHook;

QWidget* ActiveWindow()
{
    return QApplication::activeWindow();
}

// Enter presses the focused push button, as Space does. Qt does that by itself only for a
// dialog's (auto-)default buttons, which it keeps handling; every other window gets it here.
class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        auto* button = qobject_cast<QPushButton*>(o);
        if (!button || button->autoDefault() || button->isDefault()) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        button->click();
        return true;
    }
};

void InstallEventFilters()
{
    qApp->installEventFilter(new EnterPressesButtons(qApp));
}

// The exception box ends its message in a full stop, as the form library's default
// handler does.
QString WithFullStop(const QString& message)
{
    if (message.isEmpty() || message.endsWith(QLatin1Char('.'))) return message;
    return message + QLatin1Char('.');
}

// The font as it is drawn: the family the desktop really uses for it (the forms name
// Windows fonts, which ours stand in for) and its size in points.
QFont DrawnFont(const QFont& font)
{
    const QFontInfo info(font);
    QFont drawn(info.family(), info.pointSize());
    drawn.setStyleName(info.styleName());
    drawn.setWeight(QFont::Weight(info.weight()));
    drawn.setItalic(info.italic());
    drawn.setUnderline(font.underline());
    drawn.setStrikeOut(font.strikeOut());
    return drawn;
}

bool SameChoice(const QFont& a, const QFont& b)
{
    const QFontInfo ia(a), ib(b);
    return ia.family() == ib.family() && ia.pointSize() == ib.pointSize() && ia.styleName() == ib.styleName() &&
           ia.weight() == ib.weight() && ia.italic() == ib.italic() && a.underline() == b.underline() &&
           a.strikeOut() == b.strikeOut();
}
} // namespace

// The filters are there for every form as soon as the application object exists.
Q_COREAPP_STARTUP_FUNCTION(InstallEventFilters)

namespace {
// Qt's raster engine splits a fill of a hundred pixel rows or more over the threads of the
// global pool, waking each of them for a few microseconds of work: for a window of
// controls that costs far more than it saves. One helper thread takes such fills whole.
void UseOnePaintThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
} // namespace
Q_COREAPP_STARTUP_FUNCTION(UseOnePaintThread)

int Presenter::MessageBox(const QString& text, const QString& caption, int flags)
{
    QMessageBox box(ActiveWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    if ((flags & 0xF) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

void Presenter::ShowMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, ActiveWindow());
    box.exec();
}

void Presenter::ShowException(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), WithFullStop(message), QMessageBox::Ok, ActiveWindow());
    box.exec();
}

QString Presenter::OpenFile(const FileDialogRequest& req)
{
    QFileDialog dlg(ActiveWindow(), req.title, req.fileName, req.filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(req.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // A desktop's own open dialog may insist on an existing file; ours takes a typed name.
    if (!req.mustExist) dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!req.defaultSuffix.isEmpty()) dlg.setDefaultSuffix(req.defaultSuffix);
    if (!req.fileName.isEmpty()) dlg.selectFile(req.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

QString Presenter::SaveFile(const FileDialogRequest& req)
{
    QFileDialog dlg(ActiveWindow(), req.title, req.fileName, req.filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!req.defaultSuffix.isEmpty()) dlg.setDefaultSuffix(req.defaultSuffix);
    if (!req.confirmOverwrite) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!req.fileName.isEmpty()) dlg.selectFile(req.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

bool Presenter::ChooseFont(QFont& font)
{
    const QFont shown = DrawnFont(font);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, shown, ActiveWindow());
    // OK on the font as it was offered keeps the font itself, not its look-alike.
    if (ok && !SameChoice(chosen, shown)) font = chosen;
    return ok;
}

Presenter& CurrentPresenter() { return current ? *current : qtPresenter; }
void SetPresenter(Presenter* presenter) { current = presenter; }

QString ApplicationTitle() { return title; }
void SetApplicationTitle(const QString& t)
{
    title = t;
    if (qApp) QApplication::setApplicationDisplayName(QString());
}

int MessageBox(const QString& text, const QString& caption, int flags)
{
    return CurrentPresenter().MessageBox(text, caption, flags);
}

void ShowMessage(const QString& text) { CurrentPresenter().ShowMessage(text); }

void ShowException(const std::exception& e)
{
    if (auto* pe = dynamic_cast<const Error*>(&e)) {
        CurrentPresenter().ShowException(pe->message());
        return;
    }
    CurrentPresenter().ShowException(QString::fromLocal8Bit(e.what()));
}

void InstallFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"),
                               {QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans Mono CJK JP")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ 明朝"),
                               {QStringLiteral("IPAMincho"), QStringLiteral("IPAexMincho"), QStringLiteral("Noto Serif CJK JP")});
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐ明朝"),
                               {QStringLiteral("IPAPMincho"), QStringLiteral("IPAexMincho")});
    QFont::insertSubstitutions(QStringLiteral("Impact"),
                               {QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")});
}

void ProcessMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessMessagesWait(int maxMs)
{
    QCoreApplication::sendPostedEvents();
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(maxMs < 0 ? 0 : maxMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void Guarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        CurrentPresenter().ShowException(QStringLiteral("Unknown error"));
    }
}

namespace {
// The program's path as the kernel names it. A program file replaced or removed while
// it runs (an update, a rebuild) is named "<path> (deleted)"; its path is still <path>,
// where the new file, and the settings file beside it, are.
QString ReadExeLink()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return QString();
    QByteArray link(buf, n);
    static const QByteArray deleted(" (deleted)");
    struct stat st;
    if (link.endsWith(deleted) && ::lstat(link.constData(), &st) != 0) link.chop(deleted.size());
    return QFile::decodeName(link);
}

// Taken once, at start-up, before anything can replace the file.
const QString& StartupExeName()
{
    static const QString path = ReadExeLink();
    return path;
}
// Taken while the program is being loaded, not at the first question.
[[maybe_unused]] const QString& startupExe = StartupExeName();
} // namespace

QString ExeName()
{
    if (!exeHook.isEmpty()) return exeHook;
    return StartupExeName();
}

void SetExeNameHook(const QString& path) { exeHook = path; }

QString ChangeFileExt(const QString& path, const QString& ext)
{
    // No program path, no settings file: never one named only by its extension.
    if (path.isEmpty() || path.endsWith(u'/')) return QString();
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    if (dot > slash) return path.left(dot) + ext;
    return path + ext;
}

} // namespace plat
