/*
 * Builds the transport pages of a town and carries the user's choice from them to a results list
 * and the map. Typed text filters stops or routes; a pick, Enter or an arrow button then updates
 * the town's TTransport, sets the header in its TBase and calls ShowTransport, which has
 * BuildTransportDocument print the marked routes. TransportMode in TBase remembers which list
 * stands there, -1 meaning none yet. Clicks in the results are answered by TransportLink and
 * TransportCell through ids written into the document. ShowTransport runs the event loop, so code
 * that continues after it first checks the current town.
 */
#include "mainwindow/transport_screens.h"

#include "features/cards/card_list.h"
#include "platform/event_hook.h"
#include "mainwindow/form1.h"
#include "features/cards/rv_styles.h"
#include "features/cards/tool_icons.h"
#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/richview_view.h"
#include "platform/rtl.h"
#include "platform/skin.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/town_ui.h"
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
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using plat::RVData;
using plat::RVTable;
using plat::RVTableCell;
using namespace rvs;

namespace {

// Dynamic property used as a control's tag. One that was never set reads as 0 through toInt(),
// which the combos take to mean that the placeholder is showing.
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
            if (!closing_) return;
            // Reset on the first activation, so one closing of the list reports at most one pick.
            closing_ = false;
            if (OnPick) OnPick(index);
        });
    }
    std::function<void(int)> OnPick;
    void hidePopup() override {
        // Read before the base class hides the list, because afterwards the view is invisible in
        // either case. A call on a list already closed must not let a later activation pass as a
        // pick.
        const bool open = view()->isVisible();
        QComboBox::hidePopup();
        if (!open) return;
        closing_ = true;
        // Queued, so the flag outlives the event being handled: an activated() emitted right after
        // the hide still finds it set, while one caused by a later focus change finds it false.
        // Cleared at once, it would lose the pick.
        QMetaObject::invokeMethod(
            this, [this] { closing_ = false; }, Qt::QueuedConnection);
    }

private:
    // True from the hiding of an open list until the pick arrives or the queued reset runs,
    // whichever is first.
    bool closing_ = false;
};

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

// Goes by the object name, so renaming scbMarshrut in buildTransportPages without changing it here
// would give that combo the stop text.
QString placeholderOf(const QComboBox* combo) {
    return combo->objectName() == QLatin1String("scbMarshrut") ? kRoutePlaceholder : kStationPlaceholder;
}

// Shows and blinks objects of the town map, through the card list's replacement when set.
void showOnMap(TForm1& form, const std::vector<int32_t>& indices, TCartorix* map) {
    // An empty index list leaves the map's view and any blinking as they were.
    if (map == nullptr || indices.empty()) return;
    if (CardListHooks.ShowMapObjects) {
        CardListHooks.ShowMapObjects(indices, *map);
        return;
    }
    form.ViewMapObj(indices, map);
    form.StartBlink(indices, map);
}

void setEditTextKeepingCaret(QComboBox* combo, const QString& text) {
    // The index is dropped first because the combo may have made an item current, and its text
    // would stand in the field. setEditText() raises no textEdited(), so this cannot start another
    // search. The caret ends up behind the last character.
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
    if (QLineEdit* e = combo->lineEdit()) e->setCursorPosition(static_cast<int>(text.size()));
}

// One direction of an expanded route: its ends, an empty paragraph and the stops.
void writeDirection(RVTableCell& cell, const std::vector<TOst_pl*>& platforms) {
    // A platform without a station gives an empty name rather than a null access.
    const auto stopName = [](const TOst_pl* p) {
        return p->Station != nullptr ? p->Station->Name : QString();
    };
    // front() and back() need at least one platform; a direction without stops keeps just its
    // empty paragraph.
    if (!platforms.empty())
        cell.AddNL(QStringLiteral("От ") + stopName(platforms.front()) + QStringLiteral(" до ") +
                       stopName(platforms.back()),
                   sStation, pNormal);
    cell.AddNL(QString(), sNormal, pNormal);
    for (const TOst_pl* p : platforms) {
        // The platform's id travels as the item's tag; TransportLink gets it back together with
        // the style sStationsOtstup and looks the platform up by it.
        cell.AddNL(stopName(p), sStationsOtstup, -1, p->Id);
        cell.AddNL(QStringLiteral(" > "), sNormal, -1);
    }
}

// Appends one route: a heading tagged with the route's id and, when the route is expanded, a
// nested table with forward stops in row 0 and backward stops in row 1. The stops must have been
// loaded into the route beforehand, which TransportCell sees to.
void writeRouteRow(RVTable& list, const TMarshrut& route, const TOptions& o, int nestedTag) {
    const int row = list.AddRow();
    RVTableCell& cell = list.Cells(row, 0);
    // Counted after AddRow, so the first row sees 1 and takes CC, the second sees 2 and takes CC2,
    // and so on in turn.
    cell.Color = list.RowCount() % 2 == 1 ? o.CC : o.CC2;
    cell.BestHeight = 19;
    cell.VAlign = plat::RVCellVAlign::Middle;
    cell.AddNL(TTransport::RouteText(route), sHeading, pHeading, route.Id);
    if (!route.Expanded) return;
    auto stops = bareTable(2, 1, nestedTag);
    RVTableCell& forward = stops->Cells(0, 0);
    RVTableCell& backward = stops->Cells(1, 0);
    forward.Color = backward.Color = o.CM;
    // Stands in the forward cell alone, since it is for the route as a whole: its tag is the
    // route's id, not a platform's.
    forward.AddNL(QStringLiteral("Показать маршрут"), sShowRoute, pNormal, route.Id);
    writeDirection(forward, route.Forward);
    writeDirection(backward, route.Backward);
    cell.AddTable(std::move(stops));
}

// Starts with no rows and one column; writeRouteRow adds the rows. The look is the same for stop,
// platform and search results, which differ by the tag alone.
std::unique_ptr<RVTable> routeList(int tag) {
    auto list = std::make_unique<RVTable>(0, 1);
    list->Tag = tag;
    list->HRuleWidth = 1;
    list->HRuleColor = plat::clGray;
    list->BorderWidth = 1;
    list->CellBorderWidth = 0;
    list->CellHSpacing = 0;
    list->CellVSpacing = 1;
    list->CellPadding = 0;
    list->BestWidth = plat::RVWidth::Percents(100);
    return list;
}

} // namespace

// Case is ignored by lowering both sides, and the text may stand anywhere in a name: "парк" passes
// "Старый ПАРК". The order of names is kept, and an empty text returns them unchanged.
QStringList FilterNames(const QStringList& names, const QString& text) {
    if (text.isEmpty()) return names;
    const QString needle = plat::AnsiLowerCase(text);
    QStringList passed;
    for (const QString& n : names)
        if (plat::AnsiLowerCase(n).contains(needle)) passed.push_back(n);
    return passed;
}

QString NothingFoundItem(const QString& text) {
    return u'"' + text + QStringLiteral("\" нигде не встречается..");
}

// Drops the chosen stops and the marks and search results the lists are built from; the stops and
// routes themselves stay loaded. Mode and header belong to TBase and are not touched here, so
// ResetTransportPanel sets the mode itself.
void ClearTransportChoice(TTransport& t) {
    t.StationA = nullptr;
    t.StationB = nullptr;
    t.UnselectStations();
    t.UnselectPlatforms();
    t.ClearFoundRoutes();
    t.CollapseRoutes();
    t.FilteredStations.clear();
    t.FoundRoutes.clear();
}

// Modes: 8 lists the routes of selected stops, 9 those of selected platforms, 10 shows a hint on
// how to begin, 11 lists routes marked Found. A null transport is allowed and gives a list without
// routes. It reads the marks and changes none, so callers must set them first.
void BuildTransportDocument(RVData& root, const TTransport* transport, const TOptions& options,
                            const QString& header, int mode) {
    if (!header.isEmpty()) root.AddTextNL(header, sListHeader, pHeading, pNormal);
    if (mode == 10) {
        auto hint = std::make_unique<RVTable>(1, 1);
        RVTableCell& cell = hint->Cells(0, 0);
        cell.AddNL(QStringLiteral("Для поиска остановок и маршрутов городского транспорта нажите на кнопку "
                                  "\"транспорт\" ("),
                   sComment, pHeading);
        cell.AddBullet(&ToolIcons(), kTransportIcon, 0, -1);
        cell.AddNL(QStringLiteral(") на панели инструментов."), sComment, -1);
        root.AddTable(std::move(hint), QStringLiteral("empty"));
        return;
    }
    // Platform results get their own pair of tags for the outer and nested tables; the remaining
    // modes share the stop pair.
    const bool byPlatform = mode == 9;
    auto list = routeList(byPlatform ? kPlatformRoutesTable : kStopRoutesTable);
    const int nested = byPlatform ? kPlatformRoutesStops : kStopRoutesStops;
    if (transport != nullptr) {
        // Routes are written per selected stop or platform without comparing them, so a route
        // listed under two selected stops gets two rows. Mode 11 walks the route list itself
        // instead.
        if (mode == 8) {
            for (const TStations* s : transport->Stations)
                if (s->Selected)
                    for (const TMarshrut* r : s->Routes)
                        writeRouteRow(*list, *r, options, nested);
        } else if (mode == 9) {
            for (const TStations* s : transport->Stations)
                for (const TOst_pl* p : s->Platforms)
                    if (p->Selected)
                        for (const TMarshrut* r : p->Routes)
                            writeRouteRow(*list, *r, options, nested);
        } else if (mode == 11) {
            for (const TMarshrut* r : transport->Routes)
                if (r->Found) writeRouteRow(*list, *r, options, nested);
        }
    }
    // An empty result is explained in words for mode 11 alone; in modes 8 and 9 the table simply
    // stays without rows.
    if (mode == 11 && list->RowCount() == 0)
        list->Cells(list->AddRow(), 0)
            .AddNL(QStringLiteral("Прямой проезд между выбранными остановками не найден."), sComment,
                   pHeading);
    root.AddTable(std::move(list));
}

// ---- Building the pages ----------------------------------------------------------------

void TForm1::buildTransportPages() {
    // Event filters outlive this window's own part while its widgets are deleted.
    const std::shared_ptr<bool> alive = transportAlive_.Flag;
    // Version 1: a filtered list of the map's stop names.
    auto* v1 = new QVBoxLayout(TabTransp1);
    seStationFind = new QLineEdit(TabTransp1);
    seStationFind->setObjectName(QStringLiteral("seStationFind"));
    slbStations = new QListWidget(TabTransp1);
    slbStations->setObjectName(QStringLiteral("slbStations"));
    // Rows keep the order of the names they are filled from.
    slbStations->setSortingEnabled(false);
    v1->addWidget(seStationFind);
    v1->addWidget(slbStations, 1);
    // Set from code, the text raises no textEdited(), so the placeholder is never taken for a
    // search.
    seStationFind->setText(kStationFindPlaceholder);
    seStationFind->setProperty(kTag, 0);
    setLook(seStationFind, true);

    // Version 2: stop A, stop B, the trip search and the route search.
    auto* grid = new QGridLayout(TabTransp);
    grid->setContentsMargins(6, 6, 6, 6);
    const auto label = [&](const QString& text, int row, bool bold = false) {
        auto* l = new QLabel(text, TabTransp);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        grid->addWidget(l, row, 0, 1, 2);
    };
    // The pages filter the items themselves. Qt's own completer would add to the typed text, and
    // the default insert policy would turn a text confirmed with Enter into a new item, so both
    // are switched off.
    const auto combo = [&](const char* name) {
        auto* c = new CloseUpCombo(TabTransp);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setCompleter(nullptr);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMaxVisibleItems(8);
        c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return c;
    };
    // The tag of the two stop arrows is handed to chooseStation as Which: 1 for stop A, 2 for stop
    // B.
    const auto arrow = [&](const char* name, int tag) {
        auto* b = new QToolButton(TabTransp);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QStringLiteral("> >"));
        b->setProperty(kTag, tag);
        return b;
    };
    scbStationA = combo("scbStationA");
    scbStationB = combo("scbStationB");
    scbMarshrut = combo("scbMarshrut");
    sbStationA = arrow("sbStationA", 1);
    sbStationB = arrow("sbStationB", 2);
    sSpeedButton36 = arrow("sSpeedButton36", 0);
    for (QToolButton* b : {sbStationA, sbStationB})
        b->setToolTip(QStringLiteral("Показать остановку на карте"));
    sbFindMarshrut = new QPushButton(QStringLiteral("Найти проезд"), TabTransp);
    sbFindMarshrut->setObjectName(QStringLiteral("sbFindMarshrut"));
    // Two buttons of the page's design that do nothing.
    auto* one = new QToolButton(TabTransp);
    one->setText(QStringLiteral("1"));
    auto* two = new QToolButton(TabTransp);
    two->setText(QStringLiteral("2"));

    label(QStringLiteral("Поиск проезда"), 0, true);
    label(QStringLiteral("От остановки:"), 1);
    grid->addWidget(scbStationA, 2, 0);
    grid->addWidget(sbStationA, 2, 1);
    label(QStringLiteral("До остановки:"), 3);
    grid->addWidget(scbStationB, 4, 0);
    grid->addWidget(sbStationB, 4, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(one);
    actions->addWidget(two);
    actions->addStretch(1);
    actions->addWidget(sbFindMarshrut);
    grid->addLayout(actions, 5, 0, 1, 2);
    label(QStringLiteral("Поиск маршрута"), 6, true);
    grid->addWidget(scbMarshrut, 7, 0);
    grid->addWidget(sSpeedButton36, 7, 1);
    grid->setRowStretch(8, 1);

    TranspButton->setToolTip(QStringLiteral("Транспортная схема"));
    TranspButton->setIcon(QIcon(QPixmap::fromImage(ToolIcon(kTransportIcon))));
    TranspButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    rvTransp->Style = &RVStyle1;
    rvTransp->SetColor(plat::clWhite);
    rvTransp->SetNoHScroll(true);
    rvTransp->OnJump = [this](plat::RichView* sender, int id) { rvFullJump(sender, id); };
    rvTransp->OnRVMouseUp = [this](plat::RichView* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int,
                                   int x, int y) { rvFullRVMouseUp(sender, button, x, y); };

    // Wiring.
    connect(TranspButton, &QToolButton::clicked, this, [this] { TranspButtonClick(); });
    // The flag is tested before anything of the window is touched, since the hook may still be
    // called while the widgets are being deleted. Returning false lets the event go on to the
    // page.
    new EventHook(stsTransp, [this, alive](QEvent* e) {
        if (*alive && e->type() == QEvent::Show) stsTranspShow();
        return false;
    });
    connect(seStationFind, &QLineEdit::textEdited, this, [this](const QString& text) {
        FilterStationNames(text, seStationFind);
        if (TTown* t = current(); t != nullptr && t->Find) t->Find->StationText = text;
    });
    new EventHook(seStationFind, [this, alive](QEvent* e) {
        if (!*alive) return false;
        // The mouse press is watched as well because a click into a field that already has the
        // focus brings no FocusIn.
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress) ClearEdit(seStationFind);
        if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            // A held key sends repeated releases; acting on the last one alone handles it once.
            if (!k->isAutoRepeat()) seStationFindKeyUp(k->key());
        }
        return false;
    });
    connect(slbStations, &QListWidget::itemClicked, this, [this] { slbStationsClick(); });
    // Enter on a row activates it without a click, which serves the user who came down from the
    // search field by keyboard.
    connect(slbStations, &QListWidget::itemActivated, this, [this] { slbStationsClick(); });

    for (QComboBox* c : {scbStationA, scbStationB, scbMarshrut}) {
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
            // Repeats of a held key are swallowed too, by the return below, but act once: holding
            // Enter does not rebuild the results again and again.
            if (!k->isAutoRepeat()) {
                if (route)
                    scbMarshrutKeyUp(k->key());
                else
                    scbStationAKeyUp(c, k->key());
            }
            return true;
        };
        // The handler is copied into both hooks, so it stays valid after this function has
        // returned.
        new EventHook(c->lineEdit(), keys);
        // Typing goes on in the text while the list is open.
        new EventHook(c->view(), [c, route, keys, alive](QEvent* e) {
            if (!*alive || e->type() != QEvent::KeyPress) return false;
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape) return keys(e);
            // Enter on a highlighted stop picks it (activated); otherwise it confirms the text.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Left to the view, which picks the highlighted stop; the pick then arrives
                // through OnPick. A route is always confirmed by its text, highlighted or not.
                if (!route && c->view()->currentIndex().isValid()) return false;
                c->hidePopup();
                return keys(e);
            }
            // Printable characters, Backspace and Delete belong to the text; the rest stays with
            // the list. Down, for example, has an empty text and moves the highlight.
            const bool editing = !k->text().isEmpty() && k->text().at(0).isPrint();
            if (!editing && k->key() != Qt::Key_Backspace && k->key() != Qt::Key_Delete) return false;
            // The line edit handles the key as if it had the focus and raises textEdited(), so the
            // open list is filtered anew with each character.
            QCoreApplication::sendEvent(c->lineEdit(), e);
            return true;
        });
        new EventHook(c, [this, c, alive](QEvent* e) {
            if (!*alive) return false;
            // A lambda, so that the cast to QFocusEvent happens after the event's type has been
            // checked.
            const auto reason = [e] { return static_cast<QFocusEvent*>(e)->reason(); };
            // Opening or closing the list moves the focus with PopupFocusReason. Without this
            // test, an empty field would get its placeholder back as soon as its list opened.
            if (e->type() == QEvent::FocusIn && reason() != Qt::PopupFocusReason) TransportComboEnter(c);
            if (e->type() == QEvent::FocusOut && reason() != Qt::PopupFocusReason) TransportComboExit(c);
            return false;
        });
        // The route combo reports no picks: a route taken from its list goes into the text, and
        // the search waits for Enter or the arrow button.
        if (!route)
            static_cast<CloseUpCombo*>(c)->OnPick = [this, c, alive](int index) {
                if (*alive) scbStationACloseUp(c, index);
            };
    }
    connect(sbStationA, &QToolButton::clicked, this, [this] { sbStationAClick(); });
    connect(sbStationB, &QToolButton::clicked, this, [this] { sbStationBClick(); });
    connect(sbFindMarshrut, &QPushButton::clicked, this, [this] { sbFindMarshrutClick(); });
    connect(sSpeedButton36, &QToolButton::clicked, this, [this] { sSpeedButton36Click(); });
}

// ---- Module button, page and results tab ---------------------------------------------

void TForm1::TranspButtonClick() {
    TTown* town = current();
    if (rvFull != nullptr) rvFull->setVisible(true);
    const bool version1 = town != nullptr && town->Options && town->Options->VerTrnsp == 1;
    QWidget* page = version1 ? TabTransp1 : TabTransp;
    const bool showing = sToolPanel->isVisible() && (sPageControl1->currentWidget() == TabTransp ||
                                                     sPageControl1->currentWidget() == TabTransp1);
    // Filled just when the page is about to open, as the list widget may still hold another town's
    // stops.
    if (version1 && !showing && town != nullptr) LoadStationNames(*town);
    // If a transport page is already up, the button acts on that one, even when the current town
    // would call for the other version. Otherwise the press would switch pages instead of
    // toggling.
    if (showing && page != sPageControl1->currentWidget()) page = sPageControl1->currentWidget();
    toggleToolPage(page, 2);
}

void TForm1::stsTranspShow() {
    for (QToolButton* b : {sBHistoryBack, sBHistoryNext, SpeedButton1, SpeedButton2})
        if (b != nullptr) b->setEnabled(false);
    TTown* town = current();
    if (town == nullptr || !town->Base) return;
    // Nothing has been shown for this town yet, so the hint comes up. ShowTransport stores the
    // mode, and later visits find the last list still in place.
    if (town->Base->TransportMode == -1) ShowTransport(*town, 10);
    // ShowTransport handles pending events, which may have brought up another town; the pointer is
    // compared before it is used again.
    if (current() != town) return;
    // Logo notes lie above the markers: they go first.
    townUi().ClearLogoNotes(*town);
    townUi().ClearOrgMarkers(*town);
    if (town->Map != nullptr) {
        town->Map->Redraw();
        town->Map->Repaint();
    }
}

// Rebuilds the results from the marks in Town.Transport and brings their tab to the front. Callers
// set the marks and TransportHeader beforehand, as both are read here.
void TForm1::ShowTransport(TTown& Town, uint8_t Mode) {
    if (!Town.Base || !Town.Options || rvTransp == nullptr) return;
    rvTransp->Clear();
    if (sBannerPanel != nullptr && sBannerPanel->property(kTag).toInt() == 1 && sSpeedButton5 != nullptr)
        sSpeedButton5->click(); // "Показать": the directory panel comes back
    // Stored before the event loop runs and the tab is switched: either may show the page, and
    // stsTranspShow would put the hint over this list if it still found -1.
    Town.Base->TransportMode = Mode;
    BuildTransportDocument(rvTransp->Data(), Town.Transport.get(), *Town.Options, Town.Base->TransportHeader,
                           Mode);
    rvTransp->Format();
    // A guarded pointer, because the events handled next may delete the map; it then reads as null
    // and the redraw is skipped.
    QPointer<TCartorix> map = Town.Map;
    QCoreApplication::processEvents();
    if (current() != &Town) return; // another town came up meanwhile
    townUi().ClearLogoNotes(Town);
    townUi().ClearOrgMarkers(Town);
    if (map) {
        map->Redraw();
        map->Repaint();
    }
    if (spcNavigate != nullptr && spcNavigate->currentWidget() != stsTransp)
        spcNavigate->setCurrentWidget(stsTransp);
}

// ---- Version 1 -------------------------------------------------------------------------

void TForm1::LoadStationNames(TTown& Town) {
    if (!Town.Base || slbStations == nullptr) return;
    QStringList& names = Town.Base->StationNames;
    // The map is asked once per town; names already collected are reused. An empty result is not
    // remembered, so the next opening asks again.
    if (names.isEmpty() && Town.Map != nullptr) {
        TNamedCodes streets;
        Town.Map->GetStreets(streets);
        // Stops are told from streets by the capital "ОСТ." in the name; the comparison is
        // case-sensitive.
        for (const auto& [name, code] : streets)
            if (name.contains(QStringLiteral("ОСТ."))) names.push_back(name);
    }
    // The list is the window's, the names the town's: it shows this town's stops.
    slbStations->clear();
    slbStations->addItems(names);
}

void TForm1::FilterStationNames(const QString& Text, QLineEdit*) {
    TTown* town = current();
    if (town == nullptr || !town->Base || slbStations == nullptr) return;
    const QStringList passed = FilterNames(town->Base->StationNames, Text);
    town->Base->FilteredStationNames = passed;
    slbStations->clear();
    // The line saying that nothing was found is an ordinary row of the widget; it does not enter
    // FilteredStationNames, which stays empty.
    if (passed.isEmpty())
        slbStations->addItem(NothingFoundItem(plat::AnsiLowerCase(Text)));
    else
        slbStations->addItems(passed);
}

void TForm1::seStationFindKeyUp(int Key) {
    if (Key == Qt::Key_Down) {
        slbStations->setFocus();
        // Making the first row current shows nothing on the map yet; that takes Enter or a click.
        if (slbStations->count() > 0) slbStations->setCurrentRow(0);
    } else if (Key == Qt::Key_Escape) {
        seStationFind->clear();
    }
}

void TForm1::slbStationsClick() {
    TTown* town = current();
    QListWidgetItem* item = slbStations->currentItem();
    if (town == nullptr || town->Map == nullptr || item == nullptr) return;
    TCartorix* map = town->Map;
    // The row's text is the search key. A negative answer or an empty FoundList means there is
    // nothing to show, and the map keeps its view.
    if (map->FindByAddress(-1, QString(), item->text(), QString()) < 0 || map->FoundList.empty()) return;
    showOnMap(*this, map->FoundList, map);
}

// ---- Version 2: stops --------------------------------------------------------------------

void TForm1::FilterStations(const QString& Text, QComboBox* Combo) {
    TTown* town = current();
    if (town == nullptr || !town->Transport || Combo == nullptr) return;
    TTransport& t = *town->Transport;
    t.FilteredStations.clear();
    const QString needle = plat::AnsiLowerCase(Text);
    for (TStations* s : t.Stations)
        if (Text.isEmpty() || plat::AnsiLowerCase(s->Name).contains(needle)) t.FilteredStations.push_back(s);
    // The names are sorted apart from FilteredStations, which keeps the transport's order, so an
    // index in the combo is no index into that vector. A pick is therefore resolved by name.
    QStringList names;
    for (const TStations* s : t.FilteredStations)
        names.push_back(s->Name);
    // A sorted list, in the order of the Russian alphabet.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return plat::db::CompareRu(a, b) < 0; });
    if (names.isEmpty() && !Text.isEmpty()) names.push_back(NothingFoundItem(Text));
    // Refilling changes the current item several times; the combo's signals are held back so that
    // nobody reacts to these passing states.
    const QSignalBlocker block(Combo);
    Combo->clear();
    Combo->addItems(names);
}

void TForm1::stationTyped(QComboBox* Combo, const QString& Text) {
    TTown* town = current();
    if (town == nullptr || !town->Transport) return;
    FilterStations(Text, Combo);
    // Kept with the town's search state, as the combo itself is shared between towns.
    if (town->Find) town->Find->StationText = Text;
    // The list opens on its own; the text stays what was typed.
    if (!Combo->view()->isVisible() && !town->Transport->FilteredStations.empty()) {
        Combo->setMaxVisibleItems(8);
        Combo->showPopup();
    }
    // Must come last: filling an emptied combo makes its first item current and puts that name
    // into the field, over what the user typed.
    setEditTextKeepingCaret(Combo, Text);
}

void TForm1::scbStationAKeyUp(QComboBox* Combo, int Key) {
    if (Key == Qt::Key_Escape) {
        Combo->setEditText(QString());
        Combo->hidePopup();
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        chooseStation(Combo, 0);
    }
}

void TForm1::scbStationACloseUp(QComboBox* Combo, int Index) {
    // The text is set first because chooseStation goes by the combo's text, not by an index.
    if (Index >= 0) Combo->setEditText(Combo->itemText(Index));
    chooseStation(Combo, 0);
}

void TForm1::sbStationAClick() {
    chooseStation(scbStationA, sbStationA->property(kTag).toInt());
}

void TForm1::sbStationBClick() {
    chooseStation(scbStationB, sbStationB->property(kTag).toInt());
}

// Which: 1 stop A, 2 stop B, 0 by the combo.
void TForm1::chooseStation(QComboBox* Combo, int Which) {
    TTown* town = current();
    if (town == nullptr || !town->Transport || !town->Base || Combo == nullptr) return;
    TTransport& t = *town->Transport;
    TStations* stop = t.StationByName(Combo->currentText());
    // A placeholder, a half-typed name or the line saying nothing was found names no stop; the
    // earlier results and choice then stay.
    if (stop == nullptr) return;
    QPointer<TCartorix> map = town->Map;
    std::vector<int32_t> indices;
    // A stop may have several platforms, and those the map cannot locate are skipped. If none is
    // found, the list is still shown and the map is left alone.
    if (map)
        for (const TOst_pl* p : stop->Platforms)
            if (const int32_t index = map->LocateById(p->MapId, false); index >= 0) indices.push_back(index);
    // Old selections go first: mode 8 prints the routes of any stop still marked, so an earlier
    // stop would otherwise share the list.
    t.UnselectStations();
    t.UnselectPlatforms();
    t.RoutesThroughStops(*stop);
    // Enter and picks come with 0: scbStationB then gives 2, any other combo 1. The arrow buttons
    // bring their own number.
    if (Which == 0) Which = Combo == scbStationB ? 2 : 1;
    (Which == 2 ? t.StationB : t.StationA) = stop;
    t.CollapseRoutes();
    town->Base->TransportHeader = QStringLiteral("Остановка: ") + stop->Name;
    ShowTransport(*town, 8);
    QCoreApplication::processEvents();
    // Input handled meanwhile may have switched the town or closed its map.
    if (!map || current() != town || town->Map != map) return;
    showOnMap(*this, indices, map);
}

void TForm1::sbFindMarshrutClick() {
    TTown* town = current();
    if (town == nullptr || !town->Transport) return;
    TTransport& t = *town->Transport;
    // A combo naming a stop exactly replaces the chosen one; otherwise the choice stays.
    if (TStations* a = t.StationByName(scbStationA->currentText())) t.StationA = a;
    if (TStations* b = t.StationByName(scbStationB->currentText())) t.StationB = b;
    // With one end missing nothing is searched. An end chosen earlier counts even if its combo now
    // shows other text.
    if (t.StationA != nullptr && t.StationB != nullptr) t.FindConnection(*t.StationA, *t.StationB);
}

// ---- Version 2: routes -------------------------------------------------------------------

void TForm1::routeTyped(const QString& Text) {
    TTown* town = current();
    if (town == nullptr || !town->Transport) return;
    // The search fills the combo itself, so the typed text has to be put back at the end, as for
    // stops.
    town->Transport->SearchRoutes(Text, scbMarshrut);
    if (town->Find) town->Find->RouteText = Text;
    if (!scbMarshrut->view()->isVisible() && !town->Transport->FoundRoutes.empty()) {
        scbMarshrut->setMaxVisibleItems(8);
        scbMarshrut->showPopup();
    }
    setEditTextKeepingCaret(scbMarshrut, Text);
}

void TForm1::scbMarshrutKeyUp(int Key) {
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter) return;
    // The list is closed before the results are built, because ShowTransport handles events and an
    // open list would still be taking input.
    scbMarshrut->hidePopup();
    sSpeedButton36Click();
}

void TForm1::sSpeedButton36Click() {
    TTown* town = current();
    // FoundRoutes holds what the last typing matched. With none, the present results stay instead
    // of giving way to an empty list.
    if (town == nullptr || !town->Transport || !town->Base || town->Transport->FoundRoutes.empty()) return;
    TTransport& t = *town->Transport;
    t.UnselectStations();
    t.UnselectPlatforms();
    // Earlier results are cleared before the new marks are set, as mode 11 prints whatever is
    // marked Found.
    t.ClearFoundRoutes();
    t.CollapseRoutes();
    t.MarkSearchedRoutesFound();
    town->Base->TransportHeader = QStringLiteral("Маршруты: ");
    ShowTransport(*town, 11);
}

// ---- Combos' placeholders and the reset ----------------------------------------------------

void TForm1::TransportComboEnter(QComboBox* Combo) {
    // Nonzero means the text is the user's own and must survive a return to the field. With 0 the
    // placeholder goes and the normal look comes back.
    if (Combo->property(kTag).toInt() != 0) return;
    Combo->setEditText(QString());
    setLook(Combo, false);
    Combo->setProperty(kTag, 1);
}

void TForm1::TransportComboExit(QComboBox* Combo) {
    // A text of spaces counts as empty, so "  " gives way to the placeholder; anything else stays.
    if (!plat::Trim(Combo->currentText()).isEmpty()) return;
    setLook(Combo, true);
    Combo->setProperty(kTag, 0);
    Combo->setEditText(placeholderOf(Combo));
}

void TForm1::ChExpandedMarsh(int32_t RouteId) {
    TTown* town = current();
    if (town == nullptr || !town->Transport) return;
    for (TMarshrut* r : town->Transport->Routes)
        if (r->Id == RouteId) {
            // The flag alone changes here; TransportCell loads the stops and rebuilds the list.
            r->Expanded = !r->Expanded;
            return;
        }
}

void TForm1::ResetTransportPanel(TTown& Town) {
    try {
        if (Town.Transport) {
            if (ResetTransportData)
                ResetTransportData(*Town.Transport);
            else
                ClearTransportChoice(*Town.Transport);
        }
    } catch (const std::exception&) {
        // The combos and the mode are put back whatever failed.
    }
    // With -1 the next showing of the results page starts from the hint again.
    if (Town.Base) Town.Base->TransportMode = -1;
    for (QComboBox* c : {scbStationA, scbStationB, scbMarshrut}) {
        const QSignalBlocker block(c);
        c->clear();
        // The emptied text is what makes TransportComboExit act: it restores the placeholder, the
        // italic look and tag 0 just for a blank field.
        c->setEditText(QString());
        TransportComboExit(c);
    }
}

// ---- Clicks in the view -------------------------------------------------------------------

void TForm1::TransportLink(TTown& Town, int Style, int32_t Tag) {
    if (!Town.Transport) return;
    TTransport& t = *Town.Transport;
    // The style tells what Tag holds: a platform's id for sStationsOtstup, a route's id for
    // sShowRoute. Other styles are ignored.
    if (Style == sStationsOtstup) {
        const TOst_pl* platform = t.PlatformById(Tag);
        if (platform == nullptr || Town.Map == nullptr) return;
        const int32_t index = Town.Map->LocateById(platform->MapId, false);
        if (index >= 0) showOnMap(*this, {index}, Town.Map);
    } else if (Style == sShowRoute) {
        if (TMarshrut* route = t.RouteById(Tag)) t.ShowRouteOnMap(*route);
    }
}

void TForm1::TransportCell(TTown& Town, int32_t RouteId) {
    if (!Town.Transport || !Town.Base) return;
    ChExpandedMarsh(RouteId);
    TMarshrut* route = Town.Transport->RouteById(RouteId);
    // Loaded on expanding, and before the list is rebuilt, since writeRouteRow reads the stops of
    // both directions. Collapsing needs no data.
    if (route != nullptr && route->Expanded) Town.Transport->LoadRouteStops(*route);
    // The same mode again, so the list keeps its contents and differs in the toggled row. Mode -1
    // is kept out because as uint8_t it would become 255, which is no list.
    if (Town.Base->TransportMode != -1) ShowTransport(Town, static_cast<uint8_t>(Town.Base->TransportMode));
}
