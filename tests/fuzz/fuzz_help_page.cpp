// Fuzzes what a help file's page and contents list go through before Qt shows
// them: decoding, the bounds on nesting, the HTML layout, the contents parser
// and the contents tree. Odd first bytes mutate a page or a contents list with
// deep nesting; even first bytes hand the input over as it is.
#include "tests/fuzz/fuzz_input.h"
#include "platform/help_viewer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

std::vector<QByteArray> seeds;

QByteArray nested(const QByteArray& open, const QByteArray& close, int depth, const QByteArray& inner) {
    QByteArray out;
    for (int i = 0; i < depth; ++i) out += open;
    out += inner;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication<QApplication>();
    seeds = {
        "<html><head><meta charset=\"utf-8\"></head><body>" +
            nested("<table border=1><tr><td>", "</td></tr></table>", 8, "<p>cell <b>bold</b></p>") + "</body></html>",
        nested("<div><ul><li><blockquote>", "</blockquote></ul></div>", 12, "<font color=red>deep</font>"),
        "<html><body>" + nested("<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"E\">"
                                "<param name=\"Local\" value=\"e.html\"></object>",
                                "</ul>", 40, "") +
            "</body></html>",
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Input(data, size, seeds);
    const QString text = plat::DecodeHelpPage(bytes);
    QTextDocument page;
    page.setHtml(plat::BoundHelpPage(text));
    page.setTextWidth(600);
    (void)page.documentLayout()->documentSize();
    QTreeWidget tree;
    plat::FillHelpContents(tree, plat::ParseSitemap(text));
    return 0;
}
