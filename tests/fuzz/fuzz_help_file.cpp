// Fuzzes the compiled help file reader: header checks, chmlib's directory and
// decompression, the system record, the contents list and page decoding. Odd
// first bytes mutate a good file written by townbuilder; even first bytes hand
// the input over as it is.
#include "platform/help_viewer.h"
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/help_file.h"
#include "townbuilder/help_pages.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

// Both live until the process ends (libFuzzer exits from inside its driver).
QCoreApplication* app = nullptr;
QTemporaryDir* dir = nullptr;
int appArgc = 1;
char appName[] = "fuzz_help_file";
char* appArgv[] = {appName, nullptr};
QByteArray seed;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    app = new QCoreApplication(appArgc, appArgv);
    dir = new QTemporaryDir;
    townbuilder::HelpFileSpec book;
    book.Title = "Fuzz";
    book.Pages = {{"index.html", "Start", "<p>one <a href=\"two.html\">two</a></p>"},
                  {"two.html", "Two", "<p>two</p>"}};
    book.Pictures = {{"p.png", QByteArray("\x89PNG\r\n\x1a\n", 8)}};
    seed = townbuilder::compileHelpFile(book);
    // And a file whose pages and contents are the viewer's hostile ones.
    townbuilder::HelpFileSpec hostile;
    hostile.Title = "Hostile";
    for (const townbuilder::NamedPage& p : townbuilder::nestedTablePages(12))
        hostile.Pages.push_back({QStringLiteral("p%1.html").arg(hostile.Pages.size()), p.Name, p.Html});
    const QString entry = "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"E\">"
                          "<param name=\"Local\" value=\"p0.html\"></object>";
    QString deep;
    for (int i = 0; i < 200; ++i) deep += entry;
    hostile.ContentsHtml = "<html><body>" + deep + "</body></html>";
    fuzz::OfferSeeds({seed, townbuilder::compileHelpFile(hostile)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    QByteArray bytes;
    if (data[0] % 2 == 1) {
        // Overwrite the good file at a chosen offset with the rest of the input.
        bytes = seed;
        const size_t at = size > 2 ? (size_t(data[1]) << 8 | data[2]) % size_t(seed.size()) : 0;
        for (size_t i = 3; i < size && at + i - 3 < size_t(bytes.size()); ++i) bytes[qsizetype(at + i - 3)] = char(data[i]);
    } else {
        bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    }
    const QString path = dir->filePath("input.chm");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(bytes);
    f.close();
    if (auto file = plat::ChmFile::open(path)) {
        for (const QString& p : file->paths()) {
            const QByteArray o = file->object(p);
            if (p.endsWith(QLatin1String(".hhc"))) plat::ParseSitemap(plat::DecodeHelpPage(o));
            else plat::DecodeHelpPage(o);
        }
        (void)file->startPage();
    }
    return 0;
}
