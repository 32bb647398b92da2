// The key panel as a real display shows it: every indicator of the key count shown,
// those that belong to the form itself (keys 66 to 70) included, stays on top of its
// key and shows its colour after the colours change, whatever key counts were shown
// before.
#include "../terminal/terminal_fixture.h"
#include "display_check.h"

#include <sstream>

namespace {

// The keys whose indicator shows another colour than it holds; empty when all are right.
std::vector<int> WrongIndicators(int count, const QColor& want)
{
    const QImage screen = ScreenShot();
    std::vector<int> wrong;
    for (int n = 1; n <= count; ++n) {
        const plat::TPanel* p = frmRem->Indicator(n);
        // Inside the indicator's bevel.
        const QPoint at = p->mapToGlobal(QPoint(p->width() / 2, p->height() / 2));
        if (!p->isVisible() || screen.pixelColor(at) != want) wrong.push_back(n);
    }
    return wrong;
}

std::string Keys(const std::vector<int>& keys)
{
    std::ostringstream os;
    for (int n : keys) os << n << ' ';
    return os.str();
}

struct Order {
    std::vector<int> counts; // shown one after the other, the panel closed in between
};

void PrintTo(const Order& o, std::ostream* os)
{
    for (int c : o.counts) *os << 'W' << c << ' ';
}

class KeyPanelView : public TerminalTest, public ::testing::WithParamInterface<Order> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the xcb platform";
        plat::InstallFontSubstitutes();
        Start();
        frmMain->show();
        ASSERT_TRUE(Shown(frmMain));
    }

    // Waits until every indicator of the count shows the colour.
    void ExpectIndicators(int count, const QColor& want, const char* when)
    {
        std::vector<int> wrong;
        WaitUntil([&] { return (wrong = WrongIndicators(count, want)).empty(); }, 2000);
        EXPECT_TRUE(wrong.empty()) << "W" << count << ", " << when << ": keys " << Keys(wrong);
    }
};

TEST_P(KeyPanelView, EveryIndicatorShowsItsColourAfterEachChange)
{
    for (int count : GetParam().counts) {
        KeyCountItem(count)->trigger();
        ASSERT_TRUE(Shown(frmRem));
        ExpectIndicators(count, plat::clBtnFace(), "shown");

        // Set Check marks every key as expected (red), Clear makes them neutral again
        // and recolours the key area under the indicators.
        ClickInWindow(frmRem->ckSetJudge);
        ASSERT_TRUE(frmRem->ckSetJudge->isChecked());
        ExpectIndicators(count, plat::clRed(), "after Set Check");
        ClickInWindow(frmRem->btnClear);
        ExpectIndicators(count, plat::clBtnFace(), "after Clear");

        // The indicators of keys 66 to 70 lie over their keys.
        for (int n = 66; n <= count; ++n) {
            const QList<QObject*> order = frmRem->children();
            EXPECT_GT(order.indexOf(frmRem->Indicator(n)), order.indexOf(frmRem->pnlKey)) << n;
        }
        ClickInWindow(frmRem->ckSetJudge); // off again
        frmRem->close();
        ASSERT_TRUE(WaitUntil([] { return !frmRem->isVisible(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KeyPanelView,
                         ::testing::Values(Order{{70}}, Order{{2, 70}}, Order{{4, 70}}, Order{{8, 70}},
                                           Order{{18, 70}}, Order{{27, 70}}, Order{{32, 70}}, Order{{48, 70}},
                                           Order{{70, 8, 70}}, Order{{70, 2}}, Order{{70, 48}},
                                           Order{{48, 18, 2, 70}}),
                         [](const auto& info) {
                             std::string name;
                             for (int c : info.param.counts) name += "W" + std::to_string(c);
                             return name;
                         });

} // namespace
