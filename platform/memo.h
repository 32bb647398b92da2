// The form library's memo: a list of lines shown in a scrolling view, which the user may
// type into unless it is read only.
//
// Lines are taken at once (LineCount and Line see them at once), but the view shows them
// at most at the display's pace: new lines are drawn once, as they scroll in, and the
// lines already on screen move by a copy of their pixels. So the cost of a line does
// not depend on how many lines the memo holds, nor on how long they are.
#pragma once
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRawFont>
#include <QStaticText>
#include <QStringList>
#include <QTimer>
#include <memory>

namespace plat {

class TMemo : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // A cleared memo holds no lines (not one empty line); AddLine appends one line.
    int LineCount() const;
    QString Line(int i) const;
    QStringList Lines() const;
    void AddLine(const QString& text);
    void ClearLines();
    void SetLines(const QStringList& lines);

    // Lines added between BeginUpdate and EndUpdate are shown together after the
    // outermost EndUpdate. The line operations see them at once.
    void BeginUpdate();
    void EndUpdate();

    // The text with a line end after every line, as a text edit holds it; setting it
    // splits it into lines.
    QString toPlainText() const;
    void setPlainText(const QString& text);
    // Read only: the user selects and copies; else he also types, cuts and pastes at a caret.
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    // NoWrap (the default): long lines scroll sideways. WidgetWidth: they wrap at the
    // view's width (for short texts; such a memo lays out all its lines, and shows them
    // only: it takes no caret and no typing).
    void setLineWrapMode(QPlainTextEdit::LineWrapMode mode);

    int TopLine() const { return topRow_; } // the first line in view (no wrap)
    QString selectedText() const;
    void copy();
    void cut();
    void paste();
    void selectAll();

    // Shortest time between two repaints for new lines, and between two updates of
    // the scroll bar while lines stream in, in milliseconds.
    static constexpr int kShowIntervalMs = 33;
    static constexpr int kShowLatestMs = 42; // a line is shown at most this long after it came
    static constexpr int kBarIntervalMs = 1000;

    // Benchmarks only: something else keeps and shows the lines in the memo's place.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual int LineCount() const = 0;
        virtual QString Line(int i) const = 0;
        virtual QStringList Lines() const = 0;
        virtual void AddLine(const QString& text) = 0;
        virtual void ClearLines() = 0;
        virtual void SetLines(const QStringList& lines) = 0;
        virtual void BeginUpdate() = 0;
        virtual void EndUpdate() = 0;
    };
    void SetDelegate(std::unique_ptr<Delegate> d);
    // Called for every memo at the end of its construction.
    static void SetCreatedHook(void (*hook)(TMemo*));

signals:
    // Each line as it is added, also one that a clear drops before it is shown: for
    // observers that must see every line.
    void lineAdded(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Pos {
        int line = 0, col = 0;
        bool operator<(const Pos& o) const { return line < o.line || (line == o.line && col < o.col); }
        bool operator==(const Pos& o) const { return line == o.line && col == o.col; }
    };
    // A line drawn: its glyphs placed by their advances, or (for what needs shaping) a static text.
    struct Layout {
        QGlyphRun run;
        QStaticText text;
        bool shaped = false;
    };
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
        bool plain = false; // drawn without shaping
    };
    void Changed(bool all);
    void ScheduleShow();
    void Show();
    void ShowLines();
    bool Streaming() const;
    void ScrollTo(int row);
    void UpdateScrollBars();
    void SyncBar();
    const Glyph& GlyphFor(QChar c) const;
    Layout MakeLayout(const QString& text, int from, int count, bool glyphs = true) const;
    void DrawWords(QPainter& p, const QString& text, qreal x, int y);
    const QImage& WordImage(QStringView word, qreal width);
    void FontChanged();
    int RowHeight() const { return rowHeight_; }
    int VisibleRows() const;
    int RowCount() const;
    int TextWidth(const QString& line) const;
    void MeasureWidths();
    qreal Advance(QChar c) const { return GlyphFor(c).advance; }
    qreal ColumnX(const QString& line, int col) const;
    Pos HitTest(const QPoint& p) const;
    void PaintRow(QPainter& p, int line, int y, int left) ;
    void PaintWrapped(QPainter& p, const QRect& area);
    void Relayout();
    void DropSelection();
    // Editing.
    bool Editable() const { return !readOnly_ && !delegate_ && !wrap_; }
    int ColumnAt(const QString& line, qreal x) const;
    Pos Clamped(Pos p) const;
    void MoveCaret(Pos to, bool extend);
    bool MoveKey(QKeyEvent* e);
    void Insert(const QString& text);
    void RemoveSelection();
    void Edited(int first, int oldLast, int newLast);
    void EnsureCaretVisible();
    QRect CaretRect() const { return CaretRect(caret_); }
    QRect CaretRect(Pos at) const;
    void RestartBlink();
    void Blink();
    void EditableChanged();
    void Replace(Pos from, Pos to, const QString& text);
    Pos Before(Pos p) const;
    Pos After(Pos p) const;

    QStringList lines_;
    int updating_ = 0;
    bool pendingShow_ = false; // lines changed since the last show
    bool repaintAll_ = false;  // lines were dropped or replaced: the view repaints whole
    int shownLines_ = 0;       // lines the view reflects
    int topRow_ = 0;           // the first row in view (the scroll bar follows it at its own pace)
    bool syncingBar_ = false;
    int rowHeight_ = 1;
    qreal charWidth_ = 1; // of a column: the advance of "0"
    int maxWidth_ = 0;         // widest line measured, in pixels
    int widthScanned_ = 0;     // lines measured
    QTimer showTimer_, barTimer_;
    QElapsedTimer sinceShow_, sinceBar_, sinceLine_;
    QPointer<QWidget> paced_;  // the window painted at the monitor's pace while lines stream in
    bool windowDirty_ = false; // it asked to be painted meanwhile
    bool syncing_ = false;
    QHash<int, Layout> layouts_; // by line, for the lines in view
    QRawFont rawFont_;
    int ascent_ = 0;
    mutable QHash<char16_t, Glyph> glyphs_;
    // Words drawn before, as pictures on the view's background: a line of words seen
    // before is copied together instead of blending each glyph again.
    struct Word {
        QString text;
        QImage image;
    };
    QHash<size_t, Word> words_;
    QRgb wordsFg_ = 0, wordsBase_ = 0;
    bool wrap_ = false;
    std::vector<int> firstRow_; // WidgetWidth: each line's first row, and the total at the end
    Pos anchor_, caret_; // the selection runs from its anchor to the caret, the insertion point
    bool selecting_ = false;
    bool readOnly_ = false;
    qreal goalX_ = -1; // where Up and Down keep the caret, while they repeat
    QTimer blinkTimer_;
    bool caretOn_ = false;
    std::unique_ptr<Delegate> delegate_;
};

} // namespace plat
