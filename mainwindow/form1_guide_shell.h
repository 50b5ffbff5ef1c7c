// The main window's side of what features ask of it: a small object of the
// window, so the features see this interface and never the window's widgets.
#pragma once

#include "features/cards/card_link_router.h"
#include "features/core/guide_shell.h"

class TForm1;

// Keeps no widget state of its own: besides the link router it has only the reference to the form,
// so the form must outlive it and each answer reflects the window at the time of the call.
class TForm1GuideShell final : public GuideShell {
public:
    // Only binds the reference and calls nothing on the form, so the window's widgets need not
    // exist yet at this point.
    explicit TForm1GuideShell(TForm1& form) : form_(form) {}

    QWidget* window() override;
    plat::RVStyle& cardStyles() override;
    void showMapObjects(const std::vector<int32_t>& indices, TCartorix& map) override;
    void showCardList(TTown& town, uint8_t mode) override;

    void expandAllCards() override;
    bool printCardFrame() override;

    // Empty when the window has no such menu item, which is different from an id of 0.
    std::optional<int32_t> cardMenuCardId() override;
    QString suggestionLimitSetting() override;

    // The result tells whether the page is open after the call, not whether anything changed.
    bool toggleToolPanelPage(QWidget* page, int height) override;
    void showNavigatorPage(QWidget* page) override;
    void showHiddenDirectoryPanel() override;
    void disableCardButtons() override;
    void cardViewJump(plat::RichView* view, int id) override;
    void cardViewMouseUp(plat::RichView* view, Qt::MouseButton button, int x, int y) override;

    void minimapClosed() override;
    void measureWindowClosing() override;

    // Moves the view without blinking; showMapObjects does both in the order they need.
    void viewMapObjects(const std::vector<int32_t>& indices, TCartorix& map) override;
    void blinkMapObjects(const std::vector<int32_t>& indices, TCartorix& map) override;

    void clearMeasureTotals() override;

    // ---- Search
    void repaintProgressBar() override;
    // ---- Transport
    QWidget* shownToolPanelPage() override;
    void toggleModulePage(QWidget* page, int module) override;
    void showCardListView() override;

private:
    TForm1& form_;

    // ---- Card links
public:
    // Hands out the same router on each call. It lives inside this object, so the reference must
    // not be kept longer than the shell.
    CardLinkRouter& cardLinks() override { return cardLinks_; }
    // ---- Towns
    void loadTown(const QString& townName) override;

private:
    CardLinkRouter cardLinks_;
};
