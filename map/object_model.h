// The in-memory map object and its payloads.
//
// A map object keeps the scalar fields of the original 100-byte record and three
// shared references (payload, address block, extra block). Copying an object is
// the "plain record copy": the copy shares the references, so the edit buffer and
// the stored object see the same payload, and a payload that grows stays coherent
// for both. Only CopyObject and CopyObjectOffset duplicate what an object holds.
// World coordinates are float world units, Y growing downwards.
#pragma once

#include "platform/color.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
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
    THouseText(QByteArrayView text) { assign(text); } // NOLINT: used like the bytes it holds
    THouseText(const char* text) { assign(QByteArrayView(text)); }
    THouseText(const QByteArray& text) { assign(QByteArrayView(text)); }
    operator QByteArray() const { return QByteArray(chars_.data(), len_); }
    QByteArray Bytes() const { return *this; }
    int size() const { return len_; }
    friend bool operator==(const THouseText& a, const THouseText& b) {
        return a.len_ == b.len_ && std::equal(a.chars_.begin(), a.chars_.begin() + a.len_, b.chars_.begin());
    }
    friend bool operator==(const THouseText& a, const QByteArray& b) { return a.Bytes() == b; }

private:
    void assign(QByteArrayView text) {
        len_ = uint8_t(std::min<qsizetype>(text.size(), 12));
        std::copy_n(text.data(), len_, chars_.data());
    }
    uint8_t len_ = 0;
    std::array<char, 12> chars_{};
};

// AddressBlock, 32 bytes in a stream: town, street, house ShortString[12],
// second street (-1 none), second house ShortString[12]. Houses are cp1251 bytes.
struct TAddressBlock {
    int16_t TownCode = -1;
    int16_t StreetCode = -1;
    THouseText House;
    int16_t StreetCode2 = -1;
    THouseText House2;
    static constexpr int kSize = 32;
    static constexpr int kHouseCapacity = 12;
    QByteArray Bytes() const;
    static TAddressBlock FromBytes(QByteArrayView bytes); // bytes.size() >= 32
};

using TExtraBlock = std::array<uint8_t, 51>;

struct TZEVMapObjectMem;
using TZevMapList = std::vector<TZEVMapObjectMem>;

// What an object owns besides its blocks. Bytes is the payload's byte image as a
// stream stores it (points, text, note, the 42-byte bitmap block); a bitmap's image
// file is Image (implicitly shared bytes), a group's members are Members.
struct TPayload {
    std::vector<uint8_t> Bytes;
    QByteArray Image;
    TZevMapList Members;
};

struct TZEVMapObjectMem {
    int32_t ID = 0;
    int32_t AuxId = 0;
    uint8_t AuxFlag = 0;
    std::array<TMapPoint, 4> Bounds{};
    TMapPoint LocalCentre;
    int32_t Layer = 0;
    int32_t Class = 0;
    uint8_t Locked = 0;
    uint8_t Kind = cPolygon;
    int32_t Count = 0;
    TColor PenColor = 0;
    uint8_t PenStyle = 0;
    float Width = 0;
    uint32_t Flags = 0;
    TColor BrushColor = 0;
    uint8_t BrushStyle = 0;
    uint8_t HasAddress = 0;
    uint8_t HasExtra = 0;
    float Height = 0;
    uint8_t Alpha = 0;
    std::shared_ptr<TPayload> Payload;
    std::shared_ptr<TAddressBlock> Address;
    std::shared_ptr<TExtraBlock> Extra;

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

struct TAdres {
    QString Town;
    QString Street;
    QString House;
    QString Street1;
    QString House1;
};

struct TMapExtents {
    float MinX = 0;
    float MinY = 0;
    float MaxX = 0;
    float MaxY = 0;
};

constexpr int kTextPayloadFixed = 22;
constexpr int kNotePayloadFixed = 75;
constexpr int kBitmapBlockSize = 42;
constexpr int kNoteNameCapacity = 30;

// Count for kinds 3, 7, 8; 42 for kind 4; 0 for kinds 10 and above; Count x 8 else
// (as a 64-bit value: a hostile Count never overflows).
int64_t PayloadSize(const TZEVMapObjectMem& obj);
bool IsPointKind(int kind);

// Record storage on an object list or a group's member list.
int AppendObjectCopy(TZevMapList& list, const TZEVMapObjectMem& obj);
// The same for a record the caller gives up: its references move without copying.
int AppendObject(TZevMapList& list, TZEVMapObjectMem&& obj);
void StoreObjectAt(TZevMapList& list, int index, const TZEVMapObjectMem& obj);
void CopyObject(const TZEVMapObjectMem& obj, TZEVMapObjectMem& dst);
void CopyObjectOffset(const TZEVMapObjectMem& obj, int32_t& nextId, float dx, float dy, TZEVMapObjectMem& dst);
void FreeObjectAt(TZevMapList& list, int index);
void FreeObject(TZEVMapObjectMem& obj);

// Payload byte images. Point i of a point payload; false when absent.
bool PointAt(const TZEVMapObjectMem& obj, int index, TMapPoint& point);
int PointCount(const TZEVMapObjectMem& obj); // points actually held (<= Count)
void SetPointAt(TZEVMapObjectMem& obj, int index, TMapPoint point); // index < PointCount

// Text and note payloads. A stored text length beyond the payload is cut to what
// the payload holds; the builders write the spare byte.
bool DecodeText(const TZEVMapObjectMem& obj, TZEVMapText& text);
std::vector<uint8_t> EncodeText(const TZEVMapText& text);
bool DecodeZametka(const TZEVMapObjectMem& obj, TZEVMapZametka& note);
std::vector<uint8_t> EncodeZametka(const TZEVMapZametka& note);
bool DecodeBitmapBlock(const TZEVMapObjectMem& obj, TBitmapBlock& block);
std::vector<uint8_t> EncodeBitmapBlock(const TBitmapBlock& block);

// Anchor of a text or note payload; false for other kinds or no payload.
bool PayloadAnchor(const TZEVMapObjectMem& obj, TMapPoint& anchor);

// Kinds 3 and 7: corner 0; else (X0 + |X0 - X2| / 2, Y0 + |Y0 - Y2| / 2).
void CalcLocalCentre(TZEVMapObjectMem& obj);
