// A port that another program holds open is refused as any port that does not open:
// silently at start-up, with the box once the port dialog has been used; it opens once
// the other program has let go.
#include "terminal_fixture.h"
#include "holder_process.h"

namespace {

class PortHeld : public TerminalTest {};

TEST_F(PortHeld, IsRefusedLikeAFailedOpenAndOpensOnceReleased)
{
    PtyModule module(1);
    auto holder = std::make_unique<HolderProcess>(module.slavePath());
    ASSERT_NE(holder->pid(), 0) << "the holder did not start";

    Start();
    EXPECT_FALSE(comPort.PortOpen);
    EXPECT_FALSE(comPort.RecvRunning);
    EXPECT_EQ(Status(0), "COM1:OFF");
    EXPECT_EQ(frmMain->btnComOpen->text(), "接続");
    EXPECT_TRUE(presenter.boxes.empty()) << "no box before the port dialog";

    PortDialog([&](TfrmCom* d) {
        ClickOn(d->btnOK);
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, "INVALID HANDLE");
        EXPECT_EQ(presenter.boxes[0].caption, "Comm Open");
        EXPECT_EQ(Status(0), "COM1:OFF");
        EXPECT_TRUE(d->isVisible()) << "the dialog stays open";
        ClickOn(d->btnCancel);
    });
    EXPECT_FALSE(comPort.PortOpen);

    // Once the other program has let go, the port opens and the module's frames arrive here.
    holder.reset();
    ClickOn(frmMain->btnComOpen);
    ASSERT_TRUE(comPort.PortOpen);
    EXPECT_EQ(Status(0), "COM1:OK");
    const QByteArray frame = Frame(0x13, Bytes({1, 2, 3, 4}), Bytes({5, 6, 7, 8}), Bytes({0x83, 0x41, 0, 0, 1, 0xFE}));
    ASSERT_TRUE(module.write(frame));
    ASSERT_TRUE(WaitLines(1, 3000));
    EXPECT_EQ(Monitor().last(), Hex(frame));
}

} // namespace
