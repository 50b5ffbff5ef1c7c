/*
 * Serialises a map plan into the binary layout of a chosen version, and builds sample and
 * deliberately malformed streams from such plans. The writer puts down a header, the name
 * dictionaries and then the objects, groups recursing into their members, and notes the offsets
 * where parts begin. Optional overrides in the plan change a stored count or length apart from the
 * data it describes, so a stream can contradict itself. The hostile set alters copies of the
 * sample map or cuts its bytes short, and it picks objects by index, so it depends on the sample's
 * order.
 */
#include "townbuilder/map_stream.h"

#include "platform/binio.h"
#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <QBuffer>
#include <QImage>

#include <cmath>
#include <limits>

namespace townbuilder {

namespace {

// Writes one plan. The version decides which fields exist and how wide they are, so a change to
// one layout must stay behind its version test. Only a reference to the plan is held, so the plan
// must outlive the writer.
class StreamWriter {
public:
    StreamWriter(const MapStreamPlan& plan, std::vector<qsizetype>* boundaries)
        : plan_(plan), v_(plan.Version), marks_(boundaries) {}

    QByteArray write() {
        header();
        mark();
        dictionary(plan_.Streets);
        // Below version 9 towns are dropped even if the plan has some; the header leaves out their
        // count under the same limit, and the two must agree.
        if (v_ >= 9) dictionary(plan_.Towns);
        for (const MapObjectSpec& o : plan_.Objects) object(o);
        mark();
        return w_.take();
    }

private:
    // Records the current size as the offset where the next part begins. The last mark, made after
    // all objects, equals the length of the whole stream.
    void mark() {
        if (marks_ != nullptr) marks_->push_back(w_.size());
    }

    void header() {
        w_.shortString(plan_.Title, 40);
        w_.i32(v_);
        w_.shortString(plat::toCp1251(plan_.NameMap), 255);
        w_.shortString(plat::toCp1251(plan_.CreatedBy), 255);
        w_.i32(plan_.Reserved557);
        w_.u8(0);
        w_.i32(plan_.Mashtab);
        w_.f64(plan_.Date);
        // Counts top-level objects only; members of a group are counted in that group's own
        // header.
        w_.i32(plan_.ObjectCount.value_or(int32_t(plan_.Objects.size())));
        w_.i32(plan_.NextId);
        const int32_t streets = plan_.StreetCount.value_or(int32_t(plan_.Streets.size()));
        const int32_t towns = plan_.TownCount.value_or(int32_t(plan_.Towns.size()));
        // From version 10 the scale is stored and the town count is unconditional. Older layouts
        // hold a zero integer in place of the scale, and of these only version 9 has the town
        // fields.
        if (v_ >= 10) {
            w_.f64(plan_.Scale);
            w_.f32(plan_.XWind).f32(plan_.YWind);
            w_.i32(streets).i32(plan_.NextStreetCode).i32(towns).i32(plan_.NextTownCode);
            w_.u8(0);
            return;
        }
        w_.i32(0);
        w_.f32(plan_.XWind).f32(plan_.YWind);
        w_.i32(streets).i32(plan_.NextStreetCode);
        if (v_ == 9) w_.i32(towns).i32(plan_.NextTownCode);
    }

    void dictionary(const std::vector<std::pair<QString, int16_t>>& entries) {
        for (const auto& [name, code] : entries) {
            w_.i16(code);
            w_.shortString(plat::toCp1251(name), 40);
        }
    }

    static int32_t widthInt(float v) { return int32_t(plat::Round(v)); }

    // The stored Count means something different for each kind: bytes for text, bitmaps and notes,
    // members for groups, points for the rest. For text, 22 is the fixed part of textPayload: 8
    // for X and Y, 4 angle, 1 font, 4 size, 4 length and 1 closing zero. A 16-character text thus
    // gives 38. An override wins over all of this.
    int32_t countOf(const MapObjectSpec& o) const {
        if (o.Count) return *o.Count;
        switch (o.Kind) {
        case 3: return int32_t(plat::toCp1251(o.Text.Text).size()) + 22;
        // The fixed part of bitmap() from version 13: 32 bytes of corners, two single bytes, the
        // colour and the length. Image bytes are not counted.
        case 4: return 42;
        case 7: return int32_t(plat::toCp1251(o.Note.Text).size()) + 75;
        case 8: return int32_t(o.Members.size());
        default: return int32_t(o.Points.size());
        }
    }

    void points4(const std::array<MapPointSpec, 4>& p) {
        for (const MapPointSpec& c : p) w_.f32(c.X).f32(c.Y);
    }

    // The bounds move and then vanish: up to version 3 they follow the ID directly, in versions 4
    // to 7 they sit between the auxiliary fields and the centre, and from 8 on only the centre is
    // stored.
    void objectHeader(const MapObjectSpec& o) {
        const bool intWidth = v_ <= 12;
        // Widths are rounded to integers up to version 12 and stored as floats from 13, so 2.25
        // keeps its fraction only in the newer layouts.
        auto width = [&] {
            if (intWidth)
                w_.i32(widthInt(o.Width));
            else
                w_.f32(o.Width);
        };
        w_.i32(o.ID);
        if (v_ <= 3) {
            points4(o.Bounds);
        } else {
            w_.i32(o.AuxId).u8(o.AuxFlag);
            if (v_ <= 7) points4(o.Bounds);
            w_.f32(o.LocalCentre.X).f32(o.LocalCentre.Y);
        }
        w_.i32(o.Layer).i32(o.Class).u8(o.Locked).u8(o.Kind).i32(countOf(o));
        if (v_ >= 12) w_.u8(o.Alpha);
        w_.i32(o.PenColor).u8(o.PenStyle);
        width();
        w_.u32(o.Flags).i32(o.BrushColor).u8(o.BrushStyle);
        // These two flags announce the optional blocks that object() writes next, so they must
        // test the same conditions as it does.
        w_.u8(o.Address ? 1 : 0).u8(o.Extra ? 1 : 0);
        if (v_ >= 11) w_.f32(o.Height);
    }

    // House numbers are cut to the version's capacity: 4 up to version 3, 6 up to 13, then 12. The
    // town code appears from version 9, and the second street and house from version 7.
    void address(const MapAddressSpec& a) {
        if (v_ >= 14) {
            w_.i16(a.Town).i16(a.Street).shortString(a.House.left(12), 12);
            w_.i16(a.Street2).shortString(a.House2.left(12), 12);
        } else if (v_ >= 9) {
            w_.i16(a.Town).i16(a.Street).shortString(a.House.left(6), 6);
            w_.i16(a.Street2).shortString(a.House2.left(6), 6);
        } else {
            const int cap = v_ <= 3 ? 4 : 6;
            w_.i16(a.Street).shortString(a.House.left(cap), cap);
            if (v_ >= 7) w_.i16(a.Street2).shortString(a.House2.left(6), 6);
        }
    }

    void textPayload(const MapTextSpec& t) {
        const QByteArray bytes = plat::toCp1251(t.Text);
        w_.f32(t.X).f32(t.Y).i32(t.Angle).u8(t.Font);
        if (v_ <= 12)
            w_.i32(widthInt(t.Size));
        else
            w_.f32(t.Size);
        // An override changes only this number; the real text and its closing zero still follow.
        w_.i32(t.StoredLength.value_or(int32_t(bytes.size())));
        w_.bytes(bytes).u8(0);
    }

    void notePayload(const MapNoteSpec& n) {
        const QByteArray bytes = plat::toCp1251(n.Text);
        w_.f32(n.X).f32(n.Y);
        // Remembers where the library name starts, because its first byte, the length, may have to
        // be replaced once the note is written.
        const qsizetype libAt = w_.size();
        w_.shortString(plat::toCp1251(n.Library).left(30), 30);
        w_.shortString(plat::toCp1251(n.Picture).left(30), 30);
        w_.i32(int32_t(bytes.size())).bytes(bytes).u8(0);
        if (n.LibraryLengthByte) patchByte(libAt, *n.LibraryLengthByte);
    }

    // Takes the whole buffer out, changes one byte and loads it into a new writer. The size stays
    // the same, so offsets already marked remain right. The position must lie inside the data
    // written so far.
    void patchByte(qsizetype at, uint8_t value) {
        QByteArray data = w_.take();
        data[at] = char(value);
        w_ = plat::BinWriter();
        w_.bytes(data);
    }

    // Used up to version 7. The picture is given by number up to version 4 and by library and
    // picture name from 5. The length override for the library name has no effect here.
    void oldNote(const MapNoteSpec& n) {
        w_.f32(n.X).f32(n.Y);
        if (v_ <= 4) {
            w_.i32(n.PictureNumber).i32(0);
        } else {
            w_.shortString(plat::toCp1251(n.Library).left(30), 30);
            w_.shortString(plat::toCp1251(n.Picture).left(30), 30);
            w_.i32(0);
        }
        w_.shortString(plat::toCp1251(n.Text).left(255), 255);
    }

    // Used up to version 7. The text is cut to 70 bytes and has no separate length field, so
    // StoredLength is ignored.
    void oldText(const MapTextSpec& t) {
        w_.f32(t.X).f32(t.Y).i32(t.Angle).u8(t.Font).i32(widthInt(t.Size));
        w_.shortString(plat::toCp1251(t.Text).left(70), 70);
    }

    void bitmap(const MapBitmapSpec& b) {
        points4(b.Corners);
        w_.u8(b.Format);
        // Version 12 alone leaves out the transparency fields.
        if (v_ >= 13 || v_ < 12) w_.u8(b.Transparent).i32(b.TransparentColor);
        // Before version 12 no image is stored: a zero takes the place of the length and the
        // picture is dropped.
        if (v_ < 12) {
            w_.i32(0);
            return;
        }
        w_.i32(b.StoredLength.value_or(int32_t(b.Image.size())));
        w_.bytes(b.Image);
    }

    // Writes header, address, extra block and payload in that order, marking the start of each.
    // Groups call it again for each member, so the call depth follows the nesting depth.
    void object(const MapObjectSpec& o) {
        mark();
        objectHeader(o);
        if (o.Address) {
            mark();
            address(*o.Address);
        }
        if (o.Extra) {
            mark();
            // Pads with zeros or cuts, so the block is 51 bytes whatever the plan holds.
            w_.bytes(o.Extra->leftJustified(51, '\0', true));
        }
        mark();
        // Replaces the payload only; the header before it still carries the Count worked out from
        // the other fields.
        if (o.RawPayload) {
            w_.bytes(*o.RawPayload);
            return;
        }
        switch (o.Kind) {
        case 8:
            if (v_ <= 3) {
                // Up to version 3 members are not written; a group has one zero byte per counted
                // member instead. The lower limit of 0 covers a negative Count override.
                w_.zeros(std::max(countOf(o), 0));
            } else {
                for (const MapObjectSpec& m : o.Members) object(m);
            }
            break;
        case 4: bitmap(o.Bitmap); break;
        case 3:
            if (v_ <= 7)
                oldText(o.Text);
            else
                textPayload(o.Text);
            break;
        case 7:
            if (v_ <= 7)
                oldNote(o.Note);
            else
                notePayload(o.Note);
            break;
        default:
            // Kinds from 10 up get a header but no payload. The remaining kinds write the points
            // they really have, whatever Count says.
            if (o.Kind >= 10) break;
            for (const MapPointSpec& p : o.Points) w_.f32(p.X).f32(p.Y);
            break;
        }
    }

    const MapStreamPlan& plan_;
    int v_;
    std::vector<qsizetype>* marks_;
    plat::BinWriter w_;
};

// Makes an object with default colours whose bounds and centre come from its points. Points (0,
// 0), (5, 5), (10, 0), (5, -5) give a box from (0, -5) to (10, 5) with centre (5, 0). Without
// points the box collapses to the origin, so text and notes set their own bounds afterwards.
MapObjectSpec pointObject(int32_t id, uint8_t kind, std::vector<MapPointSpec> points) {
    MapObjectSpec o;
    o.ID = id;
    o.Kind = kind;
    o.Points = std::move(points);
    o.PenColor = 0x0000FF;
    o.Width = 2;
    o.BrushColor = 0x00FF00;
    float minX = o.Points.empty() ? 0 : o.Points[0].X, maxX = minX;
    float minY = o.Points.empty() ? 0 : o.Points[0].Y, maxY = minY;
    for (const MapPointSpec& p : o.Points) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    o.Bounds = {MapPointSpec{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    o.LocalCentre = {(minX + maxX) / 2, (minY + maxY) / 2};
    return o;
}

} // namespace

// Offsets are appended to the vector, which is not cleared first; pass null when they are not
// wanted.
QByteArray mapStreamBytes(const MapStreamPlan& plan, std::vector<qsizetype>* boundaries) {
    return StreamWriter(plan, boundaries).write();
}

QByteArray bmpBytes(int width, int height, int pixelsPerMeter) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    // Qt writes the screen resolution; the resolution fields are set as asked.
    for (int at : {38, 42}) {
        // Stores the value low byte first: 3780 is 0x0EC4 and becomes C4 0E 00 00.
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((uint32_t(pixelsPerMeter) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

QByteArray jpegBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 30, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Builds a valid map for the version. The order of objects is fixed, as hostileMapStreams relies
// on it: 0 is the polygon, 3 the text, 6 the note, and from version 12 on 10 is the JPEG. New
// kinds belong at the end.
MapStreamPlan allKindsMap(int version) {
    MapStreamPlan s;
    s.Version = version;
    s.NameMap = QStringLiteral("Город");
    s.CreatedBy = QStringLiteral("townbuilder");
    s.Mashtab = 1000;
    s.Scale = 250;
    s.XWind = -100;
    s.YWind = -50;
    s.Streets = {{QStringLiteral("Ленина"), 0}, {QStringLiteral("Мира"), 1}};
    s.NextStreetCode = 2;
    if (version >= 9) {
        s.Towns = {{QStringLiteral("Посёлок"), 0}};
        s.NextTownCode = 1;
    }
    int32_t id = 1;
    MapObjectSpec polygon = pointObject(id++, 0, {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    polygon.Height = 12.5f;
    polygon.Alpha = 128;
    polygon.Layer = 3;
    polygon.Class = 13;
    polygon.Address = MapAddressSpec{0, 1, "12", 0, "3a"};
    polygon.Extra = QByteArray(51, '\x5A');
    s.Objects.push_back(polygon);
    s.Objects.push_back(pointObject(id++, 1, {{0, 0}, {10, 0}}));
    s.Objects.push_back(pointObject(id++, 2, {{5, 5}}));
    MapObjectSpec text = pointObject(id++, 3, {});
    // The angle is ten times larger from version 6 on, and the spaces round the text are part of
    // the sample.
    text.Text = {10, 20, version <= 5 ? 45 : 450, 1, 12, QStringLiteral("  Улица Ленина  ")};
    text.Bounds = {MapPointSpec{10, 20}, {60, 20}, {60, 32}, {10, 32}};
    s.Objects.push_back(text);
    s.Objects.push_back(pointObject(id++, 5, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}));
    // Two opposite corners up to version 11, all four from 12; both describe the same 10 by 20
    // box.
    MapObjectSpec ellipse =
        version <= 11 ? pointObject(id++, 6, {{0, 0}, {10, 20}}) : pointObject(id++, 6, {{0, 0}, {10, 0}, {10, 20}, {0, 20}});
    s.Objects.push_back(ellipse);
    MapObjectSpec note = pointObject(id++, 7, {});
    note.Note = {30, 40, QStringLiteral("tar-vin"), QStringLiteral("pin"), 17, QStringLiteral("Аптека"), {}};
    note.Bounds = {MapPointSpec{30, 40}, {30, 40}, {30, 40}, {30, 40}};
    note.LocalCentre = {30, 40};
    s.Objects.push_back(note);
    s.Objects.push_back(pointObject(id++, 9, {{0, 0}, {5, 5}, {10, 0}, {5, -5}}));
    // A group holding a line and another group, so that recursion into members is covered too.
    if (version >= 5) {
        MapObjectSpec group = pointObject(id++, 8, {});
        group.Width = 2;
        MapObjectSpec inner = pointObject(id++, 8, {});
        inner.Members.push_back(pointObject(id++, 1, {{0, 0}, {10, 0}}));
        group.Members.push_back(pointObject(id++, 1, {{20, 0}, {30, 10}}));
        group.Members.push_back(inner);
        s.Objects.push_back(group);
    }
    if (version >= 12) {
        MapObjectSpec bmp = pointObject(id++, 4, {});
        bmp.Bitmap.Corners = {MapPointSpec{0, 0}, {40, 0}, {40, 30}, {0, 30}};
        bmp.Bitmap.Format = 0;
        bmp.Bitmap.Transparent = 1;
        bmp.Bitmap.TransparentColor = 0xFF00FF;
        bmp.Bitmap.Image = bmpBytes(4, 3, 3780);
        s.Objects.push_back(bmp);
        // Copies the BMP object, keeping its corners and transparency; only ID, format and image
        // differ.
        MapObjectSpec jpg = bmp;
        jpg.ID = id++;
        jpg.Bitmap.Format = 1;
        jpg.Bitmap.Image = jpegBytes(8, 8);
        s.Objects.push_back(jpg);
    }
    // One past the last ID given out: version 14 uses 1 to 14, nested members included, so this is
    // 15.
    s.NextId = id;
    return s;
}

// Wraps a single line in the given number of groups; depth 0 returns the bare line. Every level
// has ID 1. Moving instead of copying keeps each step cheap, as a copy would duplicate the whole
// chain built so far.
MapObjectSpec nestedGroup(int depth) {
    MapObjectSpec o = pointObject(1, 1, {{0, 0}, {1, 1}});
    for (int i = 0; i < depth; ++i) {
        MapObjectSpec g = pointObject(1, 8, {});
        g.Members.push_back(std::move(o));
        o = std::move(g);
    }
    return o;
}

// Returns named streams that a reader must survive, each made from the sample map with a count,
// value or length altered, or with its end missing.
std::vector<NamedStream> hostileMapStreams() {
    std::vector<NamedStream> out;
    auto add = [&](const QString& name, const MapStreamPlan& plan) { out.push_back({name, mapStreamBytes(plan)}); };

    for (int version : {3, 7, 9, 12, 14}) {
        std::vector<qsizetype> marks;
        const QByteArray good = mapStreamBytes(allKindsMap(version), &marks);
        for (qsizetype m : marks) {
            // Cuts one byte before, at and after each part's start. The full length is skipped,
            // since that would be the intact stream. A group's payload and its first member start
            // at the same offset, so some cuts appear twice under the same name.
            for (qsizetype cut : {m - 1, m, m + 1}) {
                if (cut < 0 || cut >= good.size()) continue;
                out.push_back({QStringLiteral("v%1 cut at %2").arg(version).arg(cut), good.left(cut)});
            }
        }
    }
    for (int version : {3, 8, 12, 13, 14}) {
        MapStreamPlan s = allKindsMap(version);
        s.ObjectCount = 1000000;
        add(QStringLiteral("v%1 ObjectCount over the data").arg(version), s);
        s.ObjectCount = std::numeric_limits<int32_t>::max();
        add(QStringLiteral("v%1 ObjectCount huge").arg(version), s);
        s.ObjectCount = -5;
        add(QStringLiteral("v%1 ObjectCount negative").arg(version), s);
        // Starts again from the sample so the earlier wrong object count does not hide the effect
        // of this one.
        s = allKindsMap(version);
        s.StreetCount = 100000;
        add(QStringLiteral("v%1 StreetCount over the data").arg(version), s);
        // The smallest int is written as a subtraction because 2147483648 does not fit an int and
        // would give the list mixed types.
        for (int32_t count : {-1, -2147483647 - 1, 2147483647, 100000}) {
            // Version 3 has only eight objects, hence the minimum; from version 12 the limit of 9
            // leaves out the two bitmaps.
            for (size_t i = 0; i < std::min<size_t>(s.Objects.size(), 9); ++i) {
                MapStreamPlan c = allKindsMap(version);
                c.Objects[i].Count = count;
                add(QStringLiteral("v%1 object %2 Count %3").arg(version).arg(i).arg(count), c);
            }
        }
    }
    // All three versions are 8 or later, where text and notes have the length fields overridden
    // below.
    for (int version : {8, 13, 14}) {
        MapStreamPlan s = allKindsMap(version);
        s.Objects[3].Text.StoredLength = 100000;
        add(QStringLiteral("v%1 text length over Count").arg(version), s);
        s.Objects[3].Text.StoredLength = -7;
        add(QStringLiteral("v%1 text length negative").arg(version), s);
        s = allKindsMap(version);
        s.Objects[6].Note.LibraryLengthByte = 250;
        add(QStringLiteral("v%1 note name length over capacity").arg(version), s);
        s = allKindsMap(version);
        s.Objects[0].Layer = 200;
        s.Objects[1].Layer = -2000000;
        add(QStringLiteral("v%1 layers outside -64..64").arg(version), s);
        s = allKindsMap(version);
        MapObjectSpec empty = pointObject(99, 8, {});
        s.Objects.push_back(empty);
        add(QStringLiteral("v%1 empty group").arg(version), s);
        s = allKindsMap(version);
        s.Objects.push_back(nestedGroup(10000));
        add(QStringLiteral("v%1 nested 10000 deep").arg(version), s);
        s = allKindsMap(version);
        MapObjectSpec empty2 = pointObject(98, 0, {});
        s.Objects.push_back(empty2);
        add(QStringLiteral("v%1 polygon without points").arg(version), s);
        s = allKindsMap(version);
        const float inf = std::numeric_limits<float>::infinity();
        // The NaN comes second on purpose of no weight to the box: comparisons with it are false,
        // so the bounds keep the infinity of the first point.
        s.Objects.push_back(pointObject(97, 0, {{inf, -inf}, {std::nanf(""), 3e38f}}));
        s.Objects.push_back(pointObject(96, 1, {{-3e38f, 3e38f}, {3e38f, -3e38f}}));
        add(QStringLiteral("v%1 coordinates infinite and huge").arg(version), s);
    }
    {
        // Pixels whose circles reach past the int range on both sides of the screen (found
        // by fuzzing): at this scale a few world units round the view centre are billions of
        // pixels. With the view's corner at 0, 0 its centre lies on y = 0.75 x.
        MapStreamPlan s = allKindsMap(14);
        s.Scale = 1e12;
        s.XWind = 0;
        s.YWind = 0;
        std::vector<MapPointSpec> points;
        for (int x = 0; x <= 250; ++x) points.push_back({float(x), float(x) * 0.75f});
        s.Objects.push_back(pointObject(95, 2, points));
        add(QStringLiteral("v14 pixels reaching past the int range"), s);
    }
    for (double scale : {0.0, -5.0, std::nan("")}) {
        MapStreamPlan s = allKindsMap(14);
        s.Scale = scale;
        add(QStringLiteral("v14 Scale %1").arg(scale), s);
    }
    {
        MapStreamPlan s = allKindsMap(14);
        // Object 10 is the JPEG; its length claims 1073741824 bytes while the image itself stays
        // small.
        s.Objects[10].Bitmap.StoredLength = 1 << 30;
        add(QStringLiteral("v14 bitmap length over the data"), s);
        s = allKindsMap(14);
        // From version 13 the size is stored as a float, so NaN reaches the stream unchanged
        // instead of passing through rounding.
        s.Objects[3].Text.Size = std::nanf("");
        add(QStringLiteral("v14 text size NaN"), s);
        s.Objects[3].Text.Size = 1e30f;
        add(QStringLiteral("v14 text size huge"), s);
    }
    // Adds a bitmap and a group to layouts that treat them differently: no image is stored in any
    // of these, and in version 1 the group's member becomes a single zero byte.
    for (int version : {1, 4, 9, 11}) {
        MapStreamPlan s = allKindsMap(version);
        MapObjectSpec bmp = pointObject(50, 4, {});
        bmp.Bitmap.Corners = {MapPointSpec{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        s.Objects.push_back(bmp);
        MapObjectSpec group = pointObject(51, 8, {});
        group.Members.push_back(pointObject(52, 1, {{0, 0}, {1, 1}}));
        s.Objects.push_back(group);
        add(QStringLiteral("v%1 bitmap and group of an old version").arg(version), s);
    }
    for (int version : {0, 15, -1, 1000}) {
        MapStreamPlan s = allKindsMap(14);
        // The content is that of version 14, but the writer follows the changed number: 0 and -1
        // come out in the oldest layout, 15 and 1000 in the newest.
        s.Version = version;
        add(QStringLiteral("version %1").arg(version), s);
    }
    const QByteArray good = mapStreamBytes(allKindsMap(14));
    // These cuts fall inside the header, which the loop over the marks does not reach because the
    // first mark comes after it.
    for (qsizetype n : {0, 1, 41, 44}) out.push_back({QStringLiteral("%1 bytes").arg(n), good.left(n)});
    return out;
}

} // namespace townbuilder
