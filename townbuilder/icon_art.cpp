/*
 * Paints small pictures in code: numbered map icons, named town markers, card banners and logos.
 * Each public function fills an image with a ground colour, opens a painter on it through a helper
 * class inside an inner block, and returns the image once that block has closed the painter. The
 * helper offers shapes in pixel coordinates, and later shapes cover earlier ones, so the order of
 * calls is part of each picture. Details that look cut out are painted in the colour of the ground
 * beneath. Text comes from a tiny built-in font, and a character outside it throws.
 */
#include "townbuilder/icon_art.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <array>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

namespace townbuilder {

namespace {

using Points = std::initializer_list<std::pair<int, int>>;

// Fills each new icon image, so it stays visible in the margin and the corners that the coloured
// ground leaves free.
const QColor kAqua(0, 255, 255);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// A 5 x 7 pixel font for the few letters and digits the pictures carry.
const QHash<QChar, std::array<const char*, 7>>& glyphs() {
    // Built on the first call and kept. A glyph must have seven strings of five characters,
    // because the drawing loop indexes them without a check. Keys tell case apart: 'I' and 'i' are
    // separate glyphs.
    static const QHash<QChar, std::array<const char*, 7>> table = {
        {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
        {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
        {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
        {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
        {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
        {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
        {'N', {"#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"}},
        {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
        {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
        {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
        {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    };
    return table;
}

// Text in the pixel font, each font pixel scale x scale, centred on (cx, cy).
void pixelText(QPainter& p, const QString& text, int cx, int cy, int scale, const QColor& color) {
    // A letter takes 5 columns and a gap of 1, and the last gap is dropped: "NDV" at scale 1 is 6
    // * 3 - 1 = 17 pixels wide.
    const int width = (6 * int(text.size()) - 1) * scale;
    int x0 = cx - width / 2;
    // Whole-number division rounds the half height down: at scale 3 it is 21 / 2 = 10, so text
    // centred on 16 covers rows 6 to 26.
    const int y0 = cy - 7 * scale / 2;
    for (QChar ch : text) {
        const auto it = glyphs().constFind(ch);
        // The check comes letter by letter, so earlier letters are already painted when this
        // throws. A minus sign has no glyph.
        if (it == glyphs().constEnd()) throw std::invalid_argument("no glyph");
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((*it)[row][col] == '#')
                    p.fillRect(x0 + col * scale, y0 + row * scale, scale, scale, color);
        x0 += 6 * scale;
    }
}

// The default size is the one the icon coordinates are laid out for; the logo asks for a wider
// image.
QImage blank(int width = 32, int height = 32) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kAqua);
    return image;
}

// Wraps one painter on one image, which must outlive it. The shape methods set the pen and brush
// they need, so no call depends on what the one before it left behind.
class Art {
public:
    // Without antialiasing an edge does not blend with the ground, so the flat colours stay exact.
    explicit Art(QImage& image) : p_(&image) { p_.setRenderHint(QPainter::Antialiasing, false); }

    QPainter& painter() { return p_; }

    // The coloured ground: a square with cut corners, or a disc.
    void square(const QColor& c) {
        // The points stay between 1 and 30, which leaves a margin of one pixel in a 32 x 32 image.
        // The outline is a darker shade of the fill.
        poly({{3, 1}, {28, 1}, {30, 3}, {30, 28}, {28, 30}, {3, 30}, {1, 28}, {1, 3}}, c, c.darker(150));
    }
    // The one-pixel pen adds to the 29 x 29 box, so the disc reaches as far as the square ground
    // does.
    void disc(const QColor& c) { ellipse(1, 1, 29, 29, c, c.darker(150)); }

    void rect(int x, int y, int w, int h, const QColor& c = kWhite) { p_.fillRect(x, y, w, h, c); }
    void frame(int x, int y, int w, int h, const QColor& c = kWhite, int width = 2) {
        rect(x, y, w, width, c);
        rect(x, y + h - width, w, width, c);
        rect(x, y, width, h, c);
        rect(x + w - width, y, width, h, c);
    }
    void line(int x1, int y1, int x2, int y2, const QColor& c = kWhite, int width = 2) {
        // A square cap runs half the width past both ends, so lines that meet at a point join
        // without a notch.
        p_.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p_.drawLine(x1, y1, x2, y2);
    }
    void poly(std::initializer_list<QPoint> points, const QColor& fill = kWhite,
              std::optional<QColor> pen = {}) {
        // Without a pen there is no outline at all; Qt would otherwise go on using the pen of an
        // earlier shape.
        p_.setPen(pen ? QPen(*pen) : QPen(Qt::NoPen));
        p_.setBrush(fill);
        p_.drawPolygon(QPolygon(QList<QPoint>(points)));
    }
    void ellipse(int x, int y, int w, int h, const QColor& fill = kWhite, std::optional<QColor> pen = {}) {
        p_.setPen(pen ? QPen(*pen) : QPen(Qt::NoPen));
        p_.setBrush(fill);
        p_.drawEllipse(x, y, w, h);
    }
    // The stroke is centred on the box, so a ring of width 2 reaches about one pixel outside it.
    void ring(int x, int y, int w, int h, const QColor& c = kWhite, int width = 2) {
        p_.setPen(QPen(c, width));
        p_.setBrush(Qt::NoBrush);
        p_.drawEllipse(x, y, w, h);
    }
    void arc(int x, int y, int w, int h, int startDeg, int spanDeg, const QColor& c = kWhite, int width = 2) {
        p_.setPen(QPen(c, width));
        p_.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. A start of 0
        // with a span of 180 is the upper half, and a start of 180 the lower half.
        p_.drawArc(x, y, w, h, startDeg * 16, spanDeg * 16);
    }
    // The default centre suits a 32 x 32 image; other sizes have to pass their own.
    void text(const QString& t, int scale = 2, const QColor& c = kWhite, int cx = 16, int cy = 16) {
        pixelText(p_, t, cx, cy, scale, c);
    }

    // Pictures used by more than one icon.
    void car(int y, const QColor& body = kWhite) {
        poly({{6, y + 4}, {10, y}, {22, y}, {26, y + 4}, {27, y + 4}, {27, y + 10}, {5, y + 10}, {5, y + 4}},
             body);
        rect(11, y + 1, 4, 3, QColor(90, 90, 90));
        rect(17, y + 1, 4, 3, QColor(90, 90, 90));
        // The wheels come last, as they overlap the lower edge of the body and hang below it.
        ellipse(8, y + 8, 5, 5, kBlack);
        ellipse(19, y + 8, 5, 5, kBlack);
    }
    void book(int x, int y, const QColor& cover) {
        rect(x, y, 14, 18, kWhite);
        // The cover is smaller than the white block under it, so two pixels of white show as pages
        // on the left and at the bottom.
        rect(x + 2, y, 12, 16, cover);
        line(x + 4, y + 4, x + 11, y + 4, kWhite, 1);
    }
    void columns(const QColor& bg) {
        poly({{5, 11}, {16, 4}, {27, 11}});
        // Pillars 4 wide stand 7 apart, which leaves gaps of 3 where the ground shows through.
        for (int x : {7, 14, 21})
            rect(x, 13, 4, 10);
        rect(5, 24, 22, 3);
        Q_UNUSED(bg);
    }
    void paw(const QColor& c = kWhite) {
        ellipse(10, 14, 12, 11, c);
        // The four toes are placed by their top left corners and drawn at one size over the pad.
        for (auto [x, y] : Points{{6, 9}, {11, 5}, {17, 5}, {22, 9}})
            ellipse(x, y, 5, 6, c);
    }

private:
    QPainter p_;
};

// Grounds shared by related icons. Icons with the same base colour often differ by a lighter or
// darker shade, and a detail cut out of a shape must then use that very shade.
const QColor kShop(224, 112, 32);
const QColor kFood(150, 90, 40);
const QColor kHealth(200, 30, 40);
const QColor kMoney(20, 120, 60);
const QColor kLearn(140, 90, 50);
const QColor kTransport(30, 80, 190);
const QColor kCulture(120, 50, 150);
const QColor kService(90, 100, 120);
const QColor kNature(40, 140, 50);
const QColor kWater(40, 150, 210);
const QColor kNavy(20, 40, 110);
const QColor kBeauty(200, 50, 140);
const QColor kYellow(235, 185, 0);

// Paints the icon with this index on a fresh 32 x 32 image. Valid indexes run from 0 to 61, and
// anything else throws. The town markers borrow icons 8 and 9 by number, so renumbering those
// would change the markers too.
void drawIcon(Art& a, int index) {
    switch (index) {
    case 0: // shop
        a.square(kShop);
        a.rect(9, 13, 14, 12);
        // The arc's box is centred on y = 13, the top of the bag, so the handle ends exactly
        // there.
        a.arc(11, 7, 10, 12, 0, 180);
        break;
    case 1: // café
        a.square(kFood);
        a.rect(8, 14, 13, 10);
        // The ring starts inside the right edge of the cup, so the handle looks attached.
        a.ring(19, 15, 6, 6);
        a.line(11, 7, 11, 11, kWhite, 1);
        a.line(15, 6, 15, 11, kWhite, 1);
        a.rect(6, 25, 19, 2);
        break;
    case 2: // restaurant
        a.square(kShop.darker(120));
        for (int x : {8, 11, 14})
            a.line(x, 6, x, 12, kWhite, 1);
        // The bar at y = 12 joins the three tines, and the handle then hangs from the middle one.
        a.rect(8, 12, 7, 2);
        a.line(11, 13, 11, 26);
        a.poly({{19, 6}, {23, 6}, {23, 26}, {21, 26}, {21, 17}, {19, 16}});
        break;
    case 3: // pharmacy
        a.square(QColor(20, 150, 70));
        // Two bars of 6 x 20 run from 6 to 26 and cross in the middle of the icon.
        a.rect(13, 6, 6, 20);
        a.rect(6, 13, 20, 6);
        break;
    case 4: // hospital
        a.square(kHealth);
        // At scale 3 a single letter is 15 x 21 pixels, which fills the ground well.
        a.text("H", 3);
        break;
    case 5: // bank
        a.square(kMoney);
        a.columns(kMoney);
        break;
    case 6: // exchange, cash machine
        a.disc(kMoney);
        a.text("$", 3, kYellow);
        break;
    case 7: // school
        a.square(kLearn);
        // The two pages mirror each other about x = 16, with a gap of two pixels for the spine.
        a.poly({{4, 10}, {15, 13}, {15, 25}, {4, 22}});
        a.poly({{17, 13}, {28, 10}, {28, 22}, {17, 25}});
        break;
    case 8: // bus stop
        a.disc(kTransport);
        a.rect(8, 7, 16, 16);
        // The window is painted in the colour of the disc, so it reads as a hole.
        a.rect(10, 9, 12, 6, kTransport);
        a.rect(9, 23, 3, 3);
        a.rect(20, 23, 3, 3);
        break;
    case 9: // tram
        a.disc(kTransport.lighter(120));
        a.line(16, 4, 16, 8, kWhite, 1);
        a.line(11, 4, 21, 4, kWhite, 1);
        a.rect(9, 8, 14, 16);
        // Here the disc is a lighter shade, so the window in the base colour shows darker than the
        // ground.
        a.rect(11, 10, 10, 5, kTransport);
        a.line(11, 25, 21, 25);
        break;
    case 10: // metro
        a.disc(kHealth);
        a.text("M", 3);
        break;
    case 11: // railway station
        a.square(kNavy);
        // The cut upper corners narrow the roof of the train, and the two rails below spread
        // outwards.
        a.poly({{10, 5}, {22, 5}, {25, 10}, {25, 22}, {7, 22}, {7, 10}});
        a.rect(10, 9, 12, 5, kNavy);
        a.rect(9, 17, 3, 2, kNavy);
        a.rect(20, 17, 3, 2, kNavy);
        a.line(8, 24, 5, 28);
        a.line(24, 24, 27, 28);
        break;
    case 12: // parking
        a.square(kTransport);
        a.text("P", 3);
        break;
    case 13: // fuel
        a.square(kService.darker(130));
        a.rect(8, 7, 11, 19);
        // The display repeats the shade of the ground; changing one without the other would spoil
        // the cut-out look.
        a.rect(10, 9, 7, 5, kService.darker(130));
        a.line(19, 10, 23, 14);
        a.line(23, 14, 23, 22);
        a.rect(6, 26, 15, 2);
        break;
    case 14: // post office
        a.square(kYellow);
        a.rect(6, 10, 20, 13, kWhite);
        // Both lines end at (16, 17) and form the flap of the envelope.
        a.line(6, 10, 16, 17, kNavy);
        a.line(26, 10, 16, 17, kNavy);
        break;
    case 15: // telephone
        a.disc(kService);
        a.poly(
            {{8, 9}, {12, 7}, {14, 12}, {12, 14}, {18, 20}, {20, 18}, {25, 20}, {23, 24}, {18, 24}, {8, 14}});
        break;
    case 16: // hotel
        a.square(kNavy);
        // Headboard, mattress and foot come first; the pillow and the blanket are then laid above
        // the mattress.
        a.rect(5, 12, 3, 14);
        a.rect(5, 19, 22, 4);
        a.rect(24, 16, 3, 10);
        a.ellipse(9, 13, 6, 5);
        a.rect(15, 15, 11, 4);
        break;
    case 17: // museum
        a.square(kCulture);
        a.columns(kCulture);
        break;
    case 18: // theatre
        a.square(kCulture.darker(120));
        a.ellipse(5, 7, 13, 14);
        // The yellow mask is drawn second and covers part of the white one. Eyes and mouth go on
        // the white mask, to the left of the overlap.
        a.ellipse(14, 11, 13, 14, kYellow);
        a.rect(8, 11, 2, 2, kCulture);
        a.rect(13, 11, 2, 2, kCulture);
        // The lower half of an ellipse makes a smiling mouth.
        a.arc(8, 14, 7, 4, 180, 180, kCulture, 1);
        break;
    case 19: // cinema
        a.square(kCulture);
        a.rect(9, 5, 14, 22);
        // y takes the values 7, 11, 15, 19 and 23, giving five holes on each edge of the film
        // strip.
        for (int y = 7; y < 26; y += 4) {
            a.rect(10, y, 2, 2, kCulture);
            a.rect(20, y, 2, 2, kCulture);
        }
        a.rect(13, 8, 6, 7, kCulture.lighter(150));
        a.rect(13, 17, 6, 7, kCulture.lighter(150));
        break;
    case 20: // church
        a.square(kLearn.darker(110));
        // The upright ends at y = 11, where the tip of the roof begins.
        a.rect(15, 3, 2, 8);
        a.rect(12, 5, 8, 2);
        a.poly({{8, 17}, {16, 11}, {24, 17}});
        a.rect(9, 17, 14, 10);
        a.rect(14, 20, 4, 7, kLearn.darker(110));
        break;
    case 21: // library
        a.square(kLearn);
        a.book(6, 6, kHealth);
        // The second book lies 7 to the right and 3 lower, and covers part of the first, so this
        // order matters.
        a.book(13, 9, kTransport);
        break;
    case 22: // park
        a.square(kNature);
        a.ellipse(7, 4, 18, 17);
        // The trunk starts one row inside the crown, which avoids a gap between them.
        a.rect(15, 20, 3, 8, QColor(120, 70, 30));
        break;
    case 23: // sports ground
        a.disc(kNature);
        a.ellipse(7, 7, 18, 18);
        // Without the thin black ring the white ball would have no outline.
        a.ring(7, 7, 18, 18, kBlack, 1);
        a.poly({{13, 12}, {19, 12}, {21, 17}, {16, 21}, {11, 17}}, kBlack);
        break;
    case 24: // swimming pool
        a.square(kWater);
        // In each row, upper, lower and upper half arcs, 8 wide, meet at x = 12 and x = 20 and so
        // make one wave.
        for (int y : {9, 15, 21}) {
            a.arc(4, y, 8, 6, 0, 180);
            a.arc(12, y, 8, 6, 180, 180);
            a.arc(20, y, 8, 6, 0, 180);
        }
        break;
    case 25: // police
        a.square(kNavy);
        a.poly({{16, 4}, {26, 8}, {25, 18}, {16, 28}, {7, 18}, {6, 8}});
        // A smaller yellow shield inside the white one turns the white into a border.
        a.poly({{16, 9}, {21, 12}, {20, 18}, {16, 22}, {12, 18}, {11, 12}}, kYellow);
        break;
    case 26: // fire station
        a.square(kHealth);
        a.poly({{16, 3}, {24, 15}, {24, 22}, {20, 27}, {12, 27}, {8, 22}, {8, 14}, {12, 18}});
        // The inner flame must follow the white one, which would hide it otherwise.
        a.poly({{16, 14}, {20, 21}, {18, 26}, {14, 26}, {12, 22}}, kYellow);
        break;
    case 27: // toilets
        a.square(kService);
        // Two letters at scale 2 are 22 pixels wide; at scale 3 they would need 33, more than the
        // image has.
        a.text("WC", 2);
        break;
    case 28: // information
        a.disc(kTransport);
        a.text("i", 3);
        break;
    case 29: // car service
        a.square(kService);
        a.line(9, 23, 20, 12, kWhite, 4);
        a.ellipse(17, 5, 11, 11);
        // A block in the ground colour bites into the round head and leaves the open jaw of a
        // spanner.
        a.rect(22, 6, 4, 5, kService);
        break;
    case 30: // taxi
        a.square(kYellow);
        a.car(13, kWhite);
        // Upper squares start at x and lower ones at x + 2, which gives a chequered band from 10
        // to 21.
        for (int x = 10; x < 22; x += 4) {
            a.rect(x, 6, 2, 2, kBlack);
            a.rect(x + 2, 8, 2, 2, kBlack);
        }
        break;
    case 31: // airport
        a.disc(kTransport);
        // The outline is symmetrical about x = 16, so a point moved on one side needs its partner
        // moved too: 5 pairs with 27, 14 with 18.
        a.poly({{15, 4},
                {17, 4},
                {18, 13},
                {27, 18},
                {27, 20},
                {18, 18},
                {18, 24},
                {21, 27},
                {11, 27},
                {14, 24},
                {14, 18},
                {5, 20},
                {5, 18},
                {14, 13}});
        break;
    case 32: // harbour
        a.square(kNavy);
        a.ring(13, 4, 6, 6);
        a.rect(15, 10, 2, 16);
        a.rect(10, 12, 12, 2);
        // The lower half arc forms the arms of the anchor around the foot of the shank.
        a.arc(6, 12, 20, 15, 180, 180);
        break;
    case 33: // kindergarten
        a.square(QColor(240, 120, 160));
        a.rect(6, 16, 9, 9, kYellow);
        a.rect(17, 16, 9, 9, kTransport);
        // The white block stands on the other two: its bottom is at 6 + 10 = 16, where they begin.
        a.rect(11, 6, 10, 10, kWhite);
        break;
    case 34: // university
        a.square(kLearn.darker(120));
        a.poly({{3, 12}, {16, 6}, {29, 12}, {16, 18}});
        // The cap's upper edge follows the lower edge of the board up to a pixel below it, so the
        // two white shapes stay apart.
        a.poly({{9, 15}, {16, 19}, {23, 15}, {23, 23}, {9, 23}});
        a.line(26, 13, 26, 22, kYellow, 2);
        break;
    case 35: // market
        a.square(kShop);
        // Red and white stripes of 4 pixels fill the awning from 4 to 27, and the posts start
        // right under it at y = 14.
        for (int x = 4; x < 28; x += 8) {
            a.rect(x, 6, 4, 8, kHealth);
            a.rect(x + 4, 6, 4, 8, kWhite);
        }
        a.rect(6, 14, 2, 13);
        a.rect(24, 14, 2, 13);
        a.rect(8, 20, 16, 3);
        break;
    case 36: // bakery
        a.square(kFood.lighter(120));
        a.ellipse(4, 10, 24, 13, QColor(250, 220, 150));
        // The slanting cuts come after the loaf, since they lie on its surface.
        for (int x : {9, 15, 21})
            a.line(x, 13, x + 2, 19, kFood, 1);
        break;
    case 37: // hairdresser
        a.square(kBeauty);
        a.ring(6, 19, 7, 7);
        a.ring(19, 19, 7, 7);
        // The blades mirror each other about x = 16 and cross there, each running from a ring to
        // the opposite side.
        a.line(11, 19, 22, 5);
        a.line(21, 19, 10, 5);
        break;
    case 38: // laundry
        a.square(kWater);
        a.rect(7, 5, 18, 22);
        // The ring uses the ground colour and so appears as a round door in the white machine.
        a.ring(10, 11, 12, 12, kWater, 2);
        a.rect(9, 7, 4, 2, kWater);
        break;
    case 39: // bar
        a.square(kCulture.darker(140));
        a.poly({{6, 7}, {26, 7}, {16, 17}});
        // The stem starts at y = 17, the lowest point of the glass, and ends on the foot at 25.
        a.rect(15, 17, 2, 8);
        a.rect(10, 25, 12, 2);
        break;
    case 40: // supermarket
        a.square(kShop.darker(110));
        a.line(4, 6, 8, 6);
        // The basket narrows towards the bottom, and the two wheels below stay clear of it.
        a.poly({{8, 8}, {27, 8}, {24, 19}, {10, 19}});
        a.line(9, 20, 24, 20);
        a.ellipse(10, 23, 4, 4);
        a.ellipse(21, 23, 4, 4);
        break;
    case 41: // clothing
        a.square(kShop);
        // The garment is symmetrical about x = 16: 4 pairs with 28 and 9 with 23.
        a.poly({{11, 5},
                {14, 7},
                {18, 7},
                {21, 5},
                {28, 10},
                {25, 15},
                {23, 14},
                {23, 27},
                {9, 27},
                {9, 14},
                {7, 15},
                {4, 10}});
        break;
    case 42: // electronics
        a.square(kService);
        a.rect(5, 6, 22, 15);
        // The blue area lies two pixels inside the white case, which leaves a frame around the
        // screen.
        a.rect(7, 8, 18, 11, kTransport);
        a.rect(14, 21, 4, 3);
        a.rect(10, 24, 12, 2);
        break;
    case 43: // bookshop
        a.square(kShop);
        a.book(9, 7, kMoney);
        break;
    case 44: // flowers
        a.square(QColor(240, 120, 160));
        // The stem goes first so that the petals cover its top; the yellow centre goes last, over
        // the petals.
        a.rect(15, 16, 2, 12, kMoney);
        for (auto [x, y] : Points{{11, 5}, {17, 5}, {8, 10}, {20, 10}, {14, 14}})
            a.ellipse(x, y, 7, 7);
        a.ellipse(13, 9, 6, 6, kYellow);
        break;
    case 45: // car rental
        a.square(kTransport.darker(120));
        // The car sits two pixels lower than the taxi, which leaves rows 5 to 11 free for the
        // small letter.
        a.car(15, kWhite);
        a.text("R", 1, kYellow, 16, 8);
        break;
    case 46: // bicycle
        a.disc(kNature);
        // The wheels are centred on (9, 20) and (23, 20), where the frame lines end.
        a.ring(4, 15, 10, 10);
        a.ring(18, 15, 10, 10);
        a.line(9, 20, 14, 12);
        a.line(14, 12, 23, 20);
        a.line(14, 12, 21, 12);
        a.line(21, 9, 23, 20);
        break;
    case 47: // playground
        a.square(kNature.lighter(115));
        // Two pairs of slanting legs meet at y = 5, where the beam joins them. The thin ropes
        // reach down to the seat at y = 18.
        a.line(5, 27, 10, 5);
        a.line(15, 27, 10, 5);
        a.line(17, 27, 22, 5);
        a.line(27, 27, 22, 5);
        a.line(10, 5, 22, 5);
        a.line(15, 6, 15, 18, kWhite, 1);
        a.line(18, 6, 18, 18, kWhite, 1);
        a.rect(13, 18, 7, 2, kYellow);
        break;
    case 48: // monument
        a.square(kCulture);
        a.poly({{14, 4}, {18, 4}, {20, 22}, {12, 22}});
        a.rect(8, 22, 16, 5);
        break;
    case 49: // viewpoint
        a.disc(kCulture);
        a.ellipse(4, 10, 24, 12);
        // White, dark and white ellipses are stacked, so the order makes the eye, its iris and the
        // glint.
        a.ellipse(11, 11, 10, 10, kNavy);
        a.ellipse(14, 14, 4, 4, kWhite);
        break;
    case 50: // camping
        a.square(kNature.darker(120));
        a.poly({{16, 5}, {28, 26}, {4, 26}});
        // The tent's opening repeats the ground shade and must change along with it.
        a.poly({{16, 14}, {21, 26}, {11, 26}}, kNature.darker(120));
        break;
    case 51: // zoo
        a.square(kNature);
        a.paw();
        break;
    case 52: // stadium
        a.square(kNature.darker(110));
        // The thick ring is the stand, and the green ellipse lies inside it with a gap all round.
        a.ring(3, 8, 26, 16, kWhite, 3);
        a.ellipse(9, 12, 14, 8, kMoney.lighter(140));
        break;
    case 53: // beauty salon
        a.square(kBeauty);
        a.ring(9, 4, 14, 16, kWhite, 2);
        // A lighter tint of the ground fills the mirror inside its white ring.
        a.ellipse(12, 7, 8, 10, kBeauty.lighter(150));
        a.rect(15, 20, 2, 8);
        break;
    case 54: // dentist
        a.square(kWater);
        // The point (16, 19) between the two roots makes the notch of the tooth; the outline
        // mirrors about x = 16.
        a.poly({{8, 6},
                {13, 5},
                {16, 7},
                {19, 5},
                {24, 6},
                {25, 13},
                {22, 27},
                {19, 27},
                {16, 19},
                {13, 27},
                {10, 27},
                {7, 13}});
        break;
    case 55: // veterinary clinic
        a.square(QColor(20, 140, 140));
        a.paw();
        // The red cross fits inside the large pad of the paw, so it has to follow the paw.
        a.rect(14, 16, 4, 8, kHealth);
        a.rect(12, 18, 8, 4, kHealth);
        break;
    case 56: // office
        a.square(kService);
        // Three thin bars make the handle, and a line one pixel high in the ground colour later
        // divides the case.
        a.rect(12, 7, 8, 2);
        a.rect(12, 7, 2, 5);
        a.rect(18, 7, 2, 5);
        a.rect(5, 11, 22, 15);
        a.rect(5, 17, 22, 1, kService);
        break;
    case 57: // administration
        a.square(kNavy);
        a.rect(8, 4, 2, 24);
        // The point (21, 10) lies left of the two outer corners and cuts the notch into the flag.
        a.poly({{10, 5}, {25, 5}, {21, 10}, {25, 16}, {10, 16}}, kYellow);
        break;
    case 58: // internet
        a.disc(kTransport);
        // Both boxes are centred on (16, 19), so the arcs run parallel. Starting at 45 degrees and
        // spanning 90 keeps just the upper quarter of each circle.
        a.arc(4, 7, 24, 24, 45, 90, kWhite, 3);
        a.arc(9, 12, 14, 14, 45, 90, kWhite, 3);
        a.ellipse(14, 20, 4, 4);
        break;
    case 59: // factory
        a.square(kService.darker(110));
        a.rect(21, 4, 4, 10);
        // Upright edges alternate with slopes to give the saw-tooth roof. The chimney ends at y =
        // 14, level with the feet of the teeth.
        a.poly({{4, 27},
                {4, 14},
                {10, 10},
                {10, 14},
                {16, 10},
                {16, 14},
                {22, 10},
                {22, 14},
                {28, 14},
                {28, 27}});
        a.rect(7, 18, 4, 4, kService.darker(110));
        a.rect(15, 18, 4, 4, kService.darker(110));
        a.rect(22, 18, 3, 4, kService.darker(110));
        break;
    case 60: // warehouse
        a.square(kFood.darker(110));
        // The three faces get darker from top to left to right, which gives the box depth; the
        // small gaps between them show as edges.
        a.poly({{16, 5}, {27, 10}, {16, 15}, {5, 10}}, QColor(230, 190, 130));
        a.poly({{5, 11}, {15, 16}, {15, 27}, {5, 22}}, QColor(200, 150, 90));
        a.poly({{17, 16}, {27, 11}, {27, 22}, {17, 27}}, QColor(170, 120, 70));
        break;
    case 61: // dwelling
        a.square(kShop.darker(130));
        // The roof's base is at y = 15, where the walls begin.
        a.poly({{16, 4}, {28, 15}, {4, 15}});
        a.rect(7, 15, 18, 12);
        a.rect(14, 19, 5, 8, kShop.darker(130));
        break;
    default:
        // An unknown index fails loudly instead of yielding an empty ground.
        throw std::out_of_range("no built-in icon " + std::to_string(index));
    }
}

} // namespace

// The inner block destroys the painter before the image is returned, since a QImage should not be
// handed on while a painter is still active on it.
QImage drawBuiltInIcon(int index) {
    QImage image = blank();
    {
        Art a(image);
        drawIcon(a, index);
    }
    return image;
}

// Keep this list in step with the branches of drawTownMarker, which throws for a base name it does
// not know.
QStringList townMarkerNames() {
    return {"F-1", "I-1", "!-1", "F-1-B", "I-1-B", "!-1-B", "NDV", "36", "37", "38"};
}

// Strips the "-B" ending first, so a plain name and its highlighted form share one branch. The
// three stop markers are painted at full size and then scaled down to 20 x 20.
QImage drawTownMarker(const QString& name) {
    QImage image = blank();
    {
        Art a(image);
        const bool highlighted = name.endsWith("-B");
        // "F-1-B" loses its last two characters and becomes "F-1".
        const QString base = highlighted ? name.chopped(2) : name;
        if (base == "F-1" || base == "I-1" || base == "!-1") {
            // A pin: found organisation (blue), with a note (green), with an article (red).
            const QColor c = base == "F-1" ? kTransport : base == "I-1" ? kMoney : kHealth;
            // Highlighting swaps the colours: the pin turns yellow, and its usual colour moves to
            // the letter.
            const QColor fill = highlighted ? kYellow : c;
            a.ellipse(5, 1, 22, 22, fill, kBlack);
            a.poly({{10, 18}, {22, 18}, {16, 30}}, fill, kBlack);
            // This smaller disc has no outline and wipes away the part of the triangle's black
            // edge that crosses the head of the pin.
            a.ellipse(6, 2, 20, 20, fill);
            a.text(base.left(1), 2, highlighted ? c : kWhite, 16, 12);
        } else if (base == "NDV") {
            a.square(kShop.darker(130));
            a.poly({{16, 3}, {28, 13}, {4, 13}});
            a.rect(7, 13, 18, 4);
            a.text("NDV", 1, kWhite, 16, 23);
        } else if (base == "36") {
            // Route stops by kind: trolleybus, tram, bus.
            a.disc(kTransport.darker(120));
            a.line(12, 2, 15, 8, kWhite, 1);
            a.line(20, 2, 17, 8, kWhite, 1);
            a.rect(8, 8, 16, 15);
            a.rect(10, 10, 12, 6, kTransport.darker(120));
            a.rect(9, 23, 3, 3);
            a.rect(20, 23, 3, 3);
        } else if (base == "37") {
            drawIcon(a, 9);
        } else if (base == "38") {
            drawIcon(a, 8);
        } else {
            // A name without art is a fault of the library, never a picture of its name.
            throw std::out_of_range("no town marker " + name.toStdString());
        }
    }
    // Stops are small, since a street has many of them.
    if (name == "36" || name == "37" || name == "38")
        return image.scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The number must not be negative, as its minus sign has no glyph and the text would throw.
QImage drawCardBanner(int number) {
    // A word mark of one height for every card: an emblem, the number and a rule on white.
    QImage image(96, 20, QImage::Format_RGB32);
    image.fill(kWhite);
    {
        Art a(image);
        // Steps of 47 degrees keep neighbouring numbers apart in colour: 1 gives hue 47, and 8
        // gives 376 - 360 = 16. As 47 and 360 share no factor, a hue comes back after 360 numbers.
        const QColor c = QColor::fromHsv((number * 47) % 360, 200, 170);
        a.ellipse(2, 2, 16, 16, c, c.darker(140));
        a.rect(7, 7, 6, 6, kWhite);
        // Three digits at scale 2 are 34 pixels wide and cover 23 to 56, clear of the emblem. The
        // remainder keeps longer numbers to that width, so 1234 shows as 234.
        a.text(QString::number(number % 1000), 2, c, 40, 9);
        a.rect(22, 17, 70, 2, c.lighter(130));
    }
    return image;
}

// Uses the same hue rule as the banner, so one number gets a matching colour in both, only
// brighter here.
QImage drawLogo(int number) {
    QImage image = blank(48, 32);
    {
        Art a(image);
        const QColor c = QColor::fromHsv((number * 47) % 360, 200, 200);
        // The black area is one pixel larger on each side than the coloured one over it, which
        // leaves a thin black frame inside the margin.
        a.painter().fillRect(1, 1, 46, 30, kBlack);
        a.painter().fillRect(2, 2, 44, 28, c);
        // The centre (24, 16) is the middle of the 48 x 32 image, as the default centre would sit
        // too far left.
        a.text(QString::number(number % 1000), 2, kWhite, 24, 16);
    }
    return image;
}

} // namespace townbuilder
