// The survey panel: key frames from the module counted per transmitter during a
// timed run, the run's length on the main window's clock, closing, and the grid.
#include "terminal_fixture.h"

#include "sound.h"

#include <QElapsedTimer>
#include <QScreen>

namespace {

// The first two bytes decide whether the survey looks at a frame, and the status bar shows them as
// "83h 41h". The last two can hold anything.
const QByteArray kMaker = Bytes({0x83, 0x41, 0x00, 0x00});

// The number goes into the last two bytes, high byte first: Sender(1) is A0 00 00 01 and
// Sender(101) ends in 00 65. Numbers up to 65535 stay distinct.
QByteArray Sender(int n)
{
    return Bytes({0xA0, 0x00, (n >> 8) & 0xFF, n & 0xFF});
}

// The device id text of a sender as the grid shows it.
QString SenderText(int n)
{
    // Hex puts a blank before each byte, so the first character is dropped to match the grid cell:
    // " A0h 00h 00h 01h" becomes "A0h 00h 00h 01h".
    return Hex(Sender(n)).mid(1);
}

QByteArray KeyFrame(int sender, int keyNo, const QByteArray& maker = kMaker)
{
    // The key is followed by its complement. ~ works on an int, so the mask is needed to get one
    // byte: key 0x02 gives 0xFD.
    return Frame(0x13, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Sender(sender),
                 maker + Bytes({keyNo, ~keyNo & 0xFF}));
}

// Frames written to the module come in through the open port, appear as lines in the main window's
// monitor and reach the survey panel from there. The tests read the result from the panel's own
// controls, so every frame has to pass that whole path before a check means anything.
class Survey : public TerminalTest {
protected:
    std::unique_ptr<PtyModule> module;
    // Sound names in the order played. The recorder in SetUp appends here, so an empty list proves
    // that a run ended without its chime.
    QStringList sounds;

    void SetUp() override
    {
        plat::SetSoundRecorder([this](const QString& name) { sounds << name; });
        // The module has to exist before Start, because the port is expected to be open as soon as
        // Start returns.
        module = std::make_unique<PtyModule>(1);
        Start();
        ASSERT_TRUE(comPort.PortOpen);
        frmMain->mmSurvey->trigger();
        ASSERT_TRUE(frmSurvey->isVisible());
        ASSERT_EQ(frmSurvey->Tag, 1);
    }
    void TearDown() override
    {
        // The terminal stops while the recorder is still in place. The recorder captures this
        // fixture, so it is removed before the fixture goes away.
        Stop();
        plat::SetSoundRecorder({});
        EXPECT_TRUE(presenter.exceptions.isEmpty()) << presenter.exceptions.join("; ").toStdString();
    }

    // Call it only while no run is going: the button toggles, so a click during a run ends that
    // run and the assertion fails. The seconds are entered before the click because the click
    // reads them. A failed ASSERT leaves only this helper; the test itself goes on.
    void StartRun(const QString& seconds = "60")
    {
        frmSurvey->edtTout->setText(seconds);
        frmSurvey->btnStart->click();
        ASSERT_TRUE(frmSurvey->btnStart->isChecked());
    }
    // Sends frames through the module and waits until the monitor has shown them all:
    // the survey has seen each line by then.
    void Send(const QByteArray& frames, int count = 1)
    {
        // Read before the write, so that lines arriving at once are not taken for old ones. count
        // has to equal the number of frames passed: with a smaller one the wait ends while frames
        // are still on their way, with a larger one it times out.
        const int before = frmMain->memoRecv->LineCount();
        ASSERT_TRUE(module->write(frames));
        ASSERT_TRUE(WaitLines(before + count, 5000));
    }
    // Device id and key text of a grid row.
    QStringList Row(int r) const { return {frmSurvey->sGrid->Cell(1, r), frmSurvey->sGrid->Cell(2, r)}; }
    // Captions for keys 1 to 4. They are empty until the first sender of a run is counted; from
    // then on keys without senders show "0".
    QStringList Counts() const
    {
        return {frmSurvey->pnlKct1->Caption(), frmSurvey->pnlKct2->Caption(), frmSurvey->pnlKct3->Caption(),
                frmSurvey->pnlKct4->Caption()};
    }
    // Stays empty until a frame with the expected maker code arrives in a run, even if its key is
    // not counted.
    QString Maker() const { return frmSurvey->sBar->PanelText(1); }
    // Checks the text as well as the button state, since the text reads "Busy" during a run and
    // has to change back with it.
    bool Idle() const { return !frmSurvey->btnStart->isChecked() && frmSurvey->btnStart->text() == "Start"; }
};

TEST_F(Survey, ANewSenderGetsARowAndIsCountedUnderItsKey)
{
    StartRun();
    EXPECT_EQ(frmSurvey->btnStart->text(), "Busy");
    Send(KeyFrame(1, 0x02));
    EXPECT_EQ(frmSurvey->sGrid->Cell(0, 1), "  1");
    EXPECT_EQ(Row(1), (QStringList{"A0h 00h 00h 01h", "02"}));
    EXPECT_EQ(Row(2), (QStringList{"", ""}));
    // The first counted frame fills all four captions, so the other keys go from "" to "0".
    EXPECT_EQ(Counts(), (QStringList{"0", "1", "0", "0"}));
    EXPECT_EQ(Maker(), "83h 41h");
    EXPECT_EQ(frmSurvey->sBar->PanelText(0), "");
}

// Two frames from one sender, and what the panel shows after both. keyChange is the state of the
// ckKeyChange box.
struct SecondKeyCase {
    int first, second;
    bool keyChange;
    QStringList counts;
    QString keyText;
};

// GoogleTest finds this overload by the argument's type and prints a failing case as "2 then 3
// with Key Change" instead of raw bytes.
void PrintTo(const SecondKeyCase& c, std::ostream* os)
{
    *os << c.first << " then " << c.second << (c.keyChange ? " with" : " without") << " Key Change";
}

class SecondKey : public Survey, public ::testing::WithParamInterface<SecondKeyCase> {};

TEST_P(SecondKey, ASenderIsCountedOnceUnderItsFirstOrLatestKey)
{
    const SecondKeyCase c = GetParam();
    StartRun();
    // Set after the start on purpose of the order shown: the box is read as frames arrive, so it
    // takes effect in a run already going.
    frmSurvey->ckKeyChange->setChecked(c.keyChange);
    Send(KeyFrame(7, c.first));
    Send(KeyFrame(7, c.second));
    EXPECT_EQ(Row(1), (QStringList{SenderText(7), c.keyText}));
    EXPECT_EQ(Row(2), (QStringList{"", ""}));
    EXPECT_EQ(Counts(), c.counts);
}

// With Key Change a sender moves from its old key to the new one: 2 then 3 gives 0 0 1 0, not 0 1
// 1 0. Without it the first key stays. Repeating a key never counts twice, and a move to a lower
// key, 4 then 1, works the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, SecondKey,
    ::testing::Values(SecondKeyCase{2, 3, false, {"0", "1", "0", "0"}, "02"},
                      SecondKeyCase{2, 3, true, {"0", "0", "1", "0"}, "03"},
                      SecondKeyCase{2, 2, false, {"0", "1", "0", "0"}, "02"},
                      SecondKeyCase{2, 2, true, {"0", "1", "0", "0"}, "02"},
                      SecondKeyCase{4, 1, true, {"1", "0", "0", "0"}, "01"}));

TEST_F(Survey, SendersKeepTheirRowsAndTheCountsAddUp)
{
    StartRun();
    frmSurvey->ckKeyChange->setChecked(true);
    // Sender 2 is first counted under key 1 and then moves to key 3. That leaves senders 1 and 4
    // on key 1, sender 2 on key 3 and sender 3 on key 4: 2 0 1 1, which adds up to the four
    // senders.
    Send(KeyFrame(1, 1) + KeyFrame(2, 1) + KeyFrame(3, 4) + KeyFrame(2, 3) + KeyFrame(4, 1), 5);
    EXPECT_EQ(Row(1), (QStringList{SenderText(1), "01"}));
    EXPECT_EQ(Row(2), (QStringList{SenderText(2), "03"}));
    EXPECT_EQ(Row(3), (QStringList{SenderText(3), "04"}));
    EXPECT_EQ(Row(4), (QStringList{SenderText(4), "01"}));
    EXPECT_EQ(Counts(), (QStringList{"2", "0", "1", "1"}));
}

TEST_F(Survey, KeysOutside1To4OnlyShowTheMakerCode)
{
    // Both neighbours of the valid range, 0 and 5, and values further out up to the largest byte.
    for (int key : {0x00, 0x05, 0x0A, 0x10, 0xCC, 0xFF}) {
        SCOPED_TRACE(key);
        StartRun();
        Send(KeyFrame(1, key));
        EXPECT_EQ(Maker(), "83h 41h");
        EXPECT_EQ(Row(1), (QStringList{"", ""}));
        // No sender was counted, so the captions are still empty rather than "0".
        EXPECT_EQ(Counts(), (QStringList{"", "", "", ""}));
        // Without this click the next StartRun would end the run instead of starting one.
        frmSurvey->btnStart->click(); // ends this run
    }
}

TEST_F(Survey, AKeyOutside1To4LeavesTheCountsOfTheRunAlone)
{
    StartRun();
    Send(KeyFrame(1, 3));
    // Sender 2 is new and would take row 2 if its key counted. Sender 1 already has a row, which
    // has to keep key 3.
    Send(KeyFrame(2, 0xCC) + KeyFrame(1, 0xFF), 2);
    EXPECT_EQ(Row(1), (QStringList{SenderText(1), "03"}));
    EXPECT_EQ(Row(2), (QStringList{"", ""}));
    EXPECT_EQ(Counts(), (QStringList{"0", "0", "1", "0"}));
}

TEST_F(Survey, AnotherMakerCodeIsIgnoredEntirely)
{
    StartRun();
    // Three near misses with a valid key: the second byte differs, the first byte differs, and the
    // right bytes in the wrong order.
    Send(KeyFrame(1, 2, Bytes({0x83, 0x42, 0x00, 0x00})) + KeyFrame(2, 2, Bytes({0x84, 0x41, 0x00, 0x00})) +
             KeyFrame(3, 2, Bytes({0x41, 0x83, 0x00, 0x00})),
         3);
    EXPECT_EQ(Maker(), "");
    EXPECT_EQ(Row(1), (QStringList{"", ""}));
    EXPECT_EQ(Counts(), (QStringList{"", "", "", ""}));
    // Only the first two bytes of the MakerCode are looked at.
    Send(KeyFrame(4, 2, Bytes({0x83, 0x41, 0x12, 0x34})));
    EXPECT_EQ(Row(1), (QStringList{SenderText(4), "02"}));
}

TEST_F(Survey, ALineShorterThanAKeyFrameIsIgnored)
{
    StartRun();
    // 18 bytes: KeyNo present, its complement missing.
    const QByteArray shortFrame = KeyFrame(1, 2).left(18);
    // The length byte is rewritten to 18 to match the shortened frame. It then comes in as a
    // complete frame and gives the monitor line that Send waits for.
    Send(Bytes({0x0F, 0x5A, 18}) + shortFrame.mid(3));
    EXPECT_EQ(Maker(), "");
    EXPECT_EQ(Row(1), (QStringList{"", ""}));

    const QString line = Hex(KeyFrame(2, 2));
    // 19 bytes at four characters each, a blank, two digits and "h", make 76.
    ASSERT_EQ(line.size(), 76);
    // Handed straight to the panel to test the exact limit: 75 characters are refused, 76 are
    // taken.
    frmSurvey->RecvSurveyFrame(line.left(75));
    EXPECT_EQ(Row(1), (QStringList{"", ""}));
    EXPECT_EQ(Maker(), "");
    frmSurvey->RecvSurveyFrame(line);
    EXPECT_EQ(Row(1), (QStringList{SenderText(2), "02"}));
}

TEST_F(Survey, AKeyFrameWithALongerParameterStillCounts)
{
    StartRun();
    // 0xFB is the complement of key 4. The two bytes after it must not keep the frame from
    // counting.
    Send(Frame(0x13, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), Sender(9), kMaker + Bytes({0x04, 0xFB, 0x55, 0x66})));
    EXPECT_EQ(Row(1), (QStringList{SenderText(9), "04"}));
    EXPECT_EQ(Counts(), (QStringList{"0", "0", "0", "1"}));
}

TEST_F(Survey, The101stSenderIsNeitherStoredNorCounted)
{
    StartRun();
    frmSurvey->ckKeyChange->setChecked(true);
    QByteArray burst;
    // The keys go round 1, 2, 3, 4, so 100 senders give 25 for each key. Sender 100 gets 1 + 99 %
    // 4 = 4.
    for (int i = 1; i <= 100; ++i) burst += KeyFrame(i, 1 + (i - 1) % 4);
    Send(burst, 100);
    EXPECT_EQ(Counts(), (QStringList{"25", "25", "25", "25"}));
    EXPECT_EQ(Row(100), (QStringList{SenderText(100), "04"}));
    EXPECT_EQ(frmSurvey->sGrid->Cell(0, 100), "100");

    Send(KeyFrame(101, 1));
    // Sender 101 sent key 1, so counting it would have shown 26 in the first place.
    EXPECT_EQ(Counts(), (QStringList{"25", "25", "25", "25"}));
    // The header row and 100 sender rows; the grid does not grow.
    EXPECT_EQ(frmSurvey->sGrid->RowCount(), 101);
    for (int r = 1; r <= 100; ++r) ASSERT_NE(Row(r)[0], SenderText(101));

    // A sender already in the full grid still changes its key.
    Send(KeyFrame(50, 1));
    // Sender 50 was counted under key 1 + 49 % 4 = 2. Its move to key 1 takes one from the second
    // count and adds it to the first, 26 and 24, so the total remains 100.
    EXPECT_EQ(Row(50), (QStringList{SenderText(50), "01"}));
    EXPECT_EQ(Counts(), (QStringList{"26", "24", "25", "25"}));
}

TEST_F(Survey, FramesOutsideARunAreIgnored)
{
    // The panel is already shown here, so being visible is not enough for a frame to count; a run
    // has to be going.
    Send(KeyFrame(1, 2));
    EXPECT_EQ(Row(1), (QStringList{"", ""}));
    EXPECT_EQ(Maker(), "");

    StartRun();
    Send(KeyFrame(1, 2));
    frmSurvey->btnStart->click();
    ASSERT_TRUE(Idle());
    Send(KeyFrame(2, 3));
    EXPECT_EQ(Row(2), (QStringList{"", ""}));
    // Ending the run keeps its results, and the later frame changes neither the grid nor the
    // counts.
    EXPECT_EQ(Counts(), (QStringList{"0", "1", "0", "0"}));
}

TEST_F(Survey, TheKeyPanelTakesKeyFramesFirst)
{
    StartRun();
    // Set by hand, without opening frmRem: the tag alone decides that the key frame goes there and
    // not to the survey.
    frmRem->Tag = 1;
    Send(KeyFrame(1, 2));
    EXPECT_EQ(Row(1), (QStringList{"", ""}));
    EXPECT_EQ(Maker(), "");
    frmRem->Tag = 0;
    // The first frame was not kept for later. The sender appears only once it sends again.
    Send(KeyFrame(1, 2));
    EXPECT_EQ(Row(1), (QStringList{SenderText(1), "02"}));
}

TEST_F(Survey, OtherMessagesAreNotCounted)
{
    StartRun();
    QByteArray notKey = KeyFrame(1, 2);
    // Only this byte changes. Sender, maker code and key are still those of a frame that would
    // count, so the refusal has to come from the message type.
    notKey[3] = char(0x17);
    Send(notKey);
    EXPECT_EQ(Row(1), (QStringList{"", ""}));
    EXPECT_EQ(Maker(), "");
}

TEST_F(Survey, StartClearsTheGridTheCountsTheStatusBarAndTheMonitor)
{
    StartRun();
    Send(KeyFrame(1, 2) + KeyFrame(2, 3), 2);
    // Key frames leave panel 0 empty, so a text is put there to make the clearing visible.
    frmSurvey->sBar->SetPanelText(0, "x");
    ASSERT_EQ(frmMain->memoRecv->LineCount(), 2);
    frmSurvey->btnStart->click(); // ends the run; the counts stay
    EXPECT_EQ(Counts(), (QStringList{"0", "1", "1", "0"}));
    EXPECT_EQ(Row(2), (QStringList{SenderText(2), "03"}));

    StartRun();
    EXPECT_EQ(Row(1), (QStringList{"", ""}));
    EXPECT_EQ(Row(2), (QStringList{"", ""}));
    // The clearing spares the row numbers in column 0.
    EXPECT_EQ(frmSurvey->sGrid->Cell(0, 1), "  1");
    EXPECT_EQ(Counts(), (QStringList{"", "", "", ""}));
    EXPECT_EQ(frmSurvey->sBar->PanelText(0), "");
    EXPECT_EQ(Maker(), "");
    EXPECT_EQ(frmMain->memoRecv->LineCount(), 0);
    EXPECT_EQ(frmSurvey->prgBar->value(), 0);
    EXPECT_TRUE(frmSurvey->prgBar->isVisible());
}

TEST_F(Survey, AClickDuringARunEndsItAtOnceAndKeepsTheCounts)
{
    StartRun("1");
    Send(KeyFrame(1, 4));
    frmSurvey->btnStart->click();
    EXPECT_TRUE(Idle());
    // Ending by a click hides the bar, unlike a run that ends on the clock, which leaves it
    // showing.
    EXPECT_FALSE(frmSurvey->prgBar->isVisible());
    EXPECT_EQ(Counts(), (QStringList{"0", "0", "0", "1"}));
    EXPECT_EQ(Row(1), (QStringList{SenderText(1), "04"}));
    // A one-second run would be over after three half-second ticks, about 1.5 s at most. Waiting
    // longer than that shows that the ended run does not chime afterwards.
    Pump(1700);
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(Idle());
}

// The text typed as the run's length, in UTF-8, and the bar's maximum expected from it, two steps
// a second.
struct SecondsCase {
    const char* text;
    int maximum;
};

void PrintTo(const SecondsCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class Seconds : public Survey, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(Seconds, TheBarCountsHalfSecondsAndOddInputGivesTenSeconds)
{
    StartRun(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(frmSurvey->prgBar->minimum(), 0);
    EXPECT_EQ(frmSurvey->prgBar->maximum(), GetParam().maximum);
    EXPECT_EQ(frmSurvey->prgBar->value(), 0);
}

// Leading blanks and the hex prefixes 0x and $ are accepted: "0x10" is 16 seconds, 32 steps.
// 1073741823 is the largest length whose double still fits an int. One more, a negative number, a
// trailing blank, full-width digits or no number at all gives ten seconds, 20 steps.
INSTANTIATE_TEST_SUITE_P(Table, Seconds,
                         ::testing::Values(SecondsCase{"10", 20}, SecondsCase{"3", 6}, SecondsCase{"0", 0},
                                           SecondsCase{"  7", 14}, SecondsCase{"0x10", 32}, SecondsCase{"$A", 20},
                                           SecondsCase{"1073741823", 2147483646}, SecondsCase{"", 20},
                                           SecondsCase{"abc", 20}, SecondsCase{"5 ", 20}, SecondsCase{"１０", 20},
                                           SecondsCase{"-1", 20}, SecondsCase{"1073741824", 20},
                                           SecondsCase{"99999999999", 20}, SecondsCase{"$FFFFFFFF", 20}));

TEST_F(Survey, TheRunEndsOnTheClockTickAfterTheBarIsFull)
{
    // With the timer running, extra ticks could come in between the checks and upset the count.
    frmMain->tmClock->stop(); // the test ticks the clock itself
    StartRun("2");
    // Two seconds give a maximum of 4. Ticks 1 to 4 fill the bar while the run goes on, and the
    // fifth finds it full and ends the run.
    for (int tick = 1; tick <= 4; ++tick) {
        frmMain->tmClockTimer(frmMain);
        EXPECT_EQ(frmSurvey->prgBar->value(), tick);
        EXPECT_TRUE(frmSurvey->btnStart->isChecked());
    }
    EXPECT_TRUE(sounds.isEmpty());
    frmMain->tmClockTimer(frmMain);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(sounds, QStringList{"chimes.wav"});
    // The full bar stays on the form after a run that ended by itself.
    EXPECT_TRUE(frmSurvey->prgBar->isVisible());
    EXPECT_EQ(frmSurvey->prgBar->value(), 4);

    // Once ended, the clock leaves the panel alone and frames are ignored.
    frmMain->tmClockTimer(frmMain);
    EXPECT_EQ(sounds.size(), 1);
    Send(KeyFrame(1, 1));
    EXPECT_EQ(Row(1), (QStringList{"", ""}));
}

TEST_F(Survey, ARunOfOneSecondEndsOnTheRunningClockWithAChime)
{
    QElapsedTimer t;
    t.start();
    StartRun("1");
    ASSERT_TRUE(PumpUntil([] { return !frmSurvey->btnStart->isChecked(); }, 5000));
    const qint64 ms = t.elapsed();
    // The run takes three ticks of a clock that was already going, so the first can come at once
    // and the total lies between about 1 and 1.5 s. The limits leave room for timer jitter and a
    // slow machine.
    EXPECT_GE(ms, 900);
    EXPECT_LE(ms, 3000);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(sounds, QStringList{"chimes.wav"});
    EXPECT_EQ(frmSurvey->prgBar->value(), 2);
}

TEST_F(Survey, ARunOfZeroSecondsEndsOnTheFirstTick)
{
    QElapsedTimer t;
    t.start();
    StartRun("0");
    // The maximum is 0, so the bar counts as full at the very first tick.
    ASSERT_TRUE(PumpUntil([] { return !frmSurvey->btnStart->isChecked(); }, 3000));
    EXPECT_LE(t.elapsed(), 2000);
    EXPECT_EQ(sounds, QStringList{"chimes.wav"});
}

TEST_F(Survey, ClosingDuringARunEndsItWithoutAChime)
{
    StartRun("1");
    Send(KeyFrame(1, 2));
    frmSurvey->btnClose->click();
    EXPECT_FALSE(frmSurvey->isVisible());
    EXPECT_EQ(frmSurvey->Tag, 0);
    EXPECT_TRUE(Idle());
    // With the form hidden, isVisible() is false for every child. isVisibleTo tells whether the
    // bar itself was hidden and would stay so when the form is shown again.
    EXPECT_FALSE(frmSurvey->prgBar->isVisibleTo(frmSurvey));
    Pump(1700);
    EXPECT_TRUE(sounds.isEmpty());

    // Hidden, the panel gets no frames.
    frmSurvey->btnStart->setChecked(true);
    Send(KeyFrame(2, 2));
    frmSurvey->btnStart->setChecked(false);
    EXPECT_EQ(Row(2), (QStringList{"", ""}));

    // Shown again: an empty grid, "Start", and the last run's counts.
    frmMain->mmSurvey->trigger();
    EXPECT_EQ(frmSurvey->Tag, 1);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(frmSurvey->prgBar->isVisible());
    // Showing the closed panel empties the grid but leaves the counts, while starting a run clears
    // both.
    EXPECT_EQ(Row(1), (QStringList{"", ""}));
    EXPECT_EQ(frmSurvey->sGrid->Cell(0, 1), "  1");
    EXPECT_EQ(Counts(), (QStringList{"0", "1", "0", "0"}));
}

TEST_F(Survey, ShowingItAgainWhileShownChangesNothing)
{
    StartRun();
    Send(KeyFrame(1, 2));
    // The same action clears the grid when the panel was closed, so this guards a run in progress
    // against it.
    frmMain->mmSurvey->trigger();
    EXPECT_TRUE(frmSurvey->btnStart->isChecked());
    EXPECT_EQ(Row(1), (QStringList{SenderText(1), "02"}));
}

TEST_F(Survey, TheFormAndItsGrid)
{
    EXPECT_EQ(frmSurvey->windowTitle(), "W04QV Survey");
    EXPECT_TRUE(frmSurvey->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(frmSurvey->size(), QSize(600, 644));
    EXPECT_EQ(frmSurvey->pnlTop->geometry(), QRect(0, 0, 600, 644 - frmSurvey->sBar->height()));
    plat::TPanel* rows[] = {frmSurvey->pnlKey1, frmSurvey->pnlKey2, frmSurvey->pnlKey3, frmSurvey->pnlKey4};
    plat::TPanel* counts[] = {frmSurvey->pnlKct1, frmSurvey->pnlKct2, frmSurvey->pnlKct3, frmSurvey->pnlKct4};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->height(), 130);
        if (i > 0) {
            // 130 pixels of height and a gap of 8.
            EXPECT_EQ(rows[i]->y(), rows[i - 1]->y() + 138);
        }
        EXPECT_EQ(rows[i]->Caption(), QString("  Key No.%1").arg(i + 1));
        for (QWidget* w : {static_cast<QWidget*>(rows[i]), static_cast<QWidget*>(counts[i])}) {
            EXPECT_EQ(w->font().pixelSize(), 64);
            // Where Impact is not available, a bold font has to take its place.
            EXPECT_TRUE(w->font().family() == "Impact" || w->font().bold());
        }
        EXPECT_EQ(counts[i]->Color(), plat::clBlack());
        EXPECT_EQ(plat::FontColor(counts[i]), plat::clYellow());
        EXPECT_EQ(counts[i]->Caption(), "");
    }
    EXPECT_LE(rows[3]->geometry().bottom(), frmSurvey->btnStart->y());
    EXPECT_EQ(frmSurvey->edtTout->text(), "10");
    EXPECT_FALSE(frmSurvey->ckKeyChange->isChecked());
    EXPECT_FALSE(frmSurvey->sGrid->isVisible());
    EXPECT_FALSE(frmSurvey->prgBar->isVisible());
    EXPECT_TRUE(frmSurvey->btnStart->isCheckable());

    TStringGrid* g = frmSurvey->sGrid;
    EXPECT_EQ(g->ColCount(), 4);
    // One header row and room for 100 senders.
    EXPECT_EQ(g->RowCount(), 101);
    const QStringList header{"No", "DeviceID", "Key", "Comments"};
    const int widths[] = {24, 200, 40, 300};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(g->Cell(c, 0), header[c]);
        EXPECT_EQ(g->ColWidth(c), widths[c]);
    }
    // Row numbers are padded to three characters, so 9, 42 and 100 line up.
    EXPECT_EQ(g->Cell(0, 9), "  9");
    EXPECT_EQ(g->Cell(0, 42), " 42");
    EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(g->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(Survey, ResizingKeepsTheControlsAtTheirEdges)
{
    QWidget* bottomLeft[] = {frmSurvey->btnStart, frmSurvey->edtTout, frmSurvey->ckKeyChange};
    std::vector<QRect> before;
    for (QWidget* w : bottomLeft) before.push_back(w->geometry());
    const QRect closeBefore = frmSurvey->btnClose->geometry();
    const QRect barBefore = frmSurvey->prgBar->geometry();
    const QRect countBefore = frmSurvey->pnlKct1->geometry();

    frmSurvey->resize(700, 744);
    // The resize is delivered through the event loop, so the geometry is compared only after the
    // top panel has followed.
    ASSERT_TRUE(PumpUntil([] { return frmSurvey->pnlTop->width() == 700; }, 2000));
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(bottomLeft[i]->geometry(), before[i].translated(0, 100)) << i;
    EXPECT_EQ(frmSurvey->btnClose->geometry(), closeBefore.translated(100, 100));
    // The left edge stays and the other three move by 100: the bar gets wider, not higher.
    EXPECT_EQ(frmSurvey->prgBar->geometry(), barBefore.adjusted(0, 100, 100, 100));
    EXPECT_EQ(frmSurvey->pnlKey1->width(), 684);
    EXPECT_EQ(frmSurvey->pnlKct1->geometry(), countBefore.adjusted(0, 0, 100, 0));
    EXPECT_EQ(frmSurvey->sBar->geometry(), QRect(0, 744 - frmSurvey->sBar->height(), 700, frmSurvey->sBar->height()));
}

TEST_F(Survey, TheStatusBarDoubleClickShowsAndHidesTheGrid)
{
    // Uses the frame's width, which includes the window's borders, so it has to be worked out
    // again after each change of width.
    auto centred = [] {
        const int screenWidth = frmSurvey->screen()->geometry().width();
        return (screenWidth - frmSurvey->frameGeometry().width()) / 2;
    };
    // Well off centre, so that the horizontal move shows; the check on y proves that the height on
    // the screen is kept.
    frmSurvey->move(5, 40);
    emit frmSurvey->sBar->doubleClicked();
    // The grid adds 288 to the 600: its first three columns, 24 + 200 + 40, and 24 more. The
    // Comments column lies outside that width.
    ASSERT_TRUE(PumpUntil([] { return frmSurvey->width() == 888; }, 2000)) << frmSurvey->width();
    EXPECT_TRUE(frmSurvey->sGrid->isVisible());
    EXPECT_EQ(frmSurvey->sGrid->geometry(), QRect(600, 0, 288, frmSurvey->pnlTop->height()));
    EXPECT_EQ(frmSurvey->pnlTop->width(), 600);
    EXPECT_EQ(frmSurvey->x(), centred());
    EXPECT_EQ(frmSurvey->y(), 40);

    emit frmSurvey->sBar->doubleClicked();
    ASSERT_TRUE(PumpUntil([] { return frmSurvey->width() == 600; }, 2000)) << frmSurvey->width();
    EXPECT_FALSE(frmSurvey->sGrid->isVisible());
    EXPECT_EQ(frmSurvey->pnlTop->width(), 600);
    EXPECT_EQ(frmSurvey->x(), centred());

    // The width follows the columns as they are now.
    frmSurvey->sGrid->SetColWidth(1, 100);
    emit frmSurvey->sBar->doubleClicked();
    // Column 1 is now 100 wide, so the grid takes 24 + 100 + 40 + 24 = 188 and the form 788.
    ASSERT_TRUE(PumpUntil([] { return frmSurvey->width() == 788; }, 2000)) << frmSurvey->width();
    EXPECT_EQ(frmSurvey->sGrid->width(), 188);
}

} // namespace
