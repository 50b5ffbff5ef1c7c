// The town's life as the shell runs it: the order of the steps of a town's opening,
// its activation and its session set-up, and the town tabs' own. The database steps
// are the town data's (TWorld, TSessionSetUp); the window's and the features' steps
// are the shell's (TownSteps). Each step finds the window again: the window may go
// while events run between them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QObject;
class TCartorix;
class TOptions;
class TTown;
class TownUi;

// The shell's steps of a town's life, taken in the sequence's order. A step the
// window does not answer does nothing, which is also what the sequence gets while no
// window is set. The window implements them (GuideTownUi); a test may stand in for one.
class TownSteps {
public:
    virtual ~TownSteps() = default;

    // The window the town's life runs in; without one no town opens.
    virtual QObject* Window() { return nullptr; }
    virtual void SetWindowTitle(const QString&) {}
    // The banner rotation, stopped while a town opens or activates.
    virtual void StopBanners() {}
    virtual void StartBanners() {}

    // What every feature does at a point of a town's life, each once, in the order the
    // window lists its features: the town has opened, has become the current one, or
    // is about to close (its page, map and working set still there).
    virtual void FeaturesTownOpened(TTown&) {}
    virtual void FeaturesTownActivated(TTown&) {}
    virtual void FeaturesTownClosing(TTown&) {}

    // The town tabs: each town's page is its TabSheet.
    virtual bool TownTabsEnabled() { return false; }
    virtual void SetTownTabsEnabled(bool) {}
    // The tab width and the place of the add button for tabCount tabs.
    virtual void LayoutTownTabs(int /*tabCount*/) {}
    // Lays the tabs out for one more and adds the town's page with caption.
    virtual void AddTownPage(TTown&, const QString& /*caption*/, bool /*noCloseButton*/) {}
    virtual void RemoveTownPageClose(TTown&) {}
    virtual void SetTownPageCaption(TTown&, const QString&) {}
    virtual QString TownPageCaption(TTown&) { return {}; }
    // Shows the town's page; quietly: without activating its town.
    virtual void ShowTownPage(TTown&, bool /*quietly*/) {}
    // The page at index, and its removal (with the map it holds).
    virtual QObject* TownPageAt(int /*index*/) { return nullptr; }
    virtual void RemoveTownPage(int /*index*/) {}
    virtual QStringList TownPageCaptions() { return {}; }
    // The town's map on its page; throws when it has none.
    virtual void CreateTownMap(TTown&) {}

    // The start window of an opening: made with the Town row's texts (throws when
    // they cannot be read), and its end with the tips shown.
    virtual void ShowSplash(TTown&) {}
    virtual void SplashReady(TTown&) {}
    // The start window's tips, for the edition and the town.
    virtual void LoadTips(TTown&) {}

    // The session set-up (InitSession below, unless a test stands in for it).
    virtual void InitSession(TTown&) {}
    // The set-up's window and feature steps, in the order the set-up takes them: each
    // sits between two of its database steps, so none is a feature's hook.
    virtual void ReadAutoloadAhead() {} // the autoload rubric's cards read ahead
    virtual void KeepBannerHeight() {}  // the directory panel's height, kept on its hide button
    virtual void LoadPanels(TTown&) {}
    virtual void CreateScaleBar(TTown&, TCartorix&, const TOptions&) {}
    // The tabs, pages, menu items and buttons of the town's modules.
    virtual void ApplyModules(TTown&) {}
    // The tool and town panels a session starts with.
    virtual void ShowSessionPanels(TTown&) {}
    virtual void SetScaleBarThumb(TTown&, double /*scale*/) {}
    // The directory panel on the left (0) or the right (1) of the map.
    virtual void PlaceDirectory(int /*side*/) {}
    virtual void HideToolPanel() {}
    // The user's bookmarks and the town's rubrics the side databases just read.
    virtual void FillBookmarkList(TTown&) {}
    virtual void FillRubricList(TTown&) {}
    virtual void LoadBanners(TTown&) {}
    virtual void ShowAutoloadRubric() {}

    // An activation's steps of the window.
    virtual void HideBalloon(TTown&) {}     // the map balloon of the town, when shown
    virtual void ApplyTownPanels(TTown&) {} // tool panel and town panel for region and other towns
    virtual void LoadPictLib(TTown&) {}     // the town's icon library
    virtual void ShowCardList(TTown&, int32_t /*mode*/) {}
    virtual void AttachMinimap(TTown&) {}      // the minimap follows the town's map
    virtual void ApplyMapTool(TTown&) {}       // map tool buttons from the town's map tool
    virtual void RestoreSearchEdits(TTown&) {} // the search page's edits of the town
    virtual void ShowPanelImages(TTown&) {}    // the adverts' panel images
    // What features do after a database step of an activation, taken after the
    // features' hook (town_sequence.cpp says why); the set-up too empties the
    // transport page's choices once it has read the town's transport.
    virtual void ResetTransportPanel(TTown&) {}
    virtual void ConnectRealty(TTown&) {} // the realty database and page of the town
    virtual void SynkDB(TTown&) {}        // marks the cards the user commented on
};

// The steps of the window set, or steps that do nothing.
TownSteps& townSteps();
// The window the town's life runs in: what the town data reports to (ui) and the
// shell's steps, both kept alive by the caller until it sets others or releases
// them; nullptr for none.
void SetTownWindow(TownUi* ui, TownSteps* steps);
// The window goes: every opened town is closing for its features, then the window is
// unset when it is still the one set.
void ReleaseTownWindow(TownUi* ui, TownSteps* steps);

// Town opening (tab, start window, map, session set-up); true when every step
// succeeded. The current town changes only once the town's info.db is connected and
// its Town table read.
bool LoadTown(const QString& townName, bool noCloseButton);
// Makes an opened town current again (opens it when it is not).
void ActivateTown(const QString& townName);
// The session set-up of an opening; throws when an unguarded step fails.
void InitSession(TTown& town);
// A tab and a map for a catalogue town that is not loaded; showing the tab loads it.
// Nothing for an unknown name, a loaded town or one with a tab.
void AddTownTab(const QString& townName, bool noCloseButton);
// OnShow of the town's tab: loads a town neither loaded nor opened, activates one
// that is both.
void ShowTownTab(TTown& town);
// Tab width and the place of AddTab for tabCount tabs; nothing for none.
void LayoutTownTabs(int tabCount);
// The tab of an opened town closes: its features let go of it while its page, map
// and working set are still there.
void TownTabClosing(TTown& town);
// Frees the tab page at pageIndex of the town tabs.
void CloseTownTab(int pageIndex);
// Writes Options.xml with the window's town tabs.
bool SaveOptionsXml(const QString& fileName);
