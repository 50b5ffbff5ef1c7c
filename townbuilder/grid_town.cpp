/*
 * Fills a map plan cell by cell, row by row, until the requested number of objects is reached. The
 * count alone sets the side of the square grid, while block kinds, building shapes and colours
 * come from one random generator, so the order of the draws shapes the result. Street names go
 * into the plan first, because labels fetch them by position and addresses carry a street code.
 * Every object passes through one local function that hands out the IDs and holds the limit.
 */
#include "townbuilder/grid_town.h"

#include <cmath>
#include <random>

namespace townbuilder {

namespace {

// The 20 units between block and pitch leave 10 free on each side: a cell starting at -60 has its
// ground from -50 to 50.
constexpr float kPitch = 120;
constexpr float kBlock = 100;

// Red goes in the lowest byte, so rgb(170, 210, 150) gives 0x96D2AA. Values are masked, not
// clamped: 256 would become 0.
int32_t rgb(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// The corners run round from (x0, y0), and the L-shape code below relies on that order.
MapObjectSpec rectangle(float x0, float y0, float x1, float y1) {
    MapObjectSpec o;
    o.Kind = 0;
    o.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    o.LocalCentre = {(x0 + x1) / 2, (y0 + y1) / 2};
    return o;
}

} // namespace

MapStreamPlan gridTownPlan(int objects, uint32_t seed, GridTownSize* size) {
    std::mt19937 rng(seed);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };

    // A built-up block gives 20 objects: ground, two streets, 16 buildings and a label. For 50
    // objects the root of 2.5 rounds up to a side of 2. Parks and water give four, so the plan may
    // end short of the request.
    const int side = std::max(1, int(std::ceil(std::sqrt(std::max(objects, 1) / 20.0))));
    const float x00 = -side * kPitch / 2, y00 = -side * kPitch / 2;
    MapStreamPlan plan;
    plan.NameMap = QStringLiteral("Сеточный город");
    plan.Mashtab = 1000;
    // There is one street more than there are blocks in a row. With side 2 the rows take codes 0
    // to 2 and the columns 3 to 5, so the next free code is 6.
    for (int r = 0; r <= side; ++r) plan.Streets.push_back({QStringLiteral("улица %1-я").arg(r + 1), int16_t(r)});
    for (int c = 0; c <= side; ++c)
        plan.Streets.push_back({QStringLiteral("проспект %1-й").arg(c + 1), int16_t(side + 1 + c)});
    plan.NextStreetCode = 2 * (side + 1);
    plan.Objects.reserve(size_t(objects));

    int32_t id = 1;
    // An object over the limit is dropped before it takes an ID, so IDs run from 1 without gaps
    // even when the limit falls inside a block.
    auto add = [&](MapObjectSpec o) {
        if (int(plan.Objects.size()) >= objects) return;
        o.ID = id++;
        plan.Objects.push_back(std::move(o));
    };
    int blocks = 0;
    for (int r = 0; r < side && int(plan.Objects.size()) < objects; ++r)
        for (int c = 0; c < side && int(plan.Objects.size()) < objects; ++c) {
            ++blocks;
            const float bx = x00 + c * kPitch + (kPitch - kBlock) / 2, by = y00 + r * kPitch + (kPitch - kBlock) / 2;
            const int kind = pick(20); // 0 park, 1 water, else built up
            MapObjectSpec ground = rectangle(bx, by, bx + kBlock, by + kBlock);
            ground.Layer = -20;
            ground.Class = kind == 0 ? 11 : kind == 1 ? 12 : 10;
            ground.BrushColor = kind == 0 ? rgb(170, 210, 150) : kind == 1 ? rgb(150, 190, 230) : rgb(232, 226, 212);
            ground.PenColor = kind == 1 ? rgb(110, 150, 200) : rgb(200, 194, 180);
            add(ground);

            // Street segments along the top and the left side of the block.
            const float sx = x00 + c * kPitch, sy = y00 + r * kPitch;
            for (int vertical = 0; vertical < 2; ++vertical) {
                MapObjectSpec street;
                street.Kind = 1;
                street.Layer = -5;
                street.Class = 1;
                street.Width = 12;
                street.Flags = 2;
                street.PenColor = rgb(255, 255, 255);
                street.BrushColor = rgb(160, 160, 160);
                if (vertical) street.Points = {{sx, sy}, {sx, sy + kPitch / 2}, {sx, sy + kPitch}};
                else street.Points = {{sx, sy}, {sx + kPitch / 2, sy}, {sx + kPitch, sy}};
                street.LocalCentre = street.Points[1];
                add(street);
            }

            if (kind >= 2)
                for (int i = 0; i < 16; ++i) {
                    // The last building starts at 2 + 3 * 24.5 = 75.5 and is at most 22 wide, so
                    // it ends by 97.5, inside the block.
                    const float cx = bx + 2 + (i % 4) * 24.5f, cy = by + 2 + (i / 4) * 24.5f;
                    MapObjectSpec b = rectangle(cx, cy, cx + uni(14, 22), cy + uni(12, 22));
                    if (pick(4) == 0) { // an L-shaped building
                        const auto& p = b.Points;
                        const float mx = (p[0].X + p[1].X) / 2, my = (p[1].Y + p[2].Y) / 2;
                        // The quarter at p[2] is cut away: a 20 x 20 square at the origin becomes
                        // (0,0), (20,0), (20,10), (10,10), (10,20), (0,20). The list copies the
                        // points before the assignment replaces what p refers to.
                        b.Points = {p[0], p[1], {p[1].X, my}, {mx, my}, {mx, p[2].Y}, p[3]};
                    }
                    b.Layer = 0;
                    b.Class = 3;
                    b.Height = uni(6, 45);
                    // The tone lies in 150 to 229, so even tone - 90 stays positive and rgb's mask
                    // does not wrap it.
                    const int tone = 150 + pick(80);
                    b.BrushColor = rgb(tone, tone - 20, tone - 50);
                    b.PenColor = rgb(tone - 70, tone - 80, tone - 90);
                    b.Address = MapAddressSpec{-1, int16_t(r), QByteArray::number(c * 8 + i % 4 * 2 + 1), -1, {}};
                    add(b);
                }

            MapObjectSpec label;
            label.Kind = 3;
            label.Layer = 20;
            label.Class = 20;
            label.PenColor = rgb(40, 40, 40);
            label.BrushColor = rgb(255, 255, 255);
            label.Flags = 2; // halo
            const bool vertical = (r + c) % 2 == 1;
            label.Text.X = vertical ? sx - 3 : sx + 20;
            label.Text.Y = vertical ? sy + kPitch - 20 : sy - 3;
            label.Text.Angle = vertical ? 900 : 0;
            label.Text.Size = 7;
            label.Text.Text = vertical ? plan.Streets[size_t(side + 1 + c)].first : plan.Streets[size_t(r)].first;
            label.LocalCentre = {label.Text.X, label.Text.Y};
            add(label);
        }
    // The extent covers the whole grid even when the limit stopped the filling early, while the
    // block count takes in just the blocks that were begun.
    if (size != nullptr) *size = {side * kPitch, side * kPitch, blocks};
    return plan;
}

} // namespace townbuilder
