/*
 * Counts, for each of four keys, the transmitters heard during a timed run, and shows the totals
 * in a window with a device table that can be hidden. The checked state of btnStart is the run
 * flag: btnStartClick clears the last results, RecvSurveyFrame takes lines only while the button
 * is down, and ClockTick steps prgBar and lifts the button at the end. The table remembers which
 * transmitters were counted and under which key, and FKct holds the totals. Layout is done by
 * hand: FormCreate records edge distances once, and AlignControls applies them when the form's
 * size changes.
 */
#include "D_Survey.h"
#include "D_Main.h"

#include "app.h"
#include "convert.h"
#include "placement.h"
#include "sound.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

// ---- TStringGrid

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setHighlightSections(false);
    // With no minimum, the row height of 20 is used as given; a style's own minimum section size
    // could raise it.
    verticalHeader()->setMinimumSectionSize(0);
    // The corner cell of the fixed row and column carries text of its own.
    corner_ = new QLabel(this);
    corner_->setContentsMargins(3, 0, 0, 0);
    corner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The button found in a table view is its corner button. The label becomes its child and fills
    // it, and the event filter keeps the two the same size, since no layout does. If none is
    // found, the label stays a child of the table.
    if (auto* button = findChild<QAbstractButton*>()) {
        corner_->setParent(button);
        corner_->setGeometry(button->rect());
        button->installEventFilter(this);
    }
}

bool TStringGrid::eventFilter(QObject* o, QEvent* e)
{
    // Only a resize of the label's parent matters here; the base class still gets each event,
    // because the view filters events for its own purposes.
    if (e->type() == QEvent::Resize && o == corner_->parent()) corner_->setGeometry(corner_->parentWidget()->rect());
    return QTableWidget::eventFilter(o, e);
}

// The header counts as column 0 here but not in QTableWidget, hence n - 1: SetColCount(4) makes
// three table columns and ColCount() gives 4 again. A count of 0 is held at no table columns,
// after which ColCount() is 1. SetRowCount works the same way.
void TStringGrid::SetColCount(int n) { setColumnCount(std::max(0, n - 1)); }
void TStringGrid::SetRowCount(int n) { setRowCount(std::max(0, n - 1)); }

// Maps grid numbers to the header items or the table body, so (1, 1) is item(0, 0). The result is
// null for a cell that was never filled. The corner (0, 0) has no item, so callers deal with it
// first.
QTableWidgetItem* TStringGrid::ItemAt(int col, int row) const
{
    if (row == 0) return horizontalHeaderItem(col - 1);
    if (col == 0) return verticalHeaderItem(row - 1);
    return item(row - 1, col - 1);
}

QString TStringGrid::Cell(int col, int row) const
{
    if (col == 0 && row == 0) return corner_->text();
    const QTableWidgetItem* it = ItemAt(col, row);
    return it ? it->text() : QString();
}

// Numbers outside the grid are ignored without an error. The corner goes to the label, and the
// other cells to SetCellText.
void TStringGrid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
    if (col == 0 && row == 0) {
        corner_->setText(text);
        return;
    }
    SetCellText(col, row, text);
    if (col == 0 && row > 0) {
        const int w = verticalHeader()->fontMetrics().horizontalAdvance(text);
        // widestRowText_ only grows, so the column is measured again only when a longer row text
        // arrives, not for each of the 100 row numbers.
        if (w > widestRowText_) {
            widestRowText_ = w;
            FitFixedColumn();
        }
    }
}

// Reuses an existing item and creates one only for text that is not empty, so clearing an unused
// grid allocates nothing. The table takes ownership of a new item.
void TStringGrid::SetCellText(int col, int row, const QString& text)
{
    if (QTableWidgetItem* it = ItemAt(col, row)) {
        it->setText(text);
        return;
    }
    if (text.isEmpty()) return; // a missing cell is empty already
    auto* it = new QTableWidgetItem(text);
    if (row == 0) setHorizontalHeaderItem(col - 1, it);
    else if (col == 0) setVerticalHeaderItem(row - 1, it);
    else setItem(row - 1, col - 1, it);
}

// The fixed column's width was made for the Windows font; where ours draws a row's text
// wider, the column is drawn wider so the text shows whole. ColWidth keeps the width
// set, so layouts that add up the column widths stay as designed.
void TStringGrid::FitFixedColumn()
{
    verticalHeader()->setFixedWidth(std::max(fixedColWidth_, verticalHeader()->sizeHint().width()));
}

int TStringGrid::ColWidth(int col) const
{
    // Column 0 gives the width that was set, not the one drawn: with 24 set and a header that
    // needs 30, the column is drawn 30 wide and this returns 24.
    return col == 0 ? fixedColWidth_ : columnWidth(col - 1);
}

void TStringGrid::SetColWidth(int col, int width)
{
    if (col == 0) {
        fixedColWidth_ = width;
        FitFixedColumn();
    } else {
        setColumnWidth(col - 1, width);
    }
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    // The fixed row is the horizontal header, which the default section size of the rows does not
    // reach, so it gets the same height separately.
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}

void TStringGrid::SetCurrentCell(int col, int row)
{
    // QTableWidget takes the row first, so the arguments change places: (1, 1) here is the first
    // device row and column, (0, 0) there.
    setCurrentCell(row - 1, col - 1);
}

// ---- TfrmSurvey

namespace {
// The count panels' large type: Impact where the desktop has it, otherwise a bold,
// preferably narrow, sans serif, so "  Key No.n" still fits left of its count.
QFont CountFont()
{
    QFont f;
    if (QFontDatabase::hasFamily(QStringLiteral("Impact"))) {
        f.setFamily(QStringLiteral("Impact"));
    } else {
        // Only installed families are listed, in order of preference; the generic name at the end
        // keeps the list from being empty.
        QStringList families;
        for (const char* name : {"Nimbus Sans Narrow", "Liberation Sans Narrow", "Arial Narrow", "DejaVu Sans Condensed"})
            if (QFontDatabase::hasFamily(QLatin1String(name))) families << QLatin1String(name);
        families << QStringLiteral("Sans Serif");
        f.setFamilies(families);
        f.setStyleHint(QFont::SansSerif);
        f.setBold(true);
    }
    f.setPixelSize(64); // 48 points at the 96 dots per inch the layout is drawn for
    return f;
}
} // namespace

TfrmSurvey::TfrmSurvey(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setupUi(this);
    setObjectName(QStringLiteral("frmSurvey"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    QFont base(QStringLiteral("ＭＳ Ｐゴシック"));
    base.setPixelSize(12);
    setFont(base);

    sGrid = new TStringGrid(this);
    sGrid->setObjectName(QStringLiteral("sGrid"));
    // These counts include the headers: three data columns and room for 100 transmitters.
    sGrid->SetColCount(4);
    sGrid->SetRowCount(101);
    sGrid->SetDefaultRowHeight(20);

    pnlTop->SetBevel(plat::TPanel::Lowered, plat::TPanel::Raised);
    for (plat::TPanel* p : {pnlKey1, pnlKey2, pnlKey3, pnlKey4}) p->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (plat::TPanel* p : {pnlKct1, pnlKct2, pnlKct3, pnlKct4}) {
        p->SetColor(plat::clBlack());
        plat::SetFontColor(p, plat::clYellow());
    }
    sBar->SetPanelWidths({50, 50});

    auto on = [this](auto* sender, auto signal, void (TfrmSurvey::*handler)(QObject*)) {
        plat::OnEvent(this, sender, signal, handler);
    };
    on(btnStart, &QToolButton::clicked, &TfrmSurvey::btnStartClick);
    on(btnClose, &QPushButton::clicked, &TfrmSurvey::btnCloseClick);
    on(sBar, &plat::TStatusBar::doubleClicked, &TfrmSurvey::sBarDblClick);

    // Runs last, because FormCreate uses the controls made by setupUi as well as sGrid.
    plat::Guarded([this] { FormCreate(this); });
}

TfrmSurvey::~TfrmSurvey() = default;

// Works on each axis alone. Held at both edges, a control stretches: margins of 10 and 10 in a
// parent 600 wide give a width of 580, never below 0. Held only at the right or bottom, it keeps
// its size and moves. Otherwise it keeps its recorded place.
void TfrmSurvey::Anchor::Apply() const
{
    const QWidget* p = w->parentWidget();
    int x = margins.left(), y = margins.top(), width = size.width(), height = size.height();
    if (sides & Right) {
        if (sides & Left) width = std::max(0, p->width() - margins.left() - margins.right());
        else x = p->width() - margins.right() - width;
    }
    if (sides & Bottom) {
        if (sides & Top) height = std::max(0, p->height() - margins.top() - margins.bottom());
        else y = p->height() - margins.bottom() - height;
    }
    w->setGeometry(x, y, width, height);
}

// Records the distances as they are at this moment, so the control and its parent must have their
// design sizes already. QRect::right() is x + width - 1, hence the extra 1: x 10 and width 580 in
// a parent of 600 give right() 589 and a margin of 600 - 589 - 1 = 10.
void TfrmSurvey::AnchorTo(QWidget* w, int sides)
{
    const QWidget* p = w->parentWidget();
    const QRect g = w->geometry();
    anchors_.push_back({w, sides, QMargins(g.x(), g.y(), p->width() - g.right() - 1, p->height() - g.bottom() - 1),
                        g.size()});
}

// Status bar along the bottom, the grid (when shown) along the right edge, the top
// panel filling the rest; the top panel's controls keep to the edges they hold to.
void TfrmSurvey::AlignControls()
{
    const int w = width(), h = height();
    const int barH = sBar->height();
    sBar->setGeometry(0, h - barH, w, barH);
    const int body = std::max(0, h - barH);
    int topW = w;
    // isVisibleTo tells whether the grid would show with the form, so this also works while the
    // form itself is still hidden, as in FormCreate.
    if (sGrid->isVisibleTo(this)) {
        sGrid->setGeometry(w - gridWidth_, 0, gridWidth_, body);
        topW = std::max(0, w - gridWidth_);
    }
    pnlTop->setGeometry(0, 0, topW, body);
    // Anchors read the current size of their parent, so pnlTop is sized first, and a control must
    // be recorded in anchors_ after any anchored parent it has.
    for (const Anchor& a : anchors_) a.Apply();
}

void TfrmSurvey::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    AlignControls();
    plat::Guarded([this] { FormResize(this); });
}

void TfrmSurvey::showEvent(QShowEvent* e)
{
    if (!placed_) {
        // First showing: centred over the main window; later ones keep the last place.
        placed_ = true;
        if (frmMain) plat::PlaceCentred(this, frmMain);
    }
    QWidget::showEvent(e);
    // A spontaneous show event comes from the window system, for example when a minimized window
    // is restored, and must not start the panel afresh.
    if (!e->spontaneous()) plat::Guarded([this] { FormShow(this); });
}

void TfrmSurvey::closeEvent(QCloseEvent* e)
{
    plat::Guarded([this] { FormClose(this); });
    e->accept();
}

void TfrmSurvey::FormCreate(QObject*)
{
    setWindowTitle(QStringLiteral("W04QV Survey"));
    // Hidden before the layout below, so that AlignControls gives the whole width to pnlTop.
    sGrid->hide();
    pnlTop->resize(600, pnlTop->height());
    resize(600, height());
    resize(width(), btnStart->height() + sBar->height() + 584);
    plat::TPanel* rows[] = {pnlKey1, pnlKey2, pnlKey3, pnlKey4};
    rows[0]->resize(rows[0]->width(), 130);
    // Each row starts 8 pixels below the one before, so the rows lie 138 apart. This must be done
    // before AnchorTo records their geometry.
    for (int i = 1; i < 4; ++i) {
        rows[i]->resize(rows[i]->width(), 130);
        rows[i]->move(rows[i]->x(), rows[i - 1]->y() + rows[i - 1]->height() + 8);
    }
    const QFont big = CountFont();
    for (plat::TPanel* p : {pnlKey1, pnlKey2, pnlKey3, pnlKey4, pnlKct1, pnlKct2, pnlKct3, pnlKct4}) p->setFont(big);

    // The edges each control holds to, taken from its place in the form.
    for (plat::TPanel* p : rows) AnchorTo(p, Anchor::Left | Anchor::Top | Anchor::Right);
    for (plat::TPanel* p : {pnlKct1, pnlKct2, pnlKct3, pnlKct4})
        AnchorTo(p, Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);
    for (QWidget* w : std::initializer_list<QWidget*>{btnStart, edtTout, Label1, ckKeyChange})
        AnchorTo(w, Anchor::Left | Anchor::Bottom);
    AnchorTo(prgBar, Anchor::Left | Anchor::Right | Anchor::Bottom);
    AnchorTo(btnClose, Anchor::Right | Anchor::Bottom);
    // A hidden widget gets its resize event only when it is about to be shown, so the first layout
    // is asked for here.
    AlignControls();

    edtTout->setText(QStringLiteral("10"));
    ResetSurvey();
}

void TfrmSurvey::FormShow(QObject*)
{
    // Tag goes back to 0 in FormClose, so the grid is set up once for each opening of the panel.
    if (Tag != 0) return;
    Tag = 1;
    InitGrid();
    StopRun();
}

void TfrmSurvey::FormClose(QObject*)
{
    StopRun();
    Tag = 0;
}

void TfrmSurvey::FormResize(QObject*) {}

// Button up and idle; the counts stay as the run left them.
void TfrmSurvey::StopRun()
{
    // setChecked does not emit clicked, so btnStartClick is not entered again from here.
    btnStart->setChecked(false);
    btnStart->setText(QStringLiteral("Start"));
    prgBar->hide();
}

void TfrmSurvey::btnStartClick(QObject*)
{
    // The click has already toggled the button: down starts a run, up ends the one
    // under way at once, as closing the panel would.
    if (!btnStart->isChecked()) {
        StopRun();
        return;
    }
    btnStart->setText(QStringLiteral("Busy"));
    ResetSurvey();
}

void TfrmSurvey::btnCloseClick(QObject*)
{
    close();
}

void TfrmSurvey::InitGrid()
{
    sGrid->SetColCount(4);
    sGrid->SetRowCount(101);
    const char* const headers[] = {"No", "DeviceID", "Key", "Comments"};
    const int widths[] = {24, 200, 40, 300};
    for (int c = 0; c < 4; ++c) {
        sGrid->SetCell(c, 0, QLatin1String(headers[c]));
        sGrid->SetColWidth(c, widths[c]);
    }
    for (int r = 1; r < sGrid->RowCount(); ++r) sGrid->SetCell(0, r, QString::asprintf("%3d", r));
    ClearGrid();
}

void TfrmSurvey::ClearGrid()
{
    // Starts at 1 in both directions, so the headings and the row numbers stay.
    for (int r = 1; r < sGrid->RowCount(); ++r)
        for (int c = 1; c < sGrid->ColCount(); ++c) sGrid->SetCell(c, r, QString());
    sGrid->SetCurrentCell(1, 1);
}

void TfrmSurvey::ResetSurvey()
{
    std::fill(std::begin(FKct), std::end(FKct), 0);
    sBar->SetPanelText(0, QString());
    sBar->SetPanelText(1, QString());
    for (plat::TPanel* p : {pnlKct1, pnlKct2, pnlKct3, pnlKct4}) p->SetCaption(QString());
    ClearGrid();
    // The value goes to 0 before the range changes: a value left from a longer run could lie
    // outside the new range, which makes QProgressBar reset itself to no value.
    prgBar->setValue(0);
    // The bar counts half seconds; a length it cannot hold counts as no number.
    int32_t seconds = 0;
    // Text that is no number, a negative number or one too large to double gives 10 seconds, a
    // maximum of 20. The limit INT32_MAX / 2 keeps 2 * seconds within int32_t. Zero is accepted
    // and ends the run at the first tick.
    if (!plat::TryStrToInt(edtTout->text(), seconds) || seconds < 0 || seconds > INT32_MAX / 2) seconds = 10;
    prgBar->setRange(0, 2 * seconds);
    prgBar->show();
    if (frmMain) frmMain->memoRecv->ClearLines();
}

void TfrmSurvey::RecvSurveyFrame(QString line)
{
    if (!btnStart->isChecked()) return;
    // The last place read below is 70, so a line of this length holds all the fields. Each byte
    // takes four characters, as in "83h ", so the 15 characters of the id are four bytes without
    // the last space.
    if (line.size() < 76) return;
    // Fixed places in the hex line: MakerCode's first two bytes, SrcID, KeyNo.
    const QString maker = line.mid(53, 7);
    if (maker != QLatin1String("83h 41h")) return;
    sBar->SetPanelText(1, maker);
    const QString id = line.mid(37, 15);
    const QString keyText = line.mid(69, 2);
    bool ok = false;
    const int key = keyText.toInt(&ok, 16);
    if (!ok || key < 1 || key > 4) return;

    // Rows fill from the top without gaps, so the first empty row means the id is new. When all
    // 100 rows hold other ids, the loop ends and the transmitter is not counted.
    for (int row = 1; row < sGrid->RowCount(); ++row) {
        const QString rowId = sGrid->Cell(1, row);
        if (rowId == id) {
            // A transmitter counts once: under its first key, or its latest with Key Change.
            if (ckKeyChange->isChecked()) {
                // Moves the transmitter from its old key to the new one, so the sum of the counts
                // stays the same: from "02" to "03", FKct[1] drops by one and FKct[2] rises by
                // one. The same key again changes nothing.
                const int old = sGrid->Cell(2, row).toInt(&ok, 16);
                if (ok && old >= 1 && old <= 4) --FKct[old - 1];
                ++FKct[key - 1];
                sGrid->SetCell(2, row, keyText);
            }
            break;
        }
        if (rowId.isEmpty()) {
            ++FKct[key - 1];
            sGrid->SetCell(1, row, id);
            sGrid->SetCell(2, row, keyText);
            break;
        }
    }
    plat::TPanel* counts[] = {pnlKct1, pnlKct2, pnlKct3, pnlKct4};
    for (int k = 0; k < 4; ++k) counts[k]->SetCaption(QString::number(FKct[k]));
}

void TfrmSurvey::ClockTick()
{
    if (!btnStart->isChecked()) return;
    // A run of 10 seconds has a maximum of 20: twenty ticks fill the bar and the next one ends the
    // run. The full bar and the counts stay on show, and RecvSurveyFrame ignores further lines
    // because the button is up.
    if (prgBar->value() < prgBar->maximum()) {
        prgBar->setValue(prgBar->value() + 1);
    } else {
        btnStart->setChecked(false);
        btnStart->setText(QStringLiteral("Start"));
        plat::PlaySoundAsync(QStringLiteral("chimes.wav"));
    }
}

void TfrmSurvey::sBarDblClick(QObject*)
{
    // pnlTop's width is read before the form is resized, because the resize can run AlignControls
    // while the grid is still in its old state and give pnlTop a passing width. The AlignControls
    // call after hide or show settles it.
    if (sGrid->isVisibleTo(this)) {
        resize(pnlTop->width(), height());
        sGrid->hide();
    } else {
        // With the widths from InitGrid this is 24 + 200 + 40 + 24 = 288, so a form 600 wide grows
        // to 888. The Comments column is left out of the sum and is reached by scrolling.
        gridWidth_ = sGrid->ColWidth(0) + sGrid->ColWidth(1) + sGrid->ColWidth(2) + 24;
        resize(pnlTop->width() + gridWidth_, height());
        sGrid->show();
    }
    AlignControls();
    const int screenWidth = screen() ? screen()->geometry().width() : 0;
    move((screenWidth - frameGeometry().width()) / 2, y());
}

void TfrmMain::mmSurveyClick(QObject*)
{
    // A panel already open is only brought forward, so a run under way goes on. Otherwise show()
    // leads through showEvent to FormShow, which sets up the grid.
    if (frmSurvey->isVisible()) {
        frmSurvey->raise();
        frmSurvey->activateWindow();
    } else {
        frmSurvey->show();
    }
}
