/*
 * Builds HTML pages by writing small pieces of markup many times over. One set varies the way a
 * table is spelt and nests it to a given depth; the other varies the shape of the page and fills
 * it up to a given length. Both return named pages, so that a caller can tell which shape it is
 * handling.
 */
#include "townbuilder/help_pages.h"

namespace townbuilder {

// Reserves the full length up front, so large pages grow without repeated copying. Zero times
// gives an empty string.
QString repeated(const QString& piece, qsizetype times) {
    QString out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

std::vector<NamedPage> nestedTablePages(int levels) {
    struct Way {
        // The page keeps this pointer after the local array is gone, which works because the names
        // are string literals.
        const char* name;
        // An empty close leaves the tables open to the end of the page.
        QString open, close;
    };
    const Way ways[] = {
        {"plain", "<table><tr><td>", "</td></tr></table>"},
        {"blank after <", "< table>< tr>< td>", "</td></tr></table>"},
        {"blanks of every kind", "<\n\ttable\r\n><\ftr >< td\n>", ""},
        {"no-break space after <", QString("<") + QChar(0xA0) + "table><tr><td>", ""},
        {"capitals", "<TABLE><Tr><tD>", "</TD></TR></TABLE>"},
        {"never closed", "<table><tr><td>", ""},
        {"a blank after </ closes nothing", "<table><tr><td>x", "</ table>"},
        {"a tag without its >", "<table<tr><td>", "</table>"},
        {"name written with entities", "<t&#97;ble><tr><td>", ""},
        {"quoted name", "<\"table\"><tr><td>", ""},
        {"self-closing look", "<table/><tr><td>", ""},
        {"cells open tables of their own", "<td>a<table><tr><td>", ""},
        {"rows open tables of their own", "<tr><td>a<table><tr><td>", ""},
        {"</br> closes the table after it", "<table><tr><td><br><table></br><tr><td>", ""},
        {"attributes with > inside", "<table title='a>b' border=\"1>\"><tr><td>", ""},
        // Table parts in odd places, amid lists of terms: Qt lays these out deeper than its tree.
        {"captions amid lists of terms", "<td><caption><dl><td><caption><td><dd>", ""},
        {"sections amid lists of terms", "<dl><td><dt><td><tfoot><td><dd><td/><tr/>", ""},
    };
    std::vector<NamedPage> pages;
    // With two levels the plain way gives two openings, "innermost", two closings and " after".
    // Text after the closings shows where a reader believes the tables end.
    for (const Way& w : ways)
        pages.push_back(
            {w.name, repeated(w.open, levels) + "innermost" + repeated(w.close, levels) + " after"});
    return pages;
}

std::vector<NamedPage> largeHelpPages(qsizetype size) {
    // Whole pieces fill what head and tail leave, so the page falls short of size by less than one
    // piece. For size 1000, "<ol>", "</ol>" and the 8-character "<li>item", 991 / 8 gives 123
    // pieces and a page of 993.
    const auto fill = [&](const QString& head, const QString& piece, const QString& tail) {
        return head + repeated(piece, (size - head.size() - tail.size()) / piece.size()) + tail;
    };
    // This head alone is 3016 characters long, so size must be well above that for the narrow rows
    // to follow.
    const QString wideRow = "<table><tr>" + repeated("<td>w</td>", 300) + "</tr>";
    // QString counts UTF-16 units, and a character outside the first plane takes two, hence size /
    // 2 in that entry.
    return {
        {"deep lists", fill("", "<ul><li>item ", "")},
        {"many list items", fill("<ol>", "<li>item", "</ol>")},
        {"4-deep tables repeated",
         fill("", repeated("<table><tr><td>", 4) + "x" + repeated("</td></tr></table>", 4), "")},
        {"a table of many rows", fill("<table>", "<tr><td>row</td></tr>", "</table>")},
        {"a row of many cells", fill("<table><tr>", "<td>c</td>", "</tr></table>")},
        {"a wide row, then many rows", fill(wideRow, "<tr><td>t</td></tr>", "</table>")},
        {"wide spans", fill("<table>", "<tr><td colspan=20480>s</td></tr>", "</table>")},
        {"one word", QString(size, QChar(u'w'))},
        {"one word outside the first plane", repeated(QString::fromUtf8("\xF0\x9F\x98\x80"), size / 2)},
        {"one word across tags", fill("", "<b>w</b>", "")},
    };
}

} // namespace townbuilder
