/*
 * Creates an empty file under the program's name in a temporary folder and hooks the program path
 * to it, so the ini path derived from that name falls in the same folder. Destruction sets the
 * hook to an empty string.
 */
#include "program_folder.h"
#include "app.h"
#include <QFile>
#include <QFileInfo>

ProgramFolder::ProgramFolder(const QString& programName)
{
    exe_ = tmp_.path() + "/" + programName;
    QFile f(exe_);
    f.open(QIODevice::WriteOnly);
    f.close();
    plat::SetExeNameHook(exe_);
}

ProgramFolder::~ProgramFolder()
{
    plat::SetExeNameHook(QString());
}

QString ProgramFolder::iniPath() const { return plat::ChangeFileExt(exe_, ".ini"); }

void ProgramFolder::writeIni(const QByteArray& bytes) const
{
    QFile f(iniPath());
    // Lets an ini that was made read-only be written again; before the file exists this changes
    // nothing.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

QByteArray ProgramFolder::readIni() const
{
    QFile f(iniPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool ProgramFolder::iniExists() const { return QFileInfo::exists(iniPath()); }
