// What the town data asks of the window above it: session set-up, card list,
// history, map markers, panels. The shell implements it and sets it once; the
// town data reaches it through townUi(). A call the window does not answer does
// nothing (the predicates answer false), which is also what the town data gets
// while no window is set. Every call receives the town it acts on.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QObject;
class TCartorix;
class TTown;
struct TMain;
class TOptions;

class TownUi {
public:
    virtual ~TownUi() = default;

    // The lists the set-up loads: the rubric list and the bookmark list show them.
    virtual void FillRubricList(TTown&) {}
    virtual void ClearBookmarkListBox(TTown&) {}
    virtual void FillBookmarkList(TTown&) {}
    // The markers and logo notes of the town's map go.
    virtual void ClearLogoNotes(TTown&) {}
    virtual void ClearOrgMarkers(TTown&) {}
    virtual void PutNedvMarkers(TTown&) {} // TBase.PutNedvMarkers: markers of TBase.Nedv

    // Town opening and activation.
    virtual void InitSession(TTown&) {}        // TTown.InitSession; throws on failure
    virtual void AttachMinimap(TTown&) {}      // TTown.AttachMinimap
    virtual void RestoreSearchEdits(TTown&) {} // TTown.RestoreSearchEdits
    virtual void HideBalloon(TTown&) {}        // the balloon of TBase, when shown
    virtual void ApplyTownPanels(TTown&) {}    // tool panel and town panel for region and other towns
    virtual void LoadPictLib(TTown&) {}        // LoadPictLib
    virtual void ShowCardList(TTown&, int32_t /*mode*/) {}
    virtual void ApplyMapTool(TTown&) {}    // map tool buttons from TOptions.MapTool
    virtual void ShowPanelImages(TTown&) {} // TTown.ShowPanelImages
    virtual void ApplyModules(TTown&) {}    // TTown.ApplyModules
    virtual void NextBanner(TTown&) {}      // the window's banner timer
    virtual void ResetTransportPanel(TTown&) {}
    virtual void ConnectRealty(TTown&) {} // TBase.ConnectRealty
    virtual void SynkDB(TTown&) {}        // marks the commented cards (SynkDB)
    // Start window: TTown.LoadTips(EditionTitle, town name).
    virtual void LoadTips(TTown&) {}

    // The window itself; an opening ends once it is gone. Without one no town opens.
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
    // they cannot be read), its progress, and its end with the tips shown.
    virtual void ShowSplash(TTown&) {}
    virtual void SplashProgress(TTown&, int /*value*/) {}
    virtual void SplashReady(TTown&) {}

    // The session set-up's window steps, in the order the set-up takes them.
    virtual void KeepBannerHeight() {} // sSpeedButton6.Tag := sBannerPanel.Height
    virtual void LoadPanels(TTown&) {}
    virtual void CreateScaleBar(TTown&, TCartorix&, const TOptions&) {}
    virtual void SetScaleBarThumb(TTown&, double /*scale*/) {}
    // The tool and town panels a session starts with.
    virtual void ShowSessionPanels(TTown&) {}
    virtual void UpdateHouseNumberFont(TCartorix*, double /*scale*/, const TOptions&) {}
    virtual void changeSprPosition(int /*side*/) {} // TForm1::changeSprPosition
    virtual void sSpeedButton28Click() {}           // hides the tool panel
    virtual void LoadBanners(TTown&) {}
    virtual void ShowAutoloadRubric() {}
    // Starts reading the autoload rubric's cards ahead, for ShowAutoloadRubric to take.
    virtual void ReadAutoloadAhead() {}
    // Runs step once the town's page has shown its first frame: what the user does not
    // wait for comes after it. Called once the set-up has drawn the map; a window drops
    // step when the town's map goes first. Without a window step runs at once.
    virtual void AfterFirstFrame(TTown&, std::function<void()> step) { step(); }

    // The status bar's progress over the rows of a loader.
    virtual bool HasRowProgress() { return false; }
    virtual void RowProgressStart(int /*maximum*/) {}
    virtual bool RowProgressHidden() { return true; }
    virtual void RowProgressShow() {}
    virtual void RowProgressSet(int /*value*/) {}
    virtual void RowProgressHide() {}
};

// The interface the shell set, or one that does nothing while none is set.
TownUi& townUi();
// Sets the interface; nullptr goes back to the one that does nothing. The caller
// keeps ui alive until it sets another.
void SetTownUi(TownUi* ui);
