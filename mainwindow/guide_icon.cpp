/*
 * Paints the icon with vector shapes and gathers renderings of several sizes into one QIcon.
 * Painting runs from back to front: the folded sheet, the map details clipped to it, then the pin.
 * All coordinates are in grid units, so the scale set at the start fits the same drawing to every
 * size.
 */
#include "mainwindow/guide_icon.h"

#include <QPainter>
#include <QPainterPath>

QImage DrawGuideIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the background must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 64-unit grid.
    p.scale(size / 64.0, size / 64.0);

    // The sheet: three folds, the middle one in shade.
    const QColor paper(246, 241, 226), shade(226, 219, 199), edge(120, 110, 90);
    const QPolygonF panels[] = {
        QPolygonF({QPointF(4, 12), QPointF(22, 6), QPointF(22, 56), QPointF(4, 62)}),
        QPolygonF({QPointF(22, 6), QPointF(42, 12), QPointF(42, 62), QPointF(22, 56)}),
        QPolygonF({QPointF(42, 12), QPointF(60, 6), QPointF(60, 56), QPointF(42, 62)}),
    };
    p.setPen(QPen(edge, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 1 ? shade : paper);
        p.drawPolygon(panels[i]);
    }

    // A park, a river and two streets across the folds.
    QPainterPath sheet;
    for (const QPolygonF& panel : panels)
        sheet.addPolygon(panel);
    // The river and the streets run from edge to edge of the grid and would show beyond the sheet
    // without this clip. Merging the panels leaves one outline.
    p.setClipPath(sheet.simplified());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 180, 90));
    p.drawEllipse(QRectF(6, 38, 14, 12));
    QPainterPath river;
    river.moveTo(0, 30);
    river.cubicTo(20, 22, 30, 46, 64, 36);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 164, 234), 5, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(river);
    p.setPen(QPen(QColor(250, 196, 60), 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(0, 52), QPointF(64, 18));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(30, 0), QPointF(36, 64));
    p.setClipping(false);

    // The pin over the map.
    QPainterPath pin;
    pin.moveTo(44, 46);
    pin.cubicTo(40, 38, 33, 32, 33, 24);
    // The arc runs clockwise over the top, from (33, 24) to (55, 24), around the centre that the
    // white dot shares.
    pin.arcTo(QRectF(33, 13, 22, 22), 180, -180);
    pin.cubicTo(55, 32, 48, 38, 44, 46);
    pin.closeSubpath();
    p.setPen(QPen(QColor(130, 20, 20), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(214, 40, 40));
    p.drawPath(pin);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(44, 24), 4, 4);
    return image;
}

QIcon GuideIcon() {
    QIcon icon;
    // Each size is painted anew, not scaled from another. QPixmap needs the GUI application object
    // to exist first.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawGuideIcon(size)));
    return icon;
}
