// The advertising of a town's directory: the rotating banner above the
// directory and the two panel images below its buttons.
#pragma once

#include "features/adverts/coupon_document.h"
#include "features/core/guide_feature.h"
#include "towndata/model.h"

#include <QObject>

class GuideShell;
class QLabel;
class QTimer;
class QWidget;
class TCartorix;

// Reads table banner into the town's base; the rotation starts from its first
// banner. An unreadable picture stays in the list as an empty one.
void LoadBanners(TTown& Town);
// Reads the first two rows of table panel into the town's base.
void LoadPanels(TTown& Town);

// The banner, the panels, their clicks, the logos of the map after its load and
// the discount coupon. The shell makes it once its banner panel is built.
class AdvertsFeature : public QObject, public GuideFeature {
public:
    // The main window's widgets the advertising shows on.
    struct Widgets {
        QLabel* BannerImage = nullptr;
        QTimer* BannerTimer = nullptr; // banner rotation
        QLabel* ImPanel = nullptr;
        QLabel* imPanel2 = nullptr;
        QWidget* sRecBtnPanel = nullptr; // holds the two panels, as wide as they are
    };
    AdvertsFeature(GuideShell& Shell, const Widgets& W);

    // The next banner at once.
    void townActivated(TTown& Town) override;

    // Starts the rotation with the first banner of the current town.
    void StartBanners();
    // Shows the town's panel pictures on ImPanel and imPanel2.
    void ShowPanelImages(TTown& Town);
    // The next banner of the current town on BannerImage; nothing without banners.
    void BannerTimerTimer();

    // The card an advertisement shows: "Выбрано: " and its title, result mode 1; mode 5
    // when the directory has no such card. Id 0 does nothing.
    void ShowAdvertisedCard(int32_t CardId);
    void BannerImageClick();
    void ImPanelClick(QObject* Sender);
    // After a load of map Sender: the logos, when it is the current town's map.
    void Cartorix1AfterLoad(QObject* Sender);

    DiscountCoupon& coupon() { return coupon_; }

protected:
    // Left clicks on the banner and the panels; a right press turns the banners.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    GuideShell& shell_;
    Widgets w_;
    DiscountCoupon coupon_;
};

// Map objects of the permanent logos: class 99 for a logo picture (layer 49) with
// its pointer line and dot (layer 48), class 98 for a logo note (layer 48), whose
// line and dot are class 0, layer 47.
constexpr int32_t kMapLogoClass = 99;
constexpr int32_t kMapLogoNoteClass = 98;
// The logo picture of row LogoId of table logo over the rectangle (X1, Y1)-(X2, Y2),
// pointing from (X4, Y4) at (X0, Y0); nothing when the table has no such row.
void PutMapLogo(TBase& Base, TCartorix& Map, int X1, int Y1, int X2, int Y2, int X0, int Y0, int X4, int Y4,
                int LogoId);
// The note of logo Icon at (X1, Y1) pointing at (X0, Y0).
void PutMapLogoNote(TBase& Base, TCartorix& Map, int X1, int Y1, int X0, int Y0, int Icon);
// After a map load: the permanent logos of tables logo_kord and logo_p, and the card
// logo places of logo_r read once into TBase.CardLogoPlaces. What the base recorded
// of the previous map's notes is dropped. A failure ends it with Error#17.
void PlaceMapLogos(TTown& Town);
