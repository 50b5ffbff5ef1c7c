// The transport pages of the main window: the stop list (version 1) and the
// trip and route search (version 2) of the tool panel, the results tab and
// the module button. The page reaches the window only through GuideShell.
#pragma once

#include "features/core/guide_feature.h"
#include "features/core/transport_view.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class GuideShell;
class MapMarkers;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QWidget;
class TCartorix;
class TTown;
class TTransport;

namespace plat {
class RichView;
} // namespace plat

// The data step of the panel reset; the combos and the mode are put back
// whatever it throws.
class TransportReset {
public:
    virtual ~TransportReset() = default;
    // Clears the chosen stops, the selections and the found and expanded routes.
    virtual void ResetData(TTransport& transport);
};

class TTransportPage : public QObject, public GuideFeature, public TransportView {
public:
    // Laid out for a side, the transport button sits farther from the map than the bookmarks'.
    static constexpr ToolPage kToolPages[] = {
        {2, "TabTransp", "Транспорт", 2, "TranspButton", "Транспорт", nullptr, 265, 0, 3},
        {3, "TabTransp1", "Транспорт", 2, nullptr, nullptr, nullptr, 265, 1, 0},
    };
    std::span<const ToolPage> toolPages() const override { return kToolPages; }

    // The window's widgets the page lives on.
    struct Widgets {
        QWidget* TabTransp = nullptr;  // version 2 on the tool panel
        QWidget* TabTransp1 = nullptr; // version 1 on the tool panel, its tab never shown
        QWidget* stsTransp = nullptr;  // the results tab of the navigator
        plat::RichView* rvTransp = nullptr;
        QToolButton* TranspButton = nullptr; // the module button
    };
    // The pages are built at once; the results tab, its view and the module
    // button are wired when all three are given, here or by AttachResults. The
    // results take the other markers off the map through markers.
    TTransportPage(GuideShell& shell, MapMarkers& markers, const Widgets& widgets);
    // For pages made before the results tab and the module button exist.
    void AttachResults(QWidget* stsTransp, plat::RichView* rvTransp, QToolButton* TranspButton);
    ~TTransportPage() override;

    // Tests put a failing data step in place of the plain one; null restores it.
    void SetReset(TransportReset* reset);
    // Tests put a recorder in place of the map's markers.
    void SetMarkers(MapMarkers& markers) { markers_ = &markers; }

    // Key handlers take Qt key codes: typing reaches the filters through
    // textEdited, keys only steer.
    QLineEdit* seStationFind = nullptr;
    QListWidget* slbStations = nullptr;
    QComboBox* scbStationA = nullptr;
    QComboBox* scbStationB = nullptr;
    QComboBox* scbMarshrut = nullptr;
    QToolButton* sbStationA = nullptr; // Tag 1
    QToolButton* sbStationB = nullptr; // Tag 2
    QPushButton* sbFindMarshrut = nullptr;
    QToolButton* sSpeedButton36 = nullptr;
    void TranspButtonClick();
    void stsTranspShow();
    void ShowTransport(TTown& Town, uint8_t Mode);
    void showTransport(TTown& town, uint8_t mode) override { ShowTransport(town, mode); }
    void LoadStationNames(TTown& Town);
    void FilterStationNames(const QString& Text, QLineEdit* Edit);
    void FilterStations(const QString& Text, QComboBox* Combo);
    void ChExpandedMarsh(int32_t RouteId);
    void ResetTransportPanel(TTown& Town);
    void seStationFindKeyUp(int Key);
    void slbStationsClick();
    void scbStationAKeyUp(QComboBox* Combo, int Key);
    void scbStationACloseUp(QComboBox* Combo, int Index);
    void scbMarshrutKeyUp(int Key);
    void sbStationAClick();
    void sbStationBClick();
    void sbFindMarshrutClick();
    void sSpeedButton36Click();
    void TransportComboEnter(QComboBox* Combo);
    void TransportComboExit(QComboBox* Combo);
    // A stop link of rvTransp (style 18) and clicks in its tables 700 and 720; the
    // window shows a route link's stops (style 19) itself, with the map's markers.
    void TransportLink(TTown& Town, int Style, int32_t Tag);
    void TransportCell(TTown& Town, int32_t RouteId);

private:
    void buildTransportPages();
    void buildStopListPage();
    void buildTripPage();
    void connectStopList();
    void connectCombo(QComboBox* combo);
    void chooseStation(QComboBox* Combo, int Which);
    void stationTyped(QComboBox* Combo, const QString& Text);
    void routeTyped(const QString& Text);
    // Shows and blinks objects of a town map.
    void showOnMap(const std::vector<int32_t>& indices, TCartorix* map);

    GuideShell& shell_;
    MapMarkers* markers_;
    QWidget* TabTransp_;
    QWidget* TabTransp1_;
    QWidget* stsTransp_ = nullptr;
    plat::RichView* rvTransp_ = nullptr;
    QToolButton* TranspButton_ = nullptr;
    TransportReset plainReset_;
    TransportReset* reset_ = &plainReset_;
    // False once the page is gone: the widgets' event filters outlive it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
