/*
 * Creates the auxiliary windows together and owns them, publishing some through raw global
 * pointers as well.
 */
#include "windows/aux_windows.h"

namespace {

template <class T> std::unique_ptr<T> create(T*& global) {
    auto w = std::make_unique<T>();
    global = w.get();
    return w;
}

// Clears the global before the window dies, so code run by its destructor finds null there.
template <class T> void release(std::unique_ptr<T>& w, T*& global) {
    global = nullptr;
    w.reset();
}

} // namespace

AuxWindows::AuxWindows()
    : options_(create(fOptions)), measureResult_(create(fMeasureResult)), comment_(std::make_unique<TfComment>()),
      findForm_(create(fFindForm)), afisha_(std::make_unique<TfAfisha>()),
      update_(create(fUpdate)) {}

AuxWindows::~AuxWindows() {
    release(update_, fUpdate);
    afisha_.reset();
    release(findForm_, fFindForm);
    comment_.reset();
    release(measureResult_, fMeasureResult);
    release(options_, fOptions);
}
