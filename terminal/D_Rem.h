// The key panel. Its class also carries the module-command writers and the send
// panel's frame writer, with the sequence counter and command buffer they share.
#pragma once
#include "ui_D_Rem.h"
#include "widgets.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>

class TfrmRem : public QWidget, public Ui::TfrmRem {
    Q_OBJECT
public:
    explicit TfrmRem(QWidget* parent = nullptr);
    ~TfrmRem() override;

    int Tag = 0; // 1 while the panel is shown

    // Module frames (every frame the terminal builds takes its Seq from FSeq).
    uint8_t FSeq = 0;
    uint8_t FCmdBuf[64] = {};
    void SendCommand(uint8_t msgID, int len);
    void WriteRFParam();
    void WriteDefaultParam();
    void ReadParam();
    void SendToRFch();

    // Send panel. SendUserFrame is false when it refused the fields (and wrote nothing).
    bool SendUserFrame(bool hexMode);
    // Two-digit hex groups, blanks between them optional. The result is the number of
    // groups in the text; only the first outSize of them are stored. Throws
    // plat::EConvertError on a group that is not two hex digits.
    int HexTextToBytes(const QString& text, uint8_t* out, int outSize);

    // The panel's events.
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(QObject* Sender);
    void btnK01Click(QObject* Sender);
    void btnClearClick(QObject* Sender);
    void ckJudgeClick(QObject* Sender);
    void ckSetJudgeClick(QObject* Sender);
    void sBarDblClick(QObject* Sender);

    // Key n (1 to 70) and its indicator, by their built names; nullptr for any other n.
    QPushButton* Key(int n) const;
    plat::TPanel* Indicator(int n) const;

    // One key frame for a key (1 to 70) or KeyClearAll.
    void SendKey(int key);
    void ResetIndicators();
    void MarkAllExpected();
    void ToggleExpected(int key);

    // Key frames from the receive path (a hex line).
    void RecvKeyFrame(const QString& line);
    void CheckAllReceived();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    enum State { Neutral, Expected, Received };
    State StateOf(int key) const;
    void SetState(int key, State s);
    void FocusKey(int key);
    void AlignAreas();
    void Play(const char* sound);

    uint32_t FLastKeyTick = 0;
    QString FLastKeyText;
};
