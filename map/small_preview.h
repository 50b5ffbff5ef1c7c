// TSmallPreView: a small control showing the whole extent of one map with a frame
// for the part the map shows; a click or drag in it moves the map there. The
// linked map paints its picture (TCartorix::RenderOverview).
#pragma once

#include "map/cartorix.h"
#include "map/map_events.h"
#include "map/my_image.h"
#include "platform/color.h"

#include <QPointer>
#include <QSize>

class QTimer;

class TSmallPreView : public TMyImage {
    Q_OBJECT

public:
    explicit TSmallPreView(QWidget* parent = nullptr);
    ~TSmallPreView() override;

    plat::TColor GetColor() const { return color_; }
    void SetColor(plat::TColor value);
    int GetObjectView() const { return objectView_; }
    void SetObjectView(int value);
    TFilteredObjectEvent OnFilteredObject;

    TCartorix* LinkedMap() const { return map_; }
    // Asks the linked map for a new rendering at the control's size.
    void Rerender();
    // The size of the last rendering.
    QSize RenderedSize() const { return renderedSize_; }

protected:
    void Paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TCartorix;
    QPointer<TCartorix> map_;
    plat::TColor color_ = plat::clWhite;
    int objectView_ = 0;
    QSize renderedSize_;
    bool dragging_ = false;
    bool painting_ = false;
    // A size change renders again only once the size has settled.
    QTimer* resizeTimer_ = nullptr;
};
