// Builders of in-memory map objects shared by the map tests.
#pragma once

#include "map/cartorix.h"

#include <QAction>
#include <QMenu>

#include <memory>
#include <vector>

inline TZEVMapObjectMem pointObject(uint8_t kind, const std::vector<TMapPoint>& points, float width = 0) {
    TZEVMapObjectMem o;
    o.Kind = kind;
    o.Width = width;
    o.Alpha = 255;
    o.Count = int32_t(points.size());
    if (!points.empty()) {
        o.Payload = std::make_shared<TPayload>();
        for (const TMapPoint& p : points) {
            const auto* b = reinterpret_cast<const uint8_t*>(&p.X);
            o.Payload->Bytes.insert(o.Payload->Bytes.end(), b, b + 4);
            b = reinterpret_cast<const uint8_t*>(&p.Y);
            o.Payload->Bytes.insert(o.Payload->Bytes.end(), b, b + 4);
        }
    }
    return o;
}

inline std::vector<TMapPoint> pointsOf(const TZEVMapObjectMem& o) {
    std::vector<TMapPoint> out;
    TMapPoint p;
    for (int i = 0; PointAt(o, i, p); ++i) out.push_back(p);
    return out;
}

inline std::unique_ptr<TCartorix> makeMap(int w = 400, int h = 300) {
    auto map = std::make_unique<TCartorix>();
    map->resize(w, h);
    return map;
}

// 400 x 300 pixels at Scale 100 over world 0..400 x 0..300; Mashtab 1000 makes a
// world unit one metre. No edge zones unless a test asks for them.
inline std::unique_ptr<TCartorix> toolMap(TInstrument tool) {
    auto map = makeMap(400, 300);
    map->SetMashtab(1000);
    map->Options().ZoneScroll = 0;
    map->Options().mpGuideLines = false;
    map->SetInstrument(tool);
    map->Redraw();
    return map;
}

// The item of that object name in a menu; nullptr when none.
inline QAction* actionNamed(QMenu* menu, const QString& name) {
    if (menu == nullptr) return nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == name) return a;
    return nullptr;
}
