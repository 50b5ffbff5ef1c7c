// The main window's commands "Афиша города" and "Телепрограмма". Both go to the
// events window, which is made with the other auxiliary windows once the first
// town has opened and is handed over then; before that, and after the window is
// freed, both commands do nothing.
#pragma once

#include "features/core/guide_feature.h"

#include <QPointer>

class TfAfisha;

class EventsFeature : public GuideFeature {
public:
    // The window the commands open; not owned. Null takes it away.
    void SetWindow(TfAfisha* window);
    TfAfisha* Window() const;

    // "Афиша города": the events window, modal.
    void N12Click();
    // "Телепрограмма": stores the events version as the town's, offers the
    // programme's module update, then opens the programme of the current town.
    void nTVClick();

private:
    QPointer<TfAfisha> window_;
};
