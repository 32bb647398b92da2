// The send panel as the pty module receives its frames: the MsgID, id and Parameter
// fields, refused input, the history, Enter, and the two label shortcuts.
#include "terminal_fixture.h"

#include <optional>

namespace {

// These are the bytes of both id fields as the form starts, so a Send with untouched ids carries
// kAll twice.
const QByteArray kAll = Bytes({0xFF, 0xFF, 0xFF, 0xFF});
const QByteArray kPeer = Bytes({0x83, 0x41, 0x00, 0x07});
const QByteArray kIds = Bytes({0x12, 0x34, 0x56, 0x78});

// Each test fills the form, clicks Send and compares the bytes at the module with a frame built by
// Frame. The last argument of Frame is the Seq: it is 0 for the first Send of a test and 1 for the
// second, even if the first was refused.
class Send : public TerminalTest {
protected:
    std::unique_ptr<PtyModule> module;

    void SetUp() override
    {
        module = std::make_unique<PtyModule>(1);
        Start();
        ASSERT_TRUE(comPort.PortOpen);
    }

    // Types the Parameter and the given fields (the others stay), presses Send and
    // returns what the module received.
    QByteArray SendWith(const QString& param, std::optional<QString> dst = {}, std::optional<QString> src = {},
                        std::optional<QString> msgId = {})
    {
        // An absent value leaves the field alone, whereas an empty string is a value and clears
        // it. Fields keep their text between calls, so a test that sends twice has to set again
        // what it changed.
        if (msgId) frmMain->edtMsgID->setText(*msgId);
        if (dst) frmMain->edtDstID->setText(*dst);
        if (src) frmMain->edtSrcID->setText(*src);
        // setEditText changes the edit line but not the item list, so a new history entry can come
        // only from the click.
        frmMain->cmbSend->setEditText(param);
        frmMain->btnSend->click();
        return module->readAll(ExpectNothing() ? 300 : 1000);
    }
    // Overridden where silence is the expected result, which shortens the time passed to readAll
    // from 1000 to 300.
    virtual bool ExpectNothing() const { return false; }

    QStringList History() const
    {
        QStringList items;
        for (int i = 0; i < frmMain->cmbSend->count(); ++i) items << frmMain->cmbSend->itemText(i);
        return items;
    }

    // A frame from a peer, so that the last sender is known.
    void PeerSends(const QByteArray& src = kPeer)
    {
        // The casts to uint8_t matter where char is signed: 0x83 would otherwise be widened to a
        // negative int and printed as FFFFFF83.
        const QString caption = QString::asprintf("%02X %02X %02X %02X ", uint8_t(src[0]), uint8_t(src[1]),
                                                  uint8_t(src[2]), uint8_t(src[3]));
        module->write(Frame(0x13, kAll, src, Bytes({0x83, 0x41, 0, 0, 5, 0xFA})));
        // The frame is received in the background, so the caller waits until pnlDstID shows the
        // sender. A second frame from the sender already shown cannot be told apart this way, so
        // successive calls should use different ids.
        ASSERT_TRUE(PumpUntil([&] { return frmMain->pnlDstID->Caption() == caption; }, 2000));
    }

    // The Tag of the label holds the mode: 1 reads the Parameter as hex groups, 0 takes it as
    // text.
    void SetHexMode(bool on) { frmMain->lblSendText->Tag = on ? 1 : 0; }
};

TEST_F(Send, TheFormsFieldsSendABareHeaderAndAddOneEmptyItem)
{
    EXPECT_EQ(SendWith(""),
              Bytes({0x0F, 0x5A, 0x0D, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(History(), QStringList{""});
    // The second frame differs from the first in its Seq alone, and the repeated empty text adds
    // no second history item.
    EXPECT_EQ(SendWith(""), Frame(0x00, kAll, kAll, {}, 1));
    EXPECT_EQ(History(), QStringList{""});
}

TEST_F(Send, TheParameterTextGoesOutAsItsBytes)
{
    const QByteArray got = SendWith("ABC");
    // The length byte counts the whole frame: 13 header bytes and 3 Parameter bytes give 0x10.
    EXPECT_EQ(got, Bytes({0x0F, 0x5A, 0x10, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x41,
                          0x42, 0x43}));
}

TEST_F(Send, JapaneseTextGoesOutInCodePage932)
{
    // Two characters become three bytes, so the length byte and the size limit depend on the
    // encoded text, not on the number of characters.
    EXPECT_EQ(SendWith(QStringLiteral("あA")),
              Frame(0x00, kAll, kAll, Bytes({0x82, 0xA0, 0x41})));
}

// ---------------------------------------------------------------- MsgID

struct MsgIdCase {
    const char* text;
    uint8_t msgId;
};

// googletest finds PrintTo through the namespace of its argument, so it must stay beside the
// struct. It makes a failed row readable by its text.
void PrintTo(const MsgIdCase& c, std::ostream* os)
{
    *os << "MsgID \"" << c.text << "\"";
}

class MsgId : public Send, public ::testing::WithParamInterface<MsgIdCase> {};

TEST_P(MsgId, IsTheLowByteOfTheHexNumberOrZero)
{
    EXPECT_EQ(SendWith("A", {}, {}, GetParam().text), Frame(GetParam().msgId, kAll, kAll, "A"));
    EXPECT_TRUE(presenter.exceptions.isEmpty());
    EXPECT_TRUE(presenter.boxes.empty());
}

// "17E" is 0x17E, of which the low byte 0x7E is sent. One character that is no hex digit, be it
// the x of "0x7E" or a trailing space, turns the whole field into 0 without a message.
INSTANTIATE_TEST_SUITE_P(Table, MsgId,
                         ::testing::Values(MsgIdCase{"7e", 0x7E}, MsgIdCase{"7E", 0x7E}, MsgIdCase{"17E", 0x7E},
                                           MsgIdCase{"0x7E", 0x00}, MsgIdCase{"", 0x00}, MsgIdCase{"7E ", 0x00},
                                           MsgIdCase{"zz", 0x00}, MsgIdCase{"13", 0x13}));

// ---------------------------------------------------------------- id fields

struct IdCase {
    const char* text;
    QByteArray bytes;
};

void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << "id \"" << c.text << "\"";
}

class IdField : public Send, public ::testing::WithParamInterface<IdCase> {};

TEST_P(IdField, ParsesIntoItsFirstFourBytes)
{
    const IdCase& c = GetParam();
    EXPECT_EQ(SendWith("", c.text), Frame(0x00, c.bytes, kAll, {})) << c.text;
    // DstID still holds the text of the first Send and is put back to FF, so that this frame tests
    // SrcID alone. It is the second Send, hence Seq 1.
    EXPECT_EQ(SendWith("", "FF FF FF FF", c.text), Frame(0x00, kAll, c.bytes, {}, 1)) << c.text;
}

// Spaces before a group are skipped and two digits make a byte, so "3456" counts as two groups.
// Whatever follows the fourth group is ignored, be it a fifth group, a lone digit or a space.
INSTANTIATE_TEST_SUITE_P(Table, IdField,
                         ::testing::Values(IdCase{"12345678", kIds}, IdCase{"12 34 56 78", kIds},
                                           IdCase{"12 34 56 78 9A", kIds}, IdCase{"  12   3456 78", kIds},
                                           IdCase{"12 34 56 78 9", kIds}, IdCase{"ab cd EF 0f", Bytes({0xAB, 0xCD, 0xEF, 0x0F})},
                                           IdCase{"12 34 56 78 ", kIds}));

TEST_F(Send, TheLastSendersCaptionParsesBackIntoItsBytes)
{
    PeerSends();
    ASSERT_EQ(frmMain->pnlDstID->Caption(), "83 41 00 07 ");
    // The double click copies the caption of pnlDstID, trailing space included, so the answer goes
    // to the last sender.
    DoubleClickOn(frmMain->lblSendDstID);
    EXPECT_EQ(frmMain->edtDstID->text(), "83 41 00 07 ");
    EXPECT_EQ(SendWith("A"), Frame(0x00, kPeer, kAll, "A"));
}

// ---------------------------------------------------------------- rejected input

QString HexGroups(int n)
{
    QString s;
    // Every group ends in a space, so texts made here can be joined. The values keep two digits up
    // to n = 256.
    for (int i = 0; i < n; ++i) s += QString::asprintf("%02X ", i);
    return s;
}

// These texts must match the program's messages character for character.
const QString kShortDst = QStringLiteral("DstID needs four two-digit hex groups, for example FF FF FF FF.");
const QString kShortSrc = QStringLiteral("SrcID needs four two-digit hex groups, for example FF FF FF FF.");

enum Answer { ExceptionBox, WarningBox };

struct RejectCase {
    const char* dst;
    const char* src;
    QString param;
    bool hex;
    Answer answer; // a group that does not convert, or input that does not fit
    QString message;
};

// The Parameter is cut after 20 characters, so the rows with 83 characters or 84 groups do not
// flood the test output.
void PrintTo(const RejectCase& c, std::ostream* os)
{
    *os << "DstID \"" << c.dst << "\", SrcID \"" << c.src << "\", Parameter \""
        << c.param.left(20).toStdString() << (c.param.size() > 20 ? "...\"" : "\"") << (c.hex ? " (hex)" : "");
}

class Rejected : public Send, public ::testing::WithParamInterface<RejectCase> {
    bool ExpectNothing() const override { return true; }
};

TEST_P(Rejected, TellsTheUserAndWritesNothing)
{
    const RejectCase& c = GetParam();
    SetHexMode(c.hex);
    EXPECT_TRUE(SendWith(c.param, c.dst, c.src).isEmpty());
    if (c.answer == ExceptionBox) {
        EXPECT_EQ(presenter.exceptions, QStringList{c.message});
        EXPECT_TRUE(presenter.boxes.empty());
    } else {
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, c.message);
        EXPECT_EQ(presenter.boxes[0].caption, "Send");
        EXPECT_TRUE(presenter.exceptions.isEmpty());
    }
    // A refused text must not enter the history, so the check comes before the valid Send below,
    // which adds an item.
    EXPECT_TRUE(History().isEmpty());
    // The rejected Send has used up a Seq.
    SetHexMode(false);
    // Both ids are written again because the fields still hold the rejected text. Hex mode had to
    // be switched off first, since a lone "A" would be ignored there as half a group.
    EXPECT_EQ(SendWith("A", "FF FF FF FF", "FF FF FF FF"), Frame(0x00, kAll, kAll, "A", 1));
}

// The quoted text is the two-character group with the 0x that the program puts in front of it for
// the conversion.
QString NotAnInteger(const QString& text)
{
    return "'" + text + QStringLiteral("' は整数ではありません");
}

// After spaces are skipped, the next two characters form a group whatever they are: "1 2 3 4"
// fails at "1 ", "12h" fails at "h " and a tab is not skipped. A lone last digit is dropped
// instead, so "12 34 56 7" has three groups and gets the warning. Text is limited to 82 bytes and
// hex to 83; 42 Japanese characters already take 84.
INSTANTIATE_TEST_SUITE_P(
    Table, Rejected,
    ::testing::Values(
        RejectCase{"1 2 3 4", "FF FF FF FF", "", false, ExceptionBox, NotAnInteger("0x1 ")},
        RejectCase{"FF FF FF FF", "12\t34 56 78", "", false, ExceptionBox, NotAnInteger("0x\t3")},
        RejectCase{"12h 34h 56h 78h", "FF FF FF FF", "", false, ExceptionBox, NotAnInteger("0xh ")},
        RejectCase{"FF FF FF FF", "FF FF FF FF", "41 4G", true, ExceptionBox, NotAnInteger("0x4G")},
        RejectCase{"FF FF FF FF", "FF FF FF FF", "41h 42h", true, ExceptionBox, NotAnInteger("0xh ")},
        RejectCase{"FF FF FF -1", "FF FF FF FF", "", false, ExceptionBox, NotAnInteger("0x-1")},
        RejectCase{"FF FF FF FF", "FF FF FF +1", "", false, ExceptionBox, NotAnInteger("0x+1")},
        RejectCase{"FF FF FF あ", "FF FF FF FF", "", false, ExceptionBox, NotAnInteger("0xあ")},
        RejectCase{"", "FF FF FF FF", "", false, WarningBox, kShortDst},
        RejectCase{"12 34 56", "FF FF FF FF", "", false, WarningBox, kShortDst},
        RejectCase{"12 34 56 7", "FF FF FF FF", "", false, WarningBox, kShortDst},
        RejectCase{"FF FF FF FF", "   ", "", false, WarningBox, kShortSrc},
        RejectCase{"FF FF FF FF", "FF FF FF FF", QString(83, 'x'), false, WarningBox,
                   QStringLiteral("The Parameter holds 83 bytes of text; at most 82 bytes can be sent.")},
        RejectCase{"FF FF FF FF", "FF FF FF FF", QString(42, QChar(0x3042)), false, WarningBox,
                   QStringLiteral("The Parameter holds 84 bytes of text; at most 82 bytes can be sent.")},
        RejectCase{"FF FF FF FF", "FF FF FF FF", HexGroups(84), true, WarningBox,
                   QStringLiteral("The Parameter holds 84 bytes; at most 83 bytes can be sent.")}));

TEST_F(Send, AParameterAtTheBuffersSizeIsSentWhole)
{
    const QByteArray text82(82, 'x');
    QByteArray got = SendWith(QString::fromLatin1(text82));
    EXPECT_EQ(got, Frame(0x00, kAll, kAll, text82));
    // 13 header bytes plus 82 give 95; the 83 bytes of hex mode below give 96.
    EXPECT_EQ(uint8_t(got[2]), 95);

    SetHexMode(true);
    QByteArray bytes83;
    for (int i = 0; i < 83; ++i) bytes83.append(char(i));
    got = SendWith(HexGroups(83));
    EXPECT_EQ(got, Frame(0x00, kAll, kAll, bytes83, 1));
    EXPECT_EQ(uint8_t(got[2]), 96);
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(Send, AnIdOfManyGroupsUsesItsFirstFour)
{
    // The field holds 204 groups, and the 200 surplus ones are neither an error nor part of the
    // frame.
    EXPECT_EQ(SendWith("", "12 34 56 78 " + HexGroups(200)),
              Frame(0x00, kIds, kAll, {}));
}

TEST_F(Send, HexModeParsesTheParameterAndIgnoresALoneLastCharacter)
{
    SetHexMode(true);
    // The groups are 41, 42 and 43, the bytes of "ABC"; the single 7 makes no group and is left
    // out without a message.
    EXPECT_EQ(SendWith("41 4243 7"), Frame(0x00, kAll, kAll, "ABC"));
    EXPECT_EQ(SendWith(""), Frame(0x00, kAll, kAll, {}, 1));
}

TEST_F(Send, ALongUserFrameIsWrittenButNotTakenByTheOwnReceiver)
{
    // The module echoes it back: 13 + 60 bytes is past what the receiver takes as a frame.
    const QByteArray text(60, 'q');
    const QByteArray got = SendWith(QString::fromLatin1(text));
    ASSERT_EQ(got, Frame(0x00, kAll, kAll, text));
    // The flag is cleared so that the check below speaks for this frame alone. Its length byte is
    // 73, one above the longest frame the receiver accepts.
    frameReceived = false;
    module->write(got);
    Pump(300);
    EXPECT_FALSE(frameReceived);
}

// ---------------------------------------------------------------- history and Enter

TEST_F(Send, TheHistoryKeepsEachTextOnceInTheOrderOfFirstSending)
{
    // Texts are compared with regard to case, so "abc" and "ABC" are two items. Sending a known
    // text again neither moves nor repeats its item.
    for (const char* t : {"abc", "ABC", "abc", "x y", "ABC"}) SendWith(t);
    EXPECT_EQ(History(), (QStringList{"abc", "ABC", "x y"}));
    EXPECT_EQ(frmMain->cmbSend->currentText(), "ABC");
}

TEST_F(Send, TheHistoryGrowsAlsoOnAClosedPort)
{
    CloseComPort();
    frmMain->cmbSend->setEditText("abc");
    frmMain->btnSend->click();
    // The text is recorded although no byte is written, so the history does not prove that a frame
    // went out.
    EXPECT_EQ(History(), QStringList{"abc"});
    EXPECT_TRUE(module->readAll(300).isEmpty());
}

TEST_F(Send, EnterMovesTheFocusToSendAndSendsNothing)
{
    frmMain->show();
    frmMain->cmbSend->setFocus();
    frmMain->cmbSend->setEditText("abc");
    QLineEdit* edit = frmMain->cmbSend->lineEdit();
    // An ordinary key comes first to show that typing leaves the focus alone and that Enter is
    // what moves it.
    TypeKey(edit, Qt::Key_D, "d");
    EXPECT_EQ(frmMain->cmbSend->currentText(), "abcd");
    EXPECT_NE(frmMain->focusWidget(), frmMain->btnSend);
    TypeKey(edit, Qt::Key_Return, "\r");
    EXPECT_EQ(frmMain->focusWidget(), frmMain->btnSend);
    EXPECT_TRUE(module->readAll(300).isEmpty());
    EXPECT_TRUE(History().isEmpty());
    EXPECT_EQ(frmMain->cmbSend->currentText(), "abcd");
}

// ---------------------------------------------------------------- label shortcuts

TEST_F(Send, DoubleClickOnDstIDBeforeAnyFrameEmptiesTheFieldAndSendIsRefused)
{
    // No frame has arrived, so the caption copied from pnlDstID is empty and replaces the FF
    // groups. Send then finds no group at all and warns.
    DoubleClickOn(frmMain->lblSendDstID);
    EXPECT_EQ(frmMain->edtDstID->text(), "");
    frmMain->btnSend->click();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, kShortDst);
    EXPECT_TRUE(module->readAll(300).isEmpty());
}

TEST_F(Send, FollowModeTakesEachNewSenderIntoSrcID)
{
    frmMain->edtSrcID->setText("01 02 03 04");
    // A click on the label switches the mode: Tag 1 and red while it is on, Tag 0 and the normal
    // colour once it is off. Before the first frame there is no sender to copy, so the typed id
    // stays.
    ClickOn(frmMain->lblSendSrcID);
    EXPECT_EQ(frmMain->lblSendSrcID->Tag, 1);
    EXPECT_EQ(plat::FontColor(frmMain->lblSendSrcID), plat::clRed());
    EXPECT_EQ(frmMain->edtSrcID->text(), "01 02 03 04") << "no sender yet";

    PeerSends();
    EXPECT_EQ(frmMain->edtSrcID->text(), "83 41 00 07 ");
    EXPECT_EQ(SendWith(""), Frame(0x00, kAll, kPeer, {}));
    PeerSends(kIds);
    EXPECT_EQ(frmMain->edtSrcID->text(), "12 34 56 78 ");

    frmMain->edtSrcID->setText("typed");
    ClickOn(frmMain->lblSendSrcID);
    EXPECT_EQ(frmMain->lblSendSrcID->Tag, 0);
    EXPECT_EQ(plat::FontColor(frmMain->lblSendSrcID), plat::clWindowText());
    // Switching the mode off sets FF FF FF FF; it restores neither the id from before the mode nor
    // the text typed meanwhile.
    EXPECT_EQ(frmMain->edtSrcID->text(), "FF FF FF FF");

    PeerSends(kPeer);
    EXPECT_EQ(frmMain->edtSrcID->text(), "FF FF FF FF") << "mode off: SrcID stays";
}

TEST_F(Send, FollowModeSwitchedOnAfterAFrameTakesTheLastSender)
{
    PeerSends();
    // Here a sender is already known, so the click copies it at once without waiting for another
    // frame.
    ClickOn(frmMain->lblSendSrcID);
    EXPECT_EQ(frmMain->edtSrcID->text(), "83 41 00 07 ");
}

} // namespace
