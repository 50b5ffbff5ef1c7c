/*
 * Lays out pages, pictures and a generated project in a temporary folder, runs the external chmcmd
 * on it and reads the compiled file back. Each file's name joins the list as it is written, and
 * that list becomes the project's file section, so the project has to be written last. The result
 * is checked and its time stamps are zeroed before it is returned, and the folder goes away with
 * its QTemporaryDir object.
 */
#include "townbuilder/help_file.h"

#include "platform/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

namespace townbuilder {

namespace {

// Creates the parent folders first, as a page name may hold a path. A failed open or a short write
// throws.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The body goes in as markup, so callers escape plain text themselves; the title is escaped here.
// The declared charset has to match the toUtf8 call of the caller.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                          "<title>") +
           title.toHtmlEscaped() + QStringLiteral("</title></head>\n<body>\n") + body +
           QStringLiteral("\n</body></html>\n");
}

QString sitemapEntry(const HelpPage& p) {
    return QStringLiteral("<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"") + p.Title.toHtmlEscaped() +
           QStringLiteral("\"><param name=\"Local\" value=\"") + p.Name + QStringLiteral("\"></object>\n");
}

} // namespace

QByteArray compileHelpFile(const HelpFileSpec& book) {
    if (book.Pages.empty()) throw std::invalid_argument("a help file needs a page");
    QTemporaryDir dir;
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    const QDir d(dir.path());
    QStringList files;
    for (const HelpPage& p : book.Pages) {
        write(d.filePath(p.Name), page(p.Title, p.Body).toUtf8());
        files << p.Name;
    }
    for (const auto& [name, bytes] : book.Pictures) {
        write(d.filePath(name), bytes);
        files << name;
    }
    // The project file: its texts in the format's code page.
    QString hhp = QStringLiteral("[OPTIONS]\nCompiled file=out.chm\nDefault topic=") + book.Pages.front().Name +
                  QStringLiteral("\nTitle=") + book.Title + u'\n';
    if (book.Contents) {
        QString hhc = QStringLiteral("<html><body><ul>\n");
        for (const HelpPage& p : book.Pages) hhc += sitemapEntry(p);
        hhc += QStringLiteral("</ul></body></html>\n");
        // The caller's own list replaces the generated one whole, and it counts only while
        // Contents is true.
        if (!book.ContentsHtml.isEmpty()) hhc = book.ContentsHtml;
        write(d.filePath("toc.hhc"), plat::toCp1251(hhc));
        hhp += QStringLiteral("Contents file=toc.hhc\n");
        files << QStringLiteral("toc.hhc");
    }
    hhp += QStringLiteral("\n[FILES]\n") + files.join(u'\n') + u'\n';
    write(d.filePath("project.hhp"), plat::toCp1251(hhp));

    QProcess chmcmd;
    // The project names its files and its output relative to this folder.
    chmcmd.setWorkingDirectory(dir.path());
    chmcmd.start(QStringLiteral("chmcmd"), {QStringLiteral("--no-html-scan"), QStringLiteral("project.hhp")});
    // waitForFinished is also false when the program could not start, so a missing tool, a run
    // over 60 seconds, a crash and a bad exit code all end in this exception.
    if (!chmcmd.waitForFinished(60000) || chmcmd.exitStatus() != QProcess::NormalExit || chmcmd.exitCode() != 0)
        throw std::runtime_error("chmcmd (fp-utils) could not compile a help file");
    QFile out(d.filePath("out.chm"));
    if (!out.open(QIODevice::ReadOnly)) throw std::runtime_error("chmcmd wrote no help file");
    QByteArray bytes = out.readAll();
    // The minimum of 24 bytes also guarantees that the header stamp at 0x10 to 0x13 exists.
    if (bytes.size() < 0x18 || !bytes.startsWith("ITSF")) throw std::runtime_error("chmcmd wrote no help file");
    // The time stamps: the header's (offset 0x10) and the first record of the
    // uncompressed "#SYSTEM" object (version 3, then code 10 with 4 bytes).
    for (int i = 0x10; i < 0x14; ++i) bytes[i] = 0;
    // The length 8 is given because the pattern holds zero bytes, which would end a plain C string
    // early. The stamp follows directly, hence the check for 8 + 4 bytes.
    const qsizetype system = bytes.indexOf(QByteArray("\x03\x00\x00\x00\x0a\x00\x04\x00", 8));
    if (system < 0 || system + 12 > bytes.size()) throw std::runtime_error("chmcmd wrote no system record");
    for (qsizetype i = system + 8; i < system + 12; ++i) bytes[i] = 0;
    return bytes;
}

QByteArray simpleHelpFile(const QString& title, const QString& text) {
    HelpFileSpec book;
    book.Title = title;
    // The title is passed as it is for page() to escape, but escaped by hand inside the body.
    book.Pages = {{QStringLiteral("index.html"), title,
                   QStringLiteral("<h1>") + title.toHtmlEscaped() + QStringLiteral("</h1><p>") + text.toHtmlEscaped() +
                       QStringLiteral("</p>")}};
    return compileHelpFile(book);
}

} // namespace townbuilder
