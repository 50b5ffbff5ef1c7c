// TZevHint: callout hints drawn over a map (the map owns one as its MapHint). Each
// hint is a rounded box with its text, pointing at a world anchor.
#pragma once

#include "platform/canvas.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class TCartorix;

struct TZevMapHintMemory {
    float X = 0; // anchor, world units
    float Y = 0;
    QString Text; // lines separated by carriage returns
    int Offset = 15; // pixels from the anchor up to the box's lower edge
    // Layout, made by DrawAll.
    QStringList Lines;
    std::vector<QSize> LineSizes;
    QRect Box; // screen pixels
};

class TZevHint {
public:
    explicit TZevHint(TCartorix* map) : map_(map) {}
    ~TZevHint() { Clear(); }
    TZevHint(const TZevHint&) = delete;
    TZevHint& operator=(const TZevHint&) = delete;

    std::vector<TZevMapHintMemory> Hints;

    // Draws every hint onto an image of the map's size (the map's overlay).
    void DrawAll(QImage& Bitmap);
    void Clear() { Hints.clear(); }

    plat::TColor BackgroundColor = plat::clWhite;
    plat::TColor BorderColor = plat::clBlack;
    plat::TFont Font{QStringLiteral("Arial"), -13, plat::clBlack, 0, 0}; // 10 points at 96 dpi
    const QImage& CloseGlyph() const { return closeGlyph_; }
    void SetCloseGlyph(const QImage& value) { closeGlyph_ = value.copy(); }
    const QImage& LockGlyph() const { return lockGlyph_; }
    void SetLockGlyph(const QImage& value) { lockGlyph_ = value.copy(); }

    // Inner margin between the box and its text, pixels.
    static constexpr int kPadding = 4;

private:
    TCartorix* map_;
    QImage closeGlyph_;
    QImage lockGlyph_;
};
