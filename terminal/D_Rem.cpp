// The key panel: its form and layout, key frames sent by key clicks, and the
// evaluation of key frames received from transmitters.
#include "D_Rem.h"
#include "D_Com.h"
#include "D_Main.h"

#include "app.h"
#include "convert.h"
#include "cp932.h"
#include "placement.h"
#include "sound.h"
#include "ticks.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <algorithm>

namespace {

enum : uint8_t { MsgKey = 0x13 };
enum : int { KeyClearAll = 0xCC, KeyRelease = 0xFF };
const int kKeys = 70;
const int kClearHeight = 72;
// Frames of one key closer together than this are one press held down.
const uint32_t kRepeatMs = 500;
const char* const kDefaultMakerCode = "83h 41h 00h 00h";

// The form's check boxes were sized for the Windows font; where ours draws a caption
// wider, the box grows to the right as far as the control beside it allows.
void FitCaption(QCheckBox* box, int rightLimit)
{
    const int wanted = std::min(box->sizeHint().width(), rightLimit - box->x());
    if (wanted > box->width()) box->resize(wanted, box->height());
}

QString BuiltName(const char* prefix, int n)
{
    return QString::asprintf("%s%02d", prefix, n);
}

// Text read as a hexadecimal number; def when it is not one.
int HexValue(const QString& text, int def)
{
    return plat::StrToIntDef(QStringLiteral("0x") + text, def);
}

} // namespace

TfrmRem::TfrmRem(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint)
{
    setupUi(this);
    setObjectName(QStringLiteral("frmRem"));
    QFont base(QStringLiteral("ＭＳ Ｐゴシック"));
    base.setPixelSize(12);
    setFont(base);

    for (plat::TPanel* p : {pnlKey, pnlClear}) {
        p->SetBevel(plat::TPanel::Lowered, plat::TPanel::Raised);
        p->SetColor(plat::clBtnFace());
    }
    for (int n = 1; n <= kKeys; ++n) {
        auto* b = new QPushButton(QString::number(n), pnlKey);
        b->setObjectName(BuiltName("btnK", n));
        b->resize(60, 25);
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, b] { plat::Guarded([&] { btnK01Click(b); }); });
    }
    // Created after the keys, so each indicator lies over its key; those of keys 66
    // to 70 belong to the form itself.
    for (int n = 1; n <= kKeys; ++n) {
        auto* p = new plat::TPanel(n <= 65 ? static_cast<QWidget*>(pnlKey) : this);
        p->setObjectName(BuiltName("pnlK", n));
        p->resize(13, 13);
        p->SetBevel(plat::TPanel::Lowered);
        p->SetColor(plat::clBtnFace());
        // A click on the indicator is a click on its key.
        p->setAttribute(Qt::WA_TransparentForMouseEvents);
        p->hide();
    }
    sBar->SetPanelWidths({50, 50});
    const int gap = 4;
    for (QCheckBox* box : {ckOnColorPanel, ckSound}) FitCaption(box, ckSetJudge->x() - gap);
    for (QCheckBox* box : {ckSetJudge, ckAutoFocus}) FitCaption(box, pnlClear->width() - gap);
    FitCaption(ckJudge, edtMakerCode->x() - gap);
    plat::AnchorLeftRight(edtMakerCode);

    auto on = [this](auto* sender, auto signal, void (TfrmRem::*handler)(QObject*)) {
        plat::OnEvent(this, sender, signal, handler);
    };
    on(btnClear, &QPushButton::clicked, &TfrmRem::btnClearClick);
    on(ckJudge, &QCheckBox::toggled, &TfrmRem::ckJudgeClick);
    on(ckSetJudge, &QCheckBox::toggled, &TfrmRem::ckSetJudgeClick);
    on(sBar, &plat::TStatusBar::doubleClicked, &TfrmRem::sBarDblClick);

    FLastKeyText.clear();
    plat::Guarded([this] { FormCreate(this); });
}

TfrmRem::~TfrmRem() = default;

QPushButton* TfrmRem::Key(int n) const
{
    if (n < 1 || n > kKeys) return nullptr;
    return findChild<QPushButton*>(BuiltName("btnK", n));
}

plat::TPanel* TfrmRem::Indicator(int n) const
{
    if (n < 1 || n > kKeys) return nullptr;
    return findChild<plat::TPanel*>(BuiltName("pnlK", n));
}

TfrmRem::State TfrmRem::StateOf(int key) const
{
    const plat::TPanel* p = Indicator(key);
    if (!p) return Neutral;
    const QColor c = p->Color();
    if (c == plat::clRed()) return Expected;
    if (c == plat::clLime()) return Received;
    return Neutral;
}

void TfrmRem::SetState(int key, State s)
{
    plat::TPanel* p = Indicator(key);
    if (!p) return;
    p->SetColor(s == Expected ? plat::clRed() : s == Received ? plat::clLime() : plat::clBtnFace());
}

void TfrmRem::Play(const char* sound)
{
    if (ckSound->isChecked()) plat::PlaySoundAsync(QLatin1String(sound));
}

// A key that is not laid out (keyCount raised while the panel was open) keeps no focus.
void TfrmRem::FocusKey(int key)
{
    QPushButton* b = Key(key);
    if (!b || b->isHidden()) return;
    b->setFocus();
    activateWindow();
}

// ---------------------------------------------------------------- form

void TfrmRem::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    plat::Guarded([this] { FormShow(this); });
    if (frmMain) plat::PlaceCentred(this, frmMain);
}

void TfrmRem::closeEvent(QCloseEvent* e)
{
    plat::Guarded([this] { FormClose(this); });
    e->accept();
}

void TfrmRem::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    AlignAreas();
}

// Key area and control area along the top, the status bar along the bottom.
void TfrmRem::AlignAreas()
{
    const int w = width();
    pnlKey->setGeometry(0, 0, w, pnlKey->height());
    pnlClear->setGeometry(0, pnlKey->height(), w, kClearHeight);
    sBar->setGeometry(0, height() - sBar->height(), w, sBar->height());
}

void TfrmRem::FormCreate(QObject*)
{
    for (int n = 1; n <= kKeys; ++n)
        if (QPushButton* b = Key(n)) b->setProperty("Tag", n - 1);
    FSeq = 0;
    edtMakerCode->setText(QString());
}

void TfrmRem::FormShow(QObject*)
{
    Tag = 1;
    const QPushButton* first = Key(1);
    const int W = first->width(), H = first->height();
    int C = 5, M = 8;
    switch (keyCount) {
    case 2:
    case 4: C = 1; M = 2 * W + 16; break;
    case 8: C = 2; M = 2 * W + 16; break;
    case 18:
    case 27: C = 3; M = W + 12; break;
    case 32:
    case 48: C = 4; M = (W + 4) / 2 + 8; break;
    default: break;
    }
    const int count = std::clamp(keyCount, 0, kKeys);
    const int keyAreaHeight = (count / C) * (H + 10) + 32;
    pnlKey->resize(pnlKey->width(), keyAreaHeight);

    int x = M, y = 20;
    for (int i = 0; i < count; ++i) {
        const int n = i + 1;
        if (i % C == 0) {
            x = M;
            y = 20 + (i / C) * (H + 10);
        }
        QPushButton* b = Key(n);
        plat::TPanel* p = Indicator(n);
        b->move(x, y);
        b->show();
        p->move(x + 6, y + 6);
        p->show();
        x += b->width() + 4;
    }
    for (int n = count + 1; n <= kKeys; ++n) {
        Key(n)->hide();
        Indicator(n)->hide();
    }
    setFixedSize((W + 4) * C + 2 * M, keyAreaHeight + kClearHeight + sBar->height());
    AlignAreas();
}

void TfrmRem::FormClose(QObject*)
{
    Tag = 0;
}

void TfrmRem::btnK01Click(QObject* Sender)
{
    const int key = Sender->property("Tag").toInt() + 1;
    if (ckSetJudge->isChecked())
        ToggleExpected(key);
    else
        SendKey(key);
}

void TfrmRem::btnClearClick(QObject*)
{
    ResetIndicators();
    SendKey(KeyClearAll);
    pnlKey->SetColor(plat::clBtnFace());
}

void TfrmRem::ckJudgeClick(QObject*)
{
    const bool on = ckJudge->isChecked();
    ckSound->setChecked(on);
    if (on) {
        ckSetJudge->setChecked(false);
        ckAutoFocus->setChecked(false);
    }
}

void TfrmRem::ckSetJudgeClick(QObject*)
{
    if (!ckSetJudge->isChecked()) return;
    ckJudge->setChecked(false);
    ckAutoFocus->setChecked(false);
    MarkAllExpected();
}

void TfrmRem::sBarDblClick(QObject*)
{
    edtMakerCode->setText(sBar->PanelText(1));
}

// ---------------------------------------------------------------- sending

void TfrmRem::SendKey(int key)
{
    if (frmMain && frmMain->cmbDevice->currentIndex() == 1) return;
    if (edtMakerCode->text().isEmpty()) edtMakerCode->setText(QLatin1String(kDefaultMakerCode));
    // The edit is 8-bit text: its length and places count code page 932 bytes.
    const QByteArray text = plat::ToCp932(edtMakerCode->text());
    if (text.size() < 15) return;
    for (int j = 0; j < 4; ++j) FCmdBuf[j] = uint8_t(HexValue(plat::FromCp932(text.mid(4 * j, 2)), 0xFF));
    FCmdBuf[4] = uint8_t(key);
    FCmdBuf[5] = uint8_t(~key);
    SendCommand(MsgKey, 6);
    if (ckAutoFocus->isChecked()) {
        int next = key + 1;
        if (next > keyCount) next = 1;
        FocusKey(next);
    }
}

// ---------------------------------------------------------------- indicators

void TfrmRem::ResetIndicators()
{
    const bool check = ckJudge->isChecked();
    for (int n = 1; n <= kKeys; ++n) {
        if (!check)
            SetState(n, Neutral);
        else if (StateOf(n) == Received)
            SetState(n, Expected);
    }
}

void TfrmRem::MarkAllExpected()
{
    for (int n = 1; n <= kKeys; ++n) SetState(n, Expected);
}

void TfrmRem::ToggleExpected(int key)
{
    SetState(key, StateOf(key) == Expected ? Neutral : Expected);
}

// ---------------------------------------------------------------- received key frames

void TfrmRem::RecvKeyFrame(const QString& line)
{
    // Fixed places of the hex line: MakerCode, KeyNo and KeyInv (bytes 13 to 18).
    const QString keyText = line.mid(53, 23);
    const uint32_t now = plat::GetTickCount();
    if (keyText == FLastKeyText && uint32_t(now - FLastKeyTick) < kRepeatMs) {
        FLastKeyTick = now;
        return;
    }
    FLastKeyText = keyText;
    if (ckOnColorPanel->isChecked()) pnlKey->SetColor(plat::clBlue());
    sBar->SetPanelText(1, keyText.left(15));

    if (ckJudge->isChecked() && sBar->PanelText(1) != edtMakerCode->text()) {
        Play("chord.wav");
        FLastKeyTick = plat::GetTickCount();
        return;
    }

    const int keyNo = HexValue(line.mid(69, 2), 0);
    const int keyInv = HexValue(line.mid(73, 2), 0);
    if (keyNo == KeyClearAll) {
        ResetIndicators();
    } else if (keyNo == KeyRelease) {
        if (ckOnColorPanel->isChecked()) pnlKey->SetColor(plat::clBtnFace());
    } else if (keyNo > keyCount) {
        sBar->SetPanelText(1, QStringLiteral("Error Key: ") + QString::number(keyNo));
    } else if (keyInv != (~keyNo & 0xFF) || !Indicator(keyNo)) {
        // A damaged frame, or no key 0.
    } else {
        FocusKey(keyNo);
        const State before = StateOf(keyNo);
        if (ckJudge->isChecked()) {
            // A key that is not under test: this path keeps the last tick as it was.
            if (before == Neutral) {
                Play("chord.wav");
                return;
            }
            SetState(keyNo, before == Expected ? Received : Expected);
            CheckAllReceived();
        } else if (ckSetJudge->isChecked()) {
            SetState(keyNo, before == Expected ? Neutral : Expected);
            Play("ding.wav");
        } else {
            SetState(keyNo, before == Received ? Neutral : Received);
            Play("ding.wav");
        }
    }
    FLastKeyTick = plat::GetTickCount();
}

void TfrmRem::CheckAllReceived()
{
    const int count = std::min(keyCount, kKeys);
    for (int n = 1; n <= count; ++n) {
        if (StateOf(n) == Expected) {
            Play("chimes.wav");
            return;
        }
    }
    Play("tada.wav");
    // Frames, clicks and timers go on being handled meanwhile.
    WaitMs(2000);
    ResetIndicators();
}
