/*
 * Builds the two-page settings dialog and carries its values between the controls, the current
 * town's options and the caller. On every show, FormShow lays the town's stored settings over what
 * the controls hold; after acceptance Ask collects the controls into a TOptionsChoice, and the
 * caller gets only that. Two things act before acceptance: picking a panel side emits a signal,
 * and clicking a skin applies it. The defaults button is the one path here that writes the town's
 * options directly, after which it refreshes the controls and accepts. The controls are the only
 * working state, so hidden ones also take part in the round trip.
 */
#include "mainwindow/options_dialog.h"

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

// Gives a town only when its Options exist as well, so callers may dereference Options after a
// single null check.
TTown* currentTown() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    return t != nullptr && t->Options ? t : nullptr;
}

// Null until DataModuleCustom exists. The manager belongs to that module, so callers borrow the
// pointer and must test it.
plat::SkinManager* skinManager() {
    return DataModuleCustom != nullptr ? &DataModuleCustom->sSkinManager1 : nullptr;
}

// The button's "ColorValue" property is the stored colour, and the icon is just a picture of it.
// Cancelling the colour picker returns an invalid QColor, which leaves the old value in place. The
// initial SetColour with 0 makes sure the property and the swatch exist before any settings are
// loaded.
QToolButton* colourControl(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIconSize(QSize(48, 14));
    b->setFixedWidth(60);
    QObject::connect(b, &QToolButton::clicked, b, [b] {
        const QColor chosen = QColorDialog::getColor(plat::toQColor(b->property("ColorValue").toInt()), b);
        if (chosen.isValid()) TfOptions::SetColour(b, int(plat::fromQColor(chosen)));
    });
    TfOptions::SetColour(b, 0);
    return b;
}

// A titled box around one combo of choices.
QGroupBox* choiceBox(QWidget* page, const QString& title, const char* name, const QStringList& items,
                     QComboBox*& combo) {
    auto* box = new QGroupBox(title, page);
    combo = new QComboBox(box);
    combo->setObjectName(QString::fromLatin1(name));
    // The order of items is the meaning of the value: the combo's index is what Choice returns and
    // ShowChoice sets, so reordering the texts would change what stored numbers mean.
    combo->addItems(items);
    (new QVBoxLayout(box))->addWidget(combo);
    return box;
}

} // namespace

TfOptions::TfOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fOptions"));
    setWindowTitle(QStringLiteral("Настройки"));
    auto* v = new QVBoxLayout(this);
    // The dialog keeps the size its layout asks for, so the user cannot resize it.
    v->setSizeConstraint(QLayout::SetFixedSize);
    auto* pages = new QTabWidget(this);
    v->addWidget(pages);
    // Both pages must be built before the connections below, because sBitBtn3, sSprPosition and
    // SkinsListBox are created there.
    buildGeneralPage(pages);
    buildLooksPage(pages);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    sBitBtn1 = new QPushButton(QStringLiteral("Применить"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    sBitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    v->addLayout(buttons);

    connect(sBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(sBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { sBitBtn3Click(); });
    // QComboBox::activated fires only on a user's pick, so ShowChoice can set the index without
    // announcing a panel side.
    connect(sSprPosition, &QComboBox::activated, this, [this] { sSprPositionClick(); });
    // itemClicked likewise ignores selection made by code, so marking the current skin in
    // GenerateSkinsList does not apply it again.
    connect(SkinsListBox, &QListWidget::itemClicked, this, [this] { SkinsListBoxClick(); });
    // The window frame is the desktop's own: nothing to draw.
    GenerateSkinsList();
}

// "Общие": the map move, the panel side, the selection colour, pseudo-3D, the
// smoothing, the defaults button, and the hidden card frame and suggestion limit.
void TfOptions::buildGeneralPage(QTabWidget* pages) {
    auto* general = new QWidget(pages);
    pages->addTab(general, QStringLiteral("Общие"));
    auto* g = new QVBoxLayout(general);
    g->addWidget(choiceBox(general, QStringLiteral("Перемещение между объектами"), "sMapViewCh",
                           {QStringLiteral("Перелет"), QStringLiteral("Мгновенно")}, sMapViewCh));
    g->addWidget(choiceBox(general, QStringLiteral("Расположение справочника"), "sSprPosition",
                           {QStringLiteral("Слева"), QStringLiteral("Справа")}, sSprPosition));
    auto* selectedRow = new QFormLayout;
    sColorSelected = colourControl(general, "sColorSelected");
    selectedRow->addRow(QStringLiteral("Цвет выделенного объекта"), sColorSelected);
    g->addLayout(selectedRow);
    scbPsevdo3d = new QCheckBox(QStringLiteral(" Псевдо 3D"), general);
    scbPsevdo3d->setObjectName(QStringLiteral("scbPsevdo3d"));
    g->addWidget(scbPsevdo3d);
    g->addWidget(buildSmoothingBox(general));
    sBitBtn3 = new QPushButton(QStringLiteral("Восстановить настройки по-умолчанию"), general);
    sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
    // Push buttons in a dialog are auto-default, so Enter could otherwise trigger this one, which
    // overwrites the town's options and closes the dialog.
    sBitBtn3->setAutoDefault(false);
    g->addWidget(sBitBtn3);
    CheckBox4 = new QCheckBox(QStringLiteral("Отображение рамки карточки"), general);
    CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
    // Hidden, yet still set by ShowChoice and read by Choice, so its state survives a pass through
    // the dialog.
    CheckBox4->setVisible(false);
    sEdit2 = new QLineEdit(QStringLiteral("200"), general);
    sEdit2->setObjectName(QStringLiteral("sEdit2"));
    sEdit2->setVisible(false);
    g->addStretch(1);
}

// The smoothing slider from none to the best, its ends named under it.
QGroupBox* TfOptions::buildSmoothingBox(QWidget* page) {
    auto* smoothBox = new QGroupBox(QStringLiteral("Сглаживание карты"), page);
    auto* sv = new QVBoxLayout(smoothBox);
    stbAntiAliasing = new QSlider(Qt::Horizontal, smoothBox);
    stbAntiAliasing->setObjectName(QStringLiteral("stbAntiAliasing"));
    // The slider clamps to this range: a stored smoothing of 7 shows as 4, and Choice then returns
    // 4.
    stbAntiAliasing->setRange(0, 4);
    stbAntiAliasing->setPageStep(1);
    stbAntiAliasing->setTickPosition(QSlider::TicksBelow);
    sv->addWidget(stbAntiAliasing);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("Без сглаживания"), smoothBox));
    ends->addStretch(1);
    ends->addWidget(new QLabel(QStringLiteral("Лучшее сглаживание"), smoothBox));
    sv->addLayout(ends);
    return smoothBox;
}

// "Внешний вид": the skins and the card colours.
void TfOptions::buildLooksPage(QTabWidget* pages) {
    auto* looks = new QWidget(pages);
    pages->addTab(looks, QStringLiteral("Внешний вид"));
    auto* l = new QVBoxLayout(looks);
    auto* skinsBox = new QGroupBox(QStringLiteral("Скины"), looks);
    SkinsListBox = new QListWidget(skinsBox);
    SkinsListBox->setObjectName(QStringLiteral("SkinsListBox"));
    // Sorting makes a row's number differ from the skin's place in skinNames, so skins are looked
    // up by text and never by row.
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
    cf->addRow(QStringLiteral("Четная свернутая карточка"), sColorCollapsed);
    cf->addRow(QStringLiteral("Нечетная свернутая карточка"), sColorCollapsed2);
    cf->addRow(QStringLiteral("Четный адрес"), sColorEven);
    cf->addRow(QStringLiteral("Нечетный адрес"), sColorOdd);
    cf->addRow(QStringLiteral("Основной цвет"), sColorMain);
    cf->addRow(QStringLiteral("Развернутая карточка"), sColorExpanded);
    // Only the row is hidden; the control keeps the expanded colour, so Choice hands back the
    // value that was loaded.
    cf->setRowVisible(sColorExpanded, false);
    l->addWidget(cardBox);
}

// Property and swatch change together here. Setting the property alone would leave the button
// showing a colour other than the one Choice returns.
void TfOptions::SetColour(QToolButton* control, int colour) {
    if (control == nullptr) return;
    control->setProperty("ColorValue", colour);
    QPixmap swatch(48, 14);
    swatch.fill(plat::toQColor(colour));
    control->setIcon(QIcon(swatch));
}

// Loads the settings before the base class handles the event. With a current town this replaces
// most values given to ShowChoice earlier; the card frame and suggestion limit stay.
void TfOptions::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TfOptions::ShowChoice(const TOptionsChoice& c) {
    SetColour(sColorCollapsed, c.CollapsedColour);
    SetColour(sColorCollapsed2, c.CollapsedOddColour);
    SetColour(sColorExpanded, c.ExpandedColour);
    SetColour(sColorEven, c.EvenAddressColour);
    SetColour(sColorOdd, c.OddAddressColour);
    SetColour(sColorMain, c.MainColour);
    // A stored value outside the choices leaves the map move at its first choice.
    const bool known = c.MapMove >= 0 && c.MapMove < 2 && c.PanelSide >= 0 && c.PanelSide < 2;
    // One test covers both values: MapMove 1 with PanelSide 2 makes known false, so the map move
    // shows index 0 although 1 is valid by itself, and the side combo keeps its previous index.
    sMapViewCh->setCurrentIndex(known ? c.MapMove : 0);
    if (known) sSprPosition->setCurrentIndex(c.PanelSide);
    scbPsevdo3d->setChecked(c.Pseudo3D);
    stbAntiAliasing->setValue(c.AntiAliasing);
    SetColour(sColorSelected, c.SelectedColour);
    CheckBox4->setChecked(c.CardFrame);
    sEdit2->setText(c.SuggestionLimit);
}

// Reads the controls as they stand, without checking them; the suggestion limit is returned as raw
// text, which may be empty or not a number.
TOptionsChoice TfOptions::Choice() const {
    const auto colour = [](const QToolButton* control) { return control->property("ColorValue").toInt(); };
    TOptionsChoice c;
    c.MapMove = sMapViewCh->currentIndex();
    c.PanelSide = sSprPosition->currentIndex();
    c.SelectedColour = colour(sColorSelected);
    c.CollapsedColour = colour(sColorCollapsed);
    c.CollapsedOddColour = colour(sColorCollapsed2);
    c.ExpandedColour = colour(sColorExpanded);
    c.EvenAddressColour = colour(sColorEven);
    c.OddAddressColour = colour(sColorOdd);
    c.MainColour = colour(sColorMain);
    c.Pseudo3D = scbPsevdo3d->isChecked();
    c.AntiAliasing = stbAntiAliasing->value();
    c.CardFrame = CheckBox4->isChecked();
    c.SuggestionLimit = sEdit2->text();
    return c;
}

// exec shows the dialog, which runs FormShow through showEvent. The controls outlive the closing,
// so they can still be read after acceptance.
std::optional<TOptionsChoice> TfOptions::Ask() {
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Choice();
}

// The current town's settings over what the controls hold.
void TfOptions::FormShow() {
    TTown* t = currentTown();
    if (t == nullptr) return;
    const TOptions& o = *t->Options;
    // Starting from the controls' own values keeps the card frame and suggestion limit, which are
    // not taken from the town's options here.
    TOptionsChoice c = Choice();
    c.CollapsedColour = o.CC;
    c.CollapsedOddColour = o.CC2;
    c.ExpandedColour = o.CE;
    c.EvenAddressColour = o.CEv;
    c.OddAddressColour = o.CO;
    c.MainColour = o.CM;
    c.MapMove = o.MapMove;
    c.PanelSide = o.SprPosition;
    c.Pseudo3D = o.Pseudo3D;
    c.AntiAliasing = o.AntiAliasing;
    c.SelectedColour = o.CS;
    ShowChoice(c);
}

// Copies the defaults from TblOptions into the town's options. MapMove is not among them, so
// FormShow puts back the town's stored map move even if another was picked. Without a town or
// DataModule1 nothing is restored, but the dialog is still accepted.
void TfOptions::sBitBtn3Click() {
    TTown* t = currentTown();
    if (t != nullptr && DataModule1 != nullptr) {
        TOptions& o = *t->Options;
        try {
            plat::db::Table& table = DataModule1->TblOptions;
            // Opened on first use and left open for later calls.
            if (!table.Active()) table.Open();
            const auto f = [&](const char* name) { return table.FieldByName(QString::fromLatin1(name)); };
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
        // Set outside the table read, so it is assigned even when reading a field throws; fields
        // copied before the exception keep their new values.
        o.BalloonColor = 15915452;
        // Must come after the options are written and before accept, since Ask returns what the
        // controls show.
        FormShow();
        // Emitted by hand because FormShow changes the combo from code, which does not fire
        // activated.
        emit panelSideChosen(o.SprPosition);
    }
    // The restored values take effect as the OK path applies them (3D, smoothing, sB3d).
    accept();
}

void TfOptions::sSprPositionClick() {
    emit panelSideChosen(sSprPosition->currentIndex());
}

void TfOptions::SkinsListBoxClick() {
    plat::SkinManager* skins = skinManager();
    QListWidgetItem* item = SkinsListBox->currentItem();
    if (skins == nullptr || item == nullptr) return;
    const QString name = item->text();
    // The contains test also stops a click on the "No skins available" row, which is an ordinary
    // list item; the name comparison avoids reapplying the active skin.
    if (name == skins->skinName() || !skins->skinNames().contains(name)) return;
    skins->SetSkinName(name);
    skins->Apply();
}

// Clears first, so it can be called again to refresh the list. A missing skin manager and an empty
// list of names both end in the placeholder row.
void TfOptions::GenerateSkinsList() {
    SkinsListBox->clear();
    plat::SkinManager* skins = skinManager();
    const QStringList names = skins != nullptr ? skins->skinNames() : QStringList();
    if (names.isEmpty()) {
        SkinsListBox->addItem(QStringLiteral("No skins available"));
        return;
    }
    SkinsListBox->addItems(names);
    const auto current = SkinsListBox->findItems(skins->skinName(), Qt::MatchExactly);
    // When the active skin's name is not in the list, no row is selected here.
    if (!current.isEmpty()) SkinsListBox->setCurrentItem(current.front());
}
