// The editor companions (map/editor/) as the control sees them. The control
// includes none of them: their owner attaches each one through these interfaces,
// and a map without them draws and edits as one whose companions are empty.
#pragma once

#include "platform/color.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

class TCartorix;

// Where a raster layer is drawn: under the objects or over them.
enum TLayerType : uint8_t { zevBack, zevFront };

// A raster layer that maps share (SetScanMap attaches it).
class TMapRasterLayer {
public:
    virtual TLayerType DrawnLayer() const = 0;
    // The view (world rectangle vx0, vy0 - vx1, vy1 at Scale) as a picture of the
    // target's size on the target's background; nullptr when there is nothing to show.
    virtual const QImage* RenderView(QSize Target, plat::TColor Background, float vx0, float vy0, float vx1,
                                     float vy1, double Scale) = 0;
    // Called by the map's ScanMap setter.
    virtual void AddMap(TCartorix* Map) = 0;
    virtual void RemoveMap(TCartorix* Map) = 0;

protected:
    ~TMapRasterLayer() = default;
};

// A frame that shows the map's current object (SetCartorixProperty attaches it).
class TMapPropertyView {
public:
    virtual TCartorix* Map() const = 0;
    virtual void SetMap(TCartorix* Map) = 0;
    virtual void DetachMap() = 0;
    // The current object changed or was stored.
    virtual void ShowObject() = 0;

protected:
    ~TMapPropertyView() = default;
};

// The graph, the callout hints and the editing dialogs; the map owns them once
// they are attached (SetCompanion) and deletes them as it goes away.
class TMapCompanion {
public:
    virtual ~TMapCompanion() = default;
    // Drawn on the composed overlay of every paint: the graph before the measure
    // line, the hints after OnBeforePaint.
    virtual void DrawUnderMeasure(QImage& Overlay) = 0;
    virtual void DrawOnTop(QImage& Overlay) = 0;
    // One of the graph's items of the control's popup menus was clicked.
    virtual void GraphItemClick(const QString& Name) = 0;
    // The text and note tools' press at a pixel of the control.
    virtual void TextToolPress(int X, int Y) = 0;
    virtual void NoteToolPress(int X, int Y) = 0;
};
