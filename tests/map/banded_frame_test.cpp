// Whole frames with the wide lines stroked in bands on several threads equal the
// frames of one thread, to the bit: the demo town and a dense grid town, in the
// GDI, the GDI+ and the 3D drawing, at the start scale and at street scale with
// the house numbers and street names.
#include "map/cartorix.h"
#include "platform/banded_stroke.h"
#include "townbuilder/demo_town.h"
#include "townbuilder/grid_town.h"
#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr QSize kWindow{650, 460};

struct Mode {
    const char* Name;
    bool GdiPlus, View3D;
};

struct Town {
    const char* Name;
    QByteArray Stream;
    double StartScale; // the whole town in the window
    bool Demo;
};

// A frame as the program draws it after a view change, banded or on one thread.
QImage frame(TCartorix& map, bool banded) {
    plat::SetBandedStrokes(banded);
    map.Dirty = true;
    map.Redraw();
    plat::SetBandedStrokes(true);
    return map.Picture().copy();
}

std::unique_ptr<TCartorix> townMap(const Town& town, const Mode& mode) {
    auto map = std::make_unique<TCartorix>();
    map->resize(kWindow);
    map->SetUseIndex(true);
    map->LoadMapStream(town.Stream);
    tZevMapOptions& o = map->Options();
    o.NotifyOwner = false;
    o.UseGDIPlus = mode.GdiPlus;
    o.View3D = mode.View3D;
    o.View3DAngle = 80;
    o.MinScale3D = 80;
    o.mpNumberDom = true;
    o.MinScaleAddress = 120;
    o.AntiAliasing = zevSmoothingModeHighQuality;
    o.NotifyOwner = true;
    map->SetBackgroundColor(12779213);
    return map;
}

void viewAt(TCartorix& map, double scale) {
    const TMapExtents& e = map.MapExtents;
    const double cx = (double(e.MinX) + e.MaxX) / 2, cy = (double(e.MinY) + e.MaxY) / 2;
    map.SetScale(scale);
    map.SetXWind(float(cx - kWindow.width() * 50.0 / scale));
    map.SetYWind(float(cy - kWindow.height() * 50.0 / scale));
    map.ApplyOptions();
}

} // namespace

TEST(BandedFrames, EqualFramesDrawnOnOneThread) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing is banded";
    townbuilder::DemoTownOptions demo;
    demo.Objects = 6000;
    demo.Cards = townbuilder::kDemoMinCards;
    const townbuilder::MapStreamPlan demoPlan = townbuilder::BuildDemoTown(demo).Map;
    const Town towns[] = {
        {"demo town", townbuilder::mapStreamBytes(demoPlan), demoPlan.Scale * kWindow.width() / 1300.0, true},
        {"dense grid town", townbuilder::mapStreamBytes(townbuilder::gridTownPlan(20000, 11, nullptr)), 20, false},
    };
    const Mode modes[] = {{"GDI", false, false}, {"GDI+", true, false}, {"3D", true, true}};
    for (const Town& town : towns)
        for (const Mode& mode : modes) {
            auto map = townMap(town, mode);
            for (const double scale : {town.StartScale, 400.0}) {
                viewAt(*map, scale);
                const long banded = plat::BandedStrokeCount();
                const QImage parallel = frame(*map, true);
                const bool anyBanded = plat::BandedStrokeCount() > banded;
                const QImage serial = frame(*map, false);
                EXPECT_TRUE(parallel == serial) << town.Name << ", " << mode.Name << ", scale " << scale;
                // The smoothed GDI+ drawing strokes the demo town's long streets in bands (the
                // grid town's streets are single segments, drawn whole).
                if (mode.GdiPlus && scale == town.StartScale && town.Demo) {
                    EXPECT_TRUE(anyBanded) << town.Name << ", " << mode.Name;
                }
            }
        }
}
