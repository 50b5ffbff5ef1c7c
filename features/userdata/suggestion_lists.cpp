/*
 * Offers rubrics, streets and house numbers in lists that float under three search edits. Typing
 * filters the town's data and fills the list of that edit; Enter or a click takes an entry over
 * into the edit. A street leads on to its houses and to the map, a house to the map and the
 * search, a rubric to the search. The lists exist from construction, but Build must hand over the
 * edits before anything reacts. The last texts handled are remembered, so that a key release does
 * not repeat the work of typing.
 */
#include "features/userdata/suggestion_lists.h"

#include "features/core/guide_shell.h"
#include "features/core/search_runner.h"
#include "features/userdata/suggestions.h"
#include "features/userdata/user_data.h"
#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/event_hook.h"
#include "towndata/data_module.h"
#include "towndata/world.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include <algorithm>

namespace {

constexpr int kSuggestionListHeight = 160;

// As high as its entries need, up to the list's design height: a short list
// leaves no empty box over the window.
void fitSuggestionHeight(QListWidget* list) {
    // An empty list counts as one row, so the box does not collapse.
    const int rows = std::max(list->count(), 1);
    // sizeHintForRow gives -1 for an empty list; the font height then stands in for the row.
    const int row = std::max(list->sizeHintForRow(0), list->fontMetrics().height());
    // Three rows of 20 with a frame of 1 need 60 + 2 + 2 = 64 pixels. Twelve such rows would need
    // 244 and are held at 160, where the list scrolls.
    list->resize(list->width(), std::min(kSuggestionListHeight, rows * row + 2 * list->frameWidth() + 2));
}

QStringList namesOf(const auto& list) {
    QStringList out;
    for (const auto& item : list) out << item->Name;
    return out;
}

// Matches the whole name exactly, so a half-typed street gives -1. With equal names the first one
// wins.
int streetIndexOf(const TBase& base, const QString& name) {
    for (size_t i = 0; i < base.Streets.size(); ++i)
        if (base.Streets[i]->Name == name) return int(i);
    return -1;
}

// The selected entry, else the first (selected then); empty for an empty list.
QString chosenEntry(QListWidget* list) {
    if (list->count() == 0) return {};
    // A row can be current without being selected, so both are checked before the text is taken.
    if (list->currentItem() == nullptr || !list->currentItem()->isSelected()) list->setCurrentRow(0);
    return list->currentItem()->text();
}

// The street chosen in the list goes into the edit, caret at its end; the list hides.
QString takeChosenStreet(QListWidget* list, QLineEdit* edit, QString& last) {
    const QString name = chosenEntry(list);
    // Must match the text set below: otherwise the next key release in the edit would take the
    // chosen street for new typing, and SuggestionEditTyped would clear the house number.
    last = name;
    edit->setText(name);
    edit->setCursorPosition(int(name.size()));
    list->hide();
    return name;
}

} // namespace

void SuggestionLists::runSearch() {
    if (search_ != nullptr) search_->runSearch();
}

void SuggestionLists::flushKeyMessages() {
    if (search_ != nullptr) search_->flushKeyMessages();
}

QWidget* SuggestionLists::suggestionList(SuggestionField Field) const {
    switch (Field) {
    case SuggestionField::Topic:
        return sLTopicBox;
    case SuggestionField::Street:
        return sLStreetBox;
    case SuggestionField::House:
        return sLNumberBox;
    }
    return nullptr;
}

// The lists are created hidden on Host, so suggestionList has something to return even before
// Build is called.
SuggestionLists::SuggestionLists(GuideShell& Shell, QWidget* Host) : shell_(Shell) {
    const auto list = [Host](const char* name) {
        auto* l = new QListWidget(Host);
        l->setObjectName(QString::fromLatin1(name));
        l->setVisible(false);
        return l;
    };
    sLTopicBox = list("sLTopicBox");
    sLStreetBox = list("sLStreetBox");
    sLNumberBox = list("sLNumberBox");
}

void SuggestionLists::Build(QLineEdit* Topic, QLineEdit* Street, QLineEdit* Number) {
    // The first call with a topic edit counts and later ones are ignored, since a second pass
    // would hook every edit and list twice. Street and Number must be given along with Topic,
    // because the loop uses all three.
    if (Topic == nullptr || sETopic != nullptr) return;
    sETopic = Topic;
    sEStreet = Street;
    sENumber = Number;
    // The tags 1, 2 and 3 are also the kinds that FillSuggestionList takes, and
    // SuggestionEditTyped compares them to find the list of an edit.
    const struct {
        QListWidget* list;
        QLineEdit* edit;
        int tag;
    } pairs[] = {{sLTopicBox, sETopic, 1}, {sLStreetBox, sEStreet, 2}, {sLNumberBox, sENumber, 3}};
    for (const auto& p : pairs) {
        // Floating over the whole window, not clipped by the tool panel.
        p.list->setParent(shell_.window());
        p.list->setVisible(false);
        p.list->setProperty("Tag", p.tag);
        QListWidget* list = p.list;
        QLineEdit* edit = p.edit;
        new EventHook(edit, this, [this, edit](QEvent* event) {
            if (event->type() == QEvent::KeyRelease) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (!key->isAutoRepeat()) SuggestionEditKeyUp(edit, key->key());
            }
            return false;
        });
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { SuggestionEditTyped(edit); });
        // The height follows the rows, so code that fills a list already placed does not have to
        // fit it again.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(list->model(), signal, list, [list] { fitSuggestionHeight(list); });
        new EventHook(list, this, [this, list, edit](QEvent* event) {
            if (event->type() == QEvent::KeyPress) {
                auto* key = static_cast<QKeyEvent*>(event);
                // Up on the first row leads back to the edit. The selection is dropped, so a later
                // choice starts from the first entry again, and the event is swallowed to keep the
                // list from handling the key too.
                if (key->key() == Qt::Key_Up && list->currentRow() == 0) {
                    edit->setFocus();
                    list->clearSelection();
                    list->setCurrentRow(-1);
                    return true;
                }
            } else if (event->type() == QEvent::KeyRelease) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (!key->isAutoRepeat()) SuggestionListKeyUp(list, key->key());
            } else if (event->type() == QEvent::FocusOut && list == sLStreetBox) {
                // Only the street list closes on losing the focus, which includes going back to
                // its edit with Up.
                if (!list->hasFocus()) list->hide();
            }
            return false;
        });
        // An item view receives its mouse events on the viewport, so a hook on the list itself
        // would miss the release.
        new EventHook(list->viewport(), this, [this, list](QEvent* event) {
            if (event->type() == QEvent::MouseButtonRelease) SuggestionListMouseUp(list);
            return false;
        });
    }
}

void SuggestionLists::PlaceSuggestionList(QListWidget* List, QLineEdit* Edit) {
    // The lists are children of the window after Build, so the position is worked out in window
    // coordinates, two pixels below the edit.
    const QPoint below = Edit->mapTo(shell_.window(), QPoint(0, Edit->height() + 2));
    List->setGeometry(below.x(), below.y(), Edit->width(), kSuggestionListHeight);
    fitSuggestionHeight(List);
    List->raise();
}

void SuggestionLists::SuggestionEditTyped(QLineEdit* Edit) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || !town->Find) return;
    TBase& base = *town->Base;
    const QString text = Edit->text();
    if (Edit == sETopic) {
        PlaceSuggestionList(sLTopicBox, sETopic);
        // Filtering comes before FillSuggestionList, which reads the filtered names from the base.
        FilterTopics(base, LowerCaseCp1251(text));
        town->Find->Topic = text;
        lastTopicText_ = text;
        sLTopicBox->show();
        FillSuggestionList(1);
    } else if (Edit == sEStreet) {
        PlaceSuggestionList(sLStreetBox, sEStreet);
        // Another street text makes the old houses meaningless, so their list is emptied here and
        // the number edit below. clear emits no textEdited, so that does not start a round of
        // typing for the number.
        sLNumberBox->clear();
        FilterStreets(base, LowerCaseCp1251(text));
        lastStreetText_ = text;
        town->Find->Street = text;
        sLStreetBox->show();
        sENumber->clear();
        FillSuggestionList(2);
    } else if (Edit == sENumber) {
        const int i = streetIndexOf(base, sEStreet->text());
        // No street chosen, or one without houses: no list.
        if (i >= 0 && !base.Streets[size_t(i)]->Houses.empty()) {
            PlaceSuggestionList(sLNumberBox, sENumber);
            FilterHouses(*base.Streets[size_t(i)], LowerCaseCp1251(text));
            town->Find->House = text;
            sLNumberBox->show();
            FillSuggestionList(3, i);
        }
    }
    // The branches above show the list even for an empty text; an emptied edit hides its own list
    // again here.
    if (text.isEmpty())
        for (QListWidget* l : {sLTopicBox, sLStreetBox, sLNumberBox})
            if (l->property("Tag").toInt() == (Edit == sETopic ? 1 : Edit == sEStreet ? 2 : 3)) l->hide();
}

void SuggestionLists::SuggestionEditKeyUp(QLineEdit* Edit, int Key) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || !town->Find) return;
    QListWidget* list = Edit == sETopic ? sLTopicBox : Edit == sEStreet ? sLStreetBox : sLNumberBox;
    // The house has no remembered text of its own; the one stored for the search serves instead.
    const QString last = Edit == sETopic ? lastTopicText_ : Edit == sEStreet ? lastStreetText_ : town->Find->House;
    // Makes up for changes that came without textEdited. After ordinary typing the texts agree and
    // nothing is done twice.
    if (Edit->text() != last) SuggestionEditTyped(Edit);
    if (Key == Qt::Key_Down) {
        // Down opens the topic and street lists even when they are hidden. The number list must
        // already be visible, since without a chosen street it has nothing to offer.
        if (Edit != sENumber || list->isVisible()) {
            list->show();
            list->setFocus();
            if (list->count() > 0) list->setCurrentRow(0);
        }
    } else if (Key == Qt::Key_Escape) {
        Edit->clear();
        list->hide();
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        if (Edit == sETopic) {
            if (list->count() > 0) {
                Edit->setText(chosenEntry(list));
                list->hide();
                flushKeyMessages();
                runSearch();
                flushKeyMessages();
            }
        } else if (Edit == sEStreet) {
            if (!Edit->text().isEmpty()) StreetClick();
            flushKeyMessages();
        } else {
            HouseClick();
            flushKeyMessages();
        }
    }
    if (Edit->text().isEmpty()) list->hide();
}

void SuggestionLists::SuggestionListKeyUp(QListWidget* List, int Key) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        SuggestionListChosen(List, false);
    } else if (Key == Qt::Key_Escape) {
        QLineEdit* edit = List == sLTopicBox ? sETopic : List == sLStreetBox ? sEStreet : sENumber;
        // Escape in a list drops the typed text as well and gives the focus back to the edit the
        // list belongs to.
        edit->clear();
        List->hide();
        edit->setFocus();
    }
}

void SuggestionLists::SuggestionListMouseUp(QListWidget* List) {
    SuggestionListChosen(List, true);
}

// Mouse matters for the street list alone: a click goes through sLStreetBoxMouseUp, while Enter
// goes through StreetClick, which processes pending events on the way.
void SuggestionLists::SuggestionListChosen(QListWidget* List, bool Mouse) {
    if (List == sLTopicBox) {
        TTown* town = CurrentTownWithData();
        if (List->count() == 0 || town == nullptr) return;
        const QString entry = chosenEntry(List);
        sETopic->setText(entry);
        List->hide();
        // The "not found" and limit lines name no rubric: no search.
        if (RubricIdByName(*town->Base, entry)) runSearch();
    } else if (List == sLStreetBox) {
        if (Mouse) sLStreetBoxMouseUp();
        else {
            StreetClick();
            flushKeyMessages();
        }
    } else {
        HouseClick();
    }
}

// StreetIndex is read for houses only, and the caller must have filtered the matching list
// beforehand.
void SuggestionLists::FillSuggestionList(int Kind, int StreetIndex) {
    TTown* town = CurrentTownWithData();
    if (town == nullptr) return;
    TBase& base = *town->Base;
    const int limit = SuggestionLimit(shell_.suggestionLimitSetting());
    if (Kind == 1) {
        sLTopicBox->clear();
        sLTopicBox->addItems(SuggestionEntries(1, namesOf(base.FilteredTopics), sETopic->text(), limit));
    } else if (Kind == 2) {
        sLStreetBox->clear();
        QStringList names = namesOf(base.FilteredStreets);
        // Sorts a copy of the names, so positions in TBase.Streets stay valid. It comes before
        // SuggestionEntries, so the limit is applied to names already in Russian alphabetical
        // order.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return plat::db::CompareRu(a, b) < 0; });
        sLStreetBox->addItems(SuggestionEntries(2, names, sEStreet->text(), limit));
    } else {
        sLNumberBox->clear();
        // Without a valid street the number list holds at most the "not found" line, and that only
        // when a number has been typed.
        if (StreetIndex < 0 || StreetIndex >= int(base.Streets.size())) {
            if (!sENumber->text().isEmpty()) sLNumberBox->addItem(NotFoundEntry(sENumber->text()));
            return;
        }
        for (const auto& h : base.Streets[size_t(StreetIndex)]->FilteredHouses) sLNumberBox->addItem(h->Number);
    }
}

// Collects the houses of street Name and, with more than one, offers them;
// false when the street is unknown or the collection failed.
bool SuggestionLists::offerStreetHouses(TTown& Town, const QString& Name) {
    const int i = streetIndexOf(*Town.Base, Name);
    if (i < 0) return false;
    TStreet& street = *Town.Base->Streets[size_t(i)];
    if (!CollectStreetHouses(Town, street)) return false;
    // One house needs no choice; it is shown and blinked all the same.
    if (street.Houses.size() > 1) {
        // No number has been typed for this street yet, so all its houses are offered. The copy is
        // needed because FillSuggestionList reads FilteredHouses.
        street.FilteredHouses = street.Houses;
        FillSuggestionList(3, i);
        PlaceSuggestionList(sLNumberBox, sENumber);
        sENumber->setFocus();
    }
    return true;
}

void SuggestionLists::showStreetOnMap(TCartorix* Map, const QString& Name) {
    if (Map == nullptr || Map->FindByAddress(-1, QString(), Name, QString()) < 0) return;
    // A copy, so the shell does not work on the map's own result list while it uses that map.
    const std::vector<int32_t> found = Map->FoundList;
    shell_.showMapObjects(found, *Map);
}

void SuggestionLists::StreetClick() {
    // Town and map captured before events are processed, checked after; a window
    // that went away took this object with it.
    QPointer<QWidget> self(shell_.window());
    TTown* town = CurrentTownWithData();
    if (town == nullptr || sLStreetBox->count() == 0) return;
    // Becomes null if the map is destroyed while events are processed; showStreetOnMap then does
    // nothing.
    QPointer<TCartorix> map = town->Map;
    const int townIndex = World != nullptr ? World->Current : -1;
    try {
        const QString name = takeChosenStreet(sLStreetBox, sEStreet, lastStreetText_);
        // Lets the filled edit and the hidden list be painted before the look-ups, but other
        // pending events may also change the town or close the window.
        QCoreApplication::processEvents();
        // self is tested first, because without the window this object must not be touched any
        // more. The index and the pointer are both compared, so a switch to another town, or a
        // reload that puts a different one in the same place, ends the action.
        if (!self || World == nullptr || World->Current != townIndex || CurrentTownWithData() != town) return;
        // The result is ignored on purpose of the flow: the street is shown on the map even when
        // its houses could not be collected.
        offerStreetHouses(*town, name);
        showStreetOnMap(map, name);
    } catch (const std::exception&) {
        // A failed look-up leaves the edit as it is.
    }
}

void SuggestionLists::sLStreetBoxMouseUp() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || sLStreetBox->count() == 0) return;
    try {
        const QString name = takeChosenStreet(sLStreetBox, sEStreet, lastStreetText_);
        // Only schedules a repaint and processes no events, so the town and map need no second
        // check as in StreetClick.
        shell_.window()->update();
        offerStreetHouses(*town, name);
        showStreetOnMap(town->Map, name);
    } catch (const std::exception&) {
    }
}

void SuggestionLists::HouseClick() {
    TTown* town = CurrentTownWithData();
    if (town == nullptr || sLNumberBox->count() == 0) return;
    try {
        const QString house = chosenEntry(sLNumberBox);
        sENumber->setText(house);
        sENumber->setCursorPosition(int(house.size()));
        if (TCartorix* map = town->Map; map != nullptr && map->FindByAddress(-1, QString(), sEStreet->text(), house) >= 0) {
            // Several objects may share the address; only the first one found is shown.
            const std::vector<int32_t> one = {map->FoundList.front()};
            shell_.showMapObjects(one, *map);
        }
        sLNumberBox->hide();
        // Runs whether or not the house was found on the map, but not after an exception, which
        // leaves the block earlier.
        runSearch();
    } catch (const std::exception&) {
    }
}
