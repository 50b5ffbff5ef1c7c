// Builders of in-memory map objects shared by the map tests.
#pragma once

#include "map/cartorix.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

inline TZEVMapObjectMem pointObject(uint8_t kind, const std::vector<TMapPoint>& points, float width = 0) {
    TZEVMapObjectMem o;
    o.Kind = kind;
    o.Width = width;
    o.Alpha = 255;
    o.Count = int32_t(points.size());
    if (!points.empty()) {
        o.Payload = MakeShared<TPayload>();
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

// Two object lists alike: every scalar field bitwise (a not-a-number corner too; the
// record has no padding before its references), the corners, the blocks, the payload
// bytes and images, and group members at any depth.
inline void expectSameObjects(const TZevMapList& a, const TZevMapList& b, int depth = 0) {
    ASSERT_EQ(a.size(), b.size()) << "depth " << depth;
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i << " depth " << depth);
        const TZEVMapObjectMem &x = a[i], &y = b[i];
        auto bytes = [](const auto& field) { return reinterpret_cast<const char*>(&field); };
        EXPECT_EQ(0, std::memcmp(&x, &y, size_t(bytes(x.Bounds) - bytes(x))));
        EXPECT_EQ(0, std::memcmp(bytes(x.LocalCentre), bytes(y.LocalCentre),
                                 size_t(bytes(x.Payload) - bytes(x.LocalCentre))));
        const TObjectBounds::TQuad qx = x.Bounds.Quad(), qy = y.Bounds.Quad();
        EXPECT_EQ(0, std::memcmp(qx.data(), qy.data(), sizeof qx));
        ASSERT_EQ(bool(x.Address), bool(y.Address));
        if (x.Address) {
            EXPECT_EQ(x.Address->Bytes(), y.Address->Bytes());
        }
        ASSERT_EQ(x.Extra() != nullptr, y.Extra() != nullptr);
        if (x.Extra()) {
            EXPECT_EQ(*x.Extra(), *y.Extra());
        }
        ASSERT_EQ(bool(x.Payload), bool(y.Payload));
        if (!x.Payload) continue;
        EXPECT_TRUE(x.Payload->Bytes == y.Payload->Bytes);
        EXPECT_EQ(x.Payload->Image(), y.Payload->Image());
        expectSameObjects(x.Payload->Members(), y.Payload->Members(), depth + 1);
    }
}
