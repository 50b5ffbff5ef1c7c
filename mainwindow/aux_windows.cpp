#include "mainwindow/aux_windows.h"

namespace {

template <class T> std::unique_ptr<T> create(T*& global) {
    auto w = std::make_unique<T>();
    global = w.get();
    return w;
}

template <class T> void release(std::unique_ptr<T>& w, T*& global) {
    global = nullptr;
    w.reset();
}

} // namespace

AuxWindows::AuxWindows(GuideShell& Shell)
    : options_(create(fOptions)), measureResult_(std::make_unique<TfMeasureResult>(Shell)),
      comment_(std::make_unique<TfComment>()), findForm_(std::make_unique<TfFindForm>(Shell)),
      afisha_(std::make_unique<TfAfisha>()), update_(create(fUpdate)) {}

AuxWindows::~AuxWindows() {
    release(update_, fUpdate);
    afisha_.reset();
    findForm_.reset();
    comment_.reset();
    measureResult_.reset();
    release(options_, fOptions);
}
