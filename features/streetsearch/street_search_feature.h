// The map tool bar's "Найти": the street search window, which is made with the
// other auxiliary windows once the first town has opened and is handed over
// then; before that, and after the window is freed, the command does nothing.
#pragma once

#include "features/core/guide_feature.h"

#include <QPointer>

class TfFindForm;

class StreetSearchFeature : public GuideFeature {
public:
    // The window the command opens; not owned. Null takes it away.
    void SetWindow(TfFindForm* window);
    TfFindForm* Window() const;

    // "Найти": the street search, modal.
    void sSpeedButton29Click();

private:
    QPointer<TfFindForm> window_;
};
