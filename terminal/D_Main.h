// The terminal's main window and the state that the terminal's units share.
#pragma once
#include "ui_D_Main.h"
#include "widgets.h"

#include <QDateTime>
#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <functional>

class TfrmMain;
class TfrmRem;
class TfrmSurvey;

extern TfrmMain* frmMain;
extern TfrmRem* frmRem;
extern TfrmSurvey* frmSurvey;

extern int32_t rfChannel;
extern int32_t rfPower;
extern int32_t deviceKind;
extern uint8_t sysIDHi, sysIDLo, proIDHi, proIDLo;
extern int32_t rxFrameLen;
extern int32_t rxFrameState;
extern uint8_t rxMsgID;
extern uint8_t rxDstID[4];
extern uint8_t rxSrcID[4];
extern int32_t keyCount;
extern int32_t peerCount;
extern uint8_t peerTable[500][4];
extern uint32_t logBaseTick;

// The title of a window that, when present, takes the place of a new terminal.
extern const char* const kHandOverTitle;
extern const char* const kAppTitle;

// The clock text of a moment, as the main window's clock shows it.
QString ClockText(const QDateTime& at);

// Point size of a font as the form library reckons it at 96 dots per inch.
int FontPointSize(const QFont& f);

// Fills the channel and power lists for a device kind (the lists' selections show
// rfChannel and rfPower).
void FillRadioLists(TfrmMain* f, int kind, bool clampChannel = false);

// Calls handler each time the drop-down part of box closes, whether or not an entry
// was chosen, once the list shows the entry chosen.
void OnCloseUp(QComboBox* box, std::function<void()> handler);

class TfrmMain : public QMainWindow, public Ui::TfrmMain {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    QTimer* tmClock;

    // The monitor file dialogs keep their settings and file names for the run.
    struct TFileDialog {
        QString FileName;
        QString DefaultExt;
    };
    TFileDialog dlgOpen, dlgSave;

    // Start-up and close.
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender);
    void tmClockTimer(QObject* Sender);

    void ClearPeerTable();
    void ReadSysProID();
    void ShowSysProID();

    // Received lines.
    void ShowSrcID();
    void ShowDstID();
    bool IsPeerLogged();

    // Module commands and the send panel.
    void btnRFchClick(QObject* Sender);
    void btnInitClick(QObject* Sender);
    void btnReadClick(QObject* Sender);
    void btnToRFchClick(QObject* Sender);
    void btnSendClick(QObject* Sender);
    void AddSendHistory();
    void cmbSendKeyPress(QObject* Sender, QChar& Key);
    void lblSendDstIDDblClick(QObject* Sender);
    void lblSendSrcIDClick(QObject* Sender);

    // Connection, monitor and menus.
    void ShowComSettings();
    void mmComPortClick(QObject* Sender);
    void btnComOpenClick(QObject* Sender);
    void btnClearClick(QObject* Sender);
    void sBarDblClick(QObject* Sender);
    void pnlFontDblClick(QObject* Sender);
    void mmViewInitPnlClick(QObject* Sender);
    void mmQuitClick(QObject* Sender);
    void mmOpenClick(QObject* Sender);
    void mmSaveClick(QObject* Sender);

    // Device list and identifier edits.
    void cmbDeviceCloseUp(QObject* Sender);
    void pnlSysIDDblClick(QObject* Sender);
    void pnlProIDDblClick(QObject* Sender);
    void edtSysIDKeyPress(QObject* Sender, QChar& Key);
    void edtProIDKeyPress(QObject* Sender, QChar& Key);

    // Test panels.
    void mmW02Click(QObject* Sender);
    void mmW04Click(QObject* Sender);
    void mmW08Click(QObject* Sender);
    void mmW18Click(QObject* Sender);
    void mmW27Click(QObject* Sender);
    void mmW32Click(QObject* Sender);
    void mmW48Click(QObject* Sender);
    void mmW70Click(QObject* Sender);
    void mmSurveyClick(QObject* Sender);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ConnectHandlers();
    void SetupSendPanel();
    bool closing_ = false;
};
