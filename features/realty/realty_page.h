// Real estate in the main window: the search page of the tool panel, the
// results tab, and the operations on the current town's ndv.db.
#pragma once

#include "features/cards/card_link_router.h"
#include "features/core/guide_feature.h"
#include "features/core/realty_lookup.h"
#include "platform/db.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class GuideShell;
class MapMarkers;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class ModuleUpdateOffer;
class TTown;

namespace plat {
class RichView;
} // namespace plat

// Closes the queries on ndv.db, then the connection (before its file is replaced).
void CloseRealty();

// The agency and listing links of the card views (styles 32 to 35) are its own.
class TRealtyPage : public QObject, public CardLinkHandler, public GuideFeature, public RealtyLookup {
public:
    static constexpr ToolPage kToolPages[] = {
        {5, "sTabSheet3", "Недвижимость", 4, "NedvBtn", "Недвижимость", nullptr, 300, 0, 4},
    };
    std::span<const ToolPage> toolPages() const override { return kToolPages; }

    // Builds the search page on searchSheet ("Недвижимость" of the tool panel)
    // and the results on resultsSheet; moduleButton opens and closes the page.
    // markers: where the listings show on the map. update may be null: then the
    // page offers no module update.
    TRealtyPage(GuideShell& shell, MapMarkers& markers, ModuleUpdateOffer* update, QWidget* searchSheet,
                QWidget* resultsSheet, QToolButton* moduleButton);
    ~TRealtyPage() override;

    void cardLink(const CardLink& link) override;

    // Tests put a fake in place of the module-update dialog.
    void SetUpdate(ModuleUpdateOffer* update) { update_ = update; }
    // Tests put a recorder in place of the map's markers.
    void SetMarkers(MapMarkers& markers) { markers_ = &markers; }

    // The search page.
    QGroupBox* sgbNedvArea = nullptr;
    // sCheckBox1, sCheckBox2, sCheckBox6, sCheckBox4, sCheckBox5, sCheckBox3, sCheckBox7,
    // sCheckBox14, sCheckBox15, sCheckBox16: the order the districts fill them.
    std::array<QCheckBox*, 10> NedvAreaBoxes{};
    QGroupBox* sgbNedvKomn = nullptr;
    std::array<QCheckBox*, 6> NedvRoomBoxes{}; // sCheckBox8 to sCheckBox13
    QGroupBox* sGroupBox1 = nullptr;           // "Цена"
    QLineEdit* seNedvPriceBeg = nullptr;
    QLineEdit* seNedvPriceEnd = nullptr;
    QGroupBox* sGroupBox2 = nullptr; // "Раздел"
    QComboBox* scbNedvTypes = nullptr;
    QPushButton* sbNedvFind = nullptr;
    QPushButton* sbNedvUpdate = nullptr;
    QComboBox* scbAgent = nullptr; // hidden
    // The results tab.
    QWidget* stsNedv = nullptr;
    QComboBox* scbNedvSort = nullptr;
    plat::RichView* rvNedvView = nullptr;
    QToolButton* NedvBtn = nullptr;

    void NedvBtnClick();
    void sbNedvFindClick();
    // The results tab became the current one.
    void stsNedvShow();
    void scbNedvSortChange(int Index);
    void sbNedvUpdateClick();

    // Operations on a town (the current one: they use its ndv.db connection).
    // Connects ndv.db and loads deal types, districts and agencies into the page.
    void ConnectRealty(TTown& town);
    void LoadNedvAgents(TTown& town);
    void ShowAllNedv(TTown& town);
    void ShowAgentNedv(TTown& town, const QString& Name);
    void ShowNedvByIds(TTown& town, const QString& Ids);
    void showRealtyByIds(TTown& town, const QString& ids) override { ShowNedvByIds(town, ids); }
    // Renders rvNedvView; returns at once while a rendering runs.
    void ShowRealty(TTown& town, uint8_t Mode);
    // The links of styles 32 to 35 and a click in the summary table of a listing.
    void NedvLink(TTown& town, int style, int32_t tag, const QString& text);
    void NedvCellClick(TTown& town, int32_t listingId);

private:
    void buildSearchPage(QWidget* page);
    void buildDealTypeRow(QWidget* page, QGridLayout* grid);
    void buildDistrictGroup(QWidget* page, QGridLayout* grid);
    void buildRoomGroup(QWidget* page, QGridLayout* grid);
    void buildPriceColumn(QWidget* page, QGridLayout* grid);
    void connectSearchPage();
    void buildResults();
    bool queryListings(TTown& town, const QString& sql, plat::db::Params params = {});
    void showQueried(TTown& town, const QString& before, const QString& after = {});
    void placeNedvMarkers(TTown& town);

    GuideShell& shell_;
    MapMarkers* markers_;
    ModuleUpdateOffer* update_;
    QWidget* sTabSheet3_;
};
