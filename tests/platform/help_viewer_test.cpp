/*
 * Tests the help window from file to screen. A book is described in code, compiled to the bytes of
 * a help file, written to a temporary folder and opened with ShowHelpFile; the page, contents tree
 * and buttons are then read from the viewer it returns. Recorders take the place of the desktop
 * and the message boxes, so links out and error messages can be counted. A null viewer means the
 * file was refused. Later cases feed in damaged files and very deep markup, and call the page and
 * contents parsers directly.
 */
#include "platform/help_viewer.h"

#include "tests/support/recorders.h"
#include "townbuilder/help_file.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Encodes a small picture of one colour in memory, so the tests need no picture file on disk.
QByteArray png(QColor colour) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

// Three pages: the first with a picture, a link to the second, a link out and a
// link to the third page's anchor; the second nested under the first in the contents.
townbuilder::HelpFileSpec sampleSpec() {
    townbuilder::HelpFileSpec book;
    book.Title = QString::fromUtf8("Пекарня «Колос»");
    book.Pages = {
        {"index.html", QString::fromUtf8("О нас"),
         QString::fromUtf8("<h1>Пекарня</h1><p><img src=\"red.png\"></p><p><a href=\"sub/prices.html\">Цены</a> "
                           "<a href=\"http://kolos.example/\">сайт</a> <a href=\"file:///etc/passwd\">файл</a> "
                           "<a href=\"missing.html\">нет такой</a></p>")},
        {"sub/prices.html", QString::fromUtf8("Цены"),
         QString::fromUtf8("<p>Хлеб 30 руб.</p><p><a href=\"../index.html\">назад</a></p>")},
    };
    // The name must match the src in the first page, or the page would have no picture to load.
    book.Pictures = {{"red.png", png(Qt::red)}};
    return book;
}

// The file is closed on return, so all bytes are on disk before the viewer opens the path.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The pictures the shown page has loaded, by name.
QStringList pictures(QTextDocument* doc) {
    QStringList names;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                // The name in an image format is the src the page gave. Only names for which the
                // document has a resource are listed, so a picture that failed to load is missing
                // from the result.
                const QString name = it.fragment().charFormat().toImageFormat().name();
                const QVariant r = doc->resource(QTextDocument::ImageResource, QUrl(name));
                if (r.isValid()) names << name;
            }
    return names;
}

} // namespace

TEST(HelpViewer, ShowsPagesPicturesLinksAndContents) {
    QTemporaryDir dir;
    const QString path = write(dir, "a.chm", townbuilder::compileHelpFile(sampleSpec()));
    testsupport::ShellRecorder shell;
    testsupport::MessageRecorder messages;
    // Declared after the recorders and so destroyed before them: they are in place for as long as
    // the window lives.
    std::unique_ptr<plat::HelpViewer> v(plat::ShowHelpFile(path));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(v->windowTitle(), QString::fromUtf8("Пекарня «Колос»"));
    EXPECT_EQ(v->Browser->source().path(), "/index.html");
    EXPECT_TRUE(v->Browser->toPlainText().contains(QString::fromUtf8("Пекарня")));
    EXPECT_EQ(pictures(v->Browser->document()), QStringList{"red.png"});

    // The contents list, with the file's entries.
    ASSERT_FALSE(v->Contents->isHidden());
    // Both pages stand at the top level, so item 1 is the price page that is clicked further down.
    ASSERT_EQ(v->Contents->topLevelItemCount(), 2);
    EXPECT_EQ(v->Contents->topLevelItem(1)->text(0), QString::fromUtf8("Цены"));

    // A link inside the file, back and forward.
    EXPECT_FALSE(v->Back->isEnabled());
    v->followLink(QUrl("sub/prices.html"));
    EXPECT_EQ(v->Browser->source().path(), "/sub/prices.html");
    EXPECT_TRUE(v->Browser->toPlainText().contains(QString::fromUtf8("Хлеб 30 руб.")));
    EXPECT_TRUE(v->Back->isEnabled());
    v->followLink(QUrl("../index.html")); // relative to the page
    EXPECT_EQ(v->Browser->source().path(), "/index.html");
    // The history is now index, prices, index, so one step back is the price page and Forward
    // leads to the index again.
    v->Back->click();
    EXPECT_EQ(v->Browser->source().path(), "/sub/prices.html");
    EXPECT_TRUE(v->Forward->isEnabled());
    v->Forward->click();
    EXPECT_EQ(v->Browser->source().path(), "/index.html");
    // Emitting the signal by hand stands for a mouse click on the entry.
    v->Contents->itemClicked(v->Contents->topLevelItem(1), 0);
    EXPECT_EQ(v->Browser->source().path(), "/sub/prices.html");
    // In this form the page comes after "::". It has to open inside the viewer and not be passed
    // to the desktop.
    v->followLink(QUrl("ms-its:a.chm::/index.html"));
    EXPECT_EQ(v->Browser->source().path(), "/index.html");

    // Out of the file: http and https go to the desktop, nothing else anywhere.
    for (const char* link : {"http://kolos.example/", "file:///etc/passwd", "missing.html", "mailto:a@b.ru",
                             "javascript:alert(1)"})
        v->followLink(QUrl(QString::fromLatin1(link)));
    // Of the five links followed, only the http one may arrive here. The missing page and the
    // refused schemes must also leave the shown page as it was.
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].target, "http://kolos.example/");
    EXPECT_EQ(v->Browser->source().path(), "/index.html");
    // Asks the way a page's picture would. A file from the disk must not come back, or a help page
    // could show what lies outside its own book.
    EXPECT_FALSE(v->Browser->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/passwd")).isValid());
}

TEST(HelpViewer, FileWithoutContentsOrDefaultPage) {
    QTemporaryDir dir;
    townbuilder::HelpFileSpec book;
    book.Title = "T";
    book.Pages = {{"page.htm", "P", "<p>only</p>"}};
    // Without a contents list the tree is hidden, and with no index page the viewer has to find
    // the first page by itself.
    book.Contents = false;
    const QString path = write(dir, "b.chm", townbuilder::compileHelpFile(book));
    std::unique_ptr<plat::HelpViewer> v(plat::ShowHelpFile(path));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->Contents->isHidden());
    EXPECT_EQ(v->Browser->toPlainText().trimmed(), "only");
}

// Articles, the help, the TV programme and the timetable all open in this window.
TEST(HelpViewer, OpensInsideTheAvailableAreaOfItsScreen) {
    QTemporaryDir dir;
    const QString path = write(dir, "b.chm", townbuilder::compileHelpFile(sampleSpec()));
    std::unique_ptr<plat::HelpViewer> v(plat::ShowHelpFile(path));
    ASSERT_NE(v, nullptr);
    // Lets pending show and resize events take effect before the geometry is read.
    QCoreApplication::processEvents();
    const QRect area = v->screen()->availableGeometry();
    // On a wider screen the usual size would fit anyway, and the containment check below would
    // prove nothing.
    ASSERT_LT(area.width(), 900) << "the test screen is narrower than the viewer's usual size";
    EXPECT_TRUE(area.contains(v->frameGeometry()))
        << v->frameGeometry().width() << "x" << v->frameGeometry().height();
    // Guards the other side: a window shrunk to almost nothing would also fit. On an area 800
    // pixels wide it must be wider than 400.
    EXPECT_GT(v->width(), area.width() / 2);
}

TEST(HelpViewer, EscapeClosesTheWindow) {
    QTemporaryDir dir;
    const QString path = write(dir, "b.chm", townbuilder::compileHelpFile(sampleSpec()));
    // The window deletes itself when closed, so an owning pointer here would delete it a second
    // time. QPointer only watches and turns null.
    QPointer<plat::HelpViewer> v(plat::ShowHelpFile(path));
    ASSERT_FALSE(v.isNull());
    ASSERT_TRUE(v->isVisible());
    // From the page, where the focus is while reading.
    QTest::keyClick(v->Browser, Qt::Key_Escape);
    // Holds whether the window is already gone or only hidden, as its deletion may still be
    // waiting.
    EXPECT_FALSE(!v.isNull() && v->isVisible());
    // A deferred delete waits for an event loop, and none is running here, so the event is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(v.isNull()) << "the window is deleted when closed";
}

TEST(HelpViewer, DamagedFilesGiveAMessage) {
    QTemporaryDir dir;
    const QByteArray good = townbuilder::compileHelpFile(sampleSpec());
    // Each patch overwrites bytes in a copy of the good file and leaves its length alone, so a
    // case differs from a working file only at the place it names.
    const auto patched = [&](int at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // As a little-endian number this is the largest signed 64-bit value. Adding any positive
    // offset to it overflows, so a reader has to compare before it adds.
    const QByteArray huge("\xff\xff\xff\xff\xff\xff\xff\x7f", 8);
    int itsp = 0; // the directory header, where the file header says
    // Copies the low four bytes of the offset, enough for a file this small. The ITSP check that
    // follows shows that it was read from the right place.
    std::memcpy(&itsp, good.constData() + 0x48, 4);
    ASSERT_EQ(good.mid(itsp, 4), "ITSP");
    // The compression tables: the control data after its "LZXC", the reset table by its fixed fields.
    const int lzxc = int(good.indexOf("LZXC")) - 4;
    // Both tables are found by search because their position depends on the compiled contents. The
    // subtraction steps back from the bytes found to the start of the table, from which the
    // patches below count.
    const int reset = int(good.indexOf(QByteArray("\x08\x00\x00\x00\x28\x00\x00\x00", 8))) - 8;
    // indexOf gives -1 when nothing is found, which would make the two positions -5 and -9.
    // Stopping here keeps the patches from landing in the wrong place.
    ASSERT_GT(lzxc, 0);
    ASSERT_GT(reset, 0);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool refused = true; // else the pages it still holds may show
    };
    // Patched numbers are little-endian, so 00 00 00 80 and four zeros make 0x80000000, which is 2
    // GB. The listing chunk that names itself as the next one checks that following the chain
    // comes to an end. Rows marked false may still open, since part of their content can be
    // intact.
    const Case cases[] = {
        {"window zero", patched(lzxc + 16, QByteArray(4, '\0'))},
        {"window not a power of two", patched(lzxc + 16, QByteArray("\x03\x00\x00\x00", 4))},
        {"reset interval zero", patched(lzxc + 12, QByteArray(4, '\0'))},
        {"no windows per reset", patched(lzxc + 20, QByteArray(4, '\0'))},
        {"block of 2 GB", patched(reset + 32, QByteArray("\x00\x00\x00\x80\x00\x00\x00\x00", 8))},
        {"reset table too long", patched(reset + 4, QByteArray("\xff\xff\x00\x00", 4))},
        {"empty", QByteArray()},
        {"text", QByteArray("<html>not compiled</html>")},
        {"signature only", QByteArray("ITSF")},
        {"cut after the header", good.left(0x60)},
        {"cut in half", good.left(good.size() / 2), false},
        {"cut near the end", good.left(good.size() - 100), false},
        {"version 9", patched(4, QByteArray("\x09\x00\x00\x00", 4))},
        {"directory past the end", patched(0x48, huge)},
        {"directory too long", patched(0x50, huge)},
        {"content past the end", patched(0x58, huge)},
        {"block length zero", patched(itsp + 0x10, QByteArray(4, '\0'))},
        {"many blocks", patched(itsp + 0x2c, QByteArray("\xff\xff\xff\x0f", 4))},
        {"listing chunk is its own next", patched(itsp + 0x54 + 0x10, QByteArray(4, '\0'))},
        {"first listing chunk outside", patched(itsp + 0x20, QByteArray("\x07\x00\x00\x00", 4))},
        {"garbage after the directory header", patched(itsp + 0x54, QByteArray(good.size() - itsp - 0x54, '\x5a')), false},
        {"zeros in the content", patched(good.size() / 2, QByteArray(good.size() / 4, '\0')), false},
    };
    testsupport::MessageRecorder messages;
    for (const Case& c : cases) {
        // Emptied for each case, so that the count of one below speaks of this file alone.
        messages.shown.clear();
        // The file is named after its case, which lets the check below see that the message names
        // the file it is about.
        const QString path = write(dir, QString::fromLatin1(c.name) + ".chm", c.bytes);
        std::unique_ptr<plat::HelpViewer> v(plat::ShowHelpFile(path));
        // A clear message, or the pages it still holds; never a crash.
        if (c.refused) {
            EXPECT_EQ(v, nullptr) << c.name;
        }
        if (v == nullptr) {
            ASSERT_EQ(messages.shown.size(), 1u) << c.name;
            EXPECT_TRUE(messages.texts()[0].contains(QString::fromLatin1(c.name) + ".chm")) << c.name;
            EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Error) << c.name;
        }
    }
    messages.shown.clear();
    EXPECT_EQ(plat::ShowHelpFile(dir.filePath("absent.chm")), nullptr);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST(HelpViewer, SitemapAndPageText) {
    // Four objects are given and three count: the one without a name is dropped. The inner list
    // puts the second entry at depth 1, and its end brings the last one back to 0. Tags come in
    // both cases, and two list ends too many close the text.
    const QString sitemap = QString::fromUtf8(
        "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Глава\"><param name=\"Local\" "
        "value=\"a.htm\"></OBJECT><UL><LI><object type=\"text/sitemap\"><param name=\"Name\" value=\"Раздел\">"
        "</object></UL><LI><object type=\"text/sitemap\"><param name=\"Local\" value=\"no-name.htm\"></object>"
        "<LI><object type=\"text/sitemap\"><param name=\"Name\" value=\"Вторая\"><param name=\"Local\" "
        "value=\"b.htm\"></object></UL></UL></UL>");
    const auto entries = plat::ParseSitemap(sitemap);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Name, QString::fromUtf8("Глава"));
    EXPECT_EQ(entries[0].Local, "a.htm");
    EXPECT_EQ(entries[0].Depth, 0);
    EXPECT_EQ(entries[1].Depth, 1);
    EXPECT_TRUE(entries[1].Local.isEmpty());
    EXPECT_EQ(entries[2].Depth, 0);
    // Text that breaks off inside a tag gives no entries.
    EXPECT_TRUE(plat::ParseSitemap("<ul><object").empty());

    const QByteArray cp1251("\xcf\xf0\xe8\xe2\xe5\xf2", 6); // "Привет"
    // With no character set named, the bytes are read as Windows-1251. A meta tag or a leading
    // byte order mark switches to UTF-8; the tag stays in the text, the mark does not.
    EXPECT_EQ(plat::DecodeHelpPage(cp1251), QString::fromUtf8("Привет"));
    EXPECT_EQ(plat::DecodeHelpPage(QString::fromUtf8("<meta charset=\"UTF-8\">Привет").toUtf8()),
              QString::fromUtf8("<meta charset=\"UTF-8\">Привет"));
    EXPECT_EQ(plat::DecodeHelpPage("\xEF\xBB\xBF" + QString::fromUtf8("Да").toUtf8()), QString::fromUtf8("Да"));
}

namespace {

QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The deepest nesting of tables in a frame.
int tableDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable*>(child) != nullptr ? 1 : 0));
    // Frames that are not tables are walked through but not counted, so a table inside a table
    // gives 2.
    return deepest;
}

// Counts the levels below the item, so an entry without children gives 0. It calls itself once per
// level and therefore relies on the viewer having bounded the tree.
int treeDepth(QTreeWidgetItem* item) {
    int deepest = 0;
    for (int i = 0; i < item->childCount(); ++i) deepest = std::max(deepest, treeDepth(item->child(i)) + 1);
    return deepest;
}

} // namespace

TEST(HelpViewer, DeepContentsAndDeeplyNestedPagesAreShownBounded) {
    constexpr int kLevels = 30000; // deep enough to overflow the stack of an unbounded tree
    // The list opened at the end is not closed here, so every repetition puts the next entry one
    // level deeper.
    const QString entry = "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"E\">"
                          "<param name=\"Local\" value=\"index.html\"></object><ul>";
    townbuilder::HelpFileSpec book;
    book.Title = "Deep";
    book.Pages = {
        {"index.html", "Tables",
         repeated("<table><tr><td>", 5000) + "innermost cell" + repeated("</td></tr></table>", 5000)},
        {"lists.html", "Lists", repeated("<div><blockquote><ul><li>", 5000) + "innermost item"},
        {"twenty.html", "Twenty", repeated("<table border=1><tr><td>a</td><td>", 20) + "x" +
                                      repeated("</td></tr></table>", 20)},
    };
    // The entry named "Last" sits inside all 30000 open lists, far past the deepest level the tree
    // keeps. The list ends follow in one run.
    book.ContentsHtml = "<html><body><ul>" + repeated(entry, kLevels) + "<li><object type=\"text/sitemap\">"
                        "<param name=\"Name\" value=\"Last\"><param name=\"Local\" value=\"lists.html\"></object>" +
                        repeated("</ul>", kLevels) + "</ul></body></html>";
    QTemporaryDir dir;
    const QString path = write(dir, "deep.chm", townbuilder::compileHelpFile(book));
    std::unique_ptr<plat::HelpViewer> v(plat::ShowHelpFile(path));
    ASSERT_NE(v, nullptr);
    // Entries past the deepest level hang off it, none is lost.
    ASSERT_EQ(v->Contents->topLevelItemCount(), 1);
    // Equality matters: a deeper tree would break the bound, a shallower one would have lost
    // nesting it could keep.
    EXPECT_EQ(treeDepth(v->Contents->topLevelItem(0)), plat::kMaxContentsDepth);
    int count = 0;
    for (QTreeWidgetItemIterator it(v->Contents); *it != nullptr; ++it) ++count;
    // One for each repeated entry and one for "Last".
    EXPECT_EQ(count, kLevels + 1);
    // Tables past the bound are shown flat, with their text.
    EXPECT_TRUE(v->Browser->toPlainText().contains("innermost cell"));
    EXPECT_LE(tableDepth(v->Browser->document()->rootFrame()), plat::kMaxTableNesting);
    // This page leaves its 20000 tags open, so the bound has to work without any end tags, and the
    // text at the bottom must still show.
    v->followLink(QUrl("lists.html"));
    EXPECT_TRUE(v->Browser->toPlainText().contains("innermost item"));
    v->followLink(QUrl("twenty.html"));
    // Twenty tables must come down to exactly the limit, so the check also fails if more levels
    // than needed were flattened.
    EXPECT_EQ(tableDepth(v->Browser->document()->rootFrame()), plat::kMaxTableNesting);
    EXPECT_TRUE(v->Browser->toPlainText().contains("x"));
}

TEST(HelpViewer, PageNestingBoundKeepsTextCommentsAndShallowMarkup) {
    // Tables inside a comment must not count as open ones, and unclosed paragraphs, single tags
    // and a self-closed div must not be mistaken for nesting. Such a page comes back unchanged.
    const QString shallow = "<html><body><!-- <table><table> --><table><tr><td><b>a</b></td></tr></table>"
                            "<div/><p>one<p>two<br><img src=\"x.png\"></body></html>";
    EXPECT_EQ(plat::BoundHelpPage(shallow), shallow);
    // Stray ends go; the fifth table is flat: rows on lines, cells apart.
    EXPECT_EQ(plat::BoundHelpPage("</b></table>x"), "x");
    const QString five = repeated("<table><tr><td>c</td><td>d", 5) + repeated("</td></tr></table>", 5);
    // The first four tables stay as written. In the fifth, the opening of table and row leaves two
    // breaks, each cell a space before its text, and the closing one more break.
    EXPECT_EQ(plat::BoundHelpPage(five), repeated("<table><tr><td>c</td><td>d", 4) + "<br><br> c d" +
                                             "<br>" + repeated("</td></tr></table>", 4));
    // Other nesting: the elements past the bound are left out, their text stays.
    const QString deep = repeated("<span class='s>x'>", plat::kMaxElementNesting + 3) + "t" +
                         repeated("</span>", plat::kMaxElementNesting + 3);
    // The quoted attribute contains a ">", so the tag ends only after the closing quote; ending it
    // earlier would leave part of the attribute in the text. Three spans over the limit are
    // dropped together with their own end tags, and "t" stays.
    EXPECT_EQ(plat::BoundHelpPage(deep), repeated("<span class='s>x'>", plat::kMaxElementNesting) + "t" +
                                             repeated("</span>", plat::kMaxElementNesting));
}
