// The auxiliary windows the start-up creates after the first town, in their
// creation order; each sets its global on creation and clears it when freed.
#pragma once

#include "mainwindow/module_update_dialog.h"
#include "windows/comment_window.h"
#include "windows/coupon_window.h"
#include "windows/events_window.h"
#include "windows/find_form.h"
#include "windows/measure_result_window.h"
#include "windows/options_dialog.h"
#include "windows/print_preview_window.h"
#include "windows/print_window.h"

#include <memory>

class AuxWindows {
public:
    AuxWindows();
    ~AuxWindows();
    AuxWindows(const AuxWindows&) = delete;
    AuxWindows& operator=(const AuxWindows&) = delete;

private:
    std::unique_ptr<TfOptions> options_;
    std::unique_ptr<TfMeasureResult> measureResult_;
    std::unique_ptr<TfComment> comment_;
    std::unique_ptr<TfFindForm> findForm_;
    std::unique_ptr<TfDiscont> discont_;
    std::unique_ptr<TfAfisha> afisha_;
    std::unique_ptr<TfUpdate> update_;
    std::unique_ptr<TfPrint> print_;
    std::unique_ptr<TfPrintSpravPreview> printSpravPreview_;
};
