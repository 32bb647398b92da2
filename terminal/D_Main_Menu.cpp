// Connection toggle, port panels, monitor and menus.
#include "D_Com.h"
#include "D_Main.h"

#include "app.h"
#include "cp932.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <memory>

namespace {

// "ﾃｷｽﾄﾌｧｲﾙ (*.Txt)|*.Txt|全てのﾌｧｲﾙ (*.*)|*.*" in Qt's form, where every file is "*".
const QString kMonitorFilter = QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.Txt);;全てのﾌｧｲﾙ (*)");
const QString kMonitorExt = QStringLiteral("Txt");

// Shows a monitor file dialog; false on Cancel. The chosen file becomes its file name.
bool Execute(TfrmMain::TFileDialog& dlg, bool save)
{
    plat::FileDialogRequest req;
    req.filter = kMonitorFilter;
    req.defaultSuffix = dlg.DefaultExt;
    req.fileName = dlg.FileName;
    req.confirmOverwrite = save;
    plat::Presenter& p = plat::CurrentPresenter();
    const QString chosen = save ? p.SaveFile(req) : p.OpenFile(req);
    if (chosen.isEmpty()) return false;
    dlg.FileName = QFileInfo(chosen).absoluteFilePath();
    return true;
}

} // namespace

void TfrmMain::ShowComSettings()
{
    pnlCom->SetCaption(comPort.PortName);
    pnlBps->SetCaption(QString::number(comPort.BaudRate) + "bps");
}

void TfrmMain::mmComPortClick(QObject*)
{
    CloseComPort();
    std::unique_ptr<TfrmCom> dlg(new TfrmCom(this));
    if (dlg->exec() == QDialog::Accepted) {
        SaveSettings();
        ShowComSettings();
    }
}

void TfrmMain::btnComOpenClick(QObject*)
{
    if (comPort.PortOpen)
        CloseComPort();
    else
        OpenComPort(true);
}

void TfrmMain::btnClearClick(QObject*)
{
    memoRecv->ClearLines();
    sBar->SetPanelText(0, QString());
    ClearPeerTable();
}

void TfrmMain::sBarDblClick(QObject*)
{
    pnlSend->setVisible(pnlSend->isHidden());
}

void TfrmMain::pnlFontDblClick(QObject*)
{
    QFont font = memoRecv->font();
    if (!plat::CurrentPresenter().ChooseFont(font)) return;
    pnlFont->SetCaption("Size:" + QString::number(FontPointSize(font)));
    memoRecv->setFont(font);
}

void TfrmMain::mmViewInitPnlClick(QObject*)
{
    mmViewInitPnl->setChecked(!mmViewInitPnl->isChecked());
    btnInit->setVisible(mmViewInitPnl->isChecked());
}

void TfrmMain::mmQuitClick(QObject*) { close(); }

void TfrmMain::mmOpenClick(QObject*)
{
    dlgOpen.DefaultExt = kMonitorExt;
    dlgOpen.FileName = dlgSave.FileName;
    if (!Execute(dlgOpen, false)) return;
    // A large file takes a moment: the busy cursor shows it.
    struct Busy {
        Busy()
        {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); // to the screen now
        }
        ~Busy() { QGuiApplication::restoreOverrideCursor(); }
    } busy;
    // Read the whole file first: one that cannot be read leaves the monitor as it was.
    const QStringList lines = plat::LoadLinesCp932(dlgOpen.FileName);
    memoRecv->SetLines(lines);
    sBar->SetPanelText(1, dlgOpen.FileName);
}

void TfrmMain::mmSaveClick(QObject*)
{
    dlgSave.DefaultExt = kMonitorExt;
    dlgSave.FileName = dlgOpen.FileName;
    if (!Execute(dlgSave, true)) return;
    plat::SaveLinesCp932(dlgSave.FileName, memoRecv->Lines());
    sBar->SetPanelText(1, dlgSave.FileName);
}
