// plqSetupMenu: the kit's install menu.
#include "D_Main.h"

#include "app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    plat::InstallFontSubstitutes();
    plat::SetApplicationTitle(QString::fromLatin1(kMenuTitle));
    try {
        new TfrmMain();
        // The task bar names the application, as the title does.
        frmMain->setWindowTitle(plat::ApplicationTitle());
        frmMain->show();
        app.exec();
    } catch (const std::exception& e) {
        plat::ShowException(e);
    } catch (...) {
        plat::ShowException(plat::Error(QString()));
    }
    delete frmMain;
    return 0;
}
