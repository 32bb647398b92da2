// The key panel: the menu items that open it, its layout for every key count, the key
// frames it sends, its modes, and the evaluation of key frames that the pty module
// writes through the receive path.
#include "terminal_fixture.h"

#include "sound.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// Checks the key panel in both directions through a pty module: clicks on the panel must come out
// as frames, and frames the module writes must pass the receive path and the monitor before the
// panel evaluates them. The colour of an indicator is the state of its key, so tests set up and
// read the panel through colours. Sounds and the millisecond tick go through replaceable hooks,
// which let tests act at the moment a sound starts and control the repeat filter and the pause.
const QByteArray kAll = Bytes({0xFF, 0xFF, 0xFF, 0xFF});
const QByteArray kMaker = Bytes({0x83, 0x41, 0x00, 0x00});
const QByteArray kPeer = Bytes({0xA0, 0x00, 0x00, 0x01});
const QString kMakerText = "83h 41h 00h 00h";

// A transmitter's key frame as the module passes it on.
QByteArray KeyFrame(int keyNo, int keyInv = -1, const QByteArray& maker = kMaker)
{
    // A negative keyInv asks for the matching complement, 0xFA for key 5; tests pass another value
    // to build a frame that does not match.
    const int inv = keyInv < 0 ? ~keyNo & 0xFF : keyInv;
    return Frame(0x13, kAll, kPeer, maker + Bytes({keyNo, inv}));
}

// A key frame as the panel sends it.
QByteArray SentKey(int keyNo, uint8_t seq, const QByteArray& maker = kMaker)
{
    // The panel sends with kAll as its own address too, unlike a received frame, which carries
    // kPeer.
    return Frame(0x13, kAll, kAll, maker + Bytes({keyNo, ~keyNo & 0xFF}), seq);
}

// Table cases with a name print as that name.
template <class T, class = decltype(std::declval<const T&>().name)>
std::ostream& operator<<(std::ostream& os, const T& c)
{
    // The operator exists only for types with a member called name; other cases print through
    // their own PrintTo.
    return os << c.name;
}

enum St { N, E, R }; // neutral, expected, received

const char* Name(St s)
{
    return s == N ? "neutral" : s == E ? "expected" : "received";
}

QColor ColorOf(St s)
{
    return s == E ? plat::clRed() : s == R ? plat::clLime() : plat::clBtnFace();
}

St StateOf(int n)
{
    const QColor c = frmRem->Indicator(n)->Color();
    if (c == plat::clRed()) return E;
    if (c == plat::clLime()) return R;
    EXPECT_EQ(c, plat::clBtnFace()) << "indicator " << n;
    return N;
}

// The indicator's colour is its state.
void SetStateOf(int n, St s)
{
    frmRem->Indicator(n)->SetColor(ColorOf(s));
}

std::vector<St> States(int from, int to)
{
    std::vector<St> out;
    for (int n = from; n <= to; ++n) out.push_back(StateOf(n));
    return out;
}

class KeyPanel : public TerminalTest {
protected:
    std::unique_ptr<PtyModule> module;
    QStringList sounds;
    // Called while the panel is still inside its evaluation, so a handler can set flags or queue a
    // timer before the pause starts.
    std::function<void(const QString&)> onSound; // runs as a sound starts

    void SetUp() override
    {
        plat::SetSoundRecorder([this](const QString& name) {
            sounds << name;
            if (onSound) onSound(name);
        });
        // The module has to exist before Start, or there is no port for the terminal to open.
        module = std::make_unique<PtyModule>(1);
        Start();
        ASSERT_TRUE(comPort.PortOpen);
    }
    void TearDown() override
    {
        // The terminal stops while the hooks are still in place, and they are cleared next because
        // they capture this object.
        Stop();
        plat::SetSoundRecorder({});
        plat::SetTickSource({});
        EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join("; ").toStdString();
    }

    void Open(int count)
    {
        // Meant for a closed panel: with the panel already open the item changes keyCount but not
        // the layout.
        KeyCountItem(count)->trigger();
        ASSERT_EQ(keyCount, count);
        ASSERT_TRUE(frmRem->isVisible());
        ASSERT_EQ(frmRem->Tag, 1);
    }
    // Writes frames from the module, waits until the monitor shows them, and lets the
    // panel evaluate the lines handed to it.
    void Send(const QByteArray& frames, int count = 1)
    {
        const int before = frmMain->memoRecv->LineCount();
        ASSERT_TRUE(module->write(frames));
        // The limit must exceed the two-second pause, which can run inside this wait when a frame
        // completes a cycle.
        ASSERT_TRUE(WaitLines(before + count, 8000));
        // The line reaches the panel as a posted event, so it is delivered here and callers can
        // check the result at once.
        QCoreApplication::sendPostedEvents(frmRem);
    }
    QByteArray Sent(int timeoutMs = 1000) { return module->readAll(timeoutMs); }
    QString Status() const { return frmRem->sBar->PanelText(1); }
    QWidget* Focused() const { return frmRem->focusWidget(); }
    QPushButton* Key(int n) const { return frmRem->Key(n); }
    void Click(int n) { Key(n)->click(); }

    // Check mode with the default transmitter's MakerCode.
    void CheckMode()
    {
        // Turning the box on also turns Sound on. The edit needs the text because Check mode
        // refuses any frame whose MakerCode text differs from it, and an empty edit matches none.
        frmRem->ckJudge->setChecked(true);
        frmRem->edtMakerCode->setText(kMakerText);
    }
};

// ---------------------------------------------------------------- form and menu

TEST_F(KeyPanel, FormAsDesigned)
{
    EXPECT_FALSE(frmRem->isVisible());
    EXPECT_EQ(frmRem->Tag, 0);
    EXPECT_EQ(frmRem->objectName(), "frmRem");
    EXPECT_EQ(frmRem->windowTitle(), "Remocon Panel");
    EXPECT_TRUE(frmRem->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(frmRem->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(frmRem->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frmRem->edtMakerCode->text(), "");
    EXPECT_EQ(frmRem->FSeq, 0);

    struct Control { QWidget* w; const char* text; QRect at; };
    const Control controls[] = {
        {frmRem->btnClear, "Clear", {4, 4, 75, 61}},
        {frmRem->ckOnColorPanel, "On ColorPanel", {84, 4, 97, 17}},
        {frmRem->ckSetJudge, "Set Check", {204, 4, 77, 17}},
        {frmRem->ckSound, "Sound", {84, 24, 53, 17}},
        {frmRem->ckAutoFocus, "Auto Focus", {204, 24, 97, 17}},
        {frmRem->ckJudge, "Check", {84, 44, 57, 17}},
    };
    for (const Control& c : controls) {
        EXPECT_EQ(c.w->parentWidget(), frmRem->pnlClear) << c.text;
        // Check boxes may grow to the right to show their captions in our fonts.
        EXPECT_EQ(c.w->pos(), c.at.topLeft()) << c.text;
        EXPECT_EQ(c.w->height(), c.at.height()) << c.text;
        EXPECT_GE(c.w->width(), c.at.width()) << c.text;
        EXPECT_EQ(c.w->property("text").toString(), c.text);
        if (auto* ck = qobject_cast<QCheckBox*>(c.w)) {
            EXPECT_FALSE(ck->isChecked()) << c.text;
        } else {
            EXPECT_EQ(c.w->width(), c.at.width()) << c.text;
        }
    }
    for (int n = 1; n <= 70; ++n) {
        QPushButton* b = Key(n);
        ASSERT_NE(b, nullptr) << n;
        EXPECT_EQ(b->objectName(), QString::asprintf("btnK%02d", n));
        EXPECT_EQ(b->text(), QString::number(n));
        EXPECT_EQ(b->size(), QSize(60, 25));
        EXPECT_EQ(b->property("Tag").toInt(), n - 1);
        EXPECT_EQ(b->parentWidget(), frmRem->pnlKey);
        plat::TPanel* p = frmRem->Indicator(n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(p->objectName(), QString::asprintf("pnlK%02d", n));
        EXPECT_EQ(p->size(), QSize(13, 13));
        EXPECT_EQ(p->Caption(), "");
        // Indicators 66 to 70 sit on the form instead of the key area, so positions must be mapped
        // to the form before they can be compared.
        EXPECT_EQ(p->parentWidget(), n <= 65 ? static_cast<QWidget*>(frmRem->pnlKey) : frmRem) << n;
        EXPECT_EQ(StateOf(n), N);
    }
    // Growing, they keep clear of their neighbours.
    EXPECT_LT(frmRem->ckOnColorPanel->geometry().right(), frmRem->ckSetJudge->x());
    EXPECT_LT(frmRem->ckSound->geometry().right(), frmRem->ckAutoFocus->x());
    EXPECT_LE(frmRem->ckJudge->geometry().right(), 140) << "as far as the form has it";
    EXPECT_EQ(frmRem->Key(0), nullptr);
    EXPECT_EQ(frmRem->Key(71), nullptr);
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBtnFace());
}

struct LayoutCase {
    int count, columns, margin, keyAreaHeight, clientWidth, clientHeight;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.count << " keys";
}

class Layout : public KeyPanel, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, KeysInRowsAndTheClientSizeOfTheTable)
{
    const LayoutCase c = GetParam();
    Open(c.count);
    EXPECT_EQ(frmRem->size(), QSize(c.clientWidth, c.clientHeight));
    EXPECT_EQ(frmRem->minimumSize(), frmRem->maximumSize()) << "fixed size";
    EXPECT_EQ(frmRem->pnlKey->geometry(), QRect(0, 0, c.clientWidth, c.keyAreaHeight));
    EXPECT_EQ(frmRem->pnlClear->geometry(), QRect(0, c.keyAreaHeight, c.clientWidth, 72));
    EXPECT_EQ(frmRem->sBar->geometry(), QRect(0, c.clientHeight - 19, c.clientWidth, 19));
    // The MakerCode edit keeps its distance to the right edge.
    EXPECT_EQ(frmRem->edtMakerCode->geometry(), QRect(140, 44, c.clientWidth - 146, 20));

    for (int i = 0; i < c.count; ++i) {
        const int n = i + 1;
        // For 18 keys, key 9 has index 8 and falls in column 2 of row 2: x = 72 + 2 * 64 = 200, y
        // = 20 + 2 * 35 = 90.
        const int x = c.margin + (i % c.columns) * 64, y = 20 + (i / c.columns) * 35;
        SCOPED_TRACE(n);
        EXPECT_TRUE(Key(n)->isVisible());
        EXPECT_EQ(Key(n)->geometry(), QRect(x, y, 60, 25));
        plat::TPanel* p = frmRem->Indicator(n);
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(p->mapTo(frmRem, QPoint(0, 0)), QPoint(x + 6, y + 6));
        EXPECT_EQ(p->mapTo(frmRem, QPoint(0, 0)) - Key(n)->mapTo(frmRem, QPoint(0, 0)), QPoint(6, 6));
    }
    for (int n = c.count + 1; n <= 70; ++n) {
        EXPECT_TRUE(Key(n)->isHidden()) << n;
        EXPECT_TRUE(frmRem->Indicator(n)->isHidden()) << n;
    }
}

// Sizes follow from the grid. The key area is 35 per row plus 32 high, and the client adds 72 and
// 19: 18 keys in 6 rows give 242 and 333. The width is 64 per column plus both margins, so 3
// columns give 192 + 144 = 336.
INSTANTIATE_TEST_SUITE_P(Table, Layout,
                         ::testing::Values(LayoutCase{2, 1, 136, 102, 336, 193}, LayoutCase{4, 1, 136, 172, 336, 263},
                                           LayoutCase{8, 2, 136, 172, 400, 263}, LayoutCase{18, 3, 72, 242, 336, 333},
                                           LayoutCase{27, 3, 72, 347, 336, 438}, LayoutCase{32, 4, 40, 312, 336, 403},
                                           LayoutCase{48, 4, 40, 452, 336, 543},
                                           LayoutCase{70, 5, 8, 522, 336, 613}),
                         [](const auto& info) { return "W" + std::to_string(info.param.count); });

TEST_F(KeyPanel, ShownCentredOverTheMainWindow)
{
    frmMain->setGeometry(100, 80, 780, 520);
    frmMain->show();
    Open(8);
    const QRect m = frmMain->frameGeometry(), r = frmRem->frameGeometry();
    EXPECT_LE(std::abs(m.center().x() - r.center().x()), 1);
    EXPECT_LE(std::abs(m.center().y() - r.center().y()), 1);
}

TEST_F(KeyPanel, AnItemChosenWhileOpenChangesTheCountButNotTheLayout)
{
    Open(8);
    // Tag is 1 while the panel is open, and then the item leaves the grid for 8 keys in place.
    // After closing, the same item lays out 18.
    frmMain->mmW18->trigger();
    EXPECT_EQ(keyCount, 18);
    EXPECT_EQ(frmRem->Tag, 1);
    EXPECT_EQ(frmRem->size(), QSize(400, 263));
    EXPECT_TRUE(Key(9)->isHidden());

    frmRem->close();
    EXPECT_FALSE(frmRem->isVisible());
    EXPECT_EQ(frmRem->Tag, 0);
    frmMain->mmW18->trigger();
    EXPECT_EQ(frmRem->Tag, 1);
    EXPECT_EQ(frmRem->size(), QSize(336, 333));
    EXPECT_TRUE(Key(18)->isVisible());
    EXPECT_EQ(Key(9)->geometry(), QRect(72 + 2 * 64, 20 + 2 * 35, 60, 25));
}

TEST_F(KeyPanel, StateSurvivesClosingAndShowingAgain)
{
    Open(8);
    frmRem->ckOnColorPanel->setChecked(true);
    frmRem->edtMakerCode->setText("83h 41h 00h 07h");
    Send(KeyFrame(3, -1, Bytes({0x83, 0x41, 0x00, 0x07})));
    ASSERT_EQ(StateOf(3), R);
    frmRem->close();
    // Reopening with another count lays the keys out again but resets nothing; key 3 is inside the
    // 4 keys, so its state shows.
    frmMain->mmW04->trigger();
    EXPECT_EQ(StateOf(3), R);
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBlue());
    EXPECT_TRUE(frmRem->ckOnColorPanel->isChecked());
    EXPECT_EQ(frmRem->edtMakerCode->text(), "83h 41h 00h 07h");
    EXPECT_EQ(Status(), "83h 41h 00h 07h");
}

// ---------------------------------------------------------------- sending

TEST_F(KeyPanel, Key5WithAnEmptyMakerCodeSendsTheDefaultMaker)
{
    Open(8);
    Click(5);
    // The click fills an empty edit with the default MakerCode, and the frame carries the same
    // four bytes.
    EXPECT_EQ(frmRem->edtMakerCode->text(), kMakerText);
    // The third byte is the total length of 19, and the fifth is the sequence number. The key
    // comes second to last, followed by its complement: 0x05 and 0xFA.
    const QByteArray expected = Bytes({0x0F, 0x5A, 0x13, 0x13, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0x83, 0x41, 0x00, 0x00, 0x05, 0xFA});
    EXPECT_EQ(Sent(), expected);
    Click(1);
    EXPECT_EQ(Sent(), SentKey(1, 1)) << "the one sequence counter";
}

struct MakerCase {
    const char* name;
    QString text;
    QByteArray maker; // empty: nothing sent
};

class MakerCode : public KeyPanel, public ::testing::WithParamInterface<MakerCase> {};

TEST_P(MakerCode, ReadFromFixedPlacesOfTheEdit)
{
    const MakerCase& c = GetParam();
    Open(8);
    // Auto Focus makes a sent frame visible a second way: the focus moves to key 4 only when a
    // frame goes out.
    frmRem->ckAutoFocus->setChecked(true);
    Key(3)->setFocus();
    frmRem->edtMakerCode->setText(c.text);
    Click(3);
    if (c.maker.isEmpty()) {
        EXPECT_TRUE(Sent(300).isEmpty());
        EXPECT_EQ(Focused(), Key(3)) << "no focus move without a frame";
    } else {
        EXPECT_EQ(Sent(), SentKey(3, 0, c.maker));
        EXPECT_EQ(Focused(), Key(4));
    }
    EXPECT_EQ(frmRem->edtMakerCode->text(), c.text);
}

// Digit pairs are read at characters 0, 4, 8 and 12, and a pair that is not hex gives 0xFF. In
// 12-34-56-78---- the second pair is 4-, so only the first byte survives. Text under 15 characters
// sends nothing; a wide character counts as 2, so eight make 16 and seven make only 14.
INSTANTIATE_TEST_SUITE_P(
    Table, MakerCode,
    ::testing::Values(MakerCase{"FourteenCharacters", "83h 41h 00h 00", {}},
                      MakerCase{"ZzGroup", "zzh 41h 00h 00h", Bytes({0xFF, 0x41, 0x00, 0x00})},
                      MakerCase{"EitherCase", "abh CDh 0fh 10h", Bytes({0xAB, 0xCD, 0x0F, 0x10})},
                      MakerCase{"GroupsAtOtherPlaces", "12-34-56-78----", Bytes({0x12, 0xFF, 0xFF, 0xFF})},
                      MakerCase{"OnlyThePlacesCount", "12xx34xx56xx78xx99", Bytes({0x12, 0x34, 0x56, 0x78})},
                      MakerCase{"HalfAGroup", "8 h 4xh 00h 00h", Bytes({0xFF, 0xFF, 0x00, 0x00})},
                      // Eight 8-bit characters of 2 bytes each: 16 bytes, none a hex digit.
                      MakerCase{"WideCharactersCountTwice", "ＡＢＣＤＥＦＧＨ", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
                      MakerCase{"SevenWideCharactersAreTooShort", "ＡＢＣＤＥＦＧ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyPanel, AutoFocusMovesToTheNextKeyAndWraps)
{
    Open(8);
    frmRem->ckAutoFocus->setChecked(true);
    Click(7);
    EXPECT_EQ(Focused(), Key(8));
    // 8 is the last key of this count, so the focus wraps to key 1.
    Click(8);
    EXPECT_EQ(Focused(), Key(1));
    EXPECT_EQ(Sent(), SentKey(7, 0) + SentKey(8, 1));

    frmRem->ckAutoFocus->setChecked(false);
    Key(5)->setFocus();
    Click(2);
    EXPECT_EQ(Focused(), Key(5));
}

TEST_F(KeyPanel, ClearResetsSendsClearAllAndFocusesKey1)
{
    Open(8);
    frmRem->ckOnColorPanel->setChecked(true);
    frmRem->ckAutoFocus->setChecked(true);
    Send(KeyFrame(2));
    ASSERT_EQ(frmRem->pnlKey->Color(), plat::clBlue());
    Key(6)->setFocus();
    frmRem->btnClear->click();
    // Clear sends key number 0xCC with 0x33, the number that also resets a panel when received.
    EXPECT_EQ(Sent(), SentKey(0xCC, 0));
    EXPECT_EQ(StateOf(2), N);
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBtnFace());
    EXPECT_EQ(Focused(), Key(1));
}

TEST_F(KeyPanel, DeviceKind1SendsNothingButClearStillResets)
{
    Open(8);
    frmMain->cmbDevice->setCurrentIndex(1);
    frmRem->ckOnColorPanel->setChecked(true);
    frmRem->ckAutoFocus->setChecked(true);
    Send(KeyFrame(2));
    Key(6)->setFocus();
    Click(4);
    frmRem->btnClear->click();
    EXPECT_TRUE(Sent(300).isEmpty());
    EXPECT_EQ(frmRem->edtMakerCode->text(), "") << "kind 1 stops before the MakerCode";
    EXPECT_EQ(Focused(), Key(6));
    EXPECT_EQ(StateOf(2), N);
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBtnFace());
}

TEST_F(KeyPanel, WithThePortClosedNothingFails)
{
    Open(8);
    // The MakerCode is filled in even with the port closed, so the edit changes although no frame
    // leaves.
    CloseComPort();
    Click(1);
    frmRem->btnClear->click();
    EXPECT_EQ(frmRem->edtMakerCode->text(), kMakerText);
    EXPECT_TRUE(Sent(300).isEmpty());
}

// ---------------------------------------------------------------- modes

TEST_F(KeyPanel, SetCheckClicksToggleAndSendNothing)
{
    Open(8);
    frmRem->ckSetJudge->setChecked(true);
    SetStateOf(3, R);
    Click(3);
    EXPECT_EQ(StateOf(3), E);
    Click(3);
    EXPECT_EQ(StateOf(3), N);
    Click(3);
    EXPECT_EQ(StateOf(3), E);
    EXPECT_TRUE(Sent(300).isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
}

struct BoxCase {
    const char* name;
    bool judge, setJudge; // before
    bool sound, autoFocus;
    QCheckBox* TfrmRem::*turn;
    bool on;
    bool judgeAfter, setJudgeAfter, soundAfter, autoFocusAfter;
    bool marks; // all indicators expected afterwards
};

class Boxes : public KeyPanel, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(Boxes, ModeBoxesExcludeEachOther)
{
    const BoxCase& c = GetParam();
    Open(8);
    // The mode boxes are set first because turning them switches Sound and Auto Focus and can mark
    // the indicators; those are then put to the values the case starts from.
    frmRem->ckJudge->setChecked(c.judge);
    frmRem->ckSetJudge->setChecked(c.setJudge);
    frmRem->ckSound->setChecked(c.sound);
    frmRem->ckAutoFocus->setChecked(c.autoFocus);
    for (int n = 1; n <= 70; ++n) SetStateOf(n, N);
    (frmRem->*c.turn)->setChecked(c.on);
    EXPECT_EQ(frmRem->ckJudge->isChecked(), c.judgeAfter);
    EXPECT_EQ(frmRem->ckSetJudge->isChecked(), c.setJudgeAfter);
    EXPECT_EQ(frmRem->ckSound->isChecked(), c.soundAfter);
    EXPECT_EQ(frmRem->ckAutoFocus->isChecked(), c.autoFocusAfter);
    EXPECT_EQ(States(1, 70), std::vector<St>(70, c.marks ? E : N)) << "hidden keys included";
}

// Turning either mode on switches Auto Focus off. Check brings Sound on and takes it off again
// when it ends, also when Set Check replaces it. Set Check by itself leaves Sound alone and marks
// all 70 keys expected.
INSTANTIATE_TEST_SUITE_P(
    Table, Boxes,
    ::testing::Values(
        BoxCase{"CheckOn", false, false, false, true, &TfrmRem::ckJudge, true, true, false, true, false, false},
        BoxCase{"CheckOff", true, false, true, true, &TfrmRem::ckJudge, false, false, false, false, true, false},
        BoxCase{"CheckOnWhileSetCheck", false, true, true, false, &TfrmRem::ckJudge, true, true, false, true, false,
                false},
        BoxCase{"SetCheckOn", false, false, true, true, &TfrmRem::ckSetJudge, true, false, true, true, false, true},
        BoxCase{"SetCheckOnWhileCheck", true, false, true, true, &TfrmRem::ckSetJudge, true, false, true, false,
                false, true},
        BoxCase{"SetCheckOff", false, true, true, true, &TfrmRem::ckSetJudge, false, false, false, true, true,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyPanel, StatusBarDoubleClickAdoptsTheReceivedMakerCode)
{
    Open(8);
    const QByteArray other = Bytes({0x12, 0x34, 0x56, 0x78});
    Send(KeyFrame(2, -1, other));
    EXPECT_EQ(Status(), "12h 34h 56h 78h");
    EXPECT_EQ(frmRem->sBar->PanelText(0), "");
    DoubleClickOn(frmRem->sBar);
    EXPECT_EQ(frmRem->edtMakerCode->text(), "12h 34h 56h 78h");

    frmRem->ckJudge->setChecked(true);
    // Key 1 stays expected, so key 3 is not the last one and the sound is chimes instead of tada.
    SetStateOf(1, E);
    SetStateOf(3, E);
    Send(KeyFrame(3, -1, other));
    EXPECT_EQ(StateOf(3), R);
    EXPECT_EQ(sounds.last(), "chimes.wav");
}

// ---------------------------------------------------------------- the indicator table

enum Event { FramePlain, FrameCheck, FrameSetCheck, ClickSetCheck, ResetCheckOn, ResetCheckOff, SetCheckTurnedOn };

// Listed in the order of the enumerators, because an event's value is the index here. The three
// frame events come first, and the test body relies on that with its comparisons against
// FrameSetCheck.
const char* const kEventNames[] = {"FramePlain",    "FrameCheck",   "FrameSetCheck",   "ClickSetCheck",
                                   "ResetCheckOn",  "ResetCheckOff", "SetCheckTurnedOn"};

struct StateCase {
    Event event;
    St before, after;
    QStringList sounds; // "Sound" on
};

void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << kEventNames[c.event] << " " << Name(c.before) << " -> " << Name(c.after);
}

class Indicators : public KeyPanel, public ::testing::WithParamInterface<StateCase> {};

TEST_P(Indicators, StateTableOfEveryEvent)
{
    const StateCase& c = GetParam();
    Open(8);
    // Keys 1 and 8 stay expected, so Check mode never finds every key received here.
    if (c.event == FrameCheck || c.event == ResetCheckOn) CheckMode();
    if (c.event == FrameSetCheck || c.event == ClickSetCheck) frmRem->ckSetJudge->setChecked(true);
    // Marking follows the mode boxes so that every case starts alike whatever they did to the
    // indicators; key 4 alone then gets the state under test.
    frmRem->MarkAllExpected();
    frmRem->ckSound->setChecked(true);
    SetStateOf(4, c.before);
    sounds.clear();

    switch (c.event) {
    case FramePlain:
    case FrameCheck:
    case FrameSetCheck: Send(KeyFrame(4)); break;
    case ClickSetCheck: Click(4); break;
    case ResetCheckOn:
    case ResetCheckOff: frmRem->ResetIndicators(); break;
    case SetCheckTurnedOn: frmRem->ckSetJudge->setChecked(true); break;
    }
    EXPECT_EQ(StateOf(4), c.after);
    EXPECT_EQ(sounds, c.sounds);
    EXPECT_EQ(Status(), c.event <= FrameSetCheck ? kMakerText : QString());
    if (c.event <= FrameSetCheck) {
        EXPECT_EQ(Focused(), Key(4));
    }
    EXPECT_TRUE(Sent(100).isEmpty());
}

const QStringList kDing{"ding.wav"}, kChord{"chord.wav"}, kChimes{"chimes.wav"}, kNone{};

// In plain mode a frame switches between received and neutral. In Check mode a neutral key only
// draws a chord, while an expected key becomes received and a second press takes it back. Set
// Check edits the expected set, and a received key there becomes expected. ResetCheckOn turns
// received back to expected but leaves neutral keys out, so the chosen set survives a reset.
INSTANTIATE_TEST_SUITE_P(
    Table, Indicators,
    ::testing::Values(StateCase{FramePlain, N, R, kDing}, StateCase{FramePlain, E, R, kDing},
                      StateCase{FramePlain, R, N, kDing}, StateCase{FrameCheck, N, N, kChord},
                      StateCase{FrameCheck, E, R, kChimes}, StateCase{FrameCheck, R, E, kChimes},
                      StateCase{FrameSetCheck, N, E, kDing}, StateCase{FrameSetCheck, E, N, kDing},
                      StateCase{FrameSetCheck, R, E, kDing}, StateCase{ClickSetCheck, N, E, kNone},
                      StateCase{ClickSetCheck, E, N, kNone}, StateCase{ClickSetCheck, R, E, kNone},
                      StateCase{ResetCheckOn, N, N, kNone}, StateCase{ResetCheckOn, E, E, kNone},
                      StateCase{ResetCheckOn, R, E, kNone}, StateCase{ResetCheckOff, N, N, kNone},
                      StateCase{ResetCheckOff, E, N, kNone}, StateCase{ResetCheckOff, R, N, kNone},
                      StateCase{SetCheckTurnedOn, N, E, kNone}, StateCase{SetCheckTurnedOn, E, E, kNone},
                      StateCase{SetCheckTurnedOn, R, E, kNone}),
    [](const auto& info) {
        return std::string(kEventNames[info.param.event]) + "_" + Name(info.param.before);
    });

TEST_F(KeyPanel, AKeyFrameLightsItsKeyOnTheShownPanel)
{
    Open(8);
    frmRem->ckSound->setChecked(true);
    Send(KeyFrame(5));
    EXPECT_EQ(StateOf(5), R);
    EXPECT_EQ(Focused(), Key(5));
    EXPECT_EQ(sounds, kDing);
    EXPECT_EQ(Status(), kMakerText);
    EXPECT_EQ(Monitor().last(), Hex(KeyFrame(5)));
    EXPECT_EQ(States(1, 8), (std::vector<St>{N, N, N, N, R, N, N, N}));
}

TEST_F(KeyPanel, FramesWhileClosedChangeNothing)
{
    Open(8);
    frmRem->close();
    // Send still waits for the line, so the frame did reach the monitor and only the panel passed
    // it over.
    Send(KeyFrame(5));
    EXPECT_EQ(StateOf(5), N);
    EXPECT_EQ(Status(), "");
}

TEST_F(KeyPanel, WithSoundOffNothingPlaysAndAllElseHappens)
{
    Open(2);
    Send(KeyFrame(1));
    EXPECT_EQ(StateOf(1), R);
    frmRem->ckJudge->setChecked(true);
    // Check has just turned Sound on, so it is switched off after the mode box.
    frmRem->ckSound->setChecked(false);
    frmRem->edtMakerCode->setText(kMakerText);
    SetStateOf(2, E);
    // This maker is refused without its chord. Key 2 then completes the cycle, as key 1 was
    // already received, and the reset marks both expected.
    Send(KeyFrame(7, -1, Bytes({1, 2, 3, 4})));
    Send(KeyFrame(2));
    EXPECT_EQ(States(1, 2), (std::vector<St>{E, E})) << "the cycle ran to its reset";
    EXPECT_TRUE(sounds.isEmpty());
}

// ---------------------------------------------------------------- key numbers

TEST_F(KeyPanel, ClearAllFromTheTransmitterResetsWhateverItsKeyInv)
{
    Open(8);
    // 0x33 is the complement of 0xCC; the other two are wrong and must work just the same.
    for (int inv : {0x33, 0x00, 0x12}) {
        SetStateOf(3, R);
        Send(KeyFrame(0xCC, inv));
        EXPECT_EQ(StateOf(3), N) << inv;
    }
}

TEST_F(KeyPanel, ReleaseTurnsTheKeyAreaBackOnlyWithOnColorPanel)
{
    Open(8);
    frmRem->ckOnColorPanel->setChecked(true);
    Send(KeyFrame(2));
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBlue());
    EXPECT_EQ(frmRem->Indicator(2)->Color(), plat::clLime()) << "indicators keep their own colour";
    EXPECT_EQ(frmRem->Indicator(3)->Color(), plat::clBtnFace());
    // The release number works although 0x12 is not its complement, 0x00.
    Send(KeyFrame(0xFF, 0x12));
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBtnFace());

    // The release in between makes this key text new, so the repeat filter lets it through and key
    // 2 goes from received to neutral.
    Send(KeyFrame(2));
    frmRem->ckOnColorPanel->setChecked(false);
    Send(KeyFrame(0xFF));
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBlue()) << "off: the colour stays until Clear";
    EXPECT_EQ(StateOf(2), N);
}

struct IgnoredCase {
    const char* name;
    int keyNo, keyInv;
    QString status;
};

class Ignored : public KeyPanel, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(Ignored, ChangesNoIndicator)
{
    const IgnoredCase& c = GetParam();
    Open(8);
    frmRem->ckOnColorPanel->setChecked(true);
    frmRem->ckSound->setChecked(true);
    SetStateOf(5, E);
    Key(2)->setFocus();
    Send(KeyFrame(c.keyNo, c.keyInv));
    EXPECT_EQ(Status(), c.status);
    // The area turns blue even for frames that are then ignored, so the colour shows reception,
    // not acceptance.
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBlue());
    EXPECT_EQ(States(1, 8), (std::vector<St>{N, N, N, N, E, N, N, N}));
    EXPECT_EQ(Focused(), Key(2));
    EXPECT_TRUE(sounds.isEmpty());
}

// The count is tested before keyInv: key 70 with a wrong 0x00 still reports an error. Key 5
// expects 0xFA, so 0xFB is dropped without one, and so is key 0 although 0xFF matches.
INSTANTIATE_TEST_SUITE_P(Table, Ignored,
                         ::testing::Values(IgnoredCase{"Key9Of8", 9, -1, "Error Key: 9"},
                                           IgnoredCase{"Key70Of8", 70, 0x00, "Error Key: 70"},
                                           IgnoredCase{"Key0xCBOf8", 0xCB, -1, "Error Key: 203"},
                                           IgnoredCase{"WrongKeyInv", 5, 0xFB, kMakerText},
                                           IgnoredCase{"Key0", 0, 0xFF, kMakerText}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyPanel, ShortOrOddLinesFailNowhere)
{
    Open(8);
    // A byte takes four characters, so the key number's digits are at 69 and 70 and those of its
    // complement at 73 and 74. Cutting to 70 or 74 characters leaves one digit of the pair, and G5
    // is no hex number.
    const QString lines[] = {"", " 0Fh 5Ah 13h 13h", Hex(KeyFrame(5)).left(70), Hex(KeyFrame(5)).left(74),
                             Hex(KeyFrame(5)).replace(69, 2, "G5")};
    for (const QString& line : lines) {
        frmRem->RecvKeyFrame(line);
        EXPECT_EQ(States(1, 8), std::vector<St>(8, N)) << line.toStdString();
    }
    // A key frame whose line starts with stray bytes keeps its fields at other places.
    frmRem->RecvKeyFrame(" 00h" + Hex(KeyFrame(5)));
    EXPECT_EQ(StateOf(5), N);
}

// ---------------------------------------------------------------- MakerCode test

struct RefusalCase {
    const char* name;
    QString edit;
    QByteArray maker;
    int keyNo;
};

class Refusals : public KeyPanel, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, CheckModeRefusesOtherMakersWithAChord)
{
    const RefusalCase& c = GetParam();
    Open(8);
    frmRem->ckJudge->setChecked(true);
    frmRem->ckOnColorPanel->setChecked(true);
    frmRem->edtMakerCode->setText(c.edit);
    frmRem->MarkAllExpected();
    SetStateOf(3, R);
    Key(7)->setFocus();
    Send(KeyFrame(c.keyNo, -1, c.maker));
    EXPECT_EQ(sounds, kChord);
    EXPECT_EQ(Status(), Hex(c.maker).mid(1));
    EXPECT_EQ(frmRem->pnlKey->Color(), plat::clBlue());
    EXPECT_EQ(States(1, 4), (std::vector<St>{E, E, R, E}));
    EXPECT_EQ(Focused(), Key(7));
}

// The edit is compared as text, so a capital H refuses a frame with the same four bytes. The last
// two rows show that the maker is tested before the key number: a foreign 0xCC does not reset and
// a foreign 0xFF leaves the area blue.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(RefusalCase{"EmptyEdit", "", kMaker, 2},
                      RefusalCase{"LastByteDiffers", kMakerText, Bytes({0x83, 0x41, 0x00, 0x01}), 2},
                      RefusalCase{"CaseSensitive", "83h 41h 00h 00H", kMaker, 2},
                      RefusalCase{"ClearAllOfAnotherMaker", kMakerText, Bytes({0x83, 0x42, 0x00, 0x00}), 0xCC},
                      RefusalCase{"ReleaseOfAnotherMaker", kMakerText, Bytes({0x01, 0x41, 0x00, 0x00}), 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- repeat filter

class Repeats : public KeyPanel {
protected:
    uint32_t now = 1000;
    void SetUp() override
    {
        KeyPanel::SetUp();
        // Send takes real time, but the filter sees only the tick set by At, so the intervals are
        // exact.
        plat::SetTickSource([this] { return now; });
        Open(8);
        frmRem->ckSound->setChecked(true);
    }
    void At(uint32_t t, const QByteArray& frame)
    {
        now = t;
        Send(frame);
    }
};

TEST_F(Repeats, AHeldKeyIsEvaluatedOnceUntilAGapOf500)
{
    At(1000, KeyFrame(5));
    EXPECT_EQ(StateOf(5), R);
    for (uint32_t t = 1100; t <= 1900; t += 100) At(t, KeyFrame(5));
    // 2399 is 499 after the repeat at 1900, so the key still counts as held. 2899 is 500 after
    // this one, so it counts as pressed again and turns neutral.
    At(2399, KeyFrame(5));
    EXPECT_EQ(StateOf(5), R) << "every repeat moves the last tick on";
    EXPECT_EQ(sounds, kDing);
    At(2899, KeyFrame(5));
    EXPECT_EQ(StateOf(5), N);
    EXPECT_EQ(sounds.size(), 2);
}

TEST_F(Repeats, AnotherKeyTextIsEvaluatedAtOnce)
{
    At(1000, KeyFrame(5));
    At(1010, KeyFrame(6));
    // Key 5 goes back to neutral on this second press and to received again with the other maker,
    // which plain mode accepts. With key 6 that makes four sounds.
    At(1020, KeyFrame(5));
    At(1030, KeyFrame(0xFF));
    At(1040, KeyFrame(5, -1, Bytes({0x83, 0x41, 0x00, 0x01})));
    EXPECT_EQ(States(5, 6), (std::vector<St>{R, R}));
    EXPECT_EQ(sounds.size(), 4) << "the release frame changes nothing";
}

TEST_F(Repeats, TheDifferenceIsTakenAcrossTheClocksWrap)
{
    At(0xFFFFFF00u, KeyFrame(5));
    // The unsigned 32-bit difference is 0x10 - 0xFFFFFF00 = 0x110, or 272, below 500. The next
    // one, 0x300 - 0x10 = 0x2F0, is 752 and ends the hold.
    At(0x00000010u, KeyFrame(5));
    EXPECT_EQ(StateOf(5), R) << "0x110 ms later";
    At(0x00000300u, KeyFrame(5));
    EXPECT_EQ(StateOf(5), N);
}

TEST_F(Repeats, ANeutralKeyInCheckModeChordsAgainAfter500SinceTheLastUpdate)
{
    CheckMode();
    frmRem->MarkAllExpected();
    SetStateOf(4, N);
    sounds.clear();
    At(1000, KeyFrame(0xFF)); // sets the last tick
    // The key text is new, so the chord sounds although only 100 have passed, and the last tick
    // stays at 1000. Thus 1400 is 400 later and filtered, while 1900 and 1950 are 500 and 550
    // after 1400 and both sound.
    At(1100, KeyFrame(4));
    At(1400, KeyFrame(4));    // held: filtered, and the last tick moves to 1400
    At(1900, KeyFrame(4));
    At(1950, KeyFrame(4));    // the chord path left the last tick at 1400
    EXPECT_EQ(sounds, (QStringList{"chord.wav", "chord.wav", "chord.wav"}));
    EXPECT_EQ(StateOf(4), N);
}

TEST_F(Repeats, RefusedFramesMoveTheLastTick)
{
    CheckMode();
    const QByteArray other = KeyFrame(4, -1, Bytes({1, 2, 3, 4}));
    At(1000, other);
    At(1400, other);
    // 800 after the first frame, yet filtered, because the repeat at 1400 moved the last tick and
    // only 400 count.
    At(1800, other);
    EXPECT_EQ(sounds, kChord);
    At(2300, other);
    EXPECT_EQ(sounds.size(), 2);
}

// ---------------------------------------------------------------- Check mode's cycle

class Cycle : public KeyPanel {
protected:
    // The clock stands still but for the pause, where every reading moves it 1 ms.
    uint32_t now = 5000;
    bool pausing = false;
    void SetUp() override
    {
        KeyPanel::SetUp();
        // With a standing clock the pause would not end; one step per reading carries it through
        // its 2000, while frames outside it see equal times.
        plat::SetTickSource([this] { return pausing ? ++now : now; });
        Open(2);
        // Set Check marks all 70 keys. CheckMode then switches it off by turning Check on, and the
        // marks stay.
        frmRem->ckSetJudge->setChecked(true);
        CheckMode();
        ASSERT_TRUE(frmRem->ckSound->isChecked());
        ASSERT_EQ(States(1, 70), std::vector<St>(70, E));
    }
};

TEST_F(Cycle, TheLastKeyPlaysTadaPausesAndMarksTheKeysAgain)
{
    std::vector<St> inPause;
    uint32_t tadaAt = 0;
    onSound = [&](const QString& name) {
        if (name != "tada.wav") return;
        tadaAt = now;
        pausing = true;
        // The pause runs the event loop, so a timer of 0 fires inside it and sees the states
        // before the reset.
        QTimer::singleShot(0, [&] { inPause = States(1, 2); });
    };
    Send(KeyFrame(1));
    EXPECT_EQ(States(1, 2), (std::vector<St>{R, E}));
    EXPECT_EQ(sounds, kChimes);

    Send(KeyFrame(2));
    pausing = false;
    EXPECT_EQ(sounds, (QStringList{"chimes.wav", "tada.wav"}));
    EXPECT_EQ(inPause, (std::vector<St>{R, R}));
    EXPECT_GE(now - tadaAt, 2000u);
    EXPECT_EQ(States(1, 2), (std::vector<St>{E, E}));
    // Keys 3 to 70 are expected and were not received, yet the cycle ended: only keys up to
    // keyCount are asked.
    EXPECT_EQ(States(3, 70), std::vector<St>(68, E)) << "untouched";

    // The last tick was taken after the pause: key 2 held on is still one press.
    Send(KeyFrame(2));
    EXPECT_EQ(StateOf(2), E);
    EXPECT_EQ(sounds.size(), 2);
}

TEST_F(Cycle, FramesAndClicksAreHandledDuringThePause)
{
    onSound = [&](const QString& name) {
        if (name != "tada.wav") return;
        pausing = true;
        QTimer::singleShot(0, [&] {
            // A frame dispatched meanwhile is evaluated inside the first one.
            frmRem->RecvKeyFrame(Hex(KeyFrame(1)));
            ClickOn(frmRem->ckAutoFocus);
        });
    };
    Send(KeyFrame(1));
    Send(KeyFrame(2));
    pausing = false;
    // The last chimes comes from the inner frame, which takes key 1 from received back to
    // expected. That leaves a key open, so no second pause starts inside the first.
    EXPECT_EQ(sounds, (QStringList{"chimes.wav", "tada.wav", "chimes.wav"}));
    EXPECT_TRUE(frmRem->ckAutoFocus->isChecked());
    EXPECT_EQ(States(1, 2), (std::vector<St>{E, E}));
}

TEST_F(Cycle, CheckTurnedOffDuringThePauseClearsEverything)
{
    onSound = [&](const QString& name) {
        if (name != "tada.wav") return;
        pausing = true;
        QTimer::singleShot(0, [&] { frmRem->ckJudge->setChecked(false); });
    };
    Send(KeyFrame(1));
    Send(KeyFrame(2));
    pausing = false;
    // Turning Check off clears the indicators, and the reset that follows the pause must then not
    // mark them expected again.
    EXPECT_EQ(States(1, 70), std::vector<St>(70, N));
}

TEST_F(KeyPanel, ThePauseLastsTwoSecondsOnTheRealClock)
{
    Open(2);
    CheckMode();
    // Key 2 is left neutral and does not hold the cycle up; only an expected key does.
    SetStateOf(1, E);
    QElapsedTimer t;
    t.start();
    Send(KeyFrame(1));
    EXPECT_GE(t.elapsed(), 1990);
    EXPECT_EQ(sounds, (QStringList{"tada.wav"}));
    EXPECT_EQ(StateOf(1), E);
}

// The receive thread is not held by the pause: frames go on arriving, and the port
// can be closed.
TEST_F(KeyPanel, FramesArrivingDuringThePauseAreEvaluatedInIt)
{
    Open(2);
    CheckMode();
    SetStateOf(1, E);
    SetStateOf(2, E);
    Send(KeyFrame(1));
    std::vector<St> atChimes;
    bool paused = false;
    onSound = [&](const QString& name) {
        if (name == "tada.wav") {
            paused = true;
            // Written from the hook, the frame arrives through the receive thread while the
            // evaluation of key 2 is still waiting.
            module->write(KeyFrame(1));
        }
        if (name == "chimes.wav" && paused) atChimes = States(1, 2);
    };
    Send(KeyFrame(2));
    PumpUntil([&] { return sounds.size() == 3; }, 5000);
    EXPECT_EQ(sounds, (QStringList{"chimes.wav", "tada.wav", "chimes.wav"}));
    EXPECT_EQ(atChimes, (std::vector<St>{E, R})) << "key 1 taken back before the reset";
    EXPECT_EQ(States(1, 2), (std::vector<St>{E, E}));
}

TEST_F(KeyPanel, ClosingThePortDuringThePauseDoesNotHang)
{
    Open(2);
    CheckMode();
    SetStateOf(1, E);
    bool closed = false;
    onSound = [&](const QString& name) {
        if (name != "tada.wav") return;
        // The button is clicked from the pause's event loop, while the evaluation of the frame is
        // still on the stack.
        QTimer::singleShot(0, [&] {
            frmMain->btnComOpen->click();
            closed = !comPort.PortOpen;
        });
    };
    Send(KeyFrame(1));
    EXPECT_TRUE(PumpUntil([&] { return closed; }, 5000));
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続");
    // The reset after the pause still runs with the port closed.
    EXPECT_EQ(StateOf(1), E);
}

// ---------------------------------------------------------------- keys not laid out

TEST_F(KeyPanel, AKeyBeyondTheLayoutChangesItsIndicatorWithoutTheFocus)
{
    Open(8);
    // Raises keyCount to 48 while the grid stays at 8, so keys 9 to 48 are accepted but have no
    // visible button.
    frmMain->mmW48->trigger();
    ASSERT_EQ(keyCount, 48);
    Key(2)->setFocus();
    Send(KeyFrame(20));
    EXPECT_EQ(StateOf(20), R);
    EXPECT_EQ(Focused(), Key(2));
    EXPECT_TRUE(Key(20)->isHidden());

    frmRem->ckAutoFocus->setChecked(true);
    // The next key is 9, not 1, because the wrap follows the keyCount of 48; the hidden button
    // does not take the focus, so it stays.
    Click(8);
    EXPECT_EQ(Sent(), SentKey(8, 0));
    EXPECT_EQ(Focused(), Key(2)) << "key 9 is not laid out";
}

} // namespace
