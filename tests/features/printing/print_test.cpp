/*
 * Checks printing of a town's cards and map, from the plain width rules up to the finished PDF.
 * The layout tests feed lengths to the rule functions, and the engine tests look at the pixels of
 * rendered pages. The PrintTest cases put cards into a local world, let TfPrint build a header in
 * RichViewEdit1 and a body in rvPrint, and read these back or go on through the preview to a file.
 * ExecPreview and MessageRecorder answer for the user, so no test waits for a window.
 */
#include "features/printing/print_document.h"
#include "features/printing/print_preview_window.h"
#include "features/printing/print_window.h"
#include "features/cards/phone_layout.h"
#include "features/cards/rv_styles.h"
#include "map/cartorix.h"
#include "platform/richview_print.h"
#include "tests/support/captions.h"
#include "tests/support/fake_guide_shell.h"
#include "tests/support/recorders.h"
#include "tests/support/rich_tables.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

using plat::RVData;
using plat::RVItemType;
using plat::RVTable;
using namespace rvs;

namespace {

TEST(PrintLayout, MapZoomAndSheet) {
    // The zoom is 130600 / width cut to a whole percent, and at least 1. So 1000 gives 130.6 and
    // then 130, 653 gives 200, and 200000 would give 0 but is held at 1. A zero or negative width
    // also gives 1 instead of a division by it.
    const struct {
        double width;
        int zoom;
    } cases[] = {{1000, 130}, {653, 200}, {326.5, 400}, {130600, 1}, {200000, 1}, {0, 1}, {-5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PrintMapZoom(c.width), c.zoom) << c.width;
    // The bottom is the top plus the view's height, 100 + 500. For a whole sheet the height is
    // 1.41 times the width instead, 1.41 * 1000, and the view's height plays no part.
    EXPECT_DOUBLE_EQ(PrintMapBottom(100, 1000, 500, false), 600);
    EXPECT_DOUBLE_EQ(PrintMapBottom(100, 1000, 500, true), 100 + 1410);
}

TEST(PrintLayout, SiteAndMail) {
    const auto text = [](int n) { return QString(n, u'a'); };
    // Two texts share a line only when both are there and have at most 41 characters together. The
    // percent is then 52 plus half the difference of the lengths: 26 and 15 give 52 + 5.5 = 57.5.
    // Halves go to the even number, so 57.5 becomes 58 but 54.5 becomes 54.
    const struct {
        int site, mail;
        bool merged, siteWider;
        int percent;
    } cases[] = {
        {30, 15, true, false, 0},  // 45 > 41: one under the other
        {26, 15, false, true, 58}, // 41 is not more than 41; 57.5 -> 58
        {27, 15, true, false, 0},  // 42 > 41
        {21, 21, true, false, 0},
        {20, 21, false, false, 52},
        {20, 15, false, true, 54}, // 54.5 ties to the even 54
        {15, 20, false, false, 54},
        {16, 15, false, true, 52}, // 52.5 -> 52
        {18, 15, false, true, 54}, // 53.5 -> 54
        {20, 0, true, false, 0},   // only one of them: merged
        {0, 20, true, false, 0},
    };
    for (const auto& c : cases) {
        const TSiteMailLayout l = SiteMailLayout(text(c.site), text(c.mail));
        EXPECT_EQ(l.Merged, c.merged) << c.site << "+" << c.mail;
        // A merged layout has no columns, so its width fields are not compared.
        if (c.merged) continue;
        EXPECT_EQ(l.SiteWider, c.siteWider) << c.site << "+" << c.mail;
        EXPECT_EQ(l.BestPercent, c.percent) << c.site << "+" << c.mail;
    }
}

TEST(PrintLayout, PhoneColumn) {
    const auto phone = [](int number, int comment) {
        return TPhone{QString(number, u'1'), QStringLiteral("т"), QString(comment, u'к')};
    };
    // The phones get their own column only if there are some, none has a comment, and the longest
    // number plus the address has at most 40 characters: 8 + 32 fits, 9 + 32 does not. The longest
    // number counts, not their sum: 6 and 8 give the same 27 % as a single 8. A phone with an
    // empty number still counts as a phone, so that row is not merged and its column gets 0 %.
    const struct {
        const char* name;
        std::vector<TPhone> phones;
        int address;
        bool merged;
        int percent;
    } cases[] = {
        {"none", {}, 10, true, 0},
        {"a comment", {phone(6, 0), phone(6, 4)}, 10, true, 0},
        {"N + L > 40", {phone(9, 0)}, 32, true, 0},
        {"N + L = 40", {phone(8, 0)}, 32, false, 27},
        {"short", {phone(6, 0), phone(8, 0)}, 20, false, 27},
        {"long", {phone(9, 0), phone(15, 0)}, 20, false, 42},
        {"over 15", {phone(18, 0)}, 10, false, 42},
        {"empty numbers", {phone(0, 0)}, 10, false, 0},
    };
    for (const auto& c : cases) {
        const TPhoneLayout l = PhoneLayout(c.phones, c.address);
        EXPECT_EQ(l.Merged, c.merged) << c.name;
        EXPECT_EQ(l.Column2Percent, c.percent) << c.name;
    }
}

TEST(PrintLayout, KindsOfTheBoxes) {
    EXPECT_EQ(PrintKindOf(true, true), PrintKind::MapAndDirectory);
    EXPECT_EQ(PrintKindOf(false, true), PrintKind::Directory);
    EXPECT_EQ(PrintKindOf(true, false), PrintKind::MapFragment);
    EXPECT_EQ(PrintKindOf(false, false), PrintKind::Nothing);
}

TEST(PrintEngine, PicturesAreClampedToThePrintArea) {
    plat::RVStyle sheet;
    InitRVStyle1(sheet);
    RVData body;
    // As wide as the 650 units the map picture is printed at, so it should fill the print area
    // from side to side without passing it.
    QImage red(650, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    body.AddPicture(red, 0, pHeading, false, 650, 200);
    QImage tall(100, 3000, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    body.AddPicture(tall, 0, pHeading, false, 100, 3000);
    plat::RVPrint print;
    print.AssignSource(body, sheet);
    QPrinter printer(QPrinter::HighResolution);
    // A PDF printer needs no real printer on the machine, and the A4 size set below keeps the page
    // measures the same everywhere.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    ASSERT_EQ(print.FormatPages(printer), 2) << "the tall picture moves to the next page, scaled to fit it";
    const QImage page = print.RenderPageImage(1, 1.0);
    const int right = qRound(print.PrintAreaOrigin().x() + print.PrintAreaSize().width());
    const int y = qRound(print.PrintAreaOrigin().y()) + 50;
    // The two samples stand 4 pixels either side of the right edge of the print area: red inside
    // proves the picture reaches it, white outside proves it is cut or scaled there.
    EXPECT_EQ(page.pixelColor(right - 4, y), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(right + 4, y), QColor(Qt::white)) << "nothing spills into the right margin";
    const QImage second = print.RenderPageImage(2, 1.0);
    const int bottom = qRound(print.PrintAreaOrigin().y() + print.PrintAreaSize().height());
    // Sampled only 10 pixels from the left, since the blue picture is narrow. Blue just above the
    // bottom edge and white just below it show that its height was brought down to that of the
    // print area.
    EXPECT_EQ(second.pixelColor(qRound(print.PrintAreaOrigin().x()) + 10, bottom - 10), QColor(Qt::blue));
    EXPECT_EQ(second.pixelColor(qRound(print.PrintAreaOrigin().x()) + 10, bottom + 10), QColor(Qt::white));
}

// The pages must be those of Qt's own paged layout of the same body: many cards
// with nested tables, rows split across pages.
TEST(PrintEngine, PagesEqualAPlainPagedLayout) {
    plat::RVStyle sheet;
    InitRVStyle1(sheet);
    RefArray<TMain> mains;
    // The remainders vary the cards so that rows of different heights meet the page ends. Card 4
    // has no memo, a mail and 1 + 4 % 3 = 2 addresses, the second with a commented phone.
    for (int i = 0; i < 40; ++i) {
        auto card = std::make_shared<TMain>();
        card->Id = i + 1;
        card->Title = QStringLiteral("Организация %1").arg(i);
        card->Memo = i % 3 == 0 ? QStringLiteral("Доставка <b>бесплатно</b>, без выходных") : QString();
        card->TopicNames = {QStringLiteral("Магазины"), QStringLiteral("Продукты")};
        card->Www = QStringLiteral("www.shop%1.example").arg(i);
        if (i % 2 == 0) card->Mail = QStringLiteral("info@shop%1.example").arg(i);
        for (int a = 0; a < 1 + i % 3; ++a) {
            auto adr = std::make_shared<TAdr>();
            adr->Street = QStringLiteral("Улица %1").arg(i);
            adr->Number = QString::number(a + 1);
            adr->MapId = i;
            adr->Phones = {{QStringLiteral("22-%1-1%2").arg(i + 10).arg(a), QStringLiteral("т"), QString()},
                           {QStringLiteral("22-%1-99").arg(i + 10), QStringLiteral("ф"),
                            a == 1 ? QStringLiteral("бухгалтерия") : QString()}};
            card->Addresses.push_back(adr);
        }
        card->Expanded = true;
        mains.push_back(card);
    }
    RVData body;
    BuildPrintBody(body, sheet, mains, PrintKind::Directory, QImage(), true);
    plat::RVPrint print;
    print.AssignSource(body, sheet);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const int pages = print.FormatPages(printer);
    ASSERT_GE(pages, 3);

    plat::RVRenderOptions options;
    // The print area already leaves the margins out, so the document must add none, or its lines
    // would break elsewhere.
    options.DocumentMargin = 0;
    plat::RVRendering plain(body, sheet, options);
    // The same page size as the print area makes Qt's document break its pages where the printed
    // ones should break.
    plain.Document().setPageSize(print.PrintAreaSize());
    ASSERT_EQ(plain.Document().pageCount(), pages);
    const QSizeF area = print.PrintAreaSize();
    for (int page = 1; page <= pages; ++page) {
        const QImage printed = print.RenderPageImage(page, 1.0);
        // QImage compares size, format and pixels, so the expected page is made in the size of the
        // printed one and drawn with the same smoothing hints.
        QImage expected(printed.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(print.PrintAreaOrigin());
        // The document is one long strip of pages. For page 3 the painter moves to the print
        // area's corner and then up by two page heights, so the strip from 2 to 3 heights falls
        // onto the paper.
        const qreal top = (page - 1) * area.height();
        painter.translate(0, -top);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        // The layout uses this clip to choose what to draw, and the painter's clip below cuts off
        // whatever still reaches into the margins.
        context.clip = QRectF(0, top, area.width(), area.height());
        painter.setClipRect(context.clip);
        plain.Document().documentLayout()->draw(&painter, context);
        painter.end();
        EXPECT_TRUE(printed == expected) << "page " << page;
    }
}

struct Entry {
    QString text;
    int style;
    int para;
    int tag;
};

// Lists the texts in reading order: a table is entered at its place, row by row, and each shown
// cell is flattened in turn. Cells swallowed by a merge are passed over. Pictures and breaks leave
// no entry, so a test that needs them looks at the items themselves.
void flatten(const RVData& d, std::vector<Entry>& out) {
    for (const plat::RVItem& item : d.Items()) {
        if (item.Type == RVItemType::Table) {
            const RVTable& t = *item.Table;
            for (int r = 0; r < t.RowCount(); ++r)
                for (int c = 0; c < t.ColCount(); ++c)
                    if (t.Cells(r, c).IsShown()) flatten(t.Cells(r, c), out);
        } else if (item.Type == RVItemType::Text) {
            out.push_back({item.Text, item.StyleNo, item.ParaNo, item.Tag});
        }
    }
}

QStringList texts(const RVData& d) {
    std::vector<Entry> all;
    flatten(d, all);
    QStringList out;
    for (const Entry& e : all)
        out.append(e.text);
    return out;
}

// Counts page objects in the raw bytes, read as Latin-1 so that no byte is lost. The [^s] keeps
// the /Pages tree node out of the count. A file that cannot be opened gives -1, which differs from
// an empty count of 0.
int pdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    static const QRegularExpression page(R"(/Type\s*/Page[^s])");
    return static_cast<int>(QString::fromLatin1(file.readAll()).count(page));
}

// The print dialog answered as a user printing every page into pdf would.
void answerPrintTo(testsupport::MessageRecorder& messages, const QString& pdf) {
    // The path is captured by value because the answer is kept in messages and called after this
    // function has returned. Returning true stands for the user pressing Print.
    messages.PrintAnswer = [pdf](QPrinter& printer, const plat::PrintRequest&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPrintRange(QPrinter::AllPages);
        return true;
    };
}

// Gives each test one town as the current one, a map, and a print window whose preview is only
// counted. The members are destroyed in reverse order, so the print window goes before the shell
// it was built on, and the world goes last.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousWorld = World;
        World = &world;
        auto town = std::make_unique<TTown>(1, QStringLiteral("Город"), QString(), 2026, 12);
        town->Base = std::make_unique<TBase>();
        town->Options = std::make_unique<TOptions>();
        town->Options->Name = QStringLiteral("Приморск");
        town->Options->PhoneKode = QStringLiteral("4232");
        town->Options->Period = QStringLiteral("декабрь 2026");
        map = std::make_unique<TCartorix>();
        map->resize(400, 300);
        map->SetScale(100);
        town->Map = map.get();
        // Taken before the move below: the town object stays where it is when its unique_ptr moves
        // into the world, so this pointer holds for the whole test.
        t = town.get();
        world.Towns.push_back(std::move(town));
        world.Current = 0;
        InitRVStyle1(shell.Styles);
        // Opens every card as the answer Yes asks. With no cards it changes nothing, which the
        // question test relies on.
        shell.OnExpandAll = [this] {
            for (auto& m : t->Base->Mains)
                m->Expanded = true;
        };
        print = std::make_unique<TfPrint>(shell);
        preview = &print->Preview();
        // Counts instead of showing, so printSprav returns and previews tells how many times it
        // got as far as the preview.
        print->ExecPreview = [this](TfPrintSpravPreview& shown) {
            EXPECT_EQ(&shown, preview);
            ++previews;
        };
    }
    void TearDown() override {
        World = previousWorld;
    }

    // Ids run from 1 by the number of cards, so they stay unique as long as cards are only added.
    // The returned reference stays good when more cards are added, because the list holds
    // pointers, but not after Mains is cleared.
    TMain& addCard(const QString& title, bool expanded) {
        auto card = std::make_shared<TMain>();
        card->Id = static_cast<int32_t>(t->Base->Mains.size()) + 1;
        card->Title = title;
        card->Expanded = expanded;
        t->Base->Mains.push_back(card);
        return *card;
    }

    std::shared_ptr<TAdr> address(const QString& street, const QString& number, int32_t mapId,
                                  std::vector<TPhone> phones = {}) {
        auto adr = std::make_shared<TAdr>();
        adr->Street = street;
        adr->Number = number;
        adr->MapId = mapId;
        adr->Phones = std::move(phones);
        return adr;
    }

    // The map, when printed, is the first item of the body; a card's logo sits inside a table and
    // is not mistaken for it. The pointer leads into rvPrint, so take it again after each rebuild.
    const plat::RVItem* mapPicture() const {
        const RVData& body = print->rvPrint;
        return body.ItemCount() > 0 && body.Item(0).Type == RVItemType::Picture ? &body.Item(0) : nullptr;
    }

    TWorld world;
    TWorld* previousWorld = nullptr;
    TTown* t = nullptr;
    std::unique_ptr<TCartorix> map;
    testsupport::FakeGuideShell shell;
    std::unique_ptr<TfPrint> print;
    TfPrintSpravPreview* preview = nullptr;
    testsupport::MessageRecorder messages;
    int previews = 0;
};

TEST_F(PrintTest, HeaderWithAndWithoutPhoneCode) {
    EditionTitle = QStringLiteral("вельМОРА");
    // Even the kind Nothing builds the header, so the test needs neither cards nor a map picture.
    print->prePrintSprav(PrintKind::Nothing);
    ASSERT_EQ(print->RichViewEdit1.ItemCount(), 2);
    EXPECT_EQ(print->RichViewEdit1.Item(0).Text,
              QStringLiteral("Электронный справочник организаций и карта города вельМОРА Приморск [телефонный код: 4232] "
                             "за декабрь 2026"));
    EXPECT_EQ(print->RichViewEdit1.Item(0).StyleNo, 1);
    EXPECT_EQ(print->RichViewEdit1.Item(0).ParaNo, 1);
    EXPECT_EQ(print->RichViewEdit1.Item(1).Type, RVItemType::Break);
    EXPECT_EQ(print->RichViewEdit1.Item(1).BreakWidth, 2);
    // A code of spaces counts as no code, and the bracketed part is left out as a whole. The
    // second call replaces the header, so item 0 is the new text.
    t->Options->PhoneKode = QStringLiteral("  ");
    print->prePrintSprav(PrintKind::Nothing);
    EXPECT_EQ(print->RichViewEdit1.Item(0).Text,
              QStringLiteral("Электронный справочник организаций и карта города вельМОРА Приморск за декабрь 2026"));
}

TEST_F(PrintTest, ResultAndBodyByKind) {
    addCard(QStringLiteral("Закрытая"), false);
    // Nothing expanded.
    EXPECT_EQ(print->prePrintSprav(PrintKind::MapFragment), 1);
    ASSERT_NE(mapPicture(), nullptr);
    EXPECT_EQ(print->rvPrint.ItemCount(), 2) << "the map and an empty line";
    EXPECT_EQ(print->prePrintSprav(PrintKind::Directory), 0);
    EXPECT_EQ(print->rvPrint.ItemCount(), 0);
    EXPECT_EQ(print->prePrintSprav(PrintKind::MapAndDirectory), 0);
    EXPECT_EQ(print->rvPrint.ItemCount(), 2) << "the map alone";
    EXPECT_EQ(print->prePrintSprav(PrintKind::Nothing), 0);
    EXPECT_EQ(print->rvPrint.ItemCount(), 0);

    addCard(QStringLiteral("Первая"), true);
    addCard(QStringLiteral("Вторая"), true);
    EXPECT_EQ(print->CountOpenCards(), 2);
    // Three cards exist by now, but the closed one is neither counted nor printed. Each call
    // starts from an empty body, so nothing of an earlier kind is left over.
    EXPECT_EQ(print->prePrintSprav(PrintKind::Directory), 2);
    EXPECT_EQ(mapPicture(), nullptr);
    const RVTable* list = testsupport::TableTagged(print->rvPrint, 100);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->HRuleWidth, 1);
    EXPECT_EQ(list->CellVSpacing, 1);
    EXPECT_EQ(texts(print->rvPrint), (QStringList{"Первая", "Вторая"}));
    EXPECT_EQ(print->prePrintSprav(PrintKind::MapAndDirectory), 2);
    EXPECT_NE(mapPicture(), nullptr);
    EXPECT_EQ(print->prePrintSprav(PrintKind::MapFragment), 1);
    EXPECT_EQ(testsupport::TableTagged(print->rvPrint, 100), nullptr) << "a map fragment prints no cards";
}

TEST_F(PrintTest, MapPictureIs650WideInProportion) {
    print->prePrintSprav(PrintKind::MapFragment);
    const plat::RVItem* pic = mapPicture();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Width, 650);
    // The picture has more pixels than the 650 units it is shown at, to print sharply. A view 1000
    // wide gets zoom 130 and 1300 pixels, two for each unit.
    EXPECT_EQ(pic->Picture.width(), static_cast<int>(map->ViewWidth() * PrintMapZoom(map->ViewWidth()) / 100));
    EXPECT_NEAR(pic->Height, 650.0 * map->ViewHeight() / map->ViewWidth(), 2);
    print->WholeSheet = true;
    print->prePrintSprav(PrintKind::MapFragment);
    ASSERT_NE(mapPicture(), nullptr);
    // A whole sheet takes its height from the width alone, 650 * 1.41 = 916.5, whatever the shape
    // of the view. The tolerance of 2 allows for rounding to whole units.
    EXPECT_NEAR(mapPicture()->Height, 650 * 1.41, 2);

    // A zoomed-out region map still gives a picture, never a zero width.
    map->SetScale(0.25);
    // Makes sure the view is past the width where the zoom would drop under 1 %. Without that
    // lower limit the picture would have no pixels at all.
    ASSERT_GT(map->ViewWidth(), 130600);
    print->WholeSheet = false;
    EXPECT_EQ(print->prePrintSprav(PrintKind::MapFragment), 1);
    ASSERT_NE(mapPicture(), nullptr);
    EXPECT_GT(mapPicture()->Picture.width(), 0);
}

// Builds one card that takes every branch at once: logo, comment, marked memo, topics, a long site
// with a mail, and three addresses whose phones are laid out in different ways. The structure is
// checked from the outer list table inwards, and the flat list of texts fixes the order in
// between.
TEST_F(PrintTest, CardBody) {
    TMain& card = addCard(QStringLiteral("Порт"), true);
    card.Header = QStringLiteral("logo");
    card.Logo = QImage(40, 20, QImage::Format_RGB32);
    card.Logo.fill(Qt::blue);
    card.Memo = QStringLiteral("Грузы <b>любые</b>");
    card.TopicNames = {QStringLiteral("Порты"), QStringLiteral("Склады")};
    // 30 and 15 characters are 45 together, over the 41 that fit side by side.
    card.Www = QString(30, u'w');
    card.Mail = QString(15, u'm');
    card.UserComment = QStringLiteral("звонить утром");
    card.Addresses.push_back(address(QStringLiteral("Морская"), QStringLiteral("1"), 7,
                                     {{QStringLiteral("22-33-44"), QStringLiteral("т"), QString()},
                                      {QStringLiteral("22-33-45"), QStringLiteral("ф"), QString()}}));
    card.Addresses.push_back(address(QStringLiteral("Пустая"), QStringLiteral("2"), -1,
                                     {{QStringLiteral("5"), QStringLiteral("т"), QStringLiteral("склад")}}));
    card.Addresses.push_back(address(QStringLiteral("Тихая"), QStringLiteral("3"), 9));
    card.Addresses.back()->AdrPre = QStringLiteral("вход со двора");
    card.Addresses.back()->AdrPost = QStringLiteral("офис 4");
    ASSERT_EQ(print->prePrintSprav(PrintKind::Directory), 1);

    const RVTable* list = testsupport::TableTagged(print->rvPrint, 100);
    ASSERT_NE(list, nullptr);
    // One row of the list is one card: logo, title, comment table, then the body table.
    const RVData& row = list->Cells(0, 0);
    ASSERT_GE(row.ItemCount(), 4);
    EXPECT_EQ(row.Item(0).Type, RVItemType::Picture);
    EXPECT_EQ(row.Item(0).Tag, card.Id);
    EXPECT_EQ(row.Item(0).ParaNo, pBanner);
    EXPECT_EQ(row.Item(1).Text, QStringLiteral("Порт"));
    EXPECT_EQ(row.Item(1).StyleNo, sHeading);
    EXPECT_EQ(row.Item(2).Table->Tag, 1001) << "the comment before the body";
    EXPECT_EQ(row.Item(3).Table->Tag, 200);
    EXPECT_EQ(row.Item(3).Table->BorderWidth, 0) << "no frame unless the settings ask";
    EXPECT_EQ(row.Item(3).Table->RowCount(), 2);

    // Shows the order of the small parts as well: a phone's comment stands before its kind and
    // number, the AdrPre text is put in brackets after the address, and the AdrPost text follows a
    // dash.
    EXPECT_EQ(texts(print->rvPrint),
              (QStringList{"Порт", "Коментарий: ", "звонить утром", "Грузы ", "любые", "Порты", "  ", "Склады", "  ",
                           QString(30, u'w'), QString(15, u'm'), "Морская, 1", "т. ", "22-33-44 ", "ф. ", "22-33-45 ",
                           "Пустая, 2", "склад ", "т. ", "5 ", "Тихая, 3", " (вход со двора) ", " - офис 4"}));

    const RVTable* siteMail = testsupport::TableTagged(print->rvPrint, 400);
    ASSERT_NE(siteMail, nullptr);
    EXPECT_EQ(siteMail->Cells(0, 0).ColSpan(), 2) << "45 characters: one under the other";

    // The site table and the address table share tag 400, so the last argument asks for the second
    // one, counted from 0.
    const RVTable* adr = testsupport::TableTagged(print->rvPrint, 400, 1);
    ASSERT_NE(adr, nullptr);
    ASSERT_EQ(adr->ColCount(), 3);
    ASSERT_EQ(adr->RowCount(), 3);
    // The first column is a 2 % indent. A merged address row therefore asks for 98 % in the row
    // below, the whole rest of the table.
    EXPECT_EQ(adr->Cells(0, 0).BestWidth.Value, 2);
    // Short numbers stay in their own column.
    EXPECT_EQ(adr->Cells(0, 1).ColSpan(), 1);
    // The longest number here has 8 characters and the address 10, so the phones get their own
    // column at 27 %.
    EXPECT_EQ(adr->Cells(0, 2).BestWidth.Value, 27);
    EXPECT_EQ(adr->Cells(0, 1).Item(0).StyleNo, sAddr);
    EXPECT_EQ(adr->Cells(0, 1).Item(0).Tag, 7);
    // A commented phone goes under its address; an address without a map object is no link.
    EXPECT_EQ(adr->Cells(1, 1).ColSpan(), 2);
    EXPECT_EQ(adr->Cells(1, 1).BestWidth.Value, 98);
    // A map id of -1 changes the style as well as the tag, so the address does not look like a
    // link either.
    EXPECT_EQ(adr->Cells(1, 1).Item(0).StyleNo, sAddrNoJump);
    EXPECT_EQ(adr->Cells(1, 1).Item(0).Tag, -1);
    EXPECT_EQ(adr->Cells(1, 1).Item(1).ParaNo, pPhone);
    // No phones.
    EXPECT_EQ(adr->Cells(2, 1).ColSpan(), 2);

    // The setting is read when the body is built, so it shows only after another prePrintSprav.
    shell.CardFrame = true;
    print->prePrintSprav(PrintKind::Directory);
    EXPECT_EQ(testsupport::TableTagged(print->rvPrint, 200)->BorderWidth, 1);
}

TEST_F(PrintTest, SiteAndMailSideBySide) {
    TMain& card = addCard(QStringLiteral("Сайт"), true);
    card.Www = QString(20, u'w');
    card.Mail = QString(15, u'm');
    print->prePrintSprav(PrintKind::Directory);
    // A table here, hiding the fixture's town of the same name.
    const RVTable* t = testsupport::TableTagged(print->rvPrint, 400);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Cells(0, 0).ColSpan(), 1);
    EXPECT_EQ(t->Cells(0, 0).Item(0).Text, card.Www);
    EXPECT_EQ(t->Cells(0, 1).Item(0).Text, card.Mail);
    // 20 and 15 characters differ by 5, so 52 + 2.5 = 54.5, which rounds to the even 54. The
    // mail's cell has no width of its own and takes what is left.
    EXPECT_EQ(t->Cells(0, 0).BestWidth.Value, 54);
    EXPECT_FALSE(t->Cells(0, 1).BestWidth.IsSet());
}

// On every line that shows a site, its ink starts right of the card's frame with paper between them.
TEST_F(PrintTest, TheSiteStartsInsideTheCardFrame) {
    // The three cards cover the ways a site can stand: alone, beside its mail with 14 + 12 = 26
    // characters, and over it with 31 + 18 = 49.
    TMain& alone = addCard(QStringLiteral("Только сайт"), true);
    alone.Www = QStringLiteral("www.alone.example");
    TMain& beside = addCard(QStringLiteral("Сайт и почта рядом"), true);
    beside.Www = QStringLiteral("www.ap.example");
    beside.Mail = QStringLiteral("a@ap.example");
    TMain& under = addCard(QStringLiteral("Сайт над почтой"), true);
    under.Www = QStringLiteral("www.bereg-cafe-primorsk.example");
    under.Mail = QStringLiteral("info@bereg.example");
    // Sorts pixels by colour: a site's ink is clearly more blue than red or green, a frame is
    // nearly grey and darker than 200, and paper is above 235 in each channel. The shades between
    // 200 and 235, such as blurred edges, count as neither frame nor paper.
    const auto bluish = [](QRgb p) { return qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 30; };
    const auto frame = [](QRgb p) {
        return std::abs(qRed(p) - qGreen(p)) < 16 && std::abs(qGreen(p) - qBlue(p)) < 16 && qGray(p) < 200;
    };
    const auto paper = [](QRgb p) { return qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235; };
    for (const bool cardFrame : {false, true})
        for (const qreal zoom : {1.0, 2.0}) {
            shell.CardFrame = cardFrame;
            // Builds and lays out the pages again, since the frame setting is taken in while the
            // body is built.
            print->printSprav(PrintKind::Directory);
            const QImage page =
                print->RVPrint1.RenderPageImage(1, zoom).convertToFormat(QImage::Format_RGB32);
            int siteLines = 0;
            // Goes through the page one pixel row at a time: the first bluish pixel from the left
            // is the site, and rows without one are skipped.
            for (int y = 0; y < page.height(); ++y) {
                int x = 0;
                while (x < page.width() && !bluish(page.pixel(x, y)))
                    ++x;
                if (x == page.width()) continue;
                ++siteLines;
                // Walks back from the site to the nearest frame pixel. At least one paper pixel
                // must lie between them, so a site touching the frame fails even if only its
                // blurred edge does.
                int edge = x - 1;
                while (edge >= 0 && !frame(page.pixel(edge, y)))
                    --edge;
                ASSERT_GE(edge, 0) << "the frame left of the site, line " << y;
                bool gap = false;
                for (int g = edge + 1; g < x; ++g)
                    gap = gap || paper(page.pixel(g, y));
                EXPECT_TRUE(gap) << "frame " << cardFrame << " zoom " << zoom << " line " << y << ": site at "
                                 << x << ", frame at " << edge;
            }
            // Guards against a page where nothing bluish was found and the loop checked nothing:
            // three sites should give at least four pixel rows each.
            EXPECT_GT(siteLines, 3 * 4) << "three sites shown";
        }
}

// Over 41 characters together, the site stands over the e-mail in one merged
// cell; up to 41, beside it.
TEST_F(PrintTest, SiteAndMailOneUnderTheOtherPast41Characters) {
    // The rows stand on both sides of the limit, with either text the longer: 27 + 15 and 21 + 21
    // make 42 and merge, 26 + 15 and 15 + 26 make 41 and do not.
    const struct {
        int site, mail;
        bool merged;
    } rows[] = {{27, 15, true}, {21, 21, true}, {26, 15, false}, {15, 26, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.site << "+" << r.mail);
        TMain& card = addCard(QStringLiteral("Сайт"), true);
        card.Www = QString(r.site, u'w');
        card.Mail = QString(r.mail, u'm');
        print->prePrintSprav(PrintKind::Directory);
        const RVTable* table = testsupport::TableTagged(print->rvPrint, 400);
        ASSERT_NE(table, nullptr);
        const auto& first = table->Cells(0, 0);
        EXPECT_EQ(first.ColSpan(), r.merged ? 2 : 1);
        ASSERT_EQ(first.ItemCount(), r.merged ? 2 : 1);
        EXPECT_EQ(first.Item(0).Text, card.Www);
        EXPECT_EQ((r.merged ? first.Item(1) : table->Cells(0, 1).Item(0)).Text, card.Mail);
        if (r.merged) {
            // The mail must open its own paragraph, or in the merged cell it would run on behind
            // the site.
            EXPECT_TRUE(first.Item(1).StartsParagraph());
        }
        // Leaves the next row with a single card, so the first table tagged 400 belongs to it. The
        // card reference is not used after this.
        t->Base->Mains.clear();
    }
}

TEST_F(PrintTest, QuestionWhenNothingIsExpanded) {
    // Kind 1 needs no card.
    print->printSprav(PrintKind::MapFragment);
    // The recorder keeps adding to its list, so the counts below include the earlier questions.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(preview->scbPrintMap->isChecked());
    EXPECT_FALSE(preview->sCheckBox2->isChecked());
    EXPECT_TRUE(preview->scbAllList->isEnabled());

    // No cards at all: Yes expands nothing, and the question is not asked again.
    print->printSprav(PrintKind::Directory);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.shown[0].buttons, plat::MsgButtons::YesNo);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Не открыто ни одной карточки. ")));
    // Yes was answered, the recorder's reply when no answer is queued, and the cards were
    // expanded; still none is open, so printSprav stops without a second question or a preview.
    EXPECT_EQ(shell.ExpandAllCalls, 1);
    EXPECT_EQ(previews, 1);

    // No: nothing printed, nothing expanded.
    addCard(QStringLiteral("Одна"), false);
    // Queues one answer only, so the question after this one gets Yes again.
    messages.answers = {plat::MsgResult::No};
    print->printSprav(PrintKind::MapAndDirectory);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(shell.ExpandAllCalls, 1);
    EXPECT_EQ(previews, 1);

    // Yes: expanded, then shown once with the boxes of the kind.
    print->printSprav(PrintKind::Directory);
    EXPECT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(shell.ExpandAllCalls, 2);
    EXPECT_EQ(previews, 2);
    EXPECT_FALSE(preview->scbPrintMap->isChecked());
    EXPECT_TRUE(preview->sCheckBox2->isChecked());
    // The whole-sheet box concerns the map picture, so it can be used only while the map is
    // printed.
    EXPECT_FALSE(preview->scbAllList->isEnabled());
    EXPECT_TRUE(preview->BoxesArmed);
    EXPECT_EQ(preview->sePageInfo->text(), QStringLiteral("Страница 1 из 1"));
}

TEST_F(PrintTest, PreviewBoxesRebuildTheDocument) {
    addCard(QStringLiteral("Открытая"), true);
    print->printSprav(PrintKind::MapAndDirectory);
    ASSERT_EQ(previews, 1);
    ASSERT_NE(mapPicture(), nullptr);
    // Both off: the header alone.
    preview->scbPrintMap->click();
    EXPECT_FALSE(preview->scbAllList->isEnabled());
    EXPECT_EQ(mapPicture(), nullptr);
    EXPECT_EQ(texts(print->rvPrint), QStringList{"Открытая"});
    preview->sCheckBox2->click();
    // The header is kept apart from the body, so an empty body still makes one page.
    EXPECT_EQ(print->rvPrint.ItemCount(), 0);
    EXPECT_EQ(preview->PageCount(), 1);
    // Map back on, then the whole sheet.
    preview->scbPrintMap->click();
    EXPECT_TRUE(preview->scbAllList->isEnabled());
    ASSERT_NE(mapPicture(), nullptr);
    // Kept as a number, not a pointer, because the next click rebuilds the body.
    const int viewHeight = mapPicture()->Height;
    preview->scbAllList->click();
    ASSERT_NE(mapPicture(), nullptr);
    EXPECT_NEAR(mapPicture()->Height, 650 * 1.41, 2);
    EXPECT_NE(mapPicture()->Height, viewHeight);

    // The directory without expanded cards asks; No keeps the previous document.
    t->Base->Mains[0]->Expanded = false;
    messages.answers = {plat::MsgResult::No};
    // At this point only the map box is on. Switching it off leaves the kind Nothing, which asks
    // no question; the directory box then asks, which is why exactly one message is expected.
    preview->scbPrintMap->click();
    preview->sCheckBox2->click();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(print->rvPrint.ItemCount(), 0) << "the header-only document stays";
    // Unarmed boxes change nothing.
    preview->BoxesArmed = false;
    preview->scbPrintMap->click();
    EXPECT_EQ(mapPicture(), nullptr);
}

TEST_F(PrintTest, PagesFooterAndPdf) {
    for (int i = 0; i < 60; ++i) {
        TMain& card = addCard(QStringLiteral("Организация %1").arg(i), true);
        card.Addresses.push_back(address(QStringLiteral("Улица"), QString::number(i), i,
                                         {{QStringLiteral("11-22-33"), QStringLiteral("т"), QString()}}));
        card.TopicNames = {QStringLiteral("Рубрика")};
    }
    print->printSprav(PrintKind::MapAndDirectory);
    const int pages = preview->PageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(TfPrint::FooterText(2, 5), QStringLiteral("- Страница 2 из 5 -"));

    // Pages and the wheel.
    EXPECT_EQ(preview->sePageInfo->text(), QStringLiteral("Страница 1 из %1").arg(pages));
    preview->sBitBtn1->click();
    EXPECT_EQ(preview->CurrentPage(), 2);
    preview->sBitBtn3->click();
    EXPECT_EQ(preview->CurrentPage(), pages);
    // A step forward from the last page stays there, and the steps back below end on page 1.
    preview->sBitBtn1->click();
    EXPECT_EQ(preview->CurrentPage(), pages) << "no page after the last";
    preview->sBitBtn4->click();
    preview->sBitBtn2->click();
    EXPECT_EQ(preview->CurrentPage(), 1);
    // An angle of -120 is one notch of the wheel towards the user. It is sent to the viewport
    // because that is where a scroll area gets its wheel events.
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(preview->RVPrintPreview1->viewport(), &down);
    EXPECT_EQ(preview->sePageInfo->text(), QStringLiteral("Страница 2 из %1").arg(pages));

    // Zoom: 50 % halves the page picture.
    const QSize full = preview->PreviewPage->size();
    preview->scbMashtab->setCurrentIndex(3);
    EXPECT_EQ(preview->ZoomPercent(), 50);
    // 46 pixels of the page widget do not grow with the zoom, so they are taken off on both sides:
    // a widget 846 wide holds a page of 800 and becomes 400 + 46 = 446.
    EXPECT_NEAR(preview->PreviewPage->size().width() - 46, (full.width() - 46) / 2, 1);

    // The footer sits in the bottom margin, centred.
    const QImage page = print->RVPrint1.RenderPageImage(2, 1.0);
    const QRectF area(print->RVPrint1.PrintAreaOrigin(), print->RVPrint1.PrintAreaSize());
    // The bounds start crossed over, left at the far right and right at 0, so the first dark pixel
    // sets both. The scan covers the 20 pixel rows under the print area, where the body cannot
    // reach.
    int inked = 0, left = page.width(), right = 0;
    for (int y = qRound(area.bottom()); y < qRound(area.bottom()) + 20; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(inked, 20);
    // The middle of the inked span is compared with that of the print area. A few pixels are
    // allowed, because the first and last characters do not fill their boxes.
    EXPECT_NEAR((left + right) / 2.0, area.center().x(), 6);

    // Printing: the dialog gets the page range, the PDF has the preview's pages.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("print.pdf");
    answerPrintTo(messages, pdf);
    preview->sbPrintClick();
    ASSERT_EQ(messages.prints.size(), 1u);
    EXPECT_EQ(messages.prints[0].minPage, 1);
    EXPECT_EQ(messages.prints[0].maxPage, pages);
    EXPECT_EQ(pdfPageCount(pdf), pages);
    // A finished print closes the preview as accepted; a stopped one must not.
    EXPECT_EQ(preview->result(), QDialog::Accepted);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext is missing";
    QProcess p;
    // Reads page 2 alone and writes it to standard output, so a header found there was repeated
    // and not just printed on page 1.
    p.start(pdftotext, {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"), pdf,
                        QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("- Страница 2 из %1 -").arg(pages))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Электронный справочник организаций"))) << "the header on every page";

    // A page range prints only those pages.
    const QString part = dir.filePath("part.pdf");
    messages.PrintAnswer = [&](QPrinter& printer, const plat::PrintRequest&) {
        // The .pdf ending is enough for QPrinter to choose the PDF format. The range counts only
        // together with PageRange, and 2 to 3 includes both ends, so two pages come out.
        printer.setOutputFileName(part);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    };
    preview->sbPrintClick();
    EXPECT_EQ(pdfPageCount(part), 2);
}

} // namespace

// The texts of the recorded progress steps; every one shown in a progress window under a busy cursor.
QStringList progressTexts(const testsupport::MessageRecorder& messages) {
    QStringList out;
    for (const auto& p : messages.steps) {
        EXPECT_TRUE(p.shownInWindow) << p.step.text.toStdString();
        EXPECT_TRUE(p.busyCursor) << p.step.text.toStdString();
        EXPECT_EQ(p.step.caption, QStringLiteral("Печать справочника"));
        out << p.step.text;
    }
    return out;
}

// Tells whether long work left something behind. Top-level widgets include hidden ones, so a
// progress window that was hidden but not destroyed is found too, as is a busy cursor that was set
// and not taken back.
bool progressWindowLeft() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w) != nullptr) return true;
    return QApplication::overrideCursor() != nullptr;
}

TEST_F(PrintTest, LongWorkShowsItsProgressAndStops) {
    for (int i = 0; i < 60; ++i) {
        TMain& card = addCard(QStringLiteral("Организация %1").arg(i), true);
        card.Addresses.push_back(address(QStringLiteral("Улица"), QString::number(i), i));
    }
    // Preparing: the cards in steps, then the pages.
    print->printSprav(PrintKind::Directory);
    ASSERT_EQ(previews, 1);
    // Cards are reported every 25 and once more at the end, so 60 cards give the steps 0, 25, 50
    // and 60, followed by one for the page layout.
    EXPECT_EQ(progressTexts(messages),
              QStringList({"Подготовка карточек: 0 из 60", "Подготовка карточек: 25 из 60",
                           "Подготовка карточек: 50 из 60", "Подготовка карточек: 60 из 60",
                           "Разметка страниц..."}));
    EXPECT_FALSE(progressWindowLeft());
    const int pages = preview->PageCount();
    ASSERT_GE(pages, 2);

    // Printing: one step a page.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("print.pdf");
    answerPrintTo(messages, pdf);
    messages.steps.clear();
    preview->sbPrintClick();
    // Printing lays the pages out again for the chosen printer, so that step comes before the
    // first page.
    QStringList printing{"Разметка страниц..."};
    for (int page = 1; page <= pages; ++page)
        printing << QStringLiteral("Печать страницы %1 из %2").arg(page).arg(pages);
    EXPECT_EQ(progressTexts(messages), printing);
    EXPECT_EQ(pdfPageCount(pdf), pages);
    EXPECT_FALSE(progressWindowLeft());

    // Stopped at the second page: no whole print, the preview stays open for another try.
    preview->setResult(QDialog::Rejected);
    const QString stoppedPdf = dir.filePath("stopped.pdf");
    answerPrintTo(messages, stoppedPdf);
    messages.steps.clear();
    // Steps count from the clear above: the layout is 1, page one is 2 and page two is 3.
    messages.StopAtStep = 3;
    preview->sbPrintClick();
    EXPECT_EQ(messages.steps.size(), 3u);
    // Also holds when no file was left, as that counts as -1.
    EXPECT_LT(pdfPageCount(stoppedPdf), pages);
    EXPECT_NE(preview->result(), QDialog::Accepted);
    EXPECT_EQ(preview->PageCount(), pages);
    EXPECT_FALSE(progressWindowLeft());

    // Stopped while the preview rebuilds its document: the preview closes without printing.
    messages.steps.clear();
    // The rebuild reports cards 0 and then 25, and the stop comes at the second. The result is set
    // to Accepted first, so that Rejected can only come from the stop.
    messages.StopAtStep = 2;
    preview->setResult(QDialog::Accepted);
    preview->scbPrintMap->click();
    EXPECT_EQ(messages.steps.size(), 2u);
    EXPECT_EQ(preview->result(), QDialog::Rejected);
    EXPECT_FALSE(progressWindowLeft());

    // Stopped while the first document is made: no preview.
    messages.steps.clear();
    messages.StopAtStep = 1;
    print->printSprav(PrintKind::Directory);
    // Still the one preview from the start of the test: a stop at the first step means the
    // document was never finished.
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(progressWindowLeft());
}

TEST(PrintDormant, ColourAsSixHexDigitsRedFirst) {
    // TColor keeps red in its lowest byte, so the bytes change places: 0x123456 has red 56, green
    // 34 and blue 12 and reads 563412. Each byte takes two digits, which is why 0 gives six zeros.
    const struct {
        plat::TColor colour;
        const char* text;
    } rows[] = {{0x0000FF, "FF0000"}, {0x00FF00, "00FF00"}, {0xFF0000, "0000FF"}, {0x123456, "563412"}, {0, "000000"}};
    for (const auto& r : rows) EXPECT_EQ(TfPrint::GetColorStr(r.colour), QString::fromLatin1(r.text)) << r.text;
}

TEST_F(PrintTest, UnboundRadioGroupRebuildsByItem) {
    addCard(QStringLiteral("Открытая"), true);
    // Items 0 map, 1 directory, 2 both; an item outside changes nothing.
    preview->srgPrintSetClick(0);
    ASSERT_NE(mapPicture(), nullptr);
    EXPECT_EQ(print->rvPrint.ItemCount(), 2) << "the picture and its empty line";
    preview->srgPrintSetClick(1);
    EXPECT_EQ(mapPicture(), nullptr);
    EXPECT_EQ(texts(print->rvPrint), QStringList{"Открытая"});
    preview->srgPrintSetClick(2);
    ASSERT_NE(mapPicture(), nullptr);
    EXPECT_EQ(texts(print->rvPrint), (QStringList{"", "Открытая"})) << "the empty line under the map";
    // Run after item 2, so a map still in the body shows that the unknown item left the document
    // alone.
    preview->srgPrintSetClick(3);
    ASSERT_NE(mapPicture(), nullptr);
    // The directory with nothing expanded asks as the boxes do.
    t->Base->Mains[0]->Expanded = false;
    messages.answers = {plat::MsgResult::No};
    preview->srgPrintSetClick(1);
    EXPECT_EQ(messages.shown.size(), 1u);
    ASSERT_NE(mapPicture(), nullptr) << "No keeps the previous document";

    // The escape markup in the print window's own sheet.
    plat::RVData target;
    // The C++ literal holds a single backslash: the text a, the mark \b, then the text b. The mark
    // switches bold on for what follows and leaves no item itself, so two items remain and only
    // the second is bold.
    print->ParseString(QStringLiteral("a\\bb"), target);
    ASSERT_EQ(target.ItemCount(), 2);
    EXPECT_TRUE(print->RVStyle1.TextStyle(target.Item(1).StyleNo).Bold);
    EXPECT_FALSE(print->RVStyle1.TextStyle(target.Item(0).StyleNo).Bold);
}

// Both windows, each page of those with pages, show their captions whole at the desktop's font.
TEST(PrintWindows, EveryCaptionIsShownWhole) {
    testsupport::FakeGuideShell shell;
    const QStringList sheets = testsupport::ShippedSkinSheets();
    EXPECT_EQ(sheets.size(), 3) << "the built-in look and the two packed skins";
    testsupport::ExpectDialogCaptionsWhole("print", [&] { return std::make_shared<TfPrint>(shell); }, sheets);
    // The preview lives as long as its print window.
    testsupport::ExpectDialogCaptionsWhole(
        "print preview",
        [&] {
            const auto print = std::make_shared<TfPrint>(shell);
            // The pointer leads to the preview but shares ownership of the print window, so the
            // window lives as long as the caller holds its preview.
            return std::shared_ptr<QDialog>(print, &print->Preview());
        },
        sheets);
}
