// TZevHugeBitmap: a raster layer of tiles that maps can share (a map shows it
// through its ScanMap). A tile is a picture placed on a world rectangle; its
// scale factors give its pixels per world unit. Tiles are added in code: the
// layer reads no file of its own.
#pragma once

#include "map/map_companions.h"
#include "platform/canvas.h"

#include <QImage>
#include <QSize>

#include <vector>

class TCartorix;

struct TZevTile {
    QImage Bitmap;
    float X0 = 0; // world rectangle
    float Y0 = 0;
    float X1 = 0;
    float Y1 = 0;
    double ScaleX = 1; // tile pixels per world unit
    double ScaleY = 1;
};

class TZevHugeBitmap final : public TMapRasterLayer {
public:
    TZevHugeBitmap() = default;
    // Every attached map lets the layer go first.
    ~TZevHugeBitmap();
    TZevHugeBitmap(const TZevHugeBitmap&) = delete;
    TZevHugeBitmap& operator=(const TZevHugeBitmap&) = delete;

    std::vector<TZevTile> Tiles;
    void AddTile(const TZevTile& tile) { Tiles.push_back(tile); }

    // The view (world rectangle vx0, vy0 - vx1, vy1 at Scale) as a picture of the
    // target's size on the target's background; nullptr while disabled or empty.
    // The picture is kept and given again for the same view, size and background.
    const QImage* RenderView(QSize Target, plat::TColor Background, float vx0, float vy0, float vx1, float vy1,
                             double Scale) override;

    // Maps attached: at most once each. Called by the map's ScanMap setter.
    void AddMap(TCartorix* Map) override;
    void RemoveMap(TCartorix* Map) override;
    const std::vector<TCartorix*>& Maps() const { return maps_; }

    bool Enabled() const { return enabled_; }
    // Redraws and repaints every attached map.
    void SetEnabled(bool value);
    TLayerType LayerType = zevBack;
    TLayerType DrawnLayer() const override { return LayerType; }
    uint8_t AlphaBlending = 255; // stored only
    bool UseFile = false;        // stored only
    plat::TCopyMode CopyMode = plat::TCopyMode::SrcCopy;

private:
    struct TViewKey {
        QSize Size;
        plat::TColor Background = 0;
        float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        double Scale = 0;
        friend bool operator==(const TViewKey&, const TViewKey&) = default;
    };
    bool enabled_ = false;
    std::vector<TCartorix*> maps_;
    QImage view_;
    TViewKey viewKey_;
    size_t tilesForView_ = 0;
};
