// Where the terminal's windows open on a real display: the main window centred on the
// screen, the two panels centred over it and never off the screen's available area.
#include "../terminal/terminal_fixture.h"
#include "display_check.h"
#include "placement.h"

#include <QScreen>

namespace {

QRect Area()
{
    // The available geometry leaves out docks and task bars that reserve space.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

class Placement : public TerminalTest {
protected:
    // The main window is not shown here; each test shows it and waits for it, so that it can check
    // or move it first.
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        plat::InstallFontSubstitutes();
        Start();
    }
};

TEST_F(Placement, TheMainWindowOpensCentredOnTheScreen)
{
    frmMain->show();
    ASSERT_TRUE(Shown(frmMain));
    // The frame includes the title bar and borders. One pixel of slack per axis covers rounding,
    // since a rectangle with an even size has no exact centre pixel.
    const QPoint off = frmMain->frameGeometry().center() - Area().center();
    EXPECT_LE(std::abs(off.x()), 1) << off.x();
    EXPECT_LE(std::abs(off.y()), 1) << off.y();
}

enum class Panel { Keys8, Keys70, Survey };
enum class Where { Centre, Top, BottomRight };

struct PanelCase {
    Panel panel;
    Where where;
    const char* name;
};

void PrintTo(const PanelCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelPlacement : public Placement, public ::testing::WithParamInterface<PanelCase> {
protected:
    // Opens the panel through its menu action, as a user would, and returns the form that should
    // appear. Both key panels share frmRem, so only the action tells 8 keys from 70.
    QWidget* Open(Panel p)
    {
        switch (p) {
        case Panel::Keys8: frmMain->mmW08->trigger(); return frmRem;
        case Panel::Keys70: frmMain->mmW70->trigger(); return frmRem;
        case Panel::Survey: frmMain->mmSurvey->trigger(); return frmSurvey;
        }
        return nullptr;
    }
};

TEST_P(PanelPlacement, CentredOverTheMainWindowAndWhollyOnTheScreen)
{
    frmMain->show();
    ASSERT_TRUE(Shown(frmMain));
    const QRect area = Area();
    // A copy that holds the wanted position; the window itself moves only with the call below.
    QRect main = frmMain->frameGeometry();
    if (GetParam().where == Where::Top) main.moveTopLeft(area.topLeft());
    if (GetParam().where == Where::BottomRight) main.moveBottomRight(area.bottomRight());
    // For a top-level window move() takes the corner of the frame, not of the contents. The window
    // manager carries it out later, hence the wait before the panel is opened.
    frmMain->move(main.topLeft());
    ASSERT_TRUE(WaitUntil([&] { return frmMain->frameGeometry().topLeft() == main.topLeft(); }));

    QWidget* panel = Open(GetParam().panel);
    ASSERT_TRUE(Shown(panel));
    const QRect r = panel->frameGeometry();
    EXPECT_TRUE(area.contains(r)) << "panel " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();

    // Centred where that fits; otherwise moved just far enough onto the screen.
    QRect centred = r;
    // Same size as the panel, placed exactly over the main window: the ideal position, against
    // which the real one is judged.
    centred.moveCenter(main.center());
    if (area.contains(centred)) {
        EXPECT_LE((r.center() - main.center()).manhattanLength(), 2);
    } else {
        // Where the ideal position would leave the area, the panel must touch its top or bottom
        // edge, yet stay centred sideways.
        EXPECT_TRUE(r.top() == area.top() || r.bottom() == area.bottom()) << r.top();
        EXPECT_LE(std::abs(r.center().x() - main.center().x()), 1);
    }
    // The first row of controls is reachable.
    QWidget* first = panel == frmRem ? static_cast<QWidget*>(frmRem->Key(1)) : frmSurvey->pnlKey1;
    // Checked apart from the frame, since the first control is what the user needs to reach.
    EXPECT_TRUE(area.contains(GlobalRect(first)));
}

INSTANTIATE_TEST_SUITE_P(Table, PanelPlacement,
                         ::testing::Values(PanelCase{Panel::Keys8, Where::Centre, "W08_centre"},
                                           PanelCase{Panel::Keys70, Where::Centre, "W70_centre"},
                                           PanelCase{Panel::Keys70, Where::Top, "W70_top"},
                                           PanelCase{Panel::Keys70, Where::BottomRight, "W70_bottom_right"},
                                           PanelCase{Panel::Survey, Where::Top, "Survey_top"},
                                           PanelCase{Panel::Survey, Where::BottomRight, "Survey_bottom_right"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window larger than the area keeps its title bar and left edge on the screen.
TEST(KeptInside, MovesAsLittleAsNeededAndKeepsTheTopLeftOfAnOversizedWindow)
{
    // In the third case the right edge would be at 1200 and the bottom at 900, so the window moves
    // back by 200 and 100 to 700,600. In the last one, 1200 x 900 can't fit; aligning its right
    // edge would put x at -200, so the left and top edges win and it goes to 0,0.
    const QRect area(0, 0, 1000, 800);
    struct Case {
        QRect in, out;
    } cases[] = {
        {{100, 100, 300, 200}, {100, 100, 300, 200}},
        {{-50, -46, 300, 200}, {0, 0, 300, 200}},
        {{900, 700, 300, 200}, {700, 600, 300, 200}},
        {{-10, 300, 1200, 900}, {0, 0, 1200, 900}},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::KeptInside(c.in, area), c.out) << c.in.x() << "," << c.in.y();
}

} // namespace
