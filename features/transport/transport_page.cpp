/*
 * Runs two variants of the transport page, a filtered list of the map's stop names and a trip and
 * route search, together with the results view. Handlers ask for the current town, change the
 * choice kept in its TTransport and call ShowTransport, which builds the document from that state.
 * Base->TransportMode remembers the mode shown, with -1 for none yet, and decides what a later
 * show or click rebuilds. ShowTransport lets queued events run, so code after it must check the
 * town and map again. Placeholders are real text in the edits, told from typed text by the Tag
 * property.
 */
#include "features/transport/transport_page.h"

#include "features/cards/rv_styles.h"
#include "features/cards/tool_icons.h"
#include "features/core/guide_shell.h"
#include "features/core/map_markers.h"
#include "features/transport/transport_screens.h"
#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/event_hook.h"
#include "platform/richview_view.h"
#include "platform/rtl.h"
#include "platform/skin.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/model.h"
#include "towndata/transport.h"
#include "towndata/world.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

using namespace rvs;

namespace {

// On the edit and the combos, 0 means the placeholder is shown and 1 the user's text. On the stop
// buttons it names the stop instead: 1 for A, 2 for B.
const char* const kTag = "Tag";
const QString kStationPlaceholder = QStringLiteral("Введите название остановки..");
const QString kRoutePlaceholder = QStringLiteral("Введите номер маршрута..");
const QString kStationFindPlaceholder = QStringLiteral("Нажмите для поиска остановки..");

// A combo that reports an item picked from its open list. The list hides just
// before the pick goes through, and activated() also comes when the focus leaves
// a text that equals an item: only an activation while the list is closing counts.
class CloseUpCombo : public QComboBox {
public:
    explicit CloseUpCombo(QWidget* parent) : QComboBox(parent) {
        connect(this, &QComboBox::activated, this, [this](int index) {
            // Cleared before OnPick is called, so one closing of the list reports at most one
            // pick.
            if (!closing_) return;
            closing_ = false;
            if (OnPick) OnPick(index);
        });
    }
    std::function<void(int)> OnPick;
    void hidePopup() override {
        // Read before the base call, which hides the view. Closing a list that is not open must
        // not arm the flag, or a later activation on focus loss would pass for a pick.
        const bool open = view()->isVisible();
        QComboBox::hidePopup();
        if (!open) return;
        closing_ = true;
        // The queued call runs only when control is back in the event loop. An activation sent
        // directly after the hiding still finds the flag set; one that comes later finds it
        // cleared.
        QMetaObject::invokeMethod(
            this, [this] { closing_ = false; }, Qt::QueuedConnection);
    }

private:
    bool closing_ = false;
};

// Null before the world exists and while no town is open. Handlers ask on each call, since the
// town can change between two events.
TTown* current() {
    return World != nullptr ? World->currentTown() : nullptr;
}

void setLook(QWidget* w, bool placeholder) {
    plat::SetPlaceholderLook(w, placeholder);
    QFont f = w->font();
    f.setItalic(placeholder);
    f.setBold(false);
    w->setFont(f);
}

// Tells the combos apart by object name, so renaming scbMarshrut in buildTripPage would give it
// the stops' placeholder.
QString placeholderOf(const QComboBox* combo) {
    return combo->objectName() == QLatin1String("scbMarshrut") ? kRoutePlaceholder : kStationPlaceholder;
}

// The combo's placeholder as the window shows it on start.
void setPlaceholder(QComboBox* combo, const QString& text) {
    combo->setEditText(text);
    // TransportComboEnter looks for this 0 and empties the text when the focus first comes.
    combo->setProperty(kTag, 0);
    plat::SetPlaceholderLook(combo, true);
}

// Setting the index to -1 empties an editable combo's text, so the text must follow it. The caret
// goes to the end, where typing continues.
void setEditTextKeepingCaret(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    if (QLineEdit* e = combo->lineEdit()) e->setCursorPosition(static_cast<int>(text.size()));
}

// A caption of the trip page across both its columns; the section heads are bold.
void addCaption(QGridLayout* grid, const QString& text, int row, bool bold = false) {
    auto* l = new QLabel(text, grid->parentWidget());
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    grid->addWidget(l, row, 0, 1, 2);
}

CloseUpCombo* tripCombo(QWidget* page, const char* name) {
    auto* c = new CloseUpCombo(page);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    // Qt's own completer would write list items into the text while the user types, against the
    // filtering done here.
    c->setCompleter(nullptr);
    // Without this, Enter could add the typed text to the list as a new item.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(8);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return c;
}

QToolButton* arrowButton(QWidget* page, const char* name, int tag) {
    auto* b = new QToolButton(page);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("> >"));
    b->setProperty(kTag, tag);
    return b;
}

} // namespace

void TransportReset::ResetData(TTransport& transport) {
    ClearTransportChoice(transport);
}

// The results widgets may be missing here. Unless all three are given none is attached, and
// AttachResults can supply them later.
TTransportPage::TTransportPage(GuideShell& shell, MapMarkers& markers, const Widgets& widgets)
    : shell_(shell), markers_(&markers), TabTransp_(widgets.TabTransp), TabTransp1_(widgets.TabTransp1) {
    buildTransportPages();
    if (widgets.stsTransp != nullptr && widgets.rvTransp != nullptr && widgets.TranspButton != nullptr)
        AttachResults(widgets.stsTransp, widgets.rvTransp, widgets.TranspButton);
    setPlaceholder(scbStationA, kStationPlaceholder);
    setPlaceholder(scbStationB, kStationPlaceholder);
    setPlaceholder(scbMarshrut, kRoutePlaceholder);
}

// Event hooks hold their own share of this flag, so one that runs after the page is gone still
// reads valid memory, sees false and does nothing.
TTransportPage::~TTransportPage() {
    *alive_ = false;
}

// Takes effect once. A second set of widgets is ignored, since connecting the button again would
// run TranspButtonClick twice for one click.
void TTransportPage::AttachResults(QWidget* stsTransp, plat::RichView* rvTransp, QToolButton* TranspButton) {
    if (stsTransp_ != nullptr) return;
    stsTransp_ = stsTransp;
    rvTransp_ = rvTransp;
    TranspButton_ = TranspButton;
    const std::shared_ptr<bool> alive = alive_;
    TranspButton_->setToolTip(QStringLiteral("Транспортная схема"));
    TranspButton_->setIcon(QIcon(QPixmap::fromImage(ToolIcon(kTransportIcon))));
    TranspButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    rvTransp_->Style = &shell_.cardStyles();
    rvTransp_->SetColor(plat::clWhite);
    rvTransp_->SetNoHScroll(true);
    rvTransp_->OnJump = [this](plat::RichView* sender, int id) { shell_.cardViewJump(sender, id); };
    rvTransp_->OnRVMouseUp = [this](plat::RichView* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int,
                                   int x, int y) { shell_.cardViewMouseUp(sender, button, x, y); };
    connect(TranspButton_, &QToolButton::clicked, this, [this] { TranspButtonClick(); });
    // The hook returns false, so the tab still handles its own show event.
    new EventHook(stsTransp_, [this, alive](QEvent* e) {
        if (*alive && e->type() == QEvent::Show) stsTranspShow();
        return false;
    });
}

// Null brings back the plain reset, so ResetTransportPanel can call through reset_ without a test.
void TTransportPage::SetReset(TransportReset* reset) {
    reset_ = reset != nullptr ? reset : &plainReset_;
}

void TTransportPage::showOnMap(const std::vector<int32_t>& indices, TCartorix* map) {
    if (map == nullptr || indices.empty()) return;
    shell_.showMapObjects(indices, *map);
}

// ---- Building the pages ----------------------------------------------------------------

void TTransportPage::buildTransportPages() {
    // Both pages are built before anything is connected: the connections need the widgets, and
    // connectCombo recognises the route combo by comparing with scbMarshrut.
    buildStopListPage();
    buildTripPage();
    connectStopList();
    for (QComboBox* c : {scbStationA, scbStationB, scbMarshrut})
        connectCombo(c);
    connect(sbStationA, &QToolButton::clicked, this, [this] { sbStationAClick(); });
    connect(sbStationB, &QToolButton::clicked, this, [this] { sbStationBClick(); });
    connect(sbFindMarshrut, &QPushButton::clicked, this, [this] { sbFindMarshrutClick(); });
    connect(sSpeedButton36, &QToolButton::clicked, this, [this] { sSpeedButton36Click(); });
}

// Version 1: a filtered list of the map's stop names.
void TTransportPage::buildStopListPage() {
    auto* v1 = new QVBoxLayout(TabTransp1_);
    seStationFind = new QLineEdit(TabTransp1_);
    seStationFind->setObjectName(QStringLiteral("seStationFind"));
    slbStations = new QListWidget(TabTransp1_);
    slbStations->setObjectName(QStringLiteral("slbStations"));
    slbStations->setSortingEnabled(false);
    v1->addWidget(seStationFind);
    v1->addWidget(slbStations, 1);
    // setText() does not emit textEdited, so the placeholder is never taken for a search.
    seStationFind->setText(kStationFindPlaceholder);
    seStationFind->setProperty(kTag, 0);
    setLook(seStationFind, true);
}

// Version 2: stop A, stop B, the trip search and the route search.
void TTransportPage::buildTripPage() {
    auto* grid = new QGridLayout(TabTransp_);
    grid->setContentsMargins(6, 6, 6, 6);
    scbStationA = tripCombo(TabTransp_, "scbStationA");
    scbStationB = tripCombo(TabTransp_, "scbStationB");
    scbMarshrut = tripCombo(TabTransp_, "scbMarshrut");
    // The numbers 1 and 2 become Tag and reach chooseStation as its Which argument.
    sbStationA = arrowButton(TabTransp_, "sbStationA", 1);
    sbStationB = arrowButton(TabTransp_, "sbStationB", 2);
    sSpeedButton36 = arrowButton(TabTransp_, "sSpeedButton36", 0);
    for (QToolButton* b : {sbStationA, sbStationB})
        b->setToolTip(QStringLiteral("Показать остановку на карте"));
    sbFindMarshrut = new QPushButton(QStringLiteral("Найти проезд"), TabTransp_);
    sbFindMarshrut->setObjectName(QStringLiteral("sbFindMarshrut"));
    // Two buttons of the page's design that do nothing.
    auto* one = new QToolButton(TabTransp_);
    one->setText(QStringLiteral("1"));
    auto* two = new QToolButton(TabTransp_);
    two->setText(QStringLiteral("2"));

    addCaption(grid, QStringLiteral("Поиск проезда"), 0, true);
    addCaption(grid, QStringLiteral("От остановки:"), 1);
    grid->addWidget(scbStationA, 2, 0);
    grid->addWidget(sbStationA, 2, 1);
    addCaption(grid, QStringLiteral("До остановки:"), 3);
    grid->addWidget(scbStationB, 4, 0);
    grid->addWidget(sbStationB, 4, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(one);
    actions->addWidget(two);
    actions->addStretch(1);
    actions->addWidget(sbFindMarshrut);
    grid->addLayout(actions, 5, 0, 1, 2);
    addCaption(grid, QStringLiteral("Поиск маршрута"), 6, true);
    grid->addWidget(scbMarshrut, 7, 0);
    grid->addWidget(sSpeedButton36, 7, 1);
    // Row 8 is empty and takes the spare height, which keeps rows 0 to 7 together at the top.
    grid->setRowStretch(8, 1);
}

void TTransportPage::connectStopList() {
    // The widgets' event filters outlive the page while the window is deleted.
    const std::shared_ptr<bool> alive = alive_;
    connect(seStationFind, &QLineEdit::textEdited, this, [this](const QString& text) {
        FilterStationNames(text, seStationFind);
        // The text as typed is kept with the town's criteria. The stop combos of version 2 write
        // the same field.
        if (TTown* t = current(); t != nullptr && t->Find) t->Find->StationText = text;
    });
    new EventHook(seStationFind, [this, alive](QEvent* e) {
        if (!*alive) return false;
        // A mouse press is watched as well, because an edit that already has the focus gets no new
        // FocusIn when clicked.
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress) plat::TakePlaceholderEdit(seStationFind);
        if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            // A held key sends repeated releases on some platforms; only the real one counts.
            if (!k->isAutoRepeat()) seStationFindKeyUp(k->key());
        }
        return false;
    });
    // A click covers the mouse; activation covers Enter on the current row.
    connect(slbStations, &QListWidget::itemClicked, this, [this] { slbStationsClick(); });
    connect(slbStations, &QListWidget::itemActivated, this, [this] { slbStationsClick(); });
}

// The typing, keys, focus and picks of one of the trip page's combos.
void TTransportPage::connectCombo(QComboBox* c) {
    const std::shared_ptr<bool> alive = alive_;
    // Settled once per combo: the route combo searches routes, the other two search stops.
    const bool route = c == scbMarshrut;
    connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c, route](const QString& text) {
        if (route)
            routeTyped(text);
        else
            stationTyped(c, text);
    });
    // Enter and Esc are taken before the combo sees them, so that Enter never
    // both picks an item and confirms the text.
    const auto keys = [this, c, route, alive](QEvent* e) {
        if (!*alive || e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (!enter && k->key() != Qt::Key_Escape) return false;
        // Repeats of a held Enter or Escape are swallowed too, but only the first press acts.
        if (!k->isAutoRepeat()) {
            if (route)
                scbMarshrutKeyUp(k->key());
            else
                scbStationAKeyUp(c, k->key());
        }
        return true;
    };
    new EventHook(c->lineEdit(), keys);
    // Typing goes on in the text while the list is open.
    new EventHook(c->view(), [c, route, keys, alive](QEvent* e) {
        // The open list receives the keys, and this hook shares them out. Escape and a confirming
        // Enter go to the common handler, printable keys, Backspace and Delete go to the text, and
        // the rest, such as the arrows, stay with the list to move its highlight.
        if (!*alive || e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) return keys(e);
        // Enter on a highlighted stop picks it (activated); otherwise it confirms the text.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Only the stop combos have OnPick set. In the route combo Enter confirms the text
            // even with a row highlighted.
            if (!route && c->view()->currentIndex().isValid()) return false;
            c->hidePopup();
            return keys(e);
        }
        const bool editing = !k->text().isEmpty() && k->text().at(0).isPrint();
        if (!editing && k->key() != Qt::Key_Backspace && k->key() != Qt::Key_Delete) return false;
        // Delivered at once to the line edit, whose own hook lets it through because it is neither
        // Enter nor Escape. textEdited then refilters the list.
        QCoreApplication::sendEvent(c->lineEdit(), e);
        return true;
    });
    new EventHook(c, [this, c, alive, keys](QEvent* e) {
        if (!*alive) return false;
        // With the list closed the keys come to the combo, which hands them
        // to its text past that text's hook.
        if (e->type() == QEvent::KeyPress) return keys(e);
        // The cast holds only for focus events. Being a lambda, it runs only after the type test
        // before it has passed.
        const auto reason = [e] { return static_cast<QFocusEvent*>(e)->reason(); };
        // Opening the list also moves the focus, with PopupFocusReason. Treating that as leaving
        // would bring the placeholder back into an empty combo while its list is in use.
        if (e->type() == QEvent::FocusIn && reason() != Qt::PopupFocusReason) TransportComboEnter(c);
        if (e->type() == QEvent::FocusOut && reason() != Qt::PopupFocusReason) TransportComboExit(c);
        return false;
    });
    if (!route)
        static_cast<CloseUpCombo*>(c)->OnPick = [this, c, alive](int index) {
            if (*alive) scbStationACloseUp(c, index);
        };
}

// ---- Module button, page and results tab ---------------------------------------------

void TTransportPage::TranspButtonClick() {
    TTown* town = current();
    shell_.showCardListView();
    // Without a town or its options the trip page is used.
    const bool version1 = town != nullptr && town->Options && town->Options->VerTrnsp == 1;
    QWidget* page = version1 ? TabTransp1_ : TabTransp_;
    QWidget* const shown = shell_.shownToolPanelPage();
    const bool showing = shown != nullptr && (shown == TabTransp_ || shown == TabTransp1_);
    // Names are loaded only when the page is about to open. A click that finds it open leaves the
    // filtered list alone.
    if (version1 && !showing && town != nullptr) LoadStationNames(*town);
    // A page already open wins over the current town's version. If TabTransp_ is shown and the
    // town now asks for version 1, the toggle still acts on TabTransp_ instead of putting a second
    // page over it.
    if (showing && page != shown) page = shown;
    shell_.toggleModulePage(page, 2);
}

void TTransportPage::stsTranspShow() {
    shell_.disableCardButtons();
    TTown* town = current();
    if (town == nullptr || !town->Base) return;
    // Only the first show for a town builds the default document; later shows keep the mode the
    // user last reached.
    if (town->Base->TransportMode == -1) ShowTransport(*town, 10);
    // ShowTransport lets queued events run, and one of them may have switched the town. The
    // pointer is only compared until this test passes.
    if (current() != town) return;
    // Logo notes lie above the markers: they go first.
    markers_->clearLogoNotes(*town);
    markers_->clearOrgMarkers(*town);
    if (town->Map != nullptr) {
        town->Map->Redraw();
        town->Map->Repaint();
    }
}

// Rebuilds the view from the town's present state, so the header, choices and marks must be set
// before the call. It processes events and may return with another town current.
void TTransportPage::ShowTransport(TTown& Town, uint8_t Mode) {
    if (!Town.Base || !Town.Options || rvTransp_ == nullptr) return;
    rvTransp_->Clear();
    shell_.showHiddenDirectoryPanel(); // "Показать": the directory panel comes back
    // Stored before the tab is brought up. A show event raised by that finds a mode other than -1,
    // so stsTranspShow does not start a second build from inside this one.
    Town.Base->TransportMode = Mode;
    BuildTransportDocument(rvTransp_->Data(), Town.Transport.get(), *Town.Options, Town.Base->TransportHeader,
                           Mode);
    // The new items are laid out only now, after the document is complete.
    rvTransp_->Format();
    // Guarded, because the events handled next may destroy the map; it is then skipped below.
    QPointer<TCartorix> map = Town.Map;
    QCoreApplication::processEvents();
    if (current() != &Town) return; // another town came up meanwhile
    markers_->clearLogoNotes(Town);
    markers_->clearOrgMarkers(Town);
    if (map) {
        map->Redraw();
        map->Repaint();
    }
    shell_.showNavigatorPage(stsTransp_);
}

// ---- Version 1 -------------------------------------------------------------------------

void TTransportPage::LoadStationNames(TTown& Town) {
    if (!Town.Base || slbStations == nullptr) return;
    QStringList& names = Town.Base->StationNames;
    // Collected once per town and kept in its Base. The stops are the street names marked "ОСТ.",
    // the ones the street search leaves out.
    if (names.isEmpty() && Town.Map != nullptr) {
        TNamedCodes streets;
        Town.Map->GetStreets(streets);
        for (const auto& [name, code] : streets)
            if (name.contains(QStringLiteral("ОСТ."))) names.push_back(name);
    }
    // The list is the window's, the names the town's: it shows this town's stops.
    slbStations->clear();
    slbStations->addItems(names);
}

void TTransportPage::FilterStationNames(const QString& Text, QLineEdit*) {
    TTown* town = current();
    if (town == nullptr || !town->Base || slbStations == nullptr) return;
    // Starts from the full list each time, not from the last result, so shortening the text brings
    // names back.
    const QStringList passed = FilterNames(town->Base->StationNames, Text);
    town->Base->FilteredStationNames = passed;
    slbStations->clear();
    if (passed.isEmpty())
        slbStations->addItem(NothingFoundItem(plat::AnsiLowerCase(Text)));
    else
        slbStations->addItems(passed);
}

void TTransportPage::seStationFindKeyUp(int Key) {
    if (Key == Qt::Key_Down) {
        slbStations->setFocus();
        // Gives the arrow keys a row to start from.
        if (slbStations->count() > 0) slbStations->setCurrentRow(0);
    } else if (Key == Qt::Key_Escape) {
        seStationFind->clear();
    }
}

void TTransportPage::slbStationsClick() {
    TTown* town = current();
    QListWidgetItem* item = slbStations->currentItem();
    if (town == nullptr || town->Map == nullptr || item == nullptr) return;
    TCartorix* map = town->Map;
    // Both tests are needed before the map is moved. The whole FoundList is shown rather than the
    // one returned index, so a stop with several objects appears with all of them.
    if (map->FindByAddress(-1, QString(), item->text(), QString()) < 0 || map->FoundList.empty()) return;
    showOnMap(map->FoundList, map);
}

// ---- Version 2: stops --------------------------------------------------------------------

void TTransportPage::FilterStations(const QString& Text, QComboBox* Combo) {
    TTown* town = current();
    if (town == nullptr || !town->Transport || Combo == nullptr) return;
    TTransport& t = *town->Transport;
    // Holds real stops only. The message line goes into the combo alone, so stationTyped can tell
    // from this list whether anything was found.
    t.FilteredStations.clear();
    const QString needle = plat::AnsiLowerCase(Text);
    for (TStations* s : t.Stations)
        if (Text.isEmpty() || plat::AnsiLowerCase(s->Name).contains(needle)) t.FilteredStations.push_back(s);
    // Sorted apart from FilteredStations, so a row number in the combo does not index that vector.
    // A stop is found again by its name.
    QStringList names;
    for (const TStations* s : t.FilteredStations)
        names.push_back(s->Name);
    // A sorted list, in the order of the Russian alphabet.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return plat::db::CompareRu(a, b) < 0; });
    // With empty text and no stops the list stays empty, as there is no search to report on.
    if (names.isEmpty() && !Text.isEmpty()) names.push_back(NothingFoundItem(Text));
    // Keeps index and text signals from going out while the list is half filled.
    const QSignalBlocker block(Combo);
    Combo->clear();
    Combo->addItems(names);
}

void TTransportPage::stationTyped(QComboBox* Combo, const QString& Text) {
    TTown* town = current();
    if (town == nullptr || !town->Transport) return;
    // Refilling the combo can replace its text with an item, which is why the typed text is
    // written back at the very end.
    FilterStations(Text, Combo);
    if (town->Find) town->Find->StationText = Text;
    // The list opens on its own; the text stays what was typed.
    if (!Combo->view()->isVisible() && !town->Transport->FilteredStations.empty()) {
        Combo->setMaxVisibleItems(8);
        Combo->showPopup();
    }
    setEditTextKeepingCaret(Combo, Text);
}

// Serves both stop combos. Escape empties the text and closes the list but leaves the stop chosen
// earlier in place.
void TTransportPage::scbStationAKeyUp(QComboBox* Combo, int Key) {
    if (Key == Qt::Key_Escape) {
        Combo->setEditText(QString());
        Combo->hidePopup();
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        chooseStation(Combo, 0);
    }
}

void TTransportPage::scbStationACloseUp(QComboBox* Combo, int Index) {
    // chooseStation reads the combo's text, so the picked row must be written there first.
    if (Index >= 0) Combo->setEditText(Combo->itemText(Index));
    chooseStation(Combo, 0);
}

void TTransportPage::sbStationAClick() {
    chooseStation(scbStationA, sbStationA->property(kTag).toInt());
}

void TTransportPage::sbStationBClick() {
    chooseStation(scbStationB, sbStationB->property(kTag).toInt());
}

// Which: 1 stop A, 2 stop B, 0 by the combo.
void TTransportPage::chooseStation(QComboBox* Combo, int Which) {
    TTown* town = current();
    if (town == nullptr || !town->Transport || !town->Base || Combo == nullptr) return;
    TTransport& t = *town->Transport;
    TStations* stop = t.StationByName(Combo->currentText());
    // Text that names no stop changes nothing: marks, chosen stops and document stay as they were.
    if (stop == nullptr) return;
    QPointer<TCartorix> map = town->Map;
    // Gathered before the document is built, while the map is known to be there. Platforms without
    // an object on the map give a negative index and are left out.
    std::vector<int32_t> indices;
    if (map)
        for (const TOst_pl* p : stop->Platforms)
            if (const int32_t index = map->LocateById(p->MapId, false); index >= 0) indices.push_back(index);
    // The old selection is cleared before the routes of the new stop are worked out.
    t.UnselectStations();
    t.UnselectPlatforms();
    t.RoutesThroughStops(*stop);
    // From the keyboard or the list Which is 0 and the combo decides: scbStationB gives 2, any
    // other gives 1. The buttons pass their own number.
    if (Which == 0) Which = Combo == scbStationB ? 2 : 1;
    (Which == 2 ? t.StationB : t.StationA) = stop;
    t.CollapseRoutes();
    // Has to be set before ShowTransport, which passes it to the document builder.
    town->Base->TransportHeader = QStringLiteral("Остановка: ") + stop->Name;
    ShowTransport(*town, 8);
    QCoreApplication::processEvents();
    // Input handled meanwhile may have switched the town or closed its map.
    if (!map || current() != town || town->Map != map) return;
    showOnMap(indices, map);
}

void TTransportPage::sbFindMarshrutClick() {
    TTown* town = current();
    if (town == nullptr || !town->Transport) return;
    TTransport& t = *town->Transport;
    // A combo naming a stop exactly replaces the chosen one; otherwise the choice stays.
    if (TStations* a = t.StationByName(scbStationA->currentText())) t.StationA = a;
    if (TStations* b = t.StationByName(scbStationB->currentText())) t.StationB = b;
    // A trip needs both ends. The text of a combo that names no stop, such as its placeholder,
    // does not undo an earlier choice.
    if (t.StationA == nullptr || t.StationB == nullptr) return;
    // The connection is left in the transport data, and the document is then built from there.
    t.FindConnection(*t.StationA, *t.StationB);
    ShowTransport(*town, 11);
}

// ---- Version 2: routes -------------------------------------------------------------------

void TTransportPage::routeTyped(const QString& Text) {
    TTown* town = current();
    if (town == nullptr || !town->Transport) return;
    // The combo is handed over along with the text, so its own text is restored after the search,
    // as in stationTyped.
    town->Transport->SearchRoutes(Text, scbMarshrut);
    if (town->Find) town->Find->RouteText = Text;
    if (!scbMarshrut->view()->isVisible() && !town->Transport->FoundRoutes.empty()) {
        scbMarshrut->setMaxVisibleItems(8);
        scbMarshrut->showPopup();
    }
    setEditTextKeepingCaret(scbMarshrut, Text);
}

void TTransportPage::scbMarshrutKeyUp(int Key) {
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter) return;
    // The list is closed first so that it does not lie over the results.
    scbMarshrut->hidePopup();
    sSpeedButton36Click();
}

void TTransportPage::sSpeedButton36Click() {
    TTown* town = current();
    // FoundRoutes comes from typing in the route combo. Until that has found something the button
    // does nothing and the present document stays.
    if (town == nullptr || !town->Transport || !town->Base || town->Transport->FoundRoutes.empty()) return;
    TTransport& t = *town->Transport;
    t.UnselectStations();
    t.UnselectPlatforms();
    t.ClearFoundRoutes();
    t.CollapseRoutes();
    // Comes after the clearing calls, which would otherwise undo the new marks.
    t.MarkSearchedRoutesFound();
    town->Base->TransportHeader = QStringLiteral("Маршруты: ");
    ShowTransport(*town, 11);
}

// ---- Combos' placeholders and the reset ----------------------------------------------------

void TTransportPage::TransportComboEnter(QComboBox* Combo) {
    // Only a placeholder is emptied; typed text has Tag 1 and survives every return of the focus.
    if (Combo->property(kTag).toInt() != 0) return;
    Combo->setEditText(QString());
    setLook(Combo, false);
    Combo->setProperty(kTag, 1);
}

// Spaces alone count as empty, so they too give way to the placeholder.
void TTransportPage::TransportComboExit(QComboBox* Combo) {
    if (!plat::Trim(Combo->currentText()).isEmpty()) return;
    setLook(Combo, true);
    Combo->setProperty(kTag, 0);
    Combo->setEditText(placeholderOf(Combo));
}

// Flips the first route with this Id and stops there; an unknown Id changes nothing.
void TTransportPage::ChExpandedMarsh(int32_t RouteId) {
    TTown* town = current();
    if (town == nullptr || !town->Transport) return;
    for (TMarshrut* r : town->Transport->Routes)
        if (r->Id == RouteId) {
            r->Expanded = !r->Expanded;
            return;
        }
}

void TTransportPage::ResetTransportPanel(TTown& Town) {
    try {
        if (Town.Transport) reset_->ResetData(*Town.Transport);
    } catch (const std::exception&) {
        // The combos and the mode are put back whatever failed.
    }
    // With -1 the next show of the tab builds the default document again, and TransportCell
    // rebuilds nothing until then.
    if (Town.Base) Town.Base->TransportMode = -1;
    for (QComboBox* c : {scbStationA, scbStationB, scbMarshrut}) {
        const QSignalBlocker block(c);
        c->clear();
        // TransportComboExit returns early on a combo with text, so the text is emptied first and
        // the call then puts the placeholder back.
        c->setEditText(QString());
        TransportComboExit(c);
    }
}

// ---- Clicks in the view -------------------------------------------------------------------

void TTransportPage::TransportLink(TTown& Town, int Style, int32_t Tag) {
    if (!Town.Transport) return;
    TTransport& t = *Town.Transport;
    // Only links of this style act. Tag is the platform's Id, which leads to its MapId and from
    // there to the object's index on the map.
    if (Style == sStationsOtstup) {
        const TOst_pl* platform = t.PlatformById(Tag);
        if (platform == nullptr || Town.Map == nullptr) return;
        const int32_t index = Town.Map->LocateById(platform->MapId, false);
        if (index >= 0) showOnMap({index}, Town.Map);
    }
}

void TTransportPage::TransportCell(TTown& Town, int32_t RouteId) {
    if (!Town.Transport || !Town.Base) return;
    ChExpandedMarsh(RouteId);
    TMarshrut* route = Town.Transport->RouteById(RouteId);
    // Stops are loaded only for a route that has just been opened; closing one needs no data.
    if (route != nullptr && route->Expanded) Town.Transport->LoadRouteStops(*route);
    // The document is rebuilt in its present mode to show the change. The test for -1 must come
    // before the cast, which would turn -1 into 255.
    if (Town.Base->TransportMode != -1) ShowTransport(Town, static_cast<uint8_t>(Town.Base->TransportMode));
}
