// What the terminal's controls draw on a real display: panel bevels at the panel's own
// edges, list and grid texts whole in our fonts, and a plain bar for a run of 0 seconds.
#include "../terminal/terminal_fixture.h"
#include "display_check.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>

namespace {

bool OnXcb()
{
    return QGuiApplication::platformName() == "xcb";
}

// ---- bevels

struct BevelCase {
    plat::TPanel::Bevel outer, inner;
    int width;
    const char* name;
};

void PrintTo(const BevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class Bevels : public ::testing::TestWithParam<BevelCase> {};

// The colour of a pixel on ring k (0 outermost) of a panel: outer rings first, then
// the inner ones; top and left edges in the top colour, right and bottom edges (and the
// top-right and bottom-left corners) in the bottom colour.
std::string RingColour(const BevelCase& c, int ring, bool bottomRight, const QPalette& pal)
{
    const plat::TPanel::Bevel b = ring < c.width ? c.outer : c.inner;
    const bool light = (b == plat::TPanel::Raised) != bottomRight;
    return pal.color(light ? QPalette::Light : QPalette::Dark).name().toStdString();
}

TEST_P(Bevels, DrawnOnThePanelsOwnEdgesAtTheGivenWidth)
{
    if (!OnXcb()) GTEST_SKIP() << "needs the xcb platform";
    const BevelCase c = GetParam();
    QWidget window;
    window.setGeometry(100, 100, 120, 80);
    auto* p = new plat::TPanel(&window);
    p->setGeometry(10, 10, 61, 37);
    p->SetColor(QColor(200, 200, 200));
    p->SetBevel(c.outer, c.inner);
    p->SetBevelWidth(c.width);
    window.show();
    ASSERT_TRUE(Shown(&window));
    const QImage shot = ScreenShot();
    auto at = [&](int x, int y) { return shot.pixelColor(p->mapToGlobal(QPoint(x, y))).name().toStdString(); };
    const QPalette pal = p->palette();
    const int w = p->width(), h = p->height();
    const int rings = c.width * ((c.outer != plat::TPanel::None) + (c.inner != plat::TPanel::None));
    for (int k = 0; k < rings; ++k) {
        const std::string top = RingColour(c, k, false, pal), bottom = RingColour(c, k, true, pal);
        EXPECT_EQ(at(k, h / 2), top) << "left edge, ring " << k;
        EXPECT_EQ(at(w / 2, k), top) << "top edge, ring " << k;
        EXPECT_EQ(at(w - 1 - k, h / 2), bottom) << "right edge, ring " << k;
        EXPECT_EQ(at(w / 2, h - 1 - k), bottom) << "bottom edge, ring " << k;
        EXPECT_EQ(at(w - 1 - k, k), bottom) << "top-right corner, ring " << k;
        EXPECT_EQ(at(k, h - 1 - k), bottom) << "bottom-left corner, ring " << k;
        EXPECT_EQ(at(w - 1 - k, h - 1 - k), bottom) << "bottom-right corner, ring " << k;
    }
    EXPECT_EQ(at(rings, rings), "#c8c8c8") << "inside the bevels";
    EXPECT_EQ(at(w - 1 - rings, h - 1 - rings), "#c8c8c8") << "inside the bevels";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Bevels,
    ::testing::Values(BevelCase{plat::TPanel::Raised, plat::TPanel::None, 1, "raised"},
                      BevelCase{plat::TPanel::Lowered, plat::TPanel::None, 1, "lowered"},
                      BevelCase{plat::TPanel::Raised, plat::TPanel::None, 4, "raised_width_4"},
                      BevelCase{plat::TPanel::Lowered, plat::TPanel::Raised, 1, "lowered_and_raised_inner"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the terminal's windows

class TerminalDrawing : public TerminalTest {
protected:
    void SetUp() override
    {
        if (!OnXcb()) GTEST_SKIP() << "needs the xcb platform";
        plat::InstallFontSubstitutes();
        Start();
        frmMain->show();
        ASSERT_TRUE(Shown(frmMain));
    }
};

// Width of the field in which a pick-only list draws its selected text.
int TextFieldWidth(QComboBox* c)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.currentText = c->currentText();
    return c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
}

TEST_F(TerminalDrawing, TheRadioListsShowEveryItemWholeForEveryDeviceKind)
{
    for (int kind : {0, 2, 3}) {
        FillRadioLists(frmMain, kind);
        for (QComboBox* c : {frmMain->cmbRFch, frmMain->cmbRFpw}) {
            for (int i = 0; i < c->count(); ++i) {
                c->setCurrentIndex(i);
                EXPECT_GE(TextFieldWidth(c), c->fontMetrics().horizontalAdvance(c->currentText()))
                    << "kind " << kind << ": " << c->currentText().toStdString();
            }
        }
    }
    // Nothing right of the lists lies over them.
    const int listsEnd = std::max(frmMain->cmbRFch->geometry().right(), frmMain->cmbRFpw->geometry().right());
    EXPECT_GT(frmMain->btnRFch->x(), listsEnd);
    EXPECT_GT(frmMain->lblSrcID->x(), frmMain->btnRFch->geometry().right());
    EXPECT_GT(frmMain->pnlDstID->x(), frmMain->pnlSrcID->geometry().right());
    EXPECT_GT(frmMain->btnInit->x(), frmMain->pnlSysID->geometry().right());
}

class SurveyDrawing : public TerminalDrawing {
protected:
    void SetUp() override
    {
        TerminalDrawing::SetUp();
        if (IsSkipped()) return;
        frmMain->mmSurvey->trigger();
        ASSERT_TRUE(Shown(frmSurvey));
        // As a window manager does with a new window.
        frmSurvey->activateWindow();
        ASSERT_TRUE(WaitUntil([] { return frmSurvey->isActiveWindow(); }));
    }
};

TEST_F(SurveyDrawing, TheGridShowsEveryRowNumberWholeAndTheKeyColumn)
{
    DoubleClickInWindow(frmSurvey->sBar);
    ASSERT_TRUE(WaitUntil([] { return frmSurvey->sGrid->isVisible(); }));
    TStringGrid* g = frmSurvey->sGrid;
    QHeaderView* rows = g->verticalHeader();
    for (int r = 1; r <= 100; ++r) {
        QStyleOptionHeader opt;
        opt.initFrom(rows);
        opt.orientation = Qt::Vertical;
        opt.text = g->Cell(0, r);
        const int needs = rows->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), rows).width();
        ASSERT_GE(rows->width(), needs) << opt.text.toStdString();
    }
    // The device id and key columns stay in view; "Comments" is reached by scrolling.
    EXPECT_LE(g->columnViewportPosition(1) + g->columnWidth(1), g->viewport()->width());
    // The panel grows by the form's column widths.
    EXPECT_EQ(g->width(), 24 + 200 + 40 + 24);
}

// Whether the bar shows any of the colour in which it draws progress.
bool ShowsProgress(QWidget* bar)
{
    const QImage img = bar->grab().toImage();
    const QColor chunk = bar->palette().color(QPalette::Highlight);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - chunk.red()) + std::abs(c.green() - chunk.green()) + std::abs(c.blue() - chunk.blue()) < 60)
                return true;
        }
    return false;
}

TEST_F(SurveyDrawing, AZeroSecondRunLeavesThePlainEmptyBar)
{
    // Typed into the seconds box: select all, then "0".
    ClickInWindow(frmSurvey->edtTout);
    ASSERT_EQ(QApplication::focusWidget(), frmSurvey->edtTout);
    TypeKey(frmSurvey->edtTout, Qt::Key_End);
    TypeKey(frmSurvey->edtTout, Qt::Key_Backspace);
    TypeKey(frmSurvey->edtTout, Qt::Key_Backspace);
    TypeKey(frmSurvey->edtTout, Qt::Key_0, "0");
    ASSERT_EQ(frmSurvey->edtTout->text(), "0");
    ClickInWindow(frmSurvey->btnStart);
    ASSERT_TRUE(frmSurvey->btnStart->isChecked());
    ASSERT_TRUE(WaitUntil([] { return frmSurvey->prgBar->isVisible(); }));
    WaitUntil([] { return false; }, 150);

    // Still, and without the busy bar's moving block, while the run lasts and after it.
    const QImage first = frmSurvey->prgBar->grab().toImage();
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(frmSurvey->prgBar->grab().toImage(), first);
    EXPECT_FALSE(ShowsProgress(frmSurvey->prgBar));
    ASSERT_TRUE(WaitUntil([] { return !frmSurvey->btnStart->isChecked(); }, 2000));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(frmSurvey->prgBar->grab().toImage(), first);
    EXPECT_FALSE(ShowsProgress(frmSurvey->prgBar));
    EXPECT_EQ(frmSurvey->prgBar->maximum(), 0);
}

} // namespace
