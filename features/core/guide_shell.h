// What a feature may ask of the main window. The shell implements it and hands
// it to each feature when the feature is made, so a feature never reaches the
// window's widgets and a missing connection fails to compile.
#pragma once

#include <Qt>

#include <cstdint>
#include <optional>
#include <vector>

class CardLinkRouter;
class QString;
class QWidget;
class TCartorix;
class TTown;

namespace plat {
class RichView;
class RVStyle;
} // namespace plat

class GuideShell {
public:
    virtual ~GuideShell() = default;

    // The window that parents a feature's dialogs and message boxes.
    virtual QWidget* window() = 0;
    // The text and paragraph styles every card view of the guide renders with.
    virtual plat::RVStyle& cardStyles() = 0;
    // Centres the map on the objects at these positions and makes them blink.
    virtual void showMapObjects(const std::vector<int32_t>& indices, TCartorix& map) = 0;
    // Renders the town's card list in mode (the modes of the card list).
    virtual void showCardList(TTown& town, uint8_t mode) = 0;

    // Printing.
    // Expands every card of the current town, as the card panel's "expand all" button does.
    virtual void expandAllCards() = 0;
    // Whether the settings ask for a frame around each printed card.
    virtual bool printCardFrame() = 0;

    // User data: the rubric and bookmark pages, card comments, suggestion lists.
    // The card the card menu was last opened on; nullopt without that menu.
    virtual std::optional<int32_t> cardMenuCardId() = 0;
    // The suggestion limit as the settings window holds it.
    virtual QString suggestionLimitSetting() = 0;

    // ---- Real estate
    // Opens page in the tool panel at height, or hides the panel when it shows
    // page already; true when page is open now.
    virtual bool toggleToolPanelPage(QWidget* page, int height) = 0;
    // Makes page the current tab of the results navigator.
    virtual void showNavigatorPage(QWidget* page) = 0;
    // Shows the directory panel again when the user has hidden it.
    virtual void showHiddenDirectoryPanel() = 0;
    // Disables the card history and the card-list buttons that mean nothing on another tab.
    virtual void disableCardButtons() = 0;
    // A link and a mouse release in a results view, handled as in the card list.
    virtual void cardViewJump(plat::RichView* view, int id) = 0;
    virtual void cardViewMouseUp(plat::RichView* view, Qt::MouseButton button, int x, int y) = 0;

    // Map coupling: the overview and measure windows.
    // The overview window was closed: its button on the map tool bar is released.
    virtual void minimapClosed() = 0;
    // The measure window is closing: measuring ends as a second press of the measure button ends it.
    virtual void measureWindowClosing() = 0;

    // Street search: the street, house and locality search over the map.
    // Centres the map on the objects at these positions, without the blink.
    virtual void viewMapObjects(const std::vector<int32_t>& indices, TCartorix& map) = 0;
    // Makes the objects at these positions blink, where the map stands.
    virtual void blinkMapObjects(const std::vector<int32_t>& indices, TCartorix& map) = 0;

    // Map clicks: markers, buildings, streets, logos, stops and the balloon.
    // (blinkMapObjects above: the objects blink, the view left where it is.)
    // Sets both totals of the measure window back to nothing measured.
    virtual void clearMeasureTotals() = 0;

    // ---- Search
    // Paints the card loaders' progress bar now, as a search starts.
    virtual void repaintProgressBar() = 0;
    // ---- Transport
    // The page the tool panel shows; null while the panel is hidden.
    virtual QWidget* shownToolPanelPage() = 0;
    // Opens the tool panel on page as the module button numbered module (the
    // numbering of TOptions.ToolPage) does, or hides the panel showing it.
    virtual void toggleModulePage(QWidget* page, int module) = 0;
    // Makes the card list's view visible again.
    virtual void showCardListView() = 0;
    // ---- Card links
    // The links of the card views: a feature registers the text styles it acts
    // on, and unregisters before it goes.
    virtual CardLinkRouter& cardLinks() = 0;
    // ---- Towns
    // Opens the catalogue's town of that name as the town menu does.
    virtual void loadTown(const QString& townName) = 0;
};
