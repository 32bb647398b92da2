/*
 * Builds the process state a fuzz target runs in and ends the process with abort() when a check
 * fails. StartTerminal first calls MakeProgramFolder, which redirects the program path, the port
 * map and the presenter, and only then creates the application object and the forms.
 */
#include "fuzz_support.h"

#include "D_Main.h"
#include "D_Rem.h"
#include "D_Survey.h"
#include "app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

// Message boxes would wait for a user; an exception box means an exception escaped
// an event handler, which no input may cause.
class QuietPresenter : public plat::Presenter {
public:
    // IDOK is the answer to a yes/no question too, so a caller that compares with IDYES sees no
    // consent.
    int MessageBox(const QString&, const QString&, int) override { return plat::IDOK; }
    void ShowMessage(const QString&) override {}
    void ShowException(const QString& message) override
    {
        std::fprintf(stderr, "exception box: %s\n", message.toLocal8Bit().constData());
        std::abort();
    }
    QString OpenFile(const plat::FileDialogRequest&) override { return {}; }
    QString SaveFile(const plat::FileDialogRequest&) override { return {}; }
    bool ChooseFont(QFont&) override { return false; }
};

} // namespace

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

QString MakeProgramFolder()
{
    // Never deleted: the process ends with the run, and the run's TMPDIR goes with it.
    auto* folder = new QTemporaryDir();
    auto* map = new QTemporaryDir();
    if (!folder->isValid() || !map->isValid()) Fail("no temporary folder");
    qputenv("PLQ_COM_DIR", QFile::encodeName(map->path()));
    const QString exe = folder->path() + QStringLiteral("/plqbox4407_Term");
    if (!WriteFile(exe, QByteArray())) Fail("cannot create the program file");
    plat::SetExeNameHook(exe);
    // SetPresenter keeps only the pointer, so the object must outlive this call.
    static QuietPresenter presenter;
    plat::SetPresenter(&presenter);
    return exe;
}

void StartTerminal(int* argc, char*** argv)
{
    // Qt picks its platform plugin while QApplication is constructed; set later, this would have
    // no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    MakeProgramFolder();
    new QApplication(*argc, *argv);
    plat::SetApplicationTitle(QString::fromLatin1(kAppTitle));
    // frmMain is not assigned here, so the check below tests that creating the form has set it.
    new TfrmMain();
    frmRem = new TfrmRem();
    frmSurvey = new TfrmSurvey();
    if (!frmMain) Fail("no main window");
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as failure; empty bytes succeed, as 0 == 0.
    return f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // The caller cannot tell a failed open from an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace fuzz
