// The in-memory map object and its payloads.
//
// A map object keeps the scalar fields of the original 100-byte record and two
// shared references of one word each (payload and address block: see
// map/shared_ref.h). Copying an object is
// the "plain record copy": the copy shares the references, so the edit buffer and
// the stored object see the same payload, and a payload that grows stays coherent
// for both. Only CopyObject and CopyObjectOffset duplicate what an object holds.
// World coordinates are float world units, Y growing downwards.
#pragma once

#include "map/shared_ref.h"
#include "platform/color.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

using plat::TColor;

enum TObjectKind : uint8_t {
    cPolygon = 0,
    cLine = 1,
    cPixel = 2,
    cText = 3,
    cBitmap = 4,
    cBezier = 5,
    cEllipse = 6,
    cZametka = 7,
    cGroup = 8,
    cBezierFill = 9,
};

// The kind's name as the repair log writes it; "" for kinds above 9.
const char* KindName(int kind);

constexpr int kMinLayer = -64;
constexpr int kMaxLayer = 64;
constexpr int kLayerListCount = 129;
// Per-layer list of an object: a layer outside -64..64 uses the nearest border
// list, so a hostile stream cannot index past the 129 lists (the stored value stays).
int LayerListIndex(int32_t layer);

struct TMapPoint {
    float X = 0;
    float Y = 0;
    friend bool operator==(const TMapPoint&, const TMapPoint&) = default;
};

// The box a quad's corners span.
struct TMapExtents {
    float MinX = 0;
    float MinY = 0;
    float MaxX = 0;
    float MaxY = 0;
};

// An object's bounding quad, corners 0 to 3. Most quads are a box, corner 0 (X0, Y0),
// 1 (X2, Y0), 2 (X2, Y2), 3 (X0, Y2): such a quad is held as its two corners 0 and 2,
// and only another quad (a turned text's, an old stream's) has its four corners in a
// block of its own, which a copy duplicates. Corners are kept bit for bit either way.
class TObjectBounds {
public:
    using TQuad = std::array<TMapPoint, 4>;

    TObjectBounds() = default;
    TObjectBounds(const TQuad& quad) { SetQuad(quad); } // NOLINT: assigned like the quad it holds
    TObjectBounds(const TObjectBounds& other) : v_(other.v_) {
        if (const TMapPoint* q = other.QuadCorners()) setQuadBlock(new TQuad{q[0], q[1], q[2], q[3]});
    }
    TObjectBounds(TObjectBounds&& other) noexcept : v_(other.v_) { other.v_ = {}; }
    TObjectBounds& operator=(const TObjectBounds& other) {
        if (this != &other) *this = TObjectBounds(other);
        return *this;
    }
    TObjectBounds& operator=(TObjectBounds&& other) noexcept {
        std::swap(v_, other.v_);
        return *this;
    }
    TObjectBounds& operator=(const TQuad& quad) {
        SetQuad(quad);
        return *this;
    }
    ~TObjectBounds() { delete quadBlock(); }

    TMapPoint operator[](size_t i) const {
        if (const TMapPoint* q = QuadCorners()) return q[i];
        return {i == 0 || i == 3 ? v_[0] : v_[2], i <= 1 ? v_[1] : v_[3]};
    }
    TMapPoint Corner0() const { return (*this)[0]; }
    TMapPoint Corner2() const { return (*this)[2]; }
    TQuad Quad() const { return {(*this)[0], (*this)[1], (*this)[2], (*this)[3]}; }
    // The four corners when the quad is not held as a box; nullptr else.
    const TMapPoint* QuadCorners() const { return isQuad() ? quadBlock()->data() : nullptr; }
    bool IsBox() const { return !isQuad(); }

    // Corner 0 (x0, y0), corner 2 (x2, y2), the others their box's.
    void SetBox(float x0, float y0, float x2, float y2) {
        if (bits(x0) == kQuadTag) [[unlikely]]
            return SetQuad({TMapPoint{x0, y0}, {x2, y0}, {x2, y2}, {x0, y2}});
        delete quadBlock();
        v_ = {x0, y0, x2, y2};
    }
    void Fill(TMapPoint p) { SetBox(p.X, p.Y, p.X, p.Y); }
    void SetQuad(const TQuad& q);
    void SetCorner(size_t i, TMapPoint p) {
        TQuad q = Quad();
        q[i] = p;
        SetQuad(q);
    }
    // Every corner moved by (dx, dy).
    void Shift(float dx, float dy);

    // The box of the four corners, as QuadExtents finds it.
    TMapExtents Extents() const;

    friend bool operator==(const TObjectBounds& a, const TObjectBounds& b) { return a.Quad() == b.Quad(); }
    friend bool operator==(const TObjectBounds& a, const TQuad& b) { return a.Quad() == b; }

private:
    // A signalling not-a-number in the place of X0 marks a quad of its own, its block's
    // address in the place of corner 2. A box whose X0 has these very bits (only copied
    // bits can) is held as a quad.
    static constexpr uint32_t kQuadTag = 0x7F8A5E71u;
    static uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
    bool isQuad() const { return bits(v_[0]) == kQuadTag; }
    TQuad* quadBlock() const {
        if (!isQuad()) return nullptr;
        TQuad* q;
        std::memcpy(&q, &v_[2], sizeof q);
        return q;
    }
    void setQuadBlock(TQuad* q) {
        v_[0] = std::bit_cast<float>(kQuadTag);
        v_[1] = 0;
        std::memcpy(&v_[2], &q, sizeof q);
    }

    alignas(8) std::array<float, 4> v_{};
};

// Pen run of a record (PenColor, PenStyle, Width): its 9-byte image keys the pen cache.
struct TZEVMapPen {
    TColor Color = 0;
    uint8_t Style = 0;
    float Width = 0;
    std::array<uint8_t, 9> Bytes() const;
};

// Brush run (BrushColor, BrushStyle): its 5-byte image keys the brush cache.
struct TZEVMapBrush {
    TColor Color = 0;
    uint8_t Style = 0;
    std::array<uint8_t, 5> Bytes() const;
};

// A house number as ShortString[12]: cp1251 bytes held in place (no allocation
// per address in a town of many buildings); longer texts are cut to 12.
class THouseText {
public:
    THouseText() = default;
    THouseText(QByteArrayView text) { Assign(text); } // NOLINT: used like the bytes it holds
    THouseText(const char* text) { Assign(QByteArrayView(text)); }
    THouseText(const QByteArray& text) { Assign(QByteArrayView(text)); }
    // In place: a block filled from a stream is not built aside and copied.
    void Assign(QByteArrayView text) {
        len_ = uint8_t(std::min<qsizetype>(text.size(), 12));
        std::copy_n(text.data(), len_, chars_.data());
        std::fill(chars_.begin() + len_, chars_.end(), '\0');
    }
    // The same from a ShortString[12] field (length byte and 12 bytes, all readable).
    void AssignField(const char* field);
    operator QByteArray() const { return QByteArray(chars_.data(), len_); }
    QByteArray Bytes() const { return *this; }
    QByteArrayView View() const { return QByteArrayView(chars_.data(), len_); }
    int size() const { return len_; }
    friend bool operator==(const THouseText& a, const THouseText& b) {
        return a.len_ == b.len_ && std::equal(a.chars_.begin(), a.chars_.begin() + a.len_, b.chars_.begin());
    }
    friend bool operator==(const THouseText& a, const QByteArray& b) { return a.Bytes() == b; }

private:
    uint8_t len_ = 0;
    std::array<char, 12> chars_{};
};

// AddressBlock, 32 bytes in a stream: town, street, house ShortString[12],
// second street (-1 none), second house ShortString[12]. Houses are cp1251 bytes.
// In memory the codes come first: in the stream's order the second street's code
// would need a byte of padding, and the block 34 bytes, not 32.
struct TAddressBlock {
    int16_t TownCode = -1;
    int16_t StreetCode = -1;
    int16_t StreetCode2 = -1;
    THouseText House;
    THouseText House2;

    TAddressBlock() = default;
    // In the stream's order.
    TAddressBlock(int16_t town, int16_t street, THouseText house, int16_t street2, THouseText house2)
        : TownCode(town), StreetCode(street), StreetCode2(street2), House(house), House2(house2) {}
    static constexpr int kSize = 32;
    static constexpr int kHouseCapacity = 12;
    QByteArray Bytes() const;
    static TAddressBlock FromBytes(QByteArrayView bytes); // bytes.size() >= 32
    void SetFromBytes(QByteArrayView bytes);
};

using TExtraBlock = std::array<uint8_t, 51>;

struct TZEVMapObjectMem;
using TZevMapList = std::vector<TZEVMapObjectMem>;

// A payload's byte image, used like a std::vector<uint8_t>. The bytes of a loaded
// map sit in its payload store (one large block for many objects); the first change
// of size moves them into storage of their own, so an edit or growth never touches
// a neighbour. Element access is bounds-checked in builds with assertions. Copies
// own their bytes, like a vector's. At most 2 GiB - 1 bytes (std::length_error).
// One word: the address, and the count of store-held bytes beside it; own storage
// keeps its count and capacity in a head before the bytes.
class TPayloadBytes {
public:
    using value_type = uint8_t;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using reference = uint8_t&;
    using const_reference = const uint8_t&;
    using pointer = uint8_t*;
    using const_pointer = const uint8_t*;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    TPayloadBytes() = default;
    TPayloadBytes(const std::vector<uint8_t>& bytes) { assignBytes(bytes.data(), bytes.size()); } // NOLINT
    TPayloadBytes(std::initializer_list<uint8_t> bytes) { assignBytes(bytes.begin(), bytes.size()); }
    TPayloadBytes(const TPayloadBytes& other) { assignBytes(other.data(), other.size()); }
    TPayloadBytes(TPayloadBytes&& other) noexcept;
    ~TPayloadBytes() { freeOwn(); }
    TPayloadBytes& operator=(const TPayloadBytes& other);
    TPayloadBytes& operator=(TPayloadBytes&& other) noexcept;
    TPayloadBytes& operator=(const std::vector<uint8_t>& bytes);
    TPayloadBytes& operator=(std::initializer_list<uint8_t> bytes);

    size_t size() const { return own() ? head()->Size : (bits_ >> kSizeShift) & kStoreSizeMask; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return own() ? head()->Capacity : size(); }
    static constexpr size_t max_size() { return INT32_MAX; }
    // Bytes a store may hold in place; longer ones are given storage of their own.
    static constexpr size_t kMaxInStore = (size_t(1) << 14) - 1;
    uint8_t* data() { return address(); }
    const uint8_t* data() const { return address(); }
    uint8_t& operator[](size_t i) {
        check(i);
        return address()[i];
    }
    const uint8_t& operator[](size_t i) const {
        check(i);
        return address()[i];
    }
    uint8_t& at(size_t i);
    const uint8_t& at(size_t i) const;
    uint8_t& front() { return (*this)[0]; }
    const uint8_t& front() const { return (*this)[0]; }
    uint8_t& back() { return (*this)[size() - 1]; }
    const uint8_t& back() const { return (*this)[size() - 1]; }
    iterator begin() { return address(); }
    iterator end() { return address() + size(); }
    const_iterator begin() const { return address(); }
    const_iterator end() const { return address() + size(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void resize(size_t n, uint8_t value = 0);
    void reserve(size_t n);
    void shrink_to_fit();
    void clear();
    void push_back(uint8_t value) { insert(end(), size_t(1), value); }
    void pop_back();
    void assign(size_t n, uint8_t value);
    template <std::input_iterator It> void assign(It first, It last) {
        const std::vector<uint8_t> bytes(first, last); // the source may be these very bytes
        assignBytes(bytes.data(), bytes.size());
    }
    void assign(std::initializer_list<uint8_t> bytes) { assignBytes(bytes.begin(), bytes.size()); }
    iterator insert(const_iterator pos, uint8_t value) { return insert(pos, size_t(1), value); }
    iterator insert(const_iterator pos, size_t n, uint8_t value);
    template <std::input_iterator It> iterator insert(const_iterator pos, It first, It last) {
        const std::vector<uint8_t> bytes(first, last); // the source may be these very bytes
        return insertBytes(pos, bytes.data(), bytes.size());
    }
    iterator insert(const_iterator pos, std::initializer_list<uint8_t> bytes) {
        return insertBytes(pos, bytes.begin(), bytes.size());
    }
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last);
    void swap(TPayloadBytes& other) noexcept;

    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(begin(), end()); }
    // True while the bytes still sit in a payload store.
    bool InStore() const { return !own() && address() != nullptr; }

    friend bool operator==(const TPayloadBytes& a, const TPayloadBytes& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const TPayloadBytes& a, const std::vector<uint8_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    friend class TPayloadStore;
    friend struct TPayload;
    void check(size_t i) const {
#ifndef NDEBUG
        if (i >= size()) outOfRange(i);
#else
        (void)i;
#endif
    }
    [[noreturn]] void outOfRange(size_t i) const;
    size_t offsetOf(const_iterator pos) const;
    void assignBytes(const uint8_t* bytes, size_t n);
    iterator insertBytes(const_iterator pos, const uint8_t* bytes, size_t n);
    // Own storage for at least n bytes, the present ones kept (store-held bytes move out).
    void ensureOwn(size_t n);
    void freeOwn();
    // Store-held bytes are given up without copying them.
    void release();
    // Own storage freed, store-held bytes dropped as they are: a store's part reuses the payload.
    void forget();
    void setSize(size_t n); // own storage's count, or 0 without storage
    // Store-held bytes at p (n <= kMaxInStore).
    void holdInStore(uint8_t* p, size_t n) {
        bits_ = (bits_ & kMarkBit) | addressBits(p) | uintptr_t(n) << kSizeShift;
    }
    // What this and other hold, each keeping its mark.
    void swapBytes(TPayloadBytes& other) noexcept {
        const uintptr_t mine = bits_ & ~kMarkBit;
        bits_ = (bits_ & kMarkBit) | (other.bits_ & ~kMarkBit);
        other.bits_ = (other.bits_ & kMarkBit) | mine;
    }

    struct OwnHead {
        uint32_t Size;
        uint32_t Capacity;
    };
    // Bits 0-47: the bytes' address (user space leaves the others clear); bits 48-61: the
    // count of store-held bytes; bit 62: the bytes are own storage after an OwnHead.
    // Bit 63 is not the bytes': the mark of the payload holding them (TPayload), which
    // no operation on the bytes changes.
    static constexpr int kSizeShift = 48;
    static constexpr uintptr_t kAddressMask = (uintptr_t(1) << kSizeShift) - 1;
    static constexpr uintptr_t kStoreSizeMask = kMaxInStore;
    static constexpr uintptr_t kOwnBit = uintptr_t(1) << 62;
    static constexpr uintptr_t kMarkBit = uintptr_t(1) << 63;
    static uintptr_t addressBits(const uint8_t* p);
    uint8_t* address() const {
        return reinterpret_cast<uint8_t*>(bits_ & kAddressMask);
    }
    bool own() const {
        return (bits_ & kOwnBit) != 0;
    }
    OwnHead* head() const {
        return reinterpret_cast<OwnHead*>(address()) - 1;
    }
    bool holderMark() const {
        return (bits_ & kMarkBit) != 0;
    }
    void setHolderMark(bool on) {
        bits_ = on ? bits_ | kMarkBit : bits_ & ~kMarkBit;
    }

    uintptr_t bits_ = 0;
};

// What an object owns besides its address block. Bytes is the payload's byte image
// as a stream stores it (points, text, note, the 42-byte bitmap block); a bitmap's
// image file is Image (implicitly shared bytes), a group's members are Members, an
// object's 51-byte extra block is Extra. Few objects have those: they live in an
// allocation of their own, made by the first change and found by the payload's
// address, so that a payload is its bytes alone. The bytes' holder mark tells that
// it has one.
struct TPayload {
    TPayloadBytes Bytes;

    TPayload() = default;
    TPayload(const TPayload& other) : Bytes(other.Bytes) { copyMore(other); }
    TPayload(TPayload&& other) noexcept : Bytes(std::move(other.Bytes)) { takeMore(other); }
    TPayload& operator=(const TPayload& other);
    TPayload& operator=(TPayload&& other) noexcept;
    ~TPayload() {
        if (Bytes.holderMark()) dropMore();
    }

    const QByteArray& Image() const;
    void SetImage(QByteArray image);
    const TZevMapList& Members() const;
    TZevMapList& EditMembers();
    const TExtraBlock* Extra() const; // nullptr without one
    void SetExtra(const TExtraBlock& extra);
    // EditMembers of the payload emptied (no bytes, image or members), the members'
    // room kept: a reload reads a group into the last map's.
    TZevMapList& ReuseForMembers();

private:
    friend class TPayloadStore;
    struct More;
    More* more() const; // nullptr without one
    More& makeMore();
    void copyMore(const TPayload& other);
    void takeMore(TPayload& other) noexcept;
    void dropMore() noexcept;
};

// Storage for the payloads and blocks of a map's objects: a few large allocations
// in place of several per object. What it hands out are shared references that keep
// their part of the store alive (counted on the part, see TSharedRef), so an object
// copied out of the map stays valid after the map is cleared. A part whose last object is
// gone comes back to the store for the next load, already paged in; Trim frees the
// parts nothing took again. A part holds no references itself: group payloads,
// whose members refer to parts, stay outside the store.
class TPayloadStore {
public:
    TPayloadStore();
    // A branch of trunk, for a load that reads a later part of the stream on another
    // thread: it fills parts of its own from and for trunk's pool, and adopts what
    // trunk adopted. Join gives its bookkeeping back once the thread is done.
    explicit TPayloadStore(TPayloadStore& trunk);
    ~TPayloadStore();
    TPayloadStore(const TPayloadStore&) = delete;
    TPayloadStore& operator=(const TPayloadStore&) = delete;

    TSharedRef<TPayload> NewPayload();
    // A payload whose Bytes are a copy of bytes[0..size) held in the store.
    TSharedRef<TPayload> NewPayload(const uint8_t* bytes, size_t size);
    // Until Finish, payloads of bytes inside the stream are not copied: their Bytes
    // stay in it, and the stream lives as long as the parts holding them. The stream
    // must be the store's alone (no other QByteArray shares it): Bytes are written
    // in place like any others held in a store. Finish moves them together, each run
    // of them to the front of the stretch it was read from, and gives the whole pages
    // left over back to the system.
    void Adopt(QByteArray&& stream);
    QByteArrayView Adopted() const { return adopted_; }
    // NewPayload(bytes, size), the bytes left where they are when they lie in the
    // adopted stream. Such payloads come in the stream's order: what lies before one
    // has been read.
    void NewPayloadAt(TSharedRef<TPayload>& into, const uint8_t* bytes, size_t size);
    // A default block to fill in place, into `into`: a reader's record, not a value
    // it would copy there.
    void NewAddress(TSharedRef<TAddressBlock>& into);

    // Ends a load: the part being filled is let go, so it lives exactly as long as
    // its objects, and the returned parts nothing took again are freed, but for the
    // spare ones.
    void Finish();
    // The returned parts Finish keeps for the next load: a load on several threads
    // fills parts on each before the last map's come back, which a clear used to return
    // first. Kept, their memory is not mapped and paged in anew for every load.
    void SetSpareParts(size_t count) { spareParts_ = count; }
    // Takes back a branch whose payloads all lie after this store's. A branch whose
    // objects are dropped is not joined.
    void Join(TPayloadStore& branch);
    // Frees the returned parts but for the first keep.
    void Trim(size_t keep = 0);
    // The parts of this store's pool that objects still hold (or the store fills).
    size_t PartsHeld() const;

    struct Part;
    struct Pool;

private:
    Part& part(bool payload, bool address);
    Part& nextPart(); // when the part being filled has no room
    uint8_t* bytes(size_t size);
    // NewPayload(bytes, size) into `into`, with no shared reference handed back and forth.
    void copyInto(TSharedRef<TPayload>& into, const uint8_t* bytes, size_t size);
    void letPartGo();
    void endAdoption();
    // A run of a part's payloads, [From, To) of its slab, whose adopted bytes lie in
    // [First, End) of the stream. The part is counted for it until the adoption ends.
    struct AdoptedSegment {
        Part* Holder;
        uint32_t From, To;
        const uint8_t* First;
        const uint8_t* End;
    };
    void noteAdopted(Part& p, size_t index, const uint8_t* bytes, size_t size);
    void dropSegments();
    // The adopted payloads moved together, each stretch of the stream to its front, and
    // the pages left free given back. Returns the spans the payloads take, in its order.
    std::vector<std::pair<const uint8_t*, const uint8_t*>> compactAdopted();

    // A reference handed out of part_, counted already.
    template <typename T> TSharedRef<T> handOut(T* p) {
        ++handedOut_;
        return TSharedRef<T>::InSlabCounted(p);
    }

    std::shared_ptr<Pool> pool_;
    Part* part_ = nullptr; // the part being filled, counted for the store and all it may hand out
    intptr_t handedOut_ = 0;
    QByteArray adopted_;
    // In the stream's order: a branch's come after the trunk's before its Join.
    std::vector<AdoptedSegment> segments_;
    size_t spareParts_ = 0;
};

// The fields sit by size, not in the order of a stream's record (the reader parses
// each by name): a town holds hundreds of thousands of these, and padding between
// byte and word fields would add a sixth to each. The extra block, which few objects
// have, is held by the payload.
struct TZEVMapObjectMem {
    int32_t ID = 0;
    int32_t AuxId = 0;
    TObjectBounds Bounds;
    TMapPoint LocalCentre;
    int32_t Layer = 0;
    int32_t Class = 0;
    int32_t Count = 0;
    TColor PenColor = 0;
    float Width = 0;
    uint32_t Flags = 0;
    TColor BrushColor = 0;
    float Height = 0;
    uint8_t AuxFlag = 0;
    uint8_t Locked = 0;
    uint8_t Kind = cPolygon;
    uint8_t PenStyle = 0;
    uint8_t BrushStyle = 0;
    uint8_t HasAddress = 0;
    uint8_t HasExtra = 0;
    uint8_t Alpha = 0;
    TSharedRef<TPayload> Payload;
    TSharedRef<TAddressBlock> Address;

    // nullptr without one. Shared with the payload, as the payload's bytes are.
    const TExtraBlock* Extra() const { return Payload ? Payload->Extra() : nullptr; }
    // An object without a payload is given an empty one of its own to hold the block.
    void SetExtra(const TExtraBlock& extra);

    TZEVMapPen Pen() const { return {PenColor, PenStyle, Width}; }
    void SetPen(const TZEVMapPen& pen);
    TZEVMapBrush Brush() const { return {BrushColor, BrushStyle}; }
    void SetBrush(const TZEVMapBrush& brush);
};

constexpr uint32_t kFlagSquareCaps = 1;
constexpr uint32_t kFlagTwoPass = 2;
constexpr uint32_t kFlagPixelLine = 0xFFFFFFFFu;

struct TZEVMapText {
    float X = 0;
    float Y = 0;
    int32_t Angle = 0; // tenths of a degree, counter-clockwise on the screen
    uint8_t Font = 0;  // 1 = FontSystem1, anything else FontSystem
    float Size = 0;    // cell height in world units
    QString Text;
};

struct TZEVMapZametka {
    float X = 0;
    float Y = 0;
    QString Library; // ShortString[30]
    QString Picture; // ShortString[30]
    QString Text;
};

// BitmapBlock: corners 0 TL, 1 TR, 2 BR, 3 BL; Format 0 BMP, 1 JPEG. Image holds
// the whole image file; QByteArray sharing makes handing it between objects safe.
struct TBitmapBlock {
    std::array<TMapPoint, 4> Corners{};
    uint8_t Format = 0;
    uint8_t Transparent = 0;
    TColor TransparentColor = 0;
    QByteArray Image;
};

// The bitmap block format of an image file by its first bytes: 0 BMP, 1 JPEG, -1
// anything else (a file name's extension may say anything).
int BitmapBlockFormatOf(const QByteArray& Bytes);

struct TAdres {
    QString Town;
    QString Street;
    QString House;
    QString Street1;
    QString House1;
};

// e grown to take in the box from topLeft to bottomRight (an object's Bounds[0] and
// Bounds[2]); a not-a-number already in e stays.
inline void ExtendExtents(TMapExtents& e, TMapPoint topLeft, TMapPoint bottomRight) {
    e.MinX = std::min(e.MinX, topLeft.X);
    e.MaxX = std::max(e.MaxX, bottomRight.X);
    e.MinY = std::min(e.MinY, topLeft.Y);
    e.MaxY = std::max(e.MaxY, bottomRight.Y);
}

// The box of a quad such as an object's Bounds; a not-a-number first corner stays.
inline TMapExtents QuadExtents(const std::array<TMapPoint, 4>& quad) {
    TMapExtents e{quad[0].X, quad[0].Y, quad[0].X, quad[0].Y};
    for (const TMapPoint& p : quad) {
        e.MinX = std::min(e.MinX, p.X);
        e.MaxX = std::max(e.MaxX, p.X);
        e.MinY = std::min(e.MinY, p.Y);
        e.MaxY = std::max(e.MaxY, p.Y);
    }
    return e;
}
inline TMapExtents TObjectBounds::Extents() const {
    if (const TQuad* q = quadBlock()) return QuadExtents(*q);
    // The quad's corners give X0, X2, X2, X0 and Y0, Y0, Y2, Y2 in turn: the same as
    // these two each, a not-a-number corner 0 kept.
    return {std::min(v_[0], v_[2]), std::min(v_[1], v_[3]), std::max(v_[0], v_[2]), std::max(v_[1], v_[3])};
}
inline TMapExtents QuadExtents(const TObjectBounds& bounds) {
    return bounds.Extents();
}

constexpr int kTextPayloadFixed = 22;
constexpr int kNotePayloadFixed = 75;
constexpr int kBitmapBlockSize = 42;
constexpr int kNoteNameCapacity = 30;

// Inline, these two: a reader asks them of every object it reads.
inline bool IsPointKind(int kind) {
    return kind == cPolygon || kind == cLine || kind == cPixel || kind == cBezier || kind == cEllipse ||
           kind == cBezierFill;
}
// Count for kinds 3, 7, 8; 42 for kind 4; 0 for kinds 10 and above; Count x 8 else
// (as a 64-bit value: a hostile Count never overflows).
inline int64_t PayloadSize(uint8_t kind, int32_t count) {
    if (kind == cText || kind == cZametka || kind == cGroup) return count;
    if (kind == cBitmap) return kBitmapBlockSize;
    if (kind >= 10) return 0;
    return int64_t(count) * 8;
}
inline int64_t PayloadSize(const TZEVMapObjectMem& obj) {
    return PayloadSize(obj.Kind, obj.Count);
}

// Record storage on an object list or a group's member list.
int AppendObjectCopy(TZevMapList& list, const TZEVMapObjectMem& obj);
// The same for a record the caller gives up: its references move without copying.
int AppendObject(TZevMapList& list, TZEVMapObjectMem&& obj);
void StoreObjectAt(TZevMapList& list, int index, const TZEVMapObjectMem& obj);
void CopyObject(const TZEVMapObjectMem& obj, TZEVMapObjectMem& dst);
void CopyObjectOffset(const TZEVMapObjectMem& obj, int32_t& nextId, float dx, float dy,
                      TZEVMapObjectMem& dst);
void FreeObjectAt(TZevMapList& list, int index);
void FreeObject(TZEVMapObjectMem& obj);

// Payload byte images. Point i of a point payload; false when absent.
bool PointAt(const TZEVMapObjectMem& obj, int index, TMapPoint& point);
int PointCount(const TZEVMapObjectMem& obj);                        // points actually held (<= Count)
void SetPointAt(TZEVMapObjectMem& obj, int index, TMapPoint point); // index < PointCount

// Text and note payloads. A stored text length beyond the payload is cut to what
// the payload holds; the builders write the spare byte.
bool DecodeText(const TZEVMapObjectMem& obj, TZEVMapText& text);
// DecodeText without converting the text: everything but Text is filled, and the
// text's cp1251 bytes are returned (a view into the payload).
bool DecodeTextFields(const TZEVMapObjectMem& obj, TZEVMapText& text, QByteArrayView& bytes);
std::vector<uint8_t> EncodeText(const TZEVMapText& text);
bool DecodeZametka(const TZEVMapObjectMem& obj, TZEVMapZametka& note);
std::vector<uint8_t> EncodeZametka(const TZEVMapZametka& note);
bool DecodeBitmapBlock(const TZEVMapObjectMem& obj, TBitmapBlock& block);
std::vector<uint8_t> EncodeBitmapBlock(const TBitmapBlock& block);

// Anchor of a text or note payload; false for other kinds or no payload.
bool PayloadAnchor(const TZEVMapObjectMem& obj, TMapPoint& anchor);

// Kinds 3 and 7: corner 0; else (X0 + |X0 - X2| / 2, Y0 + |Y0 - Y2| / 2).
void CalcLocalCentre(TZEVMapObjectMem& obj);
