// Panels and status bar panels give assistive technology the text that they show, and
// keep it in step.
#include "../terminal/terminal_fixture.h"
#include "display_check.h"

#include <QAccessible>

#include <algorithm>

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

// A status bar panel is named by its text once it shows it: panel 0 changes with every
// receive step, and the name follows at the pace of the screen.
TEST_F(Captions, StatusBarPanelsAreNamedByTheTextTheyShow)
{
    QList<QWidget*> panels = frmMain->sBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::sort(panels.begin(), panels.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    ASSERT_EQ(panels.size(), frmMain->sBar->PanelCount());
    for (const char* text : {"COM1:OK", "1234", ""}) {
        frmMain->sBar->SetPanelText(0, QString::fromLatin1(text));
        frmMain->sBar->SetPanelText(1, QStringLiteral("NG ... ") + text);
        EXPECT_TRUE(WaitUntil([&] { return AccessibleName(panels[0]) == QLatin1String(text); }, 2000))
            << "panel 0 named " << AccessibleName(panels[0]).toStdString() << ", shows " << text;
        EXPECT_TRUE(WaitUntil([&] { return AccessibleName(panels[1]) == frmMain->sBar->PanelText(1); }, 2000));
    }
}

// What the panel draws reaches the screen: its text inside the bevel, whole, and nothing
// once it is emptied.
TEST_F(Captions, StatusBarPanelsShowTheirTextOnTheScreen)
{
    QList<QWidget*> panels = frmMain->sBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::sort(panels.begin(), panels.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QWidget* panel = panels.value(0);
    ASSERT_TRUE(panel);
    const QRect inside = GlobalRect(panel).adjusted(1, 1, -1, -1);
    auto ink = [&] {
        const QImage shot = ScreenShot();
        const QRgb face = shot.pixel(inside.right() - 1, inside.top() + 1);
        QRect box;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (shot.pixel(x, y) != face) box |= QRect(x, y, 1, 1);
        return box;
    };
    frmMain->sBar->SetPanelText(0, QStringLiteral("12345"));
    ASSERT_TRUE(WaitUntil([&] { return !ink().isEmpty(); }, 2000)) << "no text on the screen";
    const QRect text = ink();
    EXPECT_GT(text.width(), 5 * 3) << "five digits";
    EXPECT_GT(text.top(), inside.top()) << "cut at the top";
    EXPECT_LT(text.bottom(), inside.bottom()) << "cut at the bottom";
    frmMain->sBar->SetPanelText(0, QString());
    EXPECT_TRUE(WaitUntil([&] { return ink().isEmpty(); }, 2000)) << "the old text stays on the screen";
}

} // namespace
