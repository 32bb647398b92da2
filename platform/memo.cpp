#include "memo.h"

#include "plaintext.h"

#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace plat {

namespace {

void (*createdHook)(TMemo*) = nullptr;

constexpr int kMargin = 4;        // between the view's edge and the text
constexpr int kLongLine = 4096;   // longer lines are drawn and measured by columns
constexpr int kFillBand = 64;     // pixel rows filled at a time

// Columns a character takes in a monospace font: the wide East Asian forms take two.
int Columns(char16_t c)
{
    if (c < 0x1100) return 1;
    if (c >= 0xFF61 && c <= 0xFF9F) return 1; // half-width katakana
    if (c >= 0xD800 && c <= 0xDFFF) return 1; // each half of a pair
    return 2;
}

int LineColumns(QStringView s)
{
    int n = 0;
    for (QChar c : s) n += Columns(c.unicode());
    return n;
}

bool IsWordChar(QChar c) { return !c.isSpace(); }

// Text a key or an input method types: no control characters (Tab moves the focus).
bool Printable(const QString& t)
{
    if (t.isEmpty()) return false;
    for (char32_t c : t.toUcs4())
        if (!QChar::isPrint(c)) return false;
    return true;
}

// A menu item's text with its shortcut, as the desktop's text fields show it.
QString WithKey(const QString& text, QKeySequence::StandardKey key)
{
    const QString k = QKeySequence(key).toString(QKeySequence::NativeText);
    return k.isEmpty() ? text : text + QLatin1Char('\t') + k;
}

} // namespace

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // The view fills what it paints itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    showTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, &TMemo::Show);
    barTimer_.setSingleShot(true);
    connect(&barTimer_, &QTimer::timeout, this, &TMemo::SyncBar);
    connect(&blinkTimer_, &QTimer::timeout, this, &TMemo::Blink);
    setAttribute(Qt::WA_InputMethodEnabled, Editable());
    sinceShow_.start();
    sinceBar_.start();
    sinceLine_.start();
    FontChanged();
    if (createdHook) createdHook(this);
}

TMemo::~TMemo() = default;

void TMemo::SetCreatedHook(void (*hook)(TMemo*)) { createdHook = hook; }

void TMemo::SetDelegate(std::unique_ptr<Delegate> d)
{
    delegate_ = std::move(d);
    horizontalScrollBar()->hide();
    verticalScrollBar()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditableChanged();
}

// ---- lines

int TMemo::LineCount() const { return delegate_ ? delegate_->LineCount() : int(lines_.size()); }

QString TMemo::Line(int i) const { return delegate_ ? delegate_->Line(i) : lines_.value(i); }

QStringList TMemo::Lines() const { return delegate_ ? delegate_->Lines() : lines_; }

void TMemo::AddLine(const QString& text)
{
    emit lineAdded(text);
    if (delegate_) return delegate_->AddLine(text);
    lines_.append(text);
    sinceLine_.restart();
    Changed(false);
}

void TMemo::ClearLines()
{
    if (delegate_) return delegate_->ClearLines();
    lines_.clear();
    maxWidth_ = 0;
    widthScanned_ = 0;
    Changed(true);
}

void TMemo::SetLines(const QStringList& lines)
{
    if (delegate_) return delegate_->SetLines(lines);
    lines_ = lines;
    maxWidth_ = 0;
    widthScanned_ = 0;
    MeasureWidths(); // now: a long text takes its moment as it loads, not with the lines after it
    Changed(true);
}

void TMemo::BeginUpdate()
{
    if (delegate_) return delegate_->BeginUpdate();
    ++updating_;
}

void TMemo::EndUpdate()
{
    if (delegate_) return delegate_->EndUpdate();
    if (updating_ == 0 || --updating_ > 0) return;
    if (pendingShow_) ScheduleShow();
}

QString TMemo::toPlainText() const
{
    QString out;
    for (const QString& l : Lines()) out += l + QLatin1Char('\n');
    return out;
}

void TMemo::setPlainText(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) lines.removeLast(); // a final line end starts no line
    SetLines(lines);
}

void TMemo::setLineWrapMode(QPlainTextEdit::LineWrapMode mode)
{
    wrap_ = mode != QPlainTextEdit::NoWrap;
    setHorizontalScrollBarPolicy(wrap_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    SetLines(QStringList(lines_));
    EditableChanged();
}

// Notes a change; the view follows at most every kShowIntervalMs.
void TMemo::Changed(bool all)
{
    if (all) {
        repaintAll_ = true;
        layouts_.clear();
        DropSelection();
    }
    pendingShow_ = true;
    if (updating_ == 0) ScheduleShow();
}

void TMemo::ScheduleShow()
{
    const qint64 since = sinceShow_.elapsed();
    if (since >= kShowIntervalMs) {
        // Due: in this pass of the event loop, without a wake of its own.
        if (!showTimer_.isActive() || showTimer_.interval() != 0) showTimer_.start(0);
        return;
    }
    // Not yet due. While lines stream in, the receive step that comes after the show is
    // due brings it; the timer is for lines that come alone.
    if (!showTimer_.isActive()) showTimer_.start(int(kShowLatestMs - since));
}

bool TMemo::Streaming() const { return sinceLine_.isValid() && sinceLine_.elapsed() < 1000 && !delegate_; }

void TMemo::showEvent(QShowEvent* e)
{
    QAbstractScrollArea::showEvent(e);
    if (paced_ == window()) return;
    if (paced_) paced_->removeEventFilter(this);
    paced_ = window();
    if (paced_ != this) paced_->installEventFilter(this);
}

// While lines stream in, each receive step changes other parts of the window too (the
// status bar): the window's paint passes wait for the monitor's next show, so it is
// painted once per show instead of once per step. (A repaint asked for meanwhile waits too.)
bool TMemo::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == paced_ && e->type() == QEvent::UpdateRequest && !syncing_ && Streaming()) {
        windowDirty_ = true;
        ScheduleShow();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, e);
}

// Brings the view up to date with the lines and scrolls to the last one.
void TMemo::Show()
{
    sinceShow_.restart();
    if (pendingShow_) ShowLines();
    if ((windowDirty_ || Streaming()) && paced_ && paced_ != this) {
        windowDirty_ = false;
        syncing_ = true;
        QEvent sync(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(paced_, &sync);
        syncing_ = false;
    }
}

void TMemo::ShowLines()
{
    pendingShow_ = false;
    const int before = shownLines_;
    shownLines_ = int(lines_.size());
    if (wrap_) Relayout();
    const bool all = repaintAll_ || wrap_;
    repaintAll_ = false;
    if (all) {
        layouts_.clear();
        topRow_ = std::max(0, RowCount() - VisibleRows());
        viewport()->update();
    } else {
        ScrollTo(std::max(0, RowCount() - VisibleRows()));
        // The new lines' rows that the scroll did not bring in (a view not yet full).
        const int top = std::max(0, (before - topRow_) * RowHeight());
        if (top < viewport()->height()) viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
    }
    SyncBar();
}

// Moves the view to a first row: the rows that stay are copied, the rest drawn.
void TMemo::ScrollTo(int row)
{
    const int dy = (topRow_ - row) * RowHeight();
    topRow_ = row;
    if (dy == 0) return;
    // When most rows are new, drawing them all is cheaper than a copy (which waits for the display).
    if (2 * std::abs(dy) >= viewport()->height())
        viewport()->update();
    else
        viewport()->scroll(0, dy);
}

// The scroll bars follow the view, at most every kBarIntervalMs while lines stream in:
// each change of the slider repaints the whole bar.
void TMemo::SyncBar()
{
    const qint64 wait = kBarIntervalMs - sinceBar_.elapsed();
    if (wait > 0) {
        if (!barTimer_.isActive()) barTimer_.start(int(wait));
        return;
    }
    barTimer_.stop();
    sinceBar_.restart();
    UpdateScrollBars();
}

int TMemo::VisibleRows() const { return std::max(1, viewport()->height() / RowHeight()); }

int TMemo::RowCount() const
{
    return wrap_ ? (firstRow_.empty() ? 0 : firstRow_.back()) : shownLines_;
}

void TMemo::UpdateScrollBars()
{
    const int rows = VisibleRows();
    syncingBar_ = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, RowCount() - rows));
    v->setPageStep(rows);
    v->setSingleStep(1);
    v->setValue(topRow_);
    MeasureWidths();
    QScrollBar* h = horizontalScrollBar();
    const int width = wrap_ ? 0 : maxWidth_ + 2 * kMargin;
    h->setRange(0, std::max(0, width - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(int(charWidth_ * 2));
    syncingBar_ = false;
    // A range that shrank may have moved the view.
    if (v->value() != topRow_) ScrollTo(v->value());
}

// The widest line: lines added are measured when the scroll bar follows, not as each comes.
void TMemo::MeasureWidths()
{
    if (wrap_) return;
    for (; widthScanned_ < int(lines_.size()); ++widthScanned_)
        maxWidth_ = std::max(maxWidth_, TextWidth(lines_.at(widthScanned_)));
}

int TMemo::TextWidth(const QString& line) const
{
    qreal w = 0;
    if (line.size() > kLongLine)
        w = qreal(LineColumns(line)) * charWidth_;
    else
        for (QChar c : line) w += Advance(c);
    return int(std::min<qreal>(std::ceil(w), INT_MAX / 2));
}

// ---- view

// How a character is drawn: a glyph of the memo's font placed by its advance where no
// shaping is needed (Latin, Greek, Cyrillic, the East Asian forms), else shaped text.
const TMemo::Glyph& TMemo::GlyphFor(QChar c) const
{
    auto it = glyphs_.constFind(c.unicode());
    if (it != glyphs_.constEnd()) return it.value();
    Glyph g;
    const char16_t u = c.unicode();
    if (DrawnWithoutShaping(c)) {
        const QList<quint32> idx = rawFont_.glyphIndexesForString(QString(c));
        if (idx.size() == 1 && idx[0] != 0) {
            g.plain = true;
            g.index = idx[0];
            g.advance = rawFont_.advancesForGlyphIndexes(idx).value(0).x();
        }
    }
    if (!g.plain) g.advance = QFontMetricsF(font()).horizontalAdvance(c);
    return glyphs_.insert(u, g).value();
}

TMemo::Layout TMemo::MakeLayout(const QString& text, int from, int count, bool glyphs) const
{
    Layout l;
    if (!glyphs) { // only whether it needs shaping
        for (int i = from; i < from + count && !l.shaped; ++i) l.shaped = !GlyphFor(text[i]).plain;
        if (!l.shaped) return l;
    }
    QList<quint32> idx;
    QList<QPointF> pos;
    idx.reserve(count);
    pos.reserve(count);
    qreal x = 0;
    for (int i = from; i < from + count; ++i) {
        const Glyph& g = GlyphFor(text[i]);
        if (!g.plain) {
            l.shaped = true;
            break;
        }
        if (text[i] != QLatin1Char(' ')) { // a blank draws nothing
            idx.append(g.index);
            pos.append(QPointF(x, 0));
        }
        x += g.advance;
    }
    if (l.shaped) {
        l.text = QStaticText(text.mid(from, count));
        l.text.setTextFormat(Qt::PlainText);
        l.text.prepare(QTransform(), font());
    } else {
        l.run.setRawFont(rawFont_);
        l.run.setGlyphIndexes(idx);
        l.run.setPositions(pos);
    }
    return l;
}

void TMemo::FontChanged()
{
    const QFontMetrics fm(font());
    rowHeight_ = std::max(1, fm.lineSpacing());
    ascent_ = fm.ascent();
    rawFont_ = QRawFont::fromFont(font());
    glyphs_.clear();
    words_.clear();
    charWidth_ = std::max<qreal>(1, Advance(QLatin1Char('0')));
    layouts_.clear();
    maxWidth_ = 0;
    widthScanned_ = 0;
    if (wrap_) Relayout();
    UpdateScrollBars();
    viewport()->update();
}

void TMemo::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange) FontChanged();
}

void TMemo::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    if (wrap_) Relayout();
    UpdateScrollBars();
}

void TMemo::scrollContentsBy(int dx, int dy)
{
    // The bar may lag behind the view: the view moves from where it is.
    if (dy != 0 && !syncingBar_) ScrollTo(verticalScrollBar()->value());
    if (dx == 0) return;
    if (std::abs(dx) >= viewport()->width())
        viewport()->update();
    else
        viewport()->scroll(dx, 0);
}

// x of the character at col in a line drawn from 0.
qreal TMemo::ColumnX(const QString& line, int col) const
{
    col = std::clamp(col, 0, int(line.size()));
    if (line.size() > kLongLine) return qreal(LineColumns(QStringView(line).left(col))) * charWidth_;
    qreal x = 0;
    for (int i = 0; i < col; ++i) x += Advance(line[i]);
    return x;
}

void TMemo::PaintRow(QPainter& p, int line, int y, int left)
{
    const QString& text = lines_.at(line);
    const int width = viewport()->width();
    std::optional<Layout> slice; // made only where needed: a layout allocates
    const Layout* l = nullptr;
    qreal x = left;
    if (text.size() <= kLongLine) {
        auto it = layouts_.find(line);
        // Plain lines are drawn word by word; their glyphs are placed only for a selection.
        if (it == layouts_.end()) it = layouts_.insert(line, MakeLayout(text, 0, int(text.size()), false));
        l = &it.value();
    } else {
        // Only the part in view, placed by columns: a line of any length costs the same.
        const int skip = std::max(0, int(-left / charWidth_) - 4);
        int cols = 0, i = 0;
        while (i < text.size() && cols < skip) cols += Columns(text[i++].unicode());
        const int start = i;
        const int need = int(width / charWidth_) + 8;
        for (int c = 0; i < text.size() && c < need; ++i) c += Columns(text[i].unicode());
        slice = MakeLayout(text, start, i - start);
        l = &*slice;
        x = left + cols * charWidth_;
    }
    auto draw = [&] {
        if (l->shaped)
            p.drawStaticText(QPointF(x, y), l->text);
        else
            p.drawGlyphRun(QPointF(x, y + ascent_), l->run);
    };
    p.setPen(palette().color(QPalette::Text));
    if (!l->shaped && text.size() <= kLongLine)
        DrawWords(p, text, x, y);
    else
        draw();
    const Pos from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    if (from == to || line < from.line || line > to.line) return;
    const qreal x0 = line == from.line ? left + ColumnX(text, from.col) : 0;
    const qreal x1 = line == to.line ? left + ColumnX(text, to.col) : width;
    const QRectF r(x0, y, std::max<qreal>(0, x1 - x0), RowHeight());
    if (!l->shaped && l->run.glyphIndexes().isEmpty()) {
        slice = MakeLayout(text, 0, int(text.size()));
        l = &*slice;
    }
    p.save();
    p.setClipRect(r);
    p.fillRect(r, palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::HighlightedText));
    draw();
    p.restore();
}

void TMemo::DrawWords(QPainter& p, const QString& text, qreal x, int y)
{
    const QRgb fg = palette().color(QPalette::Text).rgba(), base = palette().color(QPalette::Base).rgba();
    if (fg != wordsFg_ || base != wordsBase_) {
        words_.clear();
        wordsFg_ = fg;
        wordsBase_ = base;
    }
    const int right = viewport()->width();
    const int n = int(text.size());
    for (int i = 0; i < n && x < right;) {
        if (text[i] == QLatin1Char(' ')) {
            x += Advance(text[i++]);
            continue;
        }
        int j = i;
        qreal w = 0;
        for (; j < n && text[j] != QLatin1Char(' '); ++j) w += Advance(text[j]);
        if (x + w > 0) p.drawImage(QPoint(qRound(x), y), WordImage(QStringView(text).mid(i, j - i), w));
        x += w;
        i = j;
    }
}

const QImage& TMemo::WordImage(QStringView word, qreal width)
{
    constexpr int kWords = 1024; // kept at a time (a few MB at most)
    const size_t key = qHash(word);
    auto it = words_.find(key);
    if (it != words_.end() && it->text == word) return it->image;
    if (words_.size() >= kWords) words_.clear();
    const qreal dpr = devicePixelRatioF();
    Word w;
    w.text = word.toString();
    w.image = QImage(int(std::ceil(width * dpr)) + 1, int(std::ceil(RowHeight() * dpr)), QImage::Format_RGB32);
    w.image.setDevicePixelRatio(dpr);
    w.image.fill(QColor::fromRgba(wordsBase_));
    {
        QPainter ip(&w.image);
        ip.setPen(QColor::fromRgba(wordsFg_));
        const Layout l = MakeLayout(w.text, 0, int(w.text.size()));
        ip.drawGlyphRun(QPointF(0, ascent_), l.run);
    }
    return words_.insert(key, std::move(w))->image;
}

void TMemo::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    const QRect area = e->rect();
    // In bands: the raster engine hands a fill of many pixel rows to its thread pool,
    // and waking its threads costs more than the fill.
    const QColor base = palette().color(QPalette::Base);
    for (int y = area.top(); y <= area.bottom(); y += kFillBand)
        p.fillRect(QRect(area.left(), y, area.width(), std::min(kFillBand, area.bottom() + 1 - y)), base);
    p.setFont(font());
    if (delegate_) return;
    if (wrap_) return PaintWrapped(p, area);
    const int first = topRow_;
    const int left = kMargin - horizontalScrollBar()->value();
    const int r0 = std::max(0, area.top() / RowHeight());
    const int r1 = area.bottom() / RowHeight();
    const int shown = std::min(shownLines_, int(lines_.size()));
    for (int r = r0; r <= r1 && first + r < shown; ++r) PaintRow(p, first + r, r * RowHeight(), left);
    if (caretOn_ && Editable() && hasFocus()) {
        const QRect c = CaretRect();
        if (c.intersects(area)) p.fillRect(QRect(c.x() + 1, c.y(), 1, c.height()), palette().color(QPalette::Text));
    }
    // Keep the layouts of the lines in view only.
    if (layouts_.size() > 4 * (VisibleRows() + 1)) {
        for (auto it = layouts_.begin(); it != layouts_.end();)
            it = (it.key() < first || it.key() > first + VisibleRows()) ? layouts_.erase(it) : std::next(it);
    }
}

void TMemo::Relayout()
{
    firstRow_.assign(1, 0);
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    for (const QString& l : lines_) {
        QTextLayout layout(l, font());
        layout.beginLayout();
        int rows = 0;
        for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine()) {
            tl.setLineWidth(width);
            ++rows;
        }
        layout.endLayout();
        firstRow_.push_back(firstRow_.back() + std::max(1, rows));
    }
}

void TMemo::PaintWrapped(QPainter& p, const QRect& area)
{
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    const int topRow = topRow_;
    p.setPen(palette().color(QPalette::Text));
    for (int i = 0; i + 1 < int(firstRow_.size()) && i < int(lines_.size()); ++i) {
        const int y = (firstRow_[size_t(i)] - topRow) * RowHeight();
        if (y > area.bottom()) break;
        if ((firstRow_[size_t(i) + 1] - topRow) * RowHeight() < area.top()) continue;
        QTextLayout layout(lines_.at(i), font());
        layout.beginLayout();
        int row = 0;
        for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine()) {
            tl.setLineWidth(width);
            tl.setPosition(QPointF(0, row++ * RowHeight()));
        }
        layout.endLayout();
        layout.draw(&p, QPointF(kMargin, y));
    }
}

// ---- selection

TMemo::Pos TMemo::HitTest(const QPoint& at) const
{
    Pos pos;
    const int n = int(lines_.size());
    if (n == 0 || wrap_) return pos;
    pos.line = std::clamp(topRow_ + at.y() / RowHeight(), 0, n - 1);
    pos.col = ColumnAt(lines_.at(pos.line), at.x() - kMargin + horizontalScrollBar()->value());
    return pos;
}

// The column nearest to x in a line drawn from 0.
int TMemo::ColumnAt(const QString& text, qreal x) const
{
    if (x <= 0) return 0;
    if (text.size() > kLongLine) {
        int cols = 0, i = 0;
        const int want = int(x / charWidth_);
        while (i < text.size() && cols + Columns(text[i].unicode()) <= want) cols += Columns(text[i++].unicode());
        return i;
    }
    qreal left = 0;
    int col = 0;
    for (; col < text.size(); ++col) {
        const qreal w = Advance(text[col]);
        if (x < left + w / 2) break;
        left += w;
    }
    return col;
}

void TMemo::DropSelection()
{
    anchor_ = caret_ = Pos();
    selecting_ = false;
    goalX_ = -1;
}

QString TMemo::selectedText() const
{
    const Pos from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    if (from == to || delegate_) return QString();
    QStringList out;
    for (int l = from.line; l <= to.line && l < int(lines_.size()); ++l) {
        const QString& t = lines_.at(l);
        const int a = l == from.line ? from.col : 0;
        const int b = l == to.line ? to.col : int(t.size());
        out << t.mid(a, b - a);
    }
    return out.join(QLatin1Char('\n'));
}

void TMemo::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TMemo::selectAll()
{
    if (lines_.isEmpty()) return;
    anchor_ = Pos();
    caret_ = Pos{int(lines_.size()) - 1, int(lines_.last().size())};
    viewport()->update();
}

void TMemo::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
    caret_ = HitTest(e->position().toPoint());
    if (!(e->modifiers() & Qt::ShiftModifier)) anchor_ = caret_;
    selecting_ = true;
    goalX_ = -1;
    RestartBlink();
    viewport()->update();
}

void TMemo::mouseMoveEvent(QMouseEvent* e)
{
    if (!selecting_ || !(e->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(e);
    caret_ = HitTest(e->position().toPoint());
    viewport()->update();
}

void TMemo::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        if (!(anchor_ == caret_) && QApplication::clipboard()->supportsSelection())
            QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
        return; // taken
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || lines_.isEmpty() || wrap_) return QAbstractScrollArea::mouseDoubleClickEvent(e);
    const Pos at = HitTest(e->position().toPoint());
    const QString& t = lines_.at(at.line);
    int a = at.col, b = at.col;
    while (a > 0 && IsWordChar(t[a - 1])) --a;
    while (b < t.size() && IsWordChar(t[b])) ++b;
    anchor_ = Pos{at.line, a};
    caret_ = Pos{at.line, b};
    viewport()->update();
}

void TMemo::keyPressEvent(QKeyEvent* e)
{
    if (e == QKeySequence::Copy) return copy();
    if (e == QKeySequence::SelectAll) return selectAll();
    if (Editable()) {
        if (e == QKeySequence::Cut) return cut();
        if (e == QKeySequence::Paste) return paste();
        if (MoveKey(e)) return;
        const bool selected = !(anchor_ == caret_);
        switch (e->key()) {
        case Qt::Key_Backspace: return selected ? RemoveSelection() : Replace(Before(caret_), caret_, QString());
        case Qt::Key_Delete: return selected ? RemoveSelection() : Replace(caret_, After(caret_), QString());
        case Qt::Key_Return:
        case Qt::Key_Enter: return Insert(QStringLiteral("\n"));
        default: break;
        }
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && Printable(e->text()))
            return Insert(e->text());
        return QAbstractScrollArea::keyPressEvent(e);
    }
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    switch (e->key()) {
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) v->setValue(0);
        h->setValue(0);
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) v->setValue(v->maximum());
        else h->setValue(h->maximum());
        break;
    default: return QAbstractScrollArea::keyPressEvent(e);
    }
}

void TMemo::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    if (Editable()) {
        const bool selected = !selectedText().isEmpty();
        menu.addAction(WithKey(tr("Cu&t"), QKeySequence::Cut), this, &TMemo::cut)->setEnabled(selected);
        menu.addAction(WithKey(tr("&Copy"), QKeySequence::Copy), this, &TMemo::copy)->setEnabled(selected);
        menu.addAction(WithKey(tr("&Paste"), QKeySequence::Paste), this, &TMemo::paste)
            ->setEnabled(!QApplication::clipboard()->text().isEmpty());
        menu.addAction(tr("Delete"), this, &TMemo::RemoveSelection)->setEnabled(selected);
        menu.addSeparator();
        menu.addAction(WithKey(tr("Select All"), QKeySequence::SelectAll), this, &TMemo::selectAll)
            ->setEnabled(!lines_.isEmpty());
        menu.exec(e->globalPos());
        return;
    }
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TMemo::copy);
    copyAction->setEnabled(!selectedText().isEmpty());
    menu.addAction(tr("Select All"), this, &TMemo::selectAll)->setEnabled(!lines_.isEmpty());
    menu.exec(e->globalPos());
}

// ---- editing

void TMemo::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    EditableChanged();
}

void TMemo::EditableChanged()
{
    setAttribute(Qt::WA_InputMethodEnabled, Editable());
    RestartBlink();
    viewport()->update();
}

TMemo::Pos TMemo::Clamped(Pos p) const
{
    if (lines_.isEmpty()) return Pos();
    p.line = std::clamp(p.line, 0, int(lines_.size()) - 1);
    p.col = std::clamp(p.col, 0, int(lines_.at(p.line).size()));
    return p;
}

// The position one character back or on, across line ends; a surrogate pair is one character.
TMemo::Pos TMemo::Before(Pos p) const
{
    p = Clamped(p);
    if (p.col == 0) return p.line == 0 ? p : Pos{p.line - 1, int(lines_.at(p.line - 1).size())};
    const QString& t = lines_.at(p.line);
    --p.col;
    if (p.col > 0 && t[p.col].isLowSurrogate() && t[p.col - 1].isHighSurrogate()) --p.col;
    return p;
}

TMemo::Pos TMemo::After(Pos p) const
{
    p = Clamped(p);
    if (lines_.isEmpty()) return p;
    const QString& t = lines_.at(p.line);
    if (p.col == t.size()) return p.line + 1 < lines_.size() ? Pos{p.line + 1, 0} : p;
    ++p.col;
    if (p.col < t.size() && t[p.col].isLowSurrogate() && t[p.col - 1].isHighSurrogate()) ++p.col;
    return p;
}

void TMemo::MoveCaret(Pos to, bool extend)
{
    const bool selected = !(anchor_ == caret_);
    const Pos old = caret_;
    caret_ = Clamped(to);
    if (!extend) anchor_ = caret_;
    EnsureCaretVisible();
    // Where the old caret is now that the view may have moved.
    viewport()->update(CaretRect(old));
    if (selected || !(anchor_ == caret_)) viewport()->update();
    RestartBlink();
}

// The keys that move the caret; Shift extends the selection.
bool TMemo::MoveKey(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const Pos from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    const bool selected = !(from == to);
    int down = 0;
    Pos p = caret_;
    switch (e->key()) {
    case Qt::Key_Left: p = selected && !shift ? from : Before(caret_); break;
    case Qt::Key_Right: p = selected && !shift ? to : After(caret_); break;
    case Qt::Key_Up: down = -1; break;
    case Qt::Key_Down: down = 1; break;
    case Qt::Key_PageUp: down = -VisibleRows(); break;
    case Qt::Key_PageDown: down = VisibleRows(); break;
    case Qt::Key_Home: p = ctrl ? Pos() : Pos{caret_.line, 0}; break;
    case Qt::Key_End:
        p = ctrl && !lines_.isEmpty() ? Pos{int(lines_.size()) - 1, int(lines_.last().size())}
                                      : Pos{caret_.line, int(Line(caret_.line).size())};
        break;
    default: return false;
    }
    if (down != 0 && !lines_.isEmpty()) {
        // Up and Down keep to the column where they started, through shorter lines.
        if (goalX_ < 0) goalX_ = ColumnX(Line(caret_.line), caret_.col);
        p.line = std::clamp(caret_.line + down, 0, int(lines_.size()) - 1);
        p.col = ColumnAt(lines_.at(p.line), goalX_);
        const qreal keep = goalX_;
        MoveCaret(p, shift);
        goalX_ = keep;
        return true;
    }
    goalX_ = -1;
    MoveCaret(p, shift);
    return true;
}

void TMemo::Insert(const QString& text) { Replace(std::min(anchor_, caret_), std::max(anchor_, caret_), text); }

void TMemo::RemoveSelection() { Insert(QString()); }

void TMemo::cut()
{
    if (!Editable()) return;
    copy();
    RemoveSelection();
}

void TMemo::paste()
{
    if (!Editable()) return;
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) Insert(text);
}

// Replaces the text between two positions; "\r\n", "\r" and "\n" in the text end lines.
// The caret follows the new text.
void TMemo::Replace(Pos from, Pos to, const QString& text)
{
    if (!Editable()) return;
    from = Clamped(from);
    to = Clamped(to);
    if (from == to && text.isEmpty()) return;
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList pieces = plain.split(QLatin1Char('\n'));
    const bool empty = lines_.isEmpty();
    if (empty) lines_.append(QString()); // a cleared memo takes typing in a first line
    const QString head = lines_.at(from.line).left(from.col);
    const QString tail = lines_.at(to.line).mid(to.col);
    lines_.erase(lines_.begin() + from.line + 1, lines_.begin() + to.line + 1);
    const int added = int(pieces.size()) - 1;
    if (added > 0) lines_.insert(from.line + 1, added, QString()); // one move of the lines after
    for (int i = 0; i <= added; ++i) lines_[from.line + i] = pieces.at(i);
    lines_[from.line].prepend(head);
    const Pos end{from.line + added, int(lines_.at(from.line + added).size())};
    lines_[end.line].append(tail);
    anchor_ = caret_ = end;
    goalX_ = -1;
    Edited(from.line, empty ? -1 : to.line, end.line);
}

// Lines first..oldLast were replaced by first..newLast: the view shows them now, and the
// widest line and the scroll bars follow.
void TMemo::Edited(int first, int oldLast, int newLast)
{
    const int delta = newLast - oldLast;
    // Layouts are kept by line number: lines that moved lose theirs. (The word pictures
    // are kept by their text, so an edit changes which are drawn, never what they show.)
    if (delta == 0)
        layouts_.remove(first);
    else
        layouts_.clear();
    if (first < shownLines_ || !pendingShow_) shownLines_ = std::clamp(shownLines_ + delta, 0, int(lines_.size()));
    if (!wrap_ && first < widthScanned_) {
        widthScanned_ = widthScanned_ > oldLast ? widthScanned_ + delta : newLast + 1;
        for (int i = first; i <= newLast; ++i) maxWidth_ = std::max(maxWidth_, TextWidth(lines_.at(i)));
    }
    // Scrolled first: the rows it copies are then drawn again where they are now.
    EnsureCaretVisible();
    const int top = (first - topRow_) * RowHeight();
    const int w = viewport()->width(), h = viewport()->height();
    if (delta == 0)
        viewport()->update(QRect(0, top, w, RowHeight()));
    else if (top < h)
        viewport()->update(QRect(0, top, w, h - top)); // the lines below moved
    RestartBlink();
}

// Scrolls the least that brings the caret into view.
void TMemo::EnsureCaretVisible()
{
    if (wrap_) return;
    const int rows = VisibleRows();
    int top = topRow_;
    if (caret_.line < top)
        top = caret_.line;
    else if (caret_.line >= top + rows)
        top = caret_.line - rows + 1;
    top = std::clamp(top, 0, std::max(0, RowCount() - rows));
    if (top != topRow_) ScrollTo(top);
    UpdateScrollBars();
    QScrollBar* hb = horizontalScrollBar();
    const int x = int(std::ceil(ColumnX(Line(caret_.line), caret_.col)));
    const int room = std::max(0, viewport()->width() - 2 * kMargin);
    if (x < hb->value())
        hb->setValue(x);
    else if (x > hb->value() + room)
        hb->setValue(x - room);
}

// Where the caret is drawn, in the view; empty when its line is out of view.
QRect TMemo::CaretRect(Pos at) const
{
    const int row = at.line - topRow_;
    if (wrap_ || row < 0 || row > VisibleRows() || (!lines_.isEmpty() && at.line >= shownLines_)) return QRect();
    const qreal x = kMargin - horizontalScrollBar()->value() + ColumnX(Line(at.line), at.col);
    return QRect(int(std::floor(x)) - 1, row * RowHeight(), 3, RowHeight());
}

// The caret blinks at the desktop's pace while the memo has the focus, and starts shown
// whenever it moves.
void TMemo::RestartBlink()
{
    const bool on = Editable() && hasFocus();
    if (on != caretOn_ || on) viewport()->update(CaretRect());
    caretOn_ = on;
    const int flash = QApplication::cursorFlashTime();
    if (on && flash >= 2)
        blinkTimer_.start(flash / 2);
    else
        blinkTimer_.stop();
}

void TMemo::Blink()
{
    caretOn_ = !caretOn_;
    viewport()->update(CaretRect());
}

void TMemo::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    RestartBlink();
}

void TMemo::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    blinkTimer_.stop();
    caretOn_ = false;
    viewport()->update(CaretRect());
}

// Text composed in an input method (Japanese, for one) arrives as its commit string.
void TMemo::inputMethodEvent(QInputMethodEvent* e)
{
    if (!Editable()) return e->ignore();
    if (!e->commitString().isEmpty()) Insert(e->commitString());
    e->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return Editable();
    case Qt::ImCursorRectangle: {
        const QRect c = CaretRect();
        return (c.isNull() ? QRect(0, 0, 1, RowHeight()) : c).translated(viewport()->pos());
    }
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition: return caret_.col;
    case Qt::ImAnchorPosition: return anchor_.line == caret_.line ? anchor_.col : caret_.col;
    case Qt::ImSurroundingText: return Line(caret_.line);
    case Qt::ImCurrentSelection: return selectedText();
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace plat
