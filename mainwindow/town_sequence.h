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

// The shell's steps of a town's life, taken in the sequence's order. A step the
// window does not answer does nothing, which is also what the sequence gets while the
// town data answers to no window. The window implements them (GuideTownUi); a test
// may stand in for one.
class TownSteps {
public:
    virtual ~TownSteps() = default;

    // The window the town's life runs in; without one no town opens.
    virtual QObject* Window() { return nullptr; }
    virtual void SetWindowTitle(const QString&) {}
    // The banner rotation, stopped while a town opens or activates.
    virtual void StopBanners() {}
    virtual void StartBanners() {}

    // The town tabs: each town's page is its TTown.TabSheet.
    virtual bool TownTabsEnabled() { return false; }
    virtual void SetTownTabsEnabled(bool) {}
    // TWorld.LayoutTownTabs: the tab width for tabCount tabs.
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
    // CreateTownMap: the town's map on its page; throws when it has none.
    virtual void CreateTownMap(TTown&) {}

    // The start window of an opening: made with the Town row's texts (throws when
    // they cannot be read), and its end with the tips shown.
    virtual void ShowSplash(TTown&) {}
    virtual void SplashReady(TTown&) {}
    // The start window's tips: TTown.LoadTips(EditionTitle, town name).
    virtual void LoadTips(TTown&) {}

    // The session set-up (InitSession below, unless a test stands in for it).
    virtual void InitSession(TTown&) {}
    // The set-up's window steps, in the order the set-up takes them.
    virtual void ReadAutoloadAhead() {} // the autoload rubric's cards read ahead
    virtual void KeepBannerHeight() {}  // sSpeedButton6.Tag := sBannerPanel.Height
    virtual void LoadPanels(TTown&) {}
    virtual void CreateScaleBar(TTown&, TCartorix&, const TOptions&) {}
    virtual void ApplyModules(TTown&) {} // TTown.ApplyModules
    // The tool and town panels a session starts with.
    virtual void ShowSessionPanels(TTown&) {}
    virtual void SetScaleBarThumb(TTown&, double /*scale*/) {}
    virtual void changeSprPosition(int /*side*/) {} // TForm1::changeSprPosition
    virtual void sSpeedButton28Click() {}           // hides the tool panel
    virtual void LoadBanners(TTown&) {}
    virtual void ShowAutoloadRubric() {}

    // An activation's steps of the window and the features.
    virtual void HideBalloon(TTown&) {}     // the balloon of TBase, when shown
    virtual void ApplyTownPanels(TTown&) {} // tool panel and town panel for region and other towns
    virtual void LoadPictLib(TTown&) {}     // the town's icon library
    virtual void ShowCardList(TTown&, int32_t /*mode*/) {}
    virtual void AttachMinimap(TTown&) {}      // TTown.AttachMinimap
    virtual void ApplyMapTool(TTown&) {}       // map tool buttons from TOptions.MapTool
    virtual void RestoreSearchEdits(TTown&) {} // the search page's edits of the town
    virtual void ShowPanelImages(TTown&) {}    // the adverts' panel images
    virtual void NextBanner(TTown&) {}         // the adverts' banner timer
    virtual void FillBookmarkList(TTown&) {}   // the user's bookmarks
    virtual void FillRubricList(TTown&) {}     // the user's rubrics
    virtual void ResetTransportPanel(TTown&) {}
    virtual void ConnectRealty(TTown&) {} // TBase.ConnectRealty
    virtual void SynkDB(TTown&) {}        // marks the commented cards (SynkDB)
};

// The steps of the window the town data answers to, or steps that do nothing.
TownSteps& townSteps();

// Town opening (tab, start window, map, session set-up); true when every step
// succeeded. The current town changes only once the town's info.db is connected and
// its Town table read.
bool LoadTown(const QString& townName, bool noCloseButton);
// Makes an opened town current again (opens it when it is not).
void ActivateTown(const QString& townName);
// TTown.InitSession: throws when an unguarded step fails.
void InitSession(TTown& town);
// A tab and a map for a catalogue town that is not loaded; showing the tab loads it.
// Nothing for an unknown name, a loaded town or one with a tab.
void AddTownTab(const QString& townName, bool noCloseButton);
// OnShow of the town's tab: loads a town neither loaded nor opened, activates one
// that is both.
void ShowTownTab(TTown& town);
// Tab width and the place of AddTab for tabCount tabs; nothing for none.
void LayoutTownTabs(int tabCount);
// Frees the tab page at pageIndex of the town tabs.
void CloseTownTab(int pageIndex);
// Writes Options.xml with the window's town tabs.
bool SaveOptionsXml(const QString& fileName);
