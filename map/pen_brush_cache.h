// The map's pens and brushes, 50 of each: the object painter asks for a pen of
// a colour, style and width and a brush of a colour and style for nearly every
// object, and assigns the result to its canvas (the canvas copies it).
#pragma once

#include "map/attribute_cache.h"
#include "platform/canvas.h"

#include <cstdint>

struct TPenKey {
    plat::TColor Color = 0;
    uint8_t Style = 0;
    float Width = 0;
    uint32_t Hash() const;
    friend bool operator==(const TPenKey&, const TPenKey&) = default;
};

struct TBrushKey {
    plat::TColor Color = 0;
    uint8_t Style = 0;
    uint32_t Hash() const;
    friend bool operator==(const TBrushKey&, const TBrushKey&) = default;
};

class TPenCache {
public:
    static constexpr int kCapacity = 50;
    // Colour, width Trunc(width), style; mode copy.
    const plat::TPen& GetCachedPen(plat::TColor color, uint8_t style, float width);
    void Clear() { cache_.Clear(); }
    const TAttributeCache<TPenKey, plat::TPen>& Entries() const { return cache_; }

private:
    TAttributeCache<TPenKey, plat::TPen> cache_{kCapacity};
};

class TBrushCache {
public:
    static constexpr int kCapacity = 50;
    const plat::TBrush& GetCachedBrush(plat::TColor color, uint8_t style);
    void Clear() { cache_.Clear(); }
    const TAttributeCache<TBrushKey, plat::TBrush>& Entries() const { return cache_; }

private:
    TAttributeCache<TBrushKey, plat::TBrush> cache_{kCapacity};
};
