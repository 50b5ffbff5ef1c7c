/*
 * Builds the settings dialog, loads it from the current town's options and places the directory
 * panel beside or over the map. Each show copies the options into the controls, and the restore
 * button first refills the options from a database table. Side and skin choices act at once, while
 * the other controls only hold their values, since nothing here copies them back into the options.
 * The placement routine works on the main window through Form1 and uses no dialog member.
 */
#include "windows/options_dialog.h"

#include "mainwindow/form1.h"
#include "features/mapcoupling/zoom_slider.h"
#include "map/cartorix.h"
#include "platform/color.h"
#include "platform/db.h"
#include "platform/skin.h"
#include "towndata/data_module.h"
#include "towndata/data_module_custom.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <exception>

namespace {

constexpr int kMargin = 5;
constexpr int kGap = 3;
constexpr int kTownPanelHeight = 340;

// Gives null for a town without Options too, so callers may dereference Options after one null
// test.
TTown* currentTown() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    return t != nullptr && t->Options ? t : nullptr;
}

plat::SkinManager* skinManager() {
    return DataModuleCustom != nullptr ? &DataModuleCustom->sSkinManager1 : nullptr;
}

// The button's "ColorValue" property is the colour itself and the icon only pictures it. A click
// changes the control, not the town's options.
QToolButton* colourControl(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIconSize(QSize(48, 14));
    b->setFixedWidth(60);
    QObject::connect(b, &QToolButton::clicked, b, [b] {
        const QColor chosen = QColorDialog::getColor(plat::toQColor(b->property("ColorValue").toInt()), b);
        // Cancelling the picker gives an invalid QColor, and the old colour stays.
        if (chosen.isValid()) TfOptions::SetColour(b, int(plat::fromQColor(chosen)));
    });
    TfOptions::SetColour(b, 0);
    return b;
}

// The layout that holds a widget directly, searched below root.
QBoxLayout* layoutHolding(QLayout* root, QWidget* w) {
    // Ends the recursion as well: itemAt(i)->layout() is null for items that are widgets or
    // spacers. A holder that is not a QBoxLayout counts as not found.
    if (root == nullptr) return nullptr;
    if (root->indexOf(w) >= 0) return qobject_cast<QBoxLayout*>(root);
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout* found = layoutHolding(root->itemAt(i)->layout(), w)) return found;
    return nullptr;
}

} // namespace

TfOptions::TfOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto* v = new QVBoxLayout(this);
    // Ties the dialog's size to its contents, so the user cannot resize it.
    v->setSizeConstraint(QLayout::SetFixedSize);
    auto* pages = new QTabWidget(this);
    v->addWidget(pages);

    auto* general = new QWidget(pages);
    pages->addTab(general, QStringLiteral("Общие"));
    auto* g = new QVBoxLayout(general);
    auto* moveBox = new QGroupBox(QStringLiteral("Перемещение между объектами"), general);
    sMapViewCh = new QComboBox(moveBox);
    sMapViewCh->setObjectName(QStringLiteral("sMapViewCh"));
    sMapViewCh->addItems({QStringLiteral("Перелет"), QStringLiteral("Мгновенно")});
    (new QVBoxLayout(moveBox))->addWidget(sMapViewCh);
    g->addWidget(moveBox);
    auto* sideBox = new QGroupBox(QStringLiteral("Расположение справочника"), general);
    sSprPosition = new QComboBox(sideBox);
    sSprPosition->setObjectName(QStringLiteral("sSprPosition"));
    sSprPosition->addItems({QStringLiteral("Слева"), QStringLiteral("Справа")});
    (new QVBoxLayout(sideBox))->addWidget(sSprPosition);
    g->addWidget(sideBox);
    auto* selectedRow = new QFormLayout;
    sColorSelected = colourControl(general, "sColorSelected");
    selectedRow->addRow(QStringLiteral("Цвет выделенного объекта"), sColorSelected);
    g->addLayout(selectedRow);
    scbPsevdo3d = new QCheckBox(QStringLiteral(" Псевдо 3D"), general);
    scbPsevdo3d->setObjectName(QStringLiteral("scbPsevdo3d"));
    g->addWidget(scbPsevdo3d);
    auto* smoothBox = new QGroupBox(QStringLiteral("Сглаживание карты"), general);
    auto* sv = new QVBoxLayout(smoothBox);
    stbAntiAliasing = new QSlider(Qt::Horizontal, smoothBox);
    stbAntiAliasing->setObjectName(QStringLiteral("stbAntiAliasing"));
    stbAntiAliasing->setRange(0, 4);
    stbAntiAliasing->setPageStep(1);
    stbAntiAliasing->setTickPosition(QSlider::TicksBelow);
    sv->addWidget(stbAntiAliasing);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("Без сглаживания"), smoothBox));
    ends->addStretch(1);
    ends->addWidget(new QLabel(QStringLiteral("Лучшее сглаживание"), smoothBox));
    sv->addLayout(ends);
    g->addWidget(smoothBox);
    sBitBtn3 = new QPushButton(QStringLiteral("Восстановить настройки по-умолчанию"), general);
    sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
    // QPushButton is autoDefault inside a dialog unless told otherwise; this keeps Enter from
    // pressing the button and resetting the options.
    sBitBtn3->setAutoDefault(false);
    g->addWidget(sBitBtn3);
    CheckBox4 = new QCheckBox(QStringLiteral("Отображение рамки карточки"), general);
    CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
    CheckBox4->setVisible(false);
    sEdit2 = new QLineEdit(QStringLiteral("200"), general);
    sEdit2->setObjectName(QStringLiteral("sEdit2"));
    sEdit2->setVisible(false);
    g->addStretch(1);

    auto* looks = new QWidget(pages);
    pages->addTab(looks, QStringLiteral("Внешний вид"));
    auto* l = new QVBoxLayout(looks);
    auto* skinsBox = new QGroupBox(QStringLiteral("Скины"), looks);
    SkinsListBox = new QListWidget(skinsBox);
    SkinsListBox->setObjectName(QStringLiteral("SkinsListBox"));
    // Rows are in alphabetical order, not in that of skinNames(), so the skin code matches by text
    // and not by row number.
    SkinsListBox->setSortingEnabled(true);
    (new QVBoxLayout(skinsBox))->addWidget(SkinsListBox);
    l->addWidget(skinsBox);
    auto* cardBox = new QGroupBox(QStringLiteral("Цвета карточки"), looks);
    auto* cf = new QFormLayout(cardBox);
    sColorCollapsed = colourControl(cardBox, "sColorCollapsed");
    sColorCollapsed2 = colourControl(cardBox, "sColorCollapsed2");
    sColorEven = colourControl(cardBox, "sColorEven");
    sColorOdd = colourControl(cardBox, "sColorOdd");
    sColorMain = colourControl(cardBox, "sColorMain");
    sColorExpanded = colourControl(cardBox, "sColorExpanded");
    // Hidden and given no form row, but FormShow still loads CE into it, so its ColorValue can be
    // read.
    sColorExpanded->setVisible(false);
    cf->addRow(QStringLiteral("Четная свернутая карточка"), sColorCollapsed);
    cf->addRow(QStringLiteral("Нечетная свернутая карточка"), sColorCollapsed2);
    cf->addRow(QStringLiteral("Четный адрес"), sColorEven);
    cf->addRow(QStringLiteral("Нечетный адрес"), sColorOdd);
    cf->addRow(QStringLiteral("Основной цвет"), sColorMain);
    l->addWidget(cardBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    sBitBtn1 = new QPushButton(QStringLiteral("Применить"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    v->addLayout(buttons);

    // Closes with Accepted and does nothing else; applying the controls' values is up to the code
    // that handles that result.
    connect(sBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(sBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { sBitBtn3Click(); });
    // activated comes only from the user's choice, so setCurrentIndex in FormShow does not move
    // the panel. itemClicked below likewise ignores setCurrentItem.
    connect(sSprPosition, &QComboBox::activated, this, [this] { sSprPositionClick(); });
    connect(SkinsListBox, &QListWidget::itemClicked, this, [this] { SkinsListBoxClick(); });
    // The window frame is the desktop's own: nothing to draw.
    GenerateSkinsList();
}

// Sets property and swatch together, so the picture always matches the value that is read back. A
// null control is ignored.
void TfOptions::SetColour(QToolButton* control, int colour) {
    if (control == nullptr) return;
    control->setProperty("ColorValue", colour);
    QPixmap swatch(48, 14);
    swatch.fill(plat::toQColor(colour));
    control->setIcon(QIcon(swatch));
}

void TfOptions::showEvent(QShowEvent* event) {
    // Fills the controls on each show, so with a current town, choices left from a cancelled
    // session do not reappear.
    FormShow();
    QDialog::showEvent(event);
}

void TfOptions::FormShow() {
    TTown* t = currentTown();
    // Without a town the controls keep what they held.
    if (t == nullptr) return;
    const TOptions& o = *t->Options;
    SetColour(sColorCollapsed, o.CC);
    SetColour(sColorCollapsed2, o.CC2);
    SetColour(sColorExpanded, o.CE);
    SetColour(sColorEven, o.CEv);
    SetColour(sColorOdd, o.CO);
    SetColour(sColorMain, o.CM);
    // A stored value outside the choices leaves the map move at its first choice.
    const bool known = o.MapMove >= 0 && o.MapMove < 2 && o.SprPosition >= 0 && o.SprPosition < 2;
    // One test covers both fields. With MapMove 1 and SprPosition 5, known is false: the map move
    // shows entry 0 and the side box keeps its present entry.
    sMapViewCh->setCurrentIndex(known ? o.MapMove : 0);
    if (known) sSprPosition->setCurrentIndex(o.SprPosition);
    scbPsevdo3d->setChecked(o.Pseudo3D);
    // The slider limits the value to its range, so a stored 7 shows as 4.
    stbAntiAliasing->setValue(o.AntiAliasing);
    SetColour(sColorSelected, o.CS);
}

void TfOptions::sBitBtn3Click() {
    TTown* t = currentTown();
    if (t != nullptr && DataModule1 != nullptr) {
        // A reference: the assignments below change the town's options directly, before the dialog
        // closes.
        TOptions& o = *t->Options;
        try {
            plat::db::Table& table = DataModule1->TblOptions;
            if (!table.Active()) table.Open();
            const auto f = [&](const char* name) { return table.FieldByName(QString::fromLatin1(name)); };
            // Fields are read one by one. If one throws, those already read keep their new values,
            // the rest keep their old ones, and the method carries on.
            o.P1 = f("P1").AsFloat();
            o.P2 = f("P2").AsFloat();
            o.M1 = f("M1").AsFloat();
            o.CC = f("CC").AsInteger();
            o.CC2 = f("CC2").AsInteger();
            o.CE = f("CE").AsInteger();
            o.CEv = f("CEV").AsInteger();
            o.CO = f("CO").AsInteger();
            o.CM = f("CM").AsInteger();
            o.CS = f("CS").AsInteger();
            o.SprPosition = f("SprPosition").AsInteger();
            o.Pseudo3D = f("3d").AsBoolean();
            o.AntiAliasing = uint8_t(f("AntiAliasing").AsInteger());
        } catch (const std::exception&) {
        }
        // Outside the try block, so it is set even when reading the table fails.
        o.BalloonColor = 15915452;
        // Must come before accept(), so that the controls already show the restored values when
        // the dialog reports its result.
        FormShow();
        changeSprPosition(o.SprPosition);
    }
    // The restored values take effect as the OK path applies them (3D, smoothing, sB3d).
    accept();
}

void TfOptions::sSprPositionClick() {
    // Moves the panel at once but leaves the stored SprPosition alone.
    changeSprPosition(sSprPosition->currentIndex());
}

void TfOptions::SkinsListBoxClick() {
    plat::SkinManager* skins = skinManager();
    QListWidgetItem* item = SkinsListBox->currentItem();
    if (skins == nullptr || item == nullptr) return;
    const QString name = item->text();
    // Skips the skin already in use, and also the "No skins available" row, whose text is not a
    // skin name.
    if (name == skins->skinName() || !skins->skinNames().contains(name)) return;
    skins->SetSkinName(name);
    skins->Apply();
}

void TfOptions::GenerateSkinsList() {
    SkinsListBox->clear();
    plat::SkinManager* skins = skinManager();
    const QStringList names = skins != nullptr ? skins->skinNames() : QStringList();
    if (names.isEmpty()) {
        SkinsListBox->addItem(QStringLiteral("No skins available"));
        return;
    }
    SkinsListBox->addItems(names);
    // Looks the current skin up by name because sorting has moved the rows. With no match, nothing
    // is selected.
    const auto current = SkinsListBox->findItems(skins->skinName(), Qt::MatchExactly);
    if (!current.isEmpty()) SkinsListBox->setCurrentItem(current.front());
}

void TfOptions::changeSprPosition(int Side) {
    if ((Side != 0 && Side != 1) || Form1 == nullptr) return;
    TForm1& f = *Form1;
    QWidget* central = f.centralWidget();
    QWidget* mapSide = central != nullptr ? central->findChild<QWidget*>(QStringLiteral("pnlMap")) : nullptr;
    auto* row = central != nullptr ? qobject_cast<QBoxLayout*>(central->layout()) : nullptr;
    // Everything the row needs is checked before the first change, so an early return leaves the
    // layout as it was.
    if (row == nullptr || mapSide == nullptr || f.sBannerPanel == nullptr) return;

    // A hidden directory panel (Tag 1) keeps only its banner and module buttons: it
    // leaves the row, the map takes the whole width, and the panel floats over the
    // map's top corner on its side.
    const bool hidden = f.sBannerPanel->property("Tag").toInt() == 1;
    // removeWidget only ends the layout's control. The panel keeps its parent, and setGeometry can
    // then place it freely.
    if (hidden && row->indexOf(f.sBannerPanel) >= 0) row->removeWidget(f.sBannerPanel);
    // The directory panel and the map side change places.
    // The window's resize calls this too: the layouts change only when the side does.
    const bool swap = !hidden && row->indexOf(f.sBannerPanel) != (Side == 0 ? 0 : 1);
    // indexOf gives -1 for a panel that was floating, which differs from both 0 and 1, so a panel
    // shown again always goes back into the row. A docked panel at index 0 with Side 1 also swaps;
    // with Side 0 it stays.
    if (swap) {
        // Both leave the row first because addWidget appends: the order of the calls below is then
        // the order from left to right. Stretch 1 gives the map the spare width.
        row->removeWidget(f.sBannerPanel);
        row->removeWidget(mapSide);
        if (Side == 0) {
            row->addWidget(f.sBannerPanel);
            row->addWidget(mapSide, 1);
        } else {
            row->addWidget(mapSide, 1);
            row->addWidget(f.sBannerPanel);
        }
    }

    // Module buttons from the outer edge inwards, 3 pixels apart.
    std::vector<QToolButton*> order{f.sbMenu, f.NedvBtn, f.TranspButton, f.BookmarkBtn, f.TopicButton, f.ToolButton};
    // Side 0 puts sbMenu leftmost, Side 1 puts ToolButton there.
    if (Side == 1) std::reverse(order.begin(), order.end());
    QBoxLayout* modules = layoutHolding(f.sBannerPanel->layout(), f.ToolButton);
    // The first button alone tells whether the order is right, so repeated calls for the same side
    // leave the buttons alone.
    if (modules != nullptr && modules->indexOf(order.front()) != 0) {
        while (QLayoutItem* item = modules->takeAt(0)) delete item; // the buttons stay, their places go
        for (QToolButton* b : order) modules->addWidget(b);
        modules->addStretch(1);
        modules->setSpacing(kGap);
        modules->setContentsMargins(kMargin - 2, 0, 0, 0);
    }
    // Forces the pending layout work now. The code below reads positions and widths, which would
    // otherwise still be those from before the change.
    row->activate();
    for (QWidget* w : std::initializer_list<QWidget*>{f.sBannerPanel, mapSide})
        if (QLayout* inner = w->layout()) inner->activate();
    if (hidden) {
        const QWidget* below = f.spcTowns != nullptr ? static_cast<QWidget*>(f.spcTowns->tabBar()) : f.ToolPanel;
        // Bottom edge of the bar in the central widget's coordinates, plus the margin.
        const int top = below != nullptr ? below->mapTo(central, QPoint(0, below->height())).y() + kMargin : 0;
        const int w = f.sBannerPanel->width();
        // With the map side at x 0, 1000 wide, and a panel 240 wide, left is 5 for Side 0 and 1000
        // - 240 - 5 = 755 for Side 1.
        const int left = Side == 0 ? mapSide->x() + kMargin : mapSide->x() + mapSide->width() - w - kMargin;
        f.sBannerPanel->setGeometry(left, top, w, f.sBannerPanel->height());
        // The panel overlaps the map here and must be stacked above it to be seen.
        f.sBannerPanel->raise();
    }

    // The floating town panel sits under the map's tool bar, beside the directory panel.
    if (f.sTownPanel != nullptr && f.ToolPanel != nullptr) {
        // Read only now, after the panel was docked or floated, since the town panel is placed
        // from its edges.
        const QRect banner = f.sBannerPanel->geometry();
        const int toolBottom = f.ToolPanel->mapTo(central, QPoint(0, f.ToolPanel->height())).y();
        const int w = f.sTownPanel->width();
        // A banner at x 0, 240 wide, gives 245 on the left. On the right, a banner at 760 and a
        // town panel 300 wide give 460, with no gap between them.
        const int left = Side == 0 ? banner.x() + banner.width() + kMargin : banner.x() - w;
        f.sTownPanel->setGeometry(left, toolBottom + kMargin, w, kTownPanelHeight);
    }

    // Comes last, once the map side has its new geometry.
    if (TTown* t = currentTown(); t != nullptr && t->ScaleBar != nullptr && t->Map != nullptr) {
        t->ScaleBar->PlaceForSide(Side);
        t->ScaleBar->LayoutParts();
    }
}
