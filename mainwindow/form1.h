// The main window: the town tabs, the floating tool panel, the directory panel,
// the map toolbar and the menus. Built in code; every control carries the
// objectName it is known by.
#pragma once

#include "features/core/guide_feature.h"
#include "features/events/events_feature.h"
#include "features/streetsearch/street_search_feature.h"
#include "mainwindow/tool_pages.h"
#include "platform/richview_style.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class GuideShell;
class DialogModuleUpdate;
class TCartorix;
class TRealtyPage;
class TSearchPage;
class TTransportPage;
class TTown;
class TBase;
class TfMeasureResult;
class TfOptions;
class TfUpdate;
class TfMinimap;
class TfPrint;
class AdvertsFeature;
class MapClicksFeature;
class UserDataFeature;

namespace plat {
class RichView;
class RVData;
class RVStyle;
class RVTableCell;
} // namespace plat

class GuideTownUi;

class TForm1 : public QMainWindow {
    Q_OBJECT

private:
    // What the features ask of the window, then the features, each kept once: the
    // first two are made with the window, the others by makeFeatures once the window's
    // controls are built. ~TForm1 frees them from the last made on, so the shell
    // outlives every feature, and every feature goes before the window's widgets.
    std::unique_ptr<GuideShell> guideShell_;
    std::vector<std::unique_ptr<GuideFeature>> features_;
    // Keeps feature in the list; the returned reference lives while the list holds it.
    template <class F> F& adopt(std::unique_ptr<F> feature) {
        F& kept = *feature;
        features_.push_back(std::move(feature));
        return kept;
    }

    // Window life (form1_shell.cpp).
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The window's controls (form1_shell.cpp).
    void buildToolPanel(QWidget* host);
    void buildBannerPanel();
    void buildMapToolbar();
    void connectMapTools();
    void buildTownPanel(QWidget* host);
    void buildMenus();
    void connectHandlers();
    void setCardButtonsEnabled(bool enabled);
    // The features (form1_features.cpp): listFeatures names each once, in the order
    // they are made; the tool panel's rows are read from it before any is made.
    template <class List> void listFeatures(List& list);
    std::vector<ToolPage> featureToolPages();
    void makeFeatures();
    void connectFeatures();

    // The tool panel's pages and the module buttons, made by buildToolPanel and buildBannerPanel.
    ToolPages toolPages_;
    plat::TColor highlightedCellColor_ = 0;
    std::unique_ptr<plat::RVStyle> townChooserStyle_;
    // What the town data asks of this window; set while the window lives.
    std::unique_ptr<GuideTownUi> townUi_;
    bool closed_ = false;
    QElapsedTimer timing_;
    // Not owned: they clear themselves here when freed.
    QPointer<TfMinimap> minimap_;
    QPointer<TfMeasureResult> measureResult_;
    QPointer<TfOptions> options_;
    std::unique_ptr<TfPrint> print_; // the print window and its preview, see PrintWindow()

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The features the window owns, by their types, for the window's own code and the
    // tests. Events and StreetSearch, which have no controls, are made with the window;
    // the others are null until makeFeatures has made them and once they are freed.
    EventsFeature& Events;
    StreetSearchFeature& StreetSearch;
    // Map clicks (features/mapclicks): presses and releases on every town map, the
    // markers and the map balloon.
    QPointer<MapClicksFeature> MapClicks;
    // The transport pages and their results tab (features/transport).
    QPointer<TTransportPage> Transport;
    // User data (features/userdata): the pages "Рубрики" and "Закладки на карте",
    // comments, user rubrics and the suggestion lists of the search edits.
    QPointer<UserDataFeature> UserData;
    // Adverts (features/adverts): the banner, the panels, the map's logos and the
    // discount coupon.
    QPointer<AdvertsFeature> Adverts;
    // The page "Поиск" of the tool panel (features/search).
    QPointer<TSearchPage> Search;
    // Real estate (features/realty): its page of the tool panel and its results tab.
    QPointer<TRealtyPage> Realty;
    // The module-update dialog for the features; made with the window.
    std::unique_ptr<DialogModuleUpdate> ModuleUpdates;

    // What the features ask of the window, the window's side of it.
    GuideShell& Shell() { return *guideShell_; }
    // Runs hook of every feature for town, in the order the features are listed.
    void TellFeatures(void (GuideFeature::*hook)(TTown&), TTown& town);
    // A feature made outside the list (a test's): it comes last in the list and goes
    // first with the window.
    GuideFeature& AdoptFeature(std::unique_ptr<GuideFeature> feature) { return adopt(std::move(feature)); }

    // Town tabs.
    QTabWidget* spcTowns = nullptr;
    QToolButton* AddTab = nullptr; // beside the town tabs, on spcTowns
    QMenu* TownMenu = nullptr;
    QProgressBar* sProgressBar1 = nullptr; // progress of the card loaders
    QTimer* BannerTimer = nullptr;         // banner rotation, 5000 ms
    QTimer* MenuTimer = nullptr;           // pictures of sbMenu, 2000 ms

    // Floating tool panel.
    QFrame* sToolPanel = nullptr;
    QWidget* sDragBar1 = nullptr;
    QToolButton* sSpeedButton28 = nullptr;
    QTabWidget* sPageControl1 = nullptr;
    QWidget* sTabSheet2 = nullptr; // "Поиск"
    QWidget* sTabSheet1 = nullptr; // "Рубрики"
    QWidget* TabTransp = nullptr;
    QWidget* TabTransp1 = nullptr; // the transport page of towns with version-1 transport
    QWidget* Bookmarks = nullptr;
    QWidget* sTabSheet3 = nullptr; // "Недвижимость"

    // Directory panel.
    QFrame* sBannerPanel = nullptr;
    QLabel* BannerImage = nullptr;
    QToolButton* ToolButton = nullptr;
    QToolButton* TopicButton = nullptr;
    QToolButton* TranspButton = nullptr;
    QToolButton* BookmarkBtn = nullptr;
    QToolButton* NedvBtn = nullptr;
    QToolButton* sbMenu = nullptr;
    QTabWidget* spcNavigate = nullptr;
    QWidget* stsSprav = nullptr;
    QWidget* stsNedv = nullptr;
    QWidget* stsTransp = nullptr;
    plat::RichView* rvTransp = nullptr;
    QFrame* sSpravBtnPanel = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* sBHistoryBack = nullptr;
    QToolButton* sBHistoryNext = nullptr;
    QToolButton* sSpeedButton6 = nullptr;
    QToolButton* sSpeedButton5 = nullptr;
    QFrame* sRecBtnPanel = nullptr;
    QLabel* ImPanel = nullptr;
    QLabel* imPanel2 = nullptr;

    // Map toolbar.
    QFrame* ToolPanel = nullptr;
    QToolButton* sSBdragmap = nullptr;
    QToolButton* sSBlinse = nullptr;
    QToolButton* sSBmeasure = nullptr;
    QToolButton* sSpeedButton29 = nullptr;
    QToolButton* sSpeedButton37 = nullptr;
    QToolButton* sbOptions = nullptr;
    QToolButton* sbUpdate = nullptr;
    QToolButton* sSpeedButton8 = nullptr;
    QToolButton* sB3d = nullptr;
    QToolButton* sBMiniMap = nullptr;
    QToolButton* sbZoomIn = nullptr;
    QToolButton* sbZoomOut = nullptr;
    QToolButton* sSpeedButton32 = nullptr; // the region tool, hidden

    // Town chooser of a region map.
    QFrame* sTownPanel = nullptr;
    QToolButton* btn1 = nullptr;
    plat::RichView* rvTown = nullptr;

    // Menus.
    QMenu* DDPrint = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N14 = nullptr;
    QMenu* DDaddition = nullptr;
    QAction* N12 = nullptr;
    QAction* N13 = nullptr;
    QAction* nDiscont = nullptr;
    QAction* nTV = nullptr;

    // Pictures of sbMenu: sAlphaImageList6 holds discount, transport schedule and
    // events; sAlphaImageList4 those of the current town's modules.
    QList<QPixmap> sAlphaImageList6;
    QList<QPixmap> sAlphaImageList4;
    int sbMenuImageIndex = 0;

    // Search panel and card list (form1_search.cpp): the page "Поиск" made on a page
    // of a window that has none, and the card list view on the page "Организации".
    void BuildSearchPage(QWidget* page);
    void BuildCardList(QWidget* page);

    // The card list and its handlers (form1_search.cpp, form1_card_list.cpp).
    plat::RichView* rvFull = nullptr;
    plat::RVStyle RVStyle1;
    QMenu* PopupMenu1 = nullptr;
    QAction* N15 = nullptr; // "Копировать &адрес сайта"
    QAction* N9 = nullptr;  // expand all
    QAction* N10 = nullptr; // collapse all
    QAction* N4 = nullptr;  // "&Добавить комментарий"
    QAction* N5 = nullptr;  // "&Изменить комментарий"
    QAction* N8 = nullptr;  // "&Удалить комментарий"

    // Another page of the tool panel: its module button down, the panel's height.
    void sPageControl1Change();

    void ShowCardList(uint8_t Mode);
    void rvFullJump(plat::RichView* Sender, int id);
    void rvFullRVMouseUp(plat::RichView* Sender, Qt::MouseButton Button, int X, int Y);
    void SelectCell(plat::RVData* Data);
    void SelectCellRight(plat::RVData* Data);
    void ChExpanded(const QString& IdText);
    void SpeedButton1Click();
    void SpeedButton2Click();
    // Every card expanded with its details (hidden ones too when asked), then the list.
    void ExpandCards(TTown& Town, bool HiddenToo);
    // Result history of the current town, and hiding and showing the directory
    // panel (form1_card_panel.cpp).
    void sBHistoryBackClick();
    void sBHistoryNextClick();
    void sSpeedButton6Click();
    void sSpeedButton5Click();
    void N15Click();
    void stsSpravShow();

    // Module buttons "Поиск", "Рубрикатор" and "Закладки" (form1_modules_panel.cpp).
    void ToolButtonClick();
    void TopicButtonClick();
    void BookmarkBtnClick();
    // The module button's toggle of the tool panel on page; toolPage numbers the buttons.
    void toggleToolPage(QWidget* page, int toolPage);

    // Map coupling (form1_map.cpp). Indices are positions in the map's object list.
    void ViewMapObj(const std::vector<int32_t>& Indices, TCartorix* Map);
    // The part of map (its own pixels) that the floating search panel leaves free:
    // the wider side beside the panel, or the whole map when the panel is hidden or off it.
    QRect FreeMapPart(const TCartorix& map) const;
    void StartBlink(const std::vector<int32_t>& Indices, TCartorix* Map);
    // The map tool bar's search: the street and house search window, modal.
    void sSpeedButton29Click();
    // Connects the map's events to the window's Cartorix1* handlers.
    void BindMapEvents(TCartorix* Map);

    // Window life (form1_shell.cpp, form1.cpp).
    void FormCreate();
    void FormClose();
    void FormResize();
    void placeToolPanel();
    // Town menu and town tabs (form1.cpp).
    void BuildTownMenu();
    void TownLoad1Click(QObject* Sender);
    void spcTownsCloseBtnClick(int TabIndex);
    void rvTownJump(plat::RichView* Sender, int id);
    // Commands forwarded to other windows (form1_commands.cpp).
    void N2Click();
    void N3Click();
    void N14Click();
    void N13Click();
    void sSpeedButton8Click();
    void sbOptionsClick();
    void sbUpdateClick();
    void sSpeedButton28Click();
    void btn1Click();
    void MenuTimerTimer();
    // Published commands bound to no control (form1_commands.cpp).
    void RadioGroup1Click();
    // Hover colour of a card row cell (table 100); the previous one gets its own colour back.
    void HighlightCell(plat::RVTableCell* Cell);
    plat::RVTableCell* HighlightedCell = nullptr;
    void SpeedButton1134Click();
    void SpeedButton21Click();
    void ListBox1Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    // The current cards' addresses as CSV at Path (empty: the documents folder and
    // the town's name); false when the file could not be written.
    bool SaveCurrenttoCsv(const QString& Path = QString());
    void sETownEnter() {}
    void TipsClose() {}
    // Advertisements and logos (form1_commands.cpp).
    void nDiscontClick();
    // The map's reading progress on the start window of the town it belongs to.
    void Cartorix1Progress(QObject* Sender, int Value);

    // The style sheet of the town chooser.
    plat::RVStyle* townChooserStyle() const { return townChooserStyle_.get(); }

    // Map coupling: flight, zoom, blink and the map's event handlers (form1_map.cpp).
    // They act on the town that owns the map (the current town for the window's own
    // commands). Shift is a TShiftState.
    void FlyTo(TCartorix* Map, const class TScaleAxis& Slider, float TargetX, float TargetY, float TargetScale);
    void ChangeScale1(double Delta);
    void ZoomAboutCursorBy(float Factor);
    void ZoomAboutCursorTo(double Scale);
    void sbZoomInClick();
    void sbZoomOutClick();
    void Cartorix1ChangeScale(QObject* Sender);
    void OnMashtabChangeMy(float Scale);
    // Handlers of the checkable buttons, run after the click toggled them.
    void sBMiniMapClick();
    void sB3dClick();
    void Cartorix1BlinkObject(TCartorix* Map, const struct TZEVMapObjectMem& MapObject, struct TZEVMapPen& Pen,
                              struct TZEVMapBrush& Brush);
    void Cartorix1MouseWheel(QObject* Sender, uint32_t Shift, int WheelDelta, class QPoint MousePos, bool& Handled);
    void Cartorix1KeyDown(QObject* Sender, uint16_t& Key, uint32_t Shift);
    void Cartorix1Measure(QObject* Sender, double Dlina, double LastSegment, QString& Text);
    void Cartorix1CursorChange(int& Cursor, bool& Active);
    void Cartorix1MouseMove(QObject* Sender, uint32_t Shift, int X, int Y);
    void Cartorix1BeforeScroll(QObject* Sender);
    void Cartorix1AfterScroll(QObject* Sender);
    void Cartorix1MouseLeave(QObject* Sender);
    // Bound to nothing (form1_dormant.cpp): the zoom actions, a scale change about the
    // mouse, the hidden region tool and its event, the real-estate map link, and the
    // maintenance commands.
    void ActionMapZoomInExecute();
    void ActionMapZoomOutExecute();
    void ChangeScale(double Delta);
    void sSpeedButton32Click();
    void Cartorix1Region(QObject* Sender, const std::vector<int32_t>& SelectedObjects);
    void rvNedvView1Jump(plat::RichView* Sender, int id);
    void HideAllIcons();
    // Writes its three lists into the program folder.
    void StreetCompareExecute();
    void StartTiming();
    void ShowTiming();
    // Map tool buttons (form1_tools.cpp): 1 drag, 2 magnifier, 3 measure.
    void sSBdragmapClick();
    void sSBlinseClick();
    // Both totals of the measure window back to "0 м.".
    void ClearMeasureLabels();
    void sSBmeasureClick();
    // The tool buttons and the measure window as TOptions.MapTool says (town activation).
    void ApplyMapTool(TTown& Town);
    // The overview and measure windows, made by the start-up and handed here; null
    // before that and once they are freed.
    void SetMinimap(TfMinimap* Window);
    TfMinimap* Minimap() const;
    void SetMeasureResult(TfMeasureResult* Window);
    TfMeasureResult* MeasureResult() const;
    double BlinkStart = 0; // TDateTime of the last StartBlink
    int LastMouseX = 0;
    int LastMouseY = 0;
    bool Scrolling = false;
    // The pauses of a flight in milliseconds; tests replace the thread sleep.
    void (*FlightSleep)(int) = nullptr;

    // The print window and its preview, made on first use (a print command): the
    // first frame does not wait for windows it does not show (form1_commands.cpp).
    TfPrint& PrintWindow();

    // Settings and module-update dialogs (form1_features.cpp): made by the start-up
    // with the other auxiliary windows and handed here; null before that and once
    // they are freed. The settings dialog's side choice moves the directory panel at once.
    void SetOptionsDialog(TfOptions* Dialog);
    TfOptions* OptionsDialog() const;
    void SetModuleUpdateDialog(TfUpdate* Dialog);
    // The directory panel on the left (0) or the right (1) of the main window
    // Form1; other sides do nothing. Usable before the settings dialog exists
    // (form1_directory_side.cpp).
    static void changeSprPosition(int Side);
};

// TBase.ApplyRegion: the objects of a selected region; nothing is done with them.
void ApplyRegion(TBase& Base, const std::vector<int32_t>& SelectedObjects);

inline TForm1* Form1 = nullptr;

// TTown.SelectTool: the town map's tool 1 drag, 2 magnifier, 3 measure (with its
// window); TOptions.MapTool follows.
void SelectTool(TTown& Town, uint8_t Tool);

// TBase.ShowTownChooser: the catalogue towns other than the current one as links.
void ShowTownChooser(plat::RichView* view);
// Caption of a town menu item: name, " (", month name, " ", year, ")".
QString TownMenuCaption(const TTown& town);
