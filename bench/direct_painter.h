// The floor of a map frame: the primitives the map's painter draws for the
// objects of its last redraw, drawn straight through one QPainter.
#pragma once

#include "map/cartorix.h"
#include "map/draw_object.h"
#include "map/geometry.h"
#include "platform/canvas.h"
#include "platform/fonts.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <cmath>
#include <vector>

namespace bench {

// The primitives the painter draws for the visible objects of the last redraw,
// in the same order, straight through one QPainter, anti-aliased as the town's
// smoothing asks: flat shapes, both passes of the cased lines, texts with their
// halo, the walls and roof of every extruded building and the house numbers.
class DirectPainter {
public:
    // At the map's device pixel ratio, as its back buffer is drawn.
    void Draw(TCartorix& m) {
        map_ = &m;
        if (plat::LogicalSize(image_) != m.size() || image_.devicePixelRatio() != m.PixelRatio())
            image_ = plat::MakeImage(m.width(), m.height(), m.PixelRatio(), QImage::Format_RGB32);
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.fillRect(QRect(QPoint(0, 0), m.size()), color(m.BackgroundColor()));
        const TZevMapList& list = m.Objects();
        const tZevMapOptions& o = m.Options();
        const bool extrudedShown = m.Scale() >= double(o.MinScale3D.get());
        numbers_ = o.mpNumberDom && m.Scale() > o.MinScaleAddress;
        numberFont_.setPixelSize(
            TDrawObject::GdiPlusFontSize(plat::MulDiv(o.mpNumberDomSizeFont, 96, 72) + 2, 96));
        numberFont_.setBold(o.mpNumberDomBold);
        for (size_t li = 0; li < m.LayerLists.size(); ++li) {
            for (int32_t i : m.LayerLists[li])
                drawObject(p, list[size_t(i)], 0);
            for (int32_t i : m.LayerLists[li])
                if ((list[size_t(i)].Flags & kFlagTwoPass) != 0 && list[size_t(i)].Kind != cText)
                    drawObject(p, list[size_t(i)], 1);
            if (extrudedShown)
                for (int32_t i : m.ExtrudedLists[li])
                    drawBuilding(p, list[size_t(i)]);
        }
    }
    const QImage& Image() const { return image_; }

private:
    static QColor color(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

    void screenPoints(const TZEVMapObjectMem& obj) {
        const TCartorix& m = *map_;
        const int n = PointCount(obj);
        points_.resize(size_t(n));
        const double k = m.ScaleFactor();
        TMapPoint pt;
        for (int i = 0; i < n && PointAt(obj, i, pt); ++i)
            points_[size_t(i)] = QPointF(std::nearbyint((pt.X - m.XWind()) * k) + 0.5,
                                         std::nearbyint((pt.Y - m.YWind()) * k) + 0.5);
    }

    // The number at the centre of the object's box, on the roof when it is lifted.
    void houseNumber(QPainter& p, const TZEVMapObjectMem& obj, QPointF lean) {
        if (!numbers_ || obj.HasAddress != 1 || !obj.Address) return;
        const TCartorix& m = *map_;
        const double k = m.ScaleFactor();
        const auto& b = obj.Bounds;
        const double cx = (b[0].X + b[2].X) / 2.0, cy = (b[0].Y + b[2].Y) / 2.0;
        const QString text = QString::fromLatin1(obj.Address->House.View());
        p.setFont(numberFont_);
        p.setPen(color(TCartorix::ContrastColor(obj.BrushColor)));
        p.drawText(QPointF((cx - m.XWind()) * k - 4, (cy - m.YWind()) * k + 4) + lean, text);
    }

    void drawObject(QPainter& p, const TZEVMapObjectMem& obj, int pass) {
        const TCartorix& m = *map_;
        const double k = m.ScaleFactor();
        switch (obj.Kind) {
        case cPolygon:
            screenPoints(obj);
            p.setPen(QPen(color(obj.PenColor), 1));
            p.setBrush(color(obj.BrushColor));
            p.drawPolygon(points_.data(), int(points_.size()));
            houseNumber(p, obj, {});
            break;
        case cLine: {
            screenPoints(obj);
            const double w = obj.Width > 0 ? std::nearbyint(obj.Width * k) : 1;
            const bool casing = (obj.Flags & kFlagTwoPass) != 0 && pass == 0;
            p.setPen(QPen(color(casing ? obj.BrushColor : obj.PenColor), casing ? w + 3 : w, Qt::SolidLine,
                          Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(points_.data(), int(points_.size()));
            break;
        }
        case cText: {
            TZEVMapText text;
            if (!DecodeText(obj, text)) return;
            const int px = int(std::nearbyint(text.Size * k));
            if (px <= 4) return;
            font_.setPixelSize(TDrawObject::GdiPlusFontSize(px, 96));
            p.setFont(font_);
            p.save();
            p.translate((text.X - m.XWind()) * k, (text.Y - m.YWind()) * k);
            if (text.Angle != 0) p.rotate(-text.Angle / 10.0);
            const QPointF base(0, px * 0.8);
            if ((obj.Flags & kFlagTwoPass) != 0) {
                p.setPen(color(obj.BrushColor));
                for (QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
                    p.drawText(base + d, text.Text);
            }
            p.setPen(color(obj.PenColor));
            p.drawText(base, text.Text);
            p.restore();
            break;
        }
        default:
            break;
        }
    }

    // Walls, then the roof over them: the base outline is hidden under the walls, so not drawn.
    void drawBuilding(QPainter& p, const TZEVMapObjectMem& obj) {
        TCartorix& m = *map_;
        screenPoints(obj);
        const double h = obj.Height * m.ScaleFactor();
        const double a = m.Options().View3DAngle.get() * M_PI / 180;
        const QPointF lean(std::nearbyint(h * std::cos(a)), std::nearbyint(-h * std::sin(a)));
        roof_.resize(points_.size());
        for (size_t i = 0; i < points_.size(); ++i)
            roof_[i] = points_[i] + lean;
        p.setPen(QPen(color(obj.PenColor), 1));
        p.setBrush(color(obj.BrushColor).darker(133));
        for (size_t i = 0; i < points_.size(); ++i) {
            const size_t j = (i + 1) % points_.size();
            const QPointF wall[4] = {roof_[i], roof_[j], points_[j], points_[i]};
            p.drawPolygon(wall, 4);
        }
        p.setBrush(color(obj.BrushColor));
        p.drawPolygon(roof_.data(), int(roof_.size()));
        houseNumber(p, obj, lean);
    }

    TCartorix* map_ = nullptr;
    QImage image_;
    std::vector<QPointF> points_;
    std::vector<QPointF> roof_;
    QFont font_{QStringLiteral("Liberation Sans")};
    QFont numberFont_{QStringLiteral("Liberation Sans")};
    bool numbers_ = false;
};

} // namespace bench
