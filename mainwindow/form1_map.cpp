// TForm1: showing objects on the town map (fly or jump), the blink, the zoom
// buttons, keys and wheel, the layers that follow the scale and the map's events.
#include "mainwindow/form1.h"

#include "features/adverts/adverts.h"
#include "features/mapclicks/map_clicks.h"
#include "features/mapcoupling/map_coupling.h"
#include "features/mapcoupling/measure_result_window.h"
#include "features/mapcoupling/minimap_window.h"
#include "features/mapcoupling/zoom_slider.h"
#include "features/mapclicks/map_clicks_feature.h"
#include "mainwindow/format_distance.h"
#include "map/cartorix.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/house_number_font.h"
#include "towndata/world.h"
#include "mainwindow/splash.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The town whose map sent an event; the current town when no town owns it.
TTown* townOfMap(const QObject* map) {
    // Falls back to the current town for a null sender and for a map that no town in the list
    // holds, and gives null when there is no current town either, so callers check the result.
    if (World != nullptr && map != nullptr)
        for (const auto& town : World->Towns)
            if (town && town->Map == map) return town.get();
    return CurrentTown();
}

TCartorix* currentMap() {
    TTown* town = CurrentTown();
    return town != nullptr ? town->Map : nullptr;
}

// Positions inside the map's object list, in the given order.
std::vector<int32_t> validIndices(const std::vector<int32_t>& indices, const TCartorix& map) {
    std::vector<int32_t> out;
    // The count is signed and 64 bits wide, so comparing it with a signed index is exact. With 5
    // objects, the indices -1, 4, 5, 4 come out as 4, 4: duplicates stay.
    const auto count = int64_t(map.Objects().size());
    for (int32_t i : indices)
        if (i >= 0 && i < count) out.push_back(i);
    return out;
}

TScaleAxis axisOf(const TOptions& options) {
    return TScaleAxis::FromLimits(options.MinScale, options.MaxScale);
}

// Times are counted in days, so a second is one part in 86400.
constexpr double kOneSecond = 1.0 / 86400;

// Pixels kept free along each edge when objects are fitted into the view.
constexpr int kFitMargin = 40;

} // namespace

// ---- Showing objects --------------------------------------------------------------------

QRect TForm1::FreeMapPart(const TCartorix& map) const {
    const QRect whole = map.rect();
    // A panel that lies inside the map widget itself is not subtracted, nor is one that is hidden.
    if (sToolPanel == nullptr || !sToolPanel->isVisible() || map.isAncestorOf(sToolPanel)) return whole;
    // The panel and the map may have different parents, so the position goes through screen
    // coordinates before the two rectangles are compared.
    const QRect panel = QRect(map.mapFromGlobal(sToolPanel->mapToGlobal(QPoint(0, 0))), sToolPanel->size())
                            .intersected(whole);
    if (panel.isEmpty()) return whole;
    const QRect left(whole.left(), whole.top(), panel.left() - whole.left(), whole.height());
    // QRect's right() is the last column inside the rectangle, hence the + 1 here and none in the
    // width. With a map 1000 wide and a panel over columns 0 to 299, this part starts at 300 and
    // is 999 - 299 = 700 wide.
    const QRect right(panel.right() + 1, whole.top(), whole.right() - panel.right(), whole.height());
    const QRect wider = left.width() >= right.width() ? left : right;
    // A sliver beside a panel that covers most of the map is no place to look at.
    return wider.width() >= whole.width() / 3 ? wider : whole;
}

// Moves the current town's map, so the indices must be positions in that map's list. MapMove picks
// the way: 0 flies there, 1 jumps, and with another value the view stays put while the house
// number font is still refreshed.
void TForm1::ViewMapObj(const std::vector<int32_t>& Indices, TCartorix* Map) {
    TTown* town = CurrentTown();
    if (town == nullptr || town->Map == nullptr || !town->Options) return;
    TCartorix* map = town->Map;
    // Positions come from database rows too: one outside the list shows nothing.
    const std::vector<int32_t> indices = validIndices(Indices, *map);
    if (indices.empty()) return;
    HideMapBalloon(*town);
    const TOptions& options = *town->Options;
    // The target lands in the middle of what the search panel leaves free: from there the
    // view's centre lies this many pixels to the right.
    const QRect free = FreeMapPart(*map);
    // With a map 1000 wide and columns 300 to 999 free, the free middle is 650 and the shift is
    // 500 - 650 = -150, so the view's centre goes 150 pixels left of the target.
    const double shift = map->width() / 2.0 - (free.left() + free.width() / 2.0);

    if (options.MapMove == 0) {
        map->ClearBlinkObjects();
        // The hidden map is made on the first flight and kept in the town for later ones; its size
        // is set again for each flight below.
        if (town->FlyMap == nullptr) {
            auto* fly = new TCartorix(map); // owned by the map, never shown
            fly->hide();
            fly->DisableDrawing();
            fly->ClearBlinkObjects();
            fly->resize(map->width(), map->height());
            town->FlyMap = fly;
        }
        QPointer<TCartorix> fly(town->FlyMap);
        const int objectView = map->Options().ObjectView;
        const zevSmothing smoothing = map->Options().AntiAliasing;
        // The options, the flag and the link come back also when the flight fails.
        struct Restore {
            TCartorix* map;
            QPointer<TCartorix> fly;
            int objectView;
            zevSmothing smoothing;
            // Runs at the end of this block, before the font is updated below, and also when an
            // exception leaves the block.
            ~Restore() {
                map->Options().ObjectView = objectView;
                map->Options().AntiAliasing = smoothing;
                FlightActive = false;
                if (fly) fly->SetMainCartorix(nullptr);
            }
        };
        // While this is set, Cartorix1ChangeScale neither forces the scale into its limits nor
        // updates the font, so the flight's steps are not altered on the way.
        FlightActive = true;
        Restore restore{map, fly, objectView, smoothing};
        // Several objects (a route's stops) are fitted inside a margin, so that
        // the markers over the outermost ones stay whole on the screen.
        const int margin = indices.size() > 1 ? kFitMargin : 0;
        // Only the width is reduced for the panel, which takes a side of the map. With 700 free
        // columns, a height of 600 and several objects, the hidden map becomes 620 by 520. The
        // lower bound of 1 keeps a tiny window from giving a zero or negative size.
        fly->resize(std::max(free.width() - 2 * margin, 1), std::max(map->height() - 2 * margin, 1));
        fly->SetMainCartorix(map);
        // The hidden map works out the centre and scale at which the objects fit; -1 asks for
        // fitting instead of a given scale.
        fly->ZoomToObjects(indices, -1);
        // These cheaper drawing settings hold for the flight only; Restore puts back the values
        // saved above.
        map->Options().ObjectView = 100;
        map->Options().AntiAliasing = zevSmoothingModeNone;
        float x = 0, y = 0;
        fly->ViewCentre(x, y);
        // Turns the pixel shift into map units with the hidden map's own ratio, since that map is
        // narrower than the visible one. If it shows 1240 units across 620 pixels, a shift of -150
        // pixels adds -300 to x.
        if (fly->width() > 0) x += static_cast<float>(shift * fly->ViewWidth() / fly->width());
        FlyTo(map, axisOf(options), x, y, float(fly->Scale()));
    } else if (options.MapMove == 1) {
        map->ClearBlinkObjects();
        // Without a usable divisor or header scale the objects are fitted instead.
        double scale = -1;
        // A header scale of 10000 with KMap 4 gives 2500. A quotient that rounds to 0 leaves -1,
        // which means fitting.
        if (options.KMap > 0) {
            const double s = double(plat::Round(double(map->GetMashtab()) / options.KMap));
            if (s > 0) scale = s;
        }
        map->ZoomToObjects(indices, scale);
        // Must follow the zoom, because the units per pixel depend on the new scale. Here the
        // view's left edge is moved, which moves its centre by the same amount.
        if (shift != 0 && map->width() > 0)
            map->SetXWind(map->XWind() + static_cast<float>(shift * map->ViewWidth() / map->width()));
    }
    TCartorix* fontMap = Map != nullptr ? Map : map;
    UpdateHouseNumberFont(fontMap, fontMap->Scale(), options);
}

void TForm1::sSpeedButton29Click() {
    StreetSearch.sSpeedButton29Click();
}

// Returns only after the last step, so the caller waits for the sum of all the steps' pauses.
void TForm1::FlyTo(TCartorix* Map, const TScaleAxis& Slider, float TargetX, float TargetY,
                   float TargetScale) {
    if (Map == nullptr) return;
    float cx = 0, cy = 0;
    // The plan starts from the view as it is now, so a flight begins without a jump.
    Map->ViewCentre(cx, cy);
    const std::vector<TFlightStep> steps =
        PlanFlight(Map->Scale(), cx, cy, Map->width(), TargetX, TargetY, TargetScale, Slider);
    // The flight holds the GUI thread: nothing else runs between its steps.
    for (const TFlightStep& step : steps) {
        Map->ZoomAtPoint(step.X, step.Y, step.Scale);
        // When FlightSleep is set it replaces the real pause, and the same steps run at whatever
        // pace it chooses.
        if (FlightSleep != nullptr)
            FlightSleep(step.SleepMs);
        else
            QThread::msleep(unsigned(step.SleepMs));
    }
}

void TForm1::StartBlink(const std::vector<int32_t>& Indices, TCartorix* Map) {
    // A null map means the current town's.
    TCartorix* map = Map != nullptr ? Map : currentMap();
    if (map == nullptr) return;
    // Also undoes the very long interval that Cartorix1BlinkObject leaves behind when the previous
    // blink is over.
    map->SetTimerInterval(300);
    // Cartorix1BlinkObject measures the blink's second from this moment, so it is set before the
    // objects are handed over.
    BlinkStart = plat::Now();
    map->SetBlinkObjects(validIndices(Indices, *map));
}

void TForm1::Cartorix1BlinkObject(TCartorix* Map, const TZEVMapObjectMem& MapObject, TZEVMapPen& Pen,
                                  TZEVMapBrush& Brush) {
    TTown* town = townOfMap(Map);
    // Without a town or its options the colours are chosen as for a CS of 0.
    BlinkColours(MapObject, Pen, Brush, town != nullptr && town->Options ? town->Options->CS : 0);
    // The highlight stays as it is once a second has passed.
    if (Map != nullptr && plat::Now() - BlinkStart > kOneSecond) Map->SetTimerInterval(10000000);
}

// ---- Zoom ---------------------------------------------------------------------------------

void TForm1::ChangeScale1(double Delta) {
    TTown* town = CurrentTown();
    if (town == nullptr || town->Map == nullptr || !town->Options) return;
    TCartorix* map = town->Map;
    struct Notify {
        tZevMapOptions& options;
        bool was;
        // Puts the flag back to its former value on each way out, not simply to true, so a caller
        // that had already switched it off keeps it off.
        ~Notify() { options.NotifyOwner = was; }
    } notify{map->Options(), map->Options().NotifyOwner};
    map->Options().NotifyOwner = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    map->ViewCentre(x0, y0);
    map->SetScale(map->Scale() + Delta);
    UpdateHouseNumberFont(map, map->Scale(), *town->Options);
    map->ViewCentre(x1, y1);
    // SetScale may move the centre, and the difference is taken back here. If the centre's x was
    // 100 and is now 130, the view moves by -30.
    if (x0 != x1) map->SetXWind(map->XWind() + (x0 - x1));
    if (y0 != y1) map->SetYWind(map->YWind() + (y0 - y1));
}

// The step is half the scale as a real number: rounded to a whole number it would
// be 0 at scales of 1 and below, and the keys would stop working there.
void TForm1::sbZoomInClick() {
    TTown* town = CurrentTown();
    if (town == nullptr || town->Map == nullptr || !town->Options) return;
    const double scale = town->Map->Scale();
    const double a = scale / 2;
    const TOptions& o = *town->Options;
    // With a scale of 10 and a maximum of 100 the step leads to 15. From 80 it would lead to 120,
    // so the other branch adds just 20 and lands on the maximum.
    if (o.MinScale < scale + a && scale + a < o.MaxScale) {
        ChangeScale1(a);
        if (sbZoomOut != nullptr) sbZoomOut->setEnabled(true);
    } else {
        ChangeScale1(o.MaxScale - scale);
        // At the limit the button goes off, which also stops the keys handled in Cartorix1KeyDown;
        // sbZoomOutClick turns it on again after a full step.
        if (sbZoomIn != nullptr) sbZoomIn->setEnabled(false);
    }
}

void TForm1::sbZoomOutClick() {
    TTown* town = CurrentTown();
    if (town == nullptr || town->Map == nullptr || !town->Options) return;
    const double scale = town->Map->Scale();
    // Zooming out halves the scale while zooming in adds half, so the two don't cancel: 10 goes to
    // 15 and then back to 7.5.
    const double a = -scale / 2;
    const TOptions& o = *town->Options;
    if (o.MinScale < scale + a && scale + a < o.MaxScale) {
        ChangeScale1(a);
        if (sbZoomIn != nullptr) sbZoomIn->setEnabled(true);
    } else {
        // From 5 with a minimum of 4 the half step would give 2.5, so the scale goes to 4 exactly.
        ChangeScale1(o.MinScale - scale);
        if (sbZoomOut != nullptr) sbZoomOut->setEnabled(false);
    }
}

// Multiplies the scale by Factor, keeping the point under the cursor in place. The result is held
// inside the town's limits when those form a usable range.
void TForm1::ZoomAboutCursorBy(float Factor) {
    TTown* town = CurrentTown();
    if (town == nullptr || town->Map == nullptr || !town->Options) return;
    TCartorix* map = town->Map;
    const double scale = map->Scale();
    const TOptions& o = *town->Options;
    double factor = Factor;
    // std::clamp needs its lower bound not to exceed the upper one. With a scale of 10, a factor
    // of 3 and a maximum of 20, the factor becomes 20 / 10 = 2.
    if (o.MinScale > 0 && o.MaxScale >= o.MinScale)
        factor = std::clamp(scale * factor, o.MinScale, o.MaxScale) / scale;
    // Stops a division by a zero scale, or a zero or negative factor, from reaching the rectangle
    // below.
    if (!std::isfinite(factor) || factor <= 0) return;
    float cx = 0, cy = 0;
    map->ViewCentre(cx, cy); // refreshes the view size
    const double mx = map->MouseWorldX(), my = map->MouseWorldY();
    const double x0 = map->XWind(), y0 = map->YWind(), w = map->ViewWidth(), h = map->ViewHeight();
    // Drawing stays off while the font and the view change, so the user sees one repaint with both
    // in place.
    map->DisableDrawing();
    UpdateHouseNumberFont(map, scale * factor, o);
    // Each edge's distance from the cursor is divided by the factor. With a view from 0 to 100,
    // the cursor at 25 and a factor of 2, the new view runs from 12.5 to 62.5, and the cursor is
    // still a quarter of the way across.
    map->ZoomToRect(float(mx - (mx - x0) / factor), float(my - (my - y0) / factor),
                    float(mx + (x0 + w - mx) / factor), float(my + (y0 + h - my) / factor));
    map->EnableDrawing();
    map->Dirty = true;
    map->Redraw();
    map->Repaint();
}

// Takes the scale to reach rather than a factor and does not limit it; the wheel handler passes
// one of the town's limits.
void TForm1::ZoomAboutCursorTo(double Scale) {
    TTown* town = CurrentTown();
    if (town == nullptr || town->Map == nullptr || !town->Options) return;
    TCartorix* map = town->Map;
    const double factor = Scale / map->Scale();
    if (!std::isfinite(factor) || factor <= 0) return;
    float cx = 0, cy = 0;
    map->ViewCentre(cx, cy);
    const double mx = map->MouseWorldX(), my = map->MouseWorldY();
    const double x0 = map->XWind(), y0 = map->YWind(), w = map->ViewWidth(), h = map->ViewHeight();
    map->DisableDrawing();
    UpdateHouseNumberFont(map, Scale, *town->Options);
    map->ZoomToRect(float(mx - (mx - x0) / factor), float(my - (my - y0) / factor),
                    float(mx + (x0 + w - mx) / factor), float(my + (y0 + h - my) / factor));
    // The rectangle's edges are rounded to float, so the scale they give may be slightly off.
    // Setting it outright lets the wheel handler recognise the limit with its exact comparison.
    map->SetScale(Scale);
    map->EnableDrawing();
    map->Dirty = true;
    map->Redraw();
    map->Repaint();
}

// ---- Map events ------------------------------------------------------------------------------

void TForm1::Cartorix1ChangeScale(QObject* Sender) {
    auto* map = qobject_cast<TCartorix*>(Sender);
    TTown* town = townOfMap(Sender);
    // Flights, the wheel, keys and jumps all move the thumb; placing it fires nothing.
    struct Thumb {
        TCartorix* map;
        TTown* town;
        // Runs on every return below, also while MapReady is false, and after any correction to
        // the limits, so the thumb gets the final scale. The test that the town owns this map
        // matters because townOfMap can answer with the current town instead.
        ~Thumb() {
            if (map != nullptr && town != nullptr && town->Map == map && town->ScaleBar != nullptr)
                town->ScaleBar->SetThumbByScale(float(map->Scale()));
        }
    } thumb{map, town};
    if (!MapReady) return;
    if (map == nullptr || town == nullptr || !town->Options) return;
    const TOptions& o = *town->Options;
    // The limits are enforced here only for this instrument and outside a flight. A maximum of 0
    // or less means there is no upper limit.
    if (map->Instrument() == iLinza && !FlightActive) {
        if (map->Scale() < o.MinScale)
            map->SetScale(o.MinScale);
        else if (map->Scale() > o.MaxScale && o.MaxScale > 0)
            map->SetScale(o.MaxScale);
        map->DisableDrawing();
        UpdateHouseNumberFont(map, map->Scale(), o);
        map->EnableDrawing();
    }
    // The scale is read again, since the block above may have changed it.
    ApplyLayersByScale(*map, o, map->Scale());
}

void TForm1::OnMashtabChangeMy(float Scale) {
    try {
        TTown* town = CurrentTown();
        if (town == nullptr || town->Map == nullptr || !town->Options) return;
        TCartorix* map = town->Map;
        float cx = 0, cy = 0;
        map->ViewCentre(cx, cy);
        map->DisableDrawing();
        // Zooming at the view's own centre keeps the middle of the map in place.
        map->ZoomAtPoint(cx, cy, Scale);
        UpdateHouseNumberFont(map, Scale, *town->Options);
        map->EnableDrawing();
        map->Dirty = true;
        map->Redraw();
        map->Repaint();
    } catch (const std::exception&) {
    }
}

void TForm1::sBMiniMapClick() {
    // Without the button or the minimap window the click does nothing, so SetMinimap may be given
    // null.
    if (sBMiniMap == nullptr || minimap_ == nullptr) return;
    if (!sBMiniMap->isChecked()) {
        minimap_->hide();
        return;
    }
    // Puts the minimap at the window's top right, below the tool panel. For a window at 100, 50
    // that is 1000 wide, a minimap 200 wide and a panel ending at 60, the corner is at 895, 140.
    const QRect main = geometry();
    const int top = main.top() + (ToolPanel != nullptr ? ToolPanel->y() + ToolPanel->height() : 0) + 30;
    minimap_->move(main.left() + main.width() - minimap_->width() - 5, top);
    minimap_->show();
}

void TForm1::SetMinimap(TfMinimap* Window) {
    minimap_ = Window;
}

TfMinimap* TForm1::Minimap() const {
    return minimap_;
}

void TForm1::sB3dClick() {
    if (sB3d == nullptr) return;
    TTown* town = CurrentTown();
    if (town == nullptr || !town->Options) return;
    const bool on = sB3d->isChecked();
    // Kept in the town's options even when the town has no map yet.
    town->Options->Pseudo3D = on;
    if (town->Map != nullptr) {
        town->Map->Options().View3D = on;
        town->Map->Dirty = true;
        town->Map->Redraw();
        town->Map->Repaint();
    }
}

void TForm1::Cartorix1MouseWheel(QObject* Sender, uint32_t Shift, int WheelDelta, QPoint MousePos,
                                 bool& Handled) {
    (void)Shift;
    // Set before the checks, so the wheel counts as handled even when there is nothing to zoom.
    Handled = true;
    TTown* town = townOfMap(Sender);
    if (town == nullptr || town->Map == nullptr || !town->Options) return;
    HideMapBalloon(*town);
    TCartorix* map = town->Map;
    // The event brings a screen position; it is turned into the map's own pixels before the zoom
    // about the cursor runs.
    map->LastMousePos = map->mapFromGlobal(MousePos);
    const double scale = map->Scale();
    // A WheelDelta of 120 changes the scale by a fifth: 10 becomes 12, and -120 makes it 8.
    const double delta = scale * 0.1 * WheelDelta / 60;
    const double wanted = scale + delta;
    const double lo = town->Options->MinScale, hi = town->Options->MaxScale;
    // Turning further at a limit does nothing, so the map is not redrawn for no change.
    if ((scale == lo && wanted < lo) || (scale == hi && wanted > hi)) return;
    // A step that would pass a limit ends exactly on it instead of being dropped.
    if (wanted < lo) {
        if (scale != lo) ZoomAboutCursorTo(lo);
    } else if (wanted > hi) {
        if (scale != hi) ZoomAboutCursorTo(hi);
    } else {
        ZoomAboutCursorBy(float(wanted / scale));
    }
}

void TForm1::Cartorix1KeyDown(QObject* Sender, uint16_t& Key, uint32_t Shift) {
    (void)Shift;
    TTown* town = townOfMap(Sender);
    if (town == nullptr || town->Map == nullptr) return;
    QPointer<TCartorix> map(town->Map);
    if (Key >= 37 && Key <= 40) {
        const int direction = Key - 37; // left, up, right, down
        // A failed scroll is swallowed here, and the pending messages below still run.
        try {
            // Left and right take the horizontal distance, up and down the vertical one.
            if (direction == 0 || direction == 2)
                map->ScrollBy(direction, 20, 0);
            else
                map->ScrollBy(direction, 0, 20);
            map->Redraw();
            map->Repaint();
        } catch (const std::exception&) {
        }
    } else if (Key == 33 || Key == 107 || Key == 187) {
        // isEnabledTo looks at the button without regard to the window being disabled. The button
        // goes off at the limit, so the key then stops as well.
        if (sbZoomIn != nullptr && sbZoomIn->isEnabledTo(this)) sbZoomInClick(); // its own state
    } else if (Key == 34 || Key == 109 || Key == 189) {
        if (sbZoomOut != nullptr && sbZoomOut->isEnabledTo(this)) sbZoomOutClick();
    }
    // Pending messages run once per key; a repeat that arrives meanwhile is not
    // handled inside this one.
    static bool processing = false;
    // The flag is shared by all maps. A nested call has already scrolled or zoomed for its own key
    // by now; it only skips running the messages again.
    if (processing) return;
    processing = true;
    // Pending messages may change towns or maps, so nothing after this line may rely on the town
    // or map found above.
    QCoreApplication::processEvents();
    processing = false;
}

void TForm1::Cartorix1Measure(QObject* Sender, double Dlina, double LastSegment, QString& Text) {
    (void)Sender;
    (void)Text;
    // Without the result window the measured lengths are not shown anywhere from here.
    if (measureResult_ == nullptr) return;
    measureResult_->lSumm->setText(FormatDistance(Dlina));
    measureResult_->lLast->setText(FormatDistance(LastSegment));
}

void TForm1::Cartorix1CursorChange(int& Cursor, bool& Active) {
    // This one cursor number is replaced by 0; other values pass through unchanged.
    if (Cursor == 1020) Cursor = 0;
    Active = true;
}

void TForm1::Cartorix1MouseMove(QObject* Sender, uint32_t Shift, int X, int Y) {
    (void)Sender;
    (void)Shift;
    LastMouseX = X;
    LastMouseY = Y;
}

void TForm1::Cartorix1BeforeScroll(QObject* Sender) {
    (void)Sender;
    Scrolling = true;
}

void TForm1::Cartorix1AfterScroll(QObject* Sender) {
    (void)Sender;
    Scrolling = false;
}

void TForm1::Cartorix1MouseLeave(QObject* Sender) {
    // Ends a scroll still marked as running when the mouse leaves the map, so the flag doesn't
    // stay set if no end arrives.
    if (Scrolling) Cartorix1AfterScroll(Sender);
}

// Each handler is assigned, not added, so binding the same map again replaces the earlier
// handlers.
void TForm1::BindMapEvents(TCartorix* Map) {
    if (Map == nullptr) return;
    // The window outlives its town maps; the map owns these bindings.
    QPointer<TForm1> self(this);
    // The guarded pointer turns null when the window is destroyed, and an event that still arrives
    // then does nothing.
    Map->OnChangeScale = [self](QObject* s) {
        if (self) self->Cartorix1ChangeScale(s);
    };
    // This event names no sender, so the map is captured. The plain pointer holds because the
    // handler is stored in that same map.
    Map->OnBlinkObject = [self, Map](const TZEVMapObjectMem& o, TZEVMapPen& pen, TZEVMapBrush& brush) {
        if (self) self->Cartorix1BlinkObject(Map, o, pen, brush);
    };
    Map->OnMouseWheel = [self](QObject* s, TShiftState shift, int delta, QPoint pos, bool& handled) {
        if (self) self->Cartorix1MouseWheel(s, shift, delta, pos, handled);
    };
    Map->OnKeyDown = [self](QObject* s, uint16_t& key, TShiftState shift) {
        if (self) self->Cartorix1KeyDown(s, key, shift);
    };
    Map->OnMeasure = [self](QObject* s, double all, double last, QString& text) {
        if (self) self->Cartorix1Measure(s, all, last, text);
    };
    Map->OnCursorChange = [self](int& cursor, bool& active) {
        if (self) self->Cartorix1CursorChange(cursor, active);
    };
    Map->OnMouseMove = [self](QObject* s, TShiftState shift, int x, int y) {
        if (self) self->Cartorix1MouseMove(s, shift, x, y);
    };
    Map->OnBeforeScroll = [self](QObject* s) {
        if (self) self->Cartorix1BeforeScroll(s);
    };
    Map->OnAfterScroll = [self](QObject* s) {
        if (self) self->Cartorix1AfterScroll(s);
    };
    Map->OnMouseLeave = [self](QObject* s) {
        if (self) self->Cartorix1MouseLeave(s);
    };
    Map->OnMouseDown = [self](QObject* s, TMouseButton button, TShiftState shift, int x, int y) {
        // MapClicks is used without a check here, so makeFeatures must have run before the map can
        // pass on a click.
        if (self) self->MapClicks->Cartorix1MouseDown(s, button, shift, x, y);
    };
    Map->OnMouseUp = [self](QObject* s, TMouseButton button, TShiftState shift, int x, int y) {
        if (self) self->MapClicks->Cartorix1MouseUp(s, button, shift, x, y);
    };
    Map->OnAfterLoad = [self](QObject* s) {
        if (self && self->Adverts) self->Adverts->Cartorix1AfterLoad(s);
    };
    Map->OnRegion = [self](QObject* s, const std::vector<int32_t>& selected) {
        if (self) self->Cartorix1Region(s, selected);
    };
    Map->OnProgress = [self](QObject* s, int value) {
        if (self) self->Cartorix1Progress(s, value);
    };
}

void TForm1::Cartorix1Progress(QObject* Sender, int Value) {
    GuardedStep(18, [&] {
        // A map not yet listed under a town reports to the current town's splash window.
        TTown* town = townOfMap(Sender);
        // Progress is dropped once the town has no splash window or the window has no bar.
        if (town == nullptr || town->Splash == nullptr || town->Splash->sProgressBar1 == nullptr) return;
        QProgressBar* bar = town->Splash->sProgressBar1;
        bar->setValue(Value);
        // The stream is read without message processing: the bar paints now or not at all.
        bar->repaint();
    });
}
