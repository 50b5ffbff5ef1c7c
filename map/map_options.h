// The display and behaviour options of a map (tZevMapOptions).
//
// An option marked "notifies" is a TNotifying member: assigning it stores the
// value (after its clamp) and then calls OnChange while NotifyOwner is on, whether
// or not the value changed. TStored members store (after their filter) and never
// notify; plain fields have no writer of their own. Reading converts to the value.
#pragma once

#include "platform/color.h"

#include <QString>

#include <cstdint>
#include <functional>

using plat::TColor;

// DrawMeasure gives zevMeasureHint a marker at each vertex; for other values it draws one label
// along the last segment.
enum tMeasureType : uint8_t { zevMeasureLastSegment = 0, zevMeasureAllSegments = 1, zevMeasureHint = 2 };
enum zevSmothing : uint8_t {
    zevSmoothingModeDefault = 0,
    zevSmoothingModeHighSpeed = 1,
    zevSmoothingModeHighQuality = 2,
    zevSmoothingModeNone = 3,
    zevSmoothingModeAntiAlias = 4,
};
// Chooses what drops a measurement: a right press in TMeasureTool::MouseDown or a double click in
// TCartorix::DblClick.
enum tZevCancelAction : uint8_t { zevRightButton = 0, zevDblClick = 1 };

// Option keeps a pointer to its owner, while the owner holds Options as members, so the name has
// to be known before either is complete.
class tZevMapOptions;

namespace zevopt {

// A filter decides what is stored: it may change the value or refuse it.
template <typename T> using Filter = bool (*)(T& slot, T value);

// The default filter: it stores the value as given and never refuses.
template <typename T> bool plain(T& slot, T value) {
    slot = value;
    return true;
}

// Raises anything lower to 6, so 4 is stored as 6.
bool atLeastSix(int32_t& slot, int32_t value);
// Brings an angle into one turn but keeps its sign: 370 is stored as 10 and -400 as -40, so
// readers can meet negative angles.
bool remainder360(int32_t& slot, int32_t value);
// Stores 50 for anything below 0 or from 100 up. A step therefore stays under 100 percent, and
// zooming out by it leaves a scale above zero.
bool stepLinza(double& slot, double value);
// Refuses a negative value and leaves the slot as it was, so the earlier setting survives.
bool nonNegative(int32_t& slot, int32_t value);

// A value that behaves like a plain T when read and runs its filter when assigned. Whether it
// notifies is fixed in the type, so a stored option carries no test for it at run time.
template <typename T, bool Notifies, Filter<T> Apply = plain<T>> class Option {
public:
    // The initial value bypasses the filter and does not notify, so a default must already satisfy
    // the option's own rule.
    Option(tZevMapOptions* owner, T initial) : owner_(owner), value_(initial) {}
    // Copying is barred because a copy would carry the pointer to the other owner. To take over a
    // value from another option, assign its get().
    Option(const Option&) = delete;
    Option& operator=(const Option&) = delete;

    Option& operator=(T value);
    operator T() const { return value_; }
    const T& get() const { return value_; }

private:
    tZevMapOptions* owner_;
    T value_;
};

} // namespace zevopt

template <typename T, zevopt::Filter<T> F = zevopt::plain<T>> using TNotifying = zevopt::Option<T, true, F>;
template <typename T, zevopt::Filter<T> F = zevopt::plain<T>> using TStored = zevopt::Option<T, false, F>;

class tZevMapOptions {
public:
    tZevMapOptions() = default;
    // Turned off before the members are destroyed, so an assignment made while they go away cannot
    // reach the handler.
    ~tZevMapOptions() { NotifyOwner = false; }
    tZevMapOptions(const tZevMapOptions&) = delete;
    tZevMapOptions& operator=(const tZevMapOptions&) = delete;

    bool NotifyOwner = true;
    std::function<void()> OnChange;

    // Calls OnChange when NotifyOwner is on and a handler is assigned.
    void Changed() {
        if (NotifyOwner && OnChange) OnChange();
    }

    TNotifying<bool> mpEdit{this, true};
    TNotifying<bool> mpGrid{this, false};
    TStored<bool> mpDelete{this, false};
    TNotifying<bool> mpGuideLines{this, true};
    TStored<bool> mpHint{this, false};
    TNotifying<bool> mpNumberDom{this, false};
    TNotifying<int32_t, zevopt::atLeastSix> mpNumberDomSizeFont{this, 8};
    TNotifying<bool> mpNumberDomFill{this, true};
    TNotifying<bool> mpNumberDomBold{this, false};
    TNotifying<bool> mpNumberDomBorder{this, true};
    TNotifying<TColor> mpNumberDomBorderColor{this, 0xFFFFFF};
    // When on, the magnifier doubles or halves the scale and StepLinza is not used.
    TStored<bool> mpLinzaDouble{this, false};
    TNotifying<bool> mpAllMapAfterLoad{this, false};
    TStored<bool> mpNoScroll{this, false};
    TStored<bool> mpLocked{this, false};
    TNotifying<float> mpLineWidthMin{this, 0.0001f};
    TNotifying<bool> View3D{this, false};
    TNotifying<int32_t, zevopt::remainder360> View3DAngle{this, 0};
    TNotifying<float> MinScale3D{this, 299.0f};
    TNotifying<double> MinScaleAddress{this, 299.0};
    TNotifying<double> MinScaleIcon{this, 1.0};
    TNotifying<int32_t> MeasureFontSize{this, 12};
    TStored<bool> RefreshLink{this, false};
    TNotifying<bool> Texture{this, false};
    TNotifying<QString> FontSystem{this, QStringLiteral("Arial Cyr")};
    TNotifying<QString> FontSystem1{this, QStringLiteral("Times New Roman Cyr")};
    TNotifying<int32_t> ObjectView{this, 3};
    TNotifying<int32_t> SizeRect{this, 4};
    // Percent of the current scale: at scale 100 a step of 50 zooms in to 150 or out to 50.
    TStored<double, zevopt::stepLinza> StepLinza{this, 50.0};
    int32_t WidthRectLinza = 3;
    TStored<int32_t> StepScroll{this, 50};
    TStored<int32_t> DelayScroll{this, 50};
    int32_t ZoneScroll = 30;
    TStored<bool> MoveCell{this, false};
    bool BorderSelectedObject = true;
    TStored<int32_t> UndoLevels{this, 20};
    TNotifying<bool> ShowMeasure{this, true};
    TNotifying<tMeasureType> MeasureType{this, zevMeasureLastSegment};
    TNotifying<TColor> MeasureColor{this, plat::RGB(20, 200, 20)};
    TNotifying<TColor> MeasureHintColor{this, plat::clWhite};
    TNotifying<bool> ShowPointsObject{this, false};
    TNotifying<bool> UseGDIPlus{this, false};
    TNotifying<uint8_t> AlphaBlending{this, 255};
    TNotifying<zevSmothing> AntiAliasing{this, zevSmoothingModeDefault};
    // When on, TDragMapTool::MouseMove ignores moves that would put the view's centre outside
    // MapExtents.
    bool LockScrollOutMap = false;
    bool SystemPopUpMenu = true;
    tZevCancelAction CancelAction = zevRightButton;
    TStored<int32_t, zevopt::nonNegative> ZoneFindLine{this, 3};
    bool ShowRegion = true;
    // The four borders are in pixels of the control. InInnerArea uses them to keep mouse input
    // near the edges away from the tools.
    int32_t BorderLeft = 0;
    int32_t BorderRight = 0;
    int32_t BorderTop = 0;
    int32_t BorderBottom = 0;
};

// Defined after tZevMapOptions because the call to Changed needs the complete class.
template <typename T, bool Notifies, zevopt::Filter<T> Apply>
zevopt::Option<T, Notifies, Apply>& zevopt::Option<T, Notifies, Apply>::operator=(T value) {
    // The filter writes the slot itself, so a refusal shows as an unchanged slot and the result is
    // not needed here.
    Apply(value_, value);
    if constexpr (Notifies) owner_->Changed();
    return *this;
}
