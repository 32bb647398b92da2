// The memo's line operations, one line at a time and in an update bracket, where
// lines reach the document together at the end.
#include "widgets.h"

#include <QScrollBar>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

struct MemoCase {
    const char* name;
    QStringList before; // SetLines first (empty: a cleared memo)
    QStringList added;
};

class MemoBatch : public ::testing::TestWithParam<MemoCase> {};

TEST_P(MemoBatch, LinesAddedInABracketEndAsLinesAddedOneByOne)
{
    const MemoCase c = GetParam();
    plat::TMemo single, batched;
    single.SetLines(c.before);
    batched.SetLines(c.before);
    for (const QString& l : c.added) single.AddLine(l);

    batched.BeginUpdate();
    for (const QString& l : c.added) batched.AddLine(l);
    // Meanwhile the lines count, though the document does not hold them yet.
    EXPECT_EQ(batched.LineCount(), single.LineCount());
    EXPECT_EQ(batched.Lines(), single.Lines());
    for (int i = 0; i < single.LineCount(); ++i) EXPECT_EQ(batched.Line(i), single.Line(i)) << i;
    EXPECT_EQ(batched.document()->toPlainText(), c.before.isEmpty() ? QString() : c.before.join('\n') + '\n');
    batched.EndUpdate();

    EXPECT_EQ(batched.document()->toPlainText(), single.document()->toPlainText());
    EXPECT_EQ(batched.Lines(), single.Lines());
    EXPECT_EQ(batched.LineCount(), c.before.size() + c.added.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoBatch,
    ::testing::Values(MemoCase{"IntoAClearedMemo", {}, {"one", "two", "three"}},
                      MemoCase{"AfterLines", {"a", "b"}, {"c"}},
                      MemoCase{"EmptyLinesCount", {}, {"", "x", ""}},
                      MemoCase{"AfterAnEmptyLine", {""}, {"", ""}},
                      MemoCase{"NothingAdded", {"a"}, {}}),
    [](const ::testing::TestParamInfo<MemoCase>& i) { return std::string(i.param.name); });

TEST(Memo, AClearInABracketDropsTheLinesBeforeItAndShowsThoseAfter)
{
    plat::TMemo m;
    m.SetLines({"old"});
    QStringList seen;
    QObject::connect(&m, &plat::TMemo::lineAdded, [&](const QString& t) { seen << t; });
    m.BeginUpdate();
    m.AddLine("dropped");
    m.ClearLines();
    EXPECT_EQ(m.LineCount(), 0);
    m.AddLine("kept");
    m.EndUpdate();
    EXPECT_EQ(m.Lines(), QStringList{"kept"});
    EXPECT_EQ(m.document()->toPlainText(), "kept\n");
    // Observers see every line handed to the memo, shown or not.
    EXPECT_EQ(seen, (QStringList{"dropped", "kept"}));
}

TEST(Memo, OnlyTheOutermostEndShowsTheLines)
{
    plat::TMemo m;
    m.BeginUpdate();
    m.BeginUpdate();
    m.AddLine("x");
    m.EndUpdate();
    EXPECT_TRUE(m.document()->isEmpty());
    m.EndUpdate();
    EXPECT_EQ(m.document()->toPlainText(), "x\n");
    m.EndUpdate(); // an unmatched end changes nothing
    m.AddLine("y");
    EXPECT_EQ(m.Lines(), (QStringList{"x", "y"}));
}

TEST(Memo, SetLinesInABracketReplacesThePendingLines)
{
    plat::TMemo m;
    m.BeginUpdate();
    m.AddLine("pending");
    m.SetLines({"a", "b"});
    m.EndUpdate();
    EXPECT_EQ(m.Lines(), (QStringList{"a", "b"}));
}

TEST(Memo, ABurstEndsScrolledToTheLastLine)
{
    plat::TMemo m;
    m.resize(200, 100);
    m.show();
    m.BeginUpdate();
    for (int i = 0; i < 200; ++i) m.AddLine(QString::number(i));
    m.EndUpdate();
    QScrollBar* sb = m.verticalScrollBar();
    EXPECT_GT(sb->maximum(), 0);
    EXPECT_EQ(sb->value(), sb->maximum());
}

} // namespace
