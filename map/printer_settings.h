// Settings of the map's print mode (tZevMapPrinterSettings). Only CustomMashtab
// follows the map; the rest are published defaults of a mode nothing switches on.
#pragma once

#include "platform/color.h"

#include <QImage>

#include <cstdint>

enum TPrintRegion : uint8_t { CurrentEkran = 0 };
enum tScalePrint : uint8_t { S_Custom = 0 };

struct TMapFont {
    QString Name;
    int32_t Size = 8; // points
    plat::TColor Color = plat::clBlack;
};

class tZevMapPrinterSettings {
public:
    int32_t LeftMargin = 20;
    int32_t RightMargin = 10;
    int32_t TopMargin = 10;
    int32_t BottomMargin = 20;
    bool Border = true;
    float BorderWidth = 0.5f;
    plat::TColor BorderColor = 0;
    bool Title = true;
    TMapFont TitleFont{QStringLiteral("Arial Cyr"), 13, plat::clBlack};
    bool ScaleBar = true;
    plat::TColor PaperColor = 0xFFFFFF;
    QImage PaperTexture;
    bool Grid = false;
    plat::TColor GridColor = 0;
    bool Mashtab = false;
    TMapFont MashtabFont{QStringLiteral("Arial Cyr"), 11, plat::clBlack};
    TPrintRegion PrintRegion = CurrentEkran;
    tScalePrint MashtabPrint = S_Custom;
    int32_t PageX = 0;
    int32_t PageY = 0;
    bool NumberDom = false;
    bool ConturOnly = false;
    bool ShowDialogPrint = true;
    double PixelSize = 0.2;

    int32_t CustomMashtab() const { return customMashtab_; }
    // Negative values are ignored.
    void SetCustomMashtab(int32_t value) {
        if (value >= 0) customMashtab_ = value;
    }

private:
    int32_t customMashtab_ = 0;
};
