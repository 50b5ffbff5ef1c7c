#include "mainwindow/aux_windows.h"

#include "windows/coupon_document.h"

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

AuxWindows::AuxWindows()
    : options_(create(fOptions)), measureResult_(create(fMeasureResult)), comment_(create(fComment)),
      findForm_(create(fFindForm)), discont_(create(fDiscont)), afisha_(create(fAfisha)), update_(create(fUpdate)),
      print_(create(fPrint)), printSpravPreview_(create(fPrintSpravPreview)) {
    InstallCouponHooks();
}

AuxWindows::~AuxWindows() {
    release(printSpravPreview_, fPrintSpravPreview);
    release(print_, fPrint);
    release(update_, fUpdate);
    release(afisha_, fAfisha);
    release(discont_, fDiscont);
    release(findForm_, fFindForm);
    release(comment_, fComment);
    release(measureResult_, fMeasureResult);
    release(options_, fOptions);
}
