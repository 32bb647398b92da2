#include "D_Main.h"
#include "D_Com.h"
#include "D_Rem.h"
#include "D_Survey.h"

#include "app.h"
#include "convert.h"
#include "placement.h"
#include "ticks.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <cstring>

TfrmMain* frmMain = nullptr;
TfrmRem* frmRem = nullptr;
TfrmSurvey* frmSurvey = nullptr;

int32_t rfChannel = 0;
int32_t rfPower = 15;
int32_t deviceKind = 0;
uint8_t sysIDHi = 0, sysIDLo = 0, proIDHi = 0, proIDLo = 0;
int32_t rxFrameLen = 0;
int32_t rxFrameState = 0;
uint8_t rxMsgID = 0;
uint8_t rxDstID[4] = {0, 0, 0, 0};
uint8_t rxSrcID[4] = {0, 0, 0, 0};
int32_t keyCount = 0;
int32_t peerCount = 0;
uint8_t peerTable[500][4] = {};
uint32_t logBaseTick = 0;

const char* const kHandOverTitle = "plqTerm for QVLN/920M";
const char* const kAppTitle = "plqbox4407 Term for QV58LN";

namespace {
// "%02X %02X %02X %02X ": made for every frame received, so without a format parser.
QString IdGroups(const uint8_t id[4])
{
    static const char kHex[] = "0123456789ABCDEF";
    char text[12];
    for (int i = 0; i < 4; ++i) {
        text[3 * i] = kHex[id[i] >> 4];
        text[3 * i + 1] = kHex[id[i] & 0x0F];
        text[3 * i + 2] = ' ';
    }
    return QString::fromLatin1(text, 12);
}

void FillNumbered(QComboBox* c, int from, int to, const char* suffix)
{
    QStringList items;
    for (int i = from; i <= to; ++i) items << QString::number(i) + QLatin1String(suffix);
    c->addItems(items);
}

void Select(QComboBox* c, int64_t index)
{
    c->setCurrentIndex(index >= 0 && index < c->count() ? int(index) : -1);
}

// Width a pick-only list needs to show each of these texts whole in its own font.
int ListWidthFor(const QComboBox* c, const QStringList& texts)
{
    int text = 0;
    for (const QString& t : texts) text = std::max(text, c->fontMetrics().horizontalAdvance(t));
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, c->fontMetrics().height()), c).width();
}

// Every item that the radio lists hold for some device kind.
QStringList AllRadioItems()
{
    QStringList items;
    for (int i = 0; i <= 38; ++i) items << QString::number(i) + QLatin1String("ch");
    for (int i = 0; i <= 15; ++i) items << QString::number(i) + QLatin1String("pw");
    return items;
}

// The separator that a locale's format puts between its first two fields.
QString SeparatorOf(const QString& format, const QString& fallback)
{
    for (QChar ch : format) {
        if (ch.isLetterOrNumber() || ch == QLatin1Char('\'')) continue;
        if (ch.isSpace()) break;
        return QString(ch);
    }
    return fallback;
}
} // namespace

int FontPointSize(const QFont& f)
{
    if (f.pointSize() > 0) return f.pointSize();
    return (f.pixelSize() * 72 + 48) / 96;
}

void FillRadioLists(TfrmMain* f, int kind, bool clampChannel)
{
    f->cmbRFch->clear();
    f->cmbRFpw->clear();
    switch (kind) {
    case 0:
    case 1:
        FillNumbered(f->cmbRFch, 0, 15, "ch");
        FillNumbered(f->cmbRFpw, 0, 15, "pw");
        if (clampChannel && rfChannel > 15) {
            rfChannel = 15;
            rfPower = 15;
        }
        Select(f->cmbRFch, rfChannel);
        Select(f->cmbRFpw, rfPower);
        break;
    case 2:
        FillNumbered(f->cmbRFch, 1, 33, "ch");
        FillNumbered(f->cmbRFpw, 0, 2, "pw");
        Select(f->cmbRFch, int64_t(rfChannel) - 1);
        Select(f->cmbRFpw, rfPower);
        break;
    case 3:
        FillNumbered(f->cmbRFch, 24, 38, "ch");
        FillNumbered(f->cmbRFpw, 0, 3, "pw");
        Select(f->cmbRFch, int64_t(rfChannel) - 24);
        Select(f->cmbRFpw, rfPower);
        break;
    default:
        break;
    }
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setupUi(this);
    QFont base(QStringLiteral("ＭＳ Ｐゴシック"));
    base.setPixelSize(12);
    setFont(base);
    QFont mono(QStringLiteral("ＭＳ 明朝"));
    mono.setPixelSize(13);
    memoRecv->setFont(mono);

    pnlTop->SetBevel(plat::TPanel::Raised);
    pnlSend->SetBevel(plat::TPanel::Lowered, plat::TPanel::Raised);
    pnlRecv->SetBevel(plat::TPanel::Raised);
    for (plat::TLabel* l : {lblSrcID, lblDstID}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
    }
    QFont f = lblDevice->font();
    f.setBold(true);
    lblDevice->setFont(f);
    for (plat::TPanel* p : {pnlSrcID, pnlDstID}) {
        QFont pf = p->font();
        pf.setBold(true);
        pf.setPixelSize(15);
        p->setFont(pf);
        plat::SetFontColor(p, plat::clBlue());
        p->SetBevel(plat::TPanel::Lowered);
    }
    for (plat::TPanel* p : {pnlSysID, pnlProID}) {
        p->SetColor(plat::clMoneyGreen());
        p->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (plat::TPanel* p : {pnlCom, pnlBps, pnlFont}) p->SetBevel(plat::TPanel::Lowered);
    pnlClock->SetColor(plat::clBlack());
    plat::SetFontColor(pnlClock, plat::clYellow());
    pnlClock->SetBevel(plat::TPanel::Lowered);
    // The form's width was made for the Windows font; where ours draws the clock wider,
    // the panel and the check boxes left of it move left so the whole time stays readable.
    const int clockNeeds = pnlClock->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 8;
    if (clockNeeds > pnlClock->width()) {
        const int grow = clockNeeds - pnlClock->width();
        pnlClock->setGeometry(pnlClock->x() - grow, pnlClock->y(), clockNeeds, pnlClock->height());
        for (QWidget* w : std::initializer_list<QWidget*>{ckLogTime, ckOneShot}) w->move(w->x() - grow, w->y());
    }
    // Likewise the radio lists: wide enough for every item, with the controls right of
    // them moving right.
    const int listNeeds = ListWidthFor(cmbRFch, AllRadioItems());
    if (listNeeds > cmbRFch->width()) {
        const int grow = listNeeds - cmbRFch->width();
        for (QComboBox* c : {cmbRFch, cmbRFpw}) c->resize(listNeeds, c->height());
        for (QWidget* w : std::initializer_list<QWidget*>{btnRFch, btnToRFch, lblSrcID, pnlSrcID, lblDstID, pnlDstID,
                                                         lblDevice, cmbDevice, pnlSysID, pnlProID})
            w->move(w->x() + grow, w->y());
    }
    sBar->SetPanelWidths({70, 100});
    mmOption->menuAction()->setVisible(false);

    for (QWidget* w : std::initializer_list<QWidget*>{btnInit, btnRead, lblBps, cmbBps, ckOneShot, ckLogTime, pnlClock})
        plat::AnchorRight(w);
    plat::AnchorLeftRight(cmbSend);

    tmClock = new QTimer(this);
    tmClock->setObjectName(QStringLiteral("tmClock"));

    SetupSendPanel();
    ConnectHandlers();
    plat::CentreOnScreenWhenShown(this);

    frmMain = this;
    plat::Guarded([this] { FormCreate(this); });
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::ConnectHandlers()
{
    auto on = [this](auto* sender, auto signal, void (TfrmMain::*handler)(QObject*)) {
        plat::OnEvent(this, sender, signal, handler);
    };
    auto onKey = [this](QWidget* w, void (TfrmMain::*handler)(QObject*, QChar&)) {
        plat::OnKeyPress(w, [this, w, handler](QChar& key) {
            plat::Guarded([&] { (this->*handler)(w, key); });
        });
    };
    on(tmClock, &QTimer::timeout, &TfrmMain::tmClockTimer);

    on(btnRFch, &QToolButton::clicked, &TfrmMain::btnRFchClick);
    on(btnInit, &QToolButton::clicked, &TfrmMain::btnInitClick);
    on(btnRead, &QToolButton::clicked, &TfrmMain::btnReadClick);
    on(btnToRFch, &QToolButton::clicked, &TfrmMain::btnToRFchClick);
    on(btnSend, &QPushButton::clicked, &TfrmMain::btnSendClick);
    onKey(cmbSend, &TfrmMain::cmbSendKeyPress);
    on(lblSendDstID, &plat::TLabel::doubleClicked, &TfrmMain::lblSendDstIDDblClick);
    on(lblSendSrcID, &plat::TLabel::clicked, &TfrmMain::lblSendSrcIDClick);

    on(mmComPort, &QAction::triggered, &TfrmMain::mmComPortClick);
    on(pnlCom, &plat::TPanel::doubleClicked, &TfrmMain::mmComPortClick);
    on(pnlBps, &plat::TPanel::doubleClicked, &TfrmMain::mmComPortClick);
    on(btnComOpen, &QToolButton::clicked, &TfrmMain::btnComOpenClick);
    on(btnClear, &QToolButton::clicked, &TfrmMain::btnClearClick);
    on(lblSendMsgID, &plat::TLabel::clicked, &TfrmMain::btnClearClick);
    on(sBar, &plat::TStatusBar::doubleClicked, &TfrmMain::sBarDblClick);
    on(pnlFont, &plat::TPanel::doubleClicked, &TfrmMain::pnlFontDblClick);
    // Qt ticks a checkable item before it reports the click; the handler does the ticking.
    connect(mmViewInitPnl, &QAction::triggered, this, [this] {
        mmViewInitPnl->setChecked(!mmViewInitPnl->isChecked());
        plat::Guarded([this] { mmViewInitPnlClick(mmViewInitPnl); });
    });
    on(mmQuit, &QAction::triggered, &TfrmMain::mmQuitClick);
    on(mmOpen, &QAction::triggered, &TfrmMain::mmOpenClick);
    on(mmSave, &QAction::triggered, &TfrmMain::mmSaveClick);

    OnCloseUp(cmbDevice, [this] { plat::Guarded([this] { cmbDeviceCloseUp(cmbDevice); }); });
    on(pnlSysID, &plat::TPanel::doubleClicked, &TfrmMain::pnlSysIDDblClick);
    on(pnlProID, &plat::TPanel::doubleClicked, &TfrmMain::pnlProIDDblClick);
    onKey(edtSysID, &TfrmMain::edtSysIDKeyPress);
    onKey(edtProID, &TfrmMain::edtProIDKeyPress);

    on(mmW02, &QAction::triggered, &TfrmMain::mmW02Click);
    on(mmW04, &QAction::triggered, &TfrmMain::mmW04Click);
    on(mmW08, &QAction::triggered, &TfrmMain::mmW08Click);
    on(mmW18, &QAction::triggered, &TfrmMain::mmW18Click);
    on(mmW27, &QAction::triggered, &TfrmMain::mmW27Click);
    on(mmW32, &QAction::triggered, &TfrmMain::mmW32Click);
    on(mmW48, &QAction::triggered, &TfrmMain::mmW48Click);
    on(mmW70, &QAction::triggered, &TfrmMain::mmW70Click);
    on(mmSurvey, &QAction::triggered, &TfrmMain::mmSurveyClick);
}

void TfrmMain::FormCreate(QObject*)
{
    const QFileInfo exe(plat::ExeName());
    const QDateTime modified = exe.exists() ? exe.lastModified() : QDateTime();
    if (modified.isValid())
        setWindowTitle(plat::ApplicationTitle() + "  [ Ver." + modified.toString("yyyyMMdd") + " ]");
    else
        setWindowTitle(plat::ApplicationTitle());
    resize(780, height());

    LoadSettings();
    OpenComPort(true);
    ShowComSettings();
    memoRecv->ClearLines();
    cmbSend->clear();
    cmbSend->setEditText(QString());
    pnlSend->show();
    pnlFont->SetCaption("Size:" + QString::number(FontPointSize(memoRecv->font())));
    pnlClock->SetCaption(QString());
    ckOneShot->hide();
    tmClock->setInterval(500);
    tmClock->start();
    ckLogTime->setChecked(false);
    cmbRFch->clear();
    cmbRFpw->clear();
    cmbDevice->setCurrentIndex(deviceKind);
    FillRadioLists(this, deviceKind, true);
    btnRFch->resize(btnRFch->width(), 45);
    pnlSrcID->SetCaption(QString());
    pnlDstID->SetCaption(QString());
    ClearPeerTable();
    cmbBps->setCurrentIndex(0);
    edtSysID->hide();
    edtProID->hide();
    ShowSysProID();
}

void TfrmMain::FormClose(QObject*)
{
    SaveSettings();
    CloseComPort();
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    // The close step waits for the receive thread; a second close request meanwhile
    // must not run it again.
    if (!closing_) {
        closing_ = true;
        plat::Guarded([this] { FormClose(this); });
    }
    QMainWindow::closeEvent(e);
    if (frmRem) frmRem->close();
    if (frmSurvey) frmSurvey->close();
}

QString ClockText(const QDateTime& at)
{
    const QLocale loc = QLocale::system();
    const QString ds = SeparatorOf(loc.dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
    const QString ts = SeparatorOf(loc.timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
    const QDate d = at.date();
    const QTime t = at.time();
    return QString::asprintf("%04d", d.year()) + ds + QString::asprintf("%02d", d.month()) + ds +
           QString::asprintf("%02d %02d", d.day(), t.hour()) + ts + QString::asprintf("%02d", t.minute()) + ts +
           QString::asprintf("%02d", t.second());
}

void TfrmMain::tmClockTimer(QObject*)
{
    const QString text = ClockText(QDateTime::currentDateTime());
    if (pnlClock->Caption() != text) pnlClock->SetCaption(text);
    if (frmSurvey) frmSurvey->ClockTick();
}

void TfrmMain::ClearPeerTable()
{
    std::memset(peerTable, 0xFF, sizeof peerTable);
    peerCount = 0;
}

void TfrmMain::ReadSysProID()
{
    const uint32_t sys = uint32_t(plat::StrToIntDef(edtSysID->text(), 0));
    const uint32_t pro = uint32_t(plat::StrToIntDef(edtProID->text(), 0));
    sysIDHi = uint8_t(sys >> 8);
    sysIDLo = uint8_t(sys);
    proIDHi = uint8_t(pro >> 8);
    proIDLo = uint8_t(pro);
    ShowSysProID();
}

void TfrmMain::ShowSysProID()
{
    edtSysID->setText(QString::asprintf("0x%02X%02X", sysIDHi, sysIDLo));
    pnlSysID->SetCaption("SysID: " + edtSysID->text());
    edtProID->setText(QString::asprintf("0x%02X%02X", proIDHi, proIDLo));
    pnlProID->SetCaption("ProID: " + edtProID->text());
}

void TfrmMain::ShowSrcID()
{
    pnlSrcID->SetCaption(IdGroups(rxDstID));
}

void TfrmMain::ShowDstID()
{
    const QString text = IdGroups(rxSrcID);
    pnlDstID->SetCaption(text);
    if (lblSendSrcID->Tag == 1) edtSrcID->setText(text);
}

bool TfrmMain::IsPeerLogged()
{
    if (peerCount == 0) logBaseTick = plat::GetTickCount();
    for (int i = 0; i < peerCount; ++i)
        if (std::memcmp(peerTable[i], rxSrcID, 4) == 0) return true;
    if (peerCount < 500) {
        std::memcpy(peerTable[peerCount], rxSrcID, 4);
        ++peerCount;
    }
    return false;
}
