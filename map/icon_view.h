// The thumbnail grid: the pictures of one library of a TZevIcon in cells of a
// fixed size, one of them selected, for picking a note's picture.
#pragma once

#include "map/icon_library.h"
#include "map/my_image.h"
#include "platform/color.h"

#include <QString>

#include <functional>

enum TZev3DStyle { zevRaised, zevLowered };

struct TZevViewOptions {
    int XSizeThumbnail = 30; // pixels
    int YSizeThumbnail = 30;
    int StepThumbnail = 1; // gap between cells
    int SizeBorder = 5;    // margin around a picture inside its cell
    plat::TColor ColorSelect = plat::clNavy;
    Qt::BrushStyle StyleBrushSelect = Qt::SolidPattern;
    TZev3DStyle Grid3DStyle = zevRaised;

    bool operator==(const TZevViewOptions&) const = default;
};

class TZevViewIcon : public TMyImage, public TZevIconView {
    Q_OBJECT

public:
    // Sender, Column, Row, NameLib, PicName, Position.
    using TClickThumbnail = std::function<void(TZevViewIcon*, int, int, const QString&, const QString&, int)>;

    explicit TZevViewIcon(QWidget* parent = nullptr);
    ~TZevViewIcon() override;

    plat::TColor Color() const { return color_; }
    void SetColor(plat::TColor color);

    TZevIcon* ZevIcon() const { return zevIcon_; }
    // Detaches from the old set, attaches to the new one and rebuilds.
    void SetZevIcon(TZevIcon* set);

    QString NameLib() const { return nameLib_; }
    void SetNameLib(const QString& name);
    QString NamePic() const { return namePic_; }
    void SetNamePic(const QString& name);
    int NomerSelect() const { return nomerSelect_; }
    void SetNomerSelect(int position);

    const TZevViewOptions& Options() const { return options_; }
    void SetOptions(const TZevViewOptions& options);

    int FirstIndex() const { return firstIndex_; }
    // Whole cells that fit the control; never fewer than one.
    int Columns() const;
    int Rows() const;
    // The cell under a control point, clamped to the last column and row.
    void CellAt(int x, int y, int& column, int& row) const;

    void Rebuild();

    TClickThumbnail OnClickThumbnail;

    void ZevIconChanged(TZevIcon* set) override;
    void ZevIconDestroyed(TZevIcon* set) override;

protected:
    void Paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int IconCount() const;
    QRect CellRect(int column, int row) const;
    void DrawCell(QPainter& painter, int column, int row);
    void RedrawPosition(int position);
    bool EnsureVisible();
    void FireClick(int position);

    plat::TColor color_ = plat::clBtnFace;
    TZevIcon* zevIcon_ = nullptr;
    QString nameLib_;
    QString namePic_;
    int nomerSelect_ = 0;
    int firstIndex_ = 0;
    TZevViewOptions options_;
    bool rebuilding_ = false;
};
