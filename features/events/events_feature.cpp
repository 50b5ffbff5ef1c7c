/*
 * Routes the two events commands to the shared window and, for the programme, first checks that a
 * town with options and data is open.
 */
#include "features/events/events_feature.h"

#include "features/events/events_window.h"
#include "towndata/data_module.h"
#include "towndata/model.h"
#include "towndata/world.h"

void EventsFeature::SetWindow(TfAfisha* window) {
    window_ = window;
}

TfAfisha* EventsFeature::Window() const {
    return window_;
}

void EventsFeature::N12Click() {
    if (window_) window_->exec();
}

void EventsFeature::nTVClick() {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    if (t == nullptr || !t->Options || !t->Base || !window_) return;
    const int version = window_->GetCurrVersion();
    if (version != -1) t->Options->VerAfs = version;
    window_->CheckUpdateTV();
    // Reopens the database, as the update may have replaced it.
    window_->LoadDB();
    window_->ShowTV();
}
