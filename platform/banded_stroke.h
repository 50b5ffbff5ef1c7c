// Wide anti-aliased polylines stroked in bands at once. Qt's stroker and
// rasteriser take most of a map frame; a polyline on an image is stroked by
// several threads, each under a clip to its own band of rows (or columns) with
// only the runs of the line that can reach its band. The band painters carry the
// painter's state, so the picture is the one a single stroke gives.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QPointF>

namespace plat {

// Strokes the polyline with the painter's pen and state in bands, and returns
// true; false when the call does not suit (no raster image under the painter, a
// transform, a clip other than one rectangle, a thin or cosmetic pen, no
// anti-aliasing, a line too small to share, band threads that keep coming late),
// and then nothing was drawn. Call it from one thread per painter; the painter
// must not be drawing meanwhile.
bool StrokePolylineInBands(QPainter& painter, const QPoint* points, int count);
bool StrokePolylineInBands(QPainter& painter, const QPointF* points, int count);

// On by default; off makes every call decline (pictures to compare against). A
// thread whose band threads keep coming late strokes on its own for a while; this
// call also starts the calling thread's strokes afresh in bands.
void SetBandedStrokes(bool on);
bool BandedStrokes();
// How many strokes were drawn in bands since the process started.
long BandedStrokeCount();

} // namespace plat
