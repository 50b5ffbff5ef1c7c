#include "map/object_model.h"

#include "platform/cp1251.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_STORE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_STORE_ASAN 1
#endif
#endif

#ifdef VELMORA_STORE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Gaps between the payloads of a store stay poisoned under AddressSanitizer, so a
// read past one payload faults as it would past a heap block of its own.
void poison(const void* p, size_t n) {
#ifdef VELMORA_STORE_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

void unpoison(const void* p, size_t n) {
#ifdef VELMORA_STORE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

#ifdef VELMORA_STORE_ASAN
constexpr size_t kRedZone = 16;
#else
constexpr size_t kRedZone = 0;
#endif

template <typename T, typename Bytes> T getAt(const Bytes& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

template <typename T, typename Bytes> void putAt(Bytes& bytes, size_t offset, T v) {
    std::memcpy(bytes.data() + offset, &v, sizeof v);
}

template <typename T> void append(std::vector<uint8_t>& bytes, T v) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof v);
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

void appendShortString(std::vector<uint8_t>& bytes, const QByteArray& text, int capacity) {
    const int len = std::min<int>(text.size(), capacity);
    bytes.push_back(static_cast<uint8_t>(len));
    bytes.insert(bytes.end(), text.begin(), text.begin() + len);
    bytes.insert(bytes.end(), static_cast<size_t>(capacity - len), 0);
}

QByteArrayView shortStringAt(const TPayloadBytes& bytes, size_t offset, int capacity) {
    const int len = std::min<int>(bytes[offset], capacity);
    return QByteArrayView(reinterpret_cast<const char*>(bytes.data() + offset + 1), len);
}

void shiftPoint(TPayloadBytes& bytes, size_t offset, float dx, float dy) {
    putAt<float>(bytes, offset, getAt<float>(bytes, offset) + dx);
    putAt<float>(bytes, offset + 4, getAt<float>(bytes, offset + 4) + dy);
}

void copyInto(const TZEVMapObjectMem& obj, TZEVMapObjectMem& dst, int32_t* nextId, float dx, float dy) {
    dst = obj;
    dst.Payload.reset();
    dst.Address.reset();
    if (nextId != nullptr) dst.ID = (*nextId)++;
    if (obj.HasAddress == 1 && obj.Address) dst.Address = MakeShared<TAddressBlock>(*obj.Address);
    if (!obj.Payload) return;
    auto payload = MakeShared<TPayload>();
    if (const TExtraBlock* extra = obj.Extra(); extra != nullptr && obj.HasExtra == 1) payload->SetExtra(*extra);
    if (obj.Kind == cGroup) {
        TZevMapList& members = payload->EditMembers();
        members.reserve(obj.Payload->Members().size());
        for (const TZEVMapObjectMem& member : obj.Payload->Members()) {
            TZEVMapObjectMem copy;
            copyInto(member, copy, nextId, dx, dy);
            AppendObjectCopy(members, copy);
        }
        dst.Payload = std::move(payload);
        return;
    }
    payload->Bytes = obj.Payload->Bytes;
    if (obj.Kind == cBitmap) {
        const QByteArray& image = obj.Payload->Image();
        payload->SetImage(QByteArray(image.constData(), image.size()));
    }
    if (nextId != nullptr) {
        TPayloadBytes& b = payload->Bytes;
        if ((obj.Kind == cText || obj.Kind == cZametka) && b.size() >= 8) {
            shiftPoint(b, 0, dx, dy);
        } else if (obj.Kind == cBitmap && b.size() >= 32) {
            for (int i = 0; i < 4; ++i) shiftPoint(b, size_t(i) * 8, dx, dy);
        } else if (IsPointKind(obj.Kind)) {
            const int n = std::min<int64_t>(obj.Count, int64_t(b.size() / 8));
            for (int i = 0; i < n; ++i) shiftPoint(b, size_t(i) * 8, dx, dy);
        }
        dst.LocalCentre.X += dx;
        dst.LocalCentre.Y += dy;
    }
    dst.Payload = std::move(payload);
}

} // namespace

const char* KindName(int kind) {
    static const char* const names[] = {"cPolygon", "cLine",    "cPixel",  "cText",  "cBitmap",
                                        "cBezier",  "cEllipse", "cZametka", "cGroup", "cBezierFill"};
    return kind >= 0 && kind <= 9 ? names[kind] : "";
}

int LayerListIndex(int32_t layer) { return std::clamp(layer, kMinLayer, kMaxLayer) - kMinLayer; }

void TObjectBounds::SetQuad(const TQuad& quad) {
    const TQuad q = quad; // it may be this one's own block
    const bool box = bits(q[1].X) == bits(q[2].X) && bits(q[1].Y) == bits(q[0].Y) &&
                     bits(q[3].X) == bits(q[0].X) && bits(q[3].Y) == bits(q[2].Y);
    if (box && bits(q[0].X) != kQuadTag) return SetBox(q[0].X, q[0].Y, q[2].X, q[2].Y);
    if (TQuad* own = quadBlock()) {
        *own = q;
        return;
    }
    setQuadBlock(new TQuad(q));
}

void TObjectBounds::Shift(float dx, float dy) {
    if (!isQuad()) return SetBox(v_[0] + dx, v_[1] + dy, v_[2] + dx, v_[3] + dy);
    TQuad q = *quadBlock();
    for (TMapPoint& c : q)
        c = {c.X + dx, c.Y + dy};
    SetQuad(q);
}

std::array<uint8_t, 9> TZEVMapPen::Bytes() const {
    std::array<uint8_t, 9> b{};
    std::memcpy(b.data(), &Color, 4);
    b[4] = Style;
    std::memcpy(b.data() + 5, &Width, 4);
    return b;
}

std::array<uint8_t, 5> TZEVMapBrush::Bytes() const {
    std::array<uint8_t, 5> b{};
    std::memcpy(b.data(), &Color, 4);
    b[4] = Style;
    return b;
}

void TZEVMapObjectMem::SetPen(const TZEVMapPen& pen) {
    PenColor = pen.Color;
    PenStyle = pen.Style;
    Width = pen.Width;
}

void TZEVMapObjectMem::SetExtra(const TExtraBlock& extra) {
    if (!Payload) Payload = MakeShared<TPayload>();
    Payload->SetExtra(extra);
}

void TZEVMapObjectMem::SetBrush(const TZEVMapBrush& brush) {
    BrushColor = brush.Color;
    BrushStyle = brush.Style;
}

QByteArray TAddressBlock::Bytes() const {
    std::vector<uint8_t> b;
    b.reserve(kSize);
    append<int16_t>(b, TownCode);
    append<int16_t>(b, StreetCode);
    appendShortString(b, House.Bytes(), kHouseCapacity);
    append<int16_t>(b, StreetCode2);
    appendShortString(b, House2.Bytes(), kHouseCapacity);
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

TAddressBlock TAddressBlock::FromBytes(QByteArrayView bytes) {
    TAddressBlock a;
    a.SetFromBytes(bytes);
    return a;
}

void THouseText::AssignField(const char* field) {
    static_assert(std::endian::native == std::endian::little, "the masks keep the first bytes");
    // All twelve bytes are taken and the spare ones masked off: no copy or fill of a
    // length known only now, for each of a town's addresses.
    len_ = uint8_t(std::min(int(uint8_t(field[0])), 12));
    uint64_t head;
    uint32_t tail;
    std::memcpy(&head, field + 1, sizeof head);
    std::memcpy(&tail, field + 9, sizeof tail);
    head &= len_ >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * len_)) - 1;
    tail &= len_ <= 8 ? 0 : uint32_t((uint64_t(1) << (8 * (len_ - 8))) - 1);
    std::memcpy(chars_.data(), &head, sizeof head);
    std::memcpy(chars_.data() + sizeof head, &tail, sizeof tail);
}

void TAddressBlock::SetFromBytes(QByteArrayView bytes) {
    auto i16 = [&](qsizetype at) {
        int16_t v;
        std::memcpy(&v, bytes.data() + at, sizeof v); // little-endian, as the stream
        return v;
    };
    TownCode = i16(0);
    StreetCode = i16(2);
    House.AssignField(bytes.data() + 4);
    StreetCode2 = i16(17);
    House2.AssignField(bytes.data() + 19);
}

int AppendObjectCopy(TZevMapList& list, const TZEVMapObjectMem& obj) {
    list.push_back(obj);
    return int(list.size()) - 1;
}

int AppendObject(TZevMapList& list, TZEVMapObjectMem&& obj) {
    list.push_back(std::move(obj));
    return int(list.size()) - 1;
}

void StoreObjectAt(TZevMapList& list, int index, const TZEVMapObjectMem& obj) {
    if (index >= 0 && size_t(index) < list.size())
        list[size_t(index)] = obj;
    else
        AppendObjectCopy(list, obj);
}

void CopyObject(const TZEVMapObjectMem& obj, TZEVMapObjectMem& dst) { copyInto(obj, dst, nullptr, 0, 0); }

void CopyObjectOffset(const TZEVMapObjectMem& obj, int32_t& nextId, float dx, float dy, TZEVMapObjectMem& dst) {
    copyInto(obj, dst, &nextId, dx, dy);
}

void FreeObject(TZEVMapObjectMem& obj) {
    obj.Payload.reset();
    obj.Address.reset();
}

void FreeObjectAt(TZevMapList& list, int index) {
    if (index < 0 || size_t(index) >= list.size()) return;
    FreeObject(list[size_t(index)]);
    list.erase(list.begin() + index);
}

int PointCount(const TZEVMapObjectMem& obj) {
    if (!IsPointKind(obj.Kind) || !obj.Payload || obj.Count <= 0) return 0;
    return int(std::min<int64_t>(obj.Count, int64_t(obj.Payload->Bytes.size() / 8)));
}

bool PointAt(const TZEVMapObjectMem& obj, int index, TMapPoint& point) {
    if (index < 0 || index >= PointCount(obj)) return false;
    point.X = getAt<float>(obj.Payload->Bytes, size_t(index) * 8);
    point.Y = getAt<float>(obj.Payload->Bytes, size_t(index) * 8 + 4);
    return true;
}

void SetPointAt(TZEVMapObjectMem& obj, int index, TMapPoint point) {
    if (index < 0 || index >= PointCount(obj)) return;
    putAt<float>(obj.Payload->Bytes, size_t(index) * 8, point.X);
    putAt<float>(obj.Payload->Bytes, size_t(index) * 8 + 4, point.Y);
}

bool DecodeText(const TZEVMapObjectMem& obj, TZEVMapText& text) {
    QByteArrayView bytes;
    if (!DecodeTextFields(obj, text, bytes)) return false;
    text.Text = plat::fromCp1251(bytes);
    return true;
}

bool DecodeTextFields(const TZEVMapObjectMem& obj, TZEVMapText& text, QByteArrayView& bytes) {
    if (obj.Kind != cText || !obj.Payload) return false;
    const TPayloadBytes& b = obj.Payload->Bytes;
    if (b.size() < 21) return false;
    text.X = getAt<float>(b, 0);
    text.Y = getAt<float>(b, 4);
    text.Angle = getAt<int32_t>(b, 8);
    text.Font = b[12];
    text.Size = getAt<float>(b, 13);
    const int64_t held = std::min<int64_t>(int64_t(b.size()) - 21, int64_t(obj.Count) - 22);
    const int64_t len = std::clamp<int64_t>(getAt<int32_t>(b, 17), 0, std::max<int64_t>(held, 0));
    bytes = QByteArrayView(reinterpret_cast<const char*>(b.data() + 21), len);
    return true;
}

std::vector<uint8_t> EncodeText(const TZEVMapText& text) {
    const QByteArray bytes = plat::toCp1251(text.Text);
    std::vector<uint8_t> b;
    b.reserve(size_t(bytes.size()) + kTextPayloadFixed);
    append<float>(b, text.X);
    append<float>(b, text.Y);
    append<int32_t>(b, text.Angle);
    b.push_back(text.Font);
    append<float>(b, text.Size);
    append<int32_t>(b, int32_t(bytes.size()));
    b.insert(b.end(), bytes.begin(), bytes.end());
    b.push_back(0);
    return b;
}

bool DecodeZametka(const TZEVMapObjectMem& obj, TZEVMapZametka& note) {
    if (obj.Kind != cZametka || !obj.Payload) return false;
    const TPayloadBytes& b = obj.Payload->Bytes;
    if (b.size() < 74) return false;
    note.X = getAt<float>(b, 0);
    note.Y = getAt<float>(b, 4);
    note.Library = plat::fromCp1251(shortStringAt(b, 8, kNoteNameCapacity));
    note.Picture = plat::fromCp1251(shortStringAt(b, 39, kNoteNameCapacity));
    const int64_t held = std::min<int64_t>(int64_t(b.size()) - 74, int64_t(obj.Count) - 75);
    const int64_t len = std::clamp<int64_t>(getAt<int32_t>(b, 70), 0, std::max<int64_t>(held, 0));
    note.Text = plat::fromCp1251(QByteArrayView(reinterpret_cast<const char*>(b.data() + 74), len));
    return true;
}

std::vector<uint8_t> EncodeZametka(const TZEVMapZametka& note) {
    const QByteArray bytes = plat::toCp1251(note.Text);
    std::vector<uint8_t> b;
    b.reserve(size_t(bytes.size()) + kNotePayloadFixed);
    append<float>(b, note.X);
    append<float>(b, note.Y);
    appendShortString(b, plat::toCp1251(note.Library.left(kNoteNameCapacity)), kNoteNameCapacity);
    appendShortString(b, plat::toCp1251(note.Picture.left(kNoteNameCapacity)), kNoteNameCapacity);
    append<int32_t>(b, int32_t(bytes.size()));
    b.insert(b.end(), bytes.begin(), bytes.end());
    b.push_back(0);
    return b;
}

bool DecodeBitmapBlock(const TZEVMapObjectMem& obj, TBitmapBlock& block) {
    if (!obj.Payload || obj.Payload->Bytes.size() < size_t(kBitmapBlockSize)) return false;
    const TPayloadBytes& b = obj.Payload->Bytes;
    for (int i = 0; i < 4; ++i) {
        block.Corners[size_t(i)].X = getAt<float>(b, size_t(i) * 8);
        block.Corners[size_t(i)].Y = getAt<float>(b, size_t(i) * 8 + 4);
    }
    block.Format = b[32];
    block.Transparent = b[33];
    block.TransparentColor = getAt<int32_t>(b, 34);
    block.Image = obj.Payload->Image();
    return true;
}

std::vector<uint8_t> EncodeBitmapBlock(const TBitmapBlock& block) {
    std::vector<uint8_t> b;
    b.reserve(kBitmapBlockSize);
    for (const TMapPoint& c : block.Corners) {
        append<float>(b, c.X);
        append<float>(b, c.Y);
    }
    b.push_back(block.Format);
    b.push_back(block.Transparent);
    append<int32_t>(b, block.TransparentColor);
    append<int32_t>(b, 0);
    return b;
}

bool PayloadAnchor(const TZEVMapObjectMem& obj, TMapPoint& anchor) {
    if ((obj.Kind != cText && obj.Kind != cZametka) || !obj.Payload || obj.Payload->Bytes.size() < 8) return false;
    anchor.X = getAt<float>(obj.Payload->Bytes, 0);
    anchor.Y = getAt<float>(obj.Payload->Bytes, 4);
    return true;
}

void CalcLocalCentre(TZEVMapObjectMem& obj) {
    const TMapPoint& c0 = obj.Bounds[0];
    const TMapPoint& c2 = obj.Bounds[2];
    if (obj.Kind == cText || obj.Kind == cZametka) {
        obj.LocalCentre = c0;
        return;
    }
    obj.LocalCentre.X = c0.X + std::fabs(c0.X - c2.X) / 2;
    obj.LocalCentre.Y = c0.Y + std::fabs(c0.Y - c2.Y) / 2;
}

// ---- Payloads -----------------------------------------------------------------

struct TPayload::More {
    QByteArray Image;
    TZevMapList Members;
    std::optional<TExtraBlock> Extra;
};

namespace {

// The payloads that have more than their bytes, by address; payloads of several maps
// and threads are made and freed at once, so the table is cut into shards by address
// (a load's threads would otherwise queue at one lock). Never destroyed: payloads held
// by statics may go after it would.
struct MoreTable {
    std::mutex Lock;
    std::unordered_map<const void*, std::unique_ptr<void, void (*)(void*)>> Of;
};

MoreTable& moreTable(const void* payload) {
    constexpr size_t kShards = 64;
    static auto* const tables = new MoreTable[kShards];
    const auto at = reinterpret_cast<uintptr_t>(payload);
    return tables[(at >> 4 ^ at >> 10) % kShards];
}

} // namespace

TPayload::More* TPayload::more() const {
    if (!Bytes.holderMark()) return nullptr;
    MoreTable& t = moreTable(this);
    const std::lock_guard<std::mutex> guard(t.Lock);
    return static_cast<More*>(t.Of.at(this).get());
}

TPayload::More& TPayload::makeMore() {
    if (More* m = more()) return *m;
    auto made = std::make_unique<More>();
    More& m = *made;
    MoreTable& t = moreTable(this);
    {
        const std::lock_guard<std::mutex> guard(t.Lock);
        t.Of.emplace(this, std::unique_ptr<void, void (*)(void*)>(
                               made.release(), [](void* p) { delete static_cast<More*>(p); }));
    }
    Bytes.setHolderMark(true);
    return m;
}

void TPayload::takeMore(TPayload& other) noexcept {
    if (!other.Bytes.holderMark()) return;
    MoreTable &from = moreTable(&other), &to = moreTable(this);
    decltype(from.Of)::node_type node;
    {
        const std::lock_guard<std::mutex> guard(from.Lock);
        node = from.Of.extract(&other);
    }
    node.key() = this;
    {
        const std::lock_guard<std::mutex> guard(to.Lock);
        to.Of.insert(std::move(node));
    }
    other.Bytes.setHolderMark(false);
    Bytes.setHolderMark(true);
}

void TPayload::dropMore() noexcept {
    std::unique_ptr<void, void (*)(void*)> gone(nullptr, [](void*) {});
    MoreTable& t = moreTable(this);
    {
        const std::lock_guard<std::mutex> guard(t.Lock);
        auto node = t.Of.extract(this);
        if (!node.empty()) gone = std::move(node.mapped());
    }
    Bytes.setHolderMark(false);
    // Freed outside the lock: a group's members may have more of their own.
}

TPayload& TPayload::operator=(const TPayload& other) {
    if (this == &other) return *this;
    Bytes = other.Bytes;
    copyMore(other);
    return *this;
}

TPayload& TPayload::operator=(TPayload&& other) noexcept {
    if (this == &other) return *this;
    Bytes = std::move(other.Bytes);
    if (Bytes.holderMark()) dropMore();
    takeMore(other);
    return *this;
}

void TPayload::copyMore(const TPayload& other) {
    if (const More* m = other.more())
        makeMore() = *m;
    else if (Bytes.holderMark())
        dropMore();
}

const QByteArray& TPayload::Image() const {
    static const QByteArray none;
    const More* m = more();
    return m != nullptr ? m->Image : none;
}

void TPayload::SetImage(QByteArray image) {
    if (!Bytes.holderMark() && image.isNull()) return;
    makeMore().Image = std::move(image);
}

const TZevMapList& TPayload::Members() const {
    static const TZevMapList none;
    const More* m = more();
    return m != nullptr ? m->Members : none;
}

TZevMapList& TPayload::EditMembers() {
    return makeMore().Members;
}

const TExtraBlock* TPayload::Extra() const {
    const More* m = more();
    return m != nullptr && m->Extra ? &*m->Extra : nullptr;
}

void TPayload::SetExtra(const TExtraBlock& extra) {
    makeMore().Extra = extra;
}

TZevMapList& TPayload::ReuseForMembers() {
    Bytes.clear();
    More& m = makeMore();
    m.Image = QByteArray();
    m.Members.clear();
    m.Extra.reset();
    return m.Members;
}

// ---- Payload bytes ------------------------------------------------------------

uintptr_t TPayloadBytes::addressBits(const uint8_t* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    if ((at & ~kAddressMask) != 0) [[unlikely]] {
        std::fprintf(stderr, "payload bytes at %p, past the addresses a payload holds\n", static_cast<const void*>(p));
        std::abort();
    }
    return at;
}

TPayloadBytes::TPayloadBytes(TPayloadBytes&& other) noexcept {
    if (other.InStore()) {
        // The store part may not outlive the new owner: the bytes are copied. Payload
        // sizes are far below what an allocation can fail at; failing, stay empty.
        const size_t n = other.size();
        auto* block = static_cast<OwnHead*>(std::malloc(sizeof(OwnHead) + n));
        if (block == nullptr) return;
        *block = {uint32_t(n), uint32_t(n)};
        auto* own = reinterpret_cast<uint8_t*>(block + 1);
        std::memcpy(own, other.address(), n);
        bits_ = kOwnBit | addressBits(own);
        return;
    }
    swapBytes(other);
}

TPayloadBytes& TPayloadBytes::operator=(const TPayloadBytes& other) {
    if (this != &other) assignBytes(other.data(), other.size());
    return *this;
}

TPayloadBytes& TPayloadBytes::operator=(TPayloadBytes&& other) noexcept {
    if (this == &other) return *this;
    TPayloadBytes taken(std::move(other));
    swapBytes(taken);
    // taken now holds what this held: freed, or given up if store-held.
    taken.release();
    return *this;
}

TPayloadBytes& TPayloadBytes::operator=(const std::vector<uint8_t>& bytes) {
    assignBytes(bytes.data(), bytes.size());
    return *this;
}

TPayloadBytes& TPayloadBytes::operator=(std::initializer_list<uint8_t> bytes) {
    assignBytes(bytes.begin(), bytes.size());
    return *this;
}

uint8_t& TPayloadBytes::at(size_t i) {
    if (i >= size()) throw std::out_of_range("payload byte index out of range");
    return address()[i];
}

const uint8_t& TPayloadBytes::at(size_t i) const {
    if (i >= size()) throw std::out_of_range("payload byte index out of range");
    return address()[i];
}

void TPayloadBytes::setSize(size_t n) {
    if (own()) head()->Size = uint32_t(n);
}

void TPayloadBytes::resize(size_t n, uint8_t value) {
    ensureOwn(n);
    const size_t had = size();
    if (n > had) std::memset(address() + had, value, n - had);
    setSize(n);
}

void TPayloadBytes::reserve(size_t n) { ensureOwn(std::max(n, size())); }

void TPayloadBytes::shrink_to_fit() {
    if (!own() || head()->Capacity == head()->Size) return;
    const uint32_t n = head()->Size;
    if (n == 0) {
        freeOwn();
        return;
    }
    if (auto* block = static_cast<OwnHead*>(std::realloc(head(), sizeof(OwnHead) + n))) {
        block->Capacity = n;
        bits_ = (bits_ & kMarkBit) | kOwnBit | addressBits(reinterpret_cast<uint8_t*>(block + 1));
    }
}

void TPayloadBytes::clear() {
    release();
    setSize(0);
}

void TPayloadBytes::pop_back() {
    if (size() == 0) outOfRange(0);
    ensureOwn(size());
    setSize(size() - 1);
}

void TPayloadBytes::assign(size_t n, uint8_t value) {
    release();
    setSize(0);
    resize(n, value);
}

TPayloadBytes::iterator TPayloadBytes::insert(const_iterator pos, size_t n, uint8_t value) {
    const iterator gap = insertBytes(pos, nullptr, n);
    if (n > 0) std::memset(gap, value, n);
    return gap;
}

// Without bytes, the gap is left for the caller to fill.
TPayloadBytes::iterator TPayloadBytes::insertBytes(const_iterator pos, const uint8_t* bytes, size_t n) {
    const size_t at = offsetOf(pos);
    if (n == 0) return address() + at;
    const size_t had = size();
    if (n > max_size() - had) throw std::length_error("payload too large");
    ensureOwn(had + n);
    uint8_t* const d = address();
    std::memmove(d + at + n, d + at, had - at);
    if (bytes != nullptr) std::memcpy(d + at, bytes, n);
    setSize(had + n);
    return d + at;
}

TPayloadBytes::iterator TPayloadBytes::erase(const_iterator first, const_iterator last) {
    const size_t a = offsetOf(first), b = offsetOf(last);
    if (b < a) outOfRange(b);
    if (a == b) return address() + a;
    const size_t had = size();
    ensureOwn(had);
    uint8_t* const d = address();
    std::memmove(d + a, d + b, had - b);
    setSize(had - (b - a));
    return d + a;
}

void TPayloadBytes::swap(TPayloadBytes& other) noexcept { swapBytes(other); }

void TPayloadBytes::outOfRange(size_t i) const {
    std::fprintf(stderr, "payload byte index %zu out of range (size %zu)\n", i, size());
    std::abort();
}

size_t TPayloadBytes::offsetOf(const_iterator pos) const {
    const ptrdiff_t at = pos - begin();
    if (at < 0 || size_t(at) > size()) outOfRange(size_t(at));
    return size_t(at);
}

void TPayloadBytes::assignBytes(const uint8_t* bytes, size_t n) {
    if (n > max_size()) throw std::length_error("payload too large");
    if (InStore() || n > capacity()) {
        release();
        freeOwn();
        ensureOwn(n);
    }
    if (n > 0) std::memmove(address(), bytes, n);
    setSize(n);
}

void TPayloadBytes::ensureOwn(size_t n) {
    if (n > max_size()) throw std::length_error("payload too large");
    if (!InStore() && n <= capacity()) return;
    size_t cap = InStore() ? n : std::max<size_t>(n, std::min<size_t>(capacity() * 2, max_size()));
    cap = std::max<size_t>(cap, 8);
    auto* block = static_cast<OwnHead*>(std::malloc(sizeof(OwnHead) + cap));
    if (block == nullptr) throw std::bad_alloc();
    auto* own = reinterpret_cast<uint8_t*>(block + 1);
    const uint32_t keep = uint32_t(std::min<size_t>(size(), cap));
    if (keep > 0) std::memcpy(own, address(), keep);
    release();
    freeOwn();
    *block = {keep, uint32_t(cap)};
    bits_ = (bits_ & kMarkBit) | kOwnBit | addressBits(own);
}

void TPayloadBytes::freeOwn() {
    if (!own()) return;
    std::free(head());
    bits_ &= kMarkBit;
}

void TPayloadBytes::release() {
    if (!InStore()) return;
    // What still points at the store's copy is stale: make it fault.
    poison(address(), size());
    bits_ &= kMarkBit;
}

void TPayloadBytes::forget() {
    freeOwn();
    bits_ &= kMarkBit;
}

// ---- Payload store ------------------------------------------------------------

namespace {

constexpr size_t kPartObjects = 4096;
// The references a part may hand out (a payload, an address and an extra block per
// object) and the store's own: counted on the part at once when the store takes it.
constexpr intptr_t kPartCount = 3 * intptr_t(kPartObjects) + 1;

// A map's payloads are mostly a few dozen bytes: copied in 16-byte steps, the last one
// overlapping, rather than by a library call each.
inline void copySmall(uint8_t* dst, const uint8_t* src, size_t n) {
    if (n > 256) {
        std::memcpy(dst, src, n);
    } else if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(dst + i, src + i, 16);
        std::memcpy(dst + n - 16, src + n - 16, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

constexpr size_t kChunkBytes = size_t(1) << 20;
// Larger payloads (bitmap-sized, hostile) get storage of their own.
constexpr size_t kLargePayload = std::min(kChunkBytes / 16, TPayloadBytes::kMaxInStore);

} // namespace

namespace {

// Raw storage for up to capacity T in one slab of the store's alignment, its head
// naming the part that owns it: a reference to an element finds its part from its
// address. Elements are made and unmade by the part.
template <typename T> class Slab {
public:
    static constexpr size_t kCapacity = kPartObjects;
    static_assert(storeref::kSlabHeadBytes + kCapacity * sizeof(T) <= storeref::kSlabBytes);
    static_assert(storeref::kSlabHeadBytes % alignof(T) == 0);

    Slab() = default;
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;
    ~Slab() {
        if (base_ != nullptr) munmap(base_, storeref::kSlabBytes);
    }
    bool Mapped() const { return base_ != nullptr; }
    // The slab's memory, mapped at its alignment; its pages come as they are written.
    void Map(storeref::TOwner* owner) {
        if (base_ != nullptr) return;
        const size_t span = 2 * storeref::kSlabBytes;
        void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const auto at = reinterpret_cast<uintptr_t>(p);
        const uintptr_t aligned = (at + storeref::kSlabBytes - 1) & ~(storeref::kSlabBytes - 1);
        if (aligned > at) munmap(p, aligned - at);
        if (aligned + storeref::kSlabBytes < at + span)
            munmap(reinterpret_cast<void*>(aligned + storeref::kSlabBytes),
                   at + span - aligned - storeref::kSlabBytes);
        base_ = reinterpret_cast<void*>(aligned);
        ::new (base_) storeref::TSlabHead{owner};
    }
    T* At(size_t i) const {
        return std::launder(reinterpret_cast<T*>(static_cast<char*>(base_) + storeref::kSlabHeadBytes) + i);
    }
    T* Slot(size_t i) const {
        return reinterpret_cast<T*>(static_cast<char*>(base_) + storeref::kSlabHeadBytes) + i;
    }

private:
    void* base_ = nullptr;
};

} // namespace

struct TPayloadStore::Part : storeref::TOwner {
    // Capacities are fixed: references stay put. The payloads past the first
    // payloadsUsed (up to payloadsMade) are left from the part's last use: a part that
    // comes back when its last object goes keeps them, and the next load takes each
    // again as it writes it, instead of one more pass over them all when the part
    // comes back.
    Slab<TPayload> payloads;
    size_t payloadsUsed = 0;
    size_t payloadsMade = 0;
    // Plain blocks: nothing to unmake.
    Slab<TAddressBlock> addresses;
    size_t addressesUsed = 0;
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    size_t chunksUsed = 0;
    uint8_t* next = nullptr;
    size_t left = 0;
    QByteArray stream; // an adopted stream some of its payloads' bytes lie in
    std::weak_ptr<Pool> home;

    Part() {
        Release = &released;
        payloads.Map(this);
    }
    ~Part() {
        unmakeFrom(0); // before the chunks and the stream their bytes point into
        for (const auto& c : chunks) unpoison(c.get(), kChunkBytes);
        dropStream();
    }
    // Empty again, keeping its storage.
    void reset() {
        payloadsUsed = 0;
        addressesUsed = 0;
        for (const auto& c : chunks) poison(c.get(), kChunkBytes);
        chunksUsed = 0;
        next = nullptr;
        left = 0;
        dropStream();
    }
    bool payloadRoom() const { return payloadsUsed < Slab<TPayload>::kCapacity; }
    bool addressRoom() const { return addressesUsed < Slab<TAddressBlock>::kCapacity; }
    TPayload& newPayload() {
        if (payloadsUsed == payloadsMade) {
            TPayload* p = ::new (payloads.Slot(payloadsUsed)) TPayload();
            ++payloadsUsed;
            ++payloadsMade;
            return *p;
        }
        TPayload& p = *payloads.At(payloadsUsed++);
        // What the payload held before goes now (a part in the pool keeps it until then).
        p.Bytes.forget();
        if (p.Bytes.holderMark()) p.dropMore();
        return p;
    }
    TAddressBlock& newAddress() {
        if (!addresses.Mapped()) addresses.Map(this);
        return *::new (addresses.Slot(addressesUsed++)) TAddressBlock();
    }
    // The left payloads not taken again: the part is done with for this load.
    void dropSpare() { unmakeFrom(payloadsUsed); }
    void unmakeFrom(size_t first) {
        for (size_t i = first; i < payloadsMade; ++i)
            payloads.At(i)->~TPayload();
        payloadsMade = first;
    }
    void dropStream() {
        // The last holder gives the stream back whole: payloads that moved out left
        // their old bytes poisoned.
        if (stream.isDetached()) unpoison(stream.constData(), size_t(stream.size()));
        stream = QByteArray();
    }
    // The last reference went: back to its store when that still exists.
    static void released(storeref::TOwner* owner);
};

struct TPayloadStore::Pool {
    std::mutex lock;
    std::vector<std::unique_ptr<Part>> parts;
    std::atomic<size_t> held{0}; // parts out of the pool
};

void TPayloadStore::Part::released(storeref::TOwner* owner) {
    std::unique_ptr<Part> part(static_cast<Part*>(owner));
    std::shared_ptr<Pool> pool = part->home.lock();
    if (!pool) return;
    part->reset();
    pool->held.fetch_sub(1, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> guard(pool->lock);
    pool->parts.push_back(std::move(part));
}

TPayloadStore::TPayloadStore() : pool_(std::make_shared<Pool>()) {}

TPayloadStore::TPayloadStore(TPayloadStore& trunk) : pool_(trunk.pool_), adopted_(trunk.adopted_) {}

TPayloadStore::~TPayloadStore() {
    letPartGo();
    dropSegments();
}

void TPayloadStore::letPartGo() {
    if (part_ == nullptr) return;
    part_->dropSpare();
    // What the part did not hand out of the count taken with it.
    storeref::Drop(std::exchange(part_, nullptr), kPartCount - std::exchange(handedOut_, 0));
}

void TPayloadStore::Finish() {
    letPartGo();
    endAdoption();
    Trim(spareParts_);
}

void TPayloadStore::Join(TPayloadStore& branch) {
    branch.letPartGo();
    segments_.insert(segments_.end(), branch.segments_.begin(), branch.segments_.end());
    branch.segments_.clear();
    branch.adopted_ = QByteArray();
}

void TPayloadStore::Adopt(QByteArray&& stream) {
    endAdoption();
    adopted_ = std::move(stream);
}

void TPayloadStore::endAdoption() {
    if (adopted_.isNull()) return;
    const auto* begin = reinterpret_cast<const uint8_t*>(adopted_.constData());
    const auto spans = compactAdopted();
    // What no payload holds belongs to none, as the gaps between a chunk's payloads.
    const uint8_t* at = begin;
    for (const auto& [first, last] : spans) {
        if (at < first) poison(at, size_t(first - at));
        at = std::max(at, last);
    }
    poison(at, size_t(begin + adopted_.size() - at));
    if (adopted_.isDetached()) unpoison(begin, size_t(adopted_.size())); // no payload took it: it goes
    adopted_ = QByteArray();
}

void TPayloadStore::dropSegments() {
    for (const AdoptedSegment& s : segments_)
        storeref::Drop(s.Holder);
    segments_.clear();
}

namespace {

using AdoptedSpans = std::vector<std::pair<const uint8_t*, const uint8_t*>>;

// Segments next to each other in the stream, packed to the front of the stretch they
// span: no stretch writes in another's.
struct AdoptedStretch {
    size_t From, To;
    const uint8_t* First;
    const uint8_t* End;
    AdoptedSpans Held; // what its payloads take once packed
};

// Up to count stretches of about equal length over segments in the stream's order.
template <class Segments>
std::vector<AdoptedStretch> divideIntoStretches(const Segments& segments, size_t count) {
    std::vector<AdoptedStretch> stretches;
    const double length = double(segments.back().End - segments.front().First) / double(count);
    for (size_t from = 0, i = 0; i < segments.size(); ++i) {
        if (i + 1 == segments.size() ||
            (stretches.size() + 1 < count && double(segments[i].End - segments[from].First) >= length)) {
            stretches.push_back({from, i + 1, segments[from].First, segments[i].End, {}});
            from = i + 1;
        }
    }
    return stretches;
}

// The whole pages of [from, end) go back to the system: they read as zeros after.
void giveBackPages(const uint8_t* from, const uint8_t* end) {
    static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t a = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const uintptr_t z = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    if (z > a) madvise(reinterpret_cast<void*>(a), z - a, MADV_DONTNEED);
}

// pack(0) ... pack(count - 1): on threads of their own when asked and they can be made,
// the rest on this thread.
template <class Pack> void packEach(size_t count, bool onThreads, const Pack& pack) {
    std::vector<std::thread> others;
    if (onThreads) {
        for (size_t j = 1; j < count; ++j) {
            try {
                others.emplace_back(pack, j);
            } catch (const std::system_error&) {
                break; // the rest on this thread
            }
        }
    }
    pack(0);
    for (size_t j = others.size() + 1; j < count; ++j)
        pack(j);
    for (std::thread& t : others)
        t.join();
}

} // namespace

std::vector<std::pair<const uint8_t*, const uint8_t*>> TPayloadStore::compactAdopted() {
    using Stretch = AdoptedStretch;
    AdoptedSpans spans;
    if (segments_.empty()) return spans;
    const auto* streamBegin = reinterpret_cast<const uint8_t*>(adopted_.constData());
    const uint8_t* streamEnd = streamBegin + adopted_.size();
    // Each payload still held in the stretch, in the stream's order: the bytes before
    // one in its stretch have all been read.
    const auto eachPayload = [this](const Stretch& st, const auto& visit) {
        for (size_t i = st.From; i < st.To; ++i) {
            const AdoptedSegment& s = segments_[i];
            for (uint32_t k = s.From; k < s.To; ++k) {
                TPayloadBytes& b = s.Holder->payloads.At(k)->Bytes;
                // Copies lie in chunks, and bytes that moved out are not here any more.
                if (b.InStore() && b.data() >= st.First && b.data() < st.End) visit(b);
            }
        }
    };
    // Each reader places its payloads in the stream's order, and a branch's follow the
    // trunk's before their Join.
    bool ordered = true;
    for (size_t i = 1; i < segments_.size(); ++i)
        ordered = ordered && segments_[i].First >= segments_[i - 1].End;
    Q_ASSERT(ordered);
    if (!ordered) {
        eachPayload(Stretch{0, segments_.size(), streamBegin, streamEnd, {}},
                    [&](TPayloadBytes& b) { spans.emplace_back(b.data(), b.data() + b.size()); });
        std::sort(spans.begin(), spans.end());
        dropSegments();
        return spans;
    }
    // Up to four stretches of about equal length; a large stream's on as many threads.
    constexpr size_t kStretches = 4;
    constexpr qsizetype kThreadsFrom = qsizetype(64) << 20;
    std::vector<Stretch> stretches = divideIntoStretches(segments_, kStretches);
    const auto pack = [&](size_t j) {
        Stretch& st = stretches[j];
        // Bytes that moved out of a payload were poisoned; they are packed over now.
        unpoison(st.First, size_t(st.End - st.First));
        auto* to = const_cast<uint8_t*>(st.First);
        eachPayload(st, [&](TPayloadBytes& b) {
            uint8_t* const from = b.data();
            const size_t n = b.size();
            Q_ASSERT(from >= to);
            // Under AddressSanitizer a poisoned gap stays after each payload, as in a chunk:
            // there is room, the record before a payload is longer.
            if (to > st.First) to += std::min(kRedZone, size_t(from - to));
            if (from != to) std::memmove(to, from, n);
            b.holdInStore(to, n);
#ifdef VELMORA_STORE_ASAN
            st.Held.emplace_back(to, to + n);
#endif
            to += n;
        });
#ifndef VELMORA_STORE_ASAN
        if (to > st.First) st.Held.emplace_back(st.First, to);
#endif
        // Free up to the next stretch; the stream's head (header and dictionaries) too.
        giveBackPages(to, j + 1 < stretches.size() ? stretches[j + 1].First : streamEnd);
        if (j == 0) giveBackPages(streamBegin, st.First);
    };
    packEach(stretches.size(), adopted_.size() >= kThreadsFrom, pack);
    for (const Stretch& st : stretches)
        spans.insert(spans.end(), st.Held.begin(), st.Held.end());
    dropSegments();
    return spans;
}

void TPayloadStore::Trim(size_t keep) {
    // Freed outside the lock.
    std::vector<std::unique_ptr<Part>> parts;
    {
        const std::lock_guard<std::mutex> guard(pool_->lock);
        keep = std::min(keep, pool_->parts.size());
        parts.assign(std::make_move_iterator(pool_->parts.begin() + ptrdiff_t(keep)),
                     std::make_move_iterator(pool_->parts.end()));
        pool_->parts.resize(keep);
    }
}

size_t TPayloadStore::PartsHeld() const {
    return pool_->held.load(std::memory_order_relaxed);
}

// Inline for the many calls that find room in the part being filled.
inline TPayloadStore::Part& TPayloadStore::part(bool payload, bool address) {
    Part* const p = part_;
    if (p != nullptr && (!payload || p->payloadRoom()) && (!address || p->addressRoom())) [[likely]]
        return *p;
    return nextPart();
}

TPayloadStore::Part& TPayloadStore::nextPart() {
    letPartGo();
    std::unique_ptr<Part> next;
    {
        const std::lock_guard<std::mutex> guard(pool_->lock);
        if (!pool_->parts.empty()) {
            next = std::move(pool_->parts.back());
            pool_->parts.pop_back();
        }
    }
    if (!next) next = std::make_unique<Part>();
    next->home = pool_;
    pool_->held.fetch_add(1, std::memory_order_relaxed);
    part_ = next.release();
    part_->Refs.fetch_add(kPartCount, std::memory_order_relaxed);
    return *part_;
}

namespace {

// The part's next chunk, when the one being filled has no room: out of line, so that
// the path of every payload stays short.
[[gnu::noinline]] void takeChunk(TPayloadStore::Part& p) {
    if (p.chunksUsed == p.chunks.size()) {
        p.chunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunkBytes));
        poison(p.chunks.back().get(), kChunkBytes);
    }
    p.next = p.chunks[p.chunksUsed++].get();
    p.left = kChunkBytes;
}

} // namespace

// Inline, as part(): a load takes bytes for most of its objects.
inline uint8_t* TPayloadStore::bytes(size_t size) {
    // 8-byte aligned starts: point payloads read as floats stay aligned.
    const size_t step = (size + 7) / 8 * 8 + kRedZone;
    Part& p = *part_;
    if (step > p.left) [[unlikely]]
        takeChunk(p);
    uint8_t* at = p.next;
    p.next += step;
    p.left -= step;
    unpoison(at, size);
    return at;
}

TSharedRef<TPayload> TPayloadStore::NewPayload() {
    Part& p = part(true, false);
    return handOut(&p.newPayload());
}

TSharedRef<TPayload> TPayloadStore::NewPayload(const uint8_t* bytes, size_t size) {
    TSharedRef<TPayload> payload;
    copyInto(payload, bytes, size);
    return payload;
}

inline void TPayloadStore::copyInto(TSharedRef<TPayload>& into, const uint8_t* bytes, size_t size) {
    Part& p = part(true, false);
    TPayload& payload = p.newPayload();
    TPayloadBytes& b = payload.Bytes;
    if (size > kLargePayload) {
        b.assignBytes(bytes, size);
    } else if (size > 0) {
        uint8_t* const at = this->bytes(size);
        b.holdInStore(at, size);
        copySmall(at, bytes, size);
    }
    into = handOut(&payload);
}

inline void TPayloadStore::noteAdopted(Part& p, size_t index, const uint8_t* bytes, size_t size) {
    if (segments_.empty() || segments_.back().Holder != &p) [[unlikely]] {
        storeref::Retain(&p);
        segments_.push_back({&p, uint32_t(index), uint32_t(index), bytes, bytes});
    }
    AdoptedSegment& s = segments_.back();
    s.To = uint32_t(index + 1);
    s.End = bytes + size;
}

void TPayloadStore::NewPayloadAt(TSharedRef<TPayload>& into, const uint8_t* bytes, size_t size) {
    const auto at = reinterpret_cast<uintptr_t>(bytes), begin = reinterpret_cast<uintptr_t>(adopted_.constData());
    if (size == 0 || size > TPayloadBytes::kMaxInStore || at < begin || at - begin > size_t(adopted_.size()) ||
        size > size_t(adopted_.size()) - (at - begin)) {
        copyInto(into, bytes, size);
        return;
    }
    Part& p = part(true, false);
    noteAdopted(p, p.payloadsUsed, bytes, size);
    TPayload& payload = p.newPayload();
    if (p.stream.constData() != adopted_.constData()) p.stream = adopted_;
    payload.Bytes.holdInStore(const_cast<uint8_t*>(bytes), size); // the store's own: written in place like a chunk's
    into = handOut(&payload);
}

void TPayloadStore::NewAddress(TSharedRef<TAddressBlock>& into) {
    Part& p = part(false, true);
    into = handOut(&p.newAddress());
}

int BitmapBlockFormatOf(const QByteArray& Bytes) {
    if (Bytes.startsWith("BM")) return 0;
    if (Bytes.startsWith("\xFF\xD8\xFF")) return 1;
    return -1;
}

// A town holds millions of these: their sizes are watched.
static_assert(sizeof(TPayload) == 8);
static_assert(sizeof(TObjectBounds) == 16);
static_assert(sizeof(TAddressBlock) == TAddressBlock::kSize);
static_assert(sizeof(TZEVMapObjectMem) == 88);
