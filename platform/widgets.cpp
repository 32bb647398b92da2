#include "widgets.h"

#include "convert.h"
#include "plaintext.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace plat {

QColor clBtnFace() { return QApplication::palette().color(QPalette::Button); }
QColor clWindowText() { return QApplication::palette().color(QPalette::WindowText); }

void SetFontColor(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

QColor FontColor(const QWidget* w)
{
    if (qobject_cast<const QToolButton*>(w) || qobject_cast<const QAbstractButton*>(w))
        return w->palette().color(QPalette::ButtonText);
    return w->palette().color(QPalette::WindowText);
}

namespace {
// Keeps a child's distance to its parent's right edge, optionally stretching it.
class Anchor : public QObject {
public:
    Anchor(QWidget* w, bool stretch) : QObject(w), w_(w), stretch_(stretch)
    {
        QWidget* p = w->parentWidget();
        right_ = p->width() - (w->x() + w->width());
        p->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && o == w_->parentWidget()) {
            QWidget* p = w_->parentWidget();
            if (stretch_)
                w_->resize(std::max(0, p->width() - right_ - w_->x()), w_->height());
            else
                w_->move(p->width() - right_ - w_->width(), w_->y());
        }
        return false;
    }
private:
    QWidget* w_;
    bool stretch_;
    int right_;
};
} // namespace

void AnchorRight(QWidget* w) { new Anchor(w, false); }
void AnchorLeftRight(QWidget* w) { new Anchor(w, true); }

// ---- TPanel

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    // The panel paints its own background and stays a see-through widget to Qt. Qt may
    // repaint an opaque widget on its own, without the siblings stacked above it (seen
    // once the key area was laid out again for another key count): an indicator that
    // the form owns and that lies over the panel would vanish under the panel's keys.
}

QString TPanel::Caption() const { return caption_; }

void TPanel::SetCaption(const QString& text)
{
    if (caption_ == text) return;
    caption_ = text;
    // Assistive technology reads what the panel shows.
    setAccessibleName(text);
    update();
}

void TPanel::SetColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    update();
}

QColor TPanel::Color() const { return palette().color(QPalette::Window); }

void TPanel::SetBevel(Bevel outer, Bevel inner)
{
    outer_ = outer;
    inner_ = inner;
    update();
}

void TPanel::SetBevelWidth(int width)
{
    bevelWidth_ = std::max(1, width);
    update();
}

void TPanel::SetAlignment(Qt::Alignment a)
{
    align_ = a;
    update();
}

// One ring of a bevel on the outermost pixels of r: the top and left edges in one
// colour, the right and bottom edges (with the top-right and bottom-left corners) in the
// other.
static void DrawBevel(QPainter& p, const QRect& r, TPanel::Bevel b, const QPalette& pal)
{
    if (b == TPanel::None || r.width() < 1 || r.height() < 1) return;
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor tl = b == TPanel::Raised ? light : dark;
    const QColor br = b == TPanel::Raised ? dark : light;
    p.fillRect(r.left(), r.top(), r.width() - 1, 1, tl);
    p.fillRect(r.left(), r.top(), 1, r.height() - 1, tl);
    p.fillRect(r.right(), r.top(), 1, r.height(), br);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, br);
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QRect r = rect();
    for (Bevel b : {outer_, inner_}) {
        if (b == None) continue;
        for (int i = 0; i < bevelWidth_; ++i, r.adjust(1, 1, -1, -1)) DrawBevel(p, r, b, palette());
    }
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        DrawPlainText(p, rect().adjusted(3, 1, -3, -1), align_, caption_);
    }
}

// Clicks as the form library counts them: a left press arms a click and its release
// inside the control fires it. The second press of a double click fires the double click
// instead, and its release no click. Left-button events stay with the control.
namespace {
void ArmClick(bool& armed, QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    armed = true;
    e->accept();
}

bool FireClick(bool& armed, const QWidget* w, QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return false;
    e->accept();
    const bool fire = armed && w->rect().contains(e->position().toPoint());
    armed = false;
    return fire;
}

// After Qt's default double-click handling, which runs the press handler again.
bool FireDoubleClick(bool& armed, QMouseEvent* e)
{
    armed = false;
    if (e->button() != Qt::LeftButton) return false;
    e->accept();
    return true;
}
} // namespace

void TPanel::mousePressEvent(QMouseEvent* e)
{
    QFrame::mousePressEvent(e);
    ArmClick(clickArmed_, e);
}

void TPanel::mouseReleaseEvent(QMouseEvent* e)
{
    QFrame::mouseReleaseEvent(e);
    if (FireClick(clickArmed_, this, e)) emit clicked();
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* e)
{
    QFrame::mouseDoubleClickEvent(e);
    if (FireDoubleClick(clickArmed_, e)) emit doubleClicked();
}

// ---- TLabel

TLabel::TLabel(QWidget* parent) : QLabel(parent) {}

void TLabel::mousePressEvent(QMouseEvent* e)
{
    QLabel::mousePressEvent(e);
    ArmClick(clickArmed_, e);
}

void TLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (FireClick(clickArmed_, this, e)) emit clicked();
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLabel::mouseDoubleClickEvent(e);
    if (FireDoubleClick(clickArmed_, e)) emit doubleClicked();
}

// ---- TSpeedButton

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

// ---- TProgressBar

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {}

void TProgressBar::paintEvent(QPaintEvent* e)
{
    if (maximum() > minimum()) {
        QProgressBar::paintEvent(e);
        return;
    }
    QStyleOptionProgressBar opt;
    initStyleOption(&opt);
    opt.minimum = 0;
    opt.maximum = 1;
    opt.progress = 0;
    opt.text.clear();
    QPainter p(this);
    style()->drawControl(QStyle::CE_ProgressBar, &opt, &p, this);
}

// ---- TStatusBar

// A sunken panel with one line of text. Panel 0 of the terminal changes with every
// receive step, so a new text only marks the panel for the next paint, where it is drawn
// without shaping; a label would also lay itself out again each time.
class StatusPanel : public QWidget {
public:
    explicit StatusPanel(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    const QString& Text() const { return text_; }
    void SetText(const QString& text)
    {
        if (text_ == text) return;
        text_ = text;
        // Assistive technology reads what the panel shows: named as it is painted, not
        // at every change of a count.
        nameStale_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (nameStale_) {
            nameStale_ = false;
            setAccessibleName(text_);
        }
        QPainter p(this);
        const QPalette& pal = palette();
        const QRect r = rect();
        p.fillRect(r, pal.color(QPalette::Window));
        DrawBevel(p, r, TPanel::Lowered, pal);
        if (text_.isEmpty()) return;
        p.setPen(pal.color(QPalette::WindowText));
        p.setFont(font());
        DrawPlainText(p, r.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
    bool nameStale_ = false;
};

TStatusBar::TStatusBar(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(19);
}

void TStatusBar::SetPanelWidths(const QVector<int>& widths)
{
    widths_ = widths;
    while (panels_.size() < widths.size()) {
        auto* panel = new StatusPanel(this);
        panel->show();
        panels_.push_back(panel);
    }
    while (panels_.size() > widths.size()) delete panels_.takeLast();
    Relayout();
}

QString TStatusBar::PanelText(int i) const
{
    return i >= 0 && i < panels_.size() ? panels_[i]->Text() : QString();
}

void TStatusBar::SetPanelText(int i, const QString& text)
{
    if (i >= 0 && i < panels_.size()) panels_[i]->SetText(text);
}

void TStatusBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) emit doubleClicked();
    QFrame::mouseDoubleClickEvent(e);
}

void TStatusBar::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    Relayout();
}

void TStatusBar::Relayout()
{
    int x = 0;
    for (int i = 0; i < panels_.size(); ++i) {
        const bool last = i == panels_.size() - 1;
        const int w = last ? std::max(0, width() - x) : widths_[i];
        panels_[i]->setGeometry(x, 0, w, height());
        x += w;
    }
}

namespace {
class KeyFilter : public QObject {
public:
    KeyFilter(QWidget* w, std::function<void(QChar&)> h) : QObject(w), h_(std::move(h)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        QChar ch;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) ch = QChar(13);
        else if (!ke->text().isEmpty()) ch = ke->text().at(0);
        else return false;
        h_(ch);
        return ch.isNull();
    }
private:
    std::function<void(QChar&)> h_;
};
} // namespace

void OnKeyPress(QWidget* w, std::function<void(QChar&)> handler)
{
    // An editable combo box has the focus for its line edit and hands it the keys itself,
    // past any filter on the edit: the keys are seen on the combo box. A key sent to the
    // edit directly is seen there; neither way sees a key twice.
    QComboBox* combo = qobject_cast<QComboBox*>(w);
    if (!combo) combo = qobject_cast<QComboBox*>(w->focusProxy());
    QWidget* edit = combo && combo->lineEdit() ? combo->lineEdit() : nullptr;
    auto* filter = new KeyFilter(w, std::move(handler));
    if (combo) combo->installEventFilter(filter);
    if (edit) edit->installEventFilter(filter);
    if (w != combo && w != edit) w->installEventFilter(filter);
}

// ---- pictures

QImage LoadPicture(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    static const char* const known[] = {"bmp", "ico", "wmf", "emf", "jpg", "jpeg"};
    bool listed = false;
    for (const char* k : known) listed = listed || ext == QLatin1String(k);
    const QByteArray format = ext == "jpg" ? QByteArray("jpeg") : ext.toLatin1();
    if (!listed || !QImageReader::supportedImageFormats().contains(format))
        throw Error(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    QImageReader reader(path, format);
    QImage img = reader.read();
    if (img.isNull())
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reader.errorString()));
    return img;
}

void RunDisabled(QWidget* w, const std::function<void()>& fn)
{
    const bool hadFocus = w->hasFocus();
    struct Restore {
        QWidget* w;
        bool hadFocus;
        ~Restore()
        {
            w->setEnabled(true);
            if (hadFocus && w->isVisible()) w->setFocus(Qt::OtherFocusReason);
        }
    } restore{w, hadFocus};
    w->setEnabled(false);
    fn();
}

} // namespace plat
