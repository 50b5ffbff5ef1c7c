// A help page as the viewer gets it. Qt's HTML reader builds its tree from a
// page however the page is written (blanks after "<", any letter case, quoted
// or unclosed tags, cells that open tables of their own), and its layout grows
// steeply with the nesting of tables, the number of cells and list items and
// the length of a word. BoundHelpPage reads the page as Qt's reader does, keeps
// the tags it follows in that tree, and hands on a page whose tree is bounded:
// - tables inside kMaxTableNesting others, and tables and cells past the page's
//   kMaxTables and kMaxTableCells, are shown flat (rows as lines, cells side by
//   side); a kept table that ends gives its level back to the tables after it;
// - elements inside kMaxElementNesting others, and tags Qt reads by odd names,
//   are left out and their contents kept;
// - list items past kMaxListItems are shown as lines;
// - a run of more than kMaxShownRun characters without a blank is cut with "…";
// - the page ends after kMaxShownPage characters.
// The result is read by Qt into exactly the tree the bound counted.
#pragma once

#include <QString>

class QTextFrame;

namespace plat {

inline constexpr int kMaxTableNesting = 4;
inline constexpr int kMaxElementNesting = 24;
inline constexpr int kMaxTables = 200;
inline constexpr int kMaxTableCells = 2000;
inline constexpr int kMaxListItems = 1000;
inline constexpr int kMaxShownRun = 1000;
inline constexpr qsizetype kMaxShownPage = 128 * 1024;

QString BoundHelpPage(const QString& html);

// The deepest nesting of tables Qt built under frame; their cells (rows times
// columns) and their number are added to cells and tables.
int TableDepth(QTextFrame* frame, qint64& cells, int& tables);

} // namespace plat
