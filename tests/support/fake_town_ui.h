// A TownUi for tests: it records each call by name (with the card or mode where
// the call has one) and does nothing else; a test overrides what it must answer.
// It is the town data's interface while it lives; nest it inside whatever it
// replaces (a main window's own one).
#pragma once

#include "towndata/model.h"
#include "towndata/town_ui.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Makes ui the town data's interface until the end of the scope, then puts back
// the one before.
class TownUiScope {
public:
    explicit TownUiScope(TownUi& ui) : ui_(&ui), previous_(&townUi()) { SetTownUi(&ui); }
    ~TownUiScope() {
        if (&townUi() == ui_) SetTownUi(previous_);
    }
    TownUiScope(const TownUiScope&) = delete;
    TownUiScope& operator=(const TownUiScope&) = delete;

private:
    TownUi* ui_;
    TownUi* previous_;
};

class FakeTownUi : public TownUi {
public:
    std::vector<std::string> calls;
    // The town of each call, in the same order.
    std::vector<const TTown*> towns;
    // The window whose status bar shows the loaders' progress; none shows none.
    TownUi* rowProgress = nullptr;
    // Set, what waits for the first frame waits until PaintFirstFrame; unset, it runs at once.
    bool holdFirstFrame = false;
    std::vector<std::function<void()>> afterFirstFrame;

    // The window's first frame is on screen: the steps that wait for it run, in order.
    void PaintFirstFrame() {
        for (auto& step : std::exchange(afterFirstFrame, {})) step();
    }

    // The calls of that name, whatever their arguments.
    int count(const std::string& name) const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
            return c == name ||
                   (c.size() > name.size() && c.compare(0, name.size(), name) == 0 && c[name.size()] == ' ');
        }));
    }

    void AfterFirstFrame(TTown& town, std::function<void()> step) override {
        record(town, "AfterFirstFrame");
        if (holdFirstFrame)
            afterFirstFrame.push_back(std::move(step));
        else
            step();
    }

    bool HasRowProgress() override { return rowProgress != nullptr && rowProgress->HasRowProgress(); }
    void RowProgressStart(int maximum) override {
        if (rowProgress != nullptr) rowProgress->RowProgressStart(maximum);
    }
    bool RowProgressHidden() override { return rowProgress == nullptr || rowProgress->RowProgressHidden(); }
    void RowProgressShow() override {
        if (rowProgress != nullptr) rowProgress->RowProgressShow();
    }
    void RowProgressSet(int value) override {
        if (rowProgress != nullptr) rowProgress->RowProgressSet(value);
    }
    void RowProgressHide() override {
        if (rowProgress != nullptr) rowProgress->RowProgressHide();
    }

protected:
    void record(const TTown& town, std::string call) {
        calls.push_back(std::move(call));
        towns.push_back(&town);
    }

private:
    TownUiScope scope_{*this};
};
