// Device list, identifier edits and the key panel's menu items.
#include "D_Main.h"
#include "D_Rem.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QTimer>

namespace {

// Radio defaults of each device kind.
struct DeviceDefaults {
    int32_t channel, power;
};
const DeviceDefaults kDeviceDefaults[] = {{0, 15}, {0, 15}, {30, 2}, {33, 2}};

// Reports the hiding of a combo box's drop-down part once the list has taken the
// chosen entry (the popup hides before the selection changes).
class CloseUpFilter : public QObject {
public:
    CloseUpFilter(QComboBox* box, std::function<void()> handler) : QObject(box), box_(box), handler_(std::move(handler))
    {
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide) QTimer::singleShot(0, box_, handler_);
        return false;
    }

private:
    QComboBox* box_;
    std::function<void()> handler_;
};

// A double click on an identifier panel shows its edit with the focus, or hides it.
void ToggleIdEdit(QLineEdit* edit)
{
    if (!edit->isHidden()) {
        edit->hide();
    } else {
        edit->show();
        edit->setFocus();
    }
}

// Enter in an identifier edit takes both edits' identifiers and hides this edit; the
// character goes on to the edit either way.
void TakeIdEdit(QLineEdit* edit, const QChar& key)
{
    if (key != QChar(13)) return;
    frmMain->ReadSysProID();
    edit->hide();
}

void ShowKeyPanel(int count)
{
    keyCount = count;
    frmRem->show();
    frmRem->raise();
    frmRem->activateWindow();
}

} // namespace

void OnCloseUp(QComboBox* box, std::function<void()> handler)
{
    QWidget* popup = box->view()->window();
    popup->installEventFilter(new CloseUpFilter(box, std::move(handler)));
}

void TfrmMain::cmbDeviceCloseUp(QObject*)
{
    const int k = cmbDevice->currentIndex();
    if (k >= 0 && k <= 3) {
        rfChannel = kDeviceDefaults[k].channel;
        rfPower = kDeviceDefaults[k].power;
        FillRadioLists(this, k);
    }
    deviceKind = k;
}

void TfrmMain::pnlSysIDDblClick(QObject*) { ToggleIdEdit(edtSysID); }
void TfrmMain::pnlProIDDblClick(QObject*) { ToggleIdEdit(edtProID); }
void TfrmMain::edtSysIDKeyPress(QObject*, QChar& Key) { TakeIdEdit(edtSysID, Key); }
void TfrmMain::edtProIDKeyPress(QObject*, QChar& Key) { TakeIdEdit(edtProID, Key); }

void TfrmMain::mmW02Click(QObject*) { ShowKeyPanel(2); }
void TfrmMain::mmW04Click(QObject*) { ShowKeyPanel(4); }
void TfrmMain::mmW08Click(QObject*) { ShowKeyPanel(8); }
void TfrmMain::mmW18Click(QObject*) { ShowKeyPanel(18); }
void TfrmMain::mmW27Click(QObject*) { ShowKeyPanel(27); }
void TfrmMain::mmW32Click(QObject*) { ShowKeyPanel(32); }
void TfrmMain::mmW48Click(QObject*) { ShowKeyPanel(48); }
void TfrmMain::mmW70Click(QObject*) { ShowKeyPanel(70); }
