/*
 * Composes the part of the world in view from raster tiles into one kept picture, and keeps the
 * list of maps that show it. RenderView clips each tile to the view and copies the overlap in list
 * order, so the order of Tiles decides what a later copy meets. The maps are held as plain
 * pointers that are not owned here, so a map has to be taken off the list before it goes away.
 */
#include "map/editor/huge_bitmap.h"

#include "map/cartorix.h"

#include <algorithm>
#include <cmath>

TZevHugeBitmap::~TZevHugeBitmap() {
    // The list is copied and emptied before the maps are told, because SetScanMap can come back
    // through RemoveMap, which must not change the vector being walked.
    const std::vector<TCartorix*> maps = maps_;
    maps_.clear();
    for (TCartorix* map : maps)
        if (map->ScanMap() == this) map->SetScanMap(nullptr);
    Tiles.clear();
}

void TZevHugeBitmap::AddMap(TCartorix* Map) {
    if (Map == nullptr || std::find(maps_.begin(), maps_.end(), Map) != maps_.end()) return;
    maps_.push_back(Map);
}

void TZevHugeBitmap::RemoveMap(TCartorix* Map) { maps_.erase(std::remove(maps_.begin(), maps_.end(), Map), maps_.end()); }

void TZevHugeBitmap::SetEnabled(bool value) {
    enabled_ = value;
    for (TCartorix* map : std::vector<TCartorix*>(maps_)) {
        map->Dirty = true;
        map->Redraw();
        map->Repaint();
    }
}

const QImage* TZevHugeBitmap::RenderView(QSize Target, plat::TColor Background, float vx0, float vy0, float vx1,
                                         float vy1, double Scale) {
    // Written as !(Scale > 0) so that NaN is turned away along with zero and negative scales.
    if (!enabled_ || Tiles.empty() || Target.isEmpty() || !(Scale > 0)) return nullptr;
    const TViewKey key{Target, Background, vx0, vy0, vx1, vy1, Scale};
    // A tile added since keeps the old picture from being reused.
    if (!view_.isNull() && key == viewKey_ && tilesForView_ == Tiles.size()) return &view_;
    if (view_.size() != Target) view_ = QImage(Target, QImage::Format_RGB32);
    view_.fill(plat::toQColor(Background));
    {
        plat::Canvas canvas(&view_);
        canvas.CopyMode = CopyMode;
        // Scale is a percentage: at 200, 10 world units take 20 pixels.
        const double k = Scale / 100.0; // target pixels per world unit
        for (const TZevTile& tile : Tiles) {
            if (tile.Bitmap.isNull()) continue;
            const double ox0 = std::max<double>(tile.X0, vx0), oy0 = std::max<double>(tile.Y0, vy0);
            const double ox1 = std::min<double>(tile.X1, vx1), oy1 = std::min<double>(tile.Y1, vy1);
            if (ox0 >= ox1 || oy0 >= oy1) continue;
            // The source is rounded outwards so that partly covered tile pixels are included: at
            // ScaleX 0.5, an overlap from 3 to 7 units into the tile is 1.5 to 3.5 and takes
            // pixels 1 to 4.
            const plat::TRect source{int(std::floor((ox0 - tile.X0) * tile.ScaleX)),
                                     int(std::floor((oy0 - tile.Y0) * tile.ScaleY)),
                                     int(std::ceil((ox1 - tile.X0) * tile.ScaleX)),
                                     int(std::ceil((oy1 - tile.Y0) * tile.ScaleY))};
            // Both sides are rounded from world positions, not from a width, so two tiles that
            // share an edge meet on the same target pixel.
            const plat::TRect dest{int(std::lround((ox0 - vx0) * k)), int(std::lround((oy0 - vy0) * k)),
                                   int(std::lround((ox1 - vx0) * k)), int(std::lround((oy1 - vy0) * k))};
            canvas.CopyRect(dest, tile.Bitmap, source);
        }
        canvas.End();
    }
    viewKey_ = key;
    tilesForView_ = Tiles.size();
    return &view_;
}
