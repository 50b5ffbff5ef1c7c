// TCartorixProperty: the property frame of a map's current object (the map shows
// it through its CartorixProperty). Every control's change is written into the
// edit buffer and stored (ApplyToObject); paired controls keep each other in step
// first. For a group, the style changes reach every member, nested ones included.
#pragma once

#include "map/map_companions.h"
#include "map/object_model.h"
#include "platform/color.h"

#include <QFrame>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QWidget;
class TCartorix;
class TZevIcon;
class TZevViewIcon;

// A colour square: a click opens the colour dialog; OnChange follows a new colour.
class TColorShape : public QWidget {
public:
    explicit TColorShape(QWidget* parent = nullptr);
    plat::TColor Color() const { return color_; }
    void SetColor(plat::TColor value);
    std::function<void()> OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    plat::TColor color_ = plat::clWhite;
};

// The picture of a bitmap object, fitted and centred; a click reports the pixel's colour.
class TImagePreview : public QWidget {
public:
    explicit TImagePreview(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    // The picture's place inside the control.
    QRect PictureRect() const;
    std::function<void(plat::TColor)> OnPickColor;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage picture_;
};

class TCartorixProperty : public QFrame, public TMapPropertyView {
    Q_OBJECT

public:
    using TBeforeLoadStreetEvent = std::function<void(QStringList& StreetList, bool& Active)>;
    using TBeforeLoadTownEvent = std::function<void(QStringList& TownList, bool& Active)>;

    explicit TCartorixProperty(QWidget* parent = nullptr);
    // Detaches from its map.
    ~TCartorixProperty() override;

    TCartorix* Map() const override { return map_; }
    // Attaches to Map, detaching from the map it had.
    void SetMap(TCartorix* Map) override;
    void DetachMap() override;
    // Shows the map's current object; the change handlers are silent meanwhile.
    void ShowObject() override;
    // Writes the controls into the current object and stores it.
    void ApplyToObject();
    // Black for a background whose largest channel is at least 150, else white.
    static plat::TColor ContrastColor(plat::TColor Color);

    std::function<void(QObject*)> OnAfterApply;
    TBeforeLoadStreetEvent OnBeforeLoadStreet;
    TBeforeLoadTownEvent OnBeforeLoadTown;

    // The controls, by the names the frame gives them.
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* ID = nullptr;
    QCheckBox* Locked = nullptr;
    QSlider* Ploskost = nullptr;  // 0..128 = layer -64..64
    QSpinBox* Ploskost1 = nullptr; // the layer
    QDoubleSpinBox* HeightObject = nullptr;
    QDoubleSpinBox* ZEVSpinEdit1 = nullptr; // line width
    QSlider* TrackBar1 = nullptr;
    TColorShape* Shape1 = nullptr; // line colour
    QComboBox* PenStyle = nullptr;
    QComboBox* PenCaps = nullptr;
    QCheckBox* Border = nullptr;
    TColorShape* Shape2 = nullptr; // fill colour
    QComboBox* BrushStyle = nullptr;
    QSlider* AlphaTrack = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QComboBox* Town = nullptr;
    QComboBox* STREET = nullptr;
    QLineEdit* House = nullptr;
    QComboBox* STREET1 = nullptr;
    QLineEdit* House1 = nullptr;
    QPushButton* Button1 = nullptr;
    QStackedWidget* Pages = nullptr; // 0 none, 1 text, 2 icon, 3 image
    QComboBox* FontName = nullptr;
    QDoubleSpinBox* FontSize = nullptr;
    QSpinBox* AngleText = nullptr;
    QSlider* AngleText1 = nullptr;
    QLineEdit* EditText = nullptr;
    QComboBox* NameLib = nullptr;
    TZevViewIcon* ViewIcon = nullptr;
    TImagePreview* ImagePreview = nullptr;
    QPushButton* LoadImage = nullptr;
    QPushButton* SaveImage = nullptr;
    QPushButton* ResetImage = nullptr;
    QCheckBox* AlphaCheckBox = nullptr;
    TColorShape* AlphaColorShape = nullptr;

    static constexpr int kPageNone = 0, kPageText = 1, kPageIcon = 2, kPageImage = 3;

private:
    void build();
    QGroupBox* buildObjectBox();
    void buildStyleRows(QFormLayout* form);
    QGroupBox* buildAddressBox();
    QWidget* buildTextPage();
    QWidget* buildIconPage();
    QWidget* buildImagePage();
    void connectControls();
    // The controls that come in pairs, the object's drawing style, the pages' controls.
    void connectPairedControls();
    void connectStyleControls();
    void connectPageControls();
    // A control's change: the members of a group get the field first, then the object is applied.
    void changed(const std::function<void(TZEVMapObjectMem&)>& toMember);
    void applyAddress();
    void loadImage();
    void saveImage();
    void resetImage();
    void fillAddressLists();
    void setEditable(bool editable);

    TCartorix* map_ = nullptr;
    TZevIcon* icons_ = nullptr;
    bool filling_ = false;
    bool applying_ = false;
};
