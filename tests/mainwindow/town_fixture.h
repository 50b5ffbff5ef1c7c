// The town catalogue fixture with the main window the town opening works on,
// and what the window answers the town data.
#pragma once

#include "mainwindow/form1.h"
#include "mainwindow/guide_town_ui.h"
#include "mainwindow/town_sequence.h"
#include "tests/support/fake_town_ui.h"
#include "tests/towndata/town_fixture.h"

#include <functional>
#include <memory>

// The window's answers as the tests of the opening see them: those of the window's
// pages once a window is made (pages), those of the session set-up once a test asks
// for them (withSetUp); a test may put its own call in place of one (on...).
class FixtureTownUi : public GuideTownUi {
public:
    explicit FixtureTownUi(TForm1* form = nullptr) : GuideTownUi(form), pages(form != nullptr) {}
    bool pages;
    bool withSetUp = false;
    // A test's own calls in place of the window's.
    struct On {
        std::function<void(TTown&)> InitSession, SynkDB, LoadTips, HideBalloon, ResetTransportPanel,
            ConnectRealty;
    } on;

    void InitSession(TTown& t) override {
        own(on.InitSession, t, withSetUp, [&] { GuideTownUi::InitSession(t); });
    }
    void SynkDB(TTown& t) override {
        own(on.SynkDB, t, withSetUp, [&] { GuideTownUi::SynkDB(t); });
    }
    void LoadTips(TTown& t) override {
        own(on.LoadTips, t, withSetUp, [&] { GuideTownUi::LoadTips(t); });
    }
    void ResetTransportPanel(TTown& t) override {
        own(on.ResetTransportPanel, t, withSetUp, [&] { GuideTownUi::ResetTransportPanel(t); });
    }
    void HideBalloon(TTown& t) override {
        own(on.HideBalloon, t, pages, [&] { GuideTownUi::HideBalloon(t); });
    }
    void ConnectRealty(TTown& t) override {
        own(on.ConnectRealty, t, pages, [&] { GuideTownUi::ConnectRealty(t); });
    }
    void FillRubricList(TTown& t) override {
        own({}, t, pages, [&] { GuideTownUi::FillRubricList(t); });
    }
    void FillBookmarkList(TTown& t) override {
        own({}, t, pages, [&] { GuideTownUi::FillBookmarkList(t); });
    }
    void RestoreSearchEdits(TTown& t) override {
        own({}, t, pages, [&] { GuideTownUi::RestoreSearchEdits(t); });
    }
    void ApplyMapTool(TTown& t) override {
        own({}, t, pages, [&] { GuideTownUi::ApplyMapTool(t); });
    }
    void LoadPictLib(TTown& t) override {
        own({}, t, withSetUp, [&] { GuideTownUi::LoadPictLib(t); });
    }
    void ApplyModules(TTown& t) override {
        own({}, t, withSetUp, [&] { GuideTownUi::ApplyModules(t); });
    }
    void AttachMinimap(TTown& t) override {
        own({}, t, withSetUp, [&] { GuideTownUi::AttachMinimap(t); });
    }
    void ShowPanelImages(TTown& t) override {
        own({}, t, withSetUp, [&] { GuideTownUi::ShowPanelImages(t); });
    }
    void ApplyTownPanels(TTown& t) override {
        own({}, t, withSetUp, [&] { GuideTownUi::ApplyTownPanels(t); });
    }
    void ShowCardList(TTown& t, int32_t mode) override {
        if (pages) GuideTownUi::ShowCardList(t, mode);
    }

private:
    template <class F>
    static void own(const std::function<void(TTown&)>& call, TTown& t, bool real, const F& answer) {
        if (call)
            call(t);
        else if (real)
            answer();
    }
};

// Makes ui the window the town's life runs in until the end of the scope, then puts
// back the one before.
class TownWindowScope {
public:
    explicit TownWindowScope(GuideTownUi& ui)
        : ui_(&ui), previousUi_(&townUi()), previousSteps_(&townSteps()) {
        SetTownWindow(&ui, &ui);
    }
    ~TownWindowScope() {
        if (&townSteps() == ui_) SetTownWindow(previousUi_, previousSteps_);
    }
    TownWindowScope(const TownWindowScope&) = delete;
    TownWindowScope& operator=(const TownWindowScope&) = delete;

private:
    GuideTownUi* ui_;
    TownUi* previousUi_;
    TownSteps* previousSteps_;
};

class TownFixture : public TownDataFixture {
protected:
    void SetUp() override {
        TownDataFixture::SetUp();
        ui = std::make_unique<FixtureTownUi>();
        scope = std::make_unique<TownWindowScope>(*ui);
    }
    void TearDown() override {
        // The scope puts back the window's own answers, which go with the window.
        scope.reset();
        ui.reset();
        Form1 = nullptr;
        form.reset();
        TownDataFixture::TearDown();
    }

    void makeForm() {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->resize(1000, 700);
        // The window's pages answer from now on; what the test set stays.
        auto next = std::make_unique<FixtureTownUi>(form.get());
        next->withSetUp = ui->withSetUp;
        next->on = ui->on;
        scope.reset();
        ui = std::move(next);
        scope = std::make_unique<TownWindowScope>(*ui);
    }
    // The session set-up runs for real in what the opening asks of the window.
    void installSetUp() { ui->withSetUp = true; }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<FixtureTownUi> ui;
    std::unique_ptr<TownWindowScope> scope;
};
