/*
 * Ties the lifetime of the six auxiliary windows to one owner object.
 */
#include "mainwindow/aux_windows.h"

// Creation follows the order in which the members are declared, not the order of this list.
AuxWindows::AuxWindows(GuideShell& Shell)
    : options_(std::make_unique<TfOptions>()), measureResult_(std::make_unique<TfMeasureResult>(Shell)),
      comment_(std::make_unique<TfComment>()), findForm_(std::make_unique<TfFindForm>(Shell)),
      afisha_(std::make_unique<TfAfisha>()), update_(std::make_unique<TfUpdate>()) {}

AuxWindows::~AuxWindows() {
    update_.reset();
    afisha_.reset();
    findForm_.reset();
    comment_.reset();
    measureResult_.reset();
    options_.reset();
}
