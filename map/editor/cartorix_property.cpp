/*
 * Shows the map's current object in a panel of controls and writes edits back into it. ShowObject
 * copies the object into the controls and picks the page for its kind. A control's signal goes
 * through changed, which records undo and passes the one altered property to a group's members,
 * and then ApplyToObject writes the control values into the object, posts it and redraws. Two
 * flags keep these directions apart: filling_ silences the handlers while controls are being
 * loaded, and applying_ stops ShowObject from reloading them during a post. The map and the panel
 * point at each other, so SetMap and DetachMap change both ends. Address fields are the exception
 * to immediate applying: they wait for the button or Enter.
 */
#include "map/editor/cartorix_property.h"

#include "map/cartorix.h"
#include "map/editor/editor_dialogs.h"
#include "map/geometry.h"
#include "map/icon_library.h"
#include "map/icon_view.h"
#include "platform/dialogs.h"
#include "platform/rtl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Layers run from -64 to 64, but the slider counts from 0, so this shift is added on the way to
// the slider and subtracted on the way back: layer 10 sits at position 74, layer -64 at 0.
constexpr int kLayerOffset = 64;
// The width slider covers only 0 to 100, while the spin box beside it goes up to 100000; larger
// widths park the slider at its end.
constexpr int kWidthTrackMax = 100;

// The pen and brush lists: caption and the map's style ordinal.
struct TStyleItem {
    const char* Caption;
    uint8_t Style;
};
// Rows are matched by the stored style and not by position, so they may be reordered, except that
// the first row is what selectData falls back to for an unknown style.
constexpr TStyleItem kPenStyles[] = {{"psClear", plat::psClear},           {"psDash", plat::psDash},
                                     {"psDashDot", plat::psDashDot},       {"psDashDotDot", plat::psDashDotDot},
                                     {"psDot", plat::psDot},               {"psInsideFrame", plat::psInsideFrame},
                                     {"psSolid", plat::psSolid}};
constexpr TStyleItem kBrushStyles[] = {{"bsSolid", plat::bsSolid},         {"bsClear", plat::bsClear},
                                       {"bsBDiagonal", plat::bsBDiagonal}, {"bsFDiagonal", plat::bsFDiagonal},
                                       {"bsCross", plat::bsCross},         {"bsDiagCross", plat::bsDiagCross},
                                       {"bsHorizontal", plat::bsHorizontal}, {"bsVertical", plat::bsVertical}};
// The values are the row numbers of the PenCaps list, so they must follow the order in which
// buildStyleRows adds its items.
enum TCapsItem { kCapsCustom = 0, kCapsStandart = 1, kCapsSquare = 2 };

// Any style not listed, psSolid included, also comes out as a solid line.
Qt::PenStyle qtPenStyle(uint8_t style) {
    switch (style) {
    case plat::psDash: return Qt::DashLine;
    case plat::psDot: return Qt::DotLine;
    case plat::psDashDot: return Qt::DashDotLine;
    case plat::psDashDotDot: return Qt::DashDotDotLine;
    case plat::psClear: return Qt::NoPen;
    default: return Qt::SolidLine; // psInsideFrame draws solid
    }
}

// Unlisted values, bsSolid among them, give a solid fill.
Qt::BrushStyle qtBrushStyle(uint8_t style) {
    switch (style) {
    case plat::bsClear: return Qt::NoBrush;
    case plat::bsHorizontal: return Qt::HorPattern;
    case plat::bsVertical: return Qt::VerPattern;
    case plat::bsFDiagonal: return Qt::FDiagPattern;
    case plat::bsBDiagonal: return Qt::BDiagPattern;
    case plat::bsCross: return Qt::CrossPattern;
    case plat::bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// The samples of the style lists, drawn over the item's background.
class TStyleSampleDelegate : public QStyledItemDelegate {
public:
    enum class TKind { Pen, Brush, Caps };
    TStyleSampleDelegate(TKind kind, const TColorShape* fill, QObject* parent)
        : QStyledItemDelegate(parent), kind_(kind), fill_(fill) {}

    // Draws one row of a list. Pen and brush rows take their style from the item's user data,
    // while caps rows carry no such data and go by row number.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const QColor background = option.palette.color(QPalette::Base);
        // The view uses the same painter for its other rows, so the pen and brush set here have to
        // be undone by the restore at the end.
        painter->save();
        painter->fillRect(r, (option.state & QStyle::State_Selected) ? option.palette.color(QPalette::Highlight)
                                                                      : background);
        const int style = index.data(Qt::UserRole).toInt();
        const int cy = r.center().y();
        switch (kind_) {
        case TKind::Pen:
            painter->setPen(QPen(Qt::black, 2, qtPenStyle(uint8_t(style))));
            painter->drawLine(r.left() + 4, cy, r.right() - 4, cy);
            painter->setPen(Qt::darkGray);
            painter->drawText(r.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
            break;
        case TKind::Brush: {
            // The colour is read from the square at each paint, so the samples follow the fill
            // colour chosen at that moment; without a square they are black.
            plat::TColor fill = fill_ != nullptr ? fill_->Color() : plat::clBlack;
            // A fill of the list's own colour would not show: the highlight colour stands in.
            if (plat::toQColor(fill) == background) fill = plat::fromQColor(option.palette.color(QPalette::Highlight));
            painter->setPen(Qt::black);
            painter->setBrush(QBrush(plat::toQColor(fill), qtBrushStyle(uint8_t(style))));
            const QRect box = r.adjusted(3, 2, -4, -3);
            painter->drawRect(box);
            // An empty fill shows nothing but its frame, so the caption is written inside it in a
            // colour that contrasts with the list background.
            if (style == plat::bsClear) {
                painter->setPen(plat::toQColor(TCartorixProperty::ContrastColor(plat::fromQColor(background))));
                painter->drawText(box, Qt::AlignCenter, QStringLiteral("bsClear"));
            }
            break;
        }
        case TKind::Caps:
            if (index.row() == kCapsCustom) {
                painter->setPen(Qt::black);
                painter->drawText(r.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                  QStringLiteral("Custom line"));
            } else {
                QPen pen(Qt::black, 7);
                // The thick pen makes the end shape visible; the row that is neither custom nor
                // square gets round ends.
                pen.setCapStyle(index.row() == kCapsSquare ? Qt::SquareCap : Qt::RoundCap);
                painter->setPen(pen);
                painter->drawLine(r.left() + 10, cy, r.right() - 10, cy);
            }
            break;
        }
        painter->restore();
    }

private:
    TKind kind_;
    // Not owned, and null for the pen and caps lists. The square must live as long as the delegate
    // can paint.
    const TColorShape* fill_;
};

// Builds a combo box whose rows carry the style ordinal as user data, which selectData searches
// and the handlers read back through currentData.
QComboBox* styleList(QWidget* parent, const char* name, const TStyleItem* items, size_t count) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (size_t i = 0; i < count; ++i) box->addItem(QString::fromLatin1(items[i].Caption), int(items[i].Style));
    return box;
}

// findData gives -1 for a value the list lacks; max turns that into row 0, so a row is always
// selected in a filled list.
void selectData(QComboBox* box, int value) { box->setCurrentIndex(std::max(0, box->findData(value))); }

// Applies f to every member of a group, nested groups' members included.
void forEachMember(TZEVMapObjectMem& group, const std::function<void(TZEVMapObjectMem&)>& f) {
    // Ends the recursion at anything that is not a group or has no payload. The group passed in is
    // not handed to f itself. For a group holding A and an inner group with B, f sees A, then the
    // inner group, then B.
    if (group.Kind != cGroup || !group.Payload) return;
    for (TZEVMapObjectMem& member : group.Payload->EditMembers()) {
        f(member);
        forEachMember(member, f);
    }
}

// Clears a busy flag when the scope ends, also when a handler throws.
struct TFlagReset {
    // A reference, so the flag must outlive this object; here it is bound to members of the panel.
    bool& flag;
    ~TFlagReset() { flag = false; }
};

// Returns the widget with its own type, so creating, naming and assigning it to a member fit in
// one expression.
template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// ---- Colour square and preview -------------------------------------------------------

TColorShape::TColorShape(QWidget* parent) : QWidget(parent) {
    setFixedSize(24, 20);
    setCursor(Qt::PointingHandCursor);
}

void TColorShape::SetColor(plat::TColor value) {
    // Does not call OnChange, so loading an object's colour into the square is not mistaken for an
    // edit; only a colour picked by the user is reported.
    color_ = value;
    update();
}

void TColorShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), plat::toQColor(color_));
    p.setPen(Qt::black);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
    // shrunk to keep the right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TColorShape::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    plat::TColor c = color_;
    // A cancelled dialog leaves the colour as it was and reports nothing.
    if (!plat::ColorDialog(c)) return;
    SetColor(c);
    if (OnChange) OnChange();
}

TImagePreview::TImagePreview(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 90); }

void TImagePreview::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

// Both painting and clicking use this rectangle, so a click is measured against exactly the area
// where the picture was drawn.
QRect TImagePreview::PictureRect() const {
    plat::TRect dest;
    FitGraphicRect(plat::TRect{0, 0, width(), height()}, picture_.size(), false, dest);
    return dest.toQRect();
}

void TImagePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!picture_.isNull()) p.drawImage(PictureRect(), picture_);
}

void TImagePreview::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QRect r = PictureRect();
    // Clicks on the margin around the picture are ignored, and the size tests keep the divisions
    // below from dividing by zero.
    if (picture_.isNull() || !r.contains(event->position().toPoint()) || r.width() <= 0 || r.height() <= 0) return;
    const QPoint p = event->position().toPoint() - r.topLeft();
    // Scales from widget to picture pixels, multiplying first to keep precision. A picture 200
    // pixels wide shown 100 wide turns a click at 50 into column 100. The clamp keeps the result a
    // valid column.
    const int x = std::clamp(p.x() * picture_.width() / r.width(), 0, picture_.width() - 1);
    const int y = std::clamp(p.y() * picture_.height() / r.height(), 0, picture_.height() - 1);
    if (OnPickColor) OnPickColor(plat::fromQColor(picture_.pixelColor(x, y)));
}

// ---- The frame ------------------------------------------------------------------------

TCartorixProperty::TCartorixProperty(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("CartorixProperty"));
    // The controls must exist before connectControls dereferences them and before setEditable
    // walks over them. Editing stays off until ShowObject finds a selected, unlocked object.
    build();
    connectControls();
    setEditable(false);
}

// The map is told to let go here, while the child controls that DetachMap touches still exist; the
// base class deletes them afterwards.
TCartorixProperty::~TCartorixProperty() { DetachMap(); }

plat::TColor TCartorixProperty::ContrastColor(plat::TColor Color) { return TCartorix::ContrastColor(Color); }

// Made top to bottom: the order they are made in is the order Tab visits them.
void TCartorixProperty::build() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildObjectBox());
    layout->addWidget(buildAddressBox());
    Pages = named(new QStackedWidget(this), "Pages");
    // The blank page for objects without extra properties. The order of these four calls fixes the
    // page indexes that ShowObject selects through the kPage constants, so the two must change
    // together.
    Pages->addWidget(new QWidget(Pages));
    Pages->addWidget(buildTextPage());
    Pages->addWidget(buildIconPage());
    Pages->addWidget(buildImagePage());
    layout->addWidget(Pages);
    layout->addStretch(1);
}

QGroupBox* TCartorixProperty::buildObjectBox() {
    GroupBox1 = named(new QGroupBox(QStringLiteral("Свойства объекта"), this), "GroupBox1");
    auto* form = new QFormLayout(GroupBox1);
    ID = named(new QLineEdit(GroupBox1), "ID");
    ID->setReadOnly(true);
    form->addRow(QStringLiteral("ID объекта"), ID);
    Locked = named(new QCheckBox(QStringLiteral("Замок"), GroupBox1), "Locked");
    form->addRow(Locked);

    Ploskost = named(new QSlider(Qt::Horizontal, GroupBox1), "Ploskost");
    // Twice the offset gives 129 positions, one for each layer the spin box allows.
    Ploskost->setRange(0, 2 * kLayerOffset);
    Ploskost1 = named(new QSpinBox(GroupBox1), "Ploskost1");
    Ploskost1->setRange(-kLayerOffset, kLayerOffset);
    auto* layer = new QHBoxLayout();
    layer->addWidget(Ploskost, 1);
    layer->addWidget(Ploskost1);
    form->addRow(QStringLiteral("Плоскость"), layer);

    HeightObject = named(new QDoubleSpinBox(GroupBox1), "HeightObject");
    HeightObject->setRange(0, 1.0e6);
    HeightObject->setSingleStep(0.5);
    HeightObject->setDecimals(2);
    form->addRow(QStringLiteral("Высота:"), HeightObject);

    ZEVSpinEdit1 = named(new QDoubleSpinBox(GroupBox1), "ZEVSpinEdit1");
    ZEVSpinEdit1->setRange(0, 100000);
    ZEVSpinEdit1->setSingleStep(0.5);
    ZEVSpinEdit1->setDecimals(2);
    TrackBar1 = named(new QSlider(Qt::Horizontal, GroupBox1), "TrackBar1");
    TrackBar1->setRange(0, kWidthTrackMax);
    Shape1 = named(new TColorShape(GroupBox1), "Shape1");
    Shape1->setToolTip(QStringLiteral("Цвет линий контура объекта"));
    auto* line = new QHBoxLayout();
    line->addWidget(ZEVSpinEdit1);
    line->addWidget(TrackBar1, 1);
    line->addWidget(Shape1);
    form->addRow(QStringLiteral("Линия"), line);

    PenStyle = styleList(GroupBox1, "PenStyle", kPenStyles, std::size(kPenStyles));
    // setItemDelegate takes no ownership, so the combo box is made the delegate's parent to have
    // it deleted along with the list.
    PenStyle->setItemDelegate(new TStyleSampleDelegate(TStyleSampleDelegate::TKind::Pen, nullptr, PenStyle));
    form->addRow(QString(), PenStyle);
    buildStyleRows(form);
    return GroupBox1;
}

// The line ends and the fill, below the line's style.
void TCartorixProperty::buildStyleRows(QFormLayout* form) {
    PenCaps = named(new QComboBox(GroupBox1), "PenCaps");
    PenCaps->addItems({QStringLiteral("Custom"), QStringLiteral("Standart"), QStringLiteral("Square")});
    PenCaps->setItemDelegate(new TStyleSampleDelegate(TStyleSampleDelegate::TKind::Caps, nullptr, PenCaps));
    Border = named(new QCheckBox(QStringLiteral("Рамка"), GroupBox1), "Border");
    auto* ends = new QHBoxLayout();
    ends->addWidget(PenCaps, 1);
    ends->addWidget(Border);
    form->addRow(QString(), ends);

    // Made before the brush list because the list's delegate keeps a pointer to this square and
    // paints its samples in that colour.
    Shape2 = named(new TColorShape(GroupBox1), "Shape2");
    Shape2->setToolTip(QStringLiteral("Цвет заливки внутренней области объекта"));
    BrushStyle = styleList(GroupBox1, "BrushStyle", kBrushStyles, std::size(kBrushStyles));
    BrushStyle->setItemDelegate(new TStyleSampleDelegate(TStyleSampleDelegate::TKind::Brush, Shape2, BrushStyle));
    auto* fill = new QHBoxLayout();
    fill->addWidget(BrushStyle, 1);
    fill->addWidget(Shape2);
    form->addRow(QStringLiteral("Заливка"), fill);

    AlphaTrack = named(new QSlider(Qt::Horizontal, GroupBox1), "AlphaTrack");
    AlphaTrack->setRange(0, 255);
    form->addRow(QStringLiteral("Прозрачность"), AlphaTrack);
}

QGroupBox* TCartorixProperty::buildAddressBox() {
    GroupBox2 = named(new QGroupBox(QStringLiteral("Адрес объекта:"), this), "GroupBox2");
    auto* address = new QFormLayout(GroupBox2);
    // Makes one address box that accepts free text as well as offered names. NoInsert keeps Enter
    // from adding the typed text to the list.
    const auto addressList = [this](const char* name) {
        auto* box = named(new QComboBox(GroupBox2), name);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        // Has to come after setEditable(true), since a combo box has no line edit before that.
        MakeUpperCaseEdit(box->lineEdit());
        return box;
    };
    Town = addressList("Town");
    STREET = addressList("STREET");
    STREET1 = addressList("STREET1");
    House = named(new QLineEdit(GroupBox2), "House");
    House1 = named(new QLineEdit(GroupBox2), "House1");
    MakeUpperCaseEdit(House);
    MakeUpperCaseEdit(House1);
    Button1 = named(new QPushButton(QStringLiteral("Применить"), GroupBox2), "Button1");
    address->addRow(QStringLiteral("Город:"), Town);
    address->addRow(QStringLiteral("Улица:"), STREET);
    address->addRow(QStringLiteral("Дом:"), House);
    address->addRow(QStringLiteral("Улица1:"), STREET1);
    address->addRow(QStringLiteral("Дом1:"), House1);
    address->addRow(Button1);
    return GroupBox2;
}

QWidget* TCartorixProperty::buildTextPage() {
    auto* textPage = named(new QWidget(Pages), "TextPage");
    auto* textForm = new QFormLayout(textPage);
    // Left empty here: ShowObject fills in the map's two fonts, and the row number is what the
    // text object stores.
    FontName = named(new QComboBox(textPage), "FontName");
    FontSize = named(new QDoubleSpinBox(textPage), "FontSize");
    FontSize->setRange(0.0001, 20000);
    FontSize->setDecimals(4);
    AngleText = named(new QSpinBox(textPage), "AngleText");
    // The spin box and the slider share one range, so a value passes between them without
    // conversion.
    AngleText->setRange(0, 3599);
    AngleText1 = named(new QSlider(Qt::Horizontal, textPage), "AngleText1");
    AngleText1->setRange(0, 3599);
    EditText = named(new QLineEdit(textPage), "EditText");
    textForm->addRow(QStringLiteral("Шрифт"), FontName);
    textForm->addRow(QStringLiteral("Размер"), FontSize);
    auto* angle = new QHBoxLayout();
    angle->addWidget(AngleText);
    angle->addWidget(AngleText1, 1);
    textForm->addRow(QStringLiteral("Угол"), angle);
    textForm->addRow(QStringLiteral("Текст"), EditText);
    return textPage;
}

QWidget* TCartorixProperty::buildIconPage() {
    auto* iconPage = named(new QWidget(Pages), "IconPage");
    auto* iconLayout = new QVBoxLayout(iconPage);
    NameLib = named(new QComboBox(iconPage), "NameLib");
    ViewIcon = named(new TZevViewIcon(iconPage), "ViewIcon");
    ViewIcon->setMinimumSize(160, 96);
    iconLayout->addWidget(new QLabel(QStringLiteral("Библиотека"), iconPage));
    iconLayout->addWidget(NameLib);
    iconLayout->addWidget(ViewIcon, 1);
    return iconPage;
}

QWidget* TCartorixProperty::buildImagePage() {
    auto* imagePage = named(new QWidget(Pages), "ImagePage");
    auto* imageLayout = new QGridLayout(imagePage);
    ImagePreview = named(new TImagePreview(imagePage), "ImagePreview");
    LoadImage = named(new QPushButton(QStringLiteral("Загрузить растр из файла"), imagePage), "LoadImage");
    SaveImage = named(new QPushButton(QStringLiteral("Сохранить растр в файл"), imagePage), "SaveImage");
    ResetImage = named(new QPushButton(QStringLiteral("Убрать трансформации растра"), imagePage), "ResetImage");
    AlphaCheckBox = named(new QCheckBox(QStringLiteral("Прозрачность"), imagePage), "AlphaCheckBox");
    AlphaColorShape = named(new TColorShape(imagePage), "AlphaColorShape");
    imageLayout->addWidget(ImagePreview, 0, 0, 1, 2);
    imageLayout->addWidget(LoadImage, 1, 0, 1, 2);
    imageLayout->addWidget(SaveImage, 2, 0, 1, 2);
    imageLayout->addWidget(ResetImage, 3, 0, 1, 2);
    imageLayout->addWidget(AlphaCheckBox, 4, 0);
    imageLayout->addWidget(AlphaColorShape, 4, 1);
    return imagePage;
}

// Style and page controls apply at once, but the address is applied only on the button or on Enter
// in one of its fields. Address text typed and not applied is overwritten the next time ShowObject
// loads an object.
void TCartorixProperty::connectControls() {
    connectPairedControls();
    connectStyleControls();
    connectPageControls();
    connect(Button1, &QPushButton::clicked, this, &TCartorixProperty::applyAddress);
    for (QComboBox* box : {Town, STREET, STREET1})
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, &TCartorixProperty::applyAddress);
    for (QLineEdit* edit : {House, House1})
        connect(edit, &QLineEdit::returnPressed, this, &TCartorixProperty::applyAddress);
    connect(LoadImage, &QPushButton::clicked, this, &TCartorixProperty::loadImage);
    connect(SaveImage, &QPushButton::clicked, this, &TCartorixProperty::saveImage);
    connect(ResetImage, &QPushButton::clicked, this, &TCartorixProperty::resetImage);
}

void TCartorixProperty::connectPairedControls() {
    // Paired controls: the partner follows silently, then the object is applied once.
    connect(Ploskost, &QSlider::valueChanged, this, [this](int v) {
        // While ShowObject is loading it sets both partners itself, so neither may push its value
        // into the other.
        if (filling_) return;
        // Without the block the partner's own handler would run as well, setting this control back
        // and applying the object a second time.
        const QSignalBlocker block(Ploskost1);
        Ploskost1->setValue(v - kLayerOffset);
        changed(nullptr);
    });
    connect(Ploskost1, &QSpinBox::valueChanged, this, [this](int v) {
        if (filling_) return;
        const QSignalBlocker block(Ploskost);
        Ploskost->setValue(v + kLayerOffset);
        changed(nullptr);
    });
    connect(ZEVSpinEdit1, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (filling_) return;
        const QSignalBlocker block(TrackBar1);
        // The block matters most here: a width of 250.5 moves the slider to 100, and the slider's
        // handler would otherwise write 100 back into the spin box and lose the typed width.
        TrackBar1->setValue(int(std::clamp<int64_t>(plat::Round(v), 0, kWidthTrackMax)));
        // The value is captured so that changed can give it to each member when the object is a
        // group; for the object itself ApplyToObject reads the spin box.
        changed([v](TZEVMapObjectMem& m) { m.Width = float(v); });
    });
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        if (filling_) return;
        const QSignalBlocker block(ZEVSpinEdit1);
        ZEVSpinEdit1->setValue(v);
        changed([v](TZEVMapObjectMem& m) { m.Width = float(v); });
    });
    connect(AngleText, &QSpinBox::valueChanged, this, [this](int v) {
        if (filling_) return;
        const QSignalBlocker block(AngleText1);
        AngleText1->setValue(v);
        changed(nullptr);
    });
    connect(AngleText1, &QSlider::valueChanged, this, [this](int v) {
        if (filling_) return;
        const QSignalBlocker block(AngleText);
        AngleText->setValue(v);
        changed(nullptr);
    });
}

void TCartorixProperty::connectStyleControls() {
    // Passed without a member action, so locking a group sets the flag on the group's own record
    // and leaves its members' flags alone.
    connect(Locked, &QCheckBox::toggled, this, [this] { changed(nullptr); });
    connect(HeightObject, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { changed([v](TZEVMapObjectMem& m) { m.Height = float(v); }); });
    Shape1->OnChange = [this] {
        const plat::TColor c = Shape1->Color();
        changed([c](TZEVMapObjectMem& m) { m.PenColor = c; });
    };
    Shape2->OnChange = [this] {
        const plat::TColor c = Shape2->Color();
        BrushStyle->update();
        changed([c](TZEVMapObjectMem& m) { m.BrushColor = c; });
    };
    connect(PenStyle, &QComboBox::currentIndexChanged, this, [this] {
        const uint8_t s = uint8_t(PenStyle->currentData().toInt());
        changed([s](TZEVMapObjectMem& m) { m.PenStyle = s; });
    });
    connect(PenCaps, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The custom row changes no flag, so choosing it leaves each member's line ends as they
        // were; ApplyToObject treats the object itself the same way.
        changed([i](TZEVMapObjectMem& m) {
            if (i == kCapsSquare) m.Flags |= kFlagSquareCaps;
            else if (i == kCapsStandart) m.Flags &= ~kFlagSquareCaps;
        });
    });
    connect(Border, &QCheckBox::toggled, this, [this](bool on) {
        // Only this one bit is set or cleared, which keeps every member's other flags.
        changed([on](TZEVMapObjectMem& m) { m.Flags = on ? (m.Flags | kFlagTwoPass) : (m.Flags & ~kFlagTwoPass); });
    });
    connect(BrushStyle, &QComboBox::currentIndexChanged, this, [this] {
        const uint8_t s = uint8_t(BrushStyle->currentData().toInt());
        changed([s](TZEVMapObjectMem& m) { m.BrushStyle = s; });
    });
    connect(AlphaTrack, &QSlider::valueChanged, this,
            [this](int v) { changed([v](TZEVMapObjectMem& m) { m.Alpha = uint8_t(v); }); });
}

void TCartorixProperty::connectPageControls() {
    const auto plain = [this] { changed(nullptr); };
    connect(FontName, &QComboBox::currentIndexChanged, this, plain);
    connect(FontSize, &QDoubleSpinBox::valueChanged, this, plain);
    // textEdited fires for typing only and not for setText, unlike the valueChanged signals around
    // it.
    connect(EditText, &QLineEdit::textEdited, this, plain);
    connect(NameLib, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 when the list is cleared or a note's library is not found in it; there
        // is no library to switch to then.
        if (filling_ || i < 0) return;
        ViewIcon->SetNameLib(NameLib->itemText(i));
        // A picture of the chosen library, never one left from the other; applied once below.
        filling_ = true;
        // Selecting a picture may report back through OnClickThumbnail; with filling_ set, such a
        // report is dropped by changed, and the library and picture are applied together
        // afterwards.
        ViewIcon->SetNomerSelect(0);
        filling_ = false;
        changed(nullptr);
    });
    ViewIcon->OnClickThumbnail = [this](TZevViewIcon*, int, int, const QString&, const QString&, int) {
        changed(nullptr);
    };
    connect(AlphaCheckBox, &QCheckBox::toggled, this, plain);
    AlphaColorShape->OnChange = plain;
    ImagePreview->OnPickColor = [this](plat::TColor c) {
        // A colour picked from the preview counts only while its square is enabled, which is not
        // the case when the whole page is disabled for a locked or missing object.
        if (filling_ || !AlphaColorShape->isEnabled()) return;
        AlphaColorShape->SetColor(c);
        changed(nullptr);
    };
}

// ---- Map -------------------------------------------------------------------------------------

void TCartorixProperty::SetMap(TCartorix* Map) {
    // Also ends the mutual call: should the map call back from SetCartorixProperty with itself,
    // map_ already holds it and nothing more happens.
    if (Map == map_) return;
    TCartorix* old = map_;
    map_ = Map;
    // The old map is released only if it still points at this panel, so a panel that has since
    // taken its place is not disconnected.
    if (old != nullptr && old->CartorixProperty() == this) old->SetCartorixProperty(nullptr);
    icons_ = map_ != nullptr ? &NoteIcons(*map_) : nullptr;
    if (map_ != nullptr && map_->CartorixProperty() != this) map_->SetCartorixProperty(this);
    ShowObject();
}

void TCartorixProperty::DetachMap() {
    TCartorix* old = map_;
    // Cleared before the map is told, so that a call back into the panel finds no map and cannot
    // start detaching again.
    map_ = nullptr;
    icons_ = nullptr;
    // The icon library was obtained from the map being left, so the view must drop its pointer
    // too.
    ViewIcon->SetZevIcon(nullptr);
    if (old != nullptr && old->CartorixProperty() == this) old->SetCartorixProperty(nullptr);
    setEditable(false);
}

void TCartorixProperty::setEditable(bool editable) {
    // Locked is deliberately absent from this list: it has to stay usable on a locked object, or
    // the object could not be unlocked here. The address box and the pages are disabled as
    // containers, which covers everything in them.
    for (QWidget* w : {static_cast<QWidget*>(Ploskost), static_cast<QWidget*>(Ploskost1),
                       static_cast<QWidget*>(HeightObject), static_cast<QWidget*>(ZEVSpinEdit1),
                       static_cast<QWidget*>(TrackBar1), static_cast<QWidget*>(Shape1),
                       static_cast<QWidget*>(PenStyle), static_cast<QWidget*>(PenCaps), static_cast<QWidget*>(Border),
                       static_cast<QWidget*>(Shape2), static_cast<QWidget*>(BrushStyle),
                       static_cast<QWidget*>(AlphaTrack), static_cast<QWidget*>(GroupBox2),
                       static_cast<QWidget*>(Pages)})
        w->setEnabled(editable);
}

void TCartorixProperty::fillAddressLists() {
    TNamedCodes names;
    // Refills one box. The handler, if set, gets the names before they are shown and can edit the
    // list, or clear active to leave the box without suggestions.
    const auto offer = [](QComboBox* box, const TNamedCodes& entries, const auto& handler) {
        QStringList list;
        for (const auto& e : entries) list.append(e.first);
        bool active = true;
        if (handler) handler(list, active);
        // clear also empties the edit field, so the text is saved first and put back at the end.
        const QString typed = box->currentText();
        box->clear();
        if (active) box->addItems(list);
        box->setEditText(typed);
    };
    map_->GetTowns(names);
    offer(Town, names, OnBeforeLoadTown);
    map_->GetStreets(names);
    offer(STREET, names, OnBeforeLoadStreet);
    offer(STREET1, names, OnBeforeLoadStreet);
}

void TCartorixProperty::ShowObject() {
    // Refuses to run inside itself, and also during ApplyToObject's post, where reloading the
    // controls would disturb the edit under way.
    if (applying_ || filling_) return;
    filling_ = true;
    // Declared right after the flag is set, so the early return below clears it as well.
    const TFlagReset reset{filling_};

    if (map_ == nullptr) {
        setEditable(false);
        Pages->setCurrentIndex(kPageNone);
        return;
    }
    // The fonts, icon libraries and address names belong to the map and are read again on each
    // call, so they match the map shown now.
    FontName->clear();
    FontName->addItem(map_->Options().FontSystem.get());
    FontName->addItem(map_->Options().FontSystem1.get());
    icons_ = &NoteIcons(*map_);
    NameLib->clear();
    for (int i = 0; i < icons_->LibraryCount(); ++i) NameLib->addItem(icons_->GetLibraryName(i));
    fillAddressLists();

    const TZEVMapObjectMem& obj = map_->CurrentObject;
    const bool selected = map_->SelectedObject && map_->CurrentObjectLoaded;
    // Editing needs all three: an object that is selected and loaded, not locked, and a map whose
    // options permit editing.
    setEditable(selected && obj.Locked == 0 && map_->Options().mpEdit);

    ID->setText(QString::number(obj.ID));
    Locked->setChecked(obj.Locked != 0);
    Ploskost1->setValue(obj.Layer);
    // Clamped before the shift, so a layer beyond the limits lands on an end of the slider: layer
    // 100 becomes 64 and then position 128.
    Ploskost->setValue(std::clamp(obj.Layer, -kLayerOffset, kLayerOffset) + kLayerOffset);
    HeightObject->setValue(obj.Height);
    const TAdres& a = map_->CurrentAdres;
    Town->setEditText(a.Town);
    STREET->setEditText(a.Street);
    House->setText(a.House);
    STREET1->setEditText(a.Street1);
    House1->setText(a.House1);
    AlphaTrack->setValue(obj.Alpha);
    Shape1->SetColor(obj.PenColor);
    selectData(PenStyle, obj.PenStyle);
    // The custom row is chosen only when the flags equal kFlagPixelLine exactly; with any other
    // bit set as well, the square bit alone decides between the remaining two rows.
    PenCaps->setCurrentIndex(obj.Flags == kFlagPixelLine           ? kCapsCustom
                             : (obj.Flags & kFlagSquareCaps) != 0 ? kCapsSquare
                                                                   : kCapsStandart);
    Border->setChecked((obj.Flags & kFlagTwoPass) != 0);
    ZEVSpinEdit1->setValue(obj.Width);
    TrackBar1->setValue(int(std::clamp<int64_t>(plat::Round(obj.Width), 0, kWidthTrackMax)));
    Shape2->SetColor(obj.BrushColor);
    selectData(BrushStyle, obj.BrushStyle);

    int page = kPageNone;
    if (selected && obj.Kind == cText) {
        page = kPageText;
        TZEVMapText text;
        map_->GetText(text);
        FontName->setCurrentIndex(text.Font == 1 ? 1 : 0);
        FontSize->setValue(text.Size);
        AngleText->setValue(text.Angle);
        AngleText1->setValue(text.Angle);
        EditText->setText(text.Text);
    } else if (selected && obj.Kind == cBitmap) {
        page = kPageImage;
        TBitmapBlock block;
        map_->GetBitmapBlock(block);
        QImage picture;
        // Data that cannot be decoded leaves the image null and the preview blank. Saving depends
        // only on there being bytes, since they are written out without decoding.
        picture.loadFromData(block.Image);
        ImagePreview->SetPicture(picture);
        AlphaCheckBox->setChecked(block.Transparent != 0);
        AlphaColorShape->SetColor(block.TransparentColor);
        SaveImage->setEnabled(!block.Image.isEmpty());
    } else if (selected && obj.Kind == cZametka) {
        page = kPageIcon;
        TZEVMapZametka note;
        map_->GetZametka(note);
        ViewIcon->SetZevIcon(icons_);
        // The match ignores case. An unknown library gives -1 and an empty selection, yet the view
        // below still receives the note's names, and ApplyToObject reads them from the view, so
        // they are not lost.
        NameLib->setCurrentIndex(NameLib->findText(note.Library, Qt::MatchFixedString));
        ViewIcon->SetNameLib(note.Library);
        ViewIcon->SetNamePic(note.Picture);
    }
    Pages->setCurrentIndex(page);
}

// ---- Applying ----------------------------------------------------------------------------------

void TCartorixProperty::changed(const std::function<void(TZEVMapObjectMem&)>& toMember) {
    // The common gate for edits: signals caused by loading, and edits without a loaded object,
    // change nothing and leave no undo record.
    if (filling_ || map_ == nullptr || !map_->CurrentObjectLoaded) return;
    // The history takes the object before anything of it changes (members are shared).
    map_->RecordUndo(map_->CurrentIndex, 0);
    // Members get only the property that was touched, so changing a group's pen colour keeps the
    // members' differing widths. The group's own record, like a single object, is written by
    // ApplyToObject from all the controls.
    if (toMember && map_->CurrentObject.Kind == cGroup) forEachMember(map_->CurrentObject, toMember);
    ApplyToObject();
}

void TCartorixProperty::ApplyToObject() {
    if (filling_ || map_ == nullptr || !map_->CurrentObjectLoaded) return;
    TCartorix& map = *map_;
    plat::TRect before;
    // Measured before any field changes, because a new width, text or angle can move the bounds
    // and the old area has to be repainted too.
    map.ObjectScreenRect(map.CurrentObject, before);
    map.RecordUndo(map.CurrentIndex, 0);

    TZEVMapObjectMem& obj = map.CurrentObject;
    obj.Locked = Locked->isChecked() ? 1 : 0;
    obj.Layer = Ploskost1->value();
    obj.Alpha = uint8_t(AlphaTrack->value());
    obj.PenColor = Shape1->Color();
    obj.PenStyle = uint8_t(PenStyle->currentData().toInt());
    // With the custom row selected neither branch runs and the square bit keeps its value.
    if (PenCaps->currentIndex() == kCapsSquare) obj.Flags |= kFlagSquareCaps;
    else if (PenCaps->currentIndex() == kCapsStandart) obj.Flags &= ~kFlagSquareCaps;
    obj.Flags = Border->isChecked() ? (obj.Flags | kFlagTwoPass) : (obj.Flags & ~kFlagTwoPass);
    obj.Width = float(ZEVSpinEdit1->value());
    obj.Height = float(HeightObject->value());
    obj.BrushColor = Shape2->Color();
    obj.BrushStyle = uint8_t(BrushStyle->currentData().toInt());
    if (obj.Kind == cText) {
        TZEVMapText text;
        // The stored text is fetched first and only the fields that have controls are replaced, so
        // the rest survives; the bitmap and note branches below do the same.
        map.GetText(text);
        text.Font = uint8_t(FontName->currentIndex() == 1 ? 1 : 0);
        text.Size = float(FontSize->value());
        text.Angle = AngleText->value();
        text.Text = EditText->text();
        map.SetText(text);
        map.CurrentText = text;
    } else if (obj.Kind == cBitmap) {
        TBitmapBlock block;
        map.GetBitmapBlock(block);
        block.Transparent = AlphaCheckBox->isChecked() ? 1 : 0;
        block.TransparentColor = AlphaColorShape->Color();
        map.SetBitmapBlock(block);
    } else if (obj.Kind == cZametka) {
        TZEVMapZametka note;
        map.GetZametka(note);
        // Cut to kNoteNameCapacity characters, the longest name passed on to the note.
        note.Library = ViewIcon->NameLib().left(kNoteNameCapacity);
        note.Picture = ViewIcon->NamePic().left(kNoteNameCapacity);
        map.SetZametka(note);
    }
    // Set before the post, so that a ShowObject call arriving from the map during it returns at
    // once; the guard clears the flag on leaving, even after an exception.
    applying_ = true;
    const TFlagReset reset{applying_};
    map.PostObject();
    map.Dirty = true;
    plat::TRect after;
    map.ObjectScreenRect(map.CurrentObject, after);
    plat::TRect both;
    // Covers the old and new positions together, so one redraw both erases the former picture of
    // the object and draws the present one.
    UnionOfRects(std::vector<plat::TRect>{before, after}, both);
    map.RedrawRect(both);
    map.Repaint();
}

void TCartorixProperty::applyAddress() {
    if (filling_ || map_ == nullptr || !map_->CurrentObjectLoaded) return;
    // The address goes into the map's current address before ApplyToObject posts the object;
    // ApplyToObject itself does not read the address controls.
    TAdres& a = map_->CurrentAdres;
    a.Town = Town->currentText();
    a.Street = STREET->currentText();
    a.House = House->text();
    a.Street1 = STREET1->currentText();
    a.House1 = House1->text();
    ApplyToObject();
    TZEVMapObjectMem& obj = map_->CurrentObject;
    // Asked after the group itself has been posted, so answering No still leaves the group with
    // the new address and only spares its members.
    if (obj.Kind == cGroup &&
        plat::MessageDlg(QStringLiteral("Вы действительно хотите присвоить адрес всем объектам группы?"),
                         plat::MsgKind::Confirmation, plat::MsgButtons::YesNo) == plat::MsgResult::Yes) {
        // Read after the post, and held by its own reference while the members are being changed.
        const TSharedRef<TAddressBlock> block = obj.Address;
        const uint8_t has = obj.HasAddress;
        forEachMember(obj, [&](TZEVMapObjectMem& m) {
            m.HasAddress = has;
            // Each member gets a separate copy, so a later edit of one member's address block does
            // not show up in the others. Without a block the member's address becomes null.
            m.Address = block ? MakeShared<TAddressBlock>(*block) : nullptr;
        });
        map_->Dirty = true;
        map_->Redraw();
        map_->Repaint();
    }
    // Called after either answer to the question, and for objects that are not groups.
    if (OnAfterApply) OnAfterApply(this);
}

// ---- Image page -------------------------------------------------------------------------------

void TCartorixProperty::loadImage() {
    if (map_ == nullptr || map_->CurrentObject.Kind != cBitmap) return;
    QString name;
    if (!plat::OpenFileDialog(QStringLiteral("Загрузить растр"), QStringLiteral("Bitmaps (*.bmp)|*.bmp"), name))
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    // The content decides the format: a name's extension may say anything.
    const int format = BitmapBlockFormatOf(bytes);
    // Content of no recognised format is refused before the map is touched, so the old picture
    // stays.
    if (format < 0) return;
    TBitmapBlock block;
    // Starting from the stored block keeps its other settings; only the bytes and their format are
    // replaced.
    map_->GetBitmapBlock(block);
    block.Image = bytes;
    block.Format = uint8_t(format);
    map_->SetBitmapBlock(block);
    ApplyToObject();
    // Loads the new picture into the preview. It has to follow ApplyToObject, which would
    // otherwise not yet have posted the object being shown.
    ShowObject();
}

void TCartorixProperty::saveImage() {
    if (map_ == nullptr || map_->CurrentObject.Kind != cBitmap) return;
    TBitmapBlock block;
    map_->GetBitmapBlock(block);
    if (block.Image.isEmpty()) return;
    // Format 1 is saved as JPEG and everything else as BMP. The stored bytes are written
    // unchanged, so this choice affects only the dialog's filter and extension.
    const bool jpeg = block.Format == 1;
    QString name;
    if (!plat::SaveFileDialog(QStringLiteral("Сохранить растр в файл"),
                              jpeg ? QStringLiteral("JPEG (*.jpg)|*.jpg|") : QStringLiteral("Bitmaps (*.bmp)|*.bmp|"),
                              jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp"), name))
        return;
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(block.Image);
}

void TCartorixProperty::resetImage() {
    if (map_ == nullptr || map_->CurrentObject.Kind != cBitmap || !map_->CurrentObjectLoaded) return;
    // Recorded before the block is refitted, so that undo can bring back the earlier
    // transformation; the record made in ApplyToObject would come too late for that.
    map_->RecordUndo(map_->CurrentIndex, 0);
    TBitmapBlock block;
    map_->GetBitmapBlock(block);
    map_->FitBitmapBlock(block);
    map_->SetBitmapBlock(block);
    // The bounds and the centre depend on the refitted block, so they are recalculated after it is
    // stored and before ApplyToObject posts and redraws the object.
    map_->CalcCurrentBounds();
    CalcLocalCentre(map_->CurrentObject);
    ApplyToObject();
}
