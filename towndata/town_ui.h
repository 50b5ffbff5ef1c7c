// What the town data reports to the window above it while it opens, sets up and
// loads a town: the window, the set-up's progress and first frame, the loaders'
// row progress. The shell implements it and sets it once; the town data reaches it
// through townUi(). A call the window does not answer does nothing (the predicates
// answer false), which is also what the town data gets while no window is set.
#pragma once

#include <functional>

class QObject;
class TTown;

class TownUi {
public:
    virtual ~TownUi() = default;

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
