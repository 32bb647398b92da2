// The main window's menu and monitor bar: the ways into the port dialog, the connection
// toggle, clear, the send-panel toggle, the font, the Init button's item, quitting,
// and the monitor text files.
#include "terminal_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace {

class Menu : public TerminalTest {
protected:
    QByteArray ReadFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    void WriteFile(const QString& path, const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The monitor saved to path through the save dialog.
    void Save(const QString& path)
    {
        presenter.saveAnswers.push_back(path);
        frmMain->mmSave->trigger();
    }
    void Open(const QString& path)
    {
        presenter.openAnswers.push_back(path);
        frmMain->mmOpen->trigger();
    }
};

// ---------------------------------------------------------------- port dialog and connection

enum class Way { Menu, PortPanel, BaudPanel };

class WayIn : public Menu, public ::testing::WithParamInterface<Way> {};

TEST_P(WayIn, ClosesThePortAndShowsTheDialog)
{
    PtyModule module(1);
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    PortDialog(
        [&](TfrmCom* d) {
            EXPECT_FALSE(comPort.PortOpen);
            EXPECT_EQ(Status(0), "COM1:OFF");
            d->btnCancel->click();
        },
        [&] {
            switch (GetParam()) {
            case Way::Menu: frmMain->mmComPort->trigger(); break;
            case Way::PortPanel: DoubleClickOn(frmMain->pnlCom); break;
            case Way::BaudPanel: DoubleClickOn(frmMain->pnlBps); break;
            }
        });
    EXPECT_FALSE(comPort.PortOpen) << "Cancel leaves the port closed";
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続");
}

INSTANTIATE_TEST_SUITE_P(Ways, WayIn, ::testing::Values(Way::Menu, Way::PortPanel, Way::BaudPanel),
                         [](const ::testing::TestParamInfo<Way>& i) {
                             return std::string(i.param == Way::Menu ? "Menu" : i.param == Way::PortPanel ? "PortPanel" : "BaudPanel");
                         });

TEST_F(Menu, ThePanelsShowTheStoredPortAndRate)
{
    WriteIni("[COMPORT]\r\nPortName=COM7\r\nBaudRate=300\r\n");
    Start();
    EXPECT_EQ(frmMain->pnlCom->Caption(), "COM7");
    EXPECT_EQ(frmMain->pnlBps->Caption(), "300bps");
}

TEST_F(Menu, TheConnectionToggleClosesAndReopens)
{
    PtyModule module(1);
    Start();
    ASSERT_TRUE(comPort.PortOpen);
    ClickOn(frmMain->btnComOpen);
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続");
    EXPECT_EQ(Status(0), "COM1:OFF");
    ClickOn(frmMain->btnComOpen);
    EXPECT_TRUE(comPort.PortOpen);
    EXPECT_TRUE(comPort.RecvRunning);
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続中");
    EXPECT_EQ(Status(0), "COM1:OK");
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(Menu, AFailedToggleShowsTheBoxOnlyOnceTheDialogHasBeenShown)
{
    Start();
    ClickOn(frmMain->btnComOpen);
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_EQ(Status(0), "COM1:OFF");
    PortDialog([](TfrmCom* d) { d->btnCancel->click(); });
    ClickOn(frmMain->btnComOpen);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, "INVALID HANDLE");
    EXPECT_EQ(presenter.boxes[0].caption, "Comm Open");
}

// ---------------------------------------------------------------- monitor bar and menu items

class Clearing : public Menu, public ::testing::WithParamInterface<bool> {};

TEST_P(Clearing, EmptiesTheMonitorTheLineCountAndThePeerTable)
{
    Start();
    frmMain->memoRecv->AddLine(" 0Fh 5Ah");
    frmMain->memoRecv->AddLine(" 01h");
    frmMain->sBar->SetPanelText(0, "2");
    frmMain->sBar->SetPanelText(1, "kept");
    std::memcpy(rxSrcID, "\x01\x02\x03\x04", 4);
    frmMain->IsPeerLogged();
    ASSERT_EQ(peerCount, 1);
    ClickOn(GetParam() ? static_cast<QWidget*>(frmMain->lblSendMsgID) : frmMain->btnClear);
    EXPECT_EQ(frmMain->memoRecv->LineCount(), 0);
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(Status(1), "kept");
    EXPECT_EQ(peerCount, 0);
    EXPECT_FALSE(frmMain->IsPeerLogged()) << "the sender counts as new again";
}

INSTANTIATE_TEST_SUITE_P(Ways, Clearing, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "MsgIdLabel" : "ClearButton");
});

TEST_F(Menu, DoubleClickOnTheStatusBarTogglesTheSendPanel)
{
    Start();
    frmMain->show();
    Pump(50);
    const int memoTop = frmMain->memoRecv->y();
    DoubleClickOn(frmMain->sBar);
    Pump(50);
    EXPECT_TRUE(frmMain->pnlSend->isHidden());
    EXPECT_EQ(frmMain->memoRecv->y(), memoTop - frmMain->pnlSend->height()) << "the panels below move up";
    DoubleClickOn(frmMain->sBar);
    Pump(50);
    EXPECT_FALSE(frmMain->pnlSend->isHidden());
    EXPECT_EQ(frmMain->memoRecv->y(), memoTop);
}

// Keeps the font the dialog was offered.
struct FontPresenter : RecordingPresenter {
    std::vector<QFont> offered;
    bool ChooseFont(QFont& f) override
    {
        offered.push_back(f);
        return RecordingPresenter::ChooseFont(f);
    }
};

TEST_F(Menu, TheFontDialogSetsTheMonitorFontAndItsSize)
{
    Start();
    {
        FontPresenter fonts; // answers in place of the fixture's presenter while it lives
        const QFont before = frmMain->memoRecv->font();
        const QString caption = frmMain->pnlFont->Caption();

        DoubleClickOn(frmMain->pnlFont); // cancelled
        ASSERT_EQ(fonts.offered.size(), 1u);
        EXPECT_EQ(fonts.offered[0], before) << "the dialog starts from the monitor's font";
        EXPECT_EQ(frmMain->memoRecv->font(), before);
        EXPECT_EQ(frmMain->pnlFont->Caption(), caption);

        QFont chosen(QStringLiteral("IPAGothic"));
        chosen.setPointSize(16);
        fonts.fontAnswers.push_back(chosen);
        DoubleClickOn(frmMain->pnlFont);
        EXPECT_EQ(frmMain->pnlFont->Caption(), "Size:16");
        EXPECT_EQ(frmMain->memoRecv->font(), chosen);
    }
    plat::SetPresenter(&presenter);
}

TEST_F(Menu, TheInitItemTogglesItsMarkAndTheInitButton)
{
    Start();
    ASSERT_TRUE(frmMain->mmViewInitPnl->isChecked());
    frmMain->mmViewInitPnl->trigger();
    EXPECT_FALSE(frmMain->mmViewInitPnl->isChecked());
    EXPECT_TRUE(frmMain->btnInit->isHidden());
    frmMain->mmViewInitPnl->trigger();
    EXPECT_TRUE(frmMain->mmViewInitPnl->isChecked());
    EXPECT_FALSE(frmMain->btnInit->isHidden());
}

TEST_F(Menu, QuitSavesTheSettingsAndClosesThePort)
{
    PtyModule module(1);
    Start();
    frmMain->show();
    ASSERT_TRUE(comPort.PortOpen);
    ASSERT_FALSE(folder.iniExists());
    frmMain->mmQuit->trigger();
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_TRUE(folder.iniExists());
}

// ---------------------------------------------------------------- monitor files

TEST_F(Menu, SavingAndOpeningGiveTheSameMonitor)
{
    Start();
    const QStringList lines{" 0Fh 5Ah 0Dh 13h", "2024/01/02 03:04:05.0123 => 0Fh", "38400bps", "", "受信ﾃｽﾄ 日本語"};
    frmMain->memoRecv->SetLines(lines);
    frmMain->sBar->SetPanelText(0, "5");
    const QString path = folder.path("monitor.Txt");
    Save(path);
    EXPECT_TRUE(presenter.exceptions.isEmpty());
    EXPECT_EQ(ReadFile(path), plat::ToCp932(lines.join("\r\n") + "\r\n"));
    EXPECT_EQ(Status(1), path);

    frmMain->memoRecv->ClearLines();
    frmMain->sBar->SetPanelText(1, "");
    Open(path);
    EXPECT_EQ(Monitor(), lines);
    EXPECT_EQ(Status(1), path);
    EXPECT_EQ(Status(0), "5") << "the line count waits for the next received line";
}

TEST_F(Menu, TheDialogsStartFromEachOthersFileName)
{
    Start();
    const QString a = folder.path("a.Txt");
    const QString b = folder.path("b.Txt");
    WriteFile(b, "x\r\n");

    Save(a);
    ASSERT_EQ(presenter.saveRequests.size(), 1u);
    const plat::FileDialogRequest& save = presenter.saveRequests[0];
    EXPECT_EQ(save.fileName, "") << "both start empty";
    EXPECT_EQ(save.defaultSuffix, "Txt");
    EXPECT_EQ(save.filter, "ﾃｷｽﾄﾌｧｲﾙ (*.Txt);;全てのﾌｧｲﾙ (*)");
    EXPECT_TRUE(save.confirmOverwrite) << "asks before replacing a file";

    Open(b);
    ASSERT_EQ(presenter.openRequests.size(), 1u);
    const plat::FileDialogRequest& open = presenter.openRequests[0];
    EXPECT_EQ(open.fileName, a) << "open proposes the file last saved";
    EXPECT_EQ(open.defaultSuffix, "Txt");
    EXPECT_EQ(open.filter, save.filter);
    EXPECT_FALSE(open.confirmOverwrite);

    frmMain->mmSave->trigger(); // cancelled
    ASSERT_EQ(presenter.saveRequests.size(), 2u);
    EXPECT_EQ(presenter.saveRequests[1].fileName, b) << "save proposes the file last opened";
}

TEST_F(Menu, CancelledDialogsChangeNothing)
{
    Start();
    frmMain->memoRecv->SetLines({"kept"});
    frmMain->sBar->SetPanelText(1, "before");
    frmMain->mmOpen->trigger();
    frmMain->mmSave->trigger();
    EXPECT_EQ(presenter.openRequests.size(), 1u);
    EXPECT_EQ(presenter.saveRequests.size(), 1u);
    EXPECT_EQ(Monitor(), QStringList{"kept"});
    EXPECT_EQ(Status(1), "before");
    EXPECT_TRUE(presenter.exceptions.isEmpty());
}

struct EndCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

class LineEnds : public Menu, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LineEnds, EveryLineEndBecomesOneCrLf)
{
    const EndCase c = GetParam();
    Start();
    const QString in = folder.path("in.txt");
    const QString out = folder.path("out.Txt");
    WriteFile(in, c.bytes);
    Open(in);
    EXPECT_EQ(Monitor(), c.lines);
    Save(out);
    EXPECT_EQ(ReadFile(out), plat::ToCp932(c.lines.join("\r\n") + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineEnds,
    ::testing::Values(EndCase{"LfOnly", "one\ntwo\nthree\n", {"one", "two", "three"}},
                      EndCase{"CrOnly", "one\rtwo\rthree\r", {"one", "two", "three"}},
                      EndCase{"NoLastLineEnd", "one\r\ntwo", {"one", "two"}},
                      EndCase{"Mixed", "a\n\nb\r\r\nc\r\n", {"a", "", "b", "", "c"}}),
    [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

TEST_F(Menu, JapaneseTextIsCodePage932BothWays)
{
    Start();
    // 日本語, half-width ﾃｽﾄ, 表 (its second byte is 0x5C) and the backslash and tilde
    // that code page 932 keeps as they are.
    const QByteArray bytes("\x93\xFA\x96\x7B\x8C\xEA\xC3\xBD\xC4\x95\x5C\\~\r\n");
    const QString in = folder.path("jp.Txt");
    WriteFile(in, bytes);
    Open(in);
    EXPECT_EQ(Monitor(), QStringList{QStringLiteral("日本語ﾃｽﾄ表\\~")});
    const QString out = folder.path("jp-out.Txt");
    Save(out);
    EXPECT_EQ(ReadFile(out), bytes);
}

TEST_F(Menu, TypedTextIsSavedWithALineEndAfterEveryLine)
{
    Start();
    frmMain->memoRecv->setPlainText("typed\nby hand");
    const QString out = folder.path("typed.Txt");
    Save(out);
    EXPECT_EQ(ReadFile(out), QByteArray("typed\r\nby hand\r\n"));
}

enum class Bad { ReadOnlyFile, MissingFolder, AFolder };

class Unwritable : public Menu, public ::testing::WithParamInterface<Bad> {};

TEST_P(Unwritable, ShowsTheErrorAndChangesNothing)
{
    Start();
    QString path;
    switch (GetParam()) {
    case Bad::ReadOnlyFile:
        path = folder.path("ro.Txt");
        WriteFile(path, "old\r\n");
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        break;
    case Bad::MissingFolder: path = folder.path("missing/monitor.Txt"); break;
    case Bad::AFolder: path = folder.dir(); break;
    }
    frmMain->memoRecv->SetLines({"new"});
    frmMain->sBar->SetPanelText(1, "before");
    Save(path);
    EXPECT_EQ(presenter.exceptions.size(), 1);
    EXPECT_EQ(Status(1), "before");
    EXPECT_EQ(Monitor(), QStringList{"new"});
    if (GetParam() == Bad::ReadOnlyFile) {
        EXPECT_EQ(ReadFile(path), "old\r\n");
    }
    if (GetParam() == Bad::MissingFolder) {
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Unwritable, ::testing::Values(Bad::ReadOnlyFile, Bad::MissingFolder, Bad::AFolder),
                         [](const ::testing::TestParamInfo<Bad>& i) {
                             return std::string(i.param == Bad::ReadOnlyFile    ? "ReadOnlyFile"
                                                : i.param == Bad::MissingFolder ? "MissingFolder"
                                                                                : "AFolder");
                         });

class Unreadable : public Menu, public ::testing::WithParamInterface<bool> {};

TEST_P(Unreadable, ShowsTheErrorAndChangesNothing)
{
    Start();
    frmMain->memoRecv->SetLines({"kept"});
    frmMain->sBar->SetPanelText(1, "before");
    Open(GetParam() ? folder.dir() : folder.path("missing.Txt"));
    EXPECT_EQ(presenter.exceptions.size(), 1);
    EXPECT_EQ(Monitor(), QStringList{"kept"});
    EXPECT_EQ(Status(1), "before");
}

INSTANTIATE_TEST_SUITE_P(Sources, Unreadable, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "AFolder" : "MissingFile");
});

} // namespace
