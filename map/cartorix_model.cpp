// TCartorix: payload access, dictionaries, bounds, extents and clearing.
#include "map/cartorix.h"

#include "map/list_summary.h"

#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>

#include <array>
#include <utility>
#include <atomic>
#include <memory>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Font faces the map's options name, resolved to installed metric-compatible faces.
QString mapFace(const QString& face) {
    // Matching is by prefix on the trimmed, lower-cased name, so "Arial Narrow" also becomes
    // Liberation Sans. A name that matches nothing is returned as it came.
    const QString f = face.trimmed().toLower();
    if (f.startsWith(QLatin1String("times new roman"))) return QStringLiteral("Liberation Serif");
    if (f.startsWith(QLatin1String("courier new"))) return QStringLiteral("Liberation Mono");
    if (f.startsWith(QLatin1String("arial"))) return QStringLiteral("Liberation Sans");
    return face;
}

// The probe font in advancesOf and the scaling in width both rest on this one value, so they must
// keep sharing it.
constexpr int kReferenceCell = 256;

} // namespace

// Advances of a face's characters, measured once at a reference cell height and
// scaled, so any size costs one table lookup per character and the font engine
// cache is not churned by one engine per size.
struct TFaceAdvances {
    // Indexed by the cp1251 byte. An entry means nothing until its flag in measured is set.
    std::array<double, 256> byChar{};
    // Set once the advance is in byChar, for readers on other threads (the GUI thread
    // alone measures).
    std::array<std::atomic<bool>, 256> measured{};
    bool anyMeasured = false; // read on the GUI thread only
    std::unique_ptr<QFontMetricsF> metrics;

    // The advance is stored before its flag, and the flag with release order, so a thread that
    // sees the flag by an acquire load also sees the advance. Swapping the two stores would let it
    // read a zero.
    void measure(uint8_t c) {
        const QString one = plat::fromCp1251(QByteArrayView(reinterpret_cast<const char*>(&c), 1));
        byChar[c] = metrics->horizontalAdvance(one.at(0));
        measured[c].store(true, std::memory_order_release);
        anyMeasured = true;
    }
    // The sum of the advances without kerning at a GDI cell height (ascent + descent) of
    // cellHeight pixels; every character of the text measured.
    double width(int cellHeight, QByteArrayView cp1251) const {
        double w = 0;
        for (const char c : cp1251) w += byChar[uint8_t(c)];
        // Advances scale linearly with the cell: characters adding up to 512 at the reference cell
        // of 256 give 512 * 20 / 256 = 40 pixels at a cell height of 20.
        return w * double(cellHeight) / kReferenceCell;
    }
    // The same on any thread; false when a character is not measured yet.
    bool measuredWidth(int cellHeight, QByteArrayView cp1251, double& w) const {
        // Every flag is checked before any advance is read, and w keeps its old value when the
        // answer is false.
        for (const char c : cp1251)
            if (!measured[uint8_t(c)].load(std::memory_order_acquire)) return false;
        w = width(cellHeight, cp1251);
        return true;
    }
};

namespace {

// The table of a face, its metrics made (the characters are measured as texts need them).
TFaceAdvances& advancesOf(const QString& face) {
    // Nothing here is locked, so the lookup belongs to one thread; other threads are handed the
    // finished tables through TTextFaces. Entries are never removed and are held by pointer, so a
    // table's address stays good when the hash grows.
    static QHash<QString, std::shared_ptr<TFaceAdvances>> cache;
    // Loading measures many texts in the map's two faces, mixed: both are kept at hand.
    struct Recent {
        QString face;
        TFaceAdvances* advances = nullptr;
    };
    static std::array<Recent, 2> recent;
    if (recent[0].advances == nullptr || face != recent[0].face) {
        // A hit on the second face swaps the pair, so two faces used in turn never reach the hash.
        if (recent[1].advances != nullptr && face == recent[1].face) {
            std::swap(recent[0], recent[1]);
        } else {
            // The face pushed out of the pair stays in the cache with all it has measured, and is
            // found here when it is wanted again.
            std::shared_ptr<TFaceAdvances>& slot = cache[face];
            if (!slot) slot = std::make_shared<TFaceAdvances>();
            recent[1] = std::move(recent[0]);
            recent[0] = {face, slot.get()};
        }
    }
    TFaceAdvances& entry = *recent[0].advances;
    if (!entry.metrics) {
        // The table is keyed by the name as given, while the metrics come from the installed face
        // that mapFace chose for it.
        QFont probe(mapFace(face));
        probe.setPixelSize(kReferenceCell);
        probe.setKerning(false);
        // A font's height differs from its pixel size, so the first probe finds the ratio and the
        // second is sized to make ascent plus descent come to about 256. A height of 294 at 256
        // pixels gives 65536 / 294, rounded to 223. A height of zero keeps 256.
        const double h = QFontMetricsF(probe).height();
        probe.setPixelSize(h > 0 ? std::max(1, int(std::lround(kReferenceCell * kReferenceCell / h)))
                                 : kReferenceCell);
        entry.metrics = std::make_unique<QFontMetricsF>(probe);
    }
    return entry;
}

double textWidthAtCellHeight(const QString& face, int cellHeight, QByteArrayView cp1251) {
    TFaceAdvances& entry = advancesOf(face);
    // Characters are measured on first use, which changes the shared table, so this is for the GUI
    // thread. A relaxed load is enough because the same thread does the storing.
    for (const char c : cp1251)
        if (!entry.measured[uint8_t(c)].load(std::memory_order_relaxed)) [[unlikely]]
            entry.measure(uint8_t(c));
    return entry.width(cellHeight, cp1251);
}

// Turns points about c by degrees counter-clockwise as seen on the screen (Y down).
struct Rotation {
    Rotation(TMapPoint centre, double degrees)
        : c(centre), cosA(std::cos(degrees * M_PI / 180.0)), sinA(std::sin(degrees * M_PI / 180.0)) {}
    // An angle in tenths of a degree: a town's many texts take the usual ones from a
    // table of the very values the expression above gives.
    static Rotation OfTenths(TMapPoint centre, int32_t tenths) {
        // Built once, on the first angle within range, through the constructor that takes degrees,
        // so filling the table does not come back into OfTenths.
        struct Table {
            std::array<double, 3600> cosA, sinA;
            Table() {
                for (int t = 0; t < 3600; ++t) {
                    const Rotation r({}, t / 10.0);
                    cosA[size_t(t)] = r.cosA;
                    sinA[size_t(t)] = r.sinA;
                }
            }
        };
        // Angles outside 0 to 3599, such as -900 or 3600, have no table entry and are computed
        // directly.
        if (tenths < 0 || tenths >= 3600) return Rotation(centre, tenths / 10.0);
        static const Table table;
        return Rotation(centre, table.cosA[size_t(tenths)], table.sinA[size_t(tenths)]);
    }
    Rotation(TMapPoint centre, double cosine, double sine) : c(centre), cosA(cosine), sinA(sine) {}
    TMapPoint operator()(TMapPoint p) const {
        const double dx = p.X - c.X, dy = p.Y - c.Y;
        // Y grows downwards, which decides the signs: at 90 degrees a point 10 to the right of the
        // centre, dx = 10 and dy = 0, lands at c.Y - 10, straight above it.
        return {float(c.X + dx * cosA + dy * sinA), float(c.Y - dx * sinA + dy * cosA)};
    }
    TMapPoint c;
    double cosA;
    double sinA;
};

// Both true, as the bounds step they end.
bool setBox(TZEVMapObjectMem& obj, float minX, float minY, float maxX, float maxY) {
    obj.Bounds.SetBox(minX, minY, maxX, maxY);
    return true;
}

// Stands in for real bounds when an object's payload cannot be read or holds nothing to measure:
// all corners fall on its local centre.
bool degenerate(TZEVMapObjectMem& obj) {
    obj.Bounds.Fill(obj.LocalCentre);
    return true;
}

// Names are stored and looked up in this one form, so " Main st" and "MAIN ST" share an entry. A
// lookup that skipped it would miss names already there.
QString normalisedName(const QString& name) { return plat::AnsiUpperCase(plat::Trim(name)); }

} // namespace

// Both conditions are needed: with mpLocked off, objects marked as locked can be edited.
bool TCartorix::editRefused(const TZEVMapObjectMem& obj) const { return obj.Locked == 1 && options_->mpLocked; }

// Only point kinds hold their payload as an array of 8-byte points; a node written into another
// kind would overwrite its encoded data.
bool TCartorix::nodeEditRefused(const TZEVMapObjectMem& obj) const {
    return editRefused(obj) || !IsPointKind(obj.Kind);
}

// On false x and y are left as they were.
bool TCartorix::GetNodeOf(const TZEVMapObjectMem& obj, int i, float& x, float& y) const {
    TMapPoint p;
    if (!PointAt(obj, i, p)) return false;
    x = p.X;
    y = p.Y;
    return true;
}

// An index past the end appends exactly one node instead of filling a gap: with 3 nodes, i = 10
// writes node 3. An object without nodes gets its first one whatever i is, and a negative i is
// ignored.
void TCartorix::SetNodeOf(TZEVMapObjectMem& obj, int i, float x, float y) {
    if (nodeEditRefused(obj) || i < 0) return;
    if (!obj.Payload || obj.Count <= 0) {
        obj.Payload = MakeShared<TPayload>();
        obj.Payload->Bytes.assign(8, 0);
        obj.Count = 1;
        SetPointAt(obj, 0, {x, y});
        return;
    }
    if (i > obj.Count - 1) {
        // The bytes and Count grow before SetPointAt, so that the new index already lies inside
        // the payload.
        obj.Payload->Bytes.resize(size_t(obj.Count + 1) * 8);
        ++obj.Count;
        SetPointAt(obj, obj.Count - 1, {x, y});
        return;
    }
    SetPointAt(obj, i, {x, y});
}

void TCartorix::InsertNodeOf(TZEVMapObjectMem& obj, int i, float x, float y) {
    if (nodeEditRefused(obj)) return;
    const int count = obj.Payload ? std::max(obj.Count, 0) : 0;
    // An index equal to the count is allowed and appends.
    if (i < 0 || i > count) return;
    if (!obj.Payload) obj.Payload = MakeShared<TPayload>();
    TPayloadBytes& b = obj.Payload->Bytes;
    // Brings the bytes to exactly count points, so that the insert position is inside the array
    // even if the payload held fewer or more.
    b.resize(size_t(count) * 8);
    // Opens 8 zero bytes for one point: with 3 nodes and i = 1, bytes 8 to 15 become the gap and
    // the old nodes 1 and 2 move to 2 and 3.
    b.insert(b.begin() + ptrdiff_t(i) * 8, 8, 0);
    obj.Count = count + 1;
    SetPointAt(obj, i, {x, y});
}

void TCartorix::DeleteNodeOf(TZEVMapObjectMem& obj, int i) {
    if (nodeEditRefused(obj) || !obj.Payload || obj.Count <= 0) return;
    if (i < 0 || i > obj.Count - 1) return;
    TPayloadBytes& b = obj.Payload->Bytes;
    // Cuts off bytes beyond Count, or pads missing ones, so the range erased below is always
    // whole.
    b.resize(size_t(obj.Count) * 8);
    b.erase(b.begin() + ptrdiff_t(i) * 8, b.begin() + ptrdiff_t(i + 1) * 8);
    --obj.Count;
    // An object without nodes carries no payload at all, the state from which SetNodeOf and
    // InsertNodeOf start afresh.
    if (obj.Count == 0) obj.Payload.reset();
}

void TCartorix::GetTextOf(const TZEVMapObjectMem& obj, TZEVMapText& text) const { DecodeText(obj, text); }

void TCartorix::SetTextOf(TZEVMapObjectMem& obj, const TZEVMapText& text) {
    if (obj.Kind != cText || editRefused(obj)) return;
    std::vector<uint8_t> bytes = EncodeText(text);
    // The payload object stays: a buffer sharing it sees the new text.
    if (!obj.Payload) obj.Payload = MakeShared<TPayload>();
    obj.Payload->Bytes = std::move(bytes);
    // For a text Count is the length of the encoded bytes, not a number of points, and must change
    // together with them. Bounds are not touched here; CalcObjectBounds has to follow.
    obj.Count = int32_t(obj.Payload->Bytes.size());
}

void TCartorix::GetZametkaOf(const TZEVMapObjectMem& obj, TZEVMapZametka& note) const { DecodeZametka(obj, note); }

// Works as SetTextOf does: the bytes are replaced inside the existing payload, Count becomes their
// length, and the bounds stay as they were.
void TCartorix::SetZametkaOf(TZEVMapObjectMem& obj, const TZEVMapZametka& note) {
    if (obj.Kind != cZametka || editRefused(obj)) return;
    std::vector<uint8_t> bytes = EncodeZametka(note);
    if (!obj.Payload) obj.Payload = MakeShared<TPayload>();
    obj.Payload->Bytes = std::move(bytes);
    obj.Count = int32_t(obj.Payload->Bytes.size());
}

void TCartorix::GetBitmapBlockOf(const TZEVMapObjectMem& obj, TBitmapBlock& block) const {
    // For any other kind the caller's block is left unchanged.
    if (obj.Kind != cBitmap) return;
    DecodeBitmapBlock(obj, block);
}

// Kind and lock are for the caller to check. Count is the fixed block size, whatever the length of
// the picture handed to SetImage.
void TCartorix::SetBitmapBlockOf(TZEVMapObjectMem& obj, const TBitmapBlock& block) {
    if (!obj.Payload) obj.Payload = MakeShared<TPayload>();
    obj.Payload->Bytes = EncodeBitmapBlock(block);
    obj.Payload->SetImage(block.Image);
    obj.Count = kBitmapBlockSize;
}

// Keeps corner 0 and places the other three from the picture's own size. A picture that is too
// short, cannot be decoded or has another format leaves all the corners alone.
void TCartorix::FitBitmapBlock(TBitmapBlock& block) const {
    const TMapPoint c0 = block.Corners[0];
    TMapPoint c2;
    if (block.Format == 0) {
        const QByteArray& img = block.Image;
        // The BMP file header takes 14 bytes and the info header 40; the reads below go up to byte
        // 45, so shorter data must stop here.
        if (img.size() < 14 + 40) return;
        auto at = [&](int offset) {
            int32_t v;
            std::memcpy(&v, img.constData() + offset, 4);
            return v;
        };
        // Pixels per metre become pixels per millimetre, and an unset resolution counts as 1. A
        // picture 2000 pixels wide at 4000 per metre gives 2000 / 4 = 500 units, so corner 0 at X
        // 100 puts corner 2 at 600.
        double px = at(38) / 1000.0, py = at(42) / 1000.0;
        if (px == 0) px = 1.0;
        if (py == 0) py = 1.0;
        c2 = {float(plat::Round(at(18) / px + c0.X)), float(plat::Round(at(22) / py + c0.Y))};
    } else if (block.Format == 1) {
        const QImage image = QImage::fromData(block.Image, "JPEG");
        if (image.isNull()) return;
        // A JPEG takes one unit per pixel; its resolution is not consulted.
        c2 = {float(plat::Round(image.width() + double(c0.X))), float(plat::Round(image.height() + double(c0.Y)))};
    } else {
        return;
    }
    block.Corners[2] = c2;
    block.Corners[1] = {c2.X, c0.Y};
    block.Corners[3] = {c0.X, c2.Y};
}

// Looks both tables up in advance on the GUI thread, so that calcObjectBounds can work elsewhere
// without touching the cache.
TCartorix::TTextFaces TCartorix::textFaces() const {
    return {&advancesOf(options_->FontSystem.get()), &advancesOf(options_->FontSystem1.get())};
}

// True once each face has at least one measured character. Others may still be missing, which
// calcObjectBounds then reports by returning false.
bool TCartorix::textFacesMeasured() const {
    const TTextFaces faces = textFaces();
    return faces.Face->anyMeasured && faces.Face1->anyMeasured;
}

// Without tables passed in, missing characters are measured on the spot, so the result is always
// true and can be dropped.
void TCartorix::CalcObjectBounds(TZEVMapObjectMem& obj) { calcObjectBounds(obj, nullptr); }

// False comes back only when faces is given and a character is not measured yet. The object's own
// bounds are then unchanged, though members of a group handled earlier may already have new ones.
bool TCartorix::calcObjectBounds(TZEVMapObjectMem& obj, const TTextFaces* faces) {
    const float h = obj.Width / 2;
    // Kinds above 9 keep whatever bounds they have and count as done.
    if (obj.Kind > 9) return true;
    if (obj.Kind == cText) {
        TZEVMapText text;
        QByteArrayView chars;
        if (!DecodeTextFields(obj, text, chars)) return degenerate(obj);
        const TMapPoint anchor{text.X, text.Y};
        double w = 0, cell = 0;
        if (std::isfinite(text.Size) && text.Size > 0) {
            // Sizes below 10 are measured a hundred times larger and scaled back, so the fraction
            // survives rounding: 2.5 is measured at 250 pixels, then width and height are divided
            // by 100. A size that is zero, negative or not finite leaves the quad collapsed on the
            // anchor.
            const double m = text.Size >= 10 ? 1.0 : 100.0;
            const int64_t px = plat::Round(double(text.Size) * m);
            // The limit is applied in 64 bits, before the narrowing to int, so a huge size cannot
            // overflow.
            const int cellPx = int(std::clamp<int64_t>(px, 0, 1 << 30));
            if (cellPx > 0) {
                if (faces != nullptr) {
                    const TFaceAdvances& table = *(text.Font == 1 ? faces->Face1 : faces->Face);
                    if (!table.measuredWidth(cellPx, chars, w)) return false;
                    w /= m;
                } else {
                    const QString& face =
                        text.Font == 1 ? options_->FontSystem1.get() : options_->FontSystem.get();
                    w = textWidthAtCellHeight(face, cellPx, chars) / m;
                }
                cell = cellPx / m;
            }
        }
        // The anchor is the top left corner of the unturned text, and the other three corners turn
        // about it.
        const Rotation turn = Rotation::OfTenths(anchor, text.Angle);
        obj.Bounds.SetQuad({anchor, turn({float(anchor.X + w), anchor.Y}),
                            turn({float(anchor.X + w), float(anchor.Y + cell)}),
                            turn({anchor.X, float(anchor.Y + cell)})});
        return true;
    }
    if (obj.Kind == cBitmap) {
        TBitmapBlock block;
        if (!DecodeBitmapBlock(obj, block)) return degenerate(obj);
        const TMapExtents box = QuadExtents(block.Corners);
        return setBox(obj, box.MinX, box.MinY, box.MaxX, box.MaxY);
    }
    if (obj.Kind == cZametka) {
        TMapPoint a;
        if (!PayloadAnchor(obj, a)) return degenerate(obj);
        return setBox(obj, a.X, a.Y, a.X, a.Y);
    }
    if (obj.Kind == cGroup) {
        // A group without members (only a hostile stream makes one) sits at its centre.
        if (!obj.Payload || obj.Payload->Members().empty()) return degenerate(obj);
        float minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool first = true;
        for (TZEVMapObjectMem& member : obj.Payload->EditMembers()) {
            // Members are recomputed in place first, nested groups included, because the group's
            // box is built from their fresh bounds.
            if (!calcObjectBounds(member, faces)) return false;
            // All four corners count, since a turned text may have its extremes at any of them.
            for (const TMapPoint& c : member.Bounds.Quad()) {
                if (first) {
                    minX = maxX = c.X;
                    minY = maxY = c.Y;
                    first = false;
                }
                minX = std::min(minX, c.X);
                maxX = std::max(maxX, c.X);
                minY = std::min(minY, c.Y);
                maxY = std::max(maxY, c.Y);
            }
        }
        return setBox(obj, minX - h, minY - h, maxX + h, maxY + h);
    }
    const int n = PointCount(obj);
    // setPointBounds reads point 0 without asking, so an empty object must leave here.
    if (n == 0) return degenerate(obj);
    // PointCount bounds the walk by the bytes held.
    setPointBounds(obj, obj.Payload->Bytes.data(), n);
    return true;
}

// Needs n of at least 1 and 8 bytes for each point; the bytes need no alignment. Points (1, 5) and
// (3, 2) with a width of 2 give the box from (0, 1) to (4, 6).
void TCartorix::setPointBounds(TZEVMapObjectMem& obj, const uint8_t* bytes, int n) {
    const float h = obj.Width / 2;
    float minX, maxX, minY, maxY;
#if defined(__SSE2__)
    // Two points at a time. Both halves start from the first point, so the first
    // point decides as in the plain loop: a not-a-number there stays, one later is
    // passed over (minps/maxps keep their second operand when either is NaN).
    auto pointTwice = [bytes](int at) {
        // The double only carries the 8 bytes of one point and is never used as a number; copying
        // it to both halves gives X, Y, X, Y.
        double p;
        std::memcpy(&p, bytes + size_t(at) * 8, sizeof p);
        return _mm_castpd_ps(_mm_set1_pd(p));
    };
    __m128 lo = pointTwice(0);
    __m128 hi = lo;
    int i = 1;
    for (; i + 1 < n; i += 2) {
        const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(bytes + size_t(i) * 8));
        lo = _mm_min_ps(v, lo);
        hi = _mm_max_ps(v, hi);
    }
    // An even n leaves one point over: with 4 points the loop takes 1 and 2, and this step takes
    // 3.
    if (i < n) {
        const __m128 v = pointTwice(i);
        lo = _mm_min_ps(v, lo);
        hi = _mm_max_ps(v, hi);
    }
    alignas(16) float l[4], u[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(u, hi);
    // Lanes 0 and 2 hold X, lanes 1 and 3 hold Y, so the halves are joined crosswise.
    minX = std::min(l[0], l[2]);
    minY = std::min(l[1], l[3]);
    maxX = std::max(u[0], u[2]);
    maxY = std::max(u[1], u[3]);
#else
    TMapPoint p;
    std::memcpy(&p, bytes, sizeof p);
    minX = maxX = p.X;
    minY = maxY = p.Y;
    for (int i = 1; i < n; ++i) {
        std::memcpy(&p, bytes + size_t(i) * 8, sizeof p);
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
#endif
    setBox(obj, minX - h, minY - h, maxX + h, maxY + h);
}

void TCartorix::AddressStringsOf(const TZEVMapObjectMem& obj, TAdres& adres) const {
    // Cleared first, so an object without an address does not leave the previous one's strings
    // behind.
    adres = TAdres();
    if (obj.HasAddress != 1 || !obj.Address) return;
    const TAddressBlock& a = *obj.Address;
    adres.Town = TownNameOf(a.TownCode);
    adres.Street = StreetNameOf(a.StreetCode);
    adres.House = plat::fromCp1251(a.House.Bytes());
    adres.Street1 = StreetNameOf(a.StreetCode2);
    adres.House1 = plat::fromCp1251(a.House2.Bytes());
}

// ---- Dictionaries -----------------------------------------------------------

int TCartorix::addName(TMapDictionary& dict, int32_t& nextCode, const QString& name) {
    const QString n = normalisedName(name);
    if (n.isEmpty()) return -1;
    const int i = dict.IndexOf(n);
    // A known name gives back its code without using up a new one or telling the linked views.
    if (i >= 0) return dict.Entries()[size_t(i)].Code;
    // Codes are stored as Int16: past 32767 a new name would wrap onto another.
    if (nextCode < 0 || nextCode > 32767) return -1;
    const int code = nextCode;
    dict.Add(n, int16_t(code));
    // This is the counter in the map header, passed by reference; it moves only when a name is
    // really added.
    ++nextCode;
    NotifyLinkedViews(false, false);
    return code;
}

// Adds the name when it is missing, and gives -1 for a blank name or when the codes are used up.
// FindStreetCode looks up without adding.
int TCartorix::StreetCode(const QString& name) { return addName(*streets_, header_.NextStreetCode, name); }

int TCartorix::TownCode(const QString& name) { return addName(*towns_, header_.NextTownCode, name); }

int TCartorix::FindStreetCode(const QString& name) const {
    const int i = streets_->IndexOf(normalisedName(name));
    return i < 0 ? -1 : streets_->Entries()[size_t(i)].Code;
}

int TCartorix::FindTownCode(const QString& name) const {
    const int i = towns_->IndexOf(normalisedName(name));
    return i < 0 ? -1 : towns_->Entries()[size_t(i)].Code;
}

QString TCartorix::StreetNameOf(int16_t code) const { return streets_->NameOf(code); }

QString TCartorix::TownNameOf(int16_t code) const { return towns_->NameOf(code); }

void TCartorix::GetStreets(TNamedCodes& strings) const {
    strings.clear();
    for (const auto& e : streets_->Entries()) strings.emplace_back(e.Name, e.Code);
}

void TCartorix::GetTowns(TNamedCodes& strings) const {
    strings.clear();
    for (const auto& e : towns_->Entries()) strings.emplace_back(e.Name, e.Code);
}

// ---- Extents and index --------------------------------------------------------

void TCartorix::ExtendExtents(TMapPoint topLeft, TMapPoint bottomRight) {
    ::ExtendExtents(MapExtents, topLeft, bottomRight);
}

void TCartorix::CalcMapExtents() {
    MapExtents = TMapExtents();
    const TZevMapList& list = Objects();
    if (list.empty()) return;
    // Starting from a real corner keeps the point (0, 0) out of the extents of a map that lies
    // elsewhere.
    const TMapPoint c0 = list.front().Bounds[0];
    MapExtents = {c0.X, c0.Y, c0.X, c0.Y};
    // ExtendExtents(corner 0, corner 2) for every object, on locals the compiler
    // can keep in registers.
    TMapExtents e = MapExtents;
    for (const TZEVMapObjectMem& obj : list) ::ExtendExtents(e, obj.Bounds[0], obj.Bounds[2]);
    MapExtents = e;
}

void TCartorix::SetUseIndex(bool value) {
    useIndex_ = value;
    index_->SetEnabled(value);
}

void TCartorix::SetIndexSize(int value) {
    // Rounded down to whole hundreds: 1250 becomes 1200, and 99 becomes 0 and is refused. The
    // comparison with the current size uses the rounded value.
    const int v = value / 100 * 100;
    // Below 100 there would be no cell width, above 128000 no column.
    if (v < 100 || v > TZevMapIndex::kExtent) return;
    if (v == indexSize_) return;
    indexSize_ = v;
    index_->SetCellSize(v, v);
}

void TCartorix::ClearMap() { clearMap(false); }

uint64_t TCartorix::nextLoadSerial() {
    // One counter serves all maps in the process and is atomic, so loads on different threads get
    // different serials, starting at 1.
    static std::atomic<uint64_t> serials{0};
    return ++serials;
}

void TCartorix::clearMap(bool keepStorage) {
    loadSerial_ = nextLoadSerial();
    // A linked view would free the main map's objects: it goes back to its own first.
    if (mainCartorix_ != nullptr) SetMainCartorix(nullptr);
    BlinkSet.clear();
    index_->ClearIndex(keepStorage);
    summary_->Invalidate();
    // Destroying a record frees what it owns, as FreeObject does.
    TZevMapList& list = Objects();
    if (keepStorage) {
        list.clear();
    } else {
        // Swapping with an empty list releases its memory, while the other branch keeps it for
        // reuse. The store is trimmed after the records that held payloads are gone.
        TZevMapList().swap(list);
        payloadStore_.Trim();
    }
    streets_->Clear();
    towns_->Clear();
    header_ = MapStreamHeader();
    // SetScale below divides by the scale in force to find the view centre, so the fresh header
    // needs a usable one first.
    header_.Scale = 99.0;
    CurrentObject = TZEVMapObjectMem();
    SelectedObject = false;
    CurrentObjectLoaded = false;
    RegionSelection.clear();
    ClearUndo();
    SetScale(100.0);
    Dirty = true;
    Redraw();
    Repaint();
    NotifyLinkedViews(true, true);
}
