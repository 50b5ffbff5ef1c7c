// What the town data reports to the window above it while it opens, sets up and
// loads a town: the window, the progress, the first frame; and the loaders' card
// list, history and map markers. The shell implements it and sets it once; the
// town data reaches it through townUi(). A call the window does not answer does
// nothing (the predicates answer false), which is also what the town data gets
// while no window is set. Every call receives the town it acts on.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QObject;
class TCartorix;
class TTown;
struct TMain;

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

    virtual void ShowCardList(TTown&, int32_t /*mode*/) {}
    // The balloon of TBase, when shown; asked by the map's handlers.
    virtual void HideBalloon(TTown&) {}
    // TBase.ConnectRealty; asked by the search page's handlers.
    virtual void ConnectRealty(TTown&) {}

    // The window the town's life runs in; none while no window is set.
    virtual QObject* Window() { return nullptr; }
    // The start window's progress bar during the session set-up.
    virtual void SplashProgress(TTown&, int /*value*/) {}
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
