// The pieces of the main window's map coupling that need no window: the zoom
// slider's percent axis, the flight plan, the blink colours, the layers that
// follow the scale.
#pragma once

#include "map/object_model.h"

#include <cstdint>
#include <vector>

class TCartorix;
class TOptions;

// True only while a flight runs.
inline bool FlightActive = false;

// The zoom slider's scale axis: scale stops spread over fixed percent positions
// (0 at the bottom = smallest scale), linear in between. Scales and percents
// outside the axis are clamped onto it.
class TScaleAxis {
public:
    static TScaleAxis FromLimits(double MinScale, double MaxScale);

    std::vector<float> Stops;  // ascending
    std::vector<int> Percents; // one per stop, 0 .. 100

    double MinScale() const { return Stops.front(); }
    double MaxScale() const { return Stops.back(); }
    // Percent from the bottom to scale.
    double PercentToScale(int Percent) const;
    // Scale to a position from the top in percent (0 = largest scale).
    int ScaleToPosition(float Scale) const;
};

// One step of a flight: centre the view on (X, Y) at Scale, then pause.
struct TFlightStep {
    int Phase = 0; // 1 zoom out, 2 pan, 3 zoom in
    float X = 0;
    float Y = 0;
    double Scale = 0;
    int SleepMs = 0;
};

// The steps of a flight from the view centre (CX, CY) at scale S0 in a window
// WidthPx pixels wide to (X, Y) at scale S. The zoom-out phase never raises the
// scale and the last step lands exactly on S (within the axis).
std::vector<TFlightStep> PlanFlight(double S0, float CX, float CY, int WidthPx, float X, float Y, double S,
                                    const TScaleAxis& Axis);

// The colours of a blinking object's copy; Selection is the town's selection colour.
void BlinkColours(const TZEVMapObjectMem& MapObject, TZEVMapPen& Pen, TZEVMapBrush& Brush, TColor Selection);

// Shows and hides the map's classes for the scale by the town's thresholds; a
// class is switched only when its visibility differs.
void ApplyLayersByScale(TCartorix& Map, const TOptions& Options, double Scale);
