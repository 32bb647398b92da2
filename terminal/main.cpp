// plqbox4407_Term: the radio-module terminal.
#include "D_Main.h"
#include "D_Rem.h"
#include "D_Survey.h"

#include "app.h"
#include "windows.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // A window with this title takes the place of a new terminal.
    if (plat::BringWindowToFront(QString::fromLatin1(kHandOverTitle))) return 0;

    QApplication app(argc, argv);
    plat::InstallFontSubstitutes();
    plat::SetApplicationTitle(QString::fromLatin1(kAppTitle));
    try {
        new TfrmMain();
        frmRem = new TfrmRem();
        frmSurvey = new TfrmSurvey();
        frmMain->show();
        app.exec();
    } catch (const std::exception& e) {
        plat::ShowException(e);
    }
    delete frmSurvey;
    delete frmRem;
    delete frmMain;
    return 0;
}
