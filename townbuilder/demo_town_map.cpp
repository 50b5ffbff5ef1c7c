// The demo town's map: a gently warped street grid crossed by a river and two
// curved avenues, blocks of buildings with heights and house numbers, parks,
// a square, a railway, stops, labels and notes. Classes and layers follow the
// town set-up's scale rules: overview objects (classes 30, 32, 33, 105, 106)
// stand in for the detail (classes 10, 13, 15, 16, 29) below ScaleSCND.
#include "townbuilder/demo_town_internal.h"

#include "platform/cp1251.h"

#include <QSet>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace townbuilder::demo {

namespace {

// Mean values only. The constructor scales every column gap by 0.8 to 1.25 and every row gap by
// 0.85 to 1.3, so columns come out 128 to 200 m wide and rows 102 to 156 m deep. Code that needs a
// real position must ask lineX() and lineY() and not multiply by the pitch.
constexpr float kPitchX = 160, kPitchY = 120; // mean street grid spacing (metres = world units)
// Half of it lies on each side of a grid line: a block's ground starts 10 m from the line, and its
// buildings another 4 m further in.
constexpr float kStreet = 20;                 // street corridor width
constexpr float kRiverHalf = 42;              // half the river's mean width
// Text is never measured here, only estimated with this factor. text(), labelOn(), startText() and
// districts() have to share it, or the boxes they test would no longer match where the text is
// placed. Eleven letters of size 8 count as 0.6 * 8 * 11 = 52.8 m.
constexpr float kCharWidth = 0.6f;            // a generous mean advance of the map font, in text heights

// Map classes (the town set-up shows and hides them by scale).
enum Class : int32_t {
    cUndefined = 0, // small details: trees, paths
    cStreet = 1,
    cDistrict = 2,
    cTransport = 7,
    cPark = 10,
    cKindergarten = 11, // the balloon titles these classes
    cSchool = 12,
    cBuilding = 13,
    cQuarter = 15,
    cStreetDetail = 3, // bridge railings
    cWater = 16,
    cEvent = 17,
    cStreetLabel = 107,  // a street class: a click on a label is a click on its street
    cStopNote = 101,     // stops: street level only, they would crowd the overview
    cDistrictLabel = 31, // overview only: at street scale they would cover whole blocks
    cCountry = 4,        // fields and woods round the town, at every scale
    cOverviewBlock = 32,
    cOverviewLabel = 33,
    cOverviewPark = 105,
    cOverviewWater = 106,
};

// Names are handed out in this order by nextStreetName(), so inserting or moving one renames the
// streets after it.
const QStringList kStreetNames = {
    "Садовая",      "Лесная",       "Речная",      "Школьная",    "Полевая",     "Заводская",   "Луговая",
    "Молодёжная",   "Новая",        "Солнечная",   "Цветочная",   "Берёзовая",   "Кленовая",    "Липовая",
    "Рябиновая",    "Сиреневая",    "Вишнёвая",    "Озёрная",     "Мостовая",    "Торговая",    "Почтовая",
    "Кузнечная",    "Гончарная",    "Мельничная",  "Зелёная",     "Ключевая",    "Родниковая",  "Каменная",
    "Дорожная",     "Станционная",  "Парковая",    "Театральная", "Соборная",    "Базарная",    "Верхняя",
    "Нижняя",       "Средняя",      "Прудовая",    "Овражная",    "Хлебная",     "Ремесленная", "Студенческая",
    "Весенняя",     "Осенняя",      "Летняя",      "Снежная",     "Ясная",       "Тихая",       "Светлая",
    "Дачная",       "Сосновая",     "Еловая",      "Кедровая",    "Ольховая",    "Тополиная",   "Калиновая",
    "Ивовая",       "Яблоневая",    "Грушевая",    "Ореховая",    "Малиновая",   "Земляничная", "Полынная",
    "Васильковая",  "Ромашковая",   "Сенная",      "Житная",      "Льняная",     "Медовая",     "Пчельная",
    "Слободская",   "Посадская",    "Ямская",      "Гаражная",    "Складская",   "Литейная",    "Ткацкая",
    "Кирпичная",    "Гранитная",    "Песчаная",    "Глинная",     "Лиственная",  "Хвойная",     "Грибная",
    "Охотничья",    "Рыбацкая",     "Лодочная",    "Паромная",    "Пристанская", "Маячная",     "Звёздная",
    "Лунная",       "Радужная",     "Янтарная",    "Жемчужная",   "Изумрудная",  "Бирюзовая",   "Серебряная",
};
// Picked by position: 0 is the central north-south street, 1 the central east-west street, 2 and 3
// the curved avenues.
const QStringList kAvenueNames = {"Строителей", "Энергетиков", "Космонавтов", "Победы", "Дружбы", "Ремесленников"};
const QStringList kOrdinals = {"1-я ", "2-я ", "3-я ", "4-я ", "5-я ", "6-я ", "7-я ", "8-я ", "9-я "};
// Row by row from the north-west, the same order as the index districtOf() returns. The last three
// lie south of the river, so reordering the list would move names across it.
const QStringList kDistrictNames = {"Северо-Западный", "Северный", "Вокзальный", "Западный", "Центральный",
                                    "Восточный",       "Заречный", "Южный",      "Садовый"};
// Used in order and at most once each; when they run out, stops are named after streets only.
const QStringList kStopLandmarks = {
    "Центральный рынок", "Площадь Согласия", "Городская больница", "Стадион", "Парк культуры",
    "Школа №5",          "Дом культуры",     "Почтамт",            "Универмаг", "Кинотеатр",
    "Автовокзал",        "Поликлиника",      "Библиотека",         "Бассейн",   "Технологический колледж",
};

struct Pt {
    float x, y;
};

// A big town's objects take gigabytes, written once in order: in huge pages they fault
// in hundreds of times fewer and their writes miss the page tables less.
void inHugePages(void* data, size_t bytes) {
    // The advice needs whole aligned pages, so the start is rounded up and the end down to 2 MB. A
    // 4 MB buffer that starts at 3 MB ends at 7 MB and gets 4 to 6 MB advised.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    // A buffer too small to hold one whole huge page gives an end at or before the start; without
    // this test the unsigned difference could wrap to a huge length.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // a hint: failure is no harm
}

// Builds one town and is then spent, since build() moves the map out. The steps share the member
// tables below and draw from one random stream, so adding, dropping or reordering a single draw
// changes everything generated after it.
class Builder {
public:
    Builder(const DemoTownOptions& options, Random& random) : o_(options), r_(random) {
        // The town holds exactly this many: growing to it would move every object a few times.
        m_.Plan.Objects.reserve(size_t(options.Objects));
        // Has to come between the reserve and the first push: the advice belongs to this one
        // allocation and works best before its pages are touched. The vector is still empty, hence
        // capacity() and not size().
        inHugePages(m_.Plan.Objects.data(), m_.Plan.Objects.capacity() * sizeof(MapObjectSpec));
        // About 80 % of the objects are planned at 12.5 a block, in a grid about four columns to
        // three rows. For 10000 objects that is 640 blocks: the root of 640 * 4 / 3 is 29.2, so 29
        // columns, and 640 / 29 gives 22 rows. Small requests still get at least 6 by 6, which
        // later steps rely on when they pick columns by number.
        const double blocks = std::max(36.0, options.Objects * 0.8 / 12.5);
        nx_ = std::max(6, int(std::lround(std::sqrt(blocks * 4.0 / 3.0))));
        ny_ = std::max(6, int(std::lround(blocks / nx_)));
        // Centres the grid on the origin by its mean spacing. The real spacing is drawn below, so
        // the east and south edges must be read from width() and height().
        x0_ = -nx_ * kPitchX / 2;
        y0_ = -ny_ * kPitchY / 2;
        // Blocks of different sizes: the spacing of the grid lines varies.
        xs_.push_back(x0_);
        // Leaves nx_ + 1 lines for nx_ columns, so lineX(nx_) is the east edge and each block has
        // a line on both sides.
        for (int i = 0; i < nx_; ++i)
            xs_.push_back(xs_.back() + kPitchX * float(r_.range(0.8, 1.25)));
        ys_.push_back(y0_);
        for (int j = 0; j < ny_; ++j)
            ys_.push_back(ys_.back() + kPitchY * float(r_.range(0.85, 1.3)));
        // Phases 0 and 1 shift the waves of the north bank, 2 and 3 those of the south bank. They
        // are drawn here once because the banks are evaluated again and again and must give the
        // same answer each time.
        for (float& ph : phase_)
            ph = float(r_.range(0, 2 * M_PI));
        // Y grows southwards, so the river runs a little below the middle. height() reads the last
        // row line, which is why the rows are laid out before this.
        riverMean_ = y0_ + height() * 0.64f;
        // Every fourth street crosses the river on a bridge, the central one too.
        centreI_ = nx_ / 2;
        // The central east-west avenue starts at the middle row and moves north until it is 300 m
        // from the river's mean line. It stops at row 1 because the town square takes the row of
        // blocks above it, centreJ_ - 1, which must exist.
        centreJ_ = ny_ / 2;
        while (std::abs(lineY(centreJ_) - riverMean_) < 300 && centreJ_ > 1) --centreJ_;
    }

    // The order carries data: streets() fills the tables that stops and blocks look streets up in,
    // railway() sets the station that landmarks() marks, and landmarks() places the square that
    // blocks() leaves open. The start-scale boxes must be complete before districts(), and the
    // diagonals' cells before blocks(). fill() tops up the count, so only steps that add no
    // objects may follow it.
    Map build() {
        m_.TownName = QString::fromUtf8("Демоград");
        countryside();
        streets();
        river();
        avenues();
        railway();
        landmarks();
        districts();
        stopsAndRoutes();
        blocks();
        streetLabels(); // after the buildings, whose roofs lean over the streets
        village();
        fill();
        numberHouses();
        finish();
        // A member is not moved implicitly on return; without the move the whole object list would
        // be copied.
        return std::move(m_);
    }

private:
    // The street grid before the warp that bends it.
    float lineX(int i) const { return xs_[size_t(std::clamp(i, 0, nx_))]; }
    // Clamped like lineX(), so an index past the last line, as in nx_ / 4 + 2 or j + 2, gives the
    // edge instead of reading outside the array.
    float lineY(int j) const { return ys_[size_t(std::clamp(j, 0, ny_))]; }
    float width() const { return xs_.back() - x0_; }
    float height() const { return ys_.back() - y0_; }
    // A gentle bend everywhere, and two quarters whose streets curve round a centre.
    Pt warp(float x, float y) const {
        // Shifts a point by at most 24 m across and 18 m down. Everything on the grid has to pass
        // through warp() before it is compared with the river or the curved avenues, which are
        // defined directly in map coordinates.
        Pt p{x + 24 * std::sin(y / 900.0f + 0.7f), y + 18 * std::sin(x / 1100.0f)};
        // The second turn works on the result of the first, so their order matters. Each turns
        // points round its centre by an angle that fades with distance: 0.45 rad at the centre,
        // about 26 degrees, and 0.45 * exp(-1) = 0.17 rad, under 10 degrees, at 1000 m.
        for (const auto& [cx, cy, turn] :
             {std::tuple{x0_ + width() * 0.2f, y0_ + height() * 0.28f, 0.45f},
              std::tuple{x0_ + width() * 0.42f, y0_ + height() * 0.86f, -0.4f}}) {
            const float dx = p.x - cx, dy = p.y - cy, r2 = (dx * dx + dy * dy) / (1000.0f * 1000.0f);
            const float a = turn * std::exp(-r2), c = std::cos(a), s = std::sin(a);
            p = {cx + dx * c - dy * s, cy + dx * s + dy * c};
        }
        return p;
    }
    // The middle of the river at a map x; it swings at most 120 + 40 = 160 m either side of
    // riverMean_. The figures for dry rows and embankments depend on these amplitudes.
    float riverY(float x) const { return riverMean_ + 120 * std::sin(x / 700.0f) + 40 * std::sin(x / 230.0f); }
    // The banks wander on their own: the river widens, narrows and has bays.
    float northBank(float x) const {
        // The two waves put this bank 23 to 61 m north of the middle line. With 22 to 62 m on the
        // other side, the river is never less than 45 m across from north to south, so the banks
        // cannot cross.
        return riverY(x) - kRiverHalf - 12 * std::sin(x / 310.0f + phase_[0]) -
               7 * std::sin(x / 83.0f + phase_[1]);
    }
    float southBank(float x) const {
        return riverY(x) + kRiverHalf + 14 * std::sin(x / 270.0f + phase_[2]) +
               6 * std::sin(x / 71.0f + phase_[3]);
    }
    float avenueAY(float x) const { // curved avenue from north-west to east
        // t runs from 0 at the west edge to 1 at the east edge. The base line falls from 12 % to
        // 48 % of the town's height, and the sine adds a southward bulge of up to 140 m that is
        // nearly gone at both ends, as 3.1 is close to pi.
        const float t = (x - x0_) / width();
        return y0_ + height() * (0.12f + 0.36f * t) + 140 * std::sin(3.1f * t);
    }
    float avenueBX(float y) const { // curved avenue from north to south-east
        // Here t follows y. The base line moves from 68 % to 78 % of the width; the sine does not
        // return to zero, so the south end still lies about 93 m further east than the base line.
        const float t = (y - y0_) / height();
        return x0_ + width() * (0.68f + 0.1f * t) + 180 * std::sin(2.6f * t);
    }
    bool inRiver(Pt p, float margin) const {
        // A positive margin widens the wet band on both sides. There is no limit in x: a point
        // beyond the town's edge is still tested against the river's continuation.
        return p.y > northBank(p.x) - margin && p.y < southBank(p.x) + margin;
    }
    // Packs two cell numbers into one key. The cast to unsigned keeps a negative cy from spreading
    // its sign bits over the upper half that holds cx. The 8 m and the 50 m grids both use it,
    // each in a container of its own.
    static int64_t cellKey(int cx, int cy) { return int64_t(cx) << 32 ^ uint32_t(cy); }
    static constexpr float kCell = 8;
    bool nearAvenues(Pt p, float margin) const {
        // The distance is taken straight north-south for one avenue and east-west for the other,
        // which is cheap and close enough for their gentle slopes. The 16 m covers half of the 22
        // m roadway and a verge; margin comes on top.
        if (std::abs(p.y - avenueAY(p.x)) < 16 + margin || std::abs(p.x - avenueBX(p.y)) < 16 + margin)
            return true;
        // The margin does not apply to the diagonal streets: their clearance was fixed when
        // clearAlong() marked the cells.
        return diagonalCells_.count(cellKey(int(std::floor(p.x / kCell)), int(std::floor(p.y / kCell)))) != 0;
    }
    // Marks the cells near a straight street that buildings keep clear of.
    void clearAlong(const std::vector<Pt>& pts, float reach) {
        // Each segment is sampled in tenths. The diagonals have a point every 30 m, so samples are
        // 3 m apart, well under the 8 m cell, and no cell along the street is skipped.
        for (size_t k = 0; k + 1 < pts.size(); ++k)
            for (float t = 0; t <= 1; t += 0.1f) {
                const float x = pts[k].x + (pts[k + 1].x - pts[k].x) * t,
                            y = pts[k].y + (pts[k + 1].y - pts[k].y) * t;
                // Rounded up to whole cells: a reach of 17 m gives 3, so a square of 7 by 7 cells
                // round each sample is marked.
                const int r = int(std::ceil(reach / kCell));
                for (int dx = -r; dx <= r; ++dx)
                    for (int dy = -r; dy <= r; ++dy)
                        diagonalCells_.insert(
                            cellKey(int(std::floor(x / kCell)) + dx, int(std::floor(y / kCell)) + dy));
            }
    }
    // Columns 2, 6, 10 and so on, and the central one. Bus routes take their north-south legs from
    // these columns, and with at least six columns number 2 is always among them, so that list is
    // not empty.
    bool bridgeStreet(int i) const { return i % 4 == 2 || i == centreI_; }
    // Thirds of the town's width and height, with the river overriding the rows: whatever lies
    // south of it is row 2, whatever lies north is at most row 1. A point 70 % down but still
    // north of the water gets int(2.1) = 2 and is put back to 1. Clamping keeps points outside the
    // grid in the outer districts.
    int districtOf(Pt p) const {
        const int col = std::clamp(int((p.x - x0_) / width() * 3), 0, 2);
        int row = std::clamp(int((p.y - y0_) / height() * 3), 0, 2);
        if (p.y > riverY(p.x)) row = 2;
        else if (row == 2) row = 1;
        return row * 3 + col;
    }

    // kind is "ул. ", "пр-т ", ...: the directory and the map both name a street with it,
    // so that a balloon's address reads as the street's label does.
    int addStreet(const QString& name, const QString& kind) {
        // A street's code is its index in m_.Streets, and the rest of the builder uses one for the
        // other. So entries may only be appended, never sorted or removed.
        Street s;
        s.Name = kind + name;
        s.Short = name;
        s.MapName = s.Name.toUpper();
        s.Code = int16_t(m_.Streets.size());
        m_.Streets.push_back(s);
        return int(m_.Streets.size()) - 1;
    }
    QString nextStreetName() {
        // The list holds 98 names. The 99th request has n = 98, so round 1 and base 0, and becomes
        // "1-я Садовая". From the tenth round on the ordinal stays at "9-я".
        const int n = streetCounter_++;
        const int base = n % int(kStreetNames.size());
        const int round = n / int(kStreetNames.size());
        return round == 0 ? kStreetNames[base] : kOrdinals[std::min(round - 1, 8)] + kStreetNames[base];
    }

    // Every object enters the map here. Its ID is its position plus one, so nothing may be
    // inserted or removed afterwards. The returned reference lets callers add a height or an
    // address, but holds only until a later push could make the vector grow, so use it before
    // adding the next object.
    MapObjectSpec& push(MapObjectSpec&& o) {
        o.ID = int32_t(m_.Plan.Objects.size()) + 1;
        if (o.Kind != 3 && o.Kind != 7) {
            // The centre of the bounding box, not of the area: for an L-shaped corner house of 34
            // by 30 m with 13 m wings it falls at 17, 15, in the notch. With no points at all the
            // start values cancel out to 0, 0.
            float a = 1e30f, b = 1e30f, c = -1e30f, d = -1e30f;
            for (const MapPointSpec& p : o.Points) {
                a = std::min(a, p.X), b = std::min(b, p.Y), c = std::max(c, p.X), d = std::max(d, p.Y);
            }
            o.LocalCentre = {(a + c) / 2, (b + d) / 2};
        } else if (o.Kind == 3) {
            // For a text this is its top-left anchor and not its visual middle, since text() has
            // already moved the anchor back.
            o.LocalCentre = {o.Text.X, o.Text.Y};
        } else {
            o.LocalCentre = {o.Note.X, o.Note.Y};
        }
        m_.Plan.Objects.push_back(std::move(o));
        return m_.Plan.Objects.back();
    }
    int count() const { return int(m_.Plan.Objects.size()); }

    static MapObjectSpec shape(uint8_t kind, int32_t cls, int32_t layer, std::vector<Pt> pts) {
        MapObjectSpec o;
        o.Kind = kind;
        o.Class = cls;
        o.Layer = layer;
        for (Pt p : pts) o.Points.push_back({p.x, p.y});
        return o;
    }
    MapObjectSpec& line(int32_t cls, int32_t layer, const std::vector<Pt>& pts, int32_t pen, float width,
                        int32_t casing = -1, uint8_t penStyle = 0) {
        MapObjectSpec o = shape(1, cls, layer, pts);
        o.PenColor = pen;
        o.Width = width;
        o.PenStyle = penStyle;
        // -1 means no casing; rgb() cannot return a negative number, so it never clashes with a
        // colour. With a casing, the brush colour carries the casing's colour and not a fill.
        if (casing >= 0) {
            o.Flags = 2;
            o.BrushColor = casing;
        } else {
            o.BrushStyle = 1;
        }
        return push(std::move(o));
    }
    MapObjectSpec& area(uint8_t kind, int32_t cls, int32_t layer, const std::vector<Pt>& pts, int32_t fill,
                        int32_t pen = -1) {
        MapObjectSpec o = shape(kind, cls, layer, pts);
        o.BrushColor = fill;
        // Here too a negative pen means that no outline colour was given, and the style is set in
        // place of the colour.
        if (pen < 0) o.PenStyle = 5;
        else o.PenColor = pen;
        return push(std::move(o));
    }
    MapObjectSpec& text(int32_t cls, int32_t layer, Pt centre, float angleDeg, float size, const QString& s,
                        int32_t colour, bool halo) {
        // The anchor is the text's top-left corner: move it back by half the
        // estimated extent along and across the writing direction.
        const float rad = angleDeg * float(M_PI) / 180;
        // Y grows downwards, so a positive angle turns the writing anticlockwise and needs the
        // minus sign. At 90 degrees along is (0, -1), text running up the map, and down is (1, 0).
        // A level text of ten letters at size 8 is taken as 48 by 8 m, so its anchor lies 24 m
        // left of the centre and 4 m above it.
        const Pt along{std::cos(rad), -std::sin(rad)};
        const Pt down{std::sin(rad), std::cos(rad)};
        const float w = kCharWidth * size * float(s.size()), h = size;
        MapObjectSpec o;
        o.Kind = 3;
        o.Class = cls;
        o.Layer = layer;
        o.PenColor = colour;
        o.BrushColor = rgb(255, 255, 255);
        o.Flags = halo ? 2 : 0;
        o.Text.X = centre.x - along.x * w / 2 - down.x * h / 2;
        o.Text.Y = centre.y - along.y * w / 2 - down.y * h / 2;
        // Stored in tenths of a degree, so 90 becomes 900; startText() divides by 10 to get the
        // angle back.
        o.Text.Angle = int32_t(std::lround(angleDeg * 10));
        o.Text.Size = size;
        o.Text.Text = s;
        return push(std::move(o));
    }
    MapObjectSpec& note(int32_t cls, int32_t layer, Pt at, const QString& library, const QString& picture,
                        const QString& s) {
        MapObjectSpec o;
        o.Kind = 7;
        o.Class = cls;
        o.Layer = layer;
        o.Note.X = at.x;
        o.Note.Y = at.y;
        o.Note.Library = library;
        o.Note.Picture = picture;
        o.Note.Text = s;
        return push(std::move(o));
    }

    // A street line sampled every 40 m, cut where it would run through water
    // unless it crosses on a bridge.
    // A street's lines and labels carry its name without a house: a click on
    // them picks the street.
    MapObjectSpec& onStreet(MapObjectSpec& o, int street) {
        o.Address = MapAddressSpec{.Town = 0, .Street = m_.Streets[size_t(street)].Code};
        return o;
    }

    void streetLine(int street, const std::vector<Pt>& pts, bool bridge, int32_t pen, int32_t casing,
                    float width) {
        // Collects neighbouring points that can be drawn as one line. Without a bridge, a wet
        // point ends the run and is dropped: of dry, wet, dry, dry only the last two make a line,
        // as a single point cannot. With a bridge the wet points stay in, the line runs on through
        // the water, and the deck is laid over it on a higher layer.
        std::vector<Pt> run;
        auto flush = [&] {
            if (run.size() >= 2) onStreet(line(cStreet, 0, run, pen, width, casing), street);
            run.clear();
        };
        std::vector<Pt> span;
        for (Pt p : pts) {
            const bool wet = inRiver(p, 6);
            if (wet && !bridge) {
                flush();
                continue;
            }
            run.push_back(p);
            if (wet) span.push_back(p);
        }
        flush();
        if (bridge && !span.empty()) bridgeOver(street, pts, pen, width);
    }

    // A bridge: a dark casing under a deck in the street's colour, a railing on
    // each side and splayed wings at the four corners, where the banks are.
    void bridgeOver(int street, const std::vector<Pt>& pts, int32_t pen, float width) {
        // A wider margin than the 6 m of streetLine(), so that the deck rests on the banks and
        // does not end at the water's edge. The points must come in order along the street,
        // because only the first and the last one found are kept.
        std::vector<Pt> deck;
        for (Pt p : pts)
            if (inRiver(p, 14)) deck.push_back(p);
        if (deck.size() < 2) return;
        // The deck is straight from bank to bank.
        deck = {deck.front(), deck.back()};
        const float dx = deck[1].x - deck[0].x, dy = deck[1].y - deck[0].y, len = std::hypot(dx, dy);
        // Guards the division just below when both ends fall on the same spot.
        if (len < 1) return;
        const Pt u{dx / len, dy / len}, n{-u.y, u.x};
        // The deck is drawn 4 m wider than the street, so its edge is at width / 2 + 2 and the
        // railing stands 2 m outside it: for a 22 m avenue at 13 and 15 m from the middle.
        const float half = width / 2 + 4;
        MapObjectSpec& b = onStreet(line(cStreet, 1, deck, pen, width + 4, rgb(84, 80, 76)), street);
        b.Flags = 3; // square ends and a casing
        for (const float side : {-1.0f, 1.0f}) {
            // Coordinates relative to the bridge: along follows the deck, across points outwards
            // on the current side. The wings use -7 at the first end and +7 at the last, so both
            // lead away from the bridge.
            auto at = [&](Pt p, float along, float across) {
                return Pt{p.x + u.x * along + n.x * side * across, p.y + u.y * along + n.y * side * across};
            };
            line(cStreetDetail, 1, {at(deck[0], 0, half), at(deck[1], 0, half)}, rgb(70, 66, 62), 1.6f);
            line(cStreetDetail, 1, {at(deck[0], 0, half), at(deck[0], -7, half + 6)}, rgb(70, 66, 62), 1.6f);
            line(cStreetDetail, 1, {at(deck[1], 0, half), at(deck[1], 7, half + 6)}, rgb(70, 66, 62), 1.6f);
        }
    }

    // Meadow under the whole map, so that the view never shows the bare background,
    // and fields and woods round the town.
    void countryside() {
        // The margin of 1700 m reaches well past the 600 m that finish() adds to the grid for the
        // map's bounds. Layer -12 keeps the meadow under the fields at -11 and the block grounds
        // at -10.
        const float left = x0_ - 1700, right = x0_ + width() + 1700, top = y0_ - 1700,
                    bottom = y0_ + height() + 1700;
        area(0, cCountry, -12, {{left, top}, {right, top}, {right, bottom}, {left, bottom}},
             rgb(228, 234, 212));
        const int32_t crops[] = {rgb(238, 232, 198), rgb(218, 230, 192), rgb(232, 222, 200)};
        // Cuts a rectangle into columns 140 to 320 m wide and each column into fields of its own,
        // so the field edges do not line up across columns. About one field in five is not drawn
        // and shows the meadow. The size and tilt are drawn from the random stream even then.
        auto fields = [&](float xa, float xb, float ya, float yb) {
            for (float x = xa; x < xb;) {
                const float w = float(r_.range(140, 320));
                for (float y = ya; y < yb;) {
                    const float h = float(r_.range(120, 260)), tilt = float(r_.range(-12, 12));
                    if (r_.chance(0.8))
                        area(0, cCountry, -11,
                             {{x + 6, y + 6 + tilt},
                              {x + w - 6, y + 6 - tilt},
                              {x + w - 6, y + h - 6 - tilt},
                              {x + 6, y + h - 6 + tilt}},
                             crops[r_.below(3)], rgb(200, 196, 170));
                    y += h;
                }
                x += w;
            }
        };
        // Strips to the south, the east and the north. The west is left to the woods and the
        // village.
        fields(x0_ - 200, x0_ + width() + 1400, y0_ + height() + 80, y0_ + height() + 1500);
        fields(x0_ + width() + 120, x0_ + width() + 1400, y0_ - 300, y0_ + height() + 80);
        fields(x0_ - 200, x0_ + width() + 1400, y0_ - 1500, y0_ - 220);
        // Woods west of the town, round the village.
        for (int k = 0; k < 4; ++k) {
            const Pt c{x0_ - float(r_.range(900, 1700)), y0_ + height() * float(r_.range(0.1, 0.9))};
            std::vector<Pt> edge;
            const float r = float(r_.range(220, 420));
            // Eighteen corners, one every 20 degrees, each at 0.7 to 1.2 times the radius for a
            // ragged edge; the factor 0.7 on y flattens the wood.
            for (int a = 0; a < 18; ++a) {
                const float t = float(a) / 18 * 2 * float(M_PI), q = r * float(r_.range(0.7, 1.2));
                edge.push_back({c.x + q * std::cos(t), c.y + q * 0.7f * std::sin(t)});
            }
            area(0, cCountry, -11, edge, rgb(186, 214, 166), rgb(150, 184, 134));
        }
    }

    void streets() {
        const float top = lineY(0), bottom = lineY(ny_), left = lineX(0), right = lineX(nx_);
        // One line more than there are columns, so that the last block has a street on its east
        // side too. vertical_[i] must stay in step with lineX(i): blocks, stops and labels look
        // streets up by line number.
        for (int i = 0; i <= nx_; ++i) {
            const bool main = i == centreI_;
            vertical_.push_back(main ? addStreet(kAvenueNames[0], QString::fromUtf8("пр-т "))
                                     : addStreet(nextStreetName(), QString::fromUtf8("ул. ")));
            std::vector<Pt> pts;
            for (float y = top; y <= bottom + 0.5f; y += 40) pts.push_back(warp(lineX(i), y));
            if (main) streetLine(vertical_.back(), pts, true, rgb(255, 236, 170), rgb(206, 166, 96), 22);
            else streetLine(vertical_.back(), pts, bridgeStreet(i), rgb(255, 255, 255), rgb(186, 178, 168), 14);
        }
        // Rows never get a bridge, not even the central one. A row that meets a bend of the river
        // is drawn as separate dry pieces that all carry the same street.
        for (int j = 0; j <= ny_; ++j) {
            const bool main = j == centreJ_;
            horizontal_.push_back(main ? addStreet(kAvenueNames[1], QString::fromUtf8("пр-т "))
                                       : addStreet(nextStreetName(), QString::fromUtf8("ул. ")));
            std::vector<Pt> pts;
            for (float x = left; x <= right + 0.5f; x += 40) pts.push_back(warp(x, lineY(j)));
            if (main) streetLine(horizontal_.back(), pts, false, rgb(255, 236, 170), rgb(206, 166, 96), 22);
            else streetLine(horizontal_.back(), pts, false, rgb(255, 255, 255), rgb(186, 178, 168), 14);
        }
    }

    void river() {
        // Runs 400 m past the grid at both ends so that the water does not stop at the last
        // street.
        const float left = lineX(0) - 400, right = lineX(nx_) + 400;
        std::vector<Pt> north, south, coarse;
        for (float x = left; x <= right; x += 30) {
            north.push_back({x, northBank(x)});
            south.push_back({x, southBank(x)});
        }
        // The north bank goes west to east and the south bank back again, which makes one closed
        // ring that does not cross itself.
        std::vector<Pt> outline = north;
        outline.insert(outline.end(), south.rbegin(), south.rend());
        area(0, cWater, -8, outline, rgb(158, 198, 236), rgb(112, 152, 204));
        // The overview outline takes every eighth point, one in 240 m, and always the last one, so
        // that both outlines end at the same x. Of 50 points it keeps 0, 8, ... 48 and 49.
        for (size_t k = 0; k < north.size(); k += 8) coarse.push_back(north[k]);
        coarse.push_back(north.back());
        // Counts down without letting the unsigned index wrap: k is tested before it is decreased.
        // The south bank is walked backwards for the same reason as in the full outline.
        for (size_t k = south.size(); k-- > 0;)
            if (k % 8 == 0 || k + 1 == south.size()) coarse.push_back(south[k]);
        area(0, cOverviewWater, -8, coarse, rgb(158, 198, 236));
        // Embankments on both banks.
        const QString emb = QString::fromUtf8("наб. ");
        // The embankments have fixed names and do not advance the street counter. The kind in
        // front keeps "наб. Речная" apart from the grid's "ул. Речная".
        embankments_[0] = addStreet(QString::fromUtf8("Речная"), emb);
        embankments_[1] = addStreet(QString::fromUtf8("Заречная"), emb);
        for (int side = 0; side < 2; ++side) {
            std::vector<Pt> pts;
            // The embankment follows the bank's long swings, not its small bays.
            for (float x = lineX(0); x <= lineX(nx_); x += 40) {
                const float bank = side == 0 ? riverY(x) - kRiverHalf - 12 * std::sin(x / 310.0f + phase_[0])
                                             : riverY(x) + kRiverHalf + 14 * std::sin(x / 270.0f + phase_[2]);
                pts.push_back({x, bank + (side == 0 ? -1 : 1) * 22});
            }
            onStreet(line(cStreet, 0, pts, rgb(255, 255, 255), 12, rgb(186, 178, 168)), embankments_[side]);
            // Only queued: labels have to wait until the buildings exist. The numbers mean nine
            // points, 320 m, to a stretch, letters of size 7 and a half-width of 9 m to stay
            // within.
            pendingLabels_.push_back({embankments_[side], pts, 9, 7, 9});
        }
        startText(text(cOverviewLabel, 10, {lineX(nx_ / 4), riverY(lineX(nx_ / 4))}, 0, 40,
                       QString::fromUtf8("р. Велья"), rgb(40, 80, 160), false));
        text(cStreetLabel, 10, {lineX(nx_ / 4 + 2), riverY(lineX(nx_ / 4 + 2))}, 0, 16,
             QString::fromUtf8("р. Велья"), rgb(40, 80, 160), false);
    }

    void avenues() {
        const float left = lineX(0), right = lineX(nx_), top = lineY(0), bottom = lineY(ny_);
        for (int a = 0; a < 2; ++a) {
            const int street = addStreet(kAvenueNames[2 + a], QString::fromUtf8("пр-т "));
            avenues_.push_back(street);
            std::vector<Pt> pts;
            if (a == 0)
                for (float x = left; x <= right; x += 30) pts.push_back({x, avenueAY(x)});
            else
                for (float y = top; y <= bottom; y += 30) pts.push_back({avenueBX(y), y});
            // Allowed to bridge because the avenues follow curves of their own and may reach the
            // river wherever its bends happen to be.
            streetLine(street, pts, true, rgb(255, 236, 170), rgb(206, 166, 96), 22);
            pendingLabels_.push_back({street, pts, 40, 10, 14});
            const Pt mid = pts[pts.size() / 2];
            startText(text(cOverviewLabel, 10, {mid.x, mid.y - 60}, 0, 60,
                           QString::fromUtf8("пр-т ") + kAvenueNames[2 + a], rgb(120, 80, 40), true));
        }
        // Two straight streets cut across the grid, as old roads do.
        const std::pair<Pt, Pt> diagonals[] = {
            {warp(lineX(centreI_), lineY(centreJ_)), {x0_ + width() * 0.04f, y0_ + height() * 0.06f}},
            {{x0_ + width() * 0.93f, y0_ + height() * 0.07f}, {x0_ + width() * 0.55f, riverMean_ - 420}},
        };
        // Both are drawn without a bridge. The second one ends 420 m north of the river's mean
        // line, beyond the 160 m swing and the 61 m of the bank.
        for (const auto& [from, to] : diagonals) {
            const int street = addStreet(nextStreetName(), QString::fromUtf8("ул. "));
            const float len = std::hypot(to.x - from.x, to.y - from.y);
            std::vector<Pt> pts;
            for (float t = 0; t <= len; t += 30)
                pts.push_back({from.x + (to.x - from.x) * t / len, from.y + (to.y - from.y) * t / len});
            streetLine(street, pts, false, rgb(255, 255, 255), rgb(186, 178, 168), 16);
            // Has to run before blocks(), since building() finds these streets only through the
            // marked cells.
            clearAlong(pts, 17);
            pendingLabels_.push_back({street, pts, 16, 8, 11});
        }
        const Pt c = warp(lineX(centreI_), lineY(centreJ_));
        startText(text(cOverviewLabel, 10, {c.x + 760, c.y - 50}, 0, 60,
                       QString::fromUtf8("пр-т ") + kAvenueNames[1], rgb(120, 80, 40), true));
        startText(text(cOverviewLabel, 10, {c.x + 50, c.y + 500}, 90, 60,
                       QString::fromUtf8("пр-т ") + kAvenueNames[0], rgb(120, 80, 40), true));
    }

    void railway() {
        // The track waves by 30 m, so it lies 60 to 120 m north of the first row. The bounds in
        // finish() reach exactly 120 m north and 600 m to each side to take it in; change them
        // together.
        const float y = lineY(0) - 90;
        std::vector<Pt> pts;
        for (float x = lineX(0) - 600; x <= lineX(nx_) + 600; x += 50) pts.push_back({x, y + 30 * std::sin(x / 1500)});
        line(cTransport, -5, pts, rgb(255, 255, 255), 6, rgb(70, 70, 70), 1);
        const float sx = lineX(int(nx_ * 0.8));
        // The same wave as the track at this x, so the platform and the texts sit beside the rails
        // wherever the track bends.
        const float sy = y + 30 * std::sin(sx / 1500);
        area(0, cTransport, -6, {{sx - 120, sy + 8}, {sx + 120, sy + 8}, {sx + 120, sy + 16}, {sx - 120, sy + 16}},
             rgb(200, 200, 200), rgb(120, 120, 120));
        station_ = {sx, sy + 45};
        startText(text(cOverviewLabel, 10, {sx, sy - 40}, 0, 40, QString::fromUtf8("ст. Демоград"),
                       rgb(60, 60, 60), true));
        startNote(note(cTransport, 20, {sx, sy - 12}, "Default", "11",
                       QString::fromUtf8("Железнодорожный вокзал")));
    }

    // Labels every so many points of a street that crosses others at angles of its own.
    struct LabelRun {
        // Every is the number of points in one stretch, not a distance: its length depends on how
        // densely the street was sampled. Corridor is a half-width.
        int Street;
        std::vector<Pt> Points;
        size_t Every;
        float Size, Corridor;
    };
    void labelsAlong(const LabelRun& l) {
        // Takes whole stretches only; a shorter rest at the end gets no label. Thirty points at
        // nine to a stretch give three attempts and leave three points over. The test for
        // crossings is switched off because an avenue or a diagonal would be found near itself and
        // none of its labels would pass.
        for (size_t k = 0; k + l.Every <= l.Points.size(); k += l.Every)
            labelOn(l.Street,
                    std::vector<Pt>(l.Points.begin() + long(k), l.Points.begin() + long(k + l.Every)), l.Size,
                    l.Corridor, false);
    }

    // In the pseudo-3D view a roof leans north by about its height: true when one
    // would cover a label around p.
    static constexpr float kRoofCell = 50;
    bool underRoof(Pt p, float halfHeight) const {
        // Buildings are filed by their centre, so neighbouring cells are searched as well, two to
        // the south and one to the north: the roofs that can cover p belong mostly to houses south
        // of it.
        const int cx = int(std::floor(p.x / kRoofCell)), cy = int(std::floor(p.y / kRoofCell));
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 2; ++dy) {
                const auto it = roofCells_.find(cellKey(cx + dx, cy + dy));
                if (it == roofCells_.end()) continue;
                for (const int index : it->second) {
                    const MapObjectSpec& o = m_.Plan.Objects[size_t(index)];
                    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
                    for (const MapPointSpec& q : o.Points)
                        x0 = std::min(x0, q.X), x1 = std::max(x1, q.X), y0 = std::min(y0, q.Y),
                        y1 = std::max(y1, q.Y);
                    // The covered strip runs from the south wall to the north wall minus the
                    // height. Nine floors are 27 m, so a house at y 100 to 113 covers 73 to 113. A
                    // label of half height 4 centred at y 70 reaches 75 with the spare metre and
                    // is hit; centred at 67 it reaches 72 and is clear.
                    const float lean = o.Height;
                    if (p.x < x0 - 0.2f * lean - 2 || p.x > x1 + 0.2f * lean + 2) continue;
                    if (y1 > p.y && y0 - lean < p.y + halfHeight + 1) return true;
                }
            }
        return false;
    }

    static float distanceToSegment(Pt p, Pt a, Pt b) {
        const float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        // Clamping keeps the nearest point between a and b. When both are the same point, the
        // result is the distance to it, without a division by zero.
        const float t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0f, 1.0f) : 0.0f;
        return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
    }

    // A label centred on a run of its street, written along the chord of the
    // run's middle: only where the run is long and straight enough that the
    // whole label stays inside the corridor of half-width corridor, off the water
    // and (for grid streets) off the avenues and diagonals that cross it.
    bool labelOn(int street, const std::vector<Pt>& run, float size, float corridor, bool avoidCrossings,
                 int32_t cls = cStreetLabel) {
        const Street& s = m_.Streets[size_t(street)];
        const QString caption = s.Name;
        // Half the estimated length and 2 m to spare. "ул. Садовая" at size 8 gives 26.4 + 2 =
        // 28.4 m, so its run must be at least 56.8 m long.
        const float half = kCharWidth * size * float(caption.size()) / 2 + 2;
        // Distance along the run up to each point. It starts with a zero, so at.back() is valid
        // even for an empty run, which is rejected just below.
        std::vector<float> at{0};
        for (size_t k = 1; k < run.size(); ++k)
            at.push_back(at.back() + std::hypot(run[k].x - run[k - 1].x, run[k].y - run[k - 1].y));
        const float mid = at.back() / 2;
        if (run.size() < 2 || at.back() < 2 * half) return false;
        // Finds the segment that contains distance d and interpolates in it; two equal points in a
        // row give 0 instead of a division by zero.
        auto pointAt = [&](float d) {
            size_t k = 1;
            while (k + 1 < run.size() && at[k] < d)
                ++k;
            const float t = at[k] > at[k - 1] ? (d - at[k - 1]) / (at[k] - at[k - 1]) : 0;
            return Pt{run[k - 1].x + (run[k].x - run[k - 1].x) * t,
                      run[k - 1].y + (run[k].y - run[k - 1].y) * t};
        };
        const Pt a = pointAt(mid - half), b = pointAt(mid + half);
        // How far the street may bend away from the straight text. With a half-width of 10 m and
        // size 8 that is 10 - 4 - 1 = 5 m.
        const float slack = corridor - size / 2 - 1;
        for (float d = mid - half; d <= mid + half; d += 4) {
            const Pt p = pointAt(d);
            // Grid street lines stop at their last dry point before the water, up to 40 m short of it.
            if (distanceToSegment(p, a, b) > slack || inRiver(p, avoidCrossings ? 50 : 4)) return false;
            if (avoidCrossings && nearAvenues(p, 2)) return false;
            // Roofs matter only to labels of the street scale; the overview labels are shown with
            // plain blocks in place of the buildings.
            if (cls == cStreetLabel && underRoof(p, size / 2)) return false;
        }
        // dy is negated because Y grows downwards. The result is then brought into the range above
        // -90 up to 90 so that the text is never upside down: a street running west gives 180 and
        // becomes 0, one running south gives -90 and becomes 90.
        float angle = float(std::atan2(-(b.y - a.y), b.x - a.x) * 180 / M_PI);
        if (angle > 90) angle -= 180;
        if (angle <= -90) angle += 180;
        onStreet(
            text(cls, 10, {(a.x + b.x) / 2, (a.y + b.y) / 2}, angle, size, caption, rgb(60, 60, 60), true),
            street);
        // Callers use the result to space labels: after a success they skip blocks, after a
        // failure they try the next one.
        return true;
    }

    void streetLabels() {
        // Files the roofs before any label is tried, as underRoof() looks nowhere else. The
        // village houses are made later and are not in m_.Buildings, so they play no part here.
        for (const Building& b : m_.Buildings) {
            const MapObjectSpec& o = m_.Plan.Objects[size_t(b.Index)];
            roofCells_[cellKey(int(std::floor(o.LocalCentre.X / kRoofCell)),
                               int(std::floor(o.LocalCentre.Y / kRoofCell)))]
                .push_back(b.Index);
        }
        for (const LabelRun& l : pendingLabels_)
            labelsAlong(l);
        // In the free run between two crossings, about every third block of a street.
        const float gap = kStreet / 2 + 3;
        // Samples a piece of a grid line about every 5 m and warps each point, so that labelOn()
        // sees the real bend. The callers shorten the piece by 13 m at both ends, half a street
        // and 3 m, to stay out of the crossings.
        auto run = [&](float xa, float ya, float xb, float yb) {
            std::vector<Pt> pts;
            const int n = std::max(2, int(std::hypot(xb - xa, yb - ya) / 5));
            for (int k = 0; k <= n; ++k)
                pts.push_back(warp(xa + (xb - xa) * k / n, ya + (yb - ya) * k / n));
            return pts;
        };
        // Starting at i % 3 staggers the labels of neighbouring streets. After a success j moves
        // on by three in all; a block where the label does not fit passes the chance to the next
        // block.
        for (int i = 0; i <= nx_; ++i)
            for (int j = i % 3; j < ny_; ++j)
                if (labelOn(vertical_[size_t(i)], run(lineX(i), lineY(j) + gap, lineX(i), lineY(j + 1) - gap),
                            8, i == centreI_ ? 14 : 10, true))
                    j += 2;
        for (int j = 0; j <= ny_; ++j)
            for (int i = j % 3; i < nx_; ++i)
                if (labelOn(horizontal_[size_t(j)],
                            run(lineX(i) + gap, lineY(j), lineX(i + 1) - gap, lineY(j)), 8,
                            j == centreJ_ ? 14 : 10, true))
                    i += 2;
        // The middle scales show the overview: there every fourth street is named in
        // larger letters over two blocks, which the plain overview blocks can take.
        for (int i = 2; i < nx_; i += 4)
            for (int j = 1 + i % 5; j + 1 < ny_; j += 6)
                labelOn(vertical_[size_t(i)], run(lineX(i), lineY(j) + gap, lineX(i), lineY(j + 2) - gap), 22,
                        60, true, cOverviewLabel);
        for (int j = 2; j < ny_; j += 4)
            for (int i = 1 + j % 5; i + 1 < nx_; i += 6)
                labelOn(horizontal_[size_t(j)], run(lineX(i) + gap, lineY(j), lineX(i + 2) - gap, lineY(j)),
                        22, 60, true, cOverviewLabel);
    }

    // What the start scale shows besides streets and blocks: the boxes that district names keep off.
    MapObjectSpec& startText(MapObjectSpec& o) {
        // Rebuilds the four corners of a text that may be turned, from its anchor and the same
        // size estimate as text(), and stores the upright box round them. Only boxes added before
        // districts() runs have an effect.
        const float rad = float(o.Text.Angle) / 10 * float(M_PI) / 180;
        const float w = kCharWidth * o.Text.Size * float(o.Text.Text.size()), h = o.Text.Size;
        const Pt a{o.Text.X, o.Text.Y}, along{std::cos(rad) * w, -std::sin(rad) * w},
            down{std::sin(rad) * h, std::cos(rad) * h};
        const float xs[] = {a.x, a.x + along.x, a.x + down.x, a.x + along.x + down.x};
        const float ys[] = {a.y, a.y + along.y, a.y + down.y, a.y + along.y + down.y};
        startIcons_.push_back({*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                               *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)});
        return o;
    }
    MapObjectSpec& startNote(MapObjectSpec& o) {
        // Half of 48 pixels is 24, and at 0.2 pixels a metre that is 120 m; the other 10 m are the
        // margin.
        const float r =
            130; // a picture of up to 48 pixels at the start scale's 0.2 pixels a metre, and a margin
        startIcons_.push_back({o.Note.X - r, o.Note.Y - r, o.Note.X + r, o.Note.Y + r});
        return o;
    }

    void districts() {
        // Value counts from 1, while Building::District holds the index from 0, so the two differ
        // by one.
        for (int d = 0; d < 9; ++d) m_.Districts.push_back({kDistrictNames[d], d + 1});
        const float w = width(), h = height(), size = 110;
        // The avenues are obstacles too: boxes along them.
        std::vector<std::array<float, 4>> obstacles = startIcons_;
        // Boxes 80 m wide every 60 m overlap along x and leave no gap there for a name to slip
        // through.
        for (float x = x0_; x <= x0_ + w; x += 60)
            obstacles.push_back({x - 40, avenueAY(x) - 40, x + 40, avenueAY(x) + 40});
        for (float y = y0_; y <= y0_ + h; y += 60)
            obstacles.push_back({avenueBX(y) - 40, y - 40, avenueBX(y) + 40, y + 40});
        // One box at each crossing up to 59 rows, then fewer: 90 rows give a step of 3. It keeps
        // the obstacle list short, since it is searched for every candidate spot.
        for (int j = 0; j <= ny_; j += std::max(1, ny_ / 30)) {
            const Pt a = warp(lineX(centreI_), lineY(j));
            obstacles.push_back({a.x - 40, a.y - 80, a.x + 40, a.y + 80});
        }
        for (int i = 0; i <= nx_; i += std::max(1, nx_ / 40)) {
            const Pt a = warp(lineX(i), lineY(centreJ_));
            obstacles.push_back({a.x - 80, a.y - 40, a.x + 80, a.y + 40});
        }
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const QString name = kDistrictNames[row * 3 + col].toUpper();
                const float lw = kCharWidth * size * float(name.size()), lh = size;
                Pt want{x0_ + w * (col + 0.5f) / 3, y0_ + h * (row + 0.5f) / 3};
                // The names of the middle and the bottom row are pushed apart, to the north and to
                // the south of the river, to agree with districtOf(), where the river divides
                // these two rows.
                if (row == 1 && want.y > riverMean_ - 250) want.y = riverMean_ - 250;
                if (row == 2) want.y = std::max(want.y, riverMean_ + 320);
                // The free spot nearest the district's middle, off the water and the obstacles.
                Pt best = want;
                // If no spot turns out to be free, best is still the wished-for place: a district
                // never goes without its name, though it may then overlap something.
                float bestDistance = 1e30f;
                // Tries 81 spots: nine across the district's third and nine up and down in steps
                // of a fortieth of the town's height, so at most a tenth away from the wished-for
                // y.
                for (int cy = 0; cy < 9; ++cy)
                    for (int cx = 0; cx < 9; ++cx) {
                        const Pt c{x0_ + w * (col + (cx + 0.5f) / 9) / 3, want.y + (cy - 4) * h / 40};
                        const float bx0 = c.x - lw / 2, bx1 = c.x + lw / 2, by0 = c.y - lh / 2,
                                    by1 = c.y + lh / 2;
                        bool free = bx0 > x0_ && bx1 < x0_ + w;
                        // The banks are curved, so the river is checked every 40 m along the name,
                        // which must lie wholly north or wholly south of it with 40 m to spare.
                        for (float x = bx0; free && x <= bx1; x += 40)
                            free = by1 < northBank(x) - 40 || by0 > southBank(x) + 40;
                        for (const auto& o : obstacles)
                            if (free && bx0 < o[2] && o[0] < bx1 && by0 < o[3] && o[1] < by1) free = false;
                        const float d = std::hypot(c.x - want.x, c.y - want.y);
                        if (free && d < bestDistance) best = c, bestDistance = d;
                    }
                text(cDistrictLabel, 11, best, 0, size, name, rgb(140, 110, 150), true);
            }
        // District borders follow the thirds of the grid and the river.
        const int32_t border = rgb(170, 120, 170);
        for (int k = 1; k < 3; ++k) {
            std::vector<Pt> v;
            const int i = nx_ * k / 3;
            // Moved 20 m west of the grid line, so that the border runs beside the street and not
            // on top of it.
            for (float y = lineY(0); y <= lineY(ny_); y += 40) v.push_back(warp(lineX(i) - kStreet, y));
            line(cDistrict, 2, v, border, 3, -1, 2);
        }
        std::vector<Pt> hline;
        // Only the upper of the two horizontal borders is drawn; between the lower rows the river
        // itself is the border.
        const int j = ny_ / 3;
        for (float x = lineX(0); x <= lineX(nx_); x += 40) hline.push_back(warp(x, lineY(j) - kStreet));
        line(cDistrict, 2, hline, border, 3, -1, 2);
    }

    // Platforms are keyed by crossing, axis and side so that routes share them.
    int platform(int i, int j, bool verticalAxis, int side, bool tram) {
        const auto key = std::make_tuple(i, j, verticalAxis, side);
        // Returning the existing platform is what makes routes share stops. Such a platform keeps
        // the tram flag and the picture of the route that created it.
        if (auto it = platforms_.find(key); it != platforms_.end()) return it->second;
        const auto crossing = std::make_pair(i, j);
        if (!stopNames_.count(crossing)) {
            QString name;
            // The chance is drawn first, so each new crossing takes one number from the random
            // stream even when the landmarks are used up. Swapping the two tests would change the
            // rest of the town.
            if (r_.chance(0.15) && landmarkNext_ < kStopLandmarks.size()) name = kStopLandmarks[landmarkNext_++];
            else {
                // A stop is named after the street being crossed, not the one the route follows.
                // If that name is taken, the followed street's short name is added, as in "ул.
                // Лесная/Садовая". The first platform at a crossing settles the name for the
                // others there.
                const Street& s = m_.Streets[size_t(verticalAxis ? horizontal_[size_t(j)] : vertical_[size_t(i)])];
                name = s.Name;
                if (usedStopNames_.contains(name)) {
                    const Street& t =
                        m_.Streets[size_t(verticalAxis ? vertical_[size_t(i)] : horizontal_[size_t(j)])];
                    name += u'/' + t.Short;
                }
            }
            usedStopNames_.insert(name);
            stopNames_.emplace(crossing, name);
        }
        const Pt c = warp(lineX(i), lineY(j));
        const float off = 15 * side;
        // Puts the platform 15 m to the side and 24 m beyond the crossing in the direction of
        // travel. Going south has side -1, which gives x - 15 and y + 24: west of the street, on
        // the right hand, and past the crossing.
        const Pt at = verticalAxis ? Pt{c.x + off, c.y - 24 * side} : Pt{c.x + 24 * side, c.y + off};
        Stop s;
        s.Name = stopNames_.at(crossing);
        s.Tram = tram;
        // Must be read before note() adds the object, when the count still equals the position it
        // will get.
        s.Index = count();
        // The map tells a stop by "ОСТ." in its street string.
        auto code = stopStreets_.find(s.Name);
        // Platforms with the same stop name share one street entry, so opposite sides of a
        // crossing do not fill the dictionary with duplicates.
        if (code == stopStreets_.end())
            code = stopStreets_.emplace(s.Name, addStreet(QString::fromUtf8("ОСТ. ") + s.Name, QString())).first;
        MapObjectSpec& o = note(cStopNote, 20, at, "tar-vin", tram ? "37" : "38", s.Name);
        onStreet(o, code->second);
        s.Id = o.ID;
        m_.Stops.push_back(s);
        const int index = int(m_.Stops.size()) - 1;
        platforms_.emplace(key, index);
        return index;
    }

    // A route over the crossings in order; the forward run uses the right-hand
    // platforms, the return run the opposite ones in reverse order.
    void route(const QString& name, int type, const std::vector<std::pair<int, int>>& path) {
        Route rt;
        rt.Name = name;
        rt.Type = type;
        // Crossings within 40 m of the water are left out, so that no platform stands in the
        // river. A route with fewer than two crossings left is dropped, which also guarantees that
        // the last one has a neighbour to take its direction from.
        std::vector<std::pair<int, int>> dry;
        for (const auto& c : path)
            if (!inRiver(warp(lineX(c.first), lineY(c.second)), 40)) dry.push_back(c);
        if (dry.size() < 2) return;
        const auto& crossings = dry;
        std::vector<int> back;
        for (size_t k = 0; k < crossings.size(); ++k) {
            const auto [i, j] = crossings[k];
            // The last crossing has no next one; it looks back to the previous crossing and keeps
            // the direction of arrival.
            const auto [ni, nj] = k + 1 < crossings.size() ? crossings[k + 1] : crossings[k - 1];
            const int di = k + 1 < crossings.size() ? ni - i : i - ni, dj = k + 1 < crossings.size() ? nj - j : j - nj;
            const bool verticalAxis = di == 0;
            // Right-hand side of travel in screen coordinates (Y down).
            const int side = verticalAxis ? (dj > 0 ? -1 : 1) : (di > 0 ? 1 : -1);
            rt.Forward.push_back(platform(i, j, verticalAxis, side, type == 2));
            back.push_back(platform(i, j, verticalAxis, -side, type == 2));
        }
        // Collected in forward order and turned round here, so both lists are in the order of
        // travel.
        rt.Backward.assign(back.rbegin(), back.rend());
        m_.Routes.push_back(std::move(rt));
    }

    // The river swings 160 m and its bank lies up to 62 m from the middle, together 222 m; the
    // limit of 320 m leaves about 100 m for the warp that bends the row.
    bool dryRow(int j) const { return std::abs(lineY(j) - riverMean_) > 320; }

    void stopsAndRoutes() {
        // Tram lines run along the two central avenues, with rails on the map.
        std::vector<std::pair<int, int>> t1, t2, t3;
        // The tram lines stop at every second crossing. The third goes down the central avenue and
        // turns east at the last row it reached: with centreJ_ = 6 it visits rows 1, 3 and 5 and
        // turns at 5. centreJ_ is at least 1, so there is always a last row to read.
        for (int j = 1; j < ny_; j += 2) t1.emplace_back(centreI_, j);
        for (int i = 1; i < nx_; i += 2) t2.emplace_back(i, centreJ_);
        for (int j = 1; j <= centreJ_; j += 2) t3.emplace_back(centreI_, j);
        for (int i = centreI_ + 2; i < nx_; i += 2) t3.emplace_back(i, t3.back().second);
        std::vector<Pt> rails;
        for (float y = lineY(0); y <= lineY(ny_); y += 40) rails.push_back(warp(lineX(centreI_), y));
        line(cTransport, 1, rails, rgb(110, 110, 110), 2);
        rails.clear();
        for (float x = lineX(0); x <= lineX(nx_); x += 40) rails.push_back(warp(x, lineY(centreJ_)));
        line(cTransport, 1, rails, rgb(110, 110, 110), 2);
        // Trams go first, so that a platform later shared with buses is created as a tram stop.
        route("1", 2, t1);
        route("2", 2, t2);
        route("3", 2, t3);

        // Buses, trolleybuses and route taxis: a vertical run on a bridge
        // street, a horizontal run on a dry street, a vertical run again.
        std::vector<int> bridges;
        for (int i = 1; i < nx_; ++i)
            if (bridgeStreet(i)) bridges.push_back(i);
        std::vector<int> dry;
        for (int j = 1; j < ny_; ++j)
            if (dryRow(j)) dry.push_back(j);
        // A third of the columns, but 6 to 30 routes: 29 columns give 9 buses. The six added in
        // the loop are three trolleybuses, then three route taxis.
        const int buses = std::clamp(nx_ / 3, 6, 30);
        for (int n = 0; n < buses + 6; ++n) {
            const int i1 = r_.pick(bridges), i2 = r_.pick(bridges);
            const int j1 = r_.pick(dry);
            const int ja = r_.between(0, 2), jb = ny_ - r_.between(0, 2);
            std::vector<std::pair<int, int>> path;
            // A stop at every third crossing, about 400 m apart, the same crossings for
            // every route so that routes on one street share their stops.
            for (int j = ja; j != j1; j += (j1 > ja ? 1 : -1))
                if (j == ja || j % 3 == 0) path.emplace_back(i1, j);
            // Lets the loop run in either direction and still include i2.
            const int step = i2 >= i1 ? 1 : -1;
            for (int i = i1; i != i2 + step; i += step)
                if (i == i1 || i % 3 == 0) path.emplace_back(i, j1);
            // The corner has to be on the path even when its number is no multiple of three: from
            // column 2 to 10 the loop gives 2, 3, 6, 9 and this adds 10. Without it the next leg
            // would start with a diagonal jump, and route() could not tell its axis.
            if (path.back().first != i2) path.emplace_back(i2, j1);
            for (int j = j1 + 1; j <= jb; ++j)
                if (j % 3 == 0 || j == jb) path.emplace_back(i2, j);
            // Too short to be worth a route. Its number is not used again, so the numbering can
            // have gaps.
            if (path.size() < 3) continue;
            // A corner crossing takes the axis of its outgoing run.
            QString name;
            int type = 1;
            if (n < buses) name = QString::number(n + 1);
            else if (n < buses + 3) {
                name = QString::fromUtf8("Т") + QString::number(n - buses + 1);
                type = 3;
            } else {
                name = QString::number(100 + n - buses) + QString::fromUtf8("м");
                type = 4;
            }
            route(name, type, path);
        }
    }

    void landmarks() {
        const Pt c =
            warp((lineX(centreI_) + lineX(centreI_ + 1)) / 2, (lineY(centreJ_ - 1) + lineY(centreJ_)) / 2);
        // Read by blocks(), which leaves this block open, and by perimeter(), which puts a public
        // building into the block east of it.
        square_ = {centreI_, centreJ_ - 1};
        startNote(note(cEvent, 20, c, "Default", "48", QString::fromUtf8("Памятник основателям города")));
        area(6, cWater, -6,
                                {{c.x - 14, c.y + 20}, {c.x + 14, c.y + 20}, {c.x + 14, c.y + 44}, {c.x - 14, c.y + 44}},
                                rgb(150, 200, 240), rgb(90, 140, 200));
        text(cStreetLabel, 10, {c.x, c.y - 30}, 0, 12, QString::fromUtf8("пл. Согласия"), rgb(60, 60, 60), true);
        startNote(note(cTransport, 20, station_, "Default", "8", QString::fromUtf8("Автостанция")));
    }

    std::vector<Pt> rect(float x0, float y0, float x1, float y1) const {
        return {warp(x0, y0), warp(x1, y0), warp(x1, y1), warp(x0, y1)};
    }

    // Registers a building polygon with the street it faces; the numbers come later.
    void building(std::vector<Pt> pts, int floors, int street, float along, int side, int street2 = -1,
                  float along2 = 0, int side2 = 0, bool yard = false, int32_t cls = cBuilding) {
        // One corner too close to the water or an avenue rejects the whole building. The caller
        // has already drawn its size and floors by then, so a rejected building still moves the
        // random stream on.
        for (Pt p : pts)
            if (inRiver(p, 22) || nearAvenues(p, 6)) return;
        if (count() >= budget_) return;
        const bool tall = floors >= 9;
        const int32_t fill = cls == cKindergarten ? rgb(246, 222, 196)
                             : cls == cSchool   ? rgb(226, 204, 204)
                             : tall             ? rgb(206, 208, 218)
                             : floors <= 2      ? rgb(226, 206, 176)
                                                : rgb(232, 216, 190);
        MapObjectSpec& o = area(0, cls, 5, pts, fill, rgb(140, 128, 116));
        // Three metres a floor; underRoof() takes this height as the reach of the roof.
        o.Height = float(floors) * 3.0f;
        // Creates the address empty. numberHouses() reads through it without a check, so every
        // building in m_.Buildings must have one.
        o.Address = MapAddressSpec{};
        Building b;
        // The object has just been added, so it is the last one.
        b.Index = count() - 1;
        b.Id = o.ID;
        b.Street = street;
        b.Street2 = street2;
        b.Floors = floors;
        b.Yard = yard;
        b.Cx = o.LocalCentre.X;
        b.Cy = o.LocalCentre.Y;
        b.District = districtOf({b.Cx, b.Cy});
        // A number is drawn only for street houses of three floors or more; changing the order of
        // the tests would shift the random stream.
        b.Commercial = !yard && floors >= 3 && r_.chance(0.6);
        m_.Buildings.push_back(b);
        const int n = int(m_.Buildings.size()) - 1;
        // along is a grid coordinate before the warp and is used only to sort the houses of one
        // street. A corner building is entered under both its streets, and the flag tells
        // numberHouses() which of its two numbers to fill in.
        facing_[street].push_back({along, side, n, false});
        if (street2 >= 0) facing_[street2].push_back({along2, side2, n, true});
    }

    void tree(Pt p, float d) {
        area(6, cUndefined, 3, {{p.x - d, p.y - d}, {p.x + d, p.y - d}, {p.x + d, p.y + d}, {p.x - d, p.y + d}},
             rgb(118, 178, 98), rgb(86, 146, 76));
    }

    void blocks() {
        // Ground of every block first: they are cheap and always wanted.
        struct Block {
            int i, j;
            int kind; // 0 perimeter, 1 slabs, 2 houses, 3 park, 4 square, 5 bank
        };
        std::vector<Block> list;
        for (int j = 0; j < ny_; ++j)
            for (int i = 0; i < nx_; ++i) {
                const float bx0 = lineX(i) + kStreet / 2, bx1 = lineX(i + 1) - kStreet / 2;
                const float by0 = lineY(j) + kStreet / 2, by1 = lineY(j + 1) - kStreet / 2;
                const Pt centre = warp((bx0 + bx1) / 2, (by0 + by1) / 2);
                // No ground where the middle of the block is in the water or within 25 m of it.
                if (inRiver(centre, 25)) continue;
                // Distance from the town's middle in blocks, 0 at the centre and nearly 1 at the
                // edge: column 0 of 30 gives 14.5 / 15 = 0.97. Taking the larger of the two
                // directions makes the zones square rings.
                const float ri = std::abs(i + 0.5f - nx_ / 2.0f) / (nx_ / 2.0f);
                const float rj = std::abs(j + 0.5f - ny_ / 2.0f) / (ny_ / 2.0f);
                const float rr = std::max(ri, rj);
                int kind = rr < 0.3f ? 0 : rr < 0.7f ? (r_.chance(0.5) ? 1 : 0) : 2;
                // The order sets the priority: a bank wins over the square, and the square over a
                // park. The fixed pattern gives a larger town its parks whatever the dice say:
                // with 29 columns and 22 rows, columns 5, 16 and 27 meet rows 4 and 13.
                if (inRiver(centre, 70)) kind = 5;
                else if (i == square_.first && j == square_.second) kind = 4;
                else if (r_.chance(0.06) || (i % 11 == 5 && j % 9 == 4)) kind = 3;
                list.push_back({i, j, kind});
                const std::vector<Pt> ground = rect(bx0, by0, bx1, by1);
                const int32_t groundFill = kind == 3 || kind == 5 ? rgb(196, 228, 176)
                                           : kind == 4            ? rgb(222, 218, 210)
                                                                  : rgb(240, 236, 226);
                if (kind == 3 || kind == 5) {
                    area(0, cPark, -7, ground, groundFill);
                    area(0, cOverviewPark, -7, ground, groundFill);
                } else {
                    area(0, cQuarter, -10, ground, groundFill);
                    area(0, cOverviewBlock, -9, ground, kind == 4 ? rgb(222, 218, 210) : rgb(218, 206, 190));
                }
            }
        // Set only now, so the grounds above are not limited. Of 10000 objects buildings may fill
        // the list up to 9300; the rest is left for details, labels, the village and trees.
        budget_ = int(o_.Objects * 0.93);
        for (const Block& b : list) {
            const float bx0 = lineX(b.i) + kStreet / 2 + 4, bx1 = lineX(b.i + 1) - kStreet / 2 - 4;
            const float by0 = lineY(b.j) + kStreet / 2 + 4, by1 = lineY(b.j + 1) - kStreet / 2 - 4;
            const int west = vertical_[size_t(b.i)], east = vertical_[size_t(b.i + 1)];
            const int north = horizontal_[size_t(b.j)], south = horizontal_[size_t(b.j + 1)];
            switch (b.kind) {
            case 0: perimeter(b.i, b.j, bx0, by0, bx1, by1, west, east, north, south); break;
            case 1: slabs(bx0, by0, bx1, by1, north, south); break;
            case 2: houses(bx0, by0, bx1, by1, north, south); break;
            case 3: park(bx0, by0, bx1, by1); break;
            default: break;
            }
            // Remembers where fill() may plant trees. The rows of a perimeter block are 13 m deep,
            // so an inset of 22 m keeps 9 m clear behind them.
            if (b.kind == 3 || b.kind == 5) parks_.push_back({bx0, by0, bx1, by1});
            else if (b.kind == 2) gardens_.push_back({bx0, by0 + 16, bx1, by1 - 16});
            else if (b.kind <= 1) gardens_.push_back({bx0 + 22, by0 + 22, bx1 - 22, by1 - 22});
        }
    }

    // Perimeter block: an L-shaped corner building at each corner with two
    // addresses, rows along the four sides, now and then a building in the yard.
    void perimeter(int i, int j, float x0, float y0, float x1, float y1, int west, int east, int north,
                   int south) {
        // Runs from 0 in the middle to about 0.5 at the edge, as it divides by the whole width,
        // unlike the measure in blocks(). Below 0.15 houses have 5 to 9 floors, further out 3 to
        // 6.
        const float centre = std::max(std::abs(i + 0.5f - nx_ / 2.0f) / nx_, std::abs(j + 0.5f - ny_ / 2.0f) / ny_);
        const int lo = centre < 0.15f ? 5 : 3, hi = centre < 0.15f ? 9 : 6;
        // d is the depth of a wing, arm its length along the north or south street, leg along the
        // west or east one. The sides passed below must agree between blocks: houses south of a
        // row or west of a column get -1, odd numbers, the others 1, even, so one side of a street
        // keeps one parity.
        const float d = 13, leg = 30, arm = 34;
        // Corners: north-west, north-east, south-east, south-west.
        building({warp(x0, y0), warp(x0 + arm, y0), warp(x0 + arm, y0 + d), warp(x0 + d, y0 + d),
                  warp(x0 + d, y0 + leg), warp(x0, y0 + leg)},
                 r_.between(lo, hi), north, x0, -1, west, y0, 1);
        building({warp(x1 - arm, y0), warp(x1, y0), warp(x1, y0 + leg), warp(x1 - d, y0 + leg),
                  warp(x1 - d, y0 + d), warp(x1 - arm, y0 + d)},
                 r_.between(lo, hi), north, x1, -1, east, y0, -1);
        building({warp(x1 - d, y1 - leg), warp(x1, y1 - leg), warp(x1, y1), warp(x1 - arm, y1),
                  warp(x1 - arm, y1 - d), warp(x1 - d, y1 - d)},
                 r_.between(lo, hi), south, x1, 1, east, y1, -1);
        building({warp(x0, y1 - leg), warp(x0 + d, y1 - leg), warp(x0 + d, y1 - d), warp(x0 + arm, y1 - d),
                  warp(x0 + arm, y1), warp(x0, y1)},
                 r_.between(lo, hi), south, x0, 1, west, y1, 1);
        // Rows between the corners.
        for (int side = 0; side < 2; ++side) {
            const float y = side == 0 ? y0 : y1 - d;
            for (float x = x0 + arm + r_.range(3, 8); x + 18 < x1 - arm;) {
                // The last house is cut to end 3 m before the corner building; if less than 14 m
                // would remain, the gap stays open.
                const float w = std::min(float(r_.range(18, 34)), x1 - arm - 3 - x);
                if (w < 14) break;
                building(rect(x, y, x + w, y + d), r_.between(lo, hi), side == 0 ? north : south, x + w / 2,
                         side == 0 ? -1 : 1);
                x += w + r_.range(2, 8);
            }
        }
        for (int side = 0; side < 2; ++side) {
            const float x = side == 0 ? x0 : x1 - d;
            // In the shallowest rows a block is 102 - 28 = 74 m deep and the two corner legs leave
            // 14 m, so no house fits on these sides.
            for (float y = y0 + leg + r_.range(3, 6); y + 14 < y1 - leg;) {
                const float h = std::min(float(r_.range(14, 24)), y1 - leg - 3 - y);
                if (h < 12) break;
                building(rect(x, y, x + d, y + h), r_.between(lo, hi), side == 0 ? west : east, y + h / 2,
                         side == 0 ? 1 : -1);
                y += h + r_.range(2, 6);
            }
        }
        if (r_.chance(0.35)) {
            const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            const bool school = r_.chance(0.3);
            // Passed as a yard building, so it borrows the number of a neighbour on the north
            // street and adds a letter.
            building(rect(cx - 18, cy - 9, cx + 18, cy + 9), school ? 3 : r_.between(1, 2), north, cx, -1, -1, 0, 0,
                     true, school ? cSchool : (r_.chance(0.2) ? cKindergarten : cBuilding));
        }
        if (i == square_.first + 1 && j == square_.second) {
            // The town administration faces the square.
            building(rect(x0 + 20, (y0 + y1) / 2 - 14, x0 + 50, (y0 + y1) / 2 + 14), 4, west, (y0 + y1) / 2, 1, -1,
                     0, 0, false, cBuilding);
        }
    }

    void slabs(float x0, float y0, float x1, float y1, int north, int south) {
        const float d = 13;
        if (r_.chance(0.5)) {
            for (int k = 0; k < 2; ++k) {
                const float y = k == 0 ? y0 + 4 : y1 - d - 4;
                // A block is 100 to 172 m wide inside its margins, so the range never turns round:
                // at 100 m a slab is 70 to 90 m long, and at least 10 m are left to shift it
                // sideways in the next line.
                const float len = r_.range(70, x1 - x0 - 10);
                const float x = x0 + r_.range(2, x1 - x0 - len - 2);
                building(rect(x, y, x + len, y + d), r_.between(9, 16), k == 0 ? north : south, x + len / 2,
                         k == 0 ? -1 : 1);
            }
        } else {
            const int n = r_.between(3, 4);
            // Slabs standing across the block share its width evenly. Four of them in 100 m get 25
            // m each, which leaves 12 m between slabs 13 m thick.
            const float pitch = (x1 - x0) / n;
            for (int k = 0; k < n; ++k) {
                const float x = x0 + k * pitch + (pitch - d) / 2;
                // Their ends touch both streets, so the addresses alternate between the north and
                // the south one.
                const bool top = k % 2 == 0;
                building(rect(x, y0 + 6, x + d, y1 - 6), r_.between(9, 16), top ? north : south, x + d / 2,
                         top ? -1 : 1);
            }
        }
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        area(0, cUndefined, -6, rect(cx - 12, cy - 8, cx + 12, cy + 8), rgb(214, 196, 160), rgb(170, 150, 120));
    }

    void houses(float x0, float y0, float x1, float y1, int north, int south) {
        for (int side = 0; side < 2; ++side)
            for (float x = x0 + r_.range(2, 6); x + 9 < x1;) {
                // A house and the gap after it take 14 to 22 m. Width, depth and setback are drawn
                // anew each time, so the rows do not look ruled.
                const float w = r_.range(8, 12), h = r_.range(8, 11);
                const float y = side == 0 ? y0 + r_.range(3, 7) : y1 - h - r_.range(3, 7);
                building(rect(x, y, x + w, y + h), r_.between(1, 2), side == 0 ? north : south, x + w / 2,
                         side == 0 ? -1 : 1);
                x += w + r_.range(6, 10);
            }
    }

    void park(float x0, float y0, float x1, float y1) {
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        line(cUndefined, -6, {warp(x0, y0), warp(cx, cy), warp(x1, y1)}, rgb(232, 222, 190), 3);
        line(cUndefined, -6, {warp(x1, y0), warp(cx, cy), warp(x0, y1)}, rgb(232, 222, 190), 3);
        if (r_.chance(0.4)) {
            const Pt c = warp(cx + 25, cy - 18);
            area(6, cWater, -6, {{c.x - 18, c.y - 11}, {c.x + 18, c.y - 11}, {c.x + 18, c.y + 11}, {c.x - 18, c.y + 11}},
                 rgb(158, 198, 236), rgb(112, 152, 204));
        }
        if (r_.chance(0.3)) {
            const bool playground = r_.chance(0.5);
            note(cPark, 20, warp(cx, cy), "Default", playground ? "47" : "22",
                 playground ? QString::fromUtf8("Детская площадка") : QString::fromUtf8("Сквер"));
        }
    }

    // A village west of the town, a locality of its own (town code 1): one street
    // with a few numbered houses. It takes nothing from the random stream, so
    // the town itself comes out the same.
    void village() {
        const int street = addStreet(QString::fromUtf8("Деревенская"), QString::fromUtf8("ул. "));
        const int16_t code = m_.Streets[size_t(street)].Code;
        // Plain map coordinates without the warp, 200 to 520 m west of the first street.
        const float xa = lineX(0) - 520, xb = lineX(0) - 200, y = lineY(std::max(2, ny_ / 4));
        auto onVillageStreet = [&](MapObjectSpec& o, const QString& house) {
            o.Address = MapAddressSpec{.Town = 1, .Street = code, .House = plat::toCp1251(house)};
        };
        std::vector<Pt> pts;
        // The 320 m are exactly eight steps of 40; the added half metre keeps rounding from losing
        // the last point.
        for (float x = xa; x <= xb + 0.5f; x += 40) pts.push_back({x, y + 10 * std::sin((x - xa) / 90)});
        onVillageStreet(line(cStreet, 0, pts, rgb(255, 255, 255), 8, rgb(190, 190, 190)), QString());
        const QStringList north = {"1", "3", "5", "7"}, south = {"2", "4", "4а", "6"};
        for (int k = 0; k < 4; ++k) {
            const float x = xa + 30 + float(k) * 72;
            for (int side = 0; side < 2; ++side) {
                const float y0 = side == 0 ? y - 36 : y + 14, y1 = y0 + 20;
                // These houses go into neither m_.Buildings nor facing_, so numberHouses() leaves
                // their address, with its town code 1, as it is set here.
                MapObjectSpec& o = area(0, cBuilding, 5, {{x, y0}, {x + 26, y0}, {x + 26, y1}, {x, y1}},
                                        rgb(226, 206, 176), rgb(140, 128, 116));
                o.Height = 4;
                onVillageStreet(o, side == 0 ? north[k] : south[k]);
            }
        }
        onVillageStreet(text(cStreetLabel, 10, {(xa + xb) / 2, y - 52}, 0, 11, QString::fromUtf8("ул. Деревенская"),
                             rgb(60, 60, 60), true),
                        QString());
        text(cDistrictLabel, 11, {(xa + xb) / 2, y - 110}, 0, 60, QString::fromUtf8("ЛИПОВКА"), rgb(140, 110, 150),
             true);
    }

    // Trees in parks, gardens and along the avenues fill the map up to the size asked for.
    void fill() {
        // Never below what is already there: if the earlier steps went over the size asked for, no
        // tree is added and nothing is removed.
        const int target = std::max(o_.Objects, count());
        std::vector<std::array<float, 4>> spots = parks_;
        spots.insert(spots.end(), gardens_.begin(), gardens_.end());
        // Without any park or garden the random pick below would read from an empty list, so a
        // strip north of the town serves instead.
        if (spots.empty()) spots.push_back({x0_, y0_ - 200, x0_ + 400, y0_ - 140});
        int misses = 0;
        while (count() < target) {
            const auto& s = spots[size_t(r_.below(int(spots.size())))];
            const float x = float(r_.range(s[0] + 4, s[2] - 4));
            const float y = float(r_.range(s[1] + 4, s[3] - 4));
            const Pt p = warp(x, y);
            const float d = float(r_.range(2.5, 4.5));
            // A spot near an avenue is tried again, but the count runs over the whole fill: after
            // 100000 misses trees are accepted anywhere, so the loop is sure to end.
            if (nearAvenues(p, 4) && ++misses < 100000) continue;
            tree(p, d);
        }
    }

    struct Facing {
        float Along;
        int Side; // -1 odd numbers, 1 even numbers
        int Building;
        bool Second;
    };

    void numberHouses() {
        for (auto& [street, list] : facing_) {
            // Sorted along the street so that numbers rise from west to east or from north to
            // south. The stable sort keeps houses at equal positions in the order they were built,
            // so the numbers do not depend on the library's sort.
            std::stable_sort(list.begin(), list.end(), [](const Facing& a, const Facing& b) { return a.Along < b.Along; });
            int odd = 1, even = 2;
            QString lastOdd, lastEven;
            int letterOdd = 0, letterEven = 0;
            for (const Facing& f : list) {
                Building& b = m_.Buildings[size_t(f.Building)];
                int& next = f.Side < 0 ? odd : even;
                QString& last = f.Side < 0 ? lastOdd : lastEven;
                int& letter = f.Side < 0 ? letterOdd : letterEven;
                QString number;
                // A yard building takes the last number given on its side and a letter: after 7
                // come 7а and 7б, and the next street house is 9 and starts the letters afresh.
                // With no number given yet on that side, it gets a plain one of its own.
                if (b.Yard && !last.isEmpty()) {
                    number = last + QString(QChar(0x0430 + letter++)); // а, б, в ...
                } else {
                    number = QString::number(next);
                    next += 2;
                    last = number;
                    letter = 0;
                }
                (f.Second ? b.House2 : b.House) = number;
            }
        }
        // Copied to the map only now, as a corner building gets its two numbers from two different
        // streets, possibly far apart in the loop above.
        for (Building& b : m_.Buildings) {
            MapAddressSpec& a = *m_.Plan.Objects[size_t(b.Index)].Address;
            a.Town = 0;
            a.Street = m_.Streets[size_t(b.Street)].Code;
            a.House = plat::toCp1251(b.House);
            if (b.Street2 >= 0) {
                a.Street2 = m_.Streets[size_t(b.Street2)].Code;
                a.House2 = plat::toCp1251(b.House2);
            }
        }
    }

    void finish() {
        MapStreamPlan& p = m_.Plan;
        p.Version = 14;
        p.NameMap = m_.TownName;
        p.CreatedBy = "make-demo-town";
        p.Mashtab = 1000;
        p.Date = 0;
        // IDs run from 1 without gaps, so the next free one is the count plus one. It is right
        // only if no object is added after this.
        p.NextId = count() + 1;
        p.Scale = 20;
        for (const Street& s : m_.Streets) p.Streets.emplace_back(s.MapName, s.Code);
        // Sorts the plan's own copy by name. m_.Streets has to keep its order, because buildings
        // and codes refer to it by index.
        std::sort(p.Streets.begin(), p.Streets.end());
        p.NextStreetCode = int32_t(m_.Streets.size());
        // The codes must match the Town values set in onStreet() and numberHouses(), which is 0,
        // and in village(), which is 1.
        p.Towns = {{m_.TownName.toUpper(), 0}, {QString::fromUtf8("ЛИПОВКА"), 1}};
        p.NextTownCode = 2;
        m_.MinX = lineX(0) - 600;
        m_.MaxX = lineX(nx_) + 600;
        m_.MinY = lineY(0) - 120;
        m_.MaxY = lineY(ny_) + 30;
        p.XWind = -2500;
        p.YWind = -1750;
    }

    // Held by reference, so the options and the random source must outlive the builder.
    const DemoTownOptions& o_;
    Random& r_;
    Map m_;
    int nx_ = 0, ny_ = 0, centreI_ = 0, centreJ_ = 0;
    float x0_ = 0, y0_ = 0, riverMean_ = 0;
    int streetCounter_ = 0;
    // No limit in practice until blocks() sets the real one.
    int budget_ = 1 << 30;
    std::vector<float> xs_, ys_; // grid lines before the warp
    float phase_[4] = {0, 0, 0, 0};
    std::unordered_set<int64_t> diagonalCells_;
    // Filled at the start of streetLabels(); before that underRoof() finds nothing.
    std::unordered_map<int64_t, std::vector<int>> roofCells_; // buildings by 50-metre cell
    std::vector<LabelRun> pendingLabels_;
    std::vector<std::array<float, 4>> startIcons_; // boxes of what the start scale shows besides the streets
    // The first two are indexed by grid line number; the values are indices into m_.Streets.
    std::vector<int> vertical_, horizontal_, avenues_;
    int embankments_[2] = {0, 0};
    Pt station_{0, 0};
    std::pair<int, int> square_{0, 0};
    std::map<std::tuple<int, int, bool, int>, int> platforms_;
    std::map<std::pair<int, int>, QString> stopNames_;
    std::map<QString, int> stopStreets_;
    QSet<QString> usedStopNames_;
    int landmarkNext_ = 0;
    std::map<int, std::vector<Facing>> facing_;
    // West, north, east and south edges in grid coordinates; fill() warps each tree's position
    // itself.
    std::vector<std::array<float, 4>> parks_, gardens_;
};

} // namespace

Map BuildMap(const DemoTownOptions& options, Random& random) {
    // The random source is left wherever the town's draws ended, so whatever the caller draws from
    // it next depends on the options given here.
    return Builder(options, random).build();
}

} // namespace townbuilder::demo
