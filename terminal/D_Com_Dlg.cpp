// The port dialog and the search for the module's COM port.
#include "D_Com.h"
#include "D_Main.h"
#include "D_Rem.h"

#include "app.h"
#include "convert.h"

#include <QScreen>
#include <QShowEvent>

namespace {

const int kLastPort = 99;
const uint32_t kAnswerWaitMs = 500;
const uint32_t kPortPauseMs = 100;

// An editable combo box shows the text as it stands; a text from the list also selects
// its item, so the drop-down opens on it.
void ShowText(QComboBox* c, const QString& text)
{
    c->setCurrentIndex(c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    c->setEditText(text);
}

} // namespace

TfrmCom::TfrmCom(QWidget* owner) : QDialog(owner)
{
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(368, 208);
    QFont base(QStringLiteral("ＭＳ Ｐゴシック"));
    base.setPixelSize(12);
    setFont(base);
    // A typed text is taken as typed: no completion changes its case or finishes it.
    for (QComboBox* c : findChildren<QComboBox*>()) c->setCompleter(nullptr);

    auto on = [this](QAbstractButton* b, void (TfrmCom::*handler)(QObject*)) {
        plat::OnEvent(this, b, &QAbstractButton::clicked, handler);
    };
    on(btnOK, &TfrmCom::btnOKClick);
    on(btnCancel, &TfrmCom::btnCancelClick);
    on(btnPort, &TfrmCom::btnPortClick);
}

TfrmCom::~TfrmCom() = default;

void TfrmCom::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (e->spontaneous()) return;
    if (QScreen* s = screen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->geometry().center());
        move(r.topLeft());
    }
    plat::Guarded([this] { FormShow(this); });
}

void TfrmCom::FormShow(QObject*)
{
    ShowText(cmbPort, comPort.PortName);
    ShowText(cmbBound, QString::number(comPort.BaudRate));
    ShowText(cmbDatBit, QString::number(comPort.ByteSize));
    ShowText(cmbStopBit, QString::number(comPort.StopBits));
    ShowText(cmbParity, comPort.Parity);
    ShowText(cmbSendHead, comPort.SendHead);
    ShowText(cmbSendDlmt, comPort.SendDlmt);
    ShowText(cmbRecvDlmt, comPort.RecvDlmt);
    edtRecvTout->setText(QString::number(comPort.RecvTout));
    edtLFSize->setText(QString::number(comPort.LineSize / 4));
    prgBar->hide();
    showOpenError = true;
}

void TfrmCom::TakeControls()
{
    comPort.PortName = cmbPort->currentText();
    comPort.BaudRate = plat::StrToInt(cmbBound->currentText());
    comPort.ByteSize = plat::StrToInt(cmbDatBit->currentText());
    comPort.StopBits = plat::StrToInt(cmbStopBit->currentText());
    comPort.Parity = cmbParity->currentText();
    comPort.SendHead = cmbSendHead->currentText();
    comPort.SendDlmt = cmbSendDlmt->currentText();
    comPort.RecvDlmt = cmbRecvDlmt->currentText();
    comPort.RecvTout = plat::StrToIntDef(edtRecvTout->text(), 100);
    // Bytes per line in the edit, hex-line characters (four per byte) in the record.
    comPort.LineSize = int32_t(uint32_t(plat::StrToIntDef(edtLFSize->text(), 25)) * 4u);
}

void TfrmCom::btnOKClick(QObject*)
{
    if (searching_) return; // the search decides what is open
    const RS232C before = comPort;
    try {
        TakeControls();
    } catch (...) {
        // A refused OK changes nothing: a later save must not write half the edits.
        comPort = before;
        throw;
    }
    showOpenError = true;
    if (OpenComPort(true)) {
        accept();
        return;
    }
    comPort = before;
    FormShow(this);
}

void TfrmCom::btnCancelClick(QObject*)
{
    reject();
}

void TfrmCom::done(int result)
{
    if (searching_) {
        stopSearch_ = true;
        closeAfterSearch_ = result;
        return;
    }
    QDialog::done(result);
}

void TfrmCom::btnPortClick(QObject*)
{
    if (searching_) return;
    if (plat::MessageBox(QStringLiteral("Connect the USB to Serial Cable"), QStringLiteral("COM Port Search"),
                         plat::MB_YESNO | plat::MB_ICONEXCLAMATION) != plat::IDYES)
        return;

    searching_ = true;
    stopSearch_ = false;
    closeAfterSearch_ = -1;
    btnOK->setEnabled(false);
    btnPort->setEnabled(false);
    try {
        Search();
    } catch (...) {
        EndSearch();
        throw;
    }
    EndSearch();
}

void TfrmCom::Search()
{
    prgBar->setMaximum(kLastPort);
    prgBar->setValue(0);
    prgBar->show();
    cmbPort->clear();

    RS232C before = comPort;
    showOpenError = false;
    frameReceived = false;

    bool found = false;
    bool ranThrough = true;
    try {
        for (int n = 1; n <= kLastPort; ++n) {
            if (stopSearch_) {
                ranThrough = false;
                break;
            }
            prgBar->setValue(n - 1);
            const QString name = QStringLiteral("COM") + QString::number(n);
            comPort.PortName = name;
            cmbPort->setEditText(name);
            if (OpenComPort(true)) {
                cmbPort->addItem(name);
                before.PortName = name;
                frameReceived = false;
                if (frmRem) frmRem->WriteRFParam();
                WaitRecvFrame(kAnswerWaitMs);
                CloseComPort();
                if (frameReceived) {
                    found = true;
                    ranThrough = false;
                    break;
                }
            }
            if (!stopSearch_) WaitRecvFrame(kPortPauseMs);
        }
    } catch (...) {
        // Whatever went wrong, no probed port stays open and the record is whole again.
        CloseComPort();
        comPort = before;
        showOpenError = true;
        prgBar->hide();
        throw;
    }

    if (ranThrough) prgBar->setValue(kLastPort);
    comPort = before;
    showOpenError = true;
    cmbPort->setEditText(comPort.PortName);
    if (found)
        plat::MessageBox(QStringLiteral("A connection has been found on ") + comPort.PortName,
                         QStringLiteral("Completed"), plat::MB_OK);
    else
        plat::MessageBox(QStringLiteral("COM port Not found"), QStringLiteral("Warnning"), plat::MB_OK);
    prgBar->hide();
}

void TfrmCom::EndSearch()
{
    searching_ = false;
    btnOK->setEnabled(true);
    btnPort->setEnabled(true);
    if (closeAfterSearch_ >= 0) {
        const int result = closeAfterSearch_;
        closeAfterSearch_ = -1;
        QDialog::done(result);
    }
}
