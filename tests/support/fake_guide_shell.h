// A main window for features under test: it records what a feature asks of
// the window and answers from its fields.
#pragma once

#include "features/core/guide_shell.h"
#include "platform/richview_style.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

class FakeGuideShell : public GuideShell {
public:
    QWidget* window() override { return Window; }
    plat::RVStyle& cardStyles() override { return Styles; }
    void showMapObjects(const std::vector<int32_t>& indices, TCartorix&) override {
        ShownObjects.push_back(indices);
    }
    void showCardList(TTown&, uint8_t mode) override { CardListModes.push_back(mode); }

    void expandAllCards() override {
        ++ExpandAllCalls;
        if (OnExpandAll) OnExpandAll();
    }
    bool printCardFrame() override { return CardFrame; }

    void runSearch() override {}
    void flushKeyMessages() override {}
    std::optional<int32_t> cardMenuCardId() override { return std::nullopt; }
    QString suggestionLimitSetting() override { return {}; }

    void blinkMapObjects(const std::vector<int32_t>& indices, TCartorix&) override {
        BlinkedObjects.push_back(indices);
    }
    void showTransport(TTown&, uint8_t mode) override { TransportModes.push_back(mode); }
    void clearMeasureTotals() override { ++MeasureClears; }
    void showRealtyByIds(TTown&, const QString& ids) override { RealtyIds.push_back(ids); }

    QWidget* Window = nullptr;
    plat::RVStyle Styles; // empty: a test fills it as the window would
    std::vector<std::vector<int32_t>> ShownObjects;
    std::vector<uint8_t> CardListModes;
    int ExpandAllCalls = 0;
    std::function<void()> OnExpandAll; // what expanding does to the test's town
    bool CardFrame = false;
    std::vector<std::vector<int32_t>> BlinkedObjects;
    std::vector<uint8_t> TransportModes;
    int MeasureClears = 0;
    std::vector<QString> RealtyIds;
};

} // namespace testsupport
