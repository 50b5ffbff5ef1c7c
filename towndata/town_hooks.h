// Calls from the town data into the main window and the feature code (session
// set-up, card list, history, map markers, panels). Each is set by the code that
// provides it; one left empty does nothing (the predicate ones answer false).
// They always receive the town they act on.
#pragma once

#include "towndata/model.h"

#include <functional>
#include <utility>

struct TTownHooks {
    // Dataset loaders.
    std::function<bool(TTown&, int32_t cardId)> HasUserComment; // TBase.HasUserComment
    std::function<void(TTown&, TMain&)> LoadCardDetails;        // TBase.LoadCardDetails
    std::function<void(TTown&, TMain&)> ShowArticle;            // TMain.ShowArticle
    std::function<void(TTown&)> PushHistory;                    // THistory.Push
    std::function<void(TTown&)> FillRubricList;                 // TTown.FillRubricList
    std::function<void(TTown&)> UserRubricsChanged;             // TBase.UserRubricsChanged
    std::function<void(TTown&)> ClearBookmarkListBox;           // lbMapBookmark.Clear
    std::function<void(TTown&)> FillBookmarkList;               // TTown.FillBookmarkList
    std::function<void(TTown&)> ClearLogoNotes;                 // TBase.ClearLogoNotes
    std::function<void(TTown&)> ClearOrgMarkers;                // TBase.ClearOrgMarkers
    std::function<void(TTown&, int32_t mapId, int32_t cardId, bool hasMemo, bool hasArticle)> PutOrgMarker;
    // TBase.PutMarkerNote: a marker of kind (style) on the object at position target.
    std::function<void(TTown&, int32_t target, int32_t id, int kind)> PutMarkerNote;
    // TBase.ShowTransport: renders the transport view in mode (8 to 11).
    std::function<void(TTown&, int mode)> ShowTransport;
    std::function<void(TTown&)> PutNedvMarkers; // TBase.PutNedvMarkers: markers of TBase.Nedv

    // Town opening and activation.
    std::function<void(TTown&)> InitSession;        // TTown.InitSession; throws on failure
    std::function<void(TTown&)> AttachMinimap;      // TTown.AttachMinimap
    std::function<void(TTown&)> RestoreSearchEdits; // TTown.RestoreSearchEdits
    std::function<void(TTown&)> HideBalloon;        // the balloon of TBase, when shown
    std::function<void(TTown&)> ApplyTownPanels;    // tool panel and town panel for region and other towns
    std::function<void(TTown&)> LoadPictLib;        // LoadPictLib
    std::function<void(TTown&, int32_t mode)> ShowCardList;
    std::function<void(TTown&)> ApplyMapTool;      // map tool buttons from TOptions.MapTool
    std::function<void(TTown&)> ShowPanelImages;   // TTown.ShowPanelImages
    std::function<void(TTown&)> ApplyModules;      // TTown.ApplyModules
    std::function<void(TTown&)> NextBanner;        // TForm1.BannerTimerTimer
    std::function<void(TTown&)> ResetTransportPanel;
    std::function<void(TTown&)> ConnectRealty; // TBase.ConnectRealty
    std::function<void(TTown&)> SynkDB;        // TForm1.SynkDB
    // Start window: TTown.LoadTips(EditionTitle, town name).
    std::function<void(TTown&)> LoadTips;
};

inline TTownHooks TownHooks;

// Calls hook with the arguments when it is set.
template <class F, class... A> void callHook(const F& hook, A&&... args) {
    if (hook) hook(std::forward<A>(args)...);
}
