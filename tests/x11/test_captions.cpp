// Panels give assistive technology the caption that they show, and keep it in step.
#include "../terminal/terminal_fixture.h"
#include "display_check.h"

#include <QAccessible>

namespace {

QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
}

class Captions : public TerminalTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        Start();
        frmMain->show();
        ASSERT_TRUE(Shown(frmMain));
    }
};

TEST_F(Captions, EveryPanelIsNamedByTheCaptionItShows)
{
    // The clock and the survey's count panels get their captions while the program runs.
    ASSERT_TRUE(WaitUntil([] { return !frmMain->pnlClock->Caption().isEmpty(); }, 2000));
    frmMain->mmSurvey->trigger();
    ASSERT_TRUE(Shown(frmSurvey));
    frmSurvey->pnlKct2->SetCaption("7");

    std::vector<plat::TPanel*> panels = {frmMain->pnlCom,  frmMain->pnlBps,     frmMain->pnlFont,
                                         frmMain->pnlClock, frmMain->pnlSysID,  frmMain->pnlProID,
                                         frmSurvey->pnlKey1, frmSurvey->pnlKct2};
    for (plat::TPanel* p : panels) {
        EXPECT_FALSE(p->Caption().isEmpty()) << p->objectName().toStdString();
        EXPECT_EQ(AccessibleName(p), p->Caption()) << p->objectName().toStdString();
    }
    EXPECT_EQ(AccessibleName(frmMain->pnlCom), comPort.PortName);
    EXPECT_EQ(AccessibleName(frmSurvey->pnlKey1), "  Key No.1");

    // A caption that changes renames the panel; an emptied one leaves no name behind.
    const QString before = frmMain->pnlClock->Caption();
    ASSERT_TRUE(WaitUntil([&] { return frmMain->pnlClock->Caption() != before; }, 2000));
    EXPECT_EQ(AccessibleName(frmMain->pnlClock), frmMain->pnlClock->Caption());
    frmSurvey->pnlKct2->SetCaption(QString());
    EXPECT_EQ(AccessibleName(frmSurvey->pnlKct2), "");
}

} // namespace
