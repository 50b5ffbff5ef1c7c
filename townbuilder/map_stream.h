// Writes map streams of versions 1-14 (header, dictionaries, objects of every
// kind with address and extra blocks, nested groups, bitmaps), and the hostile
// variants a reader must survive.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace townbuilder {

struct MapPointSpec {
    float X = 0;
    float Y = 0;
};

struct MapAddressSpec {
    int16_t Town = -1;
    int16_t Street = 0;
    QByteArray House; // cp1251; cut to the version's capacity
    int16_t Street2 = -1;
    QByteArray House2;
};

struct MapTextSpec {
    float X = 0;
    float Y = 0;
    int32_t Angle = 0; // as stored: whole degrees in versions 1-5
    uint8_t Font = 0;
    float Size = 10; // written as a whole number in versions 1-12
    QString Text;
    std::optional<int32_t> StoredLength; // text length field other than the text's
};

struct MapNoteSpec {
    float X = 0;
    float Y = 0;
    QString Library;
    QString Picture;
    int32_t PictureNumber = 0; // versions 1-4 store a number instead of names
    QString Text;
    std::optional<uint8_t> LibraryLengthByte; // a ShortString length byte as given
};

struct MapBitmapSpec {
    std::array<MapPointSpec, 4> Corners{};
    uint8_t Format = 0;
    uint8_t Transparent = 0;
    int32_t TransparentColor = 0;
    QByteArray Image;
    std::optional<int32_t> StoredLength;
};

struct MapObjectSpec {
    int32_t ID = 0;
    int32_t AuxId = 0;
    uint8_t AuxFlag = 0;
    std::array<MapPointSpec, 4> Bounds{}; // stored by versions 1-7
    MapPointSpec LocalCentre;             // stored by versions 4-14
    int32_t Layer = 0;
    int32_t Class = 0;
    uint8_t Locked = 0;
    uint8_t Kind = 0;
    std::optional<int32_t> Count; // the count written instead of the computed one
    uint8_t Alpha = 255;
    int32_t PenColor = 0;
    uint8_t PenStyle = 0;
    float Width = 0;
    uint32_t Flags = 0;
    int32_t BrushColor = 0;
    uint8_t BrushStyle = 0;
    float Height = 0;
    std::optional<MapAddressSpec> Address;
    std::optional<QByteArray> Extra; // 51 bytes
    std::vector<MapPointSpec> Points;
    MapTextSpec Text;
    MapNoteSpec Note;
    MapBitmapSpec Bitmap;
    std::vector<MapObjectSpec> Members;
    std::optional<QByteArray> RawPayload; // written instead of the kind's payload
};

struct MapStreamPlan {
    int32_t Version = 14;
    QByteArray Title = "MAP";
    QString NameMap;
    QString CreatedBy;
    int32_t Reserved557 = 0;
    int32_t Mashtab = 0;
    double Date = 0;
    std::optional<int32_t> ObjectCount; // default: the number of top-level objects
    int32_t NextId = 1;
    double Scale = 100; // stored by versions 10-14
    float XWind = 0;
    float YWind = 0;
    std::vector<std::pair<QString, int16_t>> Streets;
    std::vector<std::pair<QString, int16_t>> Towns; // written by versions 9-14
    std::optional<int32_t> StreetCount;
    std::optional<int32_t> TownCount;
    int32_t NextStreetCode = 0;
    int32_t NextTownCode = 0;
    std::vector<MapObjectSpec> Objects;
};

// The stream's bytes. Boundaries, when given, receives the offsets where the
// dictionaries, each object and each block begin, and the end.
QByteArray mapStreamBytes(const MapStreamPlan& plan, std::vector<qsizetype>* boundaries = nullptr);

// Small images for bitmap objects, made with QImage. pixelsPerMeter is written
// into both BMP resolution fields (0 = none).
QByteArray bmpBytes(int width, int height, int pixelsPerMeter);
QByteArray jpegBytes(int width, int height);

// One object of every kind a version can hold, with an address and an extra
// block on some of them and a nested group where the version has groups.
MapStreamPlan allKindsMap(int version);

// A group chain nested depth levels deep, a line at the bottom.
MapObjectSpec nestedGroup(int depth);

struct NamedStream {
    QString Name;
    QByteArray Bytes;
};

// Streams a reader must load without a fault: truncated at every boundary of
// a good stream, counts the data cannot hold, negative and huge Count, text
// lengths that do not match Count, ShortString lengths over capacity, layer 200,
// an empty group, deep nesting, Scale 0 and NaN, versions 0 and 15, fewer than 45 bytes.
std::vector<NamedStream> hostileMapStreams();

} // namespace townbuilder
