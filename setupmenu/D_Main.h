// The install menu's window, its 13 settings and its settings file.
#pragma once
#include "controls.h"
#include "ui_D_Main.h"
#include "widgets.h"

#include <QString>
#include <QWidget>

class TfrmMain;
extern TfrmMain* frmMain;

// The settings, each named after its key in section "FILE" of the settings file.
extern QString IMG_LOGO;
extern QString TITLE___;
extern QString APP_NAME;
extern QString APP_FILE;
extern QString APP_IMG_;
extern QString APP_CMT_;
extern QString USB_PATH;
extern QString USB_FILE32;
extern QString USB_FILE64;
extern QString USB_CMT_;
extern QString DOC_PATH;
extern QString DOC_CMT_;
extern QString DOC_BTN_;

extern const char* const kMenuTitle;

class TfrmMain : public QWidget, public Ui::TfrmMain {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TOpenDialog* dlgOpen;

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void btnCloseClick(QObject* Sender);
    void memoUSBClick(QObject* Sender);

    void btnUSBClick(QObject* Sender);
    void btnAppClick(QObject* Sender);
    void btnDocClick(QObject* Sender);
    void sBarDblClick(QObject* Sender);
    void edtAppNameKeyPress(QObject* Sender, QChar& Key);

    // Starts the command line and blocks until the program has ended.
    void RunAndWait(const QString& commandLine);
    void LoadMenuSettings();
    void SaveMenuSettings();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ConnectHandlers();
    // The 32-bit/64-bit choice: both radio buttons and a short button, or neither.
    void OfferDriverChoice(bool offer);
    bool shown_ = false;
};
