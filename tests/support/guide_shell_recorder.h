// A stand-in for the main window as the features see it: it records what they
// ask of it and answers from its fields.
#pragma once

#include "features/core/guide_shell.h"
#include "platform/richview_style.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

namespace testsupport {

// Each request appends its arguments to a vector or raises a counter, and each query returns a
// field that a test can set beforehand. The lists are copied, so the record outlives the caller's
// vector, and a call with an empty list still leaves an entry. Town and map arguments are dropped,
// so the record can't tell which town a request concerned. The host is a real widget held by
// value, so a QApplication must exist before a recorder is constructed.
class GuideShellRecorder : public GuideShell {
public:
    QWidget* window() override { return &host; }
    plat::RVStyle& cardStyles() override { return styles; }
    void showMapObjects(const std::vector<int32_t>& indices, TCartorix&) override { shownObjects.push_back(indices); }
    void showCardList(TTown&, uint8_t mode) override { cardListModes.push_back(mode); }
    void expandAllCards() override { ++expandAllCalls; }
    bool printCardFrame() override { return cardFrame; }
    void runSearch() override { ++searches; }
    void flushKeyMessages() override { ++flushes; }
    std::optional<int32_t> cardMenuCardId() override { return cardMenuCard; }
    QString suggestionLimitSetting() override { return limitSetting; }
    void blinkMapObjects(const std::vector<int32_t>& indices, TCartorix&) override { blinkedObjects.push_back(indices); }
    void showTransport(TTown&, uint8_t mode) override { transportModes.push_back(mode); }
    void clearMeasureTotals() override { ++measureClears; }
    void showRealtyByIds(TTown&, const QString& ids) override { realtyIds << ids; }

    QWidget host;
    plat::RVStyle styles;
    std::vector<std::vector<int32_t>> shownObjects;
    std::vector<uint8_t> cardListModes;
    int expandAllCalls = 0;
    bool cardFrame = false;
    int searches = 0;
    int flushes = 0;
    // Unset until a test assigns it, so by default the query answers that there is no card.
    std::optional<int32_t> cardMenuCard;
    QString limitSetting;
    std::vector<std::vector<int32_t>> blinkedObjects;
    std::vector<uint8_t> transportModes;
    int measureClears = 0;
    QStringList realtyIds;
};

} // namespace testsupport
