// A stand-in for the main window as the features see it: it records what they
// ask of it and answers from its fields.
#pragma once

#include "features/core/guide_shell.h"
#include "platform/richview_style.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace testsupport {

class GuideShellRecorder : public GuideShell {
public:
    QWidget* window() override { return &host; }
    plat::RVStyle& cardStyles() override { return styles; }
    void showMapObjects(const std::vector<int32_t>& indices, TCartorix&) override { shownObjects.push_back(indices); }
    void showCardList(TTown&, uint8_t mode) override { cardListModes.push_back(mode); }
    void expandAllCards() override { ++expandAlls; }
    bool printCardFrame() override { return false; }
    void runSearch() override { ++searches; }
    void flushKeyMessages() override { ++flushes; }
    std::optional<int32_t> cardMenuCardId() override { return cardMenuCard; }
    QString suggestionLimitSetting() override { return limitSetting; }

    QWidget host;
    plat::RVStyle styles;
    std::vector<std::vector<int32_t>> shownObjects;
    std::vector<uint8_t> cardListModes;
    int expandAlls = 0;
    int searches = 0;
    int flushes = 0;
    std::optional<int32_t> cardMenuCard;
    QString limitSetting;
};

} // namespace testsupport
