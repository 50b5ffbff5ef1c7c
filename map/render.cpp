// TCartorix: the rendering pipeline. Collects the visible objects of a world
// window into per-layer lists, draws them in two passes per layer with the
// extruded buildings after each layer's flat objects, keeps the back buffer
// current (full redraw, strip redraw), composes the overlays when the control
// paints, and renders any world rectangle into a BMP for printing.
#include "map/cartorix.h"

#include "map/draw_object.h"
#include "map/geometry.h"
#include "map/list_summary.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

plat::TColor invertRgb(plat::TColor c) { return plat::ColorToRGB(c) ^ 0x00FFFFFF; }

// Clears a flag when the scope ends, also when drawing throws.
struct TFlagScope {
    bool& flag;
    explicit TFlagScope(bool& f) : flag(f) { flag = true; }
    ~TFlagScope() { flag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;
};

// Hoare quicksort with the middle element as pivot into descending key order,
// moving the indices with their keys. Equal keys go in ascending index order: the
// order of two buildings must not depend on which others a pass collected, or a
// strip would stack them otherwise than the full picture beside it.
void sortDescending(std::vector<long double>& keys, std::vector<int32_t>& items, int l, int r) {
    auto before = [&](size_t a, long double key, int32_t item) {
        return keys[a] > key || (keys[a] == key && items[a] < item);
    };
    auto after = [&](size_t a, long double key, int32_t item) {
        return keys[a] < key || (keys[a] == key && items[a] > item);
    };
    while (l < r) {
        int i = l, j = r;
        const size_t m = size_t((l + r) / 2);
        const long double pivot = keys[m];
        const int32_t pivotItem = items[m];
        do {
            while (before(size_t(i), pivot, pivotItem)) ++i;
            while (after(size_t(j), pivot, pivotItem)) --j;
            if (i <= j) {
                std::swap(keys[size_t(i)], keys[size_t(j)]);
                std::swap(items[size_t(i)], items[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurse into the smaller part so that the depth stays logarithmic.
        if (j - l < r - i) {
            if (l < j) sortDescending(keys, items, l, j);
            l = i;
        } else {
            if (i < r) sortDescending(keys, items, i, r);
            r = j;
        }
    }
}

} // namespace

// ---- Visible objects ----------------------------------------------------------

bool TCartorix::use3D() const { return options_->View3D && header_.Scale >= double(options_->MinScale3D.get()); }

double TCartorix::roofLean() const {
    const double tallest = summary_->TallestRoof(Objects());
    // A height the event raises is known only while drawing.
    return OnHeightObject ? std::max(tallest, 7000.0 / header_.Scale) : tallest;
}

void TCartorix::widenFor3D(float& x0, float& y0, float& x1, float& y1) const {
    if (!use3D()) return;
    // The lean turned by the view angle: how far a roof can reach out of its base.
    float dx = float(roofLean()), dy = 0;
    RotatePoint(dx, dy, 0, 0, float(options_->View3DAngle.get()));
    const double mx = std::fabs(double(dx)) + 5, my = std::fabs(double(dy)) + 5;
    x0 = float(x0 - mx);
    x1 = float(x1 + mx);
    y0 = float(y0 - my);
    y1 = float(y1 + my);
}

void TCartorix::SetClipWindow(float x0, float y0, float x1, float y1) { ClipWindow = {x0, y0, x1, y1}; }

int TCartorix::WindowOutcode(float x, float y) const {
    int code = 0;
    if (x < ClipWindow.X0) code = 1;
    else if (x > ClipWindow.X1) code = 4;
    if (y < ClipWindow.Y0) code += 2;
    else if (y > ClipWindow.Y1) code += 8;
    return code;
}

bool TCartorix::IsObjectInWindow(const TZevMapList& list, int index) const {
    if (index < 0 || size_t(index) >= list.size()) return false;
    const auto& b = list[size_t(index)].Bounds;
    if ((WindowOutcode(b[0].X, b[0].Y) & WindowOutcode(b[2].X, b[2].Y)) == 0) return true;
    return (WindowOutcode(b[1].X, b[1].Y) & WindowOutcode(b[3].X, b[3].Y)) == 0;
}

void TCartorix::DoHeightObject(const TZEVMapObjectMem& obj, float& height) {
    if (OnHeightObject) OnHeightObject(obj, height);
}

namespace {

// The cell of a world coordinate as the grid index numbers its cells: the nearest
// whole number of cells, ties to even, from the grid's centre.
int64_t cellOf(double v, int size, int offset, int count) {
    const double q = std::nearbyint(v / size);
    if (!(std::fabs(q) < 1e12)) return q < 0 ? 0 : count - 1; // not a number lands on a border too
    return std::clamp<int64_t>(int64_t(q) + offset, 0, count - 1);
}

struct TCellRange {
    int64_t C0, R0, C1, R1;
};

// The cells over a world rectangle and the ring of cells around them, as the index's
// own query covers them.
TCellRange cellsOver(const TZevMapIndex& index, float x0, float y0, float x1, float y1) {
    const int cw = index.CellWidth(), ch = index.CellHeight();
    int64_t c0 = cellOf(x0, cw, index.ColumnOffset(), index.Columns()) - 1;
    int64_t c1 = cellOf(x1, cw, index.ColumnOffset(), index.Columns()) + 1;
    int64_t r0 = cellOf(y0, ch, index.RowOffset(), index.Rows()) - 1;
    int64_t r1 = cellOf(y1, ch, index.RowOffset(), index.Rows()) + 1;
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    return {std::max<int64_t>(c0, 0), std::max<int64_t>(r0, 0), std::min<int64_t>(c1, index.Columns() - 1),
            std::min<int64_t>(r1, index.Rows() - 1)};
}

// The candidates of a pass, each once, in ascending index order: every object the
// index lists in the cells over the window, and every note in the cells over the
// widened window. An object that is no note and lies only in cells beyond the
// window's is not in the window, so the pass would drop it anyway. Candidates are
// marked in a bit set and read back in order: the thousands of entries a pass
// collects are never sorted, and a scroll strip does not read the many objects of
// the cells around it.
template <class Take>
void forEachCandidate(const TZevMapIndex& index, const TZevMapList& list, const std::vector<int32_t>& notes,
                      std::vector<uint64_t>& candidateBits, const TCellRange& inner, const TCellRange& widened,
                      Take&& take) {
    const size_t objects = list.size();
    if (objects == 0) return;
    const size_t words = (objects + 63) / 64;
    if (candidateBits.size() < words) candidateBits.resize(words, 0);
    uint64_t* bits = candidateBits.data();
    size_t lo = words, hi = 0;
    auto mark = [&](int32_t i) {
        if (i < 0 || size_t(i) >= objects) return;
        const size_t w = size_t(i) >> 6;
        bits[w] |= uint64_t(1) << (i & 63);
        lo = std::min(lo, w);
        hi = std::max(hi, w);
    };
    for (int64_t c = inner.C0; c <= inner.C1; ++c)
        for (int64_t r = inner.R0; r <= inner.R1; ++r)
            for (int32_t i : index.Cell(int(c), int(r))) mark(i);
    const int cw = index.CellWidth(), ch = index.CellHeight();
    // The notes lie all over the list: each record is asked for well before it is read,
    // or the pass after a load waits for every one of them in turn.
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < notes.size(); ++k) {
        if (k + kAhead < notes.size()) {
            const int32_t ahead = notes[k + kAhead];
            if (ahead >= 0 && size_t(ahead) < objects) __builtin_prefetch(&list[size_t(ahead)].Bounds);
        }
        const int32_t i = notes[k];
        if (i < 0 || size_t(i) >= objects) continue;
        const auto& b = list[size_t(i)].Bounds;
        // The cells the note's box touches, as the index files it.
        const int64_t nc0 = cellOf(std::min(b[0].X, b[2].X), cw, index.ColumnOffset(), index.Columns());
        const int64_t nc1 = cellOf(std::max(b[0].X, b[2].X), cw, index.ColumnOffset(), index.Columns());
        const int64_t nr0 = cellOf(std::min(b[0].Y, b[2].Y), ch, index.RowOffset(), index.Rows());
        const int64_t nr1 = cellOf(std::max(b[0].Y, b[2].Y), ch, index.RowOffset(), index.Rows());
        if (nc1 >= widened.C0 && nc0 <= widened.C1 && nr1 >= widened.R0 && nr0 <= widened.R1) mark(i);
    }
    for (size_t w = lo; w <= hi && w < words; ++w) {
        // Cleared before the takes: a handler that redraws meets an empty set.
        uint64_t word = std::exchange(bits[w], 0);
        while (word != 0) {
            const int bit = std::countr_zero(word);
            word &= word - 1;
            take(int(w * 64 + size_t(bit)));
        }
    }
}

} // namespace

void TCartorix::QueryVisibleObjects(TLayerLists& layers, TLayerLists& extruded, bool unfiltered, float x0, float y0,
                                    float x1, float y1, bool clear) {
    if (querying_) return;
    TFlagScope guard(querying_);
    if (clear) {
        for (auto& l : layers) l.clear();
        for (auto& l : extruded) l.clear();
    }
    SetClipWindow(x0, y0, x1, y1);

    const TZevMapList& list = Objects();
    const double scale = header_.Scale, sf = scaleFactor_;
    const bool threeD = use3D();
    const bool filter = filter_;
    const double lineMin = options_->mpLineWidthMin.get();
    const bool iconsShown = scale >= options_->MinScaleIcon.get();
    const double objectView = options_->ObjectView.get();

    // IsObjectInWindow's test, inline: it runs for every candidate, most of them outside.
    const TClipWindow w = ClipWindow;
    auto outcode = [&w](float x, float y) {
        return (x < w.X0 ? 1 : x > w.X1 ? 4 : 0) + (y < w.Y0 ? 2 : y > w.Y1 ? 8 : 0);
    };
    auto inWindow = [&](const TZEVMapObjectMem& obj) {
        const auto& b = obj.Bounds;
        return (outcode(b[0].X, b[0].Y) & outcode(b[2].X, b[2].Y)) == 0 ||
               (outcode(b[1].X, b[1].Y) & outcode(b[3].X, b[3].Y)) == 0;
    };
    auto take = [&](int index) {
        const TZEVMapObjectMem& obj = list[size_t(index)];
        if (!inWindow(obj) && obj.Kind != cZametka) return;
        if (filter) {
            if (!IsClassVisible(obj.Class)) return;
            if (OnFilteredObject) {
                bool visible = true;
                OnFilteredObject(obj, visible);
                if (!visible) return;
            }
        }
        const int li = LayerListIndex(obj.Layer);
        if (!unfiltered) {
            if (obj.Kind == cLine && obj.Width > 0) {
                if (obj.Width * sf >= lineMin) layers[size_t(li)].push_back(index);
                return;
            }
            if (obj.Kind == cZametka) {
                if (iconsShown) layers[size_t(li)].push_back(index);
                return;
            }
            const double w = std::fabs(double(obj.Bounds[2].X) - obj.Bounds[0].X) * sf;
            const double h = std::fabs(double(obj.Bounds[2].Y) - obj.Bounds[0].Y) * sf;
            if (w <= objectView && h <= objectView) return;
        }
        if (obj.Kind == cPolygon && threeD) {
            float height = obj.Height;
            DoHeightObject(obj, height);
            if (height > 0.000001f) {
                extruded[size_t(li)].push_back(index);
                return;
            }
        }
        layers[size_t(li)].push_back(index);
    };

    if (index_->Enabled()) {
        // A quarter of the view around the window: the cells of objects reaching into it.
        const double qx = width() * 100.0 / scale / 4, qy = height() * 100.0 / scale / 4;
        if (index_->CellWidth() > 0 && index_->CellHeight() > 0)
            forEachCandidate(
                *index_, list, summary_->Notes(list), candidateBits_, cellsOver(*index_, x0, y0, x1, y1),
                cellsOver(*index_, float(x0 - qx), float(y0 - qy), float(x1 + qx), float(y1 + qy)), take);
    } else {
        for (size_t i = 0; i < list.size(); ++i) take(int(i));
    }

    if (threeD)
        for (auto& l : extruded)
            if (l.size() > 1) Sort3DList(l);
}

void TCartorix::Sort3DList(std::vector<int32_t>& list) {
    if (list.size() < 2) return;
    const TZevMapList& objects = Objects();
    const long double ax = DepthLine[0][0], ay = DepthLine[0][1], bx = DepthLine[1][0], by = DepthLine[1][1];
    sortKeys_.assign(list.size(), 0.0L);
    for (size_t k = 0; k < list.size(); ++k) {
        const int32_t i = list[k];
        if (i < 0 || size_t(i) >= objects.size()) continue;
        const TZEVMapObjectMem& obj = objects[size_t(i)];
        if (obj.Kind != cPolygon) continue;
        long double key = 0;
        TMapPoint p;
        for (int v = 0; PointAt(obj, v, p); ++v) key = std::max(key, DistanceToLine(p.X, p.Y, ax, ay, bx, by));
        sortKeys_[k] = key;
    }
    sortDescending(sortKeys_, list, 0, int(list.size()) - 1);
}

// ---- Drawing the layers -----------------------------------------------------------

void TCartorix::DrawPassObject(const TZEVMapObjectMem& obj, plat::Canvas& canvas, int pass) {
    PaintObject(obj, canvas, pass);
}

void TCartorix::MakeBlinkCopy(TZEVMapObjectMem& copy) {
    if (!BlinkPhase) {
        Blinking = false;
        return;
    }
    Blinking = true;
    TZEVMapPen pen = copy.Pen();
    TZEVMapBrush brush = copy.Brush();
    pen.Color = invertRgb(pen.Color);
    brush.Color = invertRgb(brush.Color);
    if (OnBlinkObject) OnBlinkObject(copy, pen, brush);
    copy.SetPen(pen);
    copy.SetBrush(brush);
}

void TCartorix::drawObjectOf(const TZevMapList& list, int index, plat::Canvas& canvas, int pass, bool blinkCopy) {
    const TZEVMapObjectMem& obj = list[size_t(index)];
    if (blinkCopy && std::binary_search(blinkSorted_.begin(), blinkSorted_.end(), index)) {
        TZEVMapObjectMem copy = obj;
        MakeBlinkCopy(copy);
        struct TBlinkReset {
            bool& flag;
            ~TBlinkReset() { flag = false; }
        } reset{Blinking};
        DrawPassObject(copy, canvas, pass);
        return;
    }
    Blinking = false;
    DrawPassObject(obj, canvas, pass);
}

void TCartorix::drawLayers(const TLayerLists& layers, const TLayerLists& extruded, plat::Canvas& canvas,
                           TLayerLoop loop) {
    const TZevMapList& list = Objects();
    const bool blinks = loop != TLayerLoop::Stream && !BlinkSet.empty();
    // The set is public and may have been assigned directly since the last redraw.
    refreshBlinkLookup();
    const bool extrudedShown = header_.Scale >= double(options_->MinScale3D.get());
    // Objects of the lists index the list the query saw; a handler may have shrunk it.
    auto valid = [&](int32_t i) { return i >= 0 && size_t(i) < list.size(); };
    auto pass0 = [&](int32_t i) {
        if (!valid(i)) return;
        if (list[size_t(i)].Kind == cZametka && loop != TLayerLoop::Stream) {
            Blinking = false;
            DrawPassObject(list[size_t(i)], canvas, 0);
            return;
        }
        if (IsObjectInWindow(list, i)) drawObjectOf(list, i, canvas, 0, blinks);
    };
    for (size_t li = 0; li < layers.size(); ++li) {
        for (int32_t i : layers[li]) pass0(i);
        for (int32_t i : layers[li]) {
            if (!valid(i)) continue;
            const TZEVMapObjectMem& obj = list[size_t(i)];
            if ((obj.Flags & kFlagTwoPass) == 0 || obj.Kind == cText) continue;
            if (loop == TLayerLoop::Strip) {
                Blinking = false;
                DrawPassObject(obj, canvas, 1);
            } else if (IsObjectInWindow(list, i)) {
                drawObjectOf(list, i, canvas, 1, blinks && obj.Kind != cZametka);
            }
        }
        if (!extruded[li].empty() && extrudedShown)
            for (int32_t i : extruded[li]) pass0(i);
    }
    Blinking = false;
}

void TCartorix::fillBackground(plat::Canvas& canvas, const plat::TRect& rect) {
    canvas.Brush.Color = backgroundColor_;
    canvas.Brush.Style = plat::bsSolid;
    canvas.Brush.Bitmap = (options_->Texture && !grass_.isNull()) ? grass_ : QImage();
    canvas.FillRect(rect);
}

// ---- Redraws ------------------------------------------------------------------------

void TCartorix::Redraw() {
    if (!drawingEnabled_ || redrawing_ || destroying_) return;
    TFlagScope guard(redrawing_);
    const int w = width(), h = height();
    if (!Dirty && PictureFits(w, h)) return;

    const double scale = header_.Scale;
    const float vx0 = header_.XWind, vy0 = header_.YWind;
    const float vx1 = float(w * 100.0 / scale + vx0), vy1 = float(h * 100.0 / scale + vy0);
    float qx0 = vx0, qy0 = vy0, qx1 = vx1, qy1 = vy1;
    widenFor3D(qx0, qy0, qx1, qy1);

    releaseOverlay();
    SetPictureSize(w, h);
    if (Picture().isNull()) { // a control of no width or height: nothing to draw on
        Dirty = false;
        return;
    }
    plat::Canvas& canvas = BackBufferCanvas();
    QPainter* painter = canvas.ActivePainter();
    if (painter == nullptr) return;
    canvas.RemoveClip();
    fillBackground(canvas, plat::TRect{0, 0, w, h});
    drawObject_->SetCanvas(&canvas);
    if (OnBeforeRisovan) OnBeforeRisovan(*painter);
    QueryVisibleObjects(LayerLists, ExtrudedLists, false, qx0, qy0, qx1, qy1, true);
    SetClipWindow(qx0, qy0, qx1, qy1);
    if (OnPaintBackground) OnPaintBackground(*painter, vx0, vy0, vx1, vy1);
    else DrawScanMap(canvas, zevBack, vx0, vy0, vx1, vy1);
    ZoomFactor = 1.0f;
    drawLayers(LayerLists, ExtrudedLists, canvas, TLayerLoop::Screen);
    DrawScanMap(canvas, zevFront, vx0, vy0, vx1, vy1);
    if (OnAfterRisovan) OnAfterRisovan(*painter);
    Dirty = false;
}

void TCartorix::RedrawRects(const std::vector<plat::TRect>& rects) {
    if (!drawingEnabled_ || redrawing_ || destroying_) return;
    TFlagScope guard(redrawing_);
    const int w = width(), h = height();
    releaseOverlay();
    SetPictureSize(w, h);
    if (Picture().isNull()) {
        Dirty = false;
        return;
    }
    plat::Canvas& canvas = BackBufferCanvas();
    QPainter* painter = canvas.ActivePainter();
    if (painter == nullptr) return;
    const double scale = header_.Scale;
    const float vx0 = header_.XWind, vy0 = header_.YWind;
    const float vx1 = float(w * 100.0 / scale + vx0), vy1 = float(h * 100.0 / scale + vy0);
    struct TClipReset {
        plat::Canvas& canvas;
        ~TClipReset() { canvas.RemoveClip(); }
    } clipReset{canvas};
    for (const plat::TRect& r : rects) {
        if (r.IsEmpty()) continue;
        canvas.SetClipRect(r);
        float x0 = float(r.Left * 100.0 / scale + vx0), y0 = float(r.Top * 100.0 / scale + vy0);
        float x1 = float(r.Right * 100.0 / scale + vx0), y1 = float(r.Bottom * 100.0 / scale + vy0);
        widenFor3D(x0, y0, x1, y1);
        fillBackground(canvas, r);
        if (OnBeforeRisovan) OnBeforeRisovan(*painter);
        QueryVisibleObjects(LayerLists, ExtrudedLists, false, x0, y0, x1, y1, true);
        SetClipWindow(x0, y0, x1, y1);
        drawObject_->SetCanvas(&canvas);
        if (OnPaintBackground) OnPaintBackground(*painter, vx0, vy0, vx1, vy1);
        else DrawScanMap(canvas, zevBack, vx0, vy0, vx1, vy1);
        ZoomFactor = 1.0f;
        drawLayers(LayerLists, ExtrudedLists, canvas, TLayerLoop::Strip);
        DrawScanMap(canvas, zevFront, vx0, vy0, vx1, vy1);
        canvas.RemoveClip();
    }
    if (OnAfterRisovan) OnAfterRisovan(*painter);
    Dirty = false;
}

void TCartorix::RedrawRect(const plat::TRect& rect) { RedrawRects({rect}); }

void TCartorix::RedrawObject(int index) {
    const TZevMapList& list = Objects();
    if (list.empty() || index < 0 || size_t(index) >= list.size()) return;
    SetClipWindow(header_.XWind, header_.YWind, float(width() * 100.0 / header_.Scale + header_.XWind),
                  float(height() * 100.0 / header_.Scale + header_.YWind));
    if (!IsObjectInWindow(list, index)) return;
    const TZEVMapObjectMem& obj = list[size_t(index)];
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const TMapPoint& p : obj.Bounds.Quad()) {
        float x = p.X, y = p.Y;
        WorldToScreen(x, y);
        minX = std::min(minX, double(x));
        maxX = std::max(maxX, double(x));
        minY = std::min(minY, double(y));
        maxY = std::max(maxY, double(y));
    }
    // The pen and the casing reach past the box; a roof leans out by its height.
    double margin = std::max(0.0, obj.Width * scaleFactor_) + 4;
    if (use3D() && obj.Kind == cPolygon) margin += std::max(0.0, double(obj.Height) * scaleFactor_);
    auto px = [&](double v) { return int(std::clamp(std::floor(v), -1.0, double(width()) + 1)); };
    auto py = [&](double v) { return int(std::clamp(std::floor(v), -1.0, double(height()) + 1)); };
    plat::TRect r{px(minX - margin), py(minY - margin), px(maxX + margin) + 1, py(maxY + margin) + 1};
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, width());
    r.Bottom = std::min(r.Bottom, height());
    if (r.IsEmpty()) return;
    RedrawRect(r);
    RepaintRect(r);
}

// ---- Paint ----------------------------------------------------------------------------

void TCartorix::DoBeforePaint(QImage& bitmap) {
    if (OnBeforePaint) OnBeforePaint(bitmap);
}

// The overlay starts as the back buffer itself, shared: only a drawing on it (a
// measure line, a handler, a rubber band) copies the picture, so a paint without
// overlays copies nothing. The share ends before the back buffer is drawn again.
void TCartorix::composeOverlay() {
    BackBufferCanvas().End();
    OverlayBitmap = Picture();
    if (companion_ != nullptr) companion_->DrawUnderMeasure(OverlayBitmap);
    {
        plat::Canvas canvas(&OverlayBitmap);
        DrawMeasure(canvas);
    }
    DoBeforePaint(OverlayBitmap);
    if (companion_ != nullptr) companion_->DrawOnTop(OverlayBitmap);
}

void TCartorix::releaseOverlay() {
    if (!OverlayBitmap.isNull() && OverlayBitmap.constBits() == std::as_const(Picture()).constBits())
        OverlayBitmap = QImage();
}

void TCartorix::Paint(QPainter& painter) {
    if (Picture().isNull() || painting_ || destroying_) return;
    TFlagScope guard(painting_);
    const int oldW = PictureSize().width(), oldH = PictureSize().height();
    const int w = width(), h = height();
    if (Picture().devicePixelRatio() != PixelRatio()) {
        // Moved to a screen of another pixel ratio: the picture is drawn anew at it.
        if (drawingEnabled_) {
            Dirty = true;
            Redraw();
        }
    } else if (oldW != w || oldH != h) {
        // Only what the control gained is drawn; both strips from the old size.
        std::vector<plat::TRect> strips;
        if (oldW < w) strips.push_back({oldW, 0, w, h});
        if (oldH < h) strips.push_back({0, oldH, std::min(oldW, w), h});
        if (!strips.empty() && drawingEnabled_) RedrawRects(strips);
        else if (drawingEnabled_) SetPictureSize(w, h);
    }
    MagnifierRect.Drawn = false;
    if (drawingEnabled_) {
        composeOverlay();
        // The rubber bands go onto the composed image: raster operations need an image.
        {
            plat::Canvas canvas(&OverlayBitmap);
            DrawGuideLines(canvas);
            DrawMagnifierRect(canvas);
            DrawEditorOverlays(canvas);
        }
        painter.drawImage(0, 0, OverlayBitmap);
    } else {
        plat::Canvas canvas(painter);
        DrawGuideLines(canvas);
    }
}

void TCartorix::RepaintRect(const plat::TRect& rect) {
    if (destroying_ || !isVisible() || painting_) return;
    if (RegionSelection.size() > 1) {
        repaint();
        return;
    }
    if (!rect.IsEmpty()) repaint(rect.toQRect());
}

void TCartorix::RepaintRects(const std::vector<plat::TRect>& rects) {
    if (rects.empty()) return;
    plat::TRect r;
    UnionOfRects(rects, r);
    RepaintRect(r);
}

// ---- Options ------------------------------------------------------------------------

void TCartorix::ApplyOptions() {
    drawObject_->SetUseGDIPlus(options_->UseGDIPlus);
    drawObject_->Opacity = options_->AlphaBlending;
    drawObject_->SetSmoothingMode(int32_t(options_->AntiAliasing.get()));

    float cx = 0, cy = 0;
    ViewCentre(cx, cy);
    const long double angle = options_->View3DAngle.get();
    long double x0 = cx - 1.0e9L, y0 = cy - 1.0e9L, x1 = cx - 1.0e9L, y1 = cy + 1.0e9L;
    RotatePointExt(x0, y0, cx, cy, angle);
    RotatePointExt(x1, y1, cx, cy, angle);
    DepthLine = {{{x0, y0}, {x1, y1}}};

    plat::Canvas& canvas = BackBufferCanvas();
    canvas.Font.Name = options_->FontSystem;
    canvas.Font.SetSize(options_->mpNumberDomSizeFont);
    HouseNumberProbe = canvas.TextExtent(QStringLiteral("WWWWWWWWWWWWW"));
    if (cartorixProperty_ != nullptr) cartorixProperty_->ShowObject();

    Dirty = true;
    Redraw();
    Repaint();
}

// ---- Printing -------------------------------------------------------------------------

void TCartorix::RenderToStream(QImage::Format format, QByteArray& stream, float x0, float y0, float x1, float y1,
                               double scale) {
    if (!std::isfinite(scale) || scale <= 0) return;
    const double bw = std::nearbyint(std::fabs(double(x1) - x0) * scale / 100);
    const double bh = std::nearbyint(std::fabs(double(y1) - y0) * scale / 100);
    // QImage refuses more than 2^31 bytes; such a print could not be made anyway.
    if (!(bw >= 1 && bh >= 1 && bw * bh <= 5.0e8)) return;
    QImage bitmap(int(bw), int(bh), format);
    if (bitmap.isNull()) return;
    auto layers = std::make_unique<TLayerLists>();
    for (auto& l : *layers) l.reserve(256);

    // The view and the back-end's canvas come back whatever happens while drawing.
    struct TRestore {
        TCartorix& map;
        double scale, scaleFactor;
        float xw, yw;
        plat::Canvas* canvas;
        ~TRestore() {
            map.header_.Scale = scale;
            map.scaleFactor_ = scaleFactor;
            map.header_.XWind = xw;
            map.header_.YWind = yw;
            map.drawObject_->SetCanvas(canvas);
            map.Blinking = false;
        }
    } restore{*this, header_.Scale, scaleFactor_, header_.XWind, header_.YWind, drawObject_->Canvas()};

    header_.Scale = scale;
    scaleFactor_ = scale * 0.01;
    header_.XWind = x0;
    header_.YWind = y0;
    QueryVisibleObjects(*layers, ExtrudedLists, false, x0, y0, x1, y1, true);
    {
        plat::Canvas canvas(&bitmap);
        fillBackground(canvas, plat::TRect{0, 0, bitmap.width(), bitmap.height()});
        drawObject_->SetCanvas(&canvas);
        QPainter* painter = canvas.ActivePainter();
        if (painter != nullptr && OnPaintBackground) OnPaintBackground(*painter, x0, y0, x1, y1);
        else DrawScanMap(canvas, zevBack, x0, y0, x1, y1);
        ZoomFactor = 1.0f;
        drawLayers(*layers, ExtrudedLists, canvas, TLayerLoop::Stream);
        DrawScanMap(canvas, zevFront, x0, y0, x1, y1);
        drawObject_->SetCanvas(restore.canvas);
        canvas.End();
    }
    QBuffer buffer(&stream);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    bitmap.save(&buffer, "BMP");
}
