// Built into the benchmark's copy of the terminal with the monitor of old: a plain text
// edit that takes every receive step's lines into its document and repaints at once.
#include "paint_report.h"

#include <QEvent>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A line added while an update is open waits in pending_; otherwise it goes straight into the
// document. Counting and reading treat the two as one list, document lines first, so a waiting
// line can be read before it is shown.
class ClassicMemo : public QObject, public plat::TMemo::Delegate {
public:
    explicit ClassicMemo(plat::TMemo* host) : host_(host), edit_(new QPlainTextEdit(host))
    {
        edit_->setUndoRedoEnabled(false);
        edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit_->setGeometry(host->rect());
        host->installEventFilter(this);
    }
    QPlainTextEdit* edit() const { return edit_; }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize) edit_->setGeometry(host_->rect());
        return false;
    }

    int LineCount() const override { return DocumentLineCount() + int(pending_.size()); }
    QString Line(int i) const override
    {
        const int inDoc = DocumentLineCount();
        // With 3 lines in the document and 2 pending, Line(4) reads pending_ at 1. An index past
        // both gives an empty string.
        if (i >= inDoc) return pending_.value(i - inDoc);
        return edit_->document()->findBlockByNumber(i).text();
    }
    QStringList Lines() const override
    {
        QStringList out;
        const int n = DocumentLineCount();
        QTextBlock b = edit_->document()->firstBlock();
        for (int i = 0; i < n && b.isValid(); ++i, b = b.next()) out << b.text();
        return out + pending_;
    }
    void AddLine(const QString& text) override
    {
        if (updating_ > 0)
            pending_ << text;
        else
            Append(text);
    }
    void ClearLines() override
    {
        pending_.clear();
        edit_->clear();
    }
    void SetLines(const QStringList& lines) override
    {
        pending_.clear();
        if (lines.isEmpty()) return edit_->clear();
        edit_->setPlainText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    void BeginUpdate() override { ++updating_; }
    void EndUpdate() override
    {
        // Only the call that closes the outermost update writes, and an unmatched call is ignored,
        // so the count cannot fall below zero. The batch goes in as one insert with one scroll,
        // however many lines it holds.
        if (updating_ == 0 || --updating_ > 0 || pending_.isEmpty()) return;
        const QString lines = pending_.join(QLatin1Char('\n'));
        pending_.clear();
        Append(lines);
    }

private:
    int DocumentLineCount() const
    {
        const QTextDocument* doc = edit_->document();
        if (doc->isEmpty()) return 0;
        const int n = doc->blockCount();
        // A closing newline leaves an empty last block that is no line: "a\nb\n" has 3 blocks and
        // counts as 2.
        return doc->lastBlock().text().isEmpty() ? n - 1 : n;
    }
    void Append(const QString& lines)
    {
        QTextDocument* doc = edit_->document();
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        // Append and SetLines end their text with a newline, so new text normally starts in an
        // empty block. If the last block does hold text, a newline goes in first, or two lines
        // would run together.
        const bool openLine = !doc->isEmpty() && !doc->lastBlock().text().isEmpty();
        c.insertText(openLine ? QLatin1Char('\n') + lines + QLatin1Char('\n') : lines + QLatin1Char('\n'));
        QScrollBar* sb = edit_->verticalScrollBar();
        sb->setValue(sb->maximum());
    }

    plat::TMemo* host_;
    QPlainTextEdit* edit_;
    int updating_ = 0;
    QStringList pending_;
};

// The hook is set while static objects are initialized, and the comma operator only supplies a
// value for the constant.
const bool classic = (plat::TMemo::SetCreatedHook([](plat::TMemo* m) {
                          // Painted as before too: Qt's raster engine with the whole pool.
                          QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
                          auto d = std::make_unique<ClassicMemo>(m);
                          // Taken before the move, which leaves d empty. Without wrapping, the
                          // scroll bar's value is the index of the top line.
                          QPlainTextEdit* edit = d->edit();
                          m->SetDelegate(std::move(d));
                          ReportPaints(m, edit->viewport(), [edit] { return edit->verticalScrollBar()->value(); });
                      }),
                      true);

} // namespace
