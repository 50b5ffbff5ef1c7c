// Fuzzes what a help file's page and contents list go through before Qt shows
// them: decoding, the page's bounds, the HTML layout, the contents parser and
// the contents tree; and checks that what Qt built keeps the bounds. Odd first
// bytes mutate a page or a contents list; even first bytes hand the rest of the
// input over as it is.
#include "platform/help_viewer.h"
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/demo_town.h"
#include "townbuilder/help_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QTreeWidget>

#include <algorithm>
#include <set>

namespace {

std::vector<QByteArray> seeds;

void checkBounds(QTextDocument& page) {
    qint64 cells = 0;
    int tables = 0;
    if (plat::TableDepth(page.rootFrame(), cells, tables) > plat::kMaxTableNesting) __builtin_trap();
    if (cells > plat::kMaxTableCells || tables > plat::kMaxTables) __builtin_trap();
    std::set<QTextList*> lists;
    for (QTextBlock b = page.begin(); b.isValid(); b = b.next())
        if (b.textList() != nullptr) lists.insert(b.textList());
    int items = 0;
    for (QTextList* list : lists)
        items += list->count();
    if (items > plat::kMaxListItems) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication<QApplication>();
    // Sound pages: the demo town's TV programme and its contents list, as the events module brings them.
    townbuilder::DemoTownOptions options;
    options.Objects = townbuilder::kDemoMinObjects;
    options.Cards = townbuilder::kDemoMinCards;
    const QString tv = fuzz::ScratchFolder() + "/tv.chm";
    fuzz::WriteFile(tv, townbuilder::BuildDemoTown(options).Afisha.Tv);
    if (const auto file = plat::ChmFile::open(tv)) {
        for (const QString& p : file->paths())
            if (p.endsWith(".html") || p.endsWith(".hhc")) seeds.push_back(file->object(p));
    }
    if (seeds.empty()) __builtin_trap();
    // Hostile pages: tables nested in every way Qt reads, and large pages of every slow shape.
    for (const townbuilder::NamedPage& p : townbuilder::nestedTablePages(24))
        seeds.push_back(p.Html.toUtf8());
    for (const townbuilder::NamedPage& p : townbuilder::largeHelpPages(16 * 1024))
        seeds.push_back(p.Html.toUtf8());
    for (QByteArray& s : seeds)
        if (!s.startsWith("\xEF\xBB\xBF") && !s.contains("charset=utf-8")) s.prepend("\xEF\xBB\xBF");
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Input(data, size, seeds);
    const QString text = plat::DecodeHelpPage(bytes);
    QTextDocument page;
    page.setHtml(plat::BoundHelpPage(text));
    checkBounds(page);
    page.setTextWidth(600);
    (void)page.documentLayout()->documentSize();
    QTreeWidget tree;
    plat::FillHelpContents(tree, plat::ParseSitemap(text));
    return 0;
}
