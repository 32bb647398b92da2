// The port dialog: its form, OK and Cancel with what they leave in the record and the
// settings file, and the search for the module's port over pty modules.
#include "terminal_fixture.h"
#include "profile.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>

namespace {

// Serves as both ids in the expected probe and as the destination of the module's answer.
const QByteArray kAll = Bytes({0xFF, 0xFF, 0xFF, 0xFF});
const QByteArray kModuleId = Bytes({0x00, 0x12, 0x34, 0x56});

// A module that answers every frame it is sent with a frame of its own; got collects
// what it was sent.
void AnswerProbes(PtyModule& m, QByteArray* got = nullptr)
{
    // The handler keeps got as a bare pointer, so the array has to stay valid while events are
    // pumped.
    m.onReceive([&m, got](const QByteArray& bytes) {
        if (got) got->append(bytes);
        // One answer goes out for each received chunk that begins with 0F 5A, so a frame split
        // later than that still draws a single reply. Without a parameter the answer is 13 bytes
        // long: 0F 5A 0D 2A 00, then the two 4-byte ids.
        if (bytes.startsWith(Bytes({0x0F, 0x5A}))) m.write(Frame(0x2A, kAll, kModuleId, {}));
    });
}

// A port that opens but where nothing answers.
void Record(PtyModule& m, QByteArray* got)
{
    m.onReceive([got](const QByteArray& bytes) { got->append(bytes); });
}

QStringList Items(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// The record as text, so that a difference shows which member it is.
std::string Describe(const RS232C& r)
{
    // The flags go through bool so that they print as 0 or 1. The order of the members here is the
    // order of the expected strings in the tests, so a new member belongs in both.
    return QStringList{r.PortName, QString::number(r.BaudRate), QString::number(r.ByteSize),
                       QString::number(r.StopBits), r.Parity, r.SendHead, r.SendDlmt, r.RecvHead, r.RecvDlmt,
                       QString::number(r.RecvTout), QString::number(bool(r.CommError)),
                       QString::number(bool(r.PortOpen)), QString::number(bool(r.RecvRunning)),
                       QString::number(r.LineSize)}
        .join('|')
        .toStdString();
}

// The whole probe: MsgSetParam with its 22-byte block, both ids FF FF FF FF.
void ExpectProbe(const QByteArray& got)
{
    // 35 is the 13 bytes of header and ids plus the 22-byte block, and the length byte holds the
    // same number. An exact size also shows that the port was probed only once. The ASSERT leaves
    // this helper before a short array is indexed; the calling test goes on.
    ASSERT_EQ(got.size(), 35);
    EXPECT_EQ(uint8_t(got[2]), 35);
    EXPECT_EQ(uint8_t(got[3]), 0x2A);
    EXPECT_EQ(got.mid(5, 8), kAll + kAll);
}

// Adds to the terminal fixture a snapshot of the dialog and the record at each message box. Such
// values can't be checked after the click returns, because by then the dialog has moved on: the
// progress bar, for example, is shown while the result box is up and hidden afterwards.
class ComDialog : public TerminalTest {
protected:
    // What the dialog showed while a message box was up.
    struct Seen {
        QString text, caption;
        int flags = 0;
        bool barShown = false;
        // Stays at -1 when the box came up with no dialog to read from, which differs from a bar
        // standing at 0.
        int bar = -1;
        bool portOpen = false;
        QString portName, portText;
        QStringList list;
        bool showError = false;
        bool dialogShown = false;
    };
    std::vector<Seen> seen;
    // Set only while Dialog() runs. A box raised at another time records its own texts and the
    // port's state, and leaves the dialog's members at their defaults.
    TfrmCom* dlg = nullptr;

    void SetUp() override
    {
        presenter.onBox = [this] {
            Seen s;
            // The presenter stores a box before it calls onBox, so the last entry is the box that
            // is up now.
            const RecordingPresenter::Box& b = presenter.boxes.back();
            s.text = b.text;
            s.caption = b.caption;
            s.flags = b.flags;
            if (dlg) {
                // isHidden() asks about the bar itself; isVisible() would also be false whenever
                // the dialog around it is not shown.
                s.barShown = !dlg->prgBar->isHidden();
                s.bar = dlg->prgBar->value();
                s.portText = dlg->cmbPort->currentText();
                s.list = Items(dlg->cmbPort);
                s.dialogShown = dlg->isVisible();
            }
            s.portOpen = comPort.PortOpen;
            s.portName = comPort.PortName;
            s.showError = showOpenError;
            seen.push_back(s);
        };
    }

    // The dialog for act, as the menu shows it.
    void Dialog(const std::function<void(TfrmCom*)>& act)
    {
        PortDialog([&](TfrmCom* d) {
            // Has to be set before act runs, since act may raise boxes and the box hook reads the
            // dialog through this pointer.
            dlg = d;
            act(d);
        });
        // The dialog is released after it closes, so the pointer must not outlast the call.
        dlg = nullptr;
    }

    // A search answered Yes, in a shown dialog; the last box is its result.
    const Seen& SearchIn(TfrmCom* d)
    {
        // Drops the boxes of earlier steps, so that index 0 is the question and index 1 the
        // result. With no scripted answer left the presenter answers a Yes/No box with IDYES,
        // which starts the search.
        seen.clear();
        d->btnPort->click();
        EXPECT_EQ(seen.size(), 2u);
        // An EXPECT does not stop the function, so the list is padded to keep both indexes below
        // valid after a mismatch.
        if (seen.size() < 2) seen.resize(2);
        EXPECT_EQ(seen[0].text, "Connect the USB to Serial Cable");
        EXPECT_FALSE(d->Searching());
        EXPECT_TRUE(d->prgBar->isHidden());
        EXPECT_FALSE(comPort.PortOpen) << "the search never leaves a port open";
        // The reference points into seen and holds only until the next search clears it; take a
        // copy to keep the result longer.
        return seen[1];
    }

    static void ExpectFound(const Seen& r, const QString& port)
    {
        EXPECT_EQ(r.text, "A connection has been found on " + port);
        EXPECT_EQ(r.caption, "Completed");
        EXPECT_EQ(r.flags, plat::MB_OK);
        // The found name has to be in the record and in the box's text by the time the result is
        // announced, before OK is clicked.
        EXPECT_EQ(r.portName, port);
        EXPECT_EQ(r.portText, port);
    }

    static void ExpectNotFound(const Seen& r)
    {
        EXPECT_EQ(r.text, "COM port Not found");
        EXPECT_EQ(r.caption, "Warnning");
        EXPECT_EQ(r.flags, plat::MB_OK);
    }

    QString IniValue(const QString& key) const
    {
        // The default tells a key that is absent from one stored with an empty value.
        return plat::IniFile(folder.iniPath()).ReadString("COMPORT", key, "(none)");
    }
};

// ---------------------------------------------------------------- the form

struct Place {
    // One control's expected place. The position counts from the parent's corner: btnPort at 8,19
    // inside gbxParam at 8,8 lies at 16,27 in the dialog.
    const char* name;
    const char* parent;
    int x, y, w, h; // -1: not fixed by the form
};

// The parent column holds object names, so the dialog itself has to be named TfrmCom for its
// direct children to match.
const Place kPlaces[] = {
    {"gbxParam", "TfrmCom", 8, 8, 201, 145},     {"btnPort", "gbxParam", 8, 19, 65, 22},
    {"cmbPort", "gbxParam", 80, 20, 109, -1},    {"lblBound", "gbxParam", 16, 48, -1, -1},
    {"cmbBound", "gbxParam", 80, 44, 109, -1},   {"lblDatBit", "gbxParam", 16, 72, -1, -1},
    {"cmbDatBit", "gbxParam", 80, 68, 109, -1},  {"lblParity", "gbxParam", 16, 96, -1, -1},
    {"cmbParity", "gbxParam", 80, 92, 109, -1},  {"lblStopBit", "gbxParam", 16, 120, -1, -1},
    {"cmbStopBit", "gbxParam", 80, 116, 109, -1}, {"gbxSend", "TfrmCom", 216, 8, 145, 70},
    {"lblSendHead", "gbxSend", 16, 24, -1, -1},  {"cmbSendHead", "gbxSend", 64, 20, 65, -1},
    {"lblSendDlmt", "gbxSend", 16, 48, -1, -1},  {"cmbSendDlmt", "gbxSend", 64, 44, 65, -1},
    {"gbxRecv", "TfrmCom", 216, 83, 145, 94},    {"lblRecvDlmt", "gbxRecv", 16, 24, -1, -1},
    {"cmbRecvDlmt", "gbxRecv", 64, 20, 65, -1},  {"lblRecvTout", "gbxRecv", 16, 48, -1, -1},
    {"edtRecvTout", "gbxRecv", 64, 44, 49, -1},  {"lblRecvToutUnit", "gbxRecv", 120, 48, -1, -1},
    {"Label1", "gbxRecv", 16, 72, -1, -1},       {"edtLFSize", "gbxRecv", 64, 68, 49, -1},
    {"Label2", "gbxRecv", 118, 76, -1, -1},      {"prgBar", "TfrmCom", 8, 156, 201, 17},
    {"btnOK", "TfrmCom", 220, 180, 57, 21},      {"btnCancel", "TfrmCom", 300, 180, 57, 21},
};

struct Caption {
    const char* name;
    const char* text;
};

// Compared character by character: the half-width katakana must not be turned into full-width when
// this table is edited.
const Caption kCaptions[] = {
    {"gbxParam", "通信ﾊﾟﾗﾒｰﾀ"}, {"gbxSend", "送信ﾃﾞｰﾀ付加情報"}, {"gbxRecv", "受信ﾃﾞｰﾀ付加情報"},
    {"btnPort", "接続ポート"}, {"lblBound", "ﾎﾞｰﾚｰﾄ"}, {"lblDatBit", "ﾃﾞｰﾀﾋﾞｯﾄ"},
    {"lblParity", "ﾊﾟﾘﾃｨﾁｪｯｸ"}, {"lblStopBit", "ｽﾄｯﾌﾟﾋﾞｯﾄ"}, {"lblSendHead", "ﾍｯﾀﾞｰ"},
    {"lblSendDlmt", "ﾃﾞﾘﾐﾀ"}, {"lblRecvDlmt", "ﾃﾞﾘﾐﾀ"}, {"lblRecvTout", "ﾀｲﾑｱｳﾄ"},
    {"lblRecvToutUnit", "mS"}, {"Label1", "行サイズ"}, {"Label2", "byte"},
    {"btnOK", "OK"}, {"btnCancel", "ｷｬﾝｾﾙ"},
};

struct List {
    const char* name;
    QStringList items;
};

// The order of the items counts as well as their texts, since the whole list is compared at once.
const List kLists[] = {
    {"cmbPort", {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}},
    {"cmbBound", {"1200", "2400", "4800", "9600", "19200", "38400", "56000", "57600", "76800", "115200"}},
    {"cmbDatBit", {"7", "8"}},
    {"cmbParity", {"NONE", "ODD", "EVEN"}},
    {"cmbStopBit", {"1", "2"}},
    {"cmbSendHead", {"無し", "STX", "SOH"}},
    {"cmbSendDlmt", {"無し", "ETX", "CR", "LF", "CRLF", "ACK", "NAK"}},
    {"cmbRecvDlmt", {"無し", "ETX", "CR", "LF", "CRLF", "ALL(制御コード全般)"}},
};

// A null widget fails all three casts and gives "(no caption)", so a control that can't be found
// shows up as a failed comparison with its name instead of a crash.
QString CaptionOf(QWidget* w)
{
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return "(no caption)";
}

TEST_F(ComDialog, TheFormAsDesigned)
{
    Start();
    Dialog([&](TfrmCom* d) {
        EXPECT_EQ(d->windowTitle(), "通信ﾊﾟﾗﾒｰﾀ設定");
        EXPECT_EQ(d->parentWidget(), frmMain);
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->size(), QSize(368, 208));
        EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "not resizable";
        const Qt::WindowFlags flags = d->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(d->font().family(), "ＭＳ Ｐゴシック");
        EXPECT_EQ(d->font().pixelSize(), 12);
        if (QScreen* s = d->screen()) {
            // manhattanLength() adds the offsets of both axes; the two pixels leave room for
            // rounding in the two centres.
            const QPoint off = d->frameGeometry().center() - s->geometry().center();
            EXPECT_LE(off.manhattanLength(), 2) << "centred on the screen";
        }

        for (const Place& p : kPlaces) {
            SCOPED_TRACE(p.name);
            auto* w = d->findChild<QWidget*>(p.name);
            // A failing ASSERT returns from this lambda only. PortDialog then finds the dialog
            // still visible, adds a failure and rejects it, so the modal loop ends and the test
            // does not hang.
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->parentWidget()->objectName(), p.parent);
            EXPECT_EQ(w->x(), p.x);
            EXPECT_EQ(w->y(), p.y);
            if (p.w >= 0) {
                EXPECT_EQ(w->width(), p.w);
            }
            if (p.h >= 0) {
                EXPECT_EQ(w->height(), p.h);
            }
        }
        for (const Caption& c : kCaptions) EXPECT_EQ(CaptionOf(d->findChild<QWidget*>(c.name)), c.text) << c.name;
        for (const List& l : kLists) {
            SCOPED_TRACE(l.name);
            auto* c = d->findChild<QComboBox*>(l.name);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(Items(c), l.items);
            EXPECT_TRUE(c->isEditable());
            EXPECT_EQ(c->insertPolicy(), QComboBox::NoInsert) << "Enter adds nothing to the list";
            EXPECT_EQ(c->completer(), nullptr) << "typed texts are not completed";
        }
        EXPECT_EQ(d->btnOK->toolTip(), "設定の確定");
        EXPECT_EQ(d->btnCancel->toolTip(), "設定のｷｬﾝｾﾙ");
        // Without focus of their own, the buttons leave it in the field being edited when they are
        // clicked. The casts give the braced list a single element type.
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(d->btnOK), static_cast<QAbstractButton*>(d->btnCancel),
                                   static_cast<QAbstractButton*>(d->btnPort)})
            EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
        EXPECT_TRUE(d->prgBar->isHidden());

        // The tab order, then round again.
        const QStringList order{"cmbBound", "cmbDatBit", "cmbParity", "cmbStopBit", "cmbPort",
                                "cmbSendHead", "cmbSendDlmt", "cmbRecvDlmt", "edtRecvTout", "edtLFSize", "cmbBound"};
        // The walk begins at cmbBound and the expected order ends with it again, which proves that
        // the chain closes after ten controls.
        QStringList walked{"cmbBound"};
        QWidget* w = d->cmbBound;
        while (walked.size() < order.size()) {
            // The focus chain holds every widget of the window. Skipped are those that Tab does
            // not reach, hidden ones and those with a focus proxy, such as the line edit inside an
            // editable combo box, which would otherwise appear beside its box.
            do w = w->nextInFocusChain(); while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(d) ||
                                                 w->focusProxy());
            walked << w->objectName();
        }
        EXPECT_EQ(walked, order);
        d->btnCancel->click();
    });
}

TEST_F(ComDialog, ShowingFillsTheControlsFromTheRecord)
{
    // COM12, 300, 5 and the lower-case odd are not among the items of their lists. They must still
    // be shown as stored, which shows that the boxes take the text and not an index.
    WriteIni("[COMPORT]\r\nPortName=COM12\r\nBaudRate=300\r\nByteSize=5\r\nStopBits=2\r\nParity__=odd\r\n"
             "SendHead=STX\r\nSendDlmt=CRLF\r\nRecvDlmt=ALL(制御コード全般)\r\nRecvTout=250\r\nLFSize__=16\r\n");
    Start();
    EXPECT_FALSE(showOpenError);
    Dialog([&](TfrmCom* d) {
        EXPECT_EQ(d->cmbPort->currentText(), "COM12");
        EXPECT_EQ(d->cmbBound->currentText(), "300");
        EXPECT_EQ(d->cmbDatBit->currentText(), "5");
        EXPECT_EQ(d->cmbStopBit->currentText(), "2");
        EXPECT_EQ(d->cmbStopBit->currentIndex(), 1) << "a text from the list selects its item";
        EXPECT_EQ(d->cmbParity->currentText(), "odd");
        EXPECT_EQ(d->cmbParity->currentIndex(), -1) << "no item in another case";
        EXPECT_EQ(d->cmbSendHead->currentText(), "STX");
        EXPECT_EQ(d->cmbSendDlmt->currentText(), "CRLF");
        EXPECT_EQ(d->cmbRecvDlmt->currentText(), "ALL(制御コード全般)");
        EXPECT_EQ(d->edtRecvTout->text(), "250");
        // The field shows the number from the file, not the record's line size, which is four
        // times as large (64 for 16).
        EXPECT_EQ(d->edtLFSize->text(), "16");
        EXPECT_TRUE(showOpenError) << "from the first showing on, a failed open is reported";
        d->btnCancel->click();
    });
}

// ---------------------------------------------------------------- OK and Cancel

TEST_F(ComDialog, OkTakesTheTextsAsTypedOpensThePortAndSavesThem)
{
    PtyModule module(2);
    // RecvHead has no control on the form, so its value can come only from the settings file and
    // has to survive OK. It is the second SOH in both strings below.
    WriteIni("[COMPORT]\r\nRecvHead=SOH\r\n");
    Start();
    Dialog([&](TfrmCom* d) {
        EXPECT_FALSE(comPort.PortOpen) << "the port is closed while the dialog is up";
        d->cmbPort->setEditText("COM2");
        d->cmbBound->setEditText("300");
        d->cmbDatBit->setEditText("5");
        d->cmbStopBit->setEditText("2");
        d->cmbParity->setEditText("odd");
        d->cmbSendHead->setEditText("SOH");
        d->cmbSendDlmt->setEditText("NAK");
        d->cmbRecvDlmt->setEditText("CR");
        d->edtRecvTout->setText("250");
        d->edtLFSize->setText("16");
        d->btnOK->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(comPort.PortOpen) << "open before the dialog closes";
    });
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_TRUE(presenter.exceptions.isEmpty());
    // The tail 0|1|1|64 reads: no error, port open, receiver running, and a line size of four
    // times the typed 16. The settings file keeps the 16.
    EXPECT_EQ(Describe(comPort), "COM2|300|5|2|odd|SOH|NAK|SOH|CR|250|0|1|1|64");
    EXPECT_TRUE(comPort.RecvRunning);
    EXPECT_EQ(module.line().baud, 9600) << "a rate outside the list runs at 9600";
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続中");
    EXPECT_EQ(frmMain->pnlCom->Caption(), "COM2");
    EXPECT_EQ(frmMain->pnlBps->Caption(), "300bps");

    const QStringList keys{"PortName", "BaudRate", "ByteSize", "StopBits", "Parity__", "SendHead",
                           "SendDlmt", "RecvHead", "RecvDlmt", "RecvTout", "LFSize__"};
    QStringList saved;
    // Read back from the file while the program is still running, so the save is the work of OK
    // and not of closing the main window.
    for (const QString& k : keys) saved << IniValue(k);
    EXPECT_EQ(saved.join('|'), "COM2|300|5|2|odd|SOH|NAK|SOH|CR|250|16");
}

// Two typed texts and what they become: the numbers in the record after OK, and the line size
// field when the dialog is shown again.
struct NumberCase {
    const char* tout;
    const char* lfSize;
    int32_t recvTout, lineSize;
    const char* shownAgain;
};

// Takes its cases from the table below; each one runs as a test with a program folder and terminal
// of its own.
class NumberFields : public ComDialog, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberFields, FallBackWhereTheTextIsNoNumber)
{
    const NumberCase c = GetParam();
    PtyModule module(1);
    Start();
    Dialog([&](TfrmCom* d) {
        d->edtRecvTout->setText(c.tout);
        d->edtLFSize->setText(c.lfSize);
        d->btnOK->click();
    });
    EXPECT_TRUE(presenter.exceptions.isEmpty());
    EXPECT_EQ(comPort.RecvTout, c.recvTout);
    EXPECT_EQ(comPort.LineSize, c.lineSize);
    // The second showing works the text out from the record again, so a fallback becomes visible:
    // "many" gave 100, and the field now shows 100 / 4 = 25.
    Dialog([&](TfrmCom* d) {
        EXPECT_EQ(d->edtLFSize->text(), c.shownAgain);
        d->btnCancel->click();
    });
}

// A text that is no number gives 100 in either field. The size is multiplied by 4 only when it
// could be read: "32" gives 128, but "many" gives 100 and not 400. A leading blank is accepted ("
// 8" gives 32) and a trailing one is not ("5 " gives 100). Both 0x and $ mark hexadecimal: "0x20"
// is 32, and "$10" is 16, stored as 64. Zero and -1 pass unchanged.
INSTANTIATE_TEST_SUITE_P(Table, NumberFields,
                         ::testing::Values(NumberCase{"", "32", 100, 128, "32"},
                                           NumberCase{"abc", "many", 100, 100, "25"},
                                           NumberCase{"5 ", " 8", 100, 32, "8"},
                                           NumberCase{"0x20", "$10", 32, 64, "16"},
                                           NumberCase{"-1", "0", -1, 0, "0"}));

// A combo box, by object name, and a text in it that is no integer.
struct BadCase {
    const char* control;
    const char* text;
};

class RefusedOk : public ComDialog, public ::testing::WithParamInterface<BadCase> {};

TEST_P(RefusedOk, AConversionErrorChangesNothing)
{
    const BadCase c = GetParam();
    PtyModule module(1);
    WriteIni("[COMPORT]\r\nPortName=COM1\r\nBaudRate=4800\r\n");
    const QByteArray iniBefore = folder.readIni();
    Start();
    // Makes sure the port was open at first, so that finding it closed further down is the
    // dialog's doing.
    ASSERT_TRUE(comPort.PortOpen);
    RS232C before;
    Dialog([&](TfrmCom* d) {
        // Copied inside the dialog, after the port was closed. A copy from before would have
        // PortOpen set, and the comparison below would fail for that reason alone.
        before = comPort;
        d->cmbPort->setEditText("COM3");
        d->cmbBound->setEditText("19200");
        d->cmbDatBit->setEditText("7");
        d->cmbStopBit->setEditText("2");
        d->cmbParity->setEditText("EVEN");
        // Comes after the valid texts and replaces one of them, so the remaining fields hold
        // changes that could be taken over if the record were not restored.
        d->findChild<QComboBox*>(c.control)->setEditText(c.text);
        d->btnOK->click();
        ASSERT_EQ(presenter.exceptions.size(), 1);
        EXPECT_EQ(presenter.exceptions[0], QString("'%1' は整数ではありません").arg(c.text));
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        EXPECT_EQ(d->cmbPort->currentText(), "COM3") << "showing the typed texts";
        EXPECT_EQ(d->findChild<QComboBox*>(c.control)->currentText(), c.text);
        EXPECT_FALSE(comPort.PortOpen);
        EXPECT_EQ(Describe(comPort), Describe(before)) << "the members taken before the fault are restored";
        d->btnCancel->click();
    });
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_EQ(folder.readIni(), iniBefore) << "nothing saved";
    // Called here to get the save that closing the main window makes. TearDown calls it again and
    // then finds only null pointers, which it tolerates.
    Stop();
    EXPECT_EQ(IniValue("PortName"), "COM1") << "the save at the end writes the old values";
    EXPECT_EQ(IniValue("BaudRate"), "4800");
}

// The control's name becomes part of the test's name. Those names have to be unique, so a second
// case for the same control needs another generator.
INSTANTIATE_TEST_SUITE_P(Table, RefusedOk,
                         ::testing::Values(BadCase{"cmbBound", "fast"}, BadCase{"cmbDatBit", "eight"},
                                           BadCase{"cmbStopBit", "1.5"}),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.control); });

TEST_F(ComDialog, APortThatDoesNotOpenRestoresAndRefills)
{
    WriteIni("[COMPORT]\r\nPortName=COM1\r\nBaudRate=4800\r\n");
    const QByteArray iniBefore = folder.readIni();
    Start();
    RS232C before;
    Dialog([&](TfrmCom* d) {
        before = comPort;
        // No module is linked as COM9, so the open fails after the texts have been taken over.
        // Unlike after a conversion error, the fields are then filled again from the restored
        // record.
        d->cmbPort->setEditText("COM9");
        d->cmbBound->setEditText("9600");
        d->edtLFSize->setText("10");
        d->btnOK->click();
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, "INVALID HANDLE");
        EXPECT_EQ(presenter.boxes[0].caption, "Comm Open");
        // The status bar still names the port that was tried, although the record is back at COM1.
        EXPECT_EQ(Status(0), "COM9:OFF");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->cmbPort->currentText(), "COM1") << "the previous settings shown again";
        EXPECT_EQ(d->cmbBound->currentText(), "4800");
        // The file holds no line size, so this is the default 32 replacing the typed 10.
        EXPECT_EQ(d->edtLFSize->text(), "32");
        EXPECT_EQ(Describe(comPort), Describe(before));
        d->btnCancel->click();
    });
    EXPECT_EQ(folder.readIni(), iniBefore);
}

// The ways out of the dialog other than OK. The tests run once for each and expect the same
// result.
enum class Leave { Cancel, CloseBox, Escape };

std::string LeaveName(const ::testing::TestParamInfo<Leave>& i)
{
    switch (i.param) {
    case Leave::Cancel: return "Cancel";
    case Leave::CloseBox: return "CloseBox";
    case Leave::Escape: return "Escape";
    }
    return "?";
}

void LeaveBy(TfrmCom* d, Leave how)
{
    switch (how) {
    case Leave::Cancel: d->btnCancel->click(); break;
    // close() sends the dialog a close event, as its title bar button does, while Escape below
    // arrives as a key press and release.
    case Leave::CloseBox: d->close(); break;
    case Leave::Escape: TypeKey(d, Qt::Key_Escape); break;
    }
}

class Leaving : public ComDialog, public ::testing::WithParamInterface<Leave> {};

TEST_P(Leaving, LeavesThePortClosedAndTheSettingsAsTheyWere)
{
    PtyModule module(1);
    WriteIni("[COMPORT]\r\nBaudRate=19200\r\n");
    const QByteArray iniBefore = folder.readIni();
    Start();
    // The port starts out open, so the checks below show that opening the dialog closes it and
    // that leaving does not open it again.
    ASSERT_TRUE(comPort.PortOpen);
    Dialog([&](TfrmCom* d) {
        EXPECT_FALSE(comPort.PortOpen);
        EXPECT_EQ(Status(0), "COM1:OFF");
        d->cmbBound->setEditText("1200");
        LeaveBy(d, GetParam());
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_FALSE(comPort.PortOpen);
    // Still the rate from the file: the 1200 typed before leaving reached neither the record nor
    // the panel.
    EXPECT_EQ(comPort.BaudRate, 19200);
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続");
    EXPECT_EQ(frmMain->pnlBps->Caption(), "19200bps");
    EXPECT_EQ(folder.readIni(), iniBefore);
    EXPECT_EQ(frmMain->findChild<TfrmCom*>(), nullptr) << "released";
}

INSTANTIATE_TEST_SUITE_P(Ways, Leaving, ::testing::Values(Leave::Cancel, Leave::CloseBox, Leave::Escape), LeaveName);

// ---------------------------------------------------------------- the search

TEST_F(ComDialog, AnsweringNoLeavesEverythingAsItWas)
{
    PtyModule module(2);
    Start();
    // Without this scripted answer the presenter would say Yes and a full search would run.
    presenter.boxAnswers = {plat::IDNO};
    Dialog([&](TfrmCom* d) {
        d->btnPort->click();
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, "Connect the USB to Serial Cable");
        EXPECT_EQ(presenter.boxes[0].caption, "COM Port Search");
        EXPECT_EQ(presenter.boxes[0].flags, plat::MB_YESNO | plat::MB_ICONEXCLAMATION);
        // The eight fixed names are still there; a search would have replaced them with the ports
        // it could open.
        EXPECT_EQ(Items(d->cmbPort).size(), 8);
        EXPECT_EQ(d->cmbPort->currentText(), "COM1");
        EXPECT_TRUE(d->prgBar->isHidden());
        EXPECT_EQ(comPort.PortName, "COM1");
        EXPECT_EQ(Status(0), "COM1:OFF") << "no port tried";
        d->btnCancel->click();
    });
}

// Ports that open but stay silent, the port that answers, the names then listed, and the bar's
// value at the result.
struct FindCase {
    std::vector<int> silent;
    int answering;
    QStringList list;
    // The port's number less one: COM5 gives 4 and COM12 gives 11.
    int bar;
};

class Finding : public ComDialog, public ::testing::WithParamInterface<FindCase> {};

TEST_P(Finding, StopsAtTheFirstPortThatAnswers)
{
    const FindCase c = GetParam();
    // Held by pointer because a PtyModule can't be copied or moved, which a vector of the objects
    // themselves would need in order to grow.
    std::vector<std::unique_ptr<PtyModule>> quiet;
    // Sized once, before any handler is set: the handlers keep pointers to the elements, and a
    // later growth would leave them dangling.
    std::vector<QByteArray> got(c.silent.size());
    for (size_t i = 0; i < c.silent.size(); ++i) {
        quiet.push_back(std::make_unique<PtyModule>(c.silent[i]));
        Record(*quiet.back(), &got[i]);
    }
    PtyModule module(c.answering);
    QByteArray probe;
    AnswerProbes(module, &probe);
    Start();
    const QString name = module.portName();
    Dialog([&](TfrmCom* d) {
        // Copied, so the values stay as they were at the result box whatever happens to the list
        // afterwards.
        const Seen r = SearchIn(d);
        ExpectFound(r, name);
        EXPECT_EQ(r.list, c.list);
        EXPECT_TRUE(r.barShown);
        EXPECT_EQ(r.bar, c.bar);
        EXPECT_FALSE(r.portOpen);
        EXPECT_TRUE(r.showError);
        // Read again after the box has closed: the list found stays in the dialog and does not
        // fall back to the fixed names.
        EXPECT_EQ(Items(d->cmbPort), c.list);
        EXPECT_EQ(d->cmbPort->currentText(), name);
        d->btnCancel->click();
    });
    ExpectProbe(probe);
    // The silent ports got the same single probe, so they were really tried and passed over for
    // want of an answer.
    for (const QByteArray& g : got) ExpectProbe(g);
    EXPECT_EQ(comPort.PortName, name);
}

// The first case passes a silent port, which is listed all the same. The second lies beyond COM8,
// the last of the fixed names, so the search can't be limited to those.
INSTANTIATE_TEST_SUITE_P(Table, Finding,
                         ::testing::Values(FindCase{{3}, 5, {"COM3", "COM5"}, 4},
                                           FindCase{{}, 12, {"COM12"}, 11}),
                         [](const ::testing::TestParamInfo<FindCase>& i) {
                             return "AnswerOnCom" + std::to_string(i.param.answering);
                         });

TEST_F(ComDialog, ASearchFollowedByCancelKeepsTheNameInTheRecordOnly)
{
    PtyModule module(2);
    AnswerProbes(module);
    WriteIni("[COMPORT]\r\nPortName=COM1\r\n");
    const QByteArray iniBefore = folder.readIni();
    Start();
    Dialog([&](TfrmCom* d) {
        ExpectFound(SearchIn(d), "COM2");
        d->btnCancel->click();
    });
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_EQ(comPort.PortName, "COM2");
    EXPECT_EQ(frmMain->pnlCom->Caption(), "COM1") << "the panel keeps the last confirmed port";
    EXPECT_EQ(folder.readIni(), iniBefore);

    // Opens the port from the record, which names COM2 since the search, although the panel still
    // shows COM1.
    ClickOn(frmMain->btnComOpen);
    EXPECT_TRUE(comPort.PortOpen);
    EXPECT_EQ(Status(0), "COM2:OK");
    Stop();
    EXPECT_EQ(IniValue("PortName"), "COM2") << "saved when the program ends";
}

TEST_F(ComDialog, OkAfterASearchOpensAndSavesTheFoundPort)
{
    PtyModule module(2);
    AnswerProbes(module);
    Start();
    Dialog([&](TfrmCom* d) {
        ExpectFound(SearchIn(d), "COM2");
        // No text is typed first: the search has already put the found port into the box, and OK
        // takes it from there.
        d->btnOK->click();
    });
    EXPECT_TRUE(comPort.PortOpen);
    EXPECT_EQ(Status(0), "COM2:OK");
    EXPECT_EQ(frmMain->pnlCom->Caption(), "COM2");
    EXPECT_EQ(IniValue("PortName"), "COM2");
}

// A full search: about ten seconds.
TEST_F(ComDialog, NoPortAtAllKeepsTheName)
{
    // COM4 instead of the default COM1, so that a kept name can be told from a reset one.
    WriteIni("[COMPORT]\r\nPortName=COM4\r\n");
    Start();
    // Has to follow Start(), which clears the flag with the other globals.
    frameReceived = true; // a frame from earlier in the run does not count
    Dialog([&](TfrmCom* d) {
        const Seen r = SearchIn(d);
        ExpectNotFound(r);
        // No port opened, so the list ends up empty, while the editable box keeps its text COM4.
        EXPECT_TRUE(r.list.isEmpty());
        EXPECT_EQ(r.bar, 99);
        EXPECT_EQ(r.portName, "COM4");
        EXPECT_EQ(r.portText, "COM4");
        d->btnCancel->click();
    });
    EXPECT_EQ(comPort.PortName, "COM4");
}

// A full search: about ten seconds.
TEST_F(ComDialog, SeveralSilentPortsLeaveTheHighestThatOpened)
{
    // Both ports open and neither answers. Two of them show that the search goes on after the
    // first silent one, to the end of its range.
    PtyModule a(2), b(7);
    QByteArray gotA, gotB;
    Record(a, &gotA);
    Record(b, &gotB);
    Start();
    Dialog([&](TfrmCom* d) {
        const Seen r = SearchIn(d);
        ExpectNotFound(r);
        EXPECT_EQ(r.list, (QStringList{"COM2", "COM7"}));
        EXPECT_EQ(r.bar, 99);
        // A port that opens leaves its name in the record even without an answer, and COM7 is the
        // last that did. When no port opens, the old name stays, as in the test above.
        EXPECT_EQ(r.portName, "COM7");
        EXPECT_EQ(r.portText, "COM7");
        d->btnCancel->click();
    });
    ExpectProbe(gotA);
    ExpectProbe(gotB);
}

// A full search: about ten seconds. With "CR" stored the receive side ends lines on CR
// and never completes a module frame, whatever the dialog shows unconfirmed.
TEST_F(ComDialog, WithCrStoredAnAnsweringModuleIsNotFound)
{
    PtyModule module(2);
    // Collects what the module was sent, to show that the probe arrived and that only the
    // receiving side misses the answer.
    QByteArray probe;
    AnswerProbes(module, &probe);
    WriteIni("[COMPORT]\r\nRecvDlmt=CR\r\n");
    Start();
    Dialog([&](TfrmCom* d) {
        // Typed but not confirmed with OK, so the record still holds CR, and the search works with
        // the record.
        d->cmbRecvDlmt->setEditText("無し");
        const Seen r = SearchIn(d);
        ExpectNotFound(r);
        EXPECT_EQ(r.portName, "COM2");
        d->btnCancel->click();
    });
    ExpectProbe(probe);
    EXPECT_EQ(comPort.RecvDlmt, "CR");
    // The third byte of the answer is its length, 13, which is also the code of CR. A receiver
    // that ends lines on CR therefore cuts the frame there.
    EXPECT_FALSE(Monitor().isEmpty()) << "the answer was received, as a line of its own kind";
}

// While the search waits for an answer on COM3, the user clicks OK and the search
// button (both ignored), then leaves the dialog: the search stops after COM3, ends as
// usual, and the dialog closes with Cancel.
class LeavingDuringASearch : public ComDialog, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeavingDuringASearch, EndsTheSearchThenCloses)
{
    // COM3 opens and stays silent, so the search waits there and leaves time to act. COM5 would
    // answer, so a search that went on would be seen to find it.
    PtyModule quiet(3), module(5);
    QByteArray probe5;
    AnswerProbes(module, &probe5);
    WriteIni("[COMPORT]\r\nPortName=COM1\r\n");
    const QByteArray iniBefore = folder.readIni();
    Start();
    bool acted = false;
    // Runs from the event loop that the search turns while it waits, that is, inside the click on
    // the search button further down.
    quiet.onReceive([&](const QByteArray&) {
        // The probe may arrive in several pieces, and the user is to act only once. The flag is
        // set before the clicks because they may pump events and enter this handler again.
        if (acted || !dlg) return;
        acted = true;
        dlg->btnOK->click();
        // click() does nothing on a disabled button, so the handlers are also called directly. A
        // search in progress has to refuse both ways in.
        dlg->btnOKClick(dlg);
        dlg->btnPort->click();
        dlg->btnPortClick(dlg);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(dlg->Searching());
        EXPECT_TRUE(comPort.PortOpen) << "the probed port is still in hand";
        LeaveBy(dlg, GetParam());
        EXPECT_TRUE(dlg->isVisible()) << "closes only once the search has ended";
    });
    Dialog([&](TfrmCom* d) {
        // Returns only when the search is over and the dialog, asked to close meanwhile, has gone.
        // SearchIn() is not used because its checks expect a dialog that stays open.
        d->btnPort->click();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(acted);
    // A second search would have asked its question again, so two boxes show that the clicks on
    // the search button had no effect.
    ASSERT_EQ(seen.size(), 2u) << "one question, one result";
    ExpectNotFound(seen[1]);
    // The result box comes up before the dialog closes, even though the user has already asked to
    // leave.
    EXPECT_TRUE(seen[1].dialogShown);
    EXPECT_FALSE(seen[1].portOpen);
    EXPECT_EQ(seen[1].list, QStringList{"COM3"});
    EXPECT_EQ(seen[1].bar, 2) << "stopped at COM3";
    EXPECT_TRUE(probe5.isEmpty()) << "COM5 was never tried";
    EXPECT_FALSE(comPort.PortOpen);
    // The last port that opened stays in the record, as after a full search without an answer,
    // while the panel and the file keep COM1.
    EXPECT_EQ(comPort.PortName, "COM3");
    EXPECT_EQ(frmMain->pnlCom->Caption(), "COM1");
    EXPECT_EQ(folder.readIni(), iniBefore);
    EXPECT_EQ(frmMain->findChild<TfrmCom*>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingDuringASearch,
                         ::testing::Values(Leave::Cancel, Leave::CloseBox, Leave::Escape), LeaveName);

} // namespace
