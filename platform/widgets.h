// Small widgets in the manner of the Windows form library's controls, used in the
// .ui files as promoted widgets.
#pragma once
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <functional>
#include <QImage>
#include <QToolButton>
#include <QVector>

#include "memo.h"

namespace plat {

// Named colours.
QColor clBtnFace();
QColor clWindowText();
inline QColor clRed() { return QColor(255, 0, 0); }
inline QColor clLime() { return QColor(0, 255, 0); }
inline QColor clBlue() { return QColor(0, 0, 255); }
inline QColor clBlack() { return QColor(0, 0, 0); }
inline QColor clYellow() { return QColor(255, 255, 0); }
inline QColor clMoneyGreen() { return QColor(192, 220, 192); }

// Font (text) colour of any widget.
void SetFontColor(QWidget* w, const QColor& c);
QColor FontColor(const QWidget* w);

// Keeps a child at its distance from its parent's right edge (anchor right), or
// stretches it with the parent (anchor left and right). Call once the geometry is set.
void AnchorRight(QWidget* w);
void AnchorLeftRight(QWidget* w);

// A panel: a frame with a centred caption, a background colour, bevels and click events.
class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    enum Bevel { None, Raised, Lowered };
    explicit TPanel(QWidget* parent = nullptr);
    QString Caption() const;
    void SetCaption(const QString& text);
    void setCaption(const QString& text) { SetCaption(text); } // for forms
    void SetColor(const QColor& c);
    QColor Color() const;
    void SetBevel(Bevel outer, Bevel inner = None);
    void SetBevelWidth(int width); // pixels per bevel (1 unless set)
    void SetAlignment(Qt::Alignment a);
    int Tag = 0;
signals:
    void clicked();
    void doubleClicked();
protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
private:
    bool clickArmed_ = false;
    QString caption_;
    Qt::Alignment align_ = Qt::AlignCenter;
    Bevel outer_ = Raised, inner_ = None;
    int bevelWidth_ = 1;
};

// A label that reports clicks and double clicks, and carries a Tag.
// A double click reports one click (its first press and release) and one double click.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    int Tag = 0;
signals:
    void clicked();
    void doubleClicked();
protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
private:
    bool clickArmed_ = false;
};

// A flat speed button; with SetAllowAllUp it can stay down (checkable).
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    int Tag = 0;
};

// A progress bar as the form library draws one: a bar whose maximum equals its minimum
// is drawn plain (empty), never as Qt's animated busy bar; its range stays as set.
class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);
protected:
    void paintEvent(QPaintEvent* e) override;
};

// A status bar with fixed-width panels; the last one runs to the right edge.
class TStatusBar : public QFrame {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    void SetPanelWidths(const QVector<int>& widths);
    int PanelCount() const { return panels_.size(); }
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString& text);
signals:
    void doubleClicked();
protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
private:
    void Relayout();
    QVector<class StatusPanel*> panels_;
    QVector<int> widths_;
};

// Calls handler for every character typed into w (an editable combo box or its line
// edit: the combo box takes the keys and hands them on); setting the character to 0
// swallows it.
void OnKeyPress(QWidget* w, std::function<void(QChar&)> handler);

// Picture files by extension (bmp, ico, wmf, emf, jpg, jpeg; any case).
// Throws plat::Error when no reader claims the extension or the file cannot be read.
QImage LoadPicture(const QString& path);

// Runs fn with w disabled and enables w again afterwards. A disabled control keeps the
// keyboard focus on the form library, where Qt hands it to the next control: the focus
// comes back to w, so Enter presses the same button again.
void RunDisabled(QWidget* w, const std::function<void()>& fn);

} // namespace plat
