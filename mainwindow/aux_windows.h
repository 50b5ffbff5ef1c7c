// The auxiliary windows the start-up creates after the first town, in their
// creation order, freed in reverse; they are reached through their accessors.
#pragma once

#include "features/events/events_window.h"
#include "features/mapcoupling/measure_result_window.h"
#include "features/streetsearch/find_form.h"
#include "features/userdata/comment_window.h"
#include "mainwindow/module_update_dialog.h"
#include "mainwindow/options_dialog.h"

#include <memory>

class GuideShell;

class AuxWindows {
public:
    // Shell is handed to the windows that show things on the map.
    explicit AuxWindows(GuideShell& Shell);
    ~AuxWindows();
    AuxWindows(const AuxWindows&) = delete;
    AuxWindows& operator=(const AuxWindows&) = delete;

    // Handed to the main window's events commands.
    TfAfisha& afisha() { return *afisha_; }
    TfComment& comment() { return *comment_; }
    // Handed to the main window's measure tool.
    TfMeasureResult& measureResult() { return *measureResult_; }
    // Handed to the main window's street search command.
    TfFindForm& findForm() { return *findForm_; }
    // Handed to the main window's settings command and its module updates.
    TfOptions& options() { return *options_; }
    TfUpdate& update() { return *update_; }

private:
    std::unique_ptr<TfOptions> options_;
    std::unique_ptr<TfMeasureResult> measureResult_;
    std::unique_ptr<TfComment> comment_;
    std::unique_ptr<TfFindForm> findForm_;
    std::unique_ptr<TfAfisha> afisha_;
    std::unique_ptr<TfUpdate> update_;
};
