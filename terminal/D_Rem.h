// The key panel. Its class also carries the module-command writers and the send
// panel's frame writer, with the sequence counter and command buffer they share.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

class TfrmRem : public QWidget {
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

    // Key frames from the receive path (a hex line).
    void RecvKeyFrame(const QString& line);
};
