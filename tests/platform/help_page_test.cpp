#include "platform/help_page.h"

#include "townbuilder/help_pages.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace {

// What Qt built from a page: the deepest nesting of tables, how many tables and
// cells (rows by columns, as Qt fills every row), list items, the longest word.
struct Built {
    int depth = 0, tables = 0;
    qint64 cells = 0;
    int items = 0;
    qsizetype longestWord = 0;
    QString text;
};

void walk(QTextFrame* frame, int depth, Built& b) {
    for (QTextFrame* child : frame->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(child);
        if (table != nullptr) {
            ++b.tables;
            b.cells += qint64(table->rows()) * table->columns();
        }
        b.depth = std::max(b.depth, depth + (table != nullptr ? 1 : 0));
        walk(child, depth + (table != nullptr ? 1 : 0), b);
    }
}

Built build(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    Built b;
    walk(doc.rootFrame(), 0, b);
    std::set<QTextList*> lists;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.textList() != nullptr) lists.insert(block.textList());
    for (QTextList* list : lists)
        b.items += list->count();
    b.text = doc.toPlainText();
    qsizetype run = 0;
    for (QChar c : b.text) {
        if (c.isLowSurrogate()) continue; // a character outside the first plane counts once
        run = c.isSpace() ? 0 : run + 1;
        b.longestWord = std::max(b.longestWord, run);
    }
    return b;
}

} // namespace

// However a page writes its tables, Qt's reader must not build them deeper than
// the bound: the text of the innermost cell stays, and the page reads the same.
TEST(HelpPage, TablesAreBoundedAsQtReadsThem) {
    for (const townbuilder::NamedPage& c : townbuilder::nestedTablePages(40)) {
        const QString bounded = plat::BoundHelpPage(c.Html);
        const Built b = build(bounded);
        EXPECT_LE(b.depth, plat::kMaxTableNesting) << c.Name;
        EXPECT_TRUE(b.text.contains("innermost")) << c.Name;
        EXPECT_TRUE(b.text.contains("after")) << c.Name;
        // Bounding what the bound made changes nothing: it read the page as Qt does.
        EXPECT_EQ(plat::BoundHelpPage(bounded), bounded) << c.Name;
    }
}

// A kept table that ends gives its level back: tables beside it, and after it,
// are kept at their own depth.
TEST(HelpPage, ClosedTablesGiveTheirLevelBack) {
    using townbuilder::repeated;
    const QString three = repeated("<table><tr><td>", 3) + "leaf" + repeated("</td></tr></table>", 3);
    const QString page = "<table><tr><td>" + repeated(three, 5) + "</td></tr></table>" + repeated(three, 3);
    const QString bounded = plat::BoundHelpPage(page);
    EXPECT_EQ(bounded, page);
    const Built b = build(bounded);
    EXPECT_EQ(b.depth, plat::kMaxTableNesting);
    EXPECT_EQ(b.tables, 1 + 5 * 3 + 3 * 3);
    // Implicit ends too: a row that closes a cell, a cell that closes a row's table.
    const QString implicit = "<table><tr><td><table><tr><td><table><tr><td>a</table></table><tr><td>" +
                             repeated("<table><tr><td><table><tr><td>b</td></tr></table></table>", 4);
    const Built i = build(plat::BoundHelpPage(implicit));
    EXPECT_EQ(i.depth, 3);
    EXPECT_EQ(i.tables, 3 + 4 * 2);
}

// Pages of the size cap: each is shown cut to what Qt lays out quickly.
TEST(HelpPage, LargePagesAreShownBounded) {
    for (const townbuilder::NamedPage& c : townbuilder::largeHelpPages(2 * 1024 * 1024)) {
        const QString bounded = plat::BoundHelpPage(c.Html);
        if (bounded.size() > plat::kMaxShownPage) { // too large to hand to Qt at all
            ADD_FAILURE() << c.Name << ": " << bounded.size() << " characters";
            continue;
        }
        const Built b = build(bounded);
        EXPECT_LE(b.cells, plat::kMaxTableCells) << c.Name;
        EXPECT_LE(b.tables, plat::kMaxTables) << c.Name;
        EXPECT_LE(b.items, plat::kMaxListItems) << c.Name;
        EXPECT_LE(b.longestWord, plat::kMaxShownRun + 1) << c.Name;
        EXPECT_FALSE(b.text.trimmed().isEmpty()) << c.Name;
    }
    // A word that long is cut once, with a mark; the blank after it ends the run.
    const QString word = plat::BoundHelpPage(QString(5000, u'a') + " next");
    EXPECT_EQ(word, QString(plat::kMaxShownRun, u'a') + QChar(0x2026) + " next");
    // Text that is not laid out (a style sheet) is left whole.
    const QString style = "<head><style>" + QString(5000, u'a') + "</style></head>";
    EXPECT_EQ(plat::BoundHelpPage(style), style);
}
