// A temporary program folder: the program's path hook points into it, so the
// settings file "<name>.ini" lies beside the pretended program.
#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class ProgramFolder {
public:
    explicit ProgramFolder(const QString& programName = "plqbox4407_Term");
    ~ProgramFolder();
    QString dir() const { return tmp_.path(); }
    QString exePath() const { return exe_; }
    QString iniPath() const;
    void writeIni(const QByteArray& bytes) const;   // raw bytes (CP932, CR LF as given)
    QByteArray readIni() const;
    bool iniExists() const;
    QString path(const QString& name) const { return tmp_.path() + "/" + name; }
private:
    QTemporaryDir tmp_;
    QString exe_;
};
