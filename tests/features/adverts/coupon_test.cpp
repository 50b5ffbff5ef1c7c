/*
 * Checks the discount coupon from its document to its window. The first tests build the document
 * straight into an RVData and read back its tables, texts and widths, or print it to a PDF. The
 * later ones let a DiscountCoupon register its link on a fake shell, then open its window through
 * a routed card link or ShowCoupon; the last of them examines pixels of the window and of a
 * rendered page. Print requests are answered by the recorder's PrintAnswer, and the window exists
 * only once RegisterCouponLinks has run.
 */
#include "features/adverts/coupon_document.h"

#include "features/adverts/coupon_window.h"
#include "features/cards/card_list.h"
#include "features/cards/rv_styles.h"
#include "platform/richview_print.h"
#include "platform/richview_view.h"
#include "tests/support/fake_guide_shell.h"
#include "tests/support/recorders.h"
#include "tests/support/rich_tables.h"
#include "towndata/globals.h"
#include <QCoreApplication>
#include <QPrinter>

#include <QToolButton>

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

using plat::RVData;
using plat::RVItemType;
using plat::RVTable;
using namespace rvs;

namespace {

// A mapId of -1 means the address is not on the map, so the document gives it the style without a
// jump.
std::shared_ptr<TAdr> address(const QString& street, const QString& number, int32_t mapId,
                              std::vector<TPhone> phones) {
    auto adr = std::make_shared<TAdr>();
    adr->Street = street;
    adr->Number = number;
    adr->MapId = mapId;
    adr->Phones = std::move(phones);
    return adr;
}

TPhone phone(const QString& number, const QString& comment = {}) {
    return {number, QStringLiteral("т"), comment};
}

// Each test gets a fresh sheet, document and card, since GoogleTest makes a new fixture object per
// test; a test completes the card before it calls build().
class CouponTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitRVStyle1(sheet);
        card.Id = 42;
        card.Title = QStringLiteral("Кафе «Берег»");
        card.Discount = TDiscont{1, 42, QStringLiteral("10%"), QStringLiteral("на всё меню")};
    }

    // Valid only after build(), which puts the frame table at item 0. The reference points into
    // root, so it must not be kept across another build.
    const plat::RVTableCell& middle() const { return root.Item(0).Table->Cells(1, 1); }
    void build() { BuildCouponDocument(root, sheet, card, QStringLiteral("вельМОРА"), QStringLiteral("www.town.example")); }

    plat::RVStyle sheet;
    RVData root;
    TMain card;
    testsupport::MessageRecorder messages;
};

TEST_F(CouponTest, FrameAndContent) {
    card.Header = QStringLiteral("logo");
    card.Logo = QImage(30, 20, QImage::Format_RGB32);
    card.Memo = QStringLiteral("Домашняя кухня");
    card.Www = QStringLiteral("www.bereg.example");
    build();
    ASSERT_EQ(root.ItemCount(), 1);
    const RVTable& frame = *root.Item(0).Table;
    EXPECT_EQ(frame.CellHSpacing, 0);
    EXPECT_EQ(frame.CellPadding, 0);
    // Rows 0 and 2 are one cell across the three columns; row 1 keeps side cells of 19 around a
    // middle of 283, which adds up to 321.
    EXPECT_EQ(frame.Cells(0, 0).ColSpan(), 3);
    EXPECT_EQ(frame.Cells(0, 0).BestHeight, 12);
    EXPECT_EQ(frame.Cells(2, 0).ColSpan(), 3);
    EXPECT_EQ(frame.Cells(2, 0).BestHeight, 39);
    EXPECT_EQ(frame.Cells(1, 0).BestWidth.Value, 19);
    EXPECT_EQ(frame.Cells(1, 2).BestWidth.Value, 19);
    EXPECT_EQ(frame.Cells(1, 1).BestWidth.Value, 283);
    for (auto [r, c] : {std::pair{0, 0}, {1, 0}, {1, 2}, {2, 0}})
        EXPECT_FALSE(frame.Cells(r, c).BackgroundImage.isNull()) << r << c;

    const plat::RVTableCell& m = middle();
    QStringList texts;
    for (const plat::RVItem& item : m.Items())
        if (item.Type == RVItemType::Text) texts << item.Text;
    EXPECT_EQ(texts, (QStringList{"Купон на скидку!", "10%", "на всё меню", "Кафе «Берег»",
                                  "Экономь вместе с вельМОРА! www.town.example"}));
    EXPECT_EQ(m.Item(3).Type, RVItemType::Picture);
    EXPECT_EQ(m.Item(3).Tag, 42);
    EXPECT_EQ(m.Item(3).ParaNo, pBanner);
    EXPECT_EQ(m.Item(m.ItemCount() - 2).Type, RVItemType::Break);
    EXPECT_EQ(m.Item(m.ItemCount() - 1).ParaNo, pCenter);

    const RVTable* body = testsupport::TableTagged(root, 200);
    ASSERT_NE(body, nullptr);
    const RVData& cell = body->Cells(0, 0);
    EXPECT_EQ(cell.Item(0).Text, QStringLiteral("Домашняя кухня"));
    EXPECT_EQ(cell.Item(cell.ItemCount() - 1).StyleNo, sSpacer);
    // The website link takes the first table tagged 400 here, and addresses would add another. The
    // 1 in the last check asks for that second table.
    const RVTable* links = testsupport::TableTagged(root, 400);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->Cells(0, 0).ColSpan(), 2);
    EXPECT_EQ(testsupport::TableTagged(root, 400, 1), nullptr) << "no address table without addresses";
}

TEST_F(CouponTest, PhonePlacement) {
    // Six addresses, one for each case of placing a phone. A short pair shares a row; a pair
    // longer than 37 together, a commented phone or no phone at all gives the address the merged
    // cell. The fourth is as long as the third but has no map, so its address counts as 0 and the
    // row stays split.
    card.Addresses = {
        address(QStringLiteral("Морская"), QStringLiteral("1"), 7, {phone("22-33-44")}),          // 9 + 8 <= 37
        address(QStringLiteral("Морская"), QStringLiteral("2"), 7, {phone("8-800-555-35-35")}),   // 15 + 9 <= 37: 45 %
        address(QString(30, u'у'), QStringLiteral("3"), 7, {phone("22-33-44")}),                  // 33 + 8 > 37
        address(QString(30, u'у'), QStringLiteral("4"), -1, {phone("22-33-44")}),                 // no map: A = 0
        address(QStringLiteral("Тихая"), QStringLiteral("5"), 9, {phone("5", "склад")}),          // a comment
        address(QStringLiteral("Пустая"), QString(), 3, {}),                                      // none
    };
    build();
    const RVTable* t = testsupport::TableTagged(root, 400);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->RowCount(), 6);
    // Listed in the order of card.Addresses, so a new address needs its row here at the same
    // place. The merged width of 98 and the 2 of the first column make 100 percent.
    const struct {
        bool merged;
        int width;
    } rows[] = {{false, 27}, {false, 45}, {true, 98}, {false, 27}, {true, 98}, {true, 98}};
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t->Cells(r, 1).ColSpan() == 2, rows[r].merged);
        EXPECT_EQ((rows[r].merged ? t->Cells(r, 1) : t->Cells(r, 2)).BestWidth.Value, rows[r].width);
    }
    EXPECT_EQ(t->Cells(0, 0).BestWidth.Value, 2);
    EXPECT_FALSE(t->Cells(5, 0).BestWidth.IsSet()) << "2 % only with phones";
    EXPECT_EQ(t->Cells(5, 1).Item(0).Text, QStringLiteral("Пустая")) << "no comma without a number";
    EXPECT_EQ(t->Cells(3, 1).Item(0).StyleNo, sAddrNoJump);
    // The commented phone: comment, icon, number in one paragraph under the address.
    const RVData& under = t->Cells(4, 1);
    ASSERT_EQ(under.ItemCount(), 4);
    EXPECT_EQ(under.Item(1).Text, QStringLiteral("склад "));
    EXPECT_EQ(under.Item(1).ParaNo, pPhone);
    EXPECT_EQ(under.Item(2).Type, RVItemType::Bullet);
    EXPECT_EQ(under.Item(2).ImageIndex, iPhone);
    EXPECT_EQ(under.Item(3).Text, QStringLiteral("5 "));
    // A ParaNo of -1 continues the paragraph that the comment opened with pPhone; a paragraph of
    // its own would put the number on another line.
    EXPECT_EQ(under.Item(3).ParaNo, -1);
}

TEST_F(CouponTest, PrintsAfterFormatting) {
    build();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("coupon.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QPrinter::PrintRange range = QPrinter::AllPages;
    // The handler reads range by reference, so assigning range later changes the answer without
    // installing a new handler. Returning true means the request was accepted.
    messages.PrintAnswer = [&](QPrinter& p, const plat::PrintRequest&) {
        p.setPrintRange(range);
        return true;
    };
    ASSERT_TRUE(PrintCoupon(root, sheet, printer, nullptr));
    ASSERT_EQ(messages.prints.size(), 1u);
    EXPECT_EQ(messages.prints[0].maxPage, 1) << "the page count of the formatted coupon";
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF names its page tree /Pages and each page /Page; the [^s] leaves the tree out of the
    // count. Latin-1 turns each byte into one character, so binary parts of the file do no harm.
    EXPECT_EQ(QString::fromLatin1(f.readAll()).count(QRegularExpression(R"(/Type\s*/Page[^s])")), 1);

    range = QPrinter::Selection;
    EXPECT_FALSE(PrintCoupon(root, sheet, printer, nullptr)) << "a selection prints nothing";
    messages.PrintAnswer = nullptr; // cancelled
    EXPECT_FALSE(PrintCoupon(root, sheet, printer, nullptr));
    RVData empty;
    EXPECT_FALSE(PrintCoupon(empty, sheet, printer, nullptr));
}

TEST_F(CouponTest, CardLinkShowsTheCouponAndItsButtonPrints) {
    EditionTitle = QStringLiteral("вельМОРА");
    testsupport::FakeGuideShell shell;
    InitRVStyle1(shell.Styles);
    DiscountCoupon coupon(shell);
    // RegisterCouponLinks makes the window, so the reference and the widget pointers below can be
    // taken only after it.
    ASSERT_EQ(coupon.window(), nullptr);
    coupon.RegisterCouponLinks();
    ASSERT_NE(coupon.window(), nullptr);
    TfDiscont& window = *coupon.window();
    plat::RichView* view = window.RichView1;
    QToolButton* print = window.sSpeedButton1;
    TTown town(1, QStringLiteral("Город"), QString(), 2026, 12);
    town.Base = std::make_unique<TBase>();
    town.Options = std::make_unique<TOptions>();
    town.Options->Www = QStringLiteral("www.town.example");
    // Card 41 is in the town but has no discount, and id 7 used below belongs to no card: two ways
    // for a click to find nothing to show.
    auto plain = std::make_shared<TMain>();
    plain->Id = 41;
    plain->Title = QStringLiteral("Без скидки");
    town.Base->Mains = {plain, std::make_shared<TMain>(card)};

    // The link's tag is the card's id.
    const auto click = [&](int32_t cardId) {
        return shell.CardLinks.route(CardLink{town, nullptr, nullptr, -1, sDiscont, cardId, QString()});
    };
    // route() returns true because a handler took the link, even though no coupon came of it;
    // false means that no handler is bound.
    ASSERT_TRUE(click(41));
    ASSERT_TRUE(click(7));
    EXPECT_EQ(view->Data().ItemCount(), 0) << "no coupon without a discount or a card";
    ASSERT_TRUE(click(42));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Скидки с вельМОРА"));
    ASSERT_EQ(view->Data().ItemCount(), 1);
    EXPECT_FALSE(view->JumpsEnabled);
    EXPECT_TRUE(window.isVisible());

    QTemporaryDir dir;
    const QString pdf = dir.filePath("coupon.pdf");
    messages.PrintAnswer = [&](QPrinter& p, const plat::PrintRequest&) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    print->click();
    ASSERT_EQ(messages.prints.size(), 1u);
    EXPECT_EQ(messages.prints[0].parent, &window) << "over the coupon window";
    EXPECT_TRUE(QFile::exists(pdf));
}

// The coupon stays over the main window when either is clicked: a tool window the main window carries.
TEST_F(CouponTest, TheCouponIsAToolWindowOverTheMainWindow) {
    testsupport::FakeGuideShell shell;
    InitRVStyle1(shell.Styles);
    auto main = std::make_unique<QWidget>();
    // Set before the coupon is made and registered, because the window takes its parent from the
    // shell.
    shell.Window = main.get();
    main->show();
    auto coupon = std::make_unique<DiscountCoupon>(shell);
    coupon->RegisterCouponLinks();
    TTown town(1, QStringLiteral("Город"), QString(), 2026, 12);
    town.Base = std::make_unique<TBase>();
    town.Options = std::make_unique<TOptions>();
    town.Base->Mains = {std::make_shared<TMain>(card)};
    coupon->ShowCoupon(town, 0);
    // A QPointer turns null when the widget is destroyed, which is how the test sees that the
    // parent deleted it.
    QPointer<TfDiscont> window = coupon->window();
    ASSERT_FALSE(window.isNull());
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_EQ(window->parentWidget(), main.get());
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), main->windowHandle());
    // The main window going first takes the coupon window with it; the coupon then has none to free.
    main.reset();
    EXPECT_TRUE(window.isNull());
    // The shell still holds the address of the destroyed main window, so it is cleared before the
    // coupon's destructor runs.
    shell.Window = nullptr;
    coupon.reset();
}

// A coupon that is gone leaves no card-list link calling into it.
TEST_F(CouponTest, GoneCouponUnbindsTheCardLink) {
    testsupport::FakeGuideShell shell;
    TTown town(1, QStringLiteral("Город"), QString(), 2026, 12);
    town.Base = std::make_unique<TBase>();
    town.Base->Mains = {std::make_shared<TMain>(card)};
    {
        // The inner scope ends the coupon while the shell lives on. The destructor has to take the
        // binding out, or the next click would call a dead object.
        DiscountCoupon coupon(shell);
        coupon.RegisterCouponLinks();
        ASSERT_EQ(shell.CardLinks.handlerOf(sDiscont), &coupon);
    }
    EXPECT_EQ(shell.CardLinks.handlerOf(sDiscont), nullptr);
    EXPECT_FALSE(shell.CardLinks.route(CardLink{town, nullptr, nullptr, -1, sDiscont, card.Id, QString()}));
}

// What the coupon shows, on screen and on paper: the rule above its footer stays between its dashed
// edges, and each address bullet keeps clear of its address's underline.
TEST_F(CouponTest, RuleAndBulletsStayInTheirPlaces) {
    card.Www = QStringLiteral("www.bereg.example");
    card.Memo = QStringLiteral("Домашняя кухня");
    card.Addresses.push_back(
        address(QStringLiteral("Набережная"), QStringLiteral("5"), 3, {phone("11-22-33")}));
    card.Addresses.push_back(address(QStringLiteral("Ленина"), QStringLiteral("7"), 4, {}));
    EditionTitle = QStringLiteral("вельМОРА");
    testsupport::FakeGuideShell shell;
    InitRVStyle1(shell.Styles);
    DiscountCoupon coupon(shell);
    coupon.RegisterCouponLinks();
    TTown town(1, QStringLiteral("Город"), QString(), 2026, 12);
    town.Base = std::make_unique<TBase>();
    town.Options = std::make_unique<TOptions>();
    town.Options->Www = QStringLiteral("www.town.example");
    town.Base->Mains = {std::make_shared<TMain>(card)};
    coupon.ShowCoupon(town, 0);
    TfDiscont& window = *coupon.window();
    ASSERT_TRUE(window.isVisible());
    const QImage screen =
        window.RichView1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The page comes from the same data and style as the window. FormatPages has to run before
    // RenderPageImage, which draws the pages it laid out.
    plat::RVPrint print;
    print.AssignSource(window.RichView1->Data(), *window.RichView1->Style);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("coupon.pdf"));
    ASSERT_EQ(print.FormatPages(printer), 1);

    const auto ground = [](QRgb p) { return p == QColor(255, 244, 214).rgb(); }; // the frame's warm ground
    const auto grey = [](QRgb p) {
        return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 90 && qRed(p) < 200;
    };
    const auto red = [](QRgb p) { return qRed(p) > 100 && qGreen(p) < 90 && qBlue(p) < 90; };
    const auto white = [](QRgb p) { return qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235; };
    for (const auto& [name, image] :
         {std::pair{"screen", screen}, std::pair{"paper", print.RenderPageImage(1, 2.0)}}) {
        const QImage shown = image.convertToFormat(QImage::Format_RGB32);
        // The starting values are crossed on purpose: an image without the ground colour keeps
        // left at the width and right at -1, and the ASSERT_LT below stops the test.
        int left = shown.width(), right = -1;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (ground(shown.pixel(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_LT(left, right) << name;
        int ruleRows = 0, underlines = 0;
        for (int y = 0; y < shown.height(); ++y) {
            // Only a span over 100 pixels is taken for the rule: grey from 40 to 240 gives 200 and
            // counts, while a row without grey gives -1 - (-1) = 0 and does not.
            int greyFrom = -1, greyTo = -1;
            for (int x = 0; x < shown.width(); ++x)
                if (grey(shown.pixel(x, y))) {
                    if (greyFrom < 0) greyFrom = x;
                    greyTo = x;
                }
            if (greyTo - greyFrom > 100) {
                ++ruleRows;
                EXPECT_GT(greyFrom, left) << name << ": the rule starts inside the coupon, row " << y;
                EXPECT_LT(greyTo, right) << name << ": the rule ends inside the coupon, row " << y;
            }
            // An underline: a long red run; left of it, paper before the bullet.
            for (int x = 0; x < shown.width(); ++x) {
                // One past the red run that starts at x, or x itself when that pixel is not red. A
                // run of more than 40 pixels is taken for an underline, as letter strokes are
                // shorter.
                int end = x;
                while (end < shown.width() && red(shown.pixel(end, y)))
                    ++end;
                if (end - x > 40) {
                    ++underlines;
                    // Counts the white pixels directly left of the underline and stops at the
                    // first other colour, such as the bullet's.
                    int gap = 0;
                    for (int g = x - 1; g >= 0 && white(shown.pixel(g, y)); --g)
                        ++gap;
                    EXPECT_GE(gap, 2) << name << ": the underline on row " << y << " starts at " << x;
                }
                // Jumps past the run, so that one underline is not measured again from its later
                // pixels; the loop's own step then skips the pixel already known not to be red.
                x = end;
            }
        }
        // Without these lower bounds, an image in which no rule or underline was found would pass,
        // since the checks above run only on a match.
        EXPECT_GT(ruleRows, 0) << name;
        EXPECT_GE(underlines, 2) << name << ": two addresses, each a link";
    }
}

} // namespace
