// The install menu started as the program starts it, in a temporary program folder
// with a recording presenter, and stand-in installers that record how they were run.
#pragma once
#include "D_Main.h"

#include "app.h"
#include "cp932.h"
#include "program_folder.h"
#include "pty_module.h"
#include "test_presenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// Every setting as it is when the program is loaded.
inline void ResetMenuSettings()
{
    for (QString* s : {&IMG_LOGO, &TITLE___, &APP_NAME, &APP_FILE, &APP_IMG_, &APP_CMT_, &USB_PATH, &USB_FILE32,
                       &USB_FILE64, &USB_CMT_, &DOC_PATH, &DOC_CMT_, &DOC_BTN_})
        s->clear();
}

class MenuTest : public ::testing::Test {
protected:
    ProgramFolder folder{QStringLiteral("plqSetupMenu")};
    RecordingPresenter presenter;

    void SetUp() override { plat::SetApplicationTitle(QString::fromLatin1(kMenuTitle)); }
    void TearDown() override { Stop(); }

    // The window created (constructor and FormCreate), not yet shown.
    void Create()
    {
        ResetMenuSettings();
        new TfrmMain();
    }
    // Created and shown: FormShow applies the settings file.
    void Start()
    {
        Create();
        frmMain->show();
        QApplication::processEvents();
    }
    void Stop()
    {
        delete frmMain;
        frmMain = nullptr;
        QApplication::processEvents();
    }

    // A settings file with section FILE and the given "KEY=value" lines.
    void WriteSettings(const QStringList& lines)
    {
        folder.writeIni(plat::ToCp932("[FILE]\r\n" + lines.join("\r\n") + "\r\n"));
    }
    QString ReadIni() const { return plat::FromCp932(folder.readIni()); }

    // A folder inside the program folder, made if missing, with a trailing '/'.
    QString Folder(const QString& name) const
    {
        QDir().mkpath(folder.path(name));
        return folder.path(name) + "/";
    }
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }

    // A stand-in installer: writes its arguments one a line to <path>.args, adds a line to
    // <path>.runs, sleeps a little (or, gated, waits for <path>.go) and then leaves <path>.done.
    static QString Installer(const QString& path, bool gated = false)
    {
        const QByteArray wait = gated ? "n=0; while [ ! -e \"$0.go\" ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done\n"
                                      : "sleep 0.3\n";
        WriteFile(path, "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
                        "echo run >> \"$0.runs\"\n" +
                            wait + ": > \"$0.done\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static void OpenGate(const QString& installer) { WriteFile(installer + ".go", ""); }
    static QStringList Args(const QString& installer)
    {
        QFile f(installer + ".args");
        if (!f.open(QIODevice::ReadOnly)) return {"<not run>"};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    static int Runs(const QString& installer)
    {
        QFile f(installer + ".runs");
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return int(f.readAll().count('\n'));
    }
    static bool Done(const QString& installer) { return QFileInfo::exists(installer + ".done"); }

    static void Pump(int ms) { PumpUntil([] { return false; }, ms); }
};
