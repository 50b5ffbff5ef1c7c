/*
 * Renders lists of organisation cards in the search form and checks the document, its layout and
 * what clicks on it do. Most tests put cards into town->Base->Mains, call ShowCardList() with a
 * mode and walk the nested tables: the list (tag 100) has one row per visible card, an expanded
 * row holds a body (tag 200), and the last row of the body holds the web and address tables (tag
 * 400). Links are followed through jump() or by mouse events at points taken from the rendering. A
 * changed card shows after the next ShowCardList(), a document edited directly after Format().
 */
#include "map/cartorix.h"
#include "features/cards/card_markup.h"
#include "features/cards/rv_styles.h"
#include "features/cards/work_times.h"
#include "features/core/guide_shell.h"
#include "tests/features/search/search_fixture.h"
#include "tests/support/card_link_recorder.h"
#include "townbuilder/map_stream.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

using namespace rvs;
using plat::RVData;
using plat::RVItemType;
using plat::RVTable;
using plat::RVTableCell;

namespace {

// A collapsed card with a title line. TitleRow has to be set for the title to appear; a card with
// a logo and no TitleRow is shown as the picture alone.
std::shared_ptr<TMain> makeCard(int id, const QString& title) {
    auto m = std::make_shared<TMain>();
    m->Id = id;
    m->Title = title;
    m->TitleRow = true;
    return m;
}

// Five working days followed by two days off. Times are fractions of a day, so 9.0 / 24 = 0.375 is
// nine o'clock; the days off carry the same hours with their flag false, which must keep them from
// being shown.
std::shared_ptr<TWorkTime> weekNineToSix(bool lunch) {
    auto w = std::make_shared<TWorkTime>();
    w->Id = 1;
    for (int d = 0; d < 7; ++d) {
        TWorkDay& day = w->Days[static_cast<size_t>(d)];
        day.Work = {d < 5, 9.0 / 24, 18.0 / 24};
        day.Lunch = {lunch && d < 5, 13.0 / 24, 14.0 / 24};
    }
    return w;
}

// A card with everything an expanded card shows.
std::shared_ptr<TMain> fullCard() {
    auto m = makeCard(77, QString::fromUtf8("Пекарня"));
    m->Expanded = true;
    // The \b pair switches bold on and off, so this memo becomes three text items with the middle
    // one bold.
    m->Memo = QString::fromUtf8("Хлеб \\bкаждый\\b день");
    m->FileName = "kolos.chm";
    m->HasUserComment = true;
    m->UserComment = QString::fromUtf8("мой\r\nкомментарий");
    m->TopicNames = {QString::fromUtf8("Хлеб"), QString::fromUtf8("Магазины")};
    m->Www = "shop.example/?a=1&b=2";
    m->Mail = "info@shop.example";
    // IdMain repeats the card's own id, 77, which is also the tag the coupon link is expected to
    // carry.
    m->Discount = TDiscont{.Id = 5, .IdMain = 77};
    auto a = std::make_shared<TAdr>();
    a->Id = 901;
    a->Street = QString::fromUtf8("Ленина");
    a->Number = "5";
    a->AdrPre = QString::fromUtf8("офис 3");
    // MapId is a position among the map's objects and becomes the tag of the address link. The
    // second address has -1, which turns its text into a plain one without a link.
    a->MapId = 2;
    // The second field selects how an entry is shown: here a phone with its icon, a mail link and
    // a web link. The trailing spaces of the number are part of the input.
    a->Phones = {TPhone{"22-33-44  ", QString::fromUtf8("т"), QString::fromUtf8("приёмная")},
                 TPhone{"a@b.example", "@", {}}, TPhone{"site.example", "w", {}}};
    a->WorkTime = weekNineToSix(true);
    auto b = std::make_shared<TAdr>();
    b->Id = 902;
    b->Street = QString::fromUtf8("Мира");
    b->MapId = -1;
    m->Addresses = {a, b};
    return m;
}

// Opens a sample town with known options and offers shortcuts into the rendered list. The
// shortcuts look the tables up again on each call, so they follow a rebuilt list, whereas a
// reference kept by a test belongs to the list it was taken from.
class CardList : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        TTown& t = open("Town", townbuilder::sampleInfoDb());
        town = &t;
        // Three different colours let a test tell which option painted a cell. Their channels are
        // equal, so they read the same in any channel order when compared with screen pixels.
        t.Options->CM = 0x333333;
        t.Options->CO = 0x444444;
        t.Options->CEv = 0x555555;
        // Switches the coupon link on; with 0 a card with a discount shows none.
        t.Options->Discont = 1;
        t.Base->Header = QString::fromUtf8("Вы искали: хлеб");
    }

    RVData& root() { return form->rvFull->Data(); }
    RVTable* list() { return firstTable(root()); }
    // The containers of the expanded full card in row 0.
    RVTableCell& row(int r) { return list()->Cells(r, 0); }
    // Searches by tag because a user comment adds another table in front of the body. The result
    // is null for a collapsed card.
    RVTable* body(int r) {
        for (int i = 0; i < row(r).ItemCount(); ++i)
            if (row(r).Item(i).Type == RVItemType::Table && row(r).Item(i).Table->Tag == 200)
                return row(r).Item(i).Table.get();
        return nullptr;
    }
    // The links are in the last row, since the memo row above them exists only when the card has a
    // memo: row 1 with a memo, row 0 without. The card must be expanded, as body() is not checked
    // here.
    RVTableCell& links(int r) { return body(r)->Cells(body(r)->RowCount() - 1, 0); }
    // Finds table n of a container, counting from 0 and passing over other items; null when there
    // are fewer. The counter moves on tables alone because the type is tested first.
    RVTable* innerTable(RVData& data, int n) {
        int seen = 0;
        for (int i = 0; i < data.ItemCount(); ++i)
            if (data.Item(i).Type == RVItemType::Table && seen++ == n) return data.Item(i).Table.get();
        return nullptr;
    }
    // Follows a link without the mouse: the rendering translates the item into its jump id, which
    // goes straight to the form's handler. An item that is no link has the id -1 and fails the
    // assertion, which leaves this helper but not the calling test. Items added or changed since
    // the last rendering need Format() first.
    void jump(RVData* data, int itemNo) {
        const int id = form->rvFull->Rendering()->JumpIdOf(data, itemNo);
        ASSERT_GE(id, 0) << "item " << itemNo << " is no link";
        form->rvFullJump(form->rvFull, id);
    }
    QString caption() const { return navigate->tabText(navigate->indexOf(form->stsSprav)); }

    TTown* town = nullptr;
};

} // namespace

TEST_F(CardList, EmptyResultsAndRowsOfZeroOrManyCards) {
    // No cards in mode 1: the header and an empty list table.
    form->ShowCardList(1);
    EXPECT_EQ(caption(), QString::fromUtf8("Организации (0)"));
    EXPECT_EQ(navigate->currentWidget(), form->stsSprav);
    ASSERT_EQ(itemsInStyle(root(), sListHeader).size(), 1u);
    EXPECT_EQ(root().Item(itemsInStyle(root(), sListHeader)[0]).Text, QString::fromUtf8("Вы искали: хлеб"));
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->Tag, 100);
    EXPECT_EQ(list()->RowCount(), 0);
    EXPECT_EQ(town->Base->CardMode, 1);

    // Search without result: the message table "empty".
    form->ShowCardList(6);
    // The table is the last item of the document and is found by name; firstTable() reaches it
    // too, as no list table is built in this case.
    ASSERT_EQ(root().Item(root().ItemCount() - 1).Name, "empty");
    QStringList lines;
    for (const auto& item : list()->Cells(0, 0).Items())
        lines << item.Text;
    EXPECT_EQ(lines, (QStringList{QString::fromUtf8("0 карточек удовлетворяет критериям поиска"), "",
                                  QString::fromUtf8("Уточните параметры поиска."), ""}));
    EXPECT_EQ(town->Base->CardMode, 6);

    // Rows alternate by result index, invisible cards included.
    for (int i = 0; i < 4; ++i)
        town->Base->Mains.push_back(makeCard(10 + i, QString("card %1").arg(i)));
    // Hiding card 1 leaves three rows for the cards 0, 2 and 3, while the caption still counts
    // four.
    town->Base->Mains[1]->Visible = false;
    town->Base->Mains[3]->Header = "logo.gif";
    town->Base->Mains[3]->Logo = QImage(8, 8, QImage::Format_RGB32);
    town->Base->Mains[3]->TitleRow = false;
    form->ShowCardList(1);
    EXPECT_EQ(caption(), QString::fromUtf8("Организации (4)"));
    ASSERT_EQ(list()->RowCount(), 3);
    // Cards 0 and 2 are both even, so the first two rows share CC2 although they are neighbours;
    // card 3 is odd and gets CC.
    EXPECT_EQ(row(0).Color, town->Options->CC2);
    EXPECT_EQ(row(1).Color, town->Options->CC2);
    EXPECT_EQ(row(2).Color, town->Options->CC);
    // Title line: an empty heading tagged with the card id, then the title.
    EXPECT_EQ(row(0).Item(0).Text, "");
    EXPECT_EQ(row(0).Item(0).StyleNo, sHeading);
    EXPECT_EQ(row(0).Item(0).ParaNo, pHeading);
    EXPECT_EQ(row(0).FirstItemTag(), 10);
    EXPECT_EQ(row(0).Item(1).Text, "card 0");
    EXPECT_EQ(row(1).FirstItemTag(), 12);
    // A logo-only card: just the picture, which carries the card id.
    ASSERT_EQ(row(2).ItemCount(), 1);
    EXPECT_EQ(row(2).Item(0).Type, RVItemType::Picture);
    EXPECT_EQ(row(2).FirstItemTag(), 13);
}

TEST_F(CardList, LongTitlesAreShownCut) {
    // Twenty cards of 400,000 characters each laid out whole took minutes.
    const QString title = QString(400000, QChar(u'ж'));
    for (int i = 0; i < 20; ++i) town->Base->Mains.push_back(makeCard(10 + i, title));
    // A title of exactly the permitted length, to pin down that the cut starts one character
    // later.
    town->Base->Mains.push_back(makeCard(40, QString(kShownTitleLength, QChar(u'к'))));
    form->ShowCardList(1);
    ASSERT_EQ(list()->RowCount(), 21);
    // The ellipsis comes on top of the limit, so a cut title is kShownTitleLength + 1 characters
    // long.
    const QString cut = title.left(kShownTitleLength) + QChar(0x2026);
    for (int r = 0; r < 20; ++r) EXPECT_EQ(row(r).Item(1).Text, cut) << r;
    EXPECT_EQ(row(20).Item(1).Text, QString(kShownTitleLength, QChar(u'к'))); // at the bound: whole
    // A character outside the basic plane is kept or dropped whole.
    const QString astral = QString(kShownTitleLength - 1, QChar(u'a')) + QString::fromUtf8("😀") + "tail";
    // The emoji takes two UTF-16 units, the first at the last permitted place and the second
    // beyond it. Cutting at the limit would leave half a pair, so the text ends one unit earlier.
    EXPECT_EQ(ShownTitle(astral), QString(kShownTitleLength - 1, QChar(u'a')) + QChar(0x2026));
}

TEST_F(CardList, ExpandedCardShowsItsBody) {
    town->Base->Mains = {fullCard()};
    form->ShowCardList(1);
    ASSERT_EQ(list()->RowCount(), 1);
    RVTableCell& r = row(0);
    // Title line with the memo, article and comment icons.
    ASSERT_GE(r.ItemCount(), 5);
    // Item 0 is the empty heading that carries the card id, so the icons begin at item 1 and the
    // title follows them.
    EXPECT_EQ(r.Item(1).ImageIndex, iMemo);
    EXPECT_EQ(r.Item(2).ImageIndex, iArticle);
    EXPECT_EQ(r.Item(3).ImageIndex, iComment);
    EXPECT_EQ(r.Item(4).Text, QString::fromUtf8("Пекарня"));
    // The comment table comes before the body inside the row, hence number 0.
    RVTable* comment = innerTable(r, 0);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Tag, 1001);
    EXPECT_EQ(comment->Cells(0, 0).Color, town->Options->CEv);
    EXPECT_EQ(comment->Cells(0, 0).ItemCount(), 3);
    ASSERT_NE(body(0), nullptr);
    ASSERT_EQ(body(0)->RowCount(), 2);
    // The memo in escape markup: "каждый" bold, in a style added at run time.
    const RVData& memo = body(0)->Cells(0, 0);
    ASSERT_EQ(memo.ItemCount(), 3);
    EXPECT_TRUE(form->RVStyle1.TextStyle(memo.Item(1).StyleNo).Bold);
    // After the bold word the text returns to the very style it had before, not to another equal
    // one.
    EXPECT_EQ(memo.Item(2).StyleNo, memo.Item(0).StyleNo);

    RVTableCell& l = links(0);
    QStringList texts;
    std::vector<int> styles;
    // The cell also holds tables, which are left out here; the texts and styles collected run in
    // parallel.
    for (const auto& item : l.Items())
        if (item.Type == RVItemType::Text) {
            texts << item.Text;
            styles.push_back(item.StyleNo);
        }
    EXPECT_EQ(texts, (QStringList{QString::fromUtf8("Показать статью"), QString::fromUtf8("Хлеб"), "  ",
                                  QString::fromUtf8("Магазины"), "  ", QString::fromUtf8("% Купон на скидку %"),
                                  ""}));
    EXPECT_EQ(styles, (std::vector<int>{sArticle, sTopics, sNormal, sTopics, sNormal, sDiscont, sSpacer}));
    // Both inner tables have the tag 400, so they are told apart by their order: web and mail
    // first, addresses second.
    RVTable* web = innerTable(l, 0);
    RVTable* addresses = innerTable(l, 1);
    ASSERT_TRUE(web && addresses);
    EXPECT_EQ(web->Tag, 400);
    EXPECT_EQ(web->Cells(0, 0).ColSpan(), 2);
    EXPECT_EQ(itemsInStyle(web->Cells(0, 0), sUrl).size(), 1u);
    EXPECT_EQ(itemsInStyle(web->Cells(0, 0), sEmail).size(), 1u);
    EXPECT_EQ(addresses->Tag, 400);
    ASSERT_EQ(addresses->RowCount(), 2);
    // The left cell of an address row is coloured by CO and the right one by CEv.
    EXPECT_EQ(addresses->Cells(0, 0).Color, town->Options->CO);
    EXPECT_EQ(addresses->Cells(1, 1).Color, town->Options->CEv);
    const RVData& a = addresses->Cells(0, 1);
    EXPECT_EQ(a.Item(0).Text, QString::fromUtf8("Ленина, 5"));
    EXPECT_EQ(a.Item(0).StyleNo, sAddr);
    EXPECT_EQ(a.Item(0).Tag, 2);
    EXPECT_EQ(a.Item(1).Text, QString::fromUtf8(" (офис 3) "));
    EXPECT_EQ(a.Item(2).Text, QString::fromUtf8("приёмная "));
    EXPECT_EQ(a.Item(2).ParaNo, pPhone);
    EXPECT_EQ(a.Item(3).ImageIndex, iPhone);
    EXPECT_EQ(itemsInStyle(a, sEmail).size(), 1u);
    EXPECT_EQ(itemsInStyle(a, sUrl).size(), 1u);
    // A web link carries the card's id even inside an address, because the click address reports
    // the card as mainid.
    EXPECT_EQ(a.Item(itemsInStyle(a, sUrl)[0]).Tag, 77);
    // Work time: the status line of a Wednesday at 10:00.
    ASSERT_EQ(itemsInStyle(a, sTimeNormal).size(), 1u);
    // Ten o'clock lies between the opening at 9 and the lunch break at 13.
    EXPECT_EQ(a.Item(itemsInStyle(a, sTimeNormal)[0]).Text, QString::fromUtf8("открыто"));
    // This link carries the address id instead of the card id, as the week table belongs to one
    // address.
    EXPECT_EQ(a.Item(itemsInStyle(a, sTimeShow)[0]).Tag, 901);
    const RVData& b = addresses->Cells(1, 1);
    EXPECT_EQ(b.Item(0).Text, QString::fromUtf8("Мира"));
    EXPECT_EQ(b.Item(0).StyleNo, sAddrNoJump);
    EXPECT_EQ(b.Item(0).Tag, -1);

    // A PDF report of a card without memo; no coupon without the option.
    town->Options->Discont = 0;
    // Mains shares the card object, so the change needs no new card, only another ShowCardList().
    town->Base->Mains[0]->Memo.clear();
    town->Base->Mains[0]->FileName = "report.pdf";
    form->ShowCardList(1);
    // Without a memo the body shrinks to its links row.
    ASSERT_EQ(body(0)->RowCount(), 1);
    EXPECT_EQ(links(0).Item(0).Text, QString::fromUtf8("Показать отчет ") + PdfReportName + " (.pdf)");
    EXPECT_TRUE(itemsInStyle(links(0), sDiscont).empty());
}

TEST_F(CardList, LinksActByTheirTextStyle) {
    QStringList calls;
    // With a site set, web links are led through its click counter; with an empty one they open
    // directly.
    setEditionSites("https://velmora.example");
    // The rubric and coupon links go to whoever registered their styles.
    testsupport::CardLinkRecorder features(form->Shell().cardLinks(), {sTopics, sUserTopics, sDiscont});
    features.OnLink = [&](const CardLink& link) {
        EXPECT_EQ(&link.Town, town);
        if (link.Style == sTopics)
            calls << "rubric " + link.Text;
        else if (link.Style == sUserTopics)
            calls << QString("user rubric %1").arg(link.Tag);
        else
            calls << QString("coupon %1").arg(link.Tag);
    };
    auto* map = new TCartorix(form.get());
    map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::allKindsMap(14)));
    // The address links to position 2, so the map needs at least three objects.
    ASSERT_GT(map->ObjectCount(), 2);
    town->Map = map;
    // Replaces the pause with one that returns at once, so the test does not wait.
    form->FlightSleep = [](int) {};
    // What a link showed on the map blinks there; taken off for the next look.
    const auto blinked = [map] {
        // Copied before the clearing, so a later look sees just what was shown since this one.
        const std::vector<int32_t> shown = map->BlinkSet;
        map->ClearBlinkObjects();
        return shown;
    };
    // The space shows that the user id is encoded too; it arrives as u%201.
    World->UserId = "u 1";
    // The full card stands second, so its row is 1 and a link that took the first card would be
    // noticed by the id.
    town->Base->Mains = {makeCard(5, "first"), fullCard()};
    form->ShowCardList(1);
    RVTableCell& l = links(1);
    RVTableCell& web = innerTable(l, 0)->Cells(0, 0);
    RVTableCell& adr = innerTable(l, 1)->Cells(0, 1);

    // Web link through the click counter, every part encoded.
    jump(&web, itemsInStyle(web, sUrl)[0]);
    // The shop's own & becomes %26, which keeps b=2 inside the www value instead of starting a new
    // parameter. The version is the year, the month without a leading zero and 00 written one
    // after another: 2009, 7 and 00 give 2009700.
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].target,
              "https://velmora.example/click/?www=http%3A%2F%2Fshop.example%2F%3Fa%3D1%26b%3D2&town=testograd"
              "&userid=u%201&mainid=77&ver=2009700");
    // Mail link: a mailto of the bare address.
    jump(&web, itemsInStyle(web, sEmail)[0]);
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[1].target, "mailto:info@shop.example");
    // With no browser or mail program set up, a box says so instead of nothing happening.
    {
        const size_t before = messages.shown.size();
        shell.openResult = false;
        jump(&web, itemsInStyle(web, sUrl)[0]);
        jump(&web, itemsInStyle(web, sEmail)[0]);
        shell.openResult = true;
        ASSERT_EQ(messages.shown.size(), before + 2);
        const plat::MessageRequest& site = messages.shown[before];
        EXPECT_EQ(site.kind, plat::MsgKind::Warning);
        EXPECT_TRUE(site.text.startsWith(
            QString::fromUtf8("Не удалось открыть страницу https://velmora.example/click/")))
            << site.text.toStdString();
        EXPECT_TRUE(site.text.endsWith(QString::fromUtf8(": на компьютере не настроен браузер.")));
        EXPECT_EQ(messages.shown[before + 1].text,
                  QString::fromUtf8("Не удалось написать письмо на адрес info@shop.example: на компьютере не "
                                    "настроена почтовая программа."));
        // Drops the two failed attempts, as the later checks count on two calls.
        shell.calls.resize(2);
    }

    // Address on the map by position; a position outside the map shows nothing.
    const int addrItem = itemsInStyle(adr, sAddr)[0];
    jump(&adr, addrItem);
    EXPECT_EQ(blinked(), std::vector<int32_t>{2});
    // Positions start at 0, so the object count is the first position outside the map.
    adr.Item(addrItem).Tag = map->ObjectCount();
    // The changed item must be rendered again before jump() asks the rendering for its id.
    form->rvFull->Format();
    jump(&adr, addrItem);
    EXPECT_TRUE(blinked().empty());
    // Rubric: header and its cards; user rubric likewise.
    jump(&l, itemsInStyle(l, sTopics)[1]);
    EXPECT_EQ(town->Base->Header, QString::fromUtf8("Рубрика: Магазины"));
    // The article: its file is asked of the directory (the view goes unreported without a site).
    setEditionSites("");
    // Emptied first, so the query found afterwards can only come from this click.
    DataModule1->QAdr.SQL.clear();
    jump(&l, 0);
    EXPECT_EQ(DataModule1->QAdr.SQL, "SELECT Main.* FROM Main WHERE Main.Id=77");
    setEditionSites("https://velmora.example");
    jump(&l, itemsInStyle(l, sDiscont)[0]);
    // The web, mail, address and article links above did not reach the recorder, which registered
    // for other styles.
    EXPECT_EQ(calls, (QStringList{QString::fromUtf8("rubric Магазины"), "coupon 77"}));

    // Links of other views, by ID on the map, and one in a derived style.
    calls.clear();
    RVData& doc = root();
    const int u = doc.AddNL(QString::fromUtf8("Мои"), sUserTopics, 0, 3);
    // The tag 41 stands for map class 341, that is 41 + 300.
    const int stop = doc.AddNL("coverage", sCoverage, 0, 41);
    // By the ID of the map's object 1, and by an ID no object has.
    int32_t highestId = 0;
    for (const auto& object : map->Objects()) highestId = std::max(highestId, object.ID);
    const int byId = doc.AddNL("id", sAddrIdMap, 0, map->Objects()[1].ID);
    const int unknownId = doc.AddNL("id", sAddrIdMap, 0, highestId + 1);
    // No card in the list has this id, so following the link must change nothing.
    const int noArticle = doc.AddNL("x", sArticle, 0, 12345);
    // The markup builds a coloured, bold, underlined style that resembles an address link. Such a
    // style is appended behind the fixed ones, with a number from kTextStyleCount on, and must not
    // become a link.
    RenderEscapeMarkup(QString::fromUtf8("\\c800000\\b\\uпохоже на адрес"), doc, form->RVStyle1);
    const int lookalike = doc.ItemCount() - 1;
    form->rvFull->Format();
    map->SetClassVisible(341, false); // as the town set-up leaves the zones
    for (int item : {u, stop})
        jump(&doc, item);
    EXPECT_TRUE(blinked().empty());
    jump(&doc, byId);
    // The link names the object by its ID, but the blink set holds its position, 1.
    EXPECT_EQ(blinked(), std::vector<int32_t>{1});
    for (int item : {unknownId, noArticle})
        jump(&doc, item);
    EXPECT_TRUE(blinked().empty());
    EXPECT_EQ(calls, QStringList{"user rubric 3"});
    // The coverage link shows its zone, map class tag + 300, through the class filter; again hides it.
    EXPECT_TRUE(map->IsClassVisible(341));
    EXPECT_TRUE(map->Filter());
    jump(&doc, stop);
    EXPECT_FALSE(map->IsClassVisible(341));
    // Hiding the zone leaves the class filter switched on.
    EXPECT_TRUE(map->Filter());
    EXPECT_EQ(town->Base->Header, QString::fromUtf8("Рубрика: Мои"));
    // The two address styles look alike although one link takes a position and the other an ID.
    // What a link does therefore depends on its style number and cannot be read from its look.
    EXPECT_TRUE(form->RVStyle1.TextStyle(sAddr).IsEqual(form->RVStyle1.TextStyle(sAddrIdMap)));
    EXPECT_GE(doc.Item(lookalike).StyleNo, kTextStyleCount);
    EXPECT_FALSE(form->RVStyle1.TextStyle(doc.Item(lookalike).StyleNo).Jump);
    EXPECT_EQ(form->rvFull->Rendering()->JumpIdOf(&doc, lookalike), -1);
    // None of the links since the mail and web clicks opened anything outside the program.
    EXPECT_EQ(shell.calls.size(), 2u);

    // A card's site that names a file opens nothing, without the counter as with it.
    for (bool counter : {false, true}) {
        setEditionSites(counter ? "https://velmora.example" : "");
        const int file = doc.AddNL("file:///etc/passwd", sUrl, 0, 77);
        form->rvFull->Format();
        jump(&doc, file);
        EXPECT_EQ(shell.calls.size(), 2u) << counter;
    }
}

TEST_F(CardList, WeekTableOnDemandReplacesTheStatusLine) {
    town->Base->Mains = {fullCard()};
    form->ShowCardList(1);
    // Scrolled away from the top, so that a view thrown back to the start by the click would be
    // noticed.
    form->rvFull->ScrollTo(30);
    const int keep = form->rvFull->VScrollPos();
    RVTableCell* adr = &innerTable(links(0), 1)->Cells(0, 1);
    const int before = adr->ItemCount();
    jump(adr, itemsInStyle(*adr, sTimeShow)[0]);
    // The four items of the status line go and two come in their place, one of them the week
    // table.
    EXPECT_EQ(adr->ItemCount(), before - 4 + 2);
    RVTable* week = innerTable(*adr, 0);
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->Tag, 1002);
    EXPECT_TRUE(itemsInStyle(*adr, sTimeShow).empty());
    EXPECT_EQ(form->rvFull->VScrollPos(), keep);
    // The choice is kept in the address itself, which is why a list built anew shows the week
    // table again.
    EXPECT_TRUE(town->Base->Mains[0]->Addresses[0]->WorkTimeShown);
    // And on every later rendering.
    form->ShowCardList(1);
    // ShowCardList() has built another list, so the cell has to be fetched again; the old pointer
    // belongs to the previous one.
    adr = &innerTable(links(0), 1)->Cells(0, 1);
    ASSERT_NE(innerTable(*adr, 0), nullptr);
    EXPECT_EQ(innerTable(*adr, 0)->Tag, 1002);
}

TEST_F(CardList, ClicksHitTheInnermostCell) {
    // The card whose details the directory was asked for last; -1 none.
    const auto detailsAskedFor = [] {
        // The card id is read from the first parameter of the details query; without parameters
        // nothing has been asked yet.
        const plat::db::Params& p = DataModule1->QTopics.Parameters;
        return p.empty() ? -1 : static_cast<int>(std::get<int64_t>(p.front().second.raw()));
    };
    town->Base->Mains = {makeCard(5, "first card"), fullCard()};
    town->Base->Mains[0]->Www = "first.example";
    form->ShowCardList(1);
    // Lets pending layout work finish before coordinates are taken from the rendering.
    QCoreApplication::processEvents();
    const plat::RVRendering& r = *form->rvFull->Rendering();
    RVTableCell& l = links(1);
    RVTableCell& memoCell = body(1)->Cells(0, 0);
    RVTableCell& commentCell = innerTable(row(1), 0)->Cells(0, 0);

    // Inside the right cell of the first address row.
    const QRectF adrFrame = r.Document().documentLayout()->frameBoundingRect(r.RenderedTable(innerTable(l, 1)));
    const QPointF adrPoint(adrFrame.center().x(), adrFrame.top() + 6);
    struct Case {
        const char* name;
        QPointF point;
        int tableTag; // of the innermost cell, -1 none
        int cardId;   // of the card row reached from it, -1 none
    };
    // A hit reports the innermost cell, and CardRowCell() climbs from there to the row of the
    // list. A click on the memo lands in table 200 and still leads to card 77; the header lies in
    // no table and leads to no card.
    const Case cases[] = {
        {"title", itemPoint(r, &row(0), 1), 100, 5},
        {"address", adrPoint, 400, 77},
        {"memo", itemPoint(r, &memoCell, 0), 200, 77},
        {"comment", itemPoint(r, &commentCell, 0), 1001, 77},
        {"header", itemPoint(r, &root(), itemsInStyle(root(), sListHeader)[0]), -1, -1},
    };
    for (const Case& c : cases) {
        const plat::RVHit hit = form->rvFull->GetItemAt(toViewport(c.point));
        const RVTableCell* cell = hit.Data ? hit.Data->AsCell() : nullptr;
        EXPECT_EQ(cell ? cell->Table()->Tag : -1, c.tableTag) << c.name;
        RVTableCell* card = CardRowCell(hit.Data);
        EXPECT_EQ(card ? card->FirstItemTag() : -1, c.cardId) << c.name;
    }

    // The right button prepares the card menu.
    const QPoint address = toViewport(adrPoint);
    form->rvFullRVMouseUp(form->rvFull, Qt::RightButton, address.x(), address.y());
    EXPECT_TRUE(form->N15->isVisible());
    // The menu item keeps the id of the card under the mouse, for use when it is clicked.
    EXPECT_EQ(form->N15->data().toInt(), 77);
    EXPECT_TRUE(form->N5->isVisible());
    EXPECT_TRUE(form->N8->isVisible());
    EXPECT_FALSE(form->N4->isVisible());
    form->N15Click();
    // The copied address is the one stored in the card, without scheme, encoding or click counter.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "shop.example/?a=1&b=2");
    const QPoint header = toViewport(cases[4].point);
    form->rvFullRVMouseUp(form->rvFull, Qt::RightButton, header.x(), header.y());
    EXPECT_FALSE(form->N15->isVisible());
    EXPECT_FALSE(form->N4->isVisible());

    // A left click on a card row expands it and loads its details.
    QTest::mouseClick(form->rvFull->viewport(), Qt::LeftButton, {}, toViewport(cases[0].point));
    EXPECT_TRUE(town->Base->Mains[0]->Expanded);
    EXPECT_EQ(detailsAskedFor(), 5);
    ASSERT_NE(body(0), nullptr);

    // Expand all and collapse all.
    form->SpeedButton2Click();
    // Card 1 had been expanded since the start, so this shows that collapsing reaches cards other
    // than the one just clicked.
    EXPECT_FALSE(town->Base->Mains[1]->Expanded);
    EXPECT_EQ(body(1), nullptr);
    form->SpeedButton1Click();
    EXPECT_TRUE(town->Base->Mains[0]->Expanded && town->Base->Mains[1]->Expanded);
    EXPECT_EQ(form->sProgressBar1->maximum(), 20);
    EXPECT_FALSE(form->sProgressBar1->isVisible());
}

// Goes through the real search instead of filling Mains by hand, because the expanding of a single
// result is part of the search.
TEST_F(SearchFixture, OneFoundCardComesExpanded) {
    TTown& t = open("Town", townbuilder::sampleInfoDb());
    type(search().sETitle, QString::fromUtf8("аптека"));
    search().sBFindClick();
    ASSERT_EQ(t.Base->Mains.size(), 1u);
    EXPECT_TRUE(t.Base->Mains[0]->Expanded);
    RVTable* list = firstTable(form->rvFull->Data());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 1);
    RVTable* body = firstTable(list->Cells(0, 0));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Tag, 200);
    EXPECT_EQ(navigate->tabText(navigate->indexOf(form->stsSprav)), QString::fromUtf8("Организации (1)"));
}

TEST(CardLinks, AddressesOfLinks) {
    struct Case {
        const char* site;
        const char* www;
        const char* url;
    };
    const Case cases[] = {
        {"http://s.example", "www.shop.ru", "http://s.example/click/?www=http%3A%2F%2Fwww.shop.ru&town=k&userid=u&mainid=7&ver=20081200"},
        {"s.example", "https://secure.ru", "http://s.example/click/?www=https%3A%2F%2Fsecure.ru&town=k&userid=u&mainid=7&ver=20081200"},
        {"https://s.example", "a.ru/x#y z", "https://s.example/click/?www=http%3A%2F%2Fa.ru%2Fx%23y%20z&town=k&userid=u&mainid=7&ver=20081200"},
        {"", "HTTPS://x.ru", "HTTPS://x.ru"},
    };
    // The year 2008 and month 12 give the version 20081200, one digit longer than for a month
    // below ten.
    for (const Case& c : cases)
        EXPECT_EQ(ClickUrl(c.site, c.www, "k", "u", 7, 2008, 12), c.url) << c.www;
    // The id is passed in ready made; adding the town's number is left to the caller.
    EXPECT_EQ(CatalogueUrl("http://s.example", "k", "u", 10007, 2008, 3),
              "http://s.example/show/?town=k&userid=u&mainid=10007&ver=2008300");
    EXPECT_EQ(MailtoUrl(" a.b@c.example "), "mailto:a.b@c.example");
    // Anything beyond one plain address gives an empty result: added fields after ? or &, a space
    // inside, a missing @.
    for (const char* bad : {"a@b.ru?attach=/etc/passwd", "a@b.ru&cc=x@y", "a b@c.ru", "no-at-sign", "-x;@y"})
        EXPECT_EQ(MailtoUrl(bad), "") << bad;
    // A site from town data is opened on the web only, with or without the counter.
    for (const char* site : {"", "http://s.example"})
        for (const char* bad :
             {"file:///etc/passwd", "smb://host/share", "javascript:alert(1)", "ftp://x.ru/f", "http://"})
            EXPECT_EQ(ClickUrl(site, bad, "k", "u", 7, 2008, 12), "") << site << " " << bad;
    // The scheme is compared without regard to case.
    for (const char* url : {"http://a.ru", "HTTPS://a.ru/x", "mailto:a@b.ru"})
        EXPECT_TRUE(IsOpenableLink(url)) << url;
    for (const char* url :
         {"file:///etc/passwd", "smb://h/s", "http:///show/", "mailto:", "x-scheme://h", ""})
        EXPECT_FALSE(IsOpenableLink(url)) << url;
}

TEST_F(CardList, OutOfDateWarningAfterTwoMonths) {
    // Data of July 2009: current until the first of September.
    const auto warnings = [&] { return itemsInStyle(root(), sWarning).size(); };
    // Midnight itself still counts as current; the warning appears one minute later, so the
    // comparison is strict.
    plat::setClock([] { return QDateTime(QDate(2009, 9, 1), QTime(0, 0)); });
    form->ShowCardList(2);
    EXPECT_EQ(warnings(), 0u);
    plat::setClock([] { return QDateTime(QDate(2009, 9, 1), QTime(0, 1)); });
    town->Options->Www = "www.example.org";
    form->ShowCardList(2);
    ASSERT_EQ(warnings(), 2u);
    EXPECT_EQ(root().Item(0).Text, QString::fromUtf8("Внимание! "));
    EXPECT_EQ(root().Item(2).Text, "www.example.org");
    EXPECT_EQ(root().Item(2).StyleNo, sUrl);
    // A town whose data month is no date: the error, and the list all the same.
    town->Month = 13;
    form->ShowCardList(2);
    EXPECT_EQ(messages.texts(), QStringList{ErrorMessage(8)});
    EXPECT_EQ(root().Item(root().ItemCount() - 1).Name, "empty");
}

TEST_F(CardList, OnlineCatalogueLinkOnlyAboveTown10000) {
    setEditionSites("https://velmora.example");
    World->UserId = "u1";
    // OnlineCatalogue is global, so it is put back even when an assertion leaves the test early.
    const auto restore = qScopeGuard([] { OnlineCatalogue = false; });
    // The limit is exclusive: town 10000 gets no link and 10001 does, provided the catalogue is
    // switched on.
    const struct {
        bool online;
        int32_t idTown;
        bool shown;
    } cases[] = {{true, 10000, false}, {true, 10001, true}, {false, 10001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idTown);
        OnlineCatalogue = c.online;
        town->IdTown = c.idTown;
        town->Base->Mains = {fullCard()};
        form->ShowCardList(1);
        RVTableCell& l = links(0);
        const std::vector<int> items = itemsInStyle(l, sOnlineCatalogue);
        ASSERT_EQ(items.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        EXPECT_EQ(l.Item(items[0]).Text, QString::fromUtf8("On-line Каталог"));
        shell.calls.clear();
        jump(&l, items[0]);
        // Card 77 in town 10001 is asked for as 77 + 10001 = 10078.
        ASSERT_EQ(shell.calls.size(), 1u);
        // The card's id is offset by the town's.
        EXPECT_EQ(shell.calls[0].target,
                  "https://velmora.example/show/?town=testograd&userid=u1&mainid=10078&ver=2009700");
    }
}

TEST_F(CardList, TenThousandCardsShowTheFirstAtOnceAndACardFarDownExpandsWhereItIs) {
    for (int i = 0; i < 10000; ++i)
        town->Base->Mains.push_back(makeCard(i + 1, QString::fromUtf8("Карточка %1").arg(i)));
    form->ShowCardList(1);
    QCoreApplication::processEvents();
    plat::RichView* view = form->rvFull;
    // Only the start is built and laid out; the first card is under the top of the view.
    ASSERT_FALSE(view->Rendering()->Complete());
    // The table knows its full length from the start, while RowCount() tells how many rows have
    // been built so far.
    EXPECT_EQ(list()->TotalRows(), 10000);
    EXPECT_LT(list()->RowCount(), 100);
    const QPoint first = toViewport(itemPoint(*view->Rendering(), &row(0), 1));
    ASSERT_TRUE(view->viewport()->rect().contains(first));
    RVTableCell* card = CardRowCell(view->GetItemAt(first).Data);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->FirstItemTag(), 1);

    // Scrolled to nine tenths, then card 9,000 brought into view and clicked.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() * 9 / 10);
    const QPointF far = itemPoint(*view->Rendering(), &row(9000), 1);
    // A negative height means that the item has no place in the rendering yet.
    ASSERT_GE(far.y(), 0) << "card 9000 is not rendered after scrolling there";
    // Leaves the title 50 pixels below the top edge, well inside the view for the click.
    view->ScrollTo(qRound(far.y()) - 50);
    // Converted again after the scrolling, since a viewport point depends on the scroll position.
    const QPoint click = toViewport(itemPoint(*view->Rendering(), &row(9000), 1));
    ASSERT_TRUE(view->viewport()->rect().contains(click));
    const int keep = view->VScrollPos();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, click);
    EXPECT_TRUE(town->Base->Mains[9000]->Expanded);
    EXPECT_FALSE(town->Base->Mains[8999]->Expanded);
    // The list rendered again stays where it was, the expanded card under the click.
    EXPECT_EQ(view->VScrollPos(), keep);
    card = CardRowCell(view->GetItemAt(click).Data);
    ASSERT_NE(card, nullptr);
    // All cards are visible, so row 9000 is card index 9000, whose id is one higher.
    EXPECT_EQ(card->FirstItemTag(), 9001);
    EXPECT_NE(body(9000), nullptr);
}

TEST_F(CardList, RowsBuiltAsTheViewReachesThemAreTheRowsOfTheCardsAsTheyAreThen) {
    for (int i = 0; i < 400; ++i) {
        town->Base->Mains.push_back(makeCard(i + 1, QString::fromUtf8("Карточка %1").arg(i)));
        // Hides the cards 1, 4, 7 and so on up to 397, which is 133 of 400 and leaves 267 rows.
        town->Base->Mains.back()->Visible = i % 3 != 1;
    }
    form->ShowCardList(1);
    EXPECT_EQ(caption(), QString::fromUtf8("Организации (400)"));
    RVTable& rows = *list();
    ASSERT_EQ(rows.TotalRows(), 267);
    ASSERT_LT(rows.RowCount(), rows.TotalRows());
    // A card far down expanded after the list was made shows expanded once reached.
    town->Base->Mains[399]->Expanded = true;
    plat::RichView& view = *form->rvFull;
    // Reaching the bottom makes the view build more rows, which moves the bottom further down, so
    // this is repeated until the rendering is complete. The limit of 40 steps keeps a view that
    // stops growing from hanging the test.
    for (int step = 0; step < 40 && !view.Rendering()->Complete(); ++step)
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    ASSERT_TRUE(view.Rendering()->Complete());
    ASSERT_EQ(rows.RowCount(), 267);
    // Row r is the r-th visible card, coloured by its place among all cards.
    int r = 0;
    for (int i = 0; i < 400; ++i) {
        if (i % 3 == 1) continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(row(r).FirstItemTag(), i + 1);
        // Card 3, for example, sits in row 2 but is odd among all cards, so it gets CC.
        EXPECT_EQ(row(r).Color, i % 2 == 1 ? town->Options->CC : town->Options->CC2);
        ++r;
    }
    EXPECT_NE(body(266), nullptr);
    // The row before it, card 398, stays collapsed, so the late change touched one card.
    EXPECT_EQ(body(265), nullptr);
}

namespace {

// Rows of one colour down a column of the picture: [top, bottom) per run.
std::vector<std::pair<int, int>> runsOf(const QImage& image, int x, QRgb colour) {
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != colour) continue;
        // A pixel directly below the last run lengthens it; after a gap a new run starts. Matches
        // at 2, 3, 4 and 7 give [2, 5) and [7, 8).
        if (!runs.empty() && runs.back().second == y)
            ++runs.back().second;
        else
            runs.emplace_back(y, y + 1);
    }
    return runs;
}

} // namespace

TEST_F(CardList, CollapsedRowsCentreTheirTitleAndKeepOneHeightAndBodiesSpanTheCard) {
    // Two light colours that differ from each other and from the comment and body colours, so that
    // rows can be found by exact pixel value.
    town->Options->CC = 0xF0F0F0;
    town->Options->CC2 = 0xFAFAFA;
    QImage logo(48, 32, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    auto withLogo = makeCard(3, QString::fromUtf8("Аптека"));
    withLogo->Header = "logo3.gif";
    withLogo->Logo = logo;
    auto expanded = fullCard();
    expanded->Memo.clear();
    town->Base->Mains = {makeCard(1, QString::fromUtf8("Аптека")), makeCard(2, QString::fromUtf8("Аптека")),
                         withLogo, makeCard(4, QString::fromUtf8("Аптека")), expanded};
    form->ShowCardList(1);
    QCoreApplication::processEvents();
    const QImage shot = form->rvFull->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A column right of the titles, inside the rows.
    const plat::RVRendering& r = *form->rvFull->Rendering();
    const QRectF listFrame = r.Document().documentLayout()->frameBoundingRect(r.RenderedTable(list()));
    // Stays 12 pixels inside the right edge, where the short titles do not reach.
    const int right = toViewport(QPointF(listFrame.right() - 12, listFrame.top())).x();
    std::vector<std::pair<int, int>> rows;
    for (const QRgb c : {qRgb(0xF0, 0xF0, 0xF0), qRgb(0xFA, 0xFA, 0xFA)})
        for (const auto& run : runsOf(shot, right, c))
            if (run.second - run.first >= 12) rows.push_back(run);
    // The runs were gathered colour by colour; sorting by their top puts them back in card order.
    std::sort(rows.begin(), rows.end());
    ASSERT_GE(rows.size(), 5u);
    const int left = toViewport(QPointF(listFrame.left(), listFrame.top())).x();
    // Row 2 has the logo and row 4 is expanded, so neither has to match the height of a plain
    // title row.
    for (size_t k : {size_t(0), size_t(1), size_t(3)}) {
        SCOPED_TRACE(k);
        const auto [top, bottom] = rows[k];
        // Starting from the opposite ends means a row without dark pixels keeps inkTop above
        // inkBottom in value, which the assertion below catches.
        int inkTop = bottom, inkBottom = top;
        for (int y = top; y < bottom; ++y)
            for (int x = left + 20; x < right; ++x)
                if (qGray(shot.pixel(x, y)) < 100)
                    inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y + 1);
        ASSERT_LT(inkTop, inkBottom);
        // Compares the middle of the letters with the middle of the row, leaving a pixel and a
        // half for the shape of the glyphs and rounding.
        EXPECT_NEAR((inkTop + inkBottom) / 2.0, (top + bottom) / 2.0, 1.5)
            << top << " " << bottom << " ink " << inkTop << " " << inkBottom;
        EXPECT_EQ(bottom - top, rows[0].second - rows[0].first);
    }
    // The expanded card's comment and body reach from one side of its row to the other.
    for (const QRgb c : {qRgb(0x55, 0x55, 0x55), qRgb(0x33, 0x33, 0x33)}) {
        int spans = 0;
        // Counts the pixel lines that have the colour near both edges at once; a table narrower
        // than the row would match at one edge at most.
        for (int y = rows[4].first; y < shot.height(); ++y)
            spans += shot.pixel(left + 4, y) == c && shot.pixel(right, y) == c;
        EXPECT_GT(spans, 5) << std::hex << c;
    }
}

// The banner side is narrow and the view has no horizontal scroll bar: the week table must fit it,
// and each time in it ("18" with its raised "00") stays on one line.
TEST_F(CardList, WeekTableFitsANarrowPanel) {
    for (const bool lunch : {true, false}) {
        SCOPED_TRACE(lunch);
        auto card = fullCard();
        card->Addresses[0]->WorkTime = weekNineToSix(lunch);
        // Makes the week table part of the first rendering, without a click on the status line.
        card->Addresses[0]->WorkTimeShown = true;
        town->Base->Mains = {card};
        for (const int width : {355, 296, 240}) {
            SCOPED_TRACE(width);
            // The width has to be set before the list is built and laid out for it.
            form->rvFull->resize(width, 500);
            form->ShowCardList(1);
            QCoreApplication::processEvents();
            const plat::RVRendering& r = *form->rvFull->Rendering();
            EXPECT_LE(r.Document().size().width(), form->rvFull->viewport()->width());
            RVTable* week = innerTable(innerTable(links(0), 1)->Cells(0, 1), 0);
            ASSERT_NE(week, nullptr);
            ASSERT_EQ(week->Tag, 1002);
            const QTextTable* rendered = r.RenderedTable(week);
            ASSERT_NE(rendered, nullptr);
            int times = 0;
            // Starts behind the heading row and the first column, which leaves the seven day
            // columns.
            for (int row = 1; row < rendered->rows(); ++row)
                for (int c = 1; c <= 7; ++c) {
                    const QTextTableCell cell = rendered->cellAt(row, c);
                    if (cell.columnSpan() > 1) continue; // "Без обеда"
                    const QTextBlock last = cell.lastCursorPosition().block();
                    // Walks the paragraphs of the cell up to its last one; a time broken across
                    // the cell's width would show as a second line in its paragraph.
                    for (QTextBlock b = cell.firstCursorPosition().block(); b.isValid(); b = b.next()) {
                        if (!b.text().isEmpty()) {
                            ++times;
                            EXPECT_EQ(b.layout()->lineCount(), 1) << row << " " << c << " " << b.text().toStdString();
                        }
                        if (b == last) break;
                    }
                }
            // Five working days with an opening and a closing time make 10, and the start and end
            // of lunch add another 10. The count also proves that the loop above really found the
            // times.
            EXPECT_EQ(times, lunch ? 20 : 10);
        }
    }
}
