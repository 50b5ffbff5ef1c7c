// The drawing back-end each map owns: nine drawing operations in a GDI-like and a
// GDI+-like variant, switched as a whole by UseGDIPlus.
#pragma once

#include <cstdint>

class TDrawObject {
public:
    TDrawObject();
    ~TDrawObject();
    TDrawObject(const TDrawObject&) = delete;
    TDrawObject& operator=(const TDrawObject&) = delete;

    bool UseGDIPlus = false;
    int32_t SmoothingMode = 0; // 0 default, 1 high speed, 2 high quality, 3 none, 4 anti-alias
    uint8_t Opacity = 255;
    int32_t SquareCaps = 0;
};
