/*
 * Fills a style sheet and draws the card icons, both addressed by the fixed numbers of the header.
 * A style's number is its position in the sheet, so the rows are appended in the order of the
 * enum, and a row inserted or moved would renumber those after it. The icons are painted into a
 * list of blank images at their own index. The drawn list is kept for the life of the process,
 * while a sheet belongs to its caller and can be filled again.
 */
#include "features/cards/rv_styles.h"

#include "platform/canvas.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace rvs {

namespace {

using plat::RVTextStyle;
using plat::TColor;

constexpr TColor kLinkBlue = 14898176;
constexpr TColor kLinkHover = 16747848;

// The rows below fill these fields by position, so their order must not change. Fields left out at
// the end of a row take the defaults here: {"Normal text", 8} is black Arial without a link.
struct Look {
    const char* name;
    int size = 0;
    TColor color = plat::clBlack;
    bool bold = false, italic = false, underline = false, jump = false;
    TColor hover = plat::clNone;
    const char* font = "Arial";
};

// Properties that Look lacks, such as background, hover underline and vertical alignment, keep the
// defaults of RVTextStyle; the rows that need them set them on the result before it is appended.
RVTextStyle make(const Look& l) {
    RVTextStyle s;
    // The style names hold Cyrillic text and need UTF-8; the font names are plain ASCII.
    s.StyleName = QString::fromUtf8(l.name);
    s.FontName = QString::fromLatin1(l.font);
    s.Size = l.size;
    s.Color = l.color;
    s.Bold = l.bold;
    s.Italic = l.italic;
    s.Underline = l.underline;
    s.Jump = l.jump;
    s.HoverColor = l.hover;
    return s;
}

plat::RVParaStyle para(const char* name, int left, int right, plat::RVAlignment align = plat::RVAlignment::Left,
                       int spaceAfter = 0) {
    plat::RVParaStyle p;
    p.StyleName = QString::fromUtf8(name);
    p.LeftIndent = left;
    p.RightIndent = right;
    p.Alignment = align;
    p.SpaceAfter = spaceAfter;
    return p;
}

} // namespace

void InitRVStyle1(plat::RVStyle& sheet) {
    using namespace plat;
    auto& t = sheet.TextStyles;
    // Numbering has to start at 0. This also drops the styles the markup renderers have added, so
    // numbers they returned earlier no longer hold for this sheet.
    t.clear();
    t.push_back(make({"Normal text", 8}));
    t.push_back(make({"Heading", 9, clBlack, true}));
    t.push_back(make({"URL", 8, kLinkBlue, false, false, true, true, kLinkHover, "Verdana"}));
    t.push_back(make({"Topics", 9, kLinkBlue, false, false, true, true, kLinkHover}));
    t.push_back(make({"phone", 8, clGreen}));
    t.push_back(make({"addr", 8, clMaroon, true, false, true, true, 16616}));
    t.push_back(make({"e-mail", 8, 16755526, false, false, true, true, 16751652, "Verdana"}));
    t.push_back(make({"Text Italik", 8, clBlack, true, true}));
    t.push_back(make({"addr No Jump", 8, clMaroon}));
    t.push_back(make({"phone comment", 7, clGreen}));
    t.push_back(make({"comment", 0, 8107899}));
    t.push_back(make({"uTopics", 9, 8107899, false, false, true, true}));
    // Built in a variable because push_back stores a copy: the background colours have to be set
    // before it.
    RVTextStyle article = make({"Статья", 9, clWhite, false, false, false, true, 15921386});
    article.BackColor = 14798224;
    article.HoverBackColor = 14863769;
    t.push_back(article);
    t.push_back(make({"spacer", 5}));
    t.push_back(make({"discont", 12, 2105599, true, false, true, true, 217}));
    t.push_back(make({"Font Style"}));
    t.push_back(make({"Marshrut"}));
    t.push_back(make({"Station", 8, clBlack, true}));
    t.push_back(make({"StationsOtstup", 7, clMaroon, false, false, true, true, 16616}));
    t.push_back(make({"Показать маршрут", 0, clBlue, false, false, true, true}));
    t.push_back(make({"Последняя надпись", 9, 14653050, true}));
    t.push_back(make({"Жирный зереный", 0, clGreen, true}));
    t.push_back(make({"Зеленый", 0, clGreen}));
    t.push_back(make({"Заголовки жирные голубые", 0, kLinkBlue, true}));
    RVTextStyle coverage = make({"Зона покрытия", 0, 10485760, true, false, false, true, 16713222});
    coverage.HoverBackColor = clInfoBk;
    coverage.HoverUnderline = true;
    t.push_back(coverage);
    t.push_back(make({"Внимание! warning", 0, clRed}));
    RVTextStyle super = make({"График надстрочный", 0, 16744448});
    super.VAlign = RVVAlign::Superscript;
    t.push_back(super);
    RVTextStyle town = make({"TownName", 12, 16744448, false, false, false, true, 14248960});
    town.HoverUnderline = true;
    t.push_back(town);
    t.push_back(make({"График обычный", 8, 16744448}));
    t.push_back(make({"График белый", 8, clWhite, true}));
    RVTextStyle show = make({"График Показать", 9, clGray, false, false, true, true, 6118749});
    show.DottedUnderline = true;
    t.push_back(show);
    t.push_back(make({"Онлайн каталог", 9, kLinkBlue, false, false, true, true, kLinkHover}));
    t.push_back(make({"Агентство недв показать", 0, kLinkBlue, false, false, true, true, kLinkHover}));
    t.push_back(make({"Агентство недв загрузить", 0, kLinkBlue, false, false, true, true, kLinkHover}));
    t.push_back(make({"Недв показать все Агентства", 0, kLinkBlue, false, false, true, true, kLinkHover}));
    // The hover colour equals the text colour, so unlike the rows above this link keeps its colour
    // under the pointer.
    t.push_back(make({"Недв Показать все объявления", 0, kLinkBlue, false, false, true, true, kLinkBlue}));
    // The same look as sAddr under a number of its own, which lets link actions tell the two
    // apart. Entry 5 must be complete by now, and a change to it carries over to this one.
    RVTextStyle byId = t[sAddr];
    byId.StyleName = QStringLiteral("addr ID Map");
    t.push_back(byId);

    auto& p = sheet.ParaStyles;
    p.clear();
    p.push_back(para("Normal Text", 0, 0));
    p.push_back(para("Заголовок", 3, 20));
    // Number 2, the paragraph style in which both markup renderers start their paragraphs.
    p.push_back(para("выравнивание По ширине", 10, 20, RVAlignment::Justify));
    p.push_back(para("Телефон", 0, 15, RVAlignment::Right));
    p.push_back(para("Рубрики", 5, 16));
    p.push_back(para("e-mail", 0, 30, RVAlignment::Right));
    p.push_back(para("banner", 0, 0));
    p.push_back(para("Адрес", 0, 16));
    p.push_back(para("www", 0, 0));
    p.push_back(para("Выравнивание по центру", 0, 0, RVAlignment::Center));
    p.push_back(para("ОстановкиОтступ", 8, 0));
    // The alignment is spelled out only to reach the last argument, the space after the paragraph.
    p.push_back(para("Отступ после абзаца", 0, 0, RVAlignment::Left, 10));
}

plat::RVImageList DrawCardIcons(int scale) {
    // Small round badges, one colour and letter per meaning, 14 text pixels square.
    struct Badge {
        int index;
        QRgb color;
        const char* letter;
    };
    const Badge badges[] = {{iPhone, 0x2E7D32, "т"},   {iFax, 0x558B2F, "ф"},     {iMail, 0x1565C0, "@"},
                            {iArticle, 0x6A1B9A, "С"}, {iWww, 0x0277BD, "w"},     {iAddress, 0x8D1B1B, "•"},
                            {iMemo, 0x455A64, "i"},    {iComment, 0xEF6C00, "К"}, {iMobile, 0x00897B, "м"},
                            {iInfo, 0x5D4037, "i"},    {iService, 0x757575, "s"}, {iClock, 0x1976D2, "ч"},
                            {iLunch, 0xC62828, "о"}};
    // A scale of 0 or less is drawn as 1.
    scale = std::max(scale, 1);
    plat::RVImageList list;
    // All slots are created first, so every badge index below is in range. 0, 1, 6 and 7 have no
    // badge and stay transparent, which keeps the numbers of the others.
    for (int i = 0; i < kIconCount; ++i) {
        QImage image = plat::MakeImage(14, 14, scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        list.push_back(image);
    }
    for (const Badge& b : badges) {
        QImage& image = list[b.index];
        // The painter draws in text pixels; the image holds scale x scale device pixels each.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // QColor made from a QRgb ignores the alpha byte, so these values without one are opaque.
        painter.setBrush(QColor(b.color));
        // The circle runs from 0.5 to 13.5, which keeps its smoothed edge inside the 14 pixels.
        painter.drawEllipse(QRectF(0.5, 0.5, 13, 13));
        // Text is drawn with the pen, which was off so that the circle got no outline.
        painter.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels, not points, keeps the letter inside the badge whatever the screen's
        // DPI.
        font.setPixelSize(9);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QString::fromUtf8(b.letter));
    }
    return list;
}

// The scale is settled by the first call. If that comes before the application object exists, the
// 1x icons stay for the whole run. A ratio of 1.5 already gives the 2x form.
const plat::RVImageList& DljaKartochki() {
    // Drawn once, in the 2x form where a screen of the desktop is HiDPI.
    static const plat::RVImageList icons =
        DrawCardIcons(qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1 ? 2 : 1);
    return icons;
}

} // namespace rvs
