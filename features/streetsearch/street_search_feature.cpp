/*
 * Keeps a guarded pointer to the window and runs it with exec(), which blocks until it closes.
 */
#include "features/streetsearch/street_search_feature.h"

#include "features/streetsearch/find_form.h"

void StreetSearchFeature::SetWindow(TfFindForm* window) {
    window_ = window;
}

TfFindForm* StreetSearchFeature::Window() const {
    return window_;
}

void StreetSearchFeature::sSpeedButton29Click() {
    if (window_) window_->exec();
}
