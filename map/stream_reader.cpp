// TCartorix::LoadMapStream: the map stream of versions 1-14 read into the model.
//
// Every read is bounded: a count the remaining bytes cannot hold, a read past the
// end or nesting deeper than kMaxGroupDepth ends the reading of objects, and only
// complete objects enter the map.
#include "map/cartorix.h"

#include "map/list_summary.h"

#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <QScopeGuard>

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace {

constexpr int kPeekSize = 45;
constexpr int kDictionaryEntrySize = 43;
constexpr int kExtraSize = 51;
constexpr int kMaxGroupDepth = 64;
constexpr int kHeaderSize = 615;
constexpr int kMaxLoadThreads = 4;

class StreamFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The room an earlier, much larger map left in v is given back before v takes room.
template <class Vector> void giveBackRoom(Vector& v, size_t room) {
    if (v.capacity() > 2 * room + 10000) Vector().swap(v);
}

// A part's text with a character the GUI thread has not measured yet: that thread
// reads it (and what follows) itself.
struct Unmeasured {};

int objectHeaderSize(int version) {
    if (version >= 12) return 56;
    if (version == 11) return 55;
    if (version >= 8) return 51;
    if (version >= 4) return 83;
    return 70;
}

int addressSize(int version) {
    if (version >= 14) return 32;
    if (version >= 9) return 20;
    if (version >= 7) return 18;
    if (version >= 4) return 9;
    return 7;
}

static_assert(std::endian::native == std::endian::little, "stream fields are read in place");

// Bounded little-endian reads of a stream held in memory, inline: a town's map makes
// a few reads for each of hundreds of thousands of objects. A read past the end throws.
class StreamCursor {
public:
    explicit StreamCursor(QByteArrayView data, qsizetype pos = 0) : data_(data), pos_(pos) {}

    qsizetype pos() const { return pos_; }
    void seek(qsizetype pos) { pos_ = pos; }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    void skip(qsizetype count) {
        need(count);
        pos_ += count;
    }
    QByteArrayView view(qsizetype count) {
        need(count);
        const QByteArrayView v(data_.data() + pos_, count);
        pos_ += count;
        return v;
    }
    QByteArray bytes(qsizetype count) { return view(count).toByteArray(); }
    uint8_t u8() { return get<uint8_t>(); }
    int16_t i16() { return get<int16_t>(); }
    int32_t i32() { return get<int32_t>(); }
    float f32() { return get<float>(); }
    double f64() { return get<double>(); }
    // ShortString[capacity]: a length byte (clamped to the capacity) and capacity bytes.
    QByteArray shortString(int capacity) {
        const QByteArrayView field = view(1 + qsizetype(capacity));
        return field.sliced(1, std::min(int(uint8_t(field[0])), capacity)).toByteArray();
    }

private:
    template <typename T> T get() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, data_.data() + pos_, sizeof v);
        pos_ += qsizetype(sizeof v);
        return v;
    }
    void need(qsizetype count) const {
        if (count < 0 || count > data_.size() - pos_) [[unlikely]]
            pastEnd(count);
    }
    // Out of line, so that the check above stays small enough to inline at every read.
    [[noreturn, gnu::noinline, gnu::cold]] void pastEnd(qsizetype count) const {
        throw StreamFault("read of " + std::to_string(count) + " bytes at " + std::to_string(pos_) +
                          " past end " + std::to_string(data_.size()));
    }

    QByteArrayView data_;
    qsizetype pos_ = 0;
};

void readPoints(StreamCursor& r, std::array<TMapPoint, 4>& points) {
    for (TMapPoint& p : points) {
        p.X = r.f32();
        p.Y = r.f32();
    }
}

// The fields of a block whose length was checked once: an object header is taken
// with one bounded read instead of one per field.
class Fields {
public:
    explicit Fields(QByteArrayView bytes) : p_(bytes.data()) {}
    template <typename T> T get() {
        T v;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
        return v;
    }
    uint8_t u8() { return get<uint8_t>(); }
    int32_t i32() { return get<int32_t>(); }
    uint32_t u32() { return get<uint32_t>(); }
    float f32() { return get<float>(); }
    void points(std::array<TMapPoint, 4>& points) {
        for (TMapPoint& p : points) {
            p.X = f32();
            p.Y = f32();
        }
    }
    void points(TObjectBounds& bounds) {
        TObjectBounds::TQuad quad;
        points(quad);
        bounds.SetQuad(quad);
    }

private:
    const char* p_;
};

} // namespace

class MapStreamReader {
public:
    MapStreamReader(TCartorix& map, QByteArrayView data, int version)
        : map_(map), data_(data), r_(data), version_(version), minObject_(objectHeaderSize(version)),
          store_(map.payloadStore_), list_(map.Objects()) {}

    // The threads a load of this stream reads its objects on (see Slice): more than one
    // for a large, sound-looking version 14 stream on a machine of several cores, as
    // its header tells before anything is cleared.
    static int threadsFor(QByteArrayView data, int maxObjects, int32_t splitFrom);

    // What CalcMapExtents finds for the objects read.
    const TMapExtents& extents() const { return extents_; }
    // The indices of the top-level notes read, ascending: what a pass would look for
    // in the whole list before it draws.
    std::vector<int32_t> takeNotes() { return std::move(notes_); }
    // The grid cells of each top-level object read into cells, when asked for before reading.
    void collectCells(const TZevMapIndex* index, std::vector<TCellSpan>& cells) {
        cellIndex_ = index;
        cells_ = &cells;
        cells.clear();
        index->StartCounts(counts_);
    }
    // How many of the cells collected each grid cell takes.
    TCellCounts takeCounts() { return std::move(counts_); }
    // Each top-level object's reach and roof taken as it is read, when asked for before
    // reading: the pass after the load would read every object again.
    void collectReach(size_t expected, double overhangLimit) {
        takeReach_ = true;
        reach_.OverhangLimit = overhangLimit;
        reach_.Reach.reserve(expected);
    }
    // What collectReach took, the parts' too.
    TCartorix::TLoadReach takeReach() {
        if (takeReach_) reach_.JoinInto(taken_);
        return std::move(taken_);
    }

    void readHeader(MapStreamHeader& h) {
        h.Title = r_.shortString(40);
        h.Version = r_.i32();
        h.NameMap = r_.shortString(255);
        h.CreatedBy = r_.shortString(255);
        h.Reserved557 = r_.i32();
        const uint8_t reserved561 = r_.u8();
        h.Mashtab = r_.i32();
        h.Date = r_.f64();
        h.ObjectCount = r_.i32();
        h.NextId = r_.i32();
        if (version_ >= 10) {
            h.Reserved561 = reserved561;
            h.Scale = r_.f64();
            h.XWind = r_.f32();
            h.YWind = r_.f32();
            h.StreetCount = r_.i32();
            h.NextStreetCode = r_.i32();
            h.TownCount = r_.i32();
            h.NextTownCode = r_.i32();
            h.Reserved614 = r_.u8();
            // A stored scale of zero, below zero or not a number would reach a division.
            if (!std::isfinite(h.Scale) || h.Scale <= 0) h.Scale = 100.0;
            return;
        }
        r_.skip(4);
        h.XWind = r_.f32();
        h.YWind = r_.f32();
        h.StreetCount = r_.i32();
        h.NextStreetCode = r_.i32();
        if (version_ == 9) {
            h.TownCount = r_.i32();
            h.NextTownCode = r_.i32();
        }
        h.Scale = 100.0;
    }

    // The dictionaries (towns from version 9 on) and count top-level objects. With
    // threads > 1 the list holds the last map's records, given as stale: the objects
    // are read over them in place, on several threads.
    void readContents(TMapDictionary& streets, int32_t streetCount, TMapDictionary& towns, int32_t townCount,
                      int32_t count, int threads, TZevMapList& stale);

    void readDictionary(TMapDictionary& dict, int32_t count) {
        if (count <= 0) return;
        if (int64_t(count) * kDictionaryEntrySize > r_.remaining())
            throw StreamFault("dictionary past the end");
        std::vector<TMapDictionary::Entry> entries;
        entries.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const QByteArrayView entry = r_.view(kDictionaryEntrySize);
            int16_t code;
            std::memcpy(&code, entry.data(), sizeof code);
            const int len = std::min(int(uint8_t(entry[2])), 40);
            entries.push_back({plat::fromCp1251(entry.sliced(3, len)), code});
        }
        dict.AddMany(std::move(entries));
    }

    // Reads top-level objects into the map's list; versions 1-3 until the end.
    void readObjects(int32_t count) {
        if (version_ == 14) return readObjectsOf<14>(count);
        readObjectsOf<0>(count);
    }

private:
    // A later run of a large load's objects, read on a thread of its own over list
    // slots First..End-1 (cells, notes, extents and payload store its own, taken in
    // stream order afterwards). The thread first passes over the objects before
    // First by their sizes to find where its own begin. A part is taken only when
    // the reading before it ended exactly there, so the map is the one one reader
    // builds: a broken object ends the reading where it lies, and what follows is
    // dropped. While parts run, the GUI thread runs no handler (progress comes after),
    // so nothing else looks at the list.
    struct Slice;

    // A part's reader: from at on, into the part's cells and store, without progress.
    MapStreamReader(const MapStreamReader& whole, qsizetype at, TPayloadStore& store)
        : map_(whole.map_), data_(whole.data_), r_(whole.data_, at), version_(whole.version_),
          minObject_(whole.minObject_), store_(store), list_(whole.list_), whole_(false), slots_(true),
          faces_(whole.map_.textFaces()), cellIndex_(whole.cellIndex_), cells_(whole.cells_),
          takeReach_(whole.takeReach_) {
        reach_.OverhangLimit = whole.reach_.OverhangLimit;
        // Folded from the part's first object on, as it joins the whole's extents.
        constexpr float inf = std::numeric_limits<float>::infinity();
        extents_ = {inf, inf, -inf, -inf};
    }

    static int64_t dictionaryBytes(int32_t count) {
        return count > 0 ? int64_t(count) * kDictionaryEntrySize : 0;
    }

    // The objects before each part. The GUI thread reads the dictionaries first and a
    // part's thread passes over the objects before its own, so the runs are cut for
    // all threads to end together: measured on a town of 200,000 mixed objects, reading
    // an object costs about twenty times passing over it, and a dictionary entry about
    // 1.3 objects.
    static std::vector<int32_t> partStarts(int32_t count, int64_t names, int threads);

    void readSplit(int32_t count, std::vector<std::unique_ptr<Slice>>& parts);
    // A part's cells, notes, extents and store, behind the reader's own.
    void take(Slice& part);

    // Passes over count top-level objects of a version 14 stream by their sizes
    // alone; false where the reader would fail (it is then left to the reader).
    bool skipObjects(int32_t count) {
        const char* const data = data_.data();
        const qsizetype end = data_.size();
        qsizetype at = r_.pos();
        for (int32_t i = 0; i < count; ++i) {
            if (end - at < minObject_) return false;
            const char* const header = data + at;
            const auto kind = uint8_t(header[26]);
            if (kind == cGroup || kind == cBitmap) [[unlikely]] {
                r_.seek(at);
                try {
                    skipObject(0);
                } catch (const StreamFault&) {
                    return false;
                }
                at = r_.pos();
                continue;
            }
            // The size without a branch on the kind: the kinds come mixed, and this
            // pass is what a part waits for before it reads.
            int32_t n;
            std::memcpy(&n, header + 27, sizeof n);
            const int64_t payload = PayloadSize(kind, n);
            const int64_t size = minObject_ + (header[50] == 1 ? addressSize(14) : 0) +
                                 (header[51] == 1 ? kExtraSize : 0) + payload;
            if (payload < 0 || size > end - at) return false;
            at += qsizetype(size);
        }
        r_.seek(at);
        return true;
    }

    void skipObject(int depth) {
        const QByteArrayView header = r_.view(minObject_);
        const auto kind = uint8_t(header[26]);
        int32_t count;
        std::memcpy(&count, header.data() + 27, sizeof count);
        if (header[50] == 1) {
            if (r_.remaining() < addressSize(14)) throw StreamFault("address past the end");
            r_.skip(addressSize(14));
        }
        if (header[51] == 1) r_.skip(kExtraSize);
        if (kind == cGroup) {
            if (depth + 1 > kMaxGroupDepth || count < 0 || int64_t(count) * minObject_ > r_.remaining())
                throw StreamFault("members past the end");
            for (int32_t i = 0; i < count; ++i)
                skipObject(depth + 1);
        } else if (kind == cBitmap) {
            r_.skip(kBitmapBlockSize - 4);
            const int32_t length = r_.i32();
            needBytes(length);
            r_.skip(length);
        } else {
            const int64_t size = PayloadSize(kind, count);
            needBytes(size);
            r_.skip(qsizetype(size));
        }
    }

    void countObject() {
        ++map_.objectsRead_;
        if (map_.objectsRead_ % 100 == 0) map_.DoProgress();
    }

    // The version a reader of V reads: V itself, so that the current version's checks
    // fold away for each object, or for V = 0 the stream's.
    template <int V> int ver() const { return V != 0 ? V : version_; }

    template <int V> void readObjectsOf(int32_t count) {
        TZevMapList& list = list_;
        if (ver<V>() <= 3) {
            list.reserve(size_t(r_.remaining() / minObject_));
            while (!r_.atEnd() && !atZeroTail())
                readInto<V>(list, 0);
            return;
        }
        if (count <= 0) return;
        const size_t room = size_t(std::min<int64_t>(int64_t(count) + 100, r_.remaining() / minObject_));
        giveBackRoom(list, room);
        list.reserve(room);
        if (cellIndex_ != nullptr) {
            giveBackRoom(*cells_, room);
            cells_->reserve(room);
        }
        for (int32_t i = 0; i < count; ++i)
            readInto<V>(list, 0);
    }

    // A stream stored in fixed-size blocks ends in zero padding: a rest of zero bytes only
    // is that padding, neither a cut object nor objects of zeros. The scan stops at the
    // first byte that is not zero, within the next object's header.
    bool atZeroTail() const {
        const QByteArrayView rest = data_.sliced(r_.pos());
        return std::all_of(rest.begin(), rest.end(), [](char c) { return c == 0; });
    }

    // The record is read in place at the end of the list; one that fails to read
    // leaves again, so only complete objects stay.
    template <int V> void readInto(TZevMapList& list, int depth) {
        list.emplace_back();
        bool complete = false;
        try {
            complete = readObject<V>(list.back(), depth);
        } catch (...) {
            list.pop_back();
            throw;
        }
        if (!complete) {
            list.pop_back();
            return;
        }
        if (depth == 0) topLevelRead(list.back(), list.size() - 1);
    }

    // Top-level object i read over slot i, whatever that held before.
    template <int V> void readAt(size_t i) {
        TZEVMapObjectMem& o = list_[i];
        // A group's payload no one else holds takes the next group read.
        if (o.Kind == cGroup && o.Payload.IsOwnAlone()) spareGroup_ = std::move(o.Payload);
        // A turned text takes the corner block of the record it is read over: texts come
        // turned, and a reload would otherwise free one block and allocate one for each.
        TObjectBounds corners;
        if (!o.Bounds.IsBox()) corners = std::move(o.Bounds);
        o.Payload.DropInto(drops_);
        o.Address.DropInto(drops_);
        o = TZEVMapObjectMem();
        // A text's bounds are found whole from its payload.
        if (r_.remaining() >= minObject_ && uint8_t(data_[r_.pos() + 26]) == cText)
            o.Bounds = std::move(corners);
        try {
            readObject<V>(o, 0);
        } catch (...) {
            o = TZEVMapObjectMem();
            throw;
        }
        topLevelRead(o, i);
    }

    void topLevelRead(const TZEVMapObjectMem& o, size_t i) {
        // The object is still in cache: the extents are taken now.
        if (whole_ && i == 0) extents_ = {o.Bounds[0].X, o.Bounds[0].Y, o.Bounds[0].X, o.Bounds[0].Y};
        ExtendExtents(extents_, o.Bounds[0], o.Bounds[2]);
        // Once for the cells and the reach.
        const TMapExtents box = QuadExtents(o.Bounds);
        if (cellIndex_ != nullptr) {
            const TCellSpan span = cellIndex_->CellSpanAlways(box);
            cellIndex_->CountSpan(span, counts_);
            if (slots_)
                (*cells_)[i] = span;
            else
                cells_->push_back(span);
        }
        if (o.Kind == cZametka) notes_.push_back(int32_t(i));
        if (takeReach_) reach_.Take(o, int32_t(i), box);
        if (whole_ && !progressLater_) countObject();
    }

    template <int V> void readObjectHeader(TZEVMapObjectMem& o) {
        if (r_.remaining() < minObject_) throw StreamFault("object header past the end");
        Fields f(r_.view(minObject_));
        o.Alpha = 255;
        if (ver<V>() <= 3) {
            o.ID = f.i32();
            o.AuxId = -1;
            o.AuxFlag = 0;
            f.points(o.Bounds);
        } else {
            o.ID = f.i32();
            o.AuxId = f.i32();
            o.AuxFlag = f.u8();
            if (ver<V>() <= 7) f.points(o.Bounds);
            o.LocalCentre.X = f.f32();
            o.LocalCentre.Y = f.f32();
        }
        o.Layer = f.i32();
        o.Class = f.i32();
        o.Locked = f.u8();
        o.Kind = f.u8();
        o.Count = f.i32();
        if (ver<V>() >= 12) o.Alpha = f.u8();
        o.PenColor = f.i32();
        o.PenStyle = f.u8();
        o.Width = ver<V>() <= 12 ? float(f.i32()) : f.f32();
        o.Flags = f.u32();
        o.BrushColor = f.i32();
        o.BrushStyle = f.u8();
        o.HasAddress = f.u8();
        o.HasExtra = f.u8();
        if (ver<V>() >= 11) o.Height = f.f32();
    }

    template <int V> void readAddress(TZEVMapObjectMem& o) {
        store_.NewAddress(o.Address);
        TAddressBlock& a = *o.Address;
        if (ver<V>() >= 14) {
            a.SetFromBytes(r_.view(TAddressBlock::kSize));
        } else if (ver<V>() >= 9) {
            a.TownCode = r_.i16();
            a.StreetCode = r_.i16();
            a.House = r_.shortString(6);
            a.StreetCode2 = r_.i16();
            a.House2 = r_.shortString(6);
        } else {
            a.StreetCode = r_.i16();
            a.House = r_.shortString(ver<V>() <= 3 ? 4 : 6);
            if (ver<V>() >= 7) {
                a.StreetCode2 = r_.i16();
                a.House2 = r_.shortString(6);
            }
        }
    }

    void needBytes(int64_t count) {
        if (count < 0 || count > r_.remaining()) throw StreamFault("payload past the end");
    }

    template <int V> void readOldNote(TZEVMapObjectMem& o) {
        TZEVMapZametka note;
        note.X = r_.f32();
        note.Y = r_.f32();
        if (ver<V>() <= 4) {
            const int32_t picture = r_.i32();
            r_.skip(4);
            note.Library = QStringLiteral("DEFAULT");
            note.Picture = QString::number(picture);
        } else {
            note.Library = plat::fromCp1251(r_.shortString(30));
            note.Picture = plat::fromCp1251(r_.shortString(30));
            r_.skip(4);
        }
        note.Text = plat::fromCp1251(r_.shortString(255));
        o.Payload = store_.NewPayload();
        o.Payload->Bytes = EncodeZametka(note);
        o.Count = int32_t(o.Payload->Bytes.size());
    }

    template <int V> void readOldText(TZEVMapObjectMem& o) {
        TZEVMapText text;
        text.X = r_.f32();
        text.Y = r_.f32();
        text.Angle = r_.i32();
        text.Font = r_.u8();
        text.Size = float(r_.i32());
        text.Text = plat::Trim(plat::fromCp1251(r_.shortString(70)));
        if (ver<V>() <= 5)
            text.Angle = int32_t(std::clamp<int64_t>(int64_t(text.Angle) * 10, INT32_MIN, INT32_MAX));
        o.Payload = store_.NewPayload();
        o.Payload->Bytes = EncodeText(text);
        o.Count = int32_t(o.Payload->Bytes.size());
    }

    template <int V> void readBitmap(TZEVMapObjectMem& o) {
        TBitmapBlock block;
        if (ver<V>() >= 12) {
            readPoints(r_, block.Corners);
            block.Format = r_.u8();
            if (ver<V>() >= 13) {
                block.Transparent = r_.u8();
                block.TransparentColor = r_.i32();
            } else {
                block.Transparent = 0;
                block.TransparentColor = 0xFFFFFF;
            }
            const int32_t length = r_.i32();
            needBytes(length);
            block.Image = r_.bytes(length);
        } else {
            // Older readers took the block as a 42-byte payload whose last four bytes
            // became an image reference: the object keeps its corners and no image.
            readPoints(r_, block.Corners);
            block.Format = r_.u8();
            block.Transparent = r_.u8();
            block.TransparentColor = r_.i32();
            r_.skip(4);
        }
        const std::vector<uint8_t> bytes = EncodeBitmapBlock(block);
        o.Payload = store_.NewPayload(bytes.data(), bytes.size());
        o.Payload->SetImage(std::move(block.Image));
    }

    template <int V> void readGroup(TZEVMapObjectMem& o, int depth) {
        if (ver<V>() <= 3) {
            // These readers took a group's Count as a byte count: the bytes are
            // passed over and the group stays without members.
            needBytes(o.Count);
            r_.skip(o.Count);
            o.Count = 0;
            return;
        }
        if (ver<V>() == 4) throw StreamFault("groups of version 4 have no readable form");
        if (depth + 1 > kMaxGroupDepth) throw StreamFault("groups nested too deep");
        if (o.Count < 0 || int64_t(o.Count) * minObject_ > r_.remaining())
            throw StreamFault("members past the end");
        // A group's payload holds references into the store, so it lives outside it:
        // a store part referring to itself would never be freed.
        TZevMapList* members;
        if (spareGroup_) {
            o.Payload = std::move(spareGroup_);
            members = &o.Payload->ReuseForMembers();
        } else {
            o.Payload = MakeShared<TPayload>();
            members = &o.Payload->EditMembers();
        }
        members->reserve(size_t(o.Count));
        for (int32_t i = 0; i < o.Count; ++i)
            readInto<V>(*members, depth + 1);
    }

    // True when it found the object's bounds too.
    template <int V> bool readPlainPayload(TZEVMapObjectMem& o) {
        const int64_t size = PayloadSize(o);
        needBytes(size);
        if (size == 0) return false;
        bool bounded = false;
        const QByteArrayView bytes = r_.view(size);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        store_.NewPayloadAt(o.Payload, data, size_t(size));
        // From the bytes just read, not their copy: a read of what was just stored
        // waits for the stores. Older points may still change below.
        if (ver<V>() >= 12 && IsPointKind(o.Kind)) {
            TCartorix::setPointBounds(o, data, int(size / 8));
            bounded = true;
        }
        TPayloadBytes& b = o.Payload->Bytes;
        if (o.Kind == cText && ver<V>() <= 12 && b.size() >= 17) {
            int32_t sizeInt;
            std::memcpy(&sizeInt, b.data() + 13, 4);
            const float sizeF = float(sizeInt);
            std::memcpy(b.data() + 13, &sizeF, 4);
        }
        return bounded;
    }

    // False when the object's bytes were consumed but it cannot enter the map.
    template <int V> bool readObject(TZEVMapObjectMem& o, int depth) {
        bool bounded = false;
        readObjectHeader<V>(o);
        if (o.HasAddress == 1) {
            if (r_.remaining() < addressSize(ver<V>())) throw StreamFault("address past the end");
            readAddress<V>(o);
        }
        const char* extra = o.HasExtra == 1 ? r_.view(kExtraSize).data() : nullptr;
        if (o.Kind == cGroup) {
            readGroup<V>(o, depth);
        } else if (o.Kind == cBitmap) {
            readBitmap<V>(o);
        } else if (o.Kind == cZametka && ver<V>() <= 7) {
            readOldNote<V>(o);
        } else if (o.Kind == cText && ver<V>() <= 7) {
            readOldText<V>(o);
        } else {
            bounded = readPlainPayload<V>(o);
        }
        if (extra != nullptr) {
            TExtraBlock block;
            std::memcpy(block.data(), extra, block.size());
            o.SetExtra(block);
        }
        if (o.Kind == cEllipse && ver<V>() <= 11 && o.Count == 2 && PointCount(o) == 2) {
            TMapPoint a, b;
            PointAt(o, 0, a);
            PointAt(o, 1, b);
            o.Payload->Bytes.resize(32);
            o.Count = 4;
            SetPointAt(o, 0, {a.X, a.Y});
            SetPointAt(o, 1, {b.X, a.Y});
            SetPointAt(o, 2, {b.X, b.Y});
            SetPointAt(o, 3, {a.X, b.Y});
        }
        if (ver<V>() <= 3) {
            if (o.Kind == cText) {
                o.LocalCentre = o.Bounds[0];
            } else {
                o.LocalCentre.X = o.Bounds[0].X + std::fabs(o.Bounds[0].X - o.Bounds[2].X) / 2;
                o.LocalCentre.Y = o.Bounds[0].Y + std::fabs(o.Bounds[0].Y - o.Bounds[2].Y) / 2;
            }
        }
        if (ver<V>() >= 8 && !bounded && !map_.calcObjectBounds(o, faces_ ? &*faces_ : nullptr))
            throw Unmeasured();
        return true;
    }

    TCartorix& map_;
    QByteArrayView data_;
    StreamCursor r_;
    int version_;
    int minObject_;
    TPayloadStore& store_;
    TZevMapList& list_;
    bool whole_ = true;          // the reader of the whole stream, not a part's
    bool progressLater_ = false; // while parts run
    bool slots_ = false;         // the cells are written by slot, as the objects
    // A part's: its texts are measured from what the GUI thread measured.
    std::optional<TCartorix::TTextFaces> faces_;
    TMapExtents extents_;
    const TZevMapIndex* cellIndex_ = nullptr;
    std::vector<TCellSpan>* cells_ = nullptr;
    TCellCounts counts_;
    std::vector<int32_t> notes_;
    bool takeReach_ = false;
    TCartorix::TReachPart reach_;
    TCartorix::TLoadReach taken_; // the parts taken so far
    storeref::TDrops drops_;      // of the records read over
    TSharedRef<TPayload> spareGroup_;
};

struct MapStreamReader::Slice {
    Slice(MapStreamReader& whole, qsizetype objectsAt, int32_t first, int32_t end)
        : store(whole.store_), reader(whole, objectsAt, store), First(first), End(end) {
        thread = std::jthread([this](const std::stop_token& stop) { run(stop); });
    }
    void run(const std::stop_token& stop) {
        try {
            if (reader.takeReach_) reader.reach_.Reach.reserve(size_t(End - First));
            if (reader.cellIndex_ != nullptr) reader.cellIndex_->StartCounts(reader.counts_);
            if (!reader.skipObjects(First)) return;
            Start = reader.r_.pos();
            Read = First;
            // Read is set as each object completes, Stop once: the GUI thread looks at
            // neither before the join.
            for (int32_t i = First; i < End; Read = ++i) {
                // Every so often: a part whose objects are not wanted any more stops.
                if ((i - First) % 1024 == 0 && stop.stop_requested()) return;
                const qsizetype at = reader.r_.pos();
                try {
                    reader.readAt<14>(size_t(i));
                } catch (const Unmeasured&) {
                    reader.r_.seek(at);
                    break;
                }
            }
            Stop = reader.r_.pos();
            reader.drops_.Flush();
        } catch (...) {
            failure = std::current_exception();
        }
    }

    TPayloadStore store;
    MapStreamReader reader;
    const int32_t First;
    const int32_t End;
    int32_t Read = 0;     // the slots up to which it read complete objects
    qsizetype Start = -1; // where its objects begin; -1 when those before cannot be passed over
    qsizetype Stop = -1;  // where the object after its last one begins
    std::exception_ptr failure;
    std::jthread thread; // last: stopped and joined before the rest goes
};

int MapStreamReader::threadsFor(QByteArrayView data, int maxObjects, int32_t splitFrom) {
    if (data.size() < kHeaderSize) return 1;
    auto i32 = [&](int at) {
        int32_t v;
        std::memcpy(&v, data.data() + at, sizeof v);
        return v;
    };
    const int32_t stated = i32(574);
    const int32_t count = maxObjects >= 1 ? maxObjects : stated;
    const int64_t objectsAt = kHeaderSize + dictionaryBytes(i32(598)) + dictionaryBytes(i32(606));
    // Below splitFrom a thread costs more than it saves; a count the bytes cannot hold
    // is a broken stream, read as ever.
    if (i32(41) != 14 || stated == 0 || count < std::max(splitFrom, 2) || objectsAt > data.size() ||
        int64_t(count) * objectHeaderSize(14) > data.size() - objectsAt)
        return 1;
    // The cores this process may run on (a CPU set or an affinity may leave it fewer
    // than the machine has).
    static const int cores = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
        return int(std::thread::hardware_concurrency());
    }();
    return std::clamp(cores, 1, std::min(kMaxLoadThreads, count));
}

std::vector<int32_t> MapStreamReader::partStarts(int32_t count, int64_t names, int threads) {
    // Thread j ends at t when it starts at a_j = a_{j-1} * (1 - r) + t (a_1 = t - w names),
    // with r the cost of a pass against a read and w that of a name: a_threads(t) is
    // linear in t, and t is where it comes to count.
    constexpr double r = 1.0 / 20, w = 1.3;
    auto first = [&](double t) { return t - w * double(names); };
    auto last = [&](double t) {
        double a = first(t);
        for (int j = 1; j < threads; ++j)
            a = a * (1 - r) + t;
        return a;
    };
    const double base = last(0), slope = last(1) - base;
    const double t = (count - base) / slope;
    std::vector<int32_t> starts;
    double a = first(t);
    int32_t previous = 0;
    for (int j = 1; j < threads; ++j) {
        const int32_t at = int32_t(std::clamp<double>(a, previous + 1, count - (threads - j)));
        starts.push_back(at);
        previous = at;
        a = a * (1 - r) + t;
    }
    return starts;
}

void MapStreamReader::readContents(TMapDictionary& streets, int32_t streetCount, TMapDictionary& towns,
                                   int32_t townCount, int32_t count, int threads, TZevMapList& stale) {
    std::vector<std::unique_ptr<Slice>> parts;
    if (threads > 1) {
        TZevMapList& list = list_;
        list.swap(stale);
        giveBackRoom(list, size_t(count));
        list.resize(size_t(count));
        if (cellIndex_ != nullptr) {
            giveBackRoom(*cells_, size_t(count));
            cells_->resize(size_t(count));
        }
        slots_ = true;
        const int64_t objectsAt = r_.pos() + dictionaryBytes(streetCount) + dictionaryBytes(townCount);
        const int64_t names = (objectsAt - r_.pos()) / kDictionaryEntrySize;
        const std::vector<int32_t> starts = partStarts(count, names, threads);
        for (size_t j = 0; j < starts.size(); ++j)
            parts.push_back(std::make_unique<Slice>(*this, qsizetype(objectsAt), starts[j],
                                                    j + 1 < starts.size() ? starts[j + 1] : count));
        progressLater_ = true;
    }
    try {
        readDictionary(streets, streetCount);
        if (version_ >= 9) readDictionary(towns, townCount);
    } catch (...) {
        // Nothing is read then: the parts are stopped before the slots go.
        parts.clear();
        list_.clear();
        if (cellIndex_ != nullptr) cells_->clear();
        throw;
    }
    if (!parts.empty()) return readSplit(count, parts);
    readObjects(count);
}

void MapStreamReader::take(Slice& part) {
    notes_.insert(notes_.end(), part.reader.notes_.begin(), part.reader.notes_.end());
    if (takeReach_) part.reader.reach_.JoinInto(taken_);
    if (cellIndex_ != nullptr) TZevMapIndex::AddCounts(counts_, part.reader.counts_);
    if (part.Read > part.First) {
        // As one reader folds on (std::min and std::max keep the first of equals).
        const TMapExtents& e = part.reader.extents_;
        ExtendExtents(extents_, {e.MinX, e.MinY}, {e.MaxX, e.MaxY});
    }
    store_.Join(part.store);
}

void MapStreamReader::readSplit(int32_t count, std::vector<std::unique_ptr<Slice>>& parts) {
    TZevMapList& list = list_;
    int32_t read = 0; // slots read in order so far
    std::exception_ptr failure;
    for (const std::unique_ptr<Slice>& part : parts) {
        // What no part took before this one is read here: this thread's own objects,
        // and those after a part that ended early. First is copied: the part's thread
        // writes next to it all the while.
        const int32_t first = part->First;
        try {
            for (; !failure && read < first; ++read)
                readAt<14>(size_t(read));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            part->thread.request_stop();
            continue;
        }
        part->thread.join();
        if (part->Start != r_.pos()) continue; // its objects are read here instead
        take(*part);
        read = part->Read;
        r_.seek(part->Stop);
        failure = part->failure;
    }
    parts.clear(); // every thread joined: the list is this thread's alone again
    drops_.Flush();
    progressLater_ = false;
    auto keepRead = [&] {
        list.erase(list.begin() + read, list.end());
        if (cellIndex_ != nullptr) cells_->resize(size_t(read));
    };
    try {
        // The progress one reader reports, at every hundredth object; a handler that
        // throws ends the reading there.
        const int32_t base = map_.objectsRead_;
        for (int32_t at = (base / 100 + 1) * 100; at <= base + read; at += 100) {
            map_.objectsRead_ = at;
            try {
                map_.DoProgress();
            } catch (...) {
                read = at - base;
                throw;
            }
        }
        map_.objectsRead_ = base + read;
        if (failure) std::rethrow_exception(failure);
        // The rest after a part that began elsewhere than the reading before it ended.
        for (; read < count; ++read)
            readAt<14>(size_t(read));
    } catch (...) {
        keepRead();
        throw;
    }
    keepRead();
}

void TCartorix::DoProgress() {
    const int32_t count = header_.ObjectCount;
    const int percent = count <= 0 ? 100 : int(plat::Round(double(objectsRead_) / count * 100));
    if (OnProgress) OnProgress(this, percent);
}

void TCartorix::LoadMapStream(QByteArray&& stream, bool Repair, int MaxObjects) {
    // Shared bytes are someone else's too: the payloads are copied out of them.
    if (!stream.isDetached()) return LoadMapStream(QByteArrayView(stream), Repair, MaxObjects);
    payloadStore_.Adopt(std::move(stream));
    // A load that fails before its end gives the stream up too.
    const auto done = qScopeGuard([this] { payloadStore_.Finish(); });
    LoadMapStream(payloadStore_.Adopted(), Repair, MaxObjects);
}

int TCartorix::LoadThreads(QByteArrayView stream, int MaxObjects) const {
    return mainCartorix_ == nullptr && textFacesMeasured()
               ? MapStreamReader::threadsFor(stream, MaxObjects, SplitLoadFrom)
               : 1;
}

int TCartorix::emptyForLoad(QByteArrayView stream, int maxObjects, TZevMapList& stale, bool& indexEnabled) {
    DoBeforeLoad();
    // A load on several threads reads over the last map's records where they lie:
    // a clear would pass over them all once more, on this thread alone. The map is
    // empty meanwhile, as after any clear (a linked view's records are not its own).
    // Before the map's faces measured any text, each part would stop at its first one:
    // such a load is read on this thread alone. Each thread may fill a part before the
    // last map's come back: twice as many spare parts keep the next load from mapping
    // and paging in new ones.
    const int threads = LoadThreads(stream, maxObjects);
    if (threads > 1) stale.swap(Objects());
    payloadStore_.SetSpareParts(threads > 1 ? size_t(2 * threads) : 0);
    clearMap(true);

    // The cells keep their storage: a reload of a similar map allocates none.
    index_->ClearIndex(true);
    indexEnabled = index_->Enabled();
    index_->SetEnabled(false, true);
    streets_->Clear();
    towns_->Clear();
    MapExtents = TMapExtents();
    resetHeader();
    objectsRead_ = 0;
    return threads;
}

void TCartorix::readStream(QByteArrayView stream, int maxObjects, int threads, bool indexEnabled,
                           TZevMapList& stale, TLoadFound& found) {
    int version = 0;
    if (stream.size() >= kPeekSize) std::memcpy(&version, stream.data() + 41, 4);
    if (version < 1 || version > 14) {
        objectsRead_ = 100;
        return;
    }
    MapStreamReader reader(*this, stream, version);
    if (indexEnabled && index_->SpansFit()) reader.collectCells(index_, found.Cells);
    if (useIndex_ && indexEnabled && version == 14 && stream.size() >= kHeaderSize) {
        int32_t stated;
        std::memcpy(&stated, stream.data() + 574, sizeof stated);
        const int32_t expected = maxObjects >= 1 ? maxObjects : stated;
        if (expected >= std::max(SplitLoadFrom, 1) &&
            int64_t(expected) * objectHeaderSize(14) <= stream.size())
            reader.collectReach(size_t(expected) / size_t(threads), index_->NearOverhangLimit());
    }
    try {
        reader.readHeader(header_);
        if (header_.ObjectCount != 0) {
            const int32_t count = version == 14 && maxObjects >= 1 ? maxObjects : header_.ObjectCount;
            reader.readContents(*streets_, header_.StreetCount, *towns_, header_.TownCount, count, threads,
                                stale);
        } else {
            objectsRead_ = 100;
        }
    } catch (const std::exception& e) {
        // Versions 13 and 14 skip an object they cannot read; past a broken
        // object nothing else can be read either, so the reading ends there.
        if (version <= 12) found.Failure = QString::fromUtf8(e.what());
    }
    if (!Objects().empty()) MapExtents = reader.extents();
    found.Notes = reader.takeNotes();
    found.Reach = reader.takeReach();
    found.CellCounts = reader.takeCounts();
}

void TCartorix::settleLoad(bool repair, int threads, bool indexEnabled, TLoadFound& found) {
    payloadStore_.Finish();
    header_.ObjectCount = int32_t(Objects().size());
    DoProgress();
    bool repaired = false;
    if (repair && found.Failure.isEmpty()) {
        const size_t before = Objects().size();
        RepairObjects();
        repaired = Objects().size() != before;
        if (repaired) CalcMapExtents();
    }
    // The cells taken while reading belong to the objects as read.
    if (indexEnabled && !repaired)
        index_->EnableWithCells(found.Cells, &found.CellCounts);
    else if (indexEnabled)
        index_->SetEnabled(true, true);
    // The first pass finds the notes as read.
    summarizeLoad(std::move(found.Notes), !repaired, threads,
                  repaired ? TLoadReach() : std::move(found.Reach));
}

void TCartorix::LoadMapStream(QByteArrayView stream, bool Repair, int MaxObjects) {
    const bool locked = options_->mpLocked;
    options_->mpLocked = false;
    TZevMapList stale;
    bool indexEnabled = false;
    const int threads = emptyForLoad(stream, MaxObjects, stale, indexEnabled);
    TLoadFound found;
    readStream(stream, MaxObjects, threads, indexEnabled, stale, found);
    settleLoad(Repair, threads, indexEnabled, found);
    SelectedObject = false;
    if (options_->mpAllMapAfterLoad)
        ZoomToRect(MapExtents.MinX, MapExtents.MinY, MapExtents.MaxX, MapExtents.MaxY);
    else
        SetScale(header_.Scale);
    Dirty = true;
    if (found.Failure.isEmpty()) DoAfterLoad();
    NotifyLinkedViews(true, true);
    printerSettings_->SetCustomMashtab(header_.Mashtab);
    options_->mpLocked = locked;
    if (!found.Failure.isEmpty()) throw TMapStreamError(found.Failure.toStdString());
}
