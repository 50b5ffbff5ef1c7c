// The overview control and the map's side of it: rendering the whole extent once,
// drawing the view frame over the cached rendering, and moving the map from it.
#include "map/small_preview.h"

#include "map/cartorix.h"
#include "map/draw_object.h"
#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/rtl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

// ---- TSmallPreView ----------------------------------------------------------------------

TSmallPreView::TSmallPreView(QWidget* parent) : TMyImage(parent) {
    // Without a focus policy, clicking or dragging in the overview leaves the keyboard focus where
    // it was.
    setFocusPolicy(Qt::NoFocus);
    resizeTimer_ = new QTimer(this);
    // Starting a running QTimer restarts its countdown, so a series of size changes leads to one
    // rendering, 100 ms after the last of them.
    resizeTimer_->setSingleShot(true);
    resizeTimer_->setInterval(100);
    connect(resizeTimer_, &QTimer::timeout, this, [this] {
        Rerender();
        update();
    });
}

// The map holds a plain pointer to this control. Detaching here clears the links on both sides, so
// that later overview calls on the map find no view and return.
TSmallPreView::~TSmallPreView() {
    if (map_) map_->SetSmallView(nullptr);
}

// The colour is used for the frame and the cross-hair but not for the cached rendering, so
// redrawing the frame over OverviewBitmap is enough.
void TSmallPreView::SetColor(plat::TColor value) {
    if (value == color_) return;
    color_ = value;
    if (map_) map_->DrawOverviewFrame();
}

// The threshold decides which objects are drawn, so a change needs a full rendering. Negative
// values are ignored, and 0 makes RenderOverview keep the map's own ObjectView.
void TSmallPreView::SetObjectView(int value) {
    if (value < 0 || value == objectView_) return;
    objectView_ = value;
    Rerender();
}

void TSmallPreView::Rerender() {
    if (!map_) return;
    // Recorded before the attempt, so that a rendering that throws is not tried again by each
    // Paint at the same size.
    renderedSize_ = size();
    try {
        map_->RenderOverview();
    } catch (const std::exception&) {
        // A picture that fails to draw leaves the last rendering; the map keeps its settings.
    }
}

void TSmallPreView::Paint(QPainter& painter) {
    // Rendering from inside Paint runs map drawing and handlers, which may ask for a paint again;
    // the nested call returns at once. TReset clears the flag on every way out, exceptions
    // included.
    if (painting_) return;
    painting_ = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{painting_};
    if (map_ && !Picture().isNull() && Picture().devicePixelRatio() != PixelRatio()) {
        Rerender(); // moved to a screen of another pixel ratio
    } else if (map_ && size() != renderedSize_) {
        // The first rendering comes at once; later size changes wait until the size settles.
        if (renderedSize_.isEmpty() || map_->OverviewBitmap.isNull())
            Rerender();
        else
            resizeTimer_->start();
    }
    // The cases run from least to most available: no map gives plain green, a map without objects
    // or picture gives its background colour, and a picture of another size is stretched. Only a
    // picture of exactly this size goes through the base class.
    if (!map_) {
        painter.fillRect(rect(), plat::toQColor(plat::clGreen));
    } else if (map_->Objects().empty() || Picture().isNull()) {
        painter.fillRect(rect(), plat::toQColor(map_->BackgroundColor()));
    } else if (PictureSize() != size() && !Picture().isNull()) {
        painter.drawImage(rect(), Picture()); // stretched until the new rendering
    } else {
        TMyImage::Paint(painter);
    }
}

void TSmallPreView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !map_) return TMyImage::mousePressEvent(event);
    dragging_ = true;
    const QPointF at = event->position();
    map_->OverviewClick(float(at.x()), float(at.y()));
    // map_ is tested again because the move runs map code, and the link may have been cleared by
    // the time it returns.
    if (map_) map_->DrawOverviewFrame();
}

void TSmallPreView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !map_) return TMyImage::mouseMoveEvent(event);
    const QPointF at = event->position();
    map_->OverviewClick(float(at.x()), float(at.y()));
    if (map_) map_->DrawOverviewFrame();
    // repaint() paints before returning, whereas update() waits for the event loop, so the frame
    // keeps up with the pointer during a drag.
    repaint();
}

void TSmallPreView::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    TMyImage::mouseReleaseEvent(event);
}

// ---- TCartorix: the overview --------------------------------------------------------------

void TCartorix::SetSmallView(TSmallPreView* value) {
    if (value == nullptr) {
        // The back link is cleared only if it still names this map; a view that belongs to another
        // map keeps its link.
        if (smallView_ != nullptr && smallView_->map_ == this) smallView_->map_ = nullptr;
        smallView_ = nullptr;
        return;
    }
    // A view serves one map at a time. One that is linked elsewhere is refused with a message, and
    // both maps keep the links they had.
    if (value->map_ && value->map_ != this) {
        plat::MessageDlg(QStringLiteral("Ошибка! С компонентом ") + value->objectName() +
                             QStringLiteral(" уже связан другой компонент Cartorix"),
                         plat::MsgKind::Error, plat::MsgButtons::Ok);
        return;
    }
    // The view being replaced must forget this map, or its mouse and paint handlers would go on
    // using it.
    if (smallView_ != nullptr && smallView_ != value && smallView_->map_ == this) smallView_->map_ = nullptr;
    smallView_ = value;
    value->map_ = this;
    // DrawOverviewFrame records here the scale, origin and size it last framed. A newly attached
    // view has no frame yet, so the record is emptied.
    framedView_ = {};
}

// Fits the whole extent into W by H pixels and centres it. S is a percentage, so one world unit
// takes S / 100 pixels, and OX, OY is the world point at the top left. An extent of 0..2000 by
// 0..1000 in 200 by 200 pixels gives S = min(10, 20) = 10, OX = 1000 - 1000 = 0 and OY = 500 -
// 1000 = -500.
bool TCartorix::OverviewGeometry(int W, int H, TOverviewGeometry& g) const {
    const double ew = double(MapExtents.MaxX) - MapExtents.MinX, eh = double(MapExtents.MaxY) - MapExtents.MinY;
    // An extent without width or height, such as that of a single point, has no scale and would
    // divide by zero below. Callers must not use g after false.
    if (!(ew != 0 && eh != 0) || !std::isfinite(ew) || !std::isfinite(eh)) return false;
    const double w = std::max(W, 1), h = std::max(H, 1);
    g.S = std::min(100 / (ew / w), 100 / (eh / h));
    g.OX = MapExtents.MinX + ew / 2 - w * 100 / g.S / 2;
    g.OY = MapExtents.MinY + eh / 2 - h * 100 / g.S / 2;
    // An extent whose maximum lies below its minimum gives a negative S and is rejected here.
    return std::isfinite(g.S) && g.S > 0;
}

// Draws with the map's own painter by lending it the overview's scale and origin for a while. The
// guards put the borrowed state back on normal exit and on exceptions alike.
void TCartorix::RenderOverview() {
    TSmallPreView* view = smallView_;
    if (view == nullptr || destroying_) return;
    // The polyline event stays off for the rendering, whatever happens.
    struct TPolyline {
        TPaintPolylineEvent& slot;
        TPaintPolylineEvent saved;
        ~TPolyline() { slot = std::move(saved); }
    } polyline{OnPaintPolyLineEvent, std::move(OnPaintPolyLineEvent)};
    // Moving out of the slot does not promise to leave it empty, so it is cleared explicitly.
    OnPaintPolyLineEvent = nullptr;

    const int W = std::max(view->width(), 1), H = std::max(view->height(), 1);
    TOverviewGeometry g;
    // A tiny positive S can still become zero when multiplied by 0.01, and a zero scaleFactor_ is
    // useless for drawing. The earlier picture then stays.
    if (!OverviewGeometry(W, H, g) || g.S * 0.01 == 0) return;
    {
        // The map's view and switches come back also when an object fails to draw.
        struct TRestore {
            TCartorix& map;
            double scale, scaleFactor;
            float xw, yw;
            bool filter, notify, showPoints, numberDom, view3D;
            int32_t objectView;
            plat::Canvas* canvas;
            ~TRestore() {
                tZevMapOptions& o = *map.options_;
                map.filter_ = filter;
                o.mpNumberDom = numberDom;
                o.View3D = view3D;
                o.ObjectView = objectView;
                o.ShowPointsObject = showPoints;
                // NotifyOwner comes back after the other options, just as it goes off before them
                // below, so none of the temporary values is written while it is on.
                o.NotifyOwner = notify;
                map.header_.Scale = scale;
                map.scaleFactor_ = scaleFactor;
                map.header_.XWind = xw;
                map.header_.YWind = yw;
                map.drawObject_->SetCanvas(canvas);
                map.Blinking = false;
            }
        } restore{*this,
                  header_.Scale,
                  scaleFactor_,
                  header_.XWind,
                  header_.YWind,
                  filter_,
                  options_->NotifyOwner,
                  options_->ShowPointsObject.get(),
                  options_->mpNumberDom.get(),
                  options_->View3D.get(),
                  options_->ObjectView.get(),
                  drawObject_->Canvas()};
        scaleFactor_ = g.S * 0.01;
        header_.Scale = g.S;
        header_.XWind = float(g.OX);
        header_.YWind = float(g.OY);
        // The map's own filter is off while the objects are collected; renderOverviewPicture puts
        // it back before the view's handler decides what to show.
        filter_ = false;
        options_->NotifyOwner = false;
        options_->ShowPointsObject = false;
        options_->mpNumberDom = false;
        options_->View3D = false;
        if (view->GetObjectView() > 0) options_->ObjectView = view->GetObjectView();
        renderOverviewPicture(*view, W, H, restore.filter, restore.canvas);
    }
    // Must follow the block above: the frame is computed from header_, which until the restore
    // holds the overview's own scale and origin instead of the map's.
    DrawOverviewFrame();
}

// The whole map's objects, filtered by the view's handler, drawn into OverviewBitmap at the
// overview's scale, and handed to the view; filter is the map's own filter to put back.
void TCartorix::renderOverviewPicture(TSmallPreView& view, int W, int H, bool filter,
                                      plat::Canvas* mapCanvas) {
    auto layers = std::make_unique<TLayerLists>();
    auto extruded = std::make_unique<TLayerLists>();
    QueryVisibleObjects(*layers, *extruded, false, MapExtents.MinX, MapExtents.MinY, MapExtents.MaxX,
                        MapExtents.MaxY, true);
    filter_ = filter;
    if (view.OnFilteredObject) {
        const TZevMapList& list = Objects();
        for (auto& layer : *layers)
            std::erase_if(layer, [&](int32_t i) {
                // An object stays unless the handler clears the flag, so a handler that ignores an
                // object keeps it.
                bool visible = true;
                view.OnFilteredObject(list[size_t(i)], visible);
                return !visible;
            });
    }

    OverviewBitmap = plat::MakeImage(W, H, view.PixelRatio(), QImage::Format_RGB32);
    plat::Canvas canvas(&OverviewBitmap);
    fillBackground(canvas, plat::TRect{0, 0, W, H});
    drawObject_->SetCanvas(&canvas);
    ZoomFactor = 1.0f;
    drawLayers(*layers, *extruded, canvas, TLayerLoop::Stream);
    // The local canvas dies with this function, so the painter is pointed back at the map's canvas
    // first. If drawing throws, TRestore in the caller does the same.
    drawObject_->SetCanvas(mapCanvas);
    canvas.End();

    view.renderedSize_ = view.size();
    // The back buffer's painter must finish before the image it paints on is replaced.
    view.BackBufferCanvas().End();
    view.Picture() = OverviewBitmap;
    view.update();
}

void TCartorix::DrawOverviewFrame() {
    TSmallPreView* view = smallView_;
    if (view == nullptr || view->width() == 0 || view->height() == 0 || Objects().empty() ||
        OverviewBitmap.isNull())
        return;
    // The frame is drawn on the picture the bitmap was rendered for.
    const QSize rendered = plat::LogicalSize(OverviewBitmap);
    const int W = rendered.width(), H = rendered.height();
    TOverviewGeometry g;
    if (!OverviewGeometry(W, H, g)) return;
    framedView_ = {header_.Scale, header_.XWind, header_.YWind, width(), height()};
    const double k = g.S / 100;
    const double xw = header_.XWind, yw = header_.YWind, scale = header_.Scale;
    // Positions are rounded to whole world units first and to pixels afterwards. With S = 10, OX =
    // 0, XWind = 500, a map 800 pixels wide and Scale 100, left is 500 * 0.1 = 50 and right is
    // 1300 * 0.1 = 130, which puts the centre at 90.
    const int left = int(plat::Round(plat::Round(xw - g.OX) * k));
    const int right = int(plat::Round(k * plat::Round(xw + width() * 100.0 / scale - g.OX)));
    const int top = int(plat::Round(plat::Round(yw - g.OY) * k));
    const int bottom = int(plat::Round(k * plat::Round(yw + height() * 100.0 / scale - g.OY)));
    const int cx = left + std::abs(right - left) / 2, cy = top + std::abs(bottom - top) / 2;

    view->BackBufferCanvas().End();
    // A deep copy keeps OverviewBitmap free of frame lines, so each call starts from the bare
    // rendering and the previous frame vanishes without redrawing any object.
    view->Picture() = OverviewBitmap.copy();
    plat::Canvas canvas(&view->Picture());
    canvas.Brush.Style = plat::bsClear;
    const plat::TColor colour = view->GetColor();
    auto crossHair = [&](plat::TColor c, int dx) {
        canvas.Pen.Style = plat::psDot;
        canvas.Pen.Width = 1;
        canvas.Pen.Color = c;
        canvas.MoveTo(cx + dx, 0);
        canvas.LineTo(cx + dx, H);
        canvas.MoveTo(0, cy + dx);
        canvas.LineTo(W, cy + dx);
    };
    crossHair(colour, 0);
    // A second dotted cross, one pixel right and down in black, keeps the lines visible where the
    // map has nearly the chosen colour.
    crossHair(plat::clBlack, 1);
    canvas.Pen.Style = plat::psSolid;
    // Widest first: each narrower pen covers the middle of the one before, leaving black and navy
    // rims around the chosen colour.
    for (auto [width, c] : {std::pair{5, plat::clBlack}, std::pair{4, plat::clNavy}, std::pair{3, colour}}) {
        canvas.Pen.Width = width;
        canvas.Pen.Color = c;
        canvas.Rectangle(left, top, right, bottom);
    }
    canvas.End();
    view->update();
}

void TCartorix::OverviewClick(float X, float Y) {
    TSmallPreView* view = smallView_;
    if (view == nullptr || Objects().empty()) return;
    TOverviewGeometry g;
    if (!OverviewGeometry(view->width(), view->height(), g)) return;
    // The reverse of the frame's mapping: with S = 10 and OX = 0, pixel 100 is world 100 * 100 /
    // 10 = 1000. Passing the current scale asks for a move without a change of zoom.
    ZoomAtPoint(float(X * 100.0 / g.S + g.OX), float(Y * 100.0 / g.S + g.OY), header_.Scale);
}
