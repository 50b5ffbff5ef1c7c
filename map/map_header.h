// The map's header: the 615-byte header of a version 10-14 stream, kept in memory
// as the map's own state (the view's Scale, XWind and YWind are its fields).
// Text fields hold their cp1251 bytes (ShortString contents).
#pragma once

#include <QByteArray>

#include <cstdint>

struct MapStreamHeader {
    QByteArray Title; // ShortString[40]
    int32_t Version = 0;
    QByteArray NameMap;   // ShortString[255]
    QByteArray CreatedBy; // ShortString[255]
    int32_t Reserved557 = 0;
    uint8_t Reserved561 = 0;
    int32_t Mashtab = 0; // millimetres of terrain per world unit
    double Date = 0;
    int32_t ObjectCount = 0; // top-level objects
    int32_t NextId = 0;
    double Scale = 0; // pixels per 100 world units
    float XWind = 0;
    float YWind = 0;
    int32_t StreetCount = 0;
    int32_t NextStreetCode = 0;
    int32_t TownCount = 0;
    int32_t NextTownCode = 0;
    uint8_t Reserved614 = 0;

    static constexpr int kSize = 615;
    static constexpr int kSizeV9 = 610;
    static constexpr int kSizeV1to8 = 602;
};
