/*
 * Turns a pair of scale limits into a piecewise linear axis and plans flights along it. FromLimits
 * must fill an axis before either conversion runs, as both read its first and last stop. Percents
 * count up from the smallest scale while slider positions count down from the largest, so a
 * position is 100 minus a percent, and PlanFlight converts back the same way. A flight is returned
 * as data for the caller to play. The last two functions stand apart and work from their arguments
 * alone.
 */
#include "features/mapcoupling/map_coupling.h"

#include "map/cartorix.h"
#include "platform/rtl.h"
#include "towndata/globals.h"
#include "towndata/model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// ---- Scale axis -----------------------------------------------------------------------

TScaleAxis TScaleAxis::FromLimits(double MinScale, double MaxScale) {
    TScaleAxis axis;
    const float lo = float(std::min(MinScale, MaxScale)), hi = float(std::max(MinScale, MaxScale));
    axis.Stops = {lo};
    const std::initializer_list<float> above1{3, 6, 26, 102, 770, 1600, 5000};
    const std::initializer_list<float> below1{0.4f, 1, 5, 10, 25, 40, 70};
    for (float c : lo >= 1 ? above1 : below1)
        if (c >= lo && c <= hi) axis.Stops.push_back(c);
    // The upper limit replaces the last stop instead of being added: limits 2 and 500 collect 2,
    // 3, 6, 26, 102 and end as 2, 3, 6, 26, 500 with the five-stop table. With no candidate inside
    // the limits a single stop is left, and the default case restores both ends.
    axis.Stops.back() = hi;
    switch (axis.Stops.size()) {
    case 2:
        axis.Percents = {0, 100};
        break;
    case 3:
        axis.Percents = {0, 36, 100};
        break;
    case 4:
        axis.Percents = {0, 36, 75, 100};
        break;
    case 5:
        axis.Percents = {0, 36, 65, 75, 100};
        break;
    case 6:
        axis.Percents = {0, 36, 65, 75, 95, 100};
        break;
    case 7:
        axis.Percents = {0, 6, 36, 65, 75, 95, 100};
        break;
    default:
        // No percent table for one stop or eight: the axis runs straight from min to max.
        axis.Stops = {lo, hi};
        axis.Percents = {0, 100};
        break;
    }
    return axis;
}

// On the stops 2, 3, 6, 26, 500 percent 70 lies halfway between 65 and 75 and gives 6 + 20 * 5 /
// 10 = 16.
double TScaleAxis::PercentToScale(int Percent) const {
    const int p = std::clamp(Percent, 0, 100);
    for (size_t i = 0; i + 1 < Stops.size(); ++i) {
        if (p < Percents[i] || p > Percents[i + 1] || Percents[i + 1] == Percents[i]) continue;
        return float(Stops[i] +
                     double(Stops[i + 1] - Stops[i]) * (p - Percents[i]) / (Percents[i + 1] - Percents[i]));
    }
    return Stops.back();
}

int TScaleAxis::ScaleToPosition(float Scale) const {
    // NaN and infinite scales count as the smallest scale, which is position 100.
    const float s = std::isfinite(Scale) ? std::clamp(Scale, Stops.front(), Stops.back()) : Stops.front();
    for (size_t i = 0; i + 1 < Stops.size(); ++i) {
        // Two equal stops would divide by zero here. They arise when the lower limit is itself a
        // candidate, such as 3.
        if (s < Stops[i] || s > Stops[i + 1] || Stops[i + 1] == Stops[i]) continue;
        return int(plat::Round(100 - ((double(s) - Stops[i]) * (Percents[i + 1] - Percents[i]) /
                                          (double(Stops[i + 1]) - Stops[i]) +
                                      Percents[i])));
    }
    return 100 - Percents.front();
}

// ---- Flight plan ------------------------------------------------------------------------

std::vector<TFlightStep> PlanFlight(double S0, float CX, float CY, int WidthPx, float X, float Y, double S,
                                    const TScaleAxis& Axis) {
    std::vector<TFlightStep> steps;
    const double d = std::hypot(double(X) - CX, double(Y) - CY);
    // The scale to zoom out to shrinks with the distance: 800 pixels and a distance of 1000 give
    // 80. Within a distance of 10 the start scale stays.
    double m = S0;
    if (d > 10 && d < 10000)
        m = std::max(WidthPx, 1) * 100.0 / d;
    else if (d >= 10000)
        m = Axis.MinScale();
    // Over a short distance the formula can exceed the start scale; without this cap the first
    // phase would zoom in.
    m = std::min(m, S0);
    const double target = std::clamp(S, Axis.MinScale(), Axis.MaxScale());

    // A distance of 1000 gives 9, then 9 + 6 / 9 rounds to 10 pan steps.
    int64_t n = plat::Round(d / 120 + 1);
    if (d > 10) n = plat::Round(double(n) + 6.0 / double(n));
    n = std::clamp<int64_t>(n, 1, 30);

    const int p0 = Axis.ScaleToPosition(float(S0));
    const int p1 = Axis.ScaleToPosition(float(m));
    auto stepsFor = [](int a, int b) {
        // At least two steps come out even for equal positions, so the divisions by the count and
        // steps.back() below hold. A difference of 50 gives 7.
        const int64_t k = plat::Round(std::abs(a - b) / 10.0 + 2);
        return plat::Round(double(k) + 3.0 / double(k));
    };

    // Zoom out about the start: equal slider distances, never above the start scale
    // (the rounded slider position can lie a little above it).
    double current = S0;
    const int64_t k1 = stepsFor(p0, p1);
    for (int64_t i = 1; i <= k1; ++i) {
        const int pos = int(plat::Round(double(i) * (p1 - p0) / double(k1) + p0));
        current = std::min(current, Axis.PercentToScale(100 - pos));
        steps.push_back({1, CX, CY, current, 1});
    }
    steps.back().SleepMs += 1;

    for (int64_t j = 1; j <= n; ++j)
        steps.push_back({2, float(CX + double(j) * (double(X) - CX) / double(n)),
                         float(CY + double(j) * (double(Y) - CY) / double(n)), current, 1});
    steps.back().SleepMs += 20;

    const int p2 = Axis.ScaleToPosition(float(target));
    const int64_t k2 = stepsFor(p2, p1);
    // Counting down starts at the zoomed-out position p1 and ends at p2. The last step takes the
    // target itself, since a whole-number position would round it.
    for (int64_t i = k2; i >= 0; --i) {
        const int pos = int(plat::Round(double(i) * (p1 - p2) / double(k2) + p2));
        steps.push_back({3, X, Y, i == 0 ? target : Axis.PercentToScale(100 - pos), 1});
    }
    return steps;
}

// ---- Blink colours -------------------------------------------------------------------------

void BlinkColours(const TZEVMapObjectMem& MapObject, TZEVMapPen& Pen, TZEVMapBrush& Brush, TColor Selection) {
    // The line kinds are tested first, so they show the selection colour on the pen whatever their
    // brush colour is.
    if (MapObject.Kind == cLine || MapObject.Kind == cBezier || MapObject.Kind == cBezierFill) {
        Pen.Color = Selection;
        Brush.Color = 8421504;
    } else if (MapObject.BrushColor == 16776960 || MapObject.BrushColor == 213) {
        Pen.Color = 16711680;
        Brush.Color = 16711680;
    } else {
        Brush.Color = Selection;
        Pen.Color = 157;
    }
}

// ---- Layers by scale ------------------------------------------------------------------------

void ApplyLayersByScale(TCartorix& Map, const TOptions& Options, double Scale) {
    auto set = [&Map](std::initializer_list<int> codes, bool visible) {
        for (int code : codes)
            if (Map.IsClassVisible(code) != visible) Map.SetClassVisible(code, visible);
    };
    if (Scale < Options.ScaleMA) set({0}, false);
    if (Scale < Options.ScaleFNT) set({30}, true);
    // At exactly ScaleSCND neither branch runs and these classes keep their visibility. This comes
    // after the ScaleMA test, so above ScaleSCND class 0 ends up visible.
    if (Scale < Options.ScaleSCND) {
        set({99, 98, 97}, false);
        set({105, 106, 32, 33}, true);
        set({10, 11, 12, 13, 15, 16, 29, 101, 107, 2, 3}, false);
    } else if (Scale > Options.ScaleSCND) {
        set({99, 98, 97}, true);
        set({31, 32, 33, 105, 106}, false);
        set({10, 11, 12, 13, 15, 16, 29, 3, 2, 1, 101, 107, 0}, true);
    }
}
