/*
 * Narrows the current town's street names and one street's houses by typed text, and shows picks
 * on its map. Showing the dialog refills Streets and Towns; the list boxes hold only filtered
 * copies, so a choice is passed on as text and looked up again by name. Choosing a street loads
 * Houses and HouseObjects, which the house list and the zoom then use. The locality edit works
 * apart from these, with a drop-down of its own. Keys and focus changes arrive through
 * eventFilter, and the buttons write FindOk, FindStreet and FindHouse before the dialog closes.
 */
#include "features/streetsearch/find_form.h"

#include "features/core/guide_shell.h"
#include "towndata/house_number_font.h"
#include "map/cartorix.h"
#include "map/street_index.h"
#include "platform/rtl.h"
#include "platform/skin.h"
#include "towndata/data_module.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Clearing deletes the old items and with them the selection, so item pointers must not be kept
// across a refill.
void fillList(QListWidget* list, const QStringList& items) {
    list->clear();
    list->addItems(items);
}

// The match is case-sensitive and keeps the order of items. Callers pass the filter in upper case:
// "лен" arrives as "ЛЕН" and keeps a name with "ЛЕНИНА" in it.
QStringList containing(const QStringList& items, const QString& filter) {
    if (filter.isEmpty()) return items;
    QStringList out;
    for (const QString& s : items)
        if (s.contains(filter)) out.push_back(s);
    return out;
}

} // namespace

TfFindForm::TfFindForm(GuideShell& Shell, QWidget* parent) : QDialog(parent), shell_(Shell) {
    setObjectName(QStringLiteral("fFindForm"));
    setWindowTitle(QStringLiteral("Поиск объекта на карте"));
    setModal(true);

    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    sComboEdit1 = named(new QLineEdit(this), "sComboEdit1");
    sEditFilter = named(new QLineEdit(this), "sEditFilter");
    sListBox1 = named(new QListWidget(this), "sListBox1");
    sEditHouse = named(new QLineEdit(this), "sEditHouse");
    sListHouses = named(new QListWidget(this), "sListHouses");
    sBitBtn1 = named(new QPushButton(QStringLiteral("Показать улицу"), this), "sBitBtn1");
    sBitBtn2 = named(new QPushButton(QStringLiteral("Показать дом"), this), "sBitBtn2");
    bCancel = named(new QPushButton(QStringLiteral("Закрыть"), this), "bCancel");
    sCheckShow =
        named(new QCheckBox(QStringLiteral("Отображать объекты в реальном времени"), this), "sCheckShow");
    sCheckShow->setChecked(true);
    // Hidden but checked: both list handlers test this box, so their picks go to the map as long
    // as nothing unchecks it.
    sCheckShow->setVisible(false);
    sBitBtn2->setEnabled(false);
    // Enter belongs to the filters, never to a default button.
    for (QPushButton* b : {sBitBtn1, sBitBtn2, bCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(sEditFilter, 0, 0);
    grid->addWidget(sEditHouse, 0, 1);
    grid->addWidget(sListBox1, 1, 0);
    grid->addWidget(sListHouses, 1, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sBitBtn1);
    buttons->addWidget(sBitBtn2);
    buttons->addStretch(1);
    buttons->addWidget(bCancel);
    auto* v = new QVBoxLayout(this);
    v->addWidget(sComboEdit1);
    v->addLayout(grid, 1);
    v->addWidget(sCheckShow);
    v->addLayout(buttons);

    // The drop-down floats over the form, outside the layout.
    sLTownBox = named(new QListWidget(this), "sLTownBox");
    sLTownBox->setVisible(false);

    showPlaceholder();
    setFixedSize(520, 420);

    // textEdited comes only from the user's editing, not from setText() or clear(). Code that
    // changes a filter's text must therefore call the filter methods itself, as FormShow and
    // filterKey do.
    connect(sEditFilter, &QLineEdit::textEdited, this, [this] {
        FilterStreetList();
        FilterHouseList();
    });
    connect(sEditHouse, &QLineEdit::textEdited, this, [this] { FilterHouseList(); });
    connect(sListBox1, &QListWidget::itemClicked, this, [this] { sListBox1Click(); });
    connect(sListHouses, &QListWidget::itemClicked, this, [this] { sListHousesClick(); });
    connect(sComboEdit1, &QLineEdit::textEdited, this, [this] { comboEdited(); });
    // The "nothing found" line carries no flags and is turned away here. chooseTownLine reads the
    // current item, so the clicked one is made current first.
    connect(sLTownBox, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item != nullptr && (item->flags() & Qt::ItemIsSelectable)) {
            sLTownBox->setCurrentItem(item);
            chooseTownLine();
        }
    });
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { sBitBtn1eeeClick(); });
    for (QWidget* w : {static_cast<QWidget*>(sComboEdit1), static_cast<QWidget*>(sLTownBox),
                       static_cast<QWidget*>(sEditFilter), static_cast<QWidget*>(sEditHouse),
                       static_cast<QWidget*>(sListBox1), static_cast<QWidget*>(sListHouses)})
        w->installEventFilter(this);

    FormCreate();
}

// The window frame is the desktop's; the hidden lists are members.
void TfFindForm::FormCreate() {
    Streets.clear();
    Houses.clear();
    Towns.clear();
}

// Asked anew on every use rather than stored, so the dialog follows a change of town. Null without
// a town; callers must test it.
TCartorix* TfFindForm::map() const {
    TTown* town = CurrentTown();
    return town != nullptr ? town->Map : nullptr;
}

// The dialog object is reused, so its lists are reloaded at each show for the town that is current
// then.
void TfFindForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// Without a map the lists stay empty, and the two filter calls at the end leave both "Показать"
// buttons disabled.
void TfFindForm::FormShow() {
    Streets.clear();
    Towns.clear();
    if (TCartorix* m = map()) {
        TNamedCodes names;
        m->GetStreets(names);
        // Stops are kept among the map's streets, marked by "ОСТ." in the name. They are skipped
        // here; the transport page collects its stop names by the same mark.
        for (const auto& n : names)
            if (!n.first.contains(QStringLiteral("ОСТ."))) Streets.push_back(n.first);
        m->GetTowns(names);
        for (const auto& n : names)
            Towns.push_back(n.first);
    }
    Houses.clear();
    HouseObjects.clear();
    // Emptied before the filters run, or text left from the last use would narrow the new lists.
    sEditFilter->clear();
    sEditHouse->clear();
    fillList(sLTownBox, Towns);
    FilterStreetList();
    FilterHouseList();
    sEditFilter->setFocus();
}

// Always filters the full Streets, so deleting a letter brings names back. When no street is left,
// the houses are reloaded for an empty name, which drops those of the street chosen before.
void TfFindForm::FilterStreetList() {
    fillList(sListBox1, containing(Streets, plat::AnsiUpperCase(sEditFilter->text())));
    if (sListBox1->count() == 0) LoadStreetHouses(QString());
    sBitBtn1->setEnabled(sListBox1->count() > 0);
}

// The button follows the visible rows, not Houses: a street with houses but no match for the typed
// number leaves it disabled.
void TfFindForm::FilterHouseList() {
    fillList(sListHouses, containing(Houses, plat::AnsiUpperCase(sEditHouse->text())));
    sBitBtn2->setEnabled(sListHouses->count() > 0);
}

// Houses and HouseObjects are replaced together but are not parallel: one is sorted without
// repeats, the other is in map order. Never index one by a row of the other.
void TfFindForm::LoadStreetHouses(const QString& Street) {
    Houses.clear();
    HouseObjects.clear();
    // The map's street index keeps every house's key ranked: the street's houses
    // come sorted and once without reading an address.
    if (TCartorix* m = map(); m != nullptr) m->StreetIndex().SearchHousesOf(*m, Street, Houses, HouseObjects);
    FilterHouseList();
}

// A selected row wins, otherwise the top row counts as the choice, so a button works right after
// typing. An empty list gives an empty string.
QString TfFindForm::selectedOrFirst(const QListWidget* list) const {
    const QList<QListWidgetItem*> sel = list->selectedItems();
    if (!sel.isEmpty()) return sel.front()->text();
    return list->count() > 0 ? list->item(0)->text() : QString();
}

void TfFindForm::sListBox1Click() {
    const QList<QListWidgetItem*> sel = sListBox1->selectedItems();
    LoadStreetHouses(sel.isEmpty() ? QString() : sel.front()->text());
    TCartorix* m = map();
    TTown* town = CurrentTown();
    if (!sCheckShow->isChecked() || m == nullptr || HouseObjects.empty()) return;
    // The zoom comes first because the house number font is set from the scale it leaves; the
    // blinking starts last, on the final view.
    m->ZoomToObjects(HouseObjects, -1);
    if (town != nullptr && town->Options) UpdateHouseNumberFont(m, m->GetScale(), *town->Options);
    shell_.blinkMapObjects(HouseObjects, *m);
}

// Writes FindStreet and FindHouse while the dialog is still open. They can be filled after a
// cancelled search too, so only FindOk tells whether the user confirmed.
void TfFindForm::sListHousesClick() {
    if (!sCheckShow->isChecked()) return;
    FindStreet = selectedOrFirst(sListBox1);
    FindHouse = selectedOrFirst(sListHouses);
    showFoundHouse();
}

void TfFindForm::showFoundHouse() {
    TCartorix* m = map();
    if (m == nullptr) return;
    const int i = m->FindByAddress(-1, QString(), FindStreet, FindHouse);
    // An address the map does not know leaves the view where it was.
    if (i == -1) return;
    TTown* town = CurrentTown();
    shell_.viewMapObjects({i}, *m);
    if (town != nullptr && town->Options) UpdateHouseNumberFont(m, m->GetScale(), *town->Options);
    shell_.blinkMapObjects({i}, *m);
}

// ---- Filters' keys ----------------------------------------------------------

void TfFindForm::filterKey(QLineEdit* edit, QListWidget* list, int key) {
    // Down only moves the focus and keeps text and selection. The other keys eventFilter sends
    // here are the two Enter keys, which complete the text to the top row and choose it.
    if (key == Qt::Key_Down) {
        list->setFocus();
        return;
    }
    if (list->count() == 0) return;
    // Copied as text, since the refill below deletes the item it came from.
    const QString first = list->item(0)->text();
    // The text is set and filtered first; the choice then loads the houses of
    // this street, not of the one chosen before.
    edit->setText(first);
    if (list == sListBox1) {
        FilterStreetList();
        FilterHouseList();
    } else {
        FilterHouseList();
    }
    // The refilled list can also hold longer names that contain this one, so the row is found by
    // its exact text.
    const QList<QListWidgetItem*> same = list->findItems(first, Qt::MatchExactly);
    list->clearSelection();
    if (!same.isEmpty()) list->setCurrentItem(same.front());
    if (list == sListBox1)
        sListBox1Click();
    else
        sListHousesClick();
    edit->setCursorPosition(int(edit->text().size()));
}

// ---- Locality drop-down -----------------------------------------------------

// The placeholder is the edit's own text, grey and italic, with Tag 0.
void TfFindForm::showPlaceholder() {
    sComboEdit1->setText(kLocalityPlaceholder);
    setComboLook(true);
}

// Colour, italic and Tag change together. Handlers tell the placeholder from typed text by Tag
// alone (0 or 1), never by comparing strings.
void TfFindForm::setComboLook(bool placeholder) {
    plat::SetPlaceholderLook(sComboEdit1, placeholder);
    QFont f = sComboEdit1->font();
    f.setItalic(placeholder);
    sComboEdit1->setFont(f);
    sComboEdit1->setProperty("Tag", placeholder ? 0 : 1);
}

// Runs at every focus gain, so it must leave text with Tag 1 untouched.
void TfFindForm::sComboEdit1Enter() {
    if (sComboEdit1->property("Tag").toInt() != 0) return;
    sComboEdit1->clear();
    setComboLook(false);
}

void TfFindForm::sComboEdit1Exit() {
    // Down in the edit hands the focus to the drop-down; hiding it then would close the list the
    // user is entering.
    if (!sLTownBox->hasFocus()) sLTownBox->hide();
    if (plat::Trim(sComboEdit1->text()).isEmpty()) showPlaceholder();
}

// Both widgets are children of the form and share its coordinates. QRect::bottom() is the last row
// inside: an edit at top 10 with height 24 ends at 33, and the box starts at 36, two pixels clear.
void TfFindForm::placeTownBox() {
    const QRect r = sComboEdit1->geometry();
    sLTownBox->setGeometry(r.left(), r.bottom() + 1 + 2, r.width(), 160);
    sLTownBox->raise();
}

// Called on key press, despite the name. Enter here only closes the list; a locality is chosen
// from the list itself.
void TfFindForm::sComboEdit1KeyUp(int Key) {
    placeTownBox();
    switch (Key) {
    case Qt::Key_Down:
        if (sLTownBox->isVisible()) {
            sLTownBox->setFocus();
            QListWidgetItem* first = sLTownBox->count() > 0 ? sLTownBox->item(0) : nullptr;
            if (first != nullptr && (first->flags() & Qt::ItemIsSelectable)) sLTownBox->setCurrentItem(first);
        }
        break;
    case Qt::Key_Escape:
        sComboEdit1->clear();
        sLTownBox->hide();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        sLTownBox->hide();
        break;
    default:
        break;
    }
}

// Typing, deleting and pasting in the locality edit (any layout).
void TfFindForm::comboEdited() {
    placeTownBox();
    FiltrTown(plat::AnsiLowerCase(sComboEdit1->text()), sLTownBox);
    LastTownText = sComboEdit1->text();
    sLTownBox->show();
}

void TfFindForm::FiltrTown(const QString& Text, QListWidget* Box) {
    // Both sides are lowered here, so callers may pass text in any case.
    const QString text = plat::AnsiLowerCase(Text);
    Box->clear();
    for (const QString& t : Towns)
        if (text.isEmpty() || plat::AnsiLowerCase(t).contains(text)) Box->addItem(t);
    if (Box->count() == 0) {
        // A message, not a locality: it cannot be chosen.
        auto* line =
            new QListWidgetItem(QStringLiteral("\"") + text + QStringLiteral("\" нигде не встречается.."));
        line->setFlags(Qt::NoItemFlags);
        Box->addItem(line);
    }
}

void TfFindForm::chooseTownLine() {
    QListWidgetItem* item = sLTownBox->currentItem();
    // A list can have a current row that is not selected; such a row is not a choice.
    if (item == nullptr || !item->isSelected() || !(item->flags() & Qt::ItemIsSelectable)) return;
    const QString name = item->text();
    sComboEdit1Enter(); // a choice made while the placeholder shows replaces it
    sComboEdit1->setText(name);
    sLTownBox->hide();
    if (Towns.contains(name)) ShowLocality(name);
}

void TfFindForm::ShowLocality(const QString& Name) {
    TCartorix* m = map();
    if (m == nullptr) return;
    // Old blinking objects are dropped first. The search's return value is not needed, because the
    // objects it finds are read from FoundList.
    m->ClearBlinkObjects();
    m->FindByAddress(-1, Name, QString(), QString());
    shell_.viewMapObjects(m->FoundList, *m);
}

// ---- Buttons ----------------------------------------------------------------

void TfFindForm::sBitBtn1Click() {
    FindOk = true;
    FindStreet = selectedOrFirst(sListBox1);
    // A house clicked earlier in the list may still stand here; a street-only result must not
    // carry it.
    FindHouse.clear();
    accept();
}

void TfFindForm::sBitBtn2Click() {
    FindOk = true;
    FindStreet = selectedOrFirst(sListBox1);
    FindHouse = selectedOrFirst(sListHouses);
    // The button shows the house whether or not it was clicked in the list.
    if (!FindHouse.isEmpty()) showFoundHouse();
    accept();
}

void TfFindForm::sBitBtn1eeeClick() {
    reject();
}

void TfFindForm::reject() {
    FindOk = false;
    QDialog::reject();
}

// ---- Events -----------------------------------------------------------------

bool TfFindForm::eventFilter(QObject* watched, QEvent* event) {
    // Focus events are only watched and go on to the widget. Handled key presses return true,
    // which keeps them from the widget and from the dialog's own Enter and Escape.
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn && watched == sComboEdit1) {
        sComboEdit1Enter();
    } else if (type == QEvent::FocusOut && watched == sComboEdit1) {
        sComboEdit1Exit();
    } else if (type == QEvent::FocusOut && watched == sLTownBox) {
        if (!sLTownBox->hasFocus()) sLTownBox->hide();
    } else if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == sEditFilter && (enter || key == Qt::Key_Down)) {
            filterKey(sEditFilter, sListBox1, key);
            return true;
        }
        if (watched == sEditHouse && (enter || key == Qt::Key_Down)) {
            filterKey(sEditHouse, sListHouses, key);
            return true;
        }
        if (watched == sComboEdit1 && (enter || key == Qt::Key_Down || key == Qt::Key_Escape)) {
            sComboEdit1KeyUp(key);
            return true; // Escape clears the edit here; it does not close the dialog
        }
        if (watched == sLTownBox) {
            // currentRow() is 0 on the top row and -1 with none, and both lead back to the edit;
            // from row 1 the list moves up by itself. The selection is dropped so that no choice
            // is left behind.
            if (key == Qt::Key_Up && sLTownBox->currentRow() <= 0) {
                sLTownBox->clearSelection();
                sLTownBox->setCurrentRow(-1);
                sComboEdit1->setFocus();
                return true;
            }
            if (enter) {
                chooseTownLine();
                return true;
            }
            if (key == Qt::Key_Escape) {
                sComboEdit1->clear();
                sLTownBox->hide();
                sComboEdit1->setFocus();
                return true;
            }
        }
    } else if (type == QEvent::KeyRelease && (watched == sListBox1 || watched == sListHouses)) {
        // A selection moved by the keys counts as a click, as in a list box.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Taken on release because the list moves its selection on the press; by now
        // selectedItems() gives the new row.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End ||
            key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            if (watched == sListBox1)
                sListBox1Click();
            else
                sListHousesClick();
        }
    }
    return QDialog::eventFilter(watched, event);
}
