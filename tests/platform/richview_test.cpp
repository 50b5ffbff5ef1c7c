/*
 * Drives a rich text viewer from its model through layout and mouse input to PDF pages. A tree of
 * RVData, whose tables have cells that are RVData again, is filled by hand; RVRendering turns it
 * into a QTextDocument and keeps the ranges that lead from a position back to an item. Some tests
 * question the model or a rendering directly, while those on the RichViewTest fixture show a real
 * view and often send it mouse events. The points for these come from the rendering through
 * itemPoint, so a view must be formatted, and scrolled, before a point is worked out.
 */
#include "platform/richview_document.h"
#include "platform/richview_print.h"
#include "platform/richview_render.h"
#include "platform/richview_style.h"
#include "platform/richview_view.h"
#include "tests/support/hang_guard.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace plat;

namespace {

// The values are indexes into the TextStyles that makeSheet fills, so the two must keep the same
// order.
enum Styles { sNormal, sHeading, sLink, sHoverLink, sDotted, sSpacer };

// Styles are built by copying an earlier one and changing it, so each copy must be made after its
// source is finished: hover takes over the jump flag and colours from link. Tests give paragraph
// styles as bare numbers: 0 is plain, 1 indented and 2 centred.
RVStyle makeSheet() {
    RVStyle sheet;
    sheet.DefaultSize = 10;
    RVTextStyle normal;
    normal.StyleName = "Normal text";
    normal.Size = 10;
    RVTextStyle heading = normal;
    heading.StyleName = "Heading";
    heading.Bold = true;
    RVTextStyle link = normal;
    link.StyleName = "URL";
    link.Jump = true;
    link.Underline = true;
    link.Color = 14898176;
    link.HoverColor = 16747848;
    link.HoverBackColor = clRed;
    RVTextStyle hover = link;
    hover.StyleName = "TownName";
    hover.Underline = false;
    hover.HoverUnderline = true;
    RVTextStyle dotted = normal;
    dotted.StyleName = "dotted";
    dotted.Jump = true;
    dotted.Underline = true;
    dotted.DottedUnderline = true;
    RVTextStyle spacer = normal;
    spacer.StyleName = "spacer";
    spacer.Size = 5;
    sheet.TextStyles = {normal, heading, link, hover, dotted, spacer};
    RVParaStyle plain;
    RVParaStyle indented;
    indented.LeftIndent = 10;
    indented.RightIndent = 20;
    RVParaStyle centred;
    centred.Alignment = RVAlignment::Center;
    sheet.ParaStyles = {plain, indented, centred};
    return sheet;
}

QImage solidImage(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A card list in miniature: list table 100 > body table 200 > address table 400.
struct CardDoc {
    RVTable* list = nullptr;
    RVTable* body = nullptr;
    RVTable* links = nullptr;
    // The pointers lead into the tree and hold as long as the root keeps these items. row0 is
    // taken before the second row is added, so a table must not move its cells when it grows.
    RVTableCell* row0 = nullptr;
    RVTableCell* row1 = nullptr;
    RVTableCell* bodyCell = nullptr;
    RVTableCell* linkCell = nullptr;
    // Item numbers count within one RVData: titleItem belongs to row0 and linkItem to linkCell.
    // Both come out as 2, as two items stand before each.
    int titleItem = -1;
    int linkItem = -1;
};

CardDoc fillCards(RVData& root, const RVImageList* icons) {
    CardDoc doc;
    // AddNL takes text, text style, paragraph style and an optional tag. A paragraph style of -1
    // keeps the item on the line of the one before.
    root.AddNL("Найдено: 2", sHeading, 1);
    auto list = std::make_unique<RVTable>(0, 1);
    list->Tag = 100;
    list->CellVSpacing = 1;
    list->CellHSpacing = 0;
    list->CellPadding = 0;
    doc.list = root.AddTable(std::move(list));
    for (int card = 0; card < 2; ++card) {
        const int row = doc.list->AddRow();
        RVTableCell& cell = doc.list->Cells(row, 0);
        cell.Color = card % 2 ? clWhite : clSilver;
        cell.BestHeight = 19;
        cell.BestWidth = RVWidth::Percents(90);
        cell.VAlign = RVCellVAlign::Middle;
        // Both cards begin alike: item 0 is an empty heading that opens the paragraph, item 1 a
        // bullet and item 2 the title. The tests rely on this when they ask for item 2 of row1.
        // The tag on item 0 is what FirstItemTag reads, 1000 for the first card and 1001 for the
        // second.
        cell.AddNL("", sHeading, 1, 1000 + card);
        cell.AddBullet(icons, 1, 1000 + card, -1);
        const int title = cell.AddNL(QString("Организация %1").arg(card), sHeading, -1, 1000 + card);
        if (card == 0) {
            doc.row0 = &cell;
            doc.titleItem = title;
            auto body = std::make_unique<RVTable>(1, 1);
            body->Tag = 200;
            body->BorderWidth = 0;
            doc.body = cell.AddTable(std::move(body));
            doc.bodyCell = &doc.body->Cells(0, 0);
            // The line break splits the text into items 0 and 1, and the address table follows as
            // item 2. The doubled blank in the second line is deliberate: a test checks that it
            // survives rendering.
            doc.bodyCell->AddTextNL("Первая строка\r\nВторая  строка", sNormal, 1, 1);
            auto links = std::make_unique<RVTable>(1, 2);
            links->Tag = 400;
            links->BorderWidth = 0;
            // The arguments are row, column, columns to span and rows to span. Here one cell
            // covers both columns of the single row.
            links->MergeCells(0, 0, 2, 1);
            doc.links = doc.bodyCell->AddTable(std::move(links));
            doc.linkCell = &doc.links->Cells(0, 0);
            doc.linkCell->AddBullet(icons, 0, 0, 1);
            doc.linkCell->AddNL(" ", sNormal, -1);
            doc.linkCell->AddNL("www.example.org", sLink, -1, 1000);
            doc.linkItem = doc.linkCell->ItemCount() - 1;
            doc.bodyCell->AddNL("", sSpacer, 0);
        } else {
            doc.row1 = &cell;
        }
    }
    return doc;
}

// The middle of an item's first character, in document coordinates.
QPointF itemPoint(const RVRendering& r, const RVData* data, int itemNo) {
    int start = 0;
    int end = 0;
    // An item without characters in the document, because it is empty or not rendered yet, gives
    // (-1, -1). Tests of long lists use the negative y to tell that a row has not been reached.
    if (!r.ItemRangeOf(data, itemNo, start, end)) return {-1, -1};
    const QTextBlock block = r.Document().findBlock(start);
    const QRectF br = r.Document().documentLayout()->blockBoundingRect(block);
    const int rel = start - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(rel);
    // cursorToX gives the edge before a character, so the mean of two neighbouring edges is its
    // middle. A point right on an edge could be taken for the item next to it.
    const qreal x = (line.cursorToX(rel) + line.cursorToX(rel + 1)) / 2;
    // The line's coordinates are relative to its block, so the block's own place in the document
    // is added.
    return {br.left() + x, br.top() + line.y() + line.height() / 2};
}

// The document laid out at width w and painted on white.
QImage paintAt(RVRendering& r, int w, int h) {
    r.Layout(w);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is returned, while nothing draws on it
        // any more.
        QPainter painter(&image);
        r.Document().drawContents(&painter);
    }
    return image;
}

QString rangeText(const RVRendering& r, const RVData* data, int itemNo) {
    int start = 0;
    int end = 0;
    if (!r.ItemRangeOf(data, itemNo, start, end)) return "<none>";
    // QTextCursor takes a document that may be changed, hence the cast; the cursor here selects
    // and reads. selectedText gives a paragraph break as U+2029, not as a newline.
    QTextCursor cursor(const_cast<QTextDocument*>(&r.Document()));
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

int pdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = file.readAll();
    // One character other than s must follow /Page, so the /Pages node that groups the pages is
    // not counted. Reading the bytes as Latin-1 gives one character per byte, whatever the
    // compressed parts of the file hold.
    static const QRegularExpression page(R"(/Type\s*/Page[^s])");
    return static_cast<int>(QString::fromLatin1(bytes).count(page));
}

class RichViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        icons = {solidImage(12, 12, Qt::blue), solidImage(10, 10, Qt::green)};
        view.Style = &sheet;
        view.resize(400, 300);
        view.show();
    }
    // Events that formatting leaves in the queue are handled here, so positions and scroll range
    // read afterwards are settled.
    void format() {
        view.Format();
        QCoreApplication::processEvents();
    }
    // The tags of the links clicked, in order.
    const std::vector<int>& recordJumpedTags() {
        // This replaces an OnJump set earlier. The caller gets a reference to the member, which
        // goes on filling as links are clicked. A failed ASSERT inside leaves the handler, not the
        // test.
        view.OnJump = [this](RichView* sender, int id) {
            RVData* data = nullptr;
            int itemNo = -1;
            ASSERT_TRUE(sender->GetJumpPointLocation(id, data, itemNo));
            jumpedTags.push_back(data->Item(itemNo).Tag);
        };
        return jumpedTags;
    }
    // Turns document coordinates into those of the viewport by taking off the scroll offset. The
    // result is good for the present scroll position; after scrolling the point has to be worked
    // out again.
    QPoint toViewport(QPointF doc) const {
        return (doc - QPointF(view.HScrollPos(), view.VScrollPos())).toPoint();
    }

    // The view has a pointer to the sheet, and the bullets are given a pointer to the icons.
    // Members are destroyed in reverse order, so declaring both before the view lets them outlive
    // it.
    RVStyle sheet = makeSheet();
    RVImageList icons;
    RichView view;
    std::vector<int> jumpedTags;
};

} // namespace

TEST(RichViewModel, TextLinesParagraphsAndDeletion) {
    struct Case {
        const char* name;
        QString text;
        int first;
        int other;
        std::vector<QString> lines;
        std::vector<int> paras;
    };
    const Case cases[] = {
        {"crlf", "a\r\nb", -1, 2, {"a", "b"}, {-1, 2}},
        {"lf and cr alone", "a\nb\rc", 1, 0, {"a", "b", "c"}, {1, 0, 0}},
        {"further lines continue the style", "x\r\ny", -1, -1, {"x", "y"}, {-1, 1}},
        {"empty line kept", "p\r\n\r\nq", 1, 1, {"p", "", "q"}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        RVData data;
        // This item puts paragraph style 1 in force before the text arrives. With -1 for both the
        // first and the further lines, "x" stays -1 and joins this line, while "y" has to open a
        // line and so is given 1, the style it continues.
        data.AddNL("start", 0, 1);
        data.AddTextNL(c.text, 3, c.first, c.other, 77);
        ASSERT_EQ(data.ItemCount(), 1 + static_cast<int>(c.lines.size())) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // Index 0 is the item added above, so line i of the text is item i + 1.
            const RVItem& item = data.Item(static_cast<int>(i) + 1);
            EXPECT_EQ(item.Text, c.lines[i]) << c.name;
            EXPECT_EQ(item.ParaNo, c.paras[i]) << c.name << " line " << i;
            EXPECT_EQ(item.Tag, 77) << c.name;
            EXPECT_EQ(item.StyleNo, 3) << c.name;
        }
    }
    RVData data;
    for (int i = 0; i < 6; ++i)
        data.AddNL(QString::number(i), 0, 0, i);
    // The arguments are the first item and a count. From tags 0 to 5 the items 2, 3 and 4 go, and
    // the one tagged 5 moves up to index 2.
    data.DeleteItems(2, 3);
    ASSERT_EQ(data.ItemCount(), 3);
    EXPECT_EQ(data.Item(2).Tag, 5);
    // A count reaching past the end is cut to what is there: one item stays, the one tagged 0.
    data.DeleteItems(1, 100);
    EXPECT_EQ(data.ItemCount(), 1);
    // The argument is what an empty list answers with. Here there is an item with tag 0, so 0
    // comes back; after Clear it is -1.
    EXPECT_EQ(data.FirstItemTag(-1), 0);
    data.Clear();
    EXPECT_EQ(data.FirstItemTag(-1), -1);
}

TEST(RichViewModel, NestedTablesParentChainMergesAndStringTags) {
    RVImageList icons{solidImage(4, 4, Qt::red), solidImage(4, 4, Qt::blue)};
    RVData root;
    const CardDoc doc = fillCards(root, &icons);
    EXPECT_EQ(doc.list->ParentData(), &root);
    EXPECT_EQ(doc.linkCell->Table()->Tag, 400);
    // ParentData of a cell is the data that holds the cell's table. Going up from the address cell
    // therefore passes the tables tagged 400, 200 and 100 and arrives at the root, which has no
    // parent and is no cell.
    RVData* up = doc.linkCell->ParentData();
    ASSERT_NE(up, nullptr);
    ASSERT_NE(up->AsCell(), nullptr);
    EXPECT_EQ(up->AsCell()->Table()->Tag, 200);
    RVData* up2 = up->AsCell()->ParentData();
    ASSERT_NE(up2->AsCell(), nullptr);
    EXPECT_EQ(up2->AsCell()->Table()->Tag, 100);
    EXPECT_EQ(up2->FirstItemTag(), 1000);
    EXPECT_EQ(up2->AsCell()->ParentData(), &root);
    EXPECT_EQ(root.ParentData(), nullptr);
    EXPECT_EQ(root.AsCell(), nullptr);

    // CellAt answers with the cell that covers a place, while Cells gives the stored cell even
    // where a merge hides it. Code looking for what is visible at a place needs the first.
    EXPECT_EQ(doc.links->CellAt(0, 1), &doc.links->Cells(0, 0));
    EXPECT_FALSE(doc.links->Cells(0, 1).IsShown());
    EXPECT_EQ(doc.links->Cells(0, 0).ColSpan(), 2);

    doc.linkCell->AddCheckBox("Город", true, 0, 0, "check7");
    RVData* found = nullptr;
    int itemNo = -1;
    // The search goes down through three levels of tables and reports the cell that holds the item
    // together with the item's number in it. A string tag that is nowhere gives false.
    ASSERT_TRUE(root.FindByStrTag("check7", found, itemNo));
    EXPECT_EQ(found, doc.linkCell);
    EXPECT_EQ(found->Item(itemNo).Text, "Город");
    EXPECT_FALSE(root.FindByStrTag("check8", found, itemNo));
}

TEST(RichViewModel, DeferredRowsAreBuiltInOrderOnDemand) {
    RVData root;
    RVTable* t = root.AddTable(std::make_unique<RVTable>(1, 2)); // one row built up front
    std::vector<int> made;
    // The index counts the deferred rows from 0 and does not include the row built up front, so
    // index 3 becomes row 4 of the table. The callback is expected to add the row itself.
    t->DeferRows(4, [&](RVTable& table, int index) {
        made.push_back(index);
        if (index == 2) return; // adds nothing: an empty row stands in
        const int row = table.AddRow();
        table.Cells(row, 1).AddNL(QString::number(index), sNormal, 0);
        table.Cells(row, 1).Item(0).StrTag = QString("r%1").arg(index);
    });
    // One row exists and four are promised. TotalRows and CountUnits both answer 5 without
    // building any, as the list of made rows below proves.
    EXPECT_EQ(t->RowCount(), 1);
    EXPECT_EQ(t->TotalRows(), 5);
    EXPECT_EQ(RVRendering::CountUnits(root), 5);
    // The argument is the number of rows wanted in all, not how many to add: with one row there, 3
    // calls for the indexes 0 and 1.
    t->BuildRows(3);
    EXPECT_EQ(made, (std::vector<int>{0, 1}));
    EXPECT_EQ(t->RowCount(), 3);
    EXPECT_EQ(t->DeferredRows(), 2);

    // A search by string tag looks at every row, built or not.
    RVData* found = nullptr;
    int itemNo = -1;
    ASSERT_TRUE(root.FindByStrTag("r3", found, itemNo));
    EXPECT_EQ(found, &t->Cells(4, 1));
    EXPECT_EQ(made, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(t->RowCount(), 5);
    EXPECT_EQ(t->DeferredRows(), 0);
    EXPECT_EQ(t->Cells(3, 1).ItemCount(), 0);
    EXPECT_EQ(t->Cells(4, 1).Row(), 4);
    // With nothing deferred any more this does nothing: the callback has run four times, once for
    // each index.
    t->BuildAllRows();
    EXPECT_EQ(made.size(), 4u);
}

TEST(RichViewStyle, FindEqualIncludesTheLinkFlag) {
    RVStyle sheet = makeSheet();
    // Bold and underlined like a link style, but not a link: must not resolve to it.
    RVTextStyle lookalike = sheet.TextStyles[sLink];
    lookalike.StyleName = "runtime";
    lookalike.Jump = false;
    // The old count is the index that a newly added style receives.
    const int count = sheet.TextStyleCount();
    const int added = sheet.FindOrAddTextStyle(lookalike);
    EXPECT_EQ(added, count);
    EXPECT_FALSE(sheet.TextStyles[static_cast<size_t>(added)].Standard);
    EXPECT_FALSE(sheet.TextStyles[static_cast<size_t>(added)].Jump);
    // Asking again for the same look finds the style just added, so repeated requests do not make
    // the sheet grow.
    EXPECT_EQ(sheet.FindOrAddTextStyle(lookalike), added);
    // Names and hover colours do not count.
    RVTextStyle same = sheet.TextStyles[sHeading];
    same.StyleName = "other name";
    same.HoverColor = clRed;
    EXPECT_EQ(sheet.FindOrAddTextStyle(same), sHeading);
    EXPECT_EQ(sheet.TextStyleCount(), count + 1);
    // A style number beyond the sheet falls back to the first style instead of failing.
    EXPECT_EQ(sheet.TextStyle(999).StyleName, "Normal text");
}

TEST(RichViewRender, NestedTablesItemsAndJumpsMapBack) {
    RVStyle sheet = makeSheet();
    RVImageList icons{solidImage(12, 12, Qt::blue), solidImage(10, 10, Qt::green)};
    RVData root;
    const CardDoc doc = fillCards(root, &icons);
    root.AddNL("последний", sLink, 0, 55);
    RVRendering r(root, sheet);
    r.Layout(400);

    QTextTable* list = r.RenderedTable(doc.list);
    QTextTable* body = r.RenderedTable(doc.body);
    QTextTable* links = r.RenderedTable(doc.links);
    // The tables are used as pointers from here on, so the test stops if one of them was not
    // rendered.
    ASSERT_TRUE(list && body && links);
    EXPECT_EQ(list->rows(), 2);
    // Nesting in the model becomes nesting of frames in the document: the address table lies in
    // the body table, and that one in the list.
    EXPECT_EQ(body->parentFrame(), list);
    EXPECT_EQ(links->parentFrame(), body);
    EXPECT_EQ(links->columns(), 2);
    // In a QTextTable a merged cell answers for each place it covers, so asking for the second
    // column yields the cell that spans two.
    EXPECT_EQ(links->cellAt(0, 1).columnSpan(), 2);
    EXPECT_EQ(r.ModelTable(links), doc.links);

    EXPECT_EQ(rangeText(r, doc.row0, doc.titleItem), "Организация 0");
    EXPECT_EQ(rangeText(r, doc.row0, 0), "<none>");             // the empty title item shows nothing
    EXPECT_EQ(rangeText(r, doc.bodyCell, 1), "Вторая  строка"); // blanks kept
    EXPECT_EQ(rangeText(r, doc.linkCell, 1), " ");
    EXPECT_EQ(rangeText(r, doc.linkCell, 0).size(), 1); // a bullet is one object character
    EXPECT_EQ(rangeText(r, doc.row0, 1).size(), 1);

    // Jumps in document order: the link in the nested table, then the one after the list.
    ASSERT_EQ(r.JumpCount(), 2);
    RVData* data = nullptr;
    int itemNo = -1;
    ASSERT_TRUE(r.GetJumpPointLocation(0, data, itemNo));
    EXPECT_EQ(data, doc.linkCell);
    EXPECT_EQ(itemNo, doc.linkItem);
    ASSERT_TRUE(r.GetJumpPointLocation(1, data, itemNo));
    EXPECT_EQ(data, &root);
    EXPECT_EQ(data->Item(itemNo).Tag, 55);
    // Jump ids run from 0, so with two links the id 2 is the first one without a link.
    EXPECT_FALSE(r.GetJumpPointLocation(2, data, itemNo));
    // The way back: item to id. The id is the link's place in document order, so a link added
    // earlier in the document shifts the ids of those after it.
    EXPECT_EQ(r.JumpIdOf(doc.linkCell, doc.linkItem), 0);

    // Every range holds the characters of its item.
    for (const auto& range : r.ItemRanges()) {
        const RVItem& item = range.Data->Item(range.ItemNo);
        // Tables, bullets and other items have no text to compare, so the check covers text items
        // alone.
        if (item.Type == RVItemType::Text) {
            EXPECT_EQ(rangeText(r, range.Data, range.ItemNo), item.Text);
        }
    }
}

// Texts the parser might not keep character for character: each item, and the
// link and picture after it, still map back to themselves.
TEST(RichViewRender, ItemsMapBackWhateverTheirTexts) {
    RVStyle sheet = makeSheet();
    const QImage picture = solidImage(6, 6, Qt::red);
    const char* const texts[] = {"обычный текст",
                                 "  поля  ",
                                 "a\tb",
                                 "строка\nвторая",
                                 "cr\r\nlf",
                                 "&amp; <b>не жирный</b> \"",
                                 "\xe2\x80\xa8разделитель\xe2\x80\xa9",
                                 "\xef\xbf\xbc"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        RVData root;
        auto table = std::make_unique<RVTable>(1, 1);
        RVTableCell& cell = table->Cells(0, 0);
        // The odd text stands first. If the document held more or fewer characters for it than the
        // ranges count on, the link, the picture and the line after the table would all be read
        // from the wrong place.
        const int item = cell.AddNL(QString::fromUtf8(text), sNormal, 0);
        const int link = cell.AddNL("ссылка", sLink, -1, 9);
        const int pic = cell.AddPicture(picture, 3, -1);
        root.AddTable(std::move(table));
        const int after = root.AddNL("после", sLink, 0, 10);
        RVRendering r(root, sheet);
        r.Layout(400);
        int start = 0;
        int end = 0;
        // Of the odd text itself nothing more is asked than that it has a range, as its characters
        // may be stored in another form.
        EXPECT_TRUE(r.ItemRangeOf(&cell, item, start, end));
        EXPECT_EQ(rangeText(r, &cell, link), "ссылка");
        EXPECT_EQ(rangeText(r, &cell, pic), QString(QChar::ObjectReplacementCharacter));
        EXPECT_EQ(rangeText(r, &root, after), "после");
        ASSERT_EQ(r.JumpCount(), 2);
        EXPECT_EQ(r.JumpIdOf(&cell, link), 0);
        EXPECT_EQ(r.JumpIdOf(&root, after), 1);
        // Goes the other way round, from a point on the link back to the item, and so checks the
        // same ranges through the layout.
        const RVHit hit = r.ItemAt(itemPoint(r, &cell, link));
        EXPECT_EQ(hit.Data, &cell);
        EXPECT_EQ(hit.ItemNo, link);
    }
}

TEST(RichViewRender, ZeroRowTablesAndLookOfStyles) {
    RVStyle sheet = makeSheet();
    RVData root;
    root.AddNL("Заголовок", sHeading, 1);
    // A table of no rows stands between the heading and the table that is kept. It must neither
    // upset the tables after it nor shift the ranges.
    root.AddTable(std::make_unique<RVTable>(0, 1));
    auto after = std::make_unique<RVTable>(1, 1);
    after->Tag = 7;
    RVTable* kept = root.AddTable(std::move(after));
    kept->Cells(0, 0).AddNL("график", sDotted, 0);
    kept->Cells(0, 0).AddNL("", sSpacer, 0);
    RVRendering r(root, sheet);
    r.Layout(300);
    QTextTable* table = r.RenderedTable(kept);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(r.ModelTable(table)->Tag, 7);
    int start = 0;
    int end = 0;
    ASSERT_TRUE(r.ItemRangeOf(&kept->Cells(0, 0), 0, start, end));
    QTextCursor cursor(&const_cast<QTextDocument&>(r.Document()));
    // The format a cursor reports is that of the character before it, so start + 1 is needed to
    // read the first character of the item. At start it would report what comes before.
    cursor.setPosition(start + 1);
    EXPECT_EQ(cursor.charFormat().underlineStyle(), QTextCharFormat::DotLine);
    cursor.setPosition(r.ItemRanges().front().Start + 1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

// Every run, also in a nested table and a check box caption, takes the look of its own
// text and paragraph style, and each table its own rule colour.
TEST(RichViewRender, EachRunAndParagraphKeepsTheLookOfItsStyle) {
    RVStyle sheet;
    sheet.DefaultSize = 9;
    // Calls the given change on a fresh style and appends it. The calls below use up the numbers 0
    // to 4 in order, and the runs refer to the styles by these numbers.
    auto style = [&](auto change) {
        RVTextStyle s;
        change(s);
        sheet.TextStyles.push_back(s);
        return sheet.TextStyleCount() - 1;
    };
    style([](RVTextStyle&) {});
    style([](RVTextStyle& s) {
        s.FontName = "Times New Roman";
        s.Size = 14;
        s.Bold = true;
    });
    style([](RVTextStyle& s) {
        s.Italic = true;
        s.Underline = true;
        s.StrikeOut = true;
        s.Color = clRed;
    });
    style([](RVTextStyle& s) {
        s.Color = clBlue;
        s.BackColor = clYellow;
        s.VAlign = RVVAlign::Superscript;
    });
    style([](RVTextStyle& s) {
        s.Size = 7;
        s.VAlign = RVVAlign::Subscript;
        s.Jump = true;
    });
    RVParaStyle plain;
    RVParaStyle right;
    right.Alignment = RVAlignment::Right;
    right.LeftIndent = 7;
    right.RightIndent = 11;
    right.SpaceBefore = 3;
    RVParaStyle centred;
    centred.Alignment = RVAlignment::Center;
    centred.FirstIndent = 5;
    centred.SpaceAfter = 6;
    centred.Background = clAqua;
    RVParaStyle justified;
    justified.Alignment = RVAlignment::Justify;
    sheet.ParaStyles = {plain, right, centred, justified};

    struct Run {
        int style;
        int para;
        const char* text;
    };
    // Style 99 does not exist. The expected look is also fetched through TextStyle, so this run is
    // compared with the fallback style.
    const Run runs[] = {{1, 1, "один"},   {2, 2, "два"},  {3, 0, "три"},
                        {4, 2, "четыре"}, {0, 3, "пять"}, {99, 0, "чужой"}};
    RVData root;
    auto outer = std::make_unique<RVTable>(1, 1);
    outer->BorderWidth = 1;
    outer->BorderColor = clGreen;
    RVTable* table = root.AddTable(std::move(outer));
    auto inner = std::make_unique<RVTable>(1, 1);
    inner->BorderWidth = 1;
    inner->BorderColor = clMaroon;
    RVTable* nested = table->Cells(0, 0).AddTable(std::move(inner));
    // The same runs go into the root and into a cell two tables deep, so the look must not depend
    // on the depth or on the formats of the tables around.
    for (RVData* data : {static_cast<RVData*>(&root), static_cast<RVData*>(&nested->Cells(0, 0))})
        for (const Run& run : runs)
            data->AddNL(run.text, run.style, run.para);
    root.AddCheckBox("флажок", true, 3, 1, "box");
    RVRendering r(root, sheet);
    r.Layout(500);

    QTextDocument& doc = const_cast<QTextDocument&>(r.Document());
    auto formatsAt = [&](RVData* data, int itemNo) {
        int start = 0;
        int end = 0;
        EXPECT_TRUE(r.ItemRangeOf(data, itemNo, start, end));
        QTextCursor cursor(&doc);
        // At the end of the range the cursor reports the item's last character. For a check box
        // that is a letter of the caption and not the box in front of it, which has a look of its
        // own.
        cursor.setPosition(end);
        return std::pair{cursor.charFormat(), cursor.blockFormat()};
    };
    auto expectLook = [&](const QTextCharFormat& f, const QTextBlockFormat& b, int styleNo, int paraNo) {
        const RVTextStyle& s = sheet.TextStyle(styleNo);
        const RVParaStyle& p = sheet.ParaStyle(paraNo);
        EXPECT_EQ(f.fontFamilies().toStringList().value(0), s.FontName);
        EXPECT_EQ(f.fontPointSize(), sheet.EffectiveSize(s));
        EXPECT_EQ(f.fontWeight(), s.Bold ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(f.fontItalic(), s.Italic);
        EXPECT_EQ(f.fontUnderline(), s.Underline);
        EXPECT_EQ(f.fontStrikeOut(), s.StrikeOut);
        EXPECT_EQ(f.foreground().color(), toQColor(s.Color));
        // A missing background colour must leave the brush unset. A brush painted in some default
        // colour would hide the colour of the cell or page behind the text.
        EXPECT_EQ(f.background().style() != Qt::NoBrush, s.BackColor != clNone);
        if (s.BackColor != clNone) {
            EXPECT_EQ(f.background().color(), toQColor(s.BackColor));
        }
        const auto valign = s.VAlign == RVVAlign::Superscript ? QTextCharFormat::AlignSuperScript
                            : s.VAlign == RVVAlign::Subscript ? QTextCharFormat::AlignSubScript
                                                              : QTextCharFormat::AlignNormal;
        EXPECT_EQ(f.verticalAlignment(), valign);
        const Qt::Alignment align = p.Alignment == RVAlignment::Right    ? Qt::AlignRight
                                    : p.Alignment == RVAlignment::Center ? Qt::AlignHCenter
                                    : p.Alignment == RVAlignment::Justify
                                        ? Qt::AlignJustify // lost when written as CSS
                                        : Qt::AlignLeft;
        // The mask leaves out the vertical bits, which the same value can carry.
        EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, align);
        EXPECT_EQ(b.leftMargin(), p.LeftIndent);
        EXPECT_EQ(b.rightMargin(), p.RightIndent);
        EXPECT_EQ(b.textIndent(), p.FirstIndent);
        EXPECT_EQ(b.topMargin(), p.SpaceBefore);
        EXPECT_EQ(b.bottomMargin(), p.SpaceAfter);
        EXPECT_EQ(b.background().style() != Qt::NoBrush, p.Background != clNone);
    };
    for (RVData* data : {static_cast<RVData*>(&root), static_cast<RVData*>(&nested->Cells(0, 0))}) {
        const int first = data == &root ? 1 : 0; // the root's item 0 is the outer table
        for (int i = 0; i < static_cast<int>(std::size(runs)); ++i) {
            SCOPED_TRACE(runs[i].text);
            const auto [f, b] = formatsAt(data, first + i);
            expectLook(f, b, runs[i].style, runs[i].para);
        }
    }
    {
        SCOPED_TRACE("check box caption");
        // The check box was added last, with text style 3 and paragraph style 1.
        const auto [f, b] = formatsAt(&root, root.ItemCount() - 1);
        expectLook(f, b, 3, 1);
    }
    // The inner table must neither take over the rule colour of the outer one nor change it.
    EXPECT_EQ(r.RenderedTable(table)->format().borderBrush().color(), toQColor(clGreen));
    EXPECT_EQ(r.RenderedTable(nested)->format().borderBrush().color(), toQColor(clMaroon));
    EXPECT_EQ(r.RenderedTable(nested)->format().borderStyle(), QTextFrameFormat::BorderStyle_Solid);
}

TEST_F(RichViewTest, HitTestsFindTheInnermostCellAndItsTag) {
    const CardDoc doc = fillCards(view.Data(), &icons);
    auto empty = std::make_unique<RVTable>(1, 1);
    empty->Tag = 1001;
    RVTable* tall = view.AddTable(std::move(empty));
    // One line of text in a cell 120 high leaves free room below it, which a case below points
    // into.
    tall->Cells(0, 0).BestHeight = 120;
    tall->Cells(0, 0).AddNL("верх", sNormal, 0, 9);
    view.AddNL("после", sNormal, 0);
    format();
    const RVRendering& r = *view.Rendering();

    struct Case {
        const char* name;
        QPointF point;
        const RVData* data;
        int itemNo;
        int tableTag; // -1: the root
    };
    // The rectangle is in document coordinates, as HitTest expects. The point 10 above its bottom
    // lies in the cell but on no item.
    const QRectF tallRect = r.Document().documentLayout()->frameBoundingRect(r.RenderedTable(tall));
    // Three kinds of answer: on an item its cell and number, in the free room of a cell that cell
    // with -1, and below the whole document the root with -1. Data is therefore still given when
    // no item is hit.
    const Case cases[] = {
        {"link in 400", itemPoint(r, doc.linkCell, doc.linkItem), doc.linkCell, doc.linkItem, 400},
        {"bullet in 400", itemPoint(r, doc.linkCell, 0), doc.linkCell, 0, 400},
        {"memo in 200", itemPoint(r, doc.bodyCell, 1), doc.bodyCell, 1, 200},
        {"title in 100", itemPoint(r, doc.row0, doc.titleItem), doc.row0, doc.titleItem, 100},
        {"second card", itemPoint(r, doc.row1, 2), doc.row1, 2, 100},
        {"empty cell space", QPointF(tallRect.center().x(), tallRect.bottom() - 10), &tall->Cells(0, 0), -1,
         1001},
        {"header outside tables", itemPoint(r, &view.Data(), 0), &view.Data(), 0, -1},
        {"below the document", QPointF(5, r.Size().height() + 50), &view.Data(), -1, -1},
    };
    for (const Case& c : cases) {
        const RVHit hit = r.HitTest(c.point);
        EXPECT_EQ(hit.Data, c.data) << c.name;
        EXPECT_EQ(hit.ItemNo, c.itemNo) << c.name;
        const RVTableCell* cell = hit.Data ? hit.Data->AsCell() : nullptr;
        EXPECT_EQ(cell ? cell->Table()->Tag : -1, c.tableTag) << c.name;
    }

    // The view adds the scroll offset.
    view.resize(400, 80);
    QCoreApplication::processEvents();
    view.ScrollTo(40);
    // Without this check a view that could not scroll would pass what follows with an offset of 0.
    ASSERT_EQ(view.VScrollPos(), 40);
    // The point is taken after the resize and the scrolling. toViewport takes 40 off and GetItemAt
    // has to add it again; if it did not, the answer would be whatever lies 40 pixels higher.
    const QPointF memo = itemPoint(*view.Rendering(), doc.bodyCell, 1);
    const RVHit scrolled = view.GetItemAt(toViewport(memo));
    EXPECT_EQ(scrolled.Data, doc.bodyCell);
    EXPECT_EQ(scrolled.ItemNo, 1);
}

TEST_F(RichViewTest, ClicksReportJumpsAndMouseUpsInOrder) {
    const CardDoc doc = fillCards(view.Data(), &icons);
    format();
    std::vector<QString> events;
    RVHit upHit;
    view.OnJump = [&](RichView* sender, int id) {
        RVData* data = nullptr;
        int itemNo = -1;
        ASSERT_TRUE(sender->GetJumpPointLocation(id, data, itemNo));
        const RVItem& item = data->Item(itemNo);
        events.push_back(QString("jump %1 %2 %3").arg(item.StyleNo).arg(item.Tag).arg(item.Text));
    };
    // The handler gets viewport coordinates and can ask for the item at them itself, as done here.
    // A click outside any table is logged with -1.
    view.OnRVMouseUp = [&](RichView* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int, int x,
                           int y) {
        upHit = sender->GetItemAt(QPoint(x, y));
        const RVTableCell* cell = upHit.Data ? upHit.Data->AsCell() : nullptr;
        events.push_back(QString("up %1 %2")
                             .arg(button == Qt::RightButton ? "right" : "left")
                             .arg(cell ? cell->Table()->Tag : -1));
    };

    // The point stays in use to the end of the test. That is possible because the content is the
    // same after the second formatting and the view is not scrolled.
    const QPoint link = toViewport(itemPoint(*view.Rendering(), doc.linkCell, doc.linkItem));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, link);
    // The jump is reported before the mouse-up of the same click. The 2 is the number of the style
    // sLink, 1000 the tag of the link and 400 the table it lies in.
    EXPECT_EQ(events, (std::vector<QString>{"jump 2 1000 www.example.org", "up left 400"}));

    events.clear();
    const QPoint title = toViewport(itemPoint(*view.Rendering(), doc.row1, 2));
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, title);
    // A right click brings a mouse-up but no jump. This is where a program would find the card for
    // its menu: the first tag of the cell hit is 1001, the second card.
    EXPECT_EQ(events, (std::vector<QString>{"up right 100"}));
    EXPECT_EQ(upHit.Data->FirstItemTag(), 1001);

    // A jump that renders the view again swallows the mouse-up of its click.
    events.clear();
    view.OnJump = [&](RichView* sender, int) {
        events.push_back("jump");
        sender->Format();
    };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, link);
    EXPECT_EQ(events, (std::vector<QString>{"jump"}));

    // Links do nothing in a view without click mode.
    events.clear();
    view.JumpsEnabled = false;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, link);
    // With links switched off the mouse-up is still reported, so the cell under the mouse can be
    // acted on.
    EXPECT_EQ(events, (std::vector<QString>{"up left 400"}));
}

TEST_F(RichViewTest, HoverPaintsTheHoverColoursAndRestores) {
    view.SetColor(clWhite);
    view.AddNL("обычный текст ", sNormal, 0);
    view.AddNL("ссылка с наведением", sLink, -1, 3);
    format();
    const QPoint link = toViewport(itemPoint(*view.Rendering(), &view.Data(), 1));
    const QPoint plain = toViewport(itemPoint(*view.Rendering(), &view.Data(), 0));
    // Counts the pixels of pure red in a strip 40 wide and 7 high around the link, 280 in all. Red
    // is the hover background of this style and the view itself is white, so any such pixel comes
    // from hovering.
    auto redPixels = [&] {
        const QImage shot = view.viewport()->grab().toImage();
        int red = 0;
        for (int y = link.y() - 3; y <= link.y() + 3; ++y)
            for (int x = link.x(); x < link.x() + 40; ++x)
                if (shot.pixelColor(x, y) == QColor(Qt::red)) ++red;
        return red;
    };
    // The count before any mouse move shows that the link's normal look has no red in it.
    EXPECT_EQ(redPixels(), 0);
    QTest::mouseMove(view.viewport(), link);
    EXPECT_EQ(view.HoveredItem().Data, &view.Data());
    EXPECT_EQ(view.HoveredItem().ItemNo, 1);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The limit is far below 280 because letters cover part of the strip and their smoothed edges
    // are not pure red.
    EXPECT_GT(redPixels(), 20);
    QTest::mouseMove(view.viewport(), plain);
    // Leaving the link for plain text on the same line must take back the hovered item, the cursor
    // shape and the colours together.
    EXPECT_EQ(view.HoveredItem().Data, nullptr);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(redPixels(), 0);
}

TEST_F(RichViewTest, ReformatKeepsTheScrollPositionClamped) {
    for (int i = 0; i < 80; ++i)
        view.AddNL(QString("строка %1").arg(i), sNormal, 0, i);
    format();
    const int max = view.verticalScrollBar()->maximum();
    // The position 300 used below must be reachable, or the view would clamp it and the test would
    // compare other numbers.
    ASSERT_GT(max, 300);
    view.ScrollTo(300);
    // An edit in place, as a click on a card does, and the whole view rendered again.
    view.Data().SetItemText(5, "изменённая строка");
    view.Reformat();
    EXPECT_EQ(view.VScrollPos(), 300);
    const QPoint topLeft(5, 5);
    const RVHit hit = view.GetItemAt(topLeft);
    // The top left corner shows a line well down the list, so the content has been scrolled too,
    // not just the number kept.
    EXPECT_GT(hit.ItemNo, 10);
    // A shorter document clamps the position to its new end.
    view.Data().DeleteItems(20, 60);
    // Items 20 to 79 are gone, which leaves 20 lines. The old position 300 lies beyond the new
    // end, and the view must settle on the new maximum.
    view.Format();
    EXPECT_EQ(view.VScrollPos(), view.verticalScrollBar()->maximum());
    EXPECT_LT(view.VScrollPos(), 300);
    view.ScrollToTop();
    EXPECT_EQ(view.VScrollPos(), 0);
    view.Clear();
    // Clear throws the rendering away, and a pointer kept from before must not be used. A hit test
    // still works without one and answers with the root data.
    EXPECT_EQ(view.Rendering(), nullptr);
    EXPECT_EQ(view.GetItemAt(topLeft).Data, &view.Data());
}

TEST_F(RichViewTest, IncrementalCellEditStaysInSync) {
    // The week table on demand: four status items of a cell replaced by a table.
    auto outer = std::make_unique<RVTable>(1, 1);
    outer->Tag = 400;
    RVTable* table = view.AddTable(std::move(outer));
    RVTableCell& cell = table->Cells(0, 0);
    cell.AddNL("Адрес", sNormal, 0);
    cell.AddBullet(&icons, 0, 0, 1);
    cell.AddNL(" Сейчас: ", sNormal, -1);
    cell.AddNL("открыто", sNormal, -1);
    const int link = cell.AddNL("Показать подробный график работы ", sLink, 1, 42);
    format();
    ASSERT_EQ(view.Rendering()->JumpCount(), 1);
    // The cell holds the address as item 0, then bullet, " Сейчас: ", "открыто" and the link as
    // items 1 to 4. With link at 4 this removes four items from index 1 on and leaves the address.
    cell.DeleteItems(link - 3, 4);
    auto week = std::make_unique<RVTable>(2, 9);
    week->Tag = 1002;
    week->Cells(0, 1).AddNL("ПН", sHeading, 2);
    // From row 1, column 1 the cell spans seven columns and one row, so "Круглосуточно" stands
    // once for the whole week.
    week->MergeCells(1, 1, 7, 1);
    week->Cells(1, 1).AddNL("Круглосуточно", sNormal, 2);
    RVTable* added = cell.AddTable(std::move(week));
    cell.AddNL("", sNormal, 0);
    view.Format();
    // The reference is taken after Format, which renders the changed cell anew; one taken earlier
    // would belong to the old state.
    const RVRendering& r = *view.Rendering();
    // The one link went with the deleted items, so its id must be gone as well and not lead to an
    // item that no longer exists.
    EXPECT_EQ(r.JumpCount(), 0);
    // The address, the new table and the empty line after it.
    EXPECT_EQ(cell.ItemCount(), 3);
    EXPECT_EQ(rangeText(r, &added->Cells(1, 1), 0), "Круглосуточно");
    const RVHit hit = r.HitTest(itemPoint(r, &added->Cells(1, 1), 0));
    ASSERT_NE(hit.Data, nullptr);
    ASSERT_NE(hit.Data->AsCell(), nullptr);
    EXPECT_EQ(hit.Data->AsCell()->Table()->Tag, 1002);
    EXPECT_EQ(hit.Data->AsCell()->ParentData(), &cell);
}

TEST_F(RichViewTest, CheckBoxClickTogglesAndNotifies) {
    auto row = std::make_unique<RVTable>(1, 2);
    RVTable* table = view.AddTable(std::move(row), "table");
    RVTableCell& left = table->Cells(0, 0);
    left.AddCheckBox("Город N", false, sNormal, 0, "check3");
    left.AddNL("", sNormal, 1);
    // An empty item has nothing on the screen, and its string tag is the way to find it again
    // later in the test.
    left.Item(1).StrTag = "progress3";
    int clicks = 0;
    // The box is switched before the handler is called, so the handler reads the new state and
    // must not switch it again.
    left.Item(0).OnClick = [&](RVData& data, int itemNo) {
        ++clicks;
        EXPECT_TRUE(data.Item(itemNo).Checked);
    };
    format();
    // itemPoint aims at the first character of the item, which for a check box is the box itself.
    const QPoint box = toViewport(itemPoint(*view.Rendering(), &left, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(left.Item(0).Checked);
    EXPECT_EQ(clicks, 1);
    // A box that is not enabled neither changes nor calls its handler. Enabled is a field of the
    // item, so the view is formatted again before the click.
    left.Item(0).Enabled = false;
    view.Format();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(left.Item(0).Checked);
    EXPECT_EQ(clicks, 1);
    // The progress line is rewritten in place.
    RVData* data = nullptr;
    int itemNo = -1;
    ASSERT_TRUE(view.Data().FindByStrTag("progress3", data, itemNo));
    data->SetItemText(itemNo, "Загрузка..");
    view.Format();
    EXPECT_EQ(rangeText(*view.Rendering(), data, itemNo), "Загрузка..");
}

TEST(RichViewPrint, PagesHeaderFooterAndRangeOnPdf) {
    RVStyle sheet = makeSheet();
    RVData body;
    auto list = std::make_unique<RVTable>(0, 1);
    list->Tag = 100;
    RVTable* table = body.AddTable(std::move(list));
    for (int i = 0; i < 120; ++i)
        table->Cells(table->AddRow(), 0).AddNL(QString("Карточка %1").arg(i), sHeading, 1);
    RVData header;
    header.AddNL("Электронный справочник", sHeading, 2);
    header.AddBreak(2);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RVPrint print;
    print.TopMarginMM = 25;
    print.AssignSource(body, sheet);
    print.SetHeader(&header, &sheet);
    std::vector<std::pair<int, int>> footers;
    // Called for each page that is printed, with its number counted from 1. The footer also needs
    // the number of pages in all, which is why FormatPages has to run before Print.
    print.OnPagePrepaint = [&](RVPrint* sender, int page, QPainter& canvas, bool, QRectF area) {
        footers.emplace_back(page, sender->PagesCount());
        canvas.drawText(QRectF(area.left(), area.bottom(), area.width(), 20), Qt::AlignHCenter,
                        QString::asprintf("- Страница %d из %d -", page, sender->PagesCount()));
    };

    const QString all = dir.filePath("all.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(all);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const int pages = print.FormatPages(printer);
    // 120 rows of about 20 px on pages of about 940 px below the header.
    EXPECT_GE(pages, 2);
    EXPECT_LE(pages, 5);
    // A4 is 210 mm wide and the side margins take 40 mm together. The 170 mm left are 170 * 96 /
    // 25.4 = 642.5 pixels at 96 per inch, the unit of the print area.
    EXPECT_NEAR(print.PrintAreaSize().width(), (210 - 40) * 96 / 25.4, 1.0);
    ASSERT_TRUE(print.Print(printer));
    EXPECT_EQ(pdfPageCount(all), pages);
    ASSERT_EQ(static_cast<int>(footers.size()), pages);
    for (int i = 0; i < pages; ++i)
        EXPECT_EQ(footers[static_cast<size_t>(i)], std::make_pair(i + 1, pages));

    // More rows, more pages.
    for (int i = 0; i < 240; ++i)
        table->Cells(table->AddRow(), 0).AddNL("ещё", sNormal, 0);
    // The added rows count although AssignSource is not called again: the print object refers to
    // the same body and must not outlive it.
    EXPECT_GT(print.FormatPages(printer), pages);
    const int longer = print.PagesCount();

    footers.clear();
    const QString range = dir.filePath("range.pdf");
    QPrinter partial(QPrinter::HighResolution);
    partial.setOutputFormat(QPrinter::PdfFormat);
    partial.setOutputFileName(range);
    partial.setFromTo(2, 3);
    // The page range does not change the count: the document is divided as a whole, and the range
    // picks pages from it afterwards.
    ASSERT_EQ(print.FormatPages(partial), longer);
    ASSERT_TRUE(print.Print(partial));
    EXPECT_EQ(pdfPageCount(range), 2);
    // Two pages are printed, yet they keep their numbers 2 and 3 and name the full count of the
    // document.
    EXPECT_EQ(footers, (std::vector<std::pair<int, int>>{{2, longer}, {3, longer}}));

    // The header is drawn at the top of a page.
    QImage page(qCeil(print.PrintAreaSize().width()), qCeil(print.PrintAreaSize().height()),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    print.DrawPage(painter, 2, true);
    painter.end();
    int dark = 0;
    // Dark pixels in the topmost 30 rows can come from the header, as the image was filled with
    // white before the page was drawn.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 50);
}

TEST_F(RichViewTest, CellHintShowsAsToolTip) {
    auto week = std::make_unique<RVTable>(1, 3);
    RVTable* table = view.AddTable(std::move(week));
    table->Cells(0, 1).Hint = "Сегодня";
    table->Cells(0, 0).AddNL("ПН", sNormal, 0);
    table->Cells(0, 1).AddNL("ВТ", sNormal, 0);
    table->Cells(0, 2).AddNL("СР", sNormal, 0);
    format();
    // Sends the tool tip event itself instead of resting the mouse and waiting for the system's
    // delay. The wait then ends when no tip shows or the tip has the text of this cell, so a tip
    // left from the previous cell is not read by mistake.
    auto hintAt = [&](const RVData* cell) {
        const QPoint point = toViewport(itemPoint(*view.Rendering(), cell, 0));
        QHelpEvent help(QEvent::ToolTip, point, view.viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(view.viewport(), &help);
        // Hiding a tip takes a moment.
        (void)QTest::qWaitFor(
            [&] { return !QToolTip::isVisible() || QToolTip::text() == cell->AsCell()->Hint; },
            testsupport::kHangGuardMs);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hintAt(&table->Cells(0, 1)), "Сегодня");
    // This cell has no hint of its own, so the tip of its neighbour must vanish and not stay on.
    EXPECT_EQ(hintAt(&table->Cells(0, 2)), "");
}

TEST(RichViewRender, RaisedTextSitsItsOffsetAboveItsNeighbours) {
    RVStyle sheet = makeSheet();
    RVTextStyle level = sheet.TextStyles[sNormal];
    // The two styles differ in VShift alone, and IsEqual has to see that; otherwise a search for
    // an equal style would hand out one for the other. Large letters make the shift easy to
    // measure.
    level.Size = 30;
    RVTextStyle raised = level;
    raised.VShift = 5;
    EXPECT_FALSE(level.IsEqual(raised));
    sheet.TextStyles.push_back(level);
    sheet.TextStyles.push_back(raised);
    const int sLevel = sheet.TextStyleCount() - 2;
    const int sRaised = sheet.TextStyleCount() - 1;
    RVData root;
    root.AddNL("HH", sLevel, 0);
    // The -1 keeps both items on one line, so their heights can be compared.
    root.AddNL("HH", sRaised, -1);
    RVRendering r(root, sheet);
    const QImage image = paintAt(r, 400, 120);
    // The first dark row under each item's characters.
    const auto top = [&](int itemNo) {
        int start = 0;
        int end = 0;
        if (!r.ItemRangeOf(&root, itemNo, start, end)) return -1;
        const QTextBlock block = r.Document().findBlock(start);
        const QTextLine line = block.layout()->lineForTextPosition(start - block.position());
        const qreal left = r.Document().documentLayout()->blockBoundingRect(block).left();
        // One pixel is left out at both ends, so that smoothed edges of the neighbouring item's
        // letters do not count for this one.
        const int x0 = int(left + line.cursorToX(start - block.position())) + 1;
        const int x1 = int(left + line.cursorToX(end - block.position())) - 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (qGray(image.pixel(x, y)) < 128) return y;
        return -1;
    };
    const int levelTop = top(0);
    const int raisedTop = top(1);
    ASSERT_GE(levelTop, 0);
    ASSERT_GE(raisedTop, 0);
    // Rows are counted downwards, so the raised text has the smaller number and the difference is
    // positive. One pixel either way is allowed for rounding.
    EXPECT_NEAR(levelTop - raisedTop, 5, 1);
}

TEST(RichViewRender, TableAndCellBackgroundPicturesAreTiled) {
    RVStyle sheet = makeSheet();
    RVData root;
    auto t = std::make_unique<RVTable>(1, 2);
    t->BestWidth = RVWidth::Pixels(300);
    t->BackgroundImage = solidImage(8, 8, Qt::red);
    t->Cells(0, 0).AddNL("таблица", sNormal, 0);
    // A cell of height 60 leaves bare background below a line of text, and that is where the
    // pixels are read.
    t->Cells(0, 0).BestHeight = 60;
    t->Cells(0, 1).BackgroundImage = solidImage(8, 8, Qt::blue);
    t->Cells(0, 1).AddNL("ячейка", sNormal, 0);
    RVTable* table = root.AddTable(std::move(t));
    RVRendering r(root, sheet);
    const QImage image = paintAt(r, 400, 120);
    QTextTable* rendered = r.RenderedTable(table);
    ASSERT_NE(rendered, nullptr);
    const QRectF frame = r.Document().documentLayout()->frameBoundingRect(rendered);
    // Below the text of both cells, inside the table.
    const int y = int(frame.center().y()) + 10;
    // The pictures are 8 pixels wide and the points lie 20 from the sides, so a picture drawn once
    // in a corner would not reach them. On the left the table's picture shows through a cell
    // without one; on the right the cell's own picture covers it.
    EXPECT_EQ(QColor(image.pixel(int(frame.left()) + 20, y)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(int(frame.right()) - 20, y)), QColor(Qt::blue));
}

// A column too narrow for its text breaks it anywhere, unless the cell keeps its lines whole;
// then the column widens to the line even against a percentage width.
TEST(RichViewRender, NoWrapCellsKeepTheirLinesWhole) {
    RVStyle sheet = makeSheet();
    RVData root;
    auto t = std::make_unique<RVTable>(1, 3);
    t->CellPadding = 0;
    for (int c = 0; c < 3; ++c) {
        // Ten per cent of a width of 120 is 12 pixels, far too little for ten digits, so each
        // column must either break its text or grow.
        t->Cells(0, c).BestWidth = RVWidth::Percents(10);
        t->Cells(0, c).AddNL("1234567890", sNormal, 0);
        // A second item on the same line: a cell that keeps lines whole must not break between two
        // items either.
        t->Cells(0, c).AddNL("00", sNormal, -1);
    }
    t->Cells(0, 1).NoWrap = true;
    RVTable* table = root.AddTable(std::move(t));
    RVRendering r(root, sheet);
    r.Layout(120);
    const QTextTable* rendered = r.RenderedTable(table);
    ASSERT_NE(rendered, nullptr);
    // Counts the lines of the cell's first paragraph as laid out, so it needs the Layout call
    // above.
    const auto lines = [&](int c) { return rendered->cellAt(0, c).firstCursorPosition().block().layout()->lineCount(); };
    EXPECT_GT(lines(0), 1);
    EXPECT_EQ(lines(1), 1);
    EXPECT_GT(lines(2), 1);
}

// Nested cells, pictures and check box captions without a vertical alignment of their
// own take that of their innermost aligned cell; a centred picture stays centred.
TEST(RichViewRender, CellsAndPicturesTakeTheVerticalAlignmentOfTheirCell) {
    RVStyle sheet = makeSheet();
    const QImage picture = solidImage(6, 6, Qt::red);
    struct Case {
        RVCellVAlign outer;
        bool nested;
        RVCellVAlign inner;
        bool centred;
        QTextCharFormat::VerticalAlignment picture;
        QTextCharFormat::VerticalAlignment caption;
    };
    // Top stands for no alignment of its own: a nested Top cell in a Middle cell takes Middle,
    // while a nested Bottom cell keeps Bottom whatever is outside. The field inner means nothing
    // where nested is false. Picture and caption differ in one case, the centred picture in a
    // Bottom cell.
    const Case cases[] = {
        {RVCellVAlign::Top, false, RVCellVAlign::Top, false, QTextCharFormat::AlignNormal, QTextCharFormat::AlignNormal},
        {RVCellVAlign::Middle, false, RVCellVAlign::Top, false, QTextCharFormat::AlignMiddle, QTextCharFormat::AlignMiddle},
        {RVCellVAlign::Bottom, false, RVCellVAlign::Top, false, QTextCharFormat::AlignBottom, QTextCharFormat::AlignBottom},
        {RVCellVAlign::Bottom, false, RVCellVAlign::Top, true, QTextCharFormat::AlignMiddle, QTextCharFormat::AlignBottom},
        {RVCellVAlign::Middle, true, RVCellVAlign::Top, false, QTextCharFormat::AlignMiddle, QTextCharFormat::AlignMiddle},
        {RVCellVAlign::Middle, true, RVCellVAlign::Bottom, false, QTextCharFormat::AlignBottom, QTextCharFormat::AlignBottom},
        {RVCellVAlign::Top, true, RVCellVAlign::Bottom, false, QTextCharFormat::AlignBottom, QTextCharFormat::AlignBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.outer) << c.nested << int(c.inner) << c.centred);
        RVData root;
        auto outer = std::make_unique<RVTable>(1, 1);
        outer->Cells(0, 0).VAlign = c.outer;
        RVTableCell* cell = &root.AddTable(std::move(outer))->Cells(0, 0);
        RVTable* nested = nullptr;
        if (c.nested) {
            auto inner = std::make_unique<RVTable>(1, 1);
            inner->Cells(0, 0).VAlign = c.inner;
            nested = cell->AddTable(std::move(inner));
            // From here on cell is the innermost cell of either variant, so the items below are
            // added in the same way.
            cell = &nested->Cells(0, 0);
        }
        const int pic = cell->AddPicture(picture, 0, 0, c.centred);
        cell->AddNL("текст", sNormal, -1);
        const int box = cell->AddCheckBox("флажок", false, sNormal, 0, "box");
        // No layout is needed, as the formats that are read are there once the document has been
        // built.
        RVRendering r(root, sheet);
        const auto alignAt = [&](int itemNo, int offset) {
            int start = 0;
            int end = 0;
            EXPECT_TRUE(r.ItemRangeOf(cell, itemNo, start, end));
            QTextCursor cursor(&const_cast<QTextDocument&>(r.Document()));
            // The format belongs to the character before the cursor. Offset 1 thus reads the
            // picture or the box, and offset 3 the third character of the check box item, which
            // lies in its caption.
            cursor.setPosition(start + offset);
            return cursor.charFormat().verticalAlignment();
        };
        EXPECT_EQ(alignAt(pic, 1), c.picture);
        EXPECT_EQ(alignAt(box, 1), QTextCharFormat::AlignMiddle); // the box itself
        EXPECT_EQ(alignAt(box, 3), c.caption);
        if (nested != nullptr) {
            ASSERT_NE(r.RenderedTable(nested), nullptr);
            // The rendered cell has to carry the inherited alignment as well, not just the items
            // in it.
            EXPECT_EQ(r.RenderedTable(nested)->cellAt(0, 0).format().verticalAlignment(), c.caption);
        }
    }
}

// A paragraph after a table, at the top level or in a cell, starts below an empty
// line; a rule takes that line, and so does nothing else.
TEST(RichViewRender, AParagraphAfterATableStartsBelowAnEmptyLine) {
    RVStyle sheet = makeSheet();
    RVData root;
    const auto table = [](RVData& in) {
        auto t = std::make_unique<RVTable>(1, 1);
        t->Cells(0, 0).AddNL("в таблице", sNormal, 0);
        return in.AddTable(std::move(t));
    };
    RVTable* first = table(root);
    const int after = root.AddNL("после", sNormal, 0);
    auto holder = std::make_unique<RVTable>(1, 1);
    RVTableCell& cell = root.AddTable(std::move(holder))->Cells(0, 0);
    RVTable* nested = table(cell);
    const int inCell = cell.AddNL("в ячейке", sNormal, 0);
    // This table follows the holder table directly, and the rule comes straight after it without a
    // paragraph between.
    RVTable* ruled = table(root);
    root.AddBreak(1);
    const int afterRule = root.AddNL("за линией", sNormal, 0);
    RVRendering r(root, sheet);
    r.Layout(300);
    const auto check = [&](RVTable* t, const RVData* data, int itemNo, int emptyBlocks) {
        QTextTable* rendered = r.RenderedTable(t);
        ASSERT_NE(rendered, nullptr);
        int start = 0;
        int end = 0;
        ASSERT_TRUE(r.ItemRangeOf(data, itemNo, start, end));
        // The position after a table's last one is the start of the block that follows it. The
        // empty blocks are counted from there up to the paragraph asked about.
        const QTextBlock next = r.Document().findBlock(rendered->lastPosition() + 1);
        int empty = 0;
        QTextBlock block = next;
        for (; block.isValid() && block.position() < start; block = block.next())
            if (block.text().isEmpty()) ++empty;
        EXPECT_EQ(empty, emptyBlocks);
        // The empty line takes room: the paragraph starts a line lower than right after the table.
        const QAbstractTextDocumentLayout* layout = r.Document().documentLayout();
        EXPECT_GT(layout->blockBoundingRect(r.Document().findBlock(start)).top() - layout->blockBoundingRect(next).top(),
                  5);
    };
    check(first, &root, after, 1);
    check(nested, &cell, inCell, 1);
    check(ruled, &root, afterRule, 2); // the one after the table and the rule's own
}

TEST(RichViewRender, RulesLieBetweenRowsOnly) {
    RVStyle sheet = makeSheet();
    // Renders a fresh table of three bare rows with the given rule width and returns the y of each
    // red pixel in one column. Border, spacing and padding are 0 and the cells white, so red can
    // come from the rules alone.
    const auto render = [&](int ruleWidth) {
        RVData root;
        auto t = std::make_unique<RVTable>(0, 1);
        t->BorderWidth = 0;
        t->CellHSpacing = t->CellVSpacing = 0;
        t->CellPadding = 0;
        t->HRuleWidth = ruleWidth;
        t->HRuleColor = clRed;
        t->BestWidth = RVWidth::Pixels(200);
        RVTable* table = root.AddTable(std::move(t));
        for (int i = 0; i < 3; ++i) {
            RVTableCell& cell = table->Cells(table->AddRow(), 0);
            cell.Color = clWhite;
            cell.BestHeight = 20;
        }
        RVRendering r(root, sheet);
        r.Layout(240);
        QImage image(r.Size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        r.Document().drawContents(&painter);
        painter.end();
        // Rows of red pixels down the middle of the table.
        std::vector<int> red;
        for (int y = 0; y < image.height(); ++y) {
            // The table is 200 wide, so x = 100 runs through its middle. The bounds on the colours
            // let a slightly blended red count as well.
            const QColor c = image.pixelColor(100, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) red.push_back(y);
        }
        return red;
    };
    EXPECT_TRUE(render(0).empty());
    const std::vector<int> rules = render(1);
    // Two rules of one pixel: under the first and the second row, none under the last.
    ASSERT_EQ(rules.size(), 2u);
    // The rows are 20 high, so the rules lie about that far apart. Two red lines side by side,
    // which would be a single thick rule, fail here.
    EXPECT_GT(rules[1] - rules[0], 15);
}

TEST_F(RichViewTest, ClicksAndDragsAnywhereHitAnItemOrNothing) {
    // Cards, a picture, a plain table and a white tail under a short document.
    fillCards(view.Data(), &icons);
    view.AddPicture(solidImage(30, 20, Qt::red), 7, 0);
    auto grid = std::make_unique<RVTable>(2, 2);
    RVTable* table = view.AddTable(std::move(grid));
    table->Cells(0, 0).AddNL("ячейка", sNormal, 0);
    table->Cells(1, 1).AddCheckBox("Флажок", false, sNormal, 0, "box");
    view.AddNL("", sNormal, 0);
    view.PopupMenu = nullptr;
    format();
    // The document must be shorter than the view, so that some of the points below fall on the
    // white space under it.
    ASSERT_LT(view.Rendering()->Size().height(), view.viewport()->height());

    int ups = 0;
    view.OnRVMouseUp = [&](RichView* sender, Qt::MouseButton, Qt::KeyboardModifiers, int itemNo, int x,
                           int y) {
        ++ups;
        const RVHit hit = sender->GetItemAt(QPoint(x, y));
        // -1 stands for no item; any other number must be a valid index in the data that the hit
        // test reports for the same point.
        ASSERT_GE(itemNo, -1);
        if (hit.Data != nullptr) {
            ASSERT_LT(itemNo, hit.Data->ItemCount());
        }
    };
    // The handler leaves the view alone. A jump that formats the view swallows the mouse-up of its
    // click, and the count at the end would not come out.
    view.OnJump = [](RichView*, int) {};
    const QSize size = view.viewport()->size();
    int points = 0;
    // The steps of 7 and 11 give a grid over the viewport. At the full 400 by 300 it would have 43
    // rows of 37 points, 1591 in all, so more than 500 is a modest demand.
    for (int y = 0; y < size.height(); y += 7) {
        for (int x = 0; x < size.width(); x += 11) {
            const QPoint p(x, y);
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, p);
            // A double click as the window system sends it: a click, then a double-click event and a release.
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, p);
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(p), view.viewport()->mapToGlobal(QPointF(p)),
                            Qt::LeftButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(view.viewport(), &dbl);
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, p);
            QTest::mouseClick(view.viewport(), Qt::RightButton, {}, p);
            // A drag from here to the mirrored point.
            const QPoint q(size.width() - 1 - x, size.height() - 1 - y);
            // The release may come over another item, another table or nothing at all, while the
            // press may have been on a link or a check box.
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, p);
            QTest::mouseMove(view.viewport(), q);
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, q);
            ++points;
        }
    }
    EXPECT_GT(points, 500);
    // Five for each point: the single click, the first click of the double one, the release after
    // the double-click event, the right click and the end of the drag.
    EXPECT_EQ(ups, 5 * points);
}

TEST(RichViewRendering, APrefixKeepsTheJumpsPositionsAndCellsOfTheWholeDocument) {
    // A heading, a two-column table whose first cell spans rows across the cut, and a tail.
    const RVStyle sheet = makeSheet();
    RVData root;
    root.AddNL("Найдено", sHeading, 1);
    auto grid = std::make_unique<RVTable>(6, 2);
    // The merge starts at row 2, column 0 and covers one column and the rows 2 to 4, so a cut
    // after row 2 goes through it.
    grid->MergeCells(2, 0, 1, 3);
    RVTable* table = root.AddTable(std::move(grid));
    for (int row = 0; row < 6; ++row)
        table->Cells(row, 1).AddNL(QString("адрес %1").arg(row), sLink, 0, row);
    table->Cells(2, 0).AddNL("общая", sNormal, 0);
    root.AddNL("хвост", sLink, 0, 99);
    // A unit is an item of the root or a row of a table in it: the heading, six rows and the tail
    // make 8.
    ASSERT_EQ(RVRendering::CountUnits(root), 8);

    RVRendering whole(root, sheet);
    whole.Layout(400);
    EXPECT_TRUE(whole.Complete());
    RVRenderOptions options;
    options.UnitLimit = 4; // the heading and rows 0-2: the merged cell is cut to one row
    RVRendering prefix(root, sheet, options);
    prefix.Layout(400);
    EXPECT_FALSE(prefix.Complete());
    EXPECT_EQ(prefix.RenderedUnits(), 4);
    ASSERT_NE(prefix.RenderedTable(table), nullptr);
    // The heading uses up one of the four units, which leaves three for the rows 0 to 2.
    EXPECT_EQ(prefix.RenderedTable(table)->rows(), 3);
    EXPECT_LT(prefix.Size().height(), whole.Size().height());
    for (int row = 0; row < 3; ++row) {
        RVData* cell = &table->Cells(row, 1);
        // A prefix must number its links and place its cells as the whole document does. Otherwise
        // a click would lead elsewhere, and the page would jump, once the rest is rendered.
        EXPECT_EQ(prefix.JumpIdOf(cell, 0), whole.JumpIdOf(cell, 0)) << row;
        EXPECT_EQ(itemPoint(prefix, cell, 0), itemPoint(whole, cell, 0)) << row;
        const RVHit hit = prefix.HitTest(itemPoint(prefix, cell, 0));
        EXPECT_EQ(hit.Data, cell);
        EXPECT_EQ(hit.ItemNo, 0);
    }
    EXPECT_EQ(prefix.JumpIdOf(&table->Cells(3, 1), 0), -1);
    // Item 2 of the root is the tail, after the heading and the table. Like row 3 it is beyond the
    // cut and has no jump id.
    EXPECT_EQ(prefix.JumpIdOf(&root, 2), -1);
    EXPECT_EQ(rangeText(prefix, &table->Cells(2, 0), 0), "общая");

    // A limit beyond the document renders it whole.
    options.UnitLimit = 100;
    RVRendering all(root, sheet, options);
    EXPECT_TRUE(all.Complete());
    EXPECT_EQ(all.JumpCount(), whole.JumpCount());
    EXPECT_EQ(all.Html(), whole.Html());
}

TEST(RichViewRendering, APrefixBuildsOnlyTheDeferredRowsItShows) {
    // The same list built at once and deferred renders the same document.
    const RVStyle sheet = makeSheet();
    // One function serves both lists: it is called in a plain loop for the first and handed over
    // as the row builder for the second, so the two can differ in nothing but the time of
    // building.
    const auto fill = [](RVTable& t, int index) {
        RVTableCell& cell = t.Cells(t.AddRow(), 0);
        cell.Color = index % 2 == 0 ? clYellow : clWhite;
        cell.AddNL(QString("Объявление %1").arg(index), sHeading, 1, index);
        cell.AddNL(QString("ул. Садовая, %1").arg(index), sLink, 0, index);
    };
    RVData eager;
    eager.AddNL("Найдено: 12", sHeading, 1);
    RVTable* built = eager.AddTable(std::make_unique<RVTable>(0, 1));
    for (int i = 0; i < 12; ++i)
        fill(*built, i);
    RVData lazy;
    lazy.AddNL("Найдено: 12", sHeading, 1);
    RVTable* list = lazy.AddTable(std::make_unique<RVTable>(0, 1));
    list->DeferRows(12, fill);

    RVRenderOptions options;
    options.UnitLimit = 4; // the heading and three rows
    RVRendering prefix(lazy, sheet, options);
    // The rows are built by the constructor, before any layout, and no more of them than the limit
    // asks for.
    EXPECT_EQ(list->RowCount(), 3);
    EXPECT_EQ(prefix.RenderedUnits(), 4);
    // UnitCount covers the whole list, the rows not built included: the heading and 12 rows make
    // 13. RenderedUnits tells how far this rendering goes.
    EXPECT_EQ(prefix.UnitCount(), 13);
    EXPECT_EQ(prefix.JumpCount(), 3);
    EXPECT_EQ(prefix.Html(), RVRendering(eager, sheet, options).Html());

    // A second rendering of the same data goes on from the three rows already there. Rows built
    // twice would show in the count and in the text compared below.
    RVRendering whole(lazy, sheet);
    EXPECT_EQ(list->RowCount(), 12);
    EXPECT_TRUE(whole.Complete());
    EXPECT_EQ(whole.Html(), RVRendering(eager, sheet).Html());
    whole.Layout(400);
    RVData* last = &list->Cells(11, 0);
    const RVHit hit = whole.HitTest(itemPoint(whole, last, 1));
    EXPECT_EQ(hit.Data, last);
    EXPECT_EQ(hit.ItemNo, 1);
}

TEST_F(RichViewTest, ALongDeferredListIsBuiltAsItScrollsAndItsLastLinkWorks) {
    constexpr int kRows = 3000;
    view.AddNL("Найдено: 3000", sHeading, 1);
    RVTable* list = view.AddTable(std::make_unique<RVTable>(0, 1));
    // Counts the calls of the builder, so the test can tell how much of the list exists at any
    // moment.
    int made = 0;
    list->DeferRows(kRows, [&](RVTable& t, int index) {
        ++made;
        RVTableCell& cell = t.Cells(t.AddRow(), 0);
        cell.AddNL(QString("Объявление %1").arg(index), sHeading, 1, index);
        cell.AddNL(QString("ул. Садовая, %1").arg(index), sLink, 0, index);
    });
    const std::vector<int>& clicked = recordJumpedTags();
    format();

    // The first screen is built and shown; the scroll range reaches over every row.
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 100);
    EXPECT_EQ(made, list->RowCount());
    EXPECT_GE(view.Rendering()->Size().height(), view.viewport()->height());
    // The range is far larger than the part rendered, so the height of the remaining rows must
    // have been estimated: 3000 rows at 20 pixels are 60000.
    EXPECT_GT(view.verticalScrollBar()->maximum(), kRows * 20);

    // Dragged to the end until the whole list is rendered.
    for (int step = 0; step < 40 && !view.Rendering()->Complete(); ++step)
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    // The loop above stops after 40 moves at the latest, since rendering more of the list can move
    // the maximum further each time. If that was not enough, the test ends here.
    ASSERT_TRUE(view.Rendering()->Complete());
    EXPECT_EQ(made, kRows);
    RVTableCell* last = &list->Cells(kRows - 1, 0);
    const QPointF lastDoc = itemPoint(*view.Rendering(), last, 1);
    ASSERT_GE(lastDoc.y(), 0);
    view.ScrollTo(qRound(lastDoc.y()) - 100);
    // The point is worked out again after the scrolling. So near the end the view may not be able
    // to scroll as far as asked, and the real offset has to be used.
    const QPoint point = toViewport(itemPoint(*view.Rendering(), last, 1));
    ASSERT_TRUE(view.viewport()->rect().contains(point));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(clicked, std::vector<int>{kRows - 1});
}

TEST_F(RichViewTest, TenThousandCardsShowTheFirstAtOnceAndAnswerAClickFarDown) {
    constexpr int kCards = 10000;
    view.AddNL("Найдено: 10000", sHeading, 1);
    RVTable* list = view.AddTable(std::make_unique<RVTable>(0, 1));
    list->CellVSpacing = 1;
    // Unlike the deferred list, these rows all exist from the start; what must be spared here is
    // their rendering.
    for (int i = 0; i < kCards; ++i) {
        RVTableCell& cell = list->Cells(list->AddRow(), 0);
        cell.BestHeight = 19;
        cell.AddNL(QString("Организация %1").arg(i), sHeading, 1, i);
        cell.AddNL(QString("ул. Центральная, %1").arg(i), sLink, 0, i);
    }
    const std::vector<int>& clicked = recordJumpedTags();
    format();

    // Only the start is laid out, and the scroll range reaches over every card.
    ASSERT_FALSE(view.Rendering()->Complete());
    EXPECT_LT(view.Rendering()->RenderedUnits(), 1000);
    // Each card has two lines, for which 30 pixels is a low estimate, so the range must exceed
    // 300000.
    EXPECT_GT(view.verticalScrollBar()->maximum(), kCards * 30);
    const QPoint first = toViewport(itemPoint(*view.Rendering(), &list->Cells(0, 0), 0));
    ASSERT_TRUE(view.viewport()->rect().contains(first));
    // Looks at the picture itself: one row of pixels through the middle of the first title must
    // cross some dark letters, which proves that the first card is painted and not merely laid
    // out.
    const QImage shot = view.viewport()->grab().toImage();
    int ink = 0;
    for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, first.y())) < 128) ++ink;
    EXPECT_GT(ink, 10);

    // The scroll bar dragged to nine tenths, then the card brought into view and clicked.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() * 9 / 10);
    // The cards are alike in height, so nine tenths of the range is about card 9000 of 10000.
    // Scrolling there must have rendered the list at least that far.
    RVTableCell* far = &list->Cells(9000, 0);
    const QPointF farDoc = itemPoint(*view.Rendering(), far, 1);
    ASSERT_GE(farDoc.y(), 0) << "card 9000 is not rendered after scrolling there";
    view.ScrollTo(qRound(farDoc.y()) - 100);
    const QPoint farPoint = toViewport(itemPoint(*view.Rendering(), far, 1));
    ASSERT_TRUE(view.viewport()->rect().contains(farPoint));
    const RVHit hit = view.GetItemAt(farPoint);
    // The right card at this depth shows that the ranges still match the items after the rendering
    // has been extended.
    EXPECT_EQ(hit.Data, far);
    EXPECT_EQ(hit.ItemNo, 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, farPoint);
    EXPECT_EQ(clicked, std::vector<int>{9000});

    // Rendered again (as "expand all" does), the view stays on that card.
    const int keep = view.VScrollPos();
    // The new rendering must reach down to the old position again. If it stopped after the first
    // screen, the offset would be clamped or the card missing.
    view.Reformat();
    EXPECT_EQ(view.VScrollPos(), keep);
    EXPECT_EQ(view.GetItemAt(farPoint).Data, far);
}

TEST_F(RichViewTest, PrintingAViewShowingAPrefixPrintsEveryCard) {
    RVTable* list = view.AddTable(std::make_unique<RVTable>(0, 1));
    for (int i = 0; i < 600; ++i)
        list->Cells(list->AddRow(), 0).AddNL(QString("Карточка %1").arg(i), sHeading, 1);
    format();
    ASSERT_FALSE(view.Rendering()->Complete());
    // The height of the part on the screen, kept to show later that the whole is much longer.
    const qreal shown = view.Rendering()->Size().height();

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    printer.setOutputFileName(dir.filePath("list.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    RVPrint print;
    // The source is given as a view that has rendered just a part of its list. The pages have to
    // be made from the view's data, not from what it shows.
    print.AssignSource(view);
    const int pages = print.FormatPages(printer);
    // An independent rendering of the whole list at the width of the printed page, as the measure
    // for the number of pages.
    RVRendering whole(view.Data(), sheet);
    whole.Layout(print.PrintAreaSize().width());
    EXPECT_GT(whole.Size().height(), 2 * shown);
    // The pages together must offer at least the height of the whole list; pages made from the
    // prefix alone would fall short.
    EXPECT_GE(pages * print.PrintAreaSize().height(), whole.Size().height());
}

// A list formatted again, as a search shown once more or a card opened and closed,
// renders the same first screen and keeps its scroll range, so the scroll bar has
// nothing to redraw; the first screen stays covered. Lists of other row heights in
// turn, each formatted a few times after the other.
TEST_F(RichViewTest, TheSameListFormattedAgainKeepsItsScrollRange) {
    // Clears the view and builds the list anew, so nothing of the old rows remains. Rows whose
    // number divides by tallEvery get three more lines: 1000 makes row 0 tall in a list of 500,
    // and 2 makes it every other row.
    const auto fill = [&](int tallEvery, int rows) {
        view.Clear();
        view.AddNL("Вы искали: колос", sHeading, 1);
        RVTable* list = view.AddTable(std::make_unique<RVTable>(0, 1));
        list->CellVSpacing = 1;
        for (int i = 0; i < rows; ++i) {
            RVTableCell& cell = list->Cells(list->AddRow(), 0);
            cell.BestHeight = 19;
            cell.AddNL(QString("Организация %1").arg(i), sHeading, 1, i);
            for (int line = 0; line < (i % tallEvery == 0 ? 3 : 0); ++line)
                cell.AddNL(QString("ул. Центральная, %1").arg(line), sLink, 0, i);
        }
    };
    // Short and tall rows alternate from list to list, so an estimate of the row height taken over
    // from the previous list would be wrong for the next one.
    const struct { int tallEvery, rows; } lists[] = {{1000, 500}, {3, 500}, {2, 60}, {1000, 5000}, {5, 500}};
    for (const auto& l : lists) {
        SCOPED_TRACE(testing::Message() << "tall every " << l.tallEvery << ", " << l.rows << " rows");
        std::vector<std::pair<int, int>> formats; // rendered units and scroll range
        for (int k = 0; k < 4; ++k) {
            fill(l.tallEvery, l.rows);
            format();
            ASSERT_FALSE(view.Rendering()->Complete());
            EXPECT_GE(view.Rendering()->Size().height(), view.viewport()->height());
            formats.emplace_back(view.Rendering()->RenderedUnits(), view.verticalScrollBar()->maximum());
        }
        // The first formatting after a change of list is not compared, as it can still be
        // influenced by the list before. From the second on, the units rendered and the scroll
        // range must stay the same.
        EXPECT_EQ(formats[2], formats[1]);
        EXPECT_EQ(formats[3], formats[1]);
    }
}
