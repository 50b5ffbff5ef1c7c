// render-town OUTPUT_FOLDER [OBJECTS] [SEED]
//
// Generates a grid town (streets, blocks, parks and water, buildings with heights
// and addresses, street labels), loads it into a map control and writes three
// pictures of it: the whole town, a district, and a street corner with the 3D
// buildings and house numbers.
#include "map/cartorix.h"
#include "townbuilder/grid_town.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int kWidth = 1600, kHeight = 1000;

bool shoot(TCartorix& map, double scale, float cx, float cy, bool threeD, const QString& path) {
    tZevMapOptions& o = map.Options();
    o.NotifyOwner = false;
    o.View3D = threeD;
    o.mpNumberDom = threeD;
    o.NotifyOwner = true;
    map.DisableDrawing();
    map.SetScale(scale);
    map.EnableDrawing();
    map.SetXWind(float(cx - kWidth * 50.0 / scale));
    map.SetYWind(float(cy - kHeight * 50.0 / scale));
    map.ApplyOptions();
    if (!map.Picture().save(path, "PNG")) {
        std::fprintf(stderr, "render-town: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (Scale %.1f)\n", qPrintable(path), scale);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: render-town OUTPUT_FOLDER [OBJECTS] [SEED]\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "render-town: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    const int objects = args.size() > 2 ? std::max(1, args[2].toInt()) : 20000;
    const uint32_t seed = args.size() > 3 ? args[3].toUInt() : 1;

    townbuilder::GridTownSize size;
    const QByteArray stream = townbuilder::mapStreamBytes(townbuilder::gridTownPlan(objects, seed, &size));
    auto map = std::make_unique<TCartorix>();
    map->resize(kWidth, kHeight);
    map->SetUseIndex(true);
    map->LoadMapStream(stream);
    // The option block of an opened town.
    tZevMapOptions& o = map->Options();
    o.NotifyOwner = false;
    o.ObjectView = 5;
    o.View3DAngle = 80;
    o.MinScale3D = 299.0f;
    o.MinScaleAddress = 299.0;
    o.UseGDIPlus = true;
    o.AntiAliasing = zevSmoothingModeAntiAlias;
    o.NotifyOwner = true;
    map->SetBackgroundColor(plat::RGB(214, 210, 200));

    const double whole = 100.0 * std::min(kWidth / size.Width, kHeight / size.Height) * 0.95;
    bool ok = shoot(*map, whole, 0, 0, false, out.filePath(QStringLiteral("town.png")));
    ok = shoot(*map, 100, 0, 0, false, out.filePath(QStringLiteral("district.png"))) && ok;
    ok = shoot(*map, 500, 60, 60, true, out.filePath(QStringLiteral("street.png"))) && ok;
    return ok ? 0 : 1;
}
