/*
 * Turns drawing attributes into pens and brushes through keyed caches. The arguments become a key,
 * the key hashes its fields as a packed byte run, and the builder handed to the lookup works from
 * that key alone.
 */
#include "map/pen_brush_cache.h"

#include "platform/rtl.h"

#include <cstring>

uint32_t TPenKey::Hash() const {
    // The stored run: colour (little-endian), style, width (Single).
    uint8_t bytes[9];
    // Shifting fixes the byte order on every host: colour 0x00112233 gives 33 22 11 00. Hashing
    // the struct itself could take in padding bytes.
    const uint32_t c = static_cast<uint32_t>(Color);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(c >> (8 * i));
    bytes[4] = Style;
    uint32_t w;
    std::memcpy(&w, &Width, 4);
    for (int i = 0; i < 4; ++i)
        bytes[5 + i] = static_cast<uint8_t>(w >> (8 * i));
    return AttributeHash(bytes, sizeof bytes);
}

uint32_t TBrushKey::Hash() const {
    uint8_t bytes[5];
    const uint32_t c = static_cast<uint32_t>(Color);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(c >> (8 * i));
    bytes[4] = Style;
    return AttributeHash(bytes, sizeof bytes);
}

const plat::TPen& TPenCache::GetCachedPen(plat::TColor color, uint8_t style, float width) {
    return cache_.Lookup(TPenKey{color, style, width}, [](const TPenKey& k) {
        plat::TPen pen;
        pen.Color = k.Color;
        // The key keeps the untruncated width, so 1.2 and 1.8 are different keys though both pens
        // come out 1 wide.
        pen.Width = static_cast<int32_t>(plat::Trunc(k.Width));
        pen.Style = static_cast<plat::TPenStyle>(k.Style);
        pen.Mode = plat::pmCopy;
        return pen;
    });
}

const plat::TBrush& TBrushCache::GetCachedBrush(plat::TColor color, uint8_t style) {
    return cache_.Lookup(TBrushKey{color, style}, [](const TBrushKey& k) {
        plat::TBrush brush;
        brush.Color = k.Color;
        brush.Style = static_cast<plat::TBrushStyle>(k.Style);
        return brush;
    });
}
