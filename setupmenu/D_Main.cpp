#include "D_Main.h"

#include "app.h"
#include "atomicfile.h"
#include "cp932.h"
#include "placement.h"
#include "process.h"
#include "profile.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

TfrmMain* frmMain = nullptr;

QString IMG_LOGO;
QString TITLE___;
QString APP_NAME;
QString APP_FILE;
QString APP_IMG_;
QString APP_CMT_;
QString USB_PATH;
QString USB_FILE32;
QString USB_FILE64;
QString USB_CMT_;
QString DOC_PATH;
QString DOC_CMT_;
QString DOC_BTN_;

const char* const kMenuTitle = "TARVEL Application Install Menu";

namespace {

const char* const kSection = "FILE";
const char* const kDriverComment = "USB_Driver_Comment.Txt";

struct Setting {
    const char* key;
    QString* value;
};

// In the order in which the file is read and written.
const Setting kSettings[] = {
    {"IMG_LOGO", &IMG_LOGO},     {"TITLE___", &TITLE___},     {"APP_NAME", &APP_NAME},
    {"APP_FILE", &APP_FILE},     {"APP_IMG_", &APP_IMG_},     {"APP_CMT_", &APP_CMT_},
    {"USB_PATH", &USB_PATH},     {"USB_FILE32", &USB_FILE32}, {"USB_FILE64", &USB_FILE64},
    {"USB_CMT_", &USB_CMT_},     {"DOC_PATH", &DOC_PATH},     {"DOC_CMT_", &DOC_CMT_},
    {"DOC_BTN_", &DOC_BTN_},
};

QString SettingsPath() { return plat::ChangeFileExt(plat::ExeName(), QStringLiteral(".ini")); }

// A picture is read only from a regular file of a sane size: a FIFO would block the
// menu and a device could fill its memory. Anything else gets the box of a file that
// cannot be opened.
void LoadPictureFile(TImage* image, const QString& path)
{
    QString why;
    if (!plat::CheckSaneFile(path, &why))
        throw plat::Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, why));
    image->LoadFromFile(path);
}

// The folder part of a path, with its trailing separator, and the name part.
QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }
QString NameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The design picture of imgApp: a hand-held transmitter, its signal and a square wave on blue.
QImage DesignPicture()
{
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(plat::clBlue());
    QPainter p(&img);
    p.fillRect(4, 10, 9, 18, QColor(192, 192, 192));
    p.fillRect(6, 13, 5, 3, QColor(255, 0, 0));
    p.fillRect(6, 19, 2, 2, Qt::black);
    p.fillRect(9, 19, 2, 2, Qt::black);
    p.fillRect(8, 4, 1, 6, QColor(192, 192, 192));
    p.setPen(QColor(255, 255, 0));
    p.drawArc(4, 0, 10, 10, 30 * 16, 120 * 16);
    p.setPen(Qt::white);
    p.drawPolyline(QPolygon({{16, 24}, {16, 16}, {20, 16}, {20, 24}, {24, 24}, {24, 16}, {28, 16}, {28, 24}, {30, 24}}));
    return img;
}

// Swallows the user's input while the menu catches up after a blocking wait.
class InputEater : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    dlgOpen = new TOpenDialog(this);
    dlgOpen->setObjectName(QStringLiteral("dlgOpen"));
    dlgOpen->Filter = QStringLiteral("All File (*.*)|*.*");

    QFont regular(QStringLiteral("ＭＳ Ｐゴシック"));
    regular.setPixelSize(12);
    setFont(regular);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, plat::clBlue());
    setPalette(pal);
    setAutoFillBackground(true);

    pnlBase->SetColor(plat::clBtnFace());
    pnlBase->SetBevelWidth(4);

    QFont title(QStringLiteral("Impact"));
    title.setPixelSize(32);
    lblTitle->setFont(title);
    plat::SetFontColor(lblTitle, plat::clBlue());
    for (QLabel* l : {lblTitle, lblApp, lblDoc}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    lblApp->setWordWrap(true);
    lblDoc->setWordWrap(true);
    imgLogo->Stretch = true;
    imgLogo->Transparent = true;
    imgApp->Stretch = true;
    imgApp->Proportional = true;
    imgApp->SetPicture(DesignPicture(), true);

    QFont bold = regular;
    bold.setBold(true);
    gboxUSB->setFont(bold);
    gboxApp->setFont(bold);
    // The caption sits on the frame's top line, so the children keep their design places.
    for (QGroupBox* g : {gboxUSB, gboxApp})
        g->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                                        "QGroupBox::title { subcontrol-origin: margin; left: 8px; top: 0px; }"));
    plat::SetFontColor(gboxApp, plat::clRed());
    for (QWidget* w : std::initializer_list<QWidget*>{btnUSB, memoUSB, lblApp, btnApp, lblDoc, btnDoc})
        w->setFont(regular);
    for (QWidget* w : std::initializer_list<QWidget*>{lblApp, btnApp, lblDoc, btnDoc})
        plat::SetFontColor(w, plat::clBlack());
    // The style sheet of a group stops its colours from reaching the children.
    plat::SetFontColor(pnlTJ, plat::clRed());

    memoUSB->setFrameShape(QFrame::NoFrame);
    memoUSB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoUSB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoUSB->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memoUSB->setFocusPolicy(Qt::ClickFocus);
    QPalette memo = memoUSB->palette();
    memo.setColor(QPalette::Base, plat::clBtnFace());
    memoUSB->setPalette(memo);

    pnlApp->SetBevel(plat::TPanel::Lowered);
    pnlDoc->SetBevel(plat::TPanel::Lowered);
    sBar->SetPanelWidths({50, 50});
    // Tab reaches the selected radio button only.
    auto tabToSelected = [this] {
        for (QRadioButton* rb : {rb32, rb64}) rb->setFocusPolicy(rb->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    connect(rb32, &QRadioButton::toggled, this, tabToSelected);
    tabToSelected();

    ConnectHandlers();

    frmMain = this;
    plat::Guarded([this] { FormCreate(this); });
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::ConnectHandlers()
{
    plat::OnEvent(this, btnClose, &QPushButton::clicked, &TfrmMain::btnCloseClick);
    plat::OnEvent(this, btnUSB, &QPushButton::clicked, &TfrmMain::btnUSBClick);
    plat::OnEvent(this, btnApp, &QPushButton::clicked, &TfrmMain::btnAppClick);
    plat::OnEvent(this, btnDoc, &QPushButton::clicked, &TfrmMain::btnDocClick);
    plat::OnEvent(this, sBar, &plat::TStatusBar::doubleClicked, &TfrmMain::sBarDblClick);
    plat::OnKeyPress(edtAppName, [this](QChar& key) { plat::Guarded([&] { edtAppNameKeyPress(edtAppName, key); }); });
    // The memo reports no clicks of its own; its viewport receives them.
    memoUSB->viewport()->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == memoUSB->viewport() && e->type() == QEvent::MouseButtonRelease)
        plat::Guarded([this] { memoUSBClick(memoUSB); });
    return QWidget::eventFilter(watched, e);
}

void TfrmMain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (shown_) return;
    shown_ = true;
    plat::Guarded([this] { FormShow(this); });
    // The title label sizes itself to its text, as the form's label does.
    lblTitle->adjustSize();
    // Centred with its final size, after the settings have been applied.
    plat::PlaceCentred(this);
}

// ---- settings file

void TfrmMain::LoadMenuSettings()
{
    const QString defaultAppFile = FolderOf(plat::ExeName()) + QLatin1String("plqApp/Setup.exe");
    const plat::IniFile ini(SettingsPath());
    for (const Setting& s : kSettings) {
        const QString key = QLatin1String(s.key);
        *s.value = ini.ReadString(QLatin1String(kSection), key, s.value == &APP_FILE ? defaultAppFile : QString());
    }
}

void TfrmMain::SaveMenuSettings()
{
    try {
        // First, held in memory only, whether the file can hold every value: one it
        // cannot hold refuses the whole save, so the file keeps its old values.
        {
            plat::IniFile probe(SettingsPath());
            probe.BeginUpdate();
            for (const Setting& s : kSettings) {
                try {
                    probe.WriteString(QLatin1String(kSection), QLatin1String(s.key), *s.value);
                } catch (const plat::EIniEncodingError&) {
                    throw;
                } catch (const plat::EIniFileError&) {
                    // Any other failure is the real write's to meet.
                }
            }
        }
        plat::IniFile ini(SettingsPath());
        for (const Setting& s : kSettings) ini.WriteString(QLatin1String(kSection), QLatin1String(s.key), *s.value);
    } catch (const plat::EIniEncodingError& e) {
        // Never stored as "?", which the next start could not use: the user is told.
        plat::MessageBox(e.message(), plat::ApplicationTitle(), plat::MB_OK | plat::MB_ICONWARNING);
    } catch (...) {
        // A medium that cannot be written keeps its file; the menu goes on with what it shows.
    }
}

// ---- window

void TfrmMain::FormCreate(QObject*)
{
    pnlBase->move(2, 2);
    setFixedSize(pnlBase->width() + 4, pnlBase->height() + 4);
    lblTitle->setText(plat::ApplicationTitle());
    edtAppName->hide();
}

void TfrmMain::FormShow(QObject*)
{
    LoadMenuSettings();
    if (!TITLE___.isEmpty()) lblTitle->setText(TITLE___);
    if (!IMG_LOGO.isEmpty()) LoadPictureFile(imgLogo, IMG_LOGO);
    if (!APP_NAME.isEmpty()) gboxApp->setTitle(APP_NAME);
    if (!APP_IMG_.isEmpty())
        LoadPictureFile(imgApp, APP_IMG_);
    else
        imgApp->hide();
    if (!APP_CMT_.isEmpty()) lblApp->setText(APP_CMT_);
    if (DOC_PATH.isEmpty()) {
        pnlDoc->hide();
    } else {
        if (!DOC_CMT_.isEmpty()) lblDoc->setText(DOC_CMT_);
        if (!DOC_BTN_.isEmpty()) btnDoc->setText(DOC_BTN_);
    }
    if (USB_PATH.isEmpty()) {
        gboxUSB->hide();
        return;
    }
    OfferDriverChoice(!USB_FILE32.isEmpty() && !USB_FILE64.isEmpty());
    memoUSB->SetLines(plat::LoadLinesCp932(USB_PATH + USB_CMT_));
}

void TfrmMain::OfferDriverChoice(bool offer)
{
    rb32->setVisible(offer);
    rb64->setVisible(offer);
    btnUSB->resize(btnUSB->width(), offer ? 25 : 41);
}

void TfrmMain::memoUSBClick(QObject*) { btnUSB->setFocus(); }

void TfrmMain::btnCloseClick(QObject*) { close(); }

// ---- starting programs

void TfrmMain::RunAndWait(const QString& commandLine)
{
    // The caller's disabled button is drawn before the wait.
    plat::ProcessMessages();
    const pid_t pid = plat::StartProcess(commandLine);
    if (pid < 0) {
        plat::MessageBox(QStringLiteral("Can't Process Start!"), QStringLiteral("Warnning"),
                         plat::MB_OK | plat::MB_ICONWARNING);
        return;
    }
    plat::WaitForProcess(pid);
    // Clicks and keys that reached the frozen window are dropped, not handled now:
    // a second click on the button would start the program once more.
    InputEater eater;
    qApp->installEventFilter(&eater);
    plat::ProcessMessages();
    qApp->removeEventFilter(&eater);
}

void TfrmMain::btnUSBClick(QObject*)
{
    const bool authoring = edtAppName->isVisible();
    QString& installer = rb32->isChecked() ? USB_FILE32 : USB_FILE64;
    if (!authoring) {
        plat::RunDisabled(btnUSB, [&] { RunAndWait(USB_PATH + installer); });
        return;
    }
    // The driver pick.
    dlgOpen->FileName = USB_PATH + installer;
    if (!dlgOpen->Execute()) return;
    USB_PATH = FolderOf(dlgOpen->FileName);
    installer = NameOf(dlgOpen->FileName);
    sBar->SetPanelText(1, USB_PATH + installer);
    USB_CMT_ = QLatin1String(kDriverComment);
    SaveMenuSettings();
    if (!USB_PATH.isEmpty()) {
        OfferDriverChoice(USB_PATH.contains(QLatin1String("STM32"), Qt::CaseSensitive));
        memoUSB->SetLines(plat::LoadLinesCp932(USB_PATH + USB_CMT_));
    }
}

void TfrmMain::btnAppClick(QObject*)
{
    if (!edtAppName->isVisible()) {
        plat::RunDisabled(btnApp, [&] { RunAndWait(APP_FILE); });
        return;
    }
    // The setup-program pick; saved only with the next driver or picture pick.
    dlgOpen->FileName = APP_FILE;
    if (!dlgOpen->Execute()) return;
    APP_FILE = dlgOpen->FileName;
    sBar->SetPanelText(1, APP_FILE);
}

void TfrmMain::btnDocClick(QObject*) { RunAndWait(QLatin1String("explorer.exe ") + DOC_PATH); }

void TfrmMain::sBarDblClick(QObject*)
{
    edtAppName->setVisible(!edtAppName->isVisible());
    if (edtAppName->isVisible()) edtAppName->setText(APP_NAME);
}

void TfrmMain::edtAppNameKeyPress(QObject*, QChar& Key)
{
    if (Key != QChar(13)) return;
    if (edtAppName->text().isEmpty()) {
        APP_NAME.clear();
        gboxApp->setTitle(QStringLiteral("Application"));
    } else {
        APP_NAME = edtAppName->text();
        gboxApp->setTitle(APP_NAME);
    }
    if (!dlgOpen->Execute()) return;
    APP_IMG_ = NameOf(dlgOpen->FileName);
    // The dialog leaves the current folder as it was, so the picture comes from where it
    // was chosen; the setting keeps the bare name.
    LoadPictureFile(imgApp, dlgOpen->FileName);
    SaveMenuSettings();
}
