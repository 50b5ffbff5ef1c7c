// Compiled help files (articles, help, schedules) built from a few small HTML
// pages with pictures by the chmcmd compiler (Debian fp-utils).
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace townbuilder {

struct HelpPage {
    QString Name;  // a path inside the file, "index.html", "sub/page.html"
    QString Title; // its entry in the contents list
    QString Body;  // HTML inside <body>
};

struct HelpFileSpec {
    QString Title;
    std::vector<HelpPage> Pages; // the first is the default page
    std::vector<std::pair<QString, QByteArray>> Pictures; // bare file name, bytes
    bool Contents = true;                                  // write a contents list
    QString ContentsHtml; // when not empty, the contents list as it stands (odd or hostile lists)
};

// The bytes of the compiled file; the compiler's time stamp is cleared, so equal
// books give equal bytes. Throws std::runtime_error when chmcmd is missing or fails.
QByteArray compileHelpFile(const HelpFileSpec& book);
// A file of one page "index.html" with a heading and a paragraph of text.
QByteArray simpleHelpFile(const QString& title, const QString& text);

} // namespace townbuilder
