// The main window's answers to the town data (what the set-up and the loaders report)
// and its steps of the town sequence: its pages, the start window, the features' steps.
#pragma once

#include "mainwindow/town_sequence.h"
#include "towndata/town_ui.h"

#include <QPointer>

class TForm1;
class TOptions;

// The window's half of opening and set-up lives in town_opening_ui.cpp and
// town_setup_ui.cpp.
class GuideTownUi : public TownUi, public TownSteps {
public:
    // form may be null (or go away): the calls that need the window then do nothing.
    explicit GuideTownUi(TForm1* form = nullptr);

    void FillRubricList(TTown& town) override;
    void FillBookmarkList(TTown& town) override;

    // What the town data reports upward: the window, the set-up's progress and first
    // frame, the loaders' row progress.
    QObject* Window() override;
    void SplashProgress(TTown& town, int value) override;
    // The step waits for the first paint of the town's map while the window is shown.
    void AfterFirstFrame(TTown& town, std::function<void()> step) override;
    bool HasRowProgress() override;
    void RowProgressStart(int maximum) override;
    bool RowProgressHidden() override;
    void RowProgressShow() override;
    void RowProgressSet(int value) override;
    void RowProgressHide() override;

    // The features' steps of an activation: the map balloon, real estate, the card list.
    void HideBalloon(TTown& town) override;
    void ConnectRealty(TTown& town) override;
    void ShowCardList(TTown& town, int32_t mode) override;

    // The town sequence's steps (mainwindow/town_sequence.cpp).
    void SetWindowTitle(const QString& title) override;
    void StopBanners() override;
    void StartBanners() override;
    // Each runs the hook over the window's feature list.
    void FeaturesTownOpened(TTown& town) override;
    void FeaturesTownActivated(TTown& town) override;
    void FeaturesTownClosing(TTown& town) override;
    bool TownTabsEnabled() override;
    void SetTownTabsEnabled(bool enabled) override;
    void LayoutTownTabs(int tabCount) override;
    void AddTownPage(TTown& town, const QString& caption, bool noCloseButton) override;
    void RemoveTownPageClose(TTown& town) override;
    void SetTownPageCaption(TTown& town, const QString& caption) override;
    QString TownPageCaption(TTown& town) override;
    void ShowTownPage(TTown& town, bool quietly) override;
    QObject* TownPageAt(int index) override;
    void RemoveTownPage(int index) override;
    QStringList TownPageCaptions() override;
    void CreateTownMap(TTown& town) override;
    void ShowSplash(TTown& town) override;
    void SplashReady(TTown& town) override;
    void LoadTips(TTown& town) override;

    void InitSession(TTown& town) override;
    void ReadAutoloadAhead() override;
    void KeepBannerHeight() override;
    void LoadPanels(TTown& town) override;
    void CreateScaleBar(TTown& town, TCartorix& map, const TOptions& o) override;
    void ApplyModules(TTown& town) override;
    void ShowSessionPanels(TTown& town) override;
    void SetScaleBarThumb(TTown& town, double scale) override;
    void PlaceDirectory(int side) override;
    void HideToolPanel() override;
    void LoadBanners(TTown& town) override;
    void ShowAutoloadRubric() override;

    void ApplyTownPanels(TTown& town) override;
    void LoadPictLib(TTown& town) override;
    void AttachMinimap(TTown& town) override;
    void ApplyMapTool(TTown& town) override;
    void RestoreSearchEdits(TTown& town) override;
    void ShowPanelImages(TTown& town) override;
    void ResetTransportPanel(TTown& town) override;
    void SynkDB(TTown& town) override;

protected:
    QPointer<TForm1> form_;
};
