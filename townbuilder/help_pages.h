// Help pages that put a viewer's bounds to the test: tables nested in each of
// the ways Qt's HTML reader accepts, and large pages in each of the shapes that
// are slow to lay out.
#pragma once

#include <QString>

#include <vector>

namespace townbuilder {

struct NamedPage {
    const char* Name;
    QString Html;
};

// Tables levels deep, written in one way each; the innermost cell holds
// "innermost" and the page ends in " after".
std::vector<NamedPage> nestedTablePages(int levels);
// Pages of about size characters: deep lists, many list items, small nested
// tables over and over, long tables, wide rows, a wide row then many rows, wide
// spans, one word (of letters of the first plane and beyond it, and across tags).
std::vector<NamedPage> largeHelpPages(qsizetype size);

// piece written times over.
QString repeated(const QString& piece, qsizetype times);

} // namespace townbuilder
