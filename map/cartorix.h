// TCartorix: the map control of one town.
//
// It owns the object model (object list, dictionaries, grid index, header), the
// options and printer settings, the blink timer and the cursors, and publishes the
// events through which the rest of the program drives it. A linked view
// (MainCartorix set) shows another map's objects: it uses that map's object list,
// grid index and dictionaries while linked.
//
// Files by role: cartorix.cpp (construction, properties, linking, wheel and
// enter/leave events), map_input.cpp (the instrument, mouse and key dispatch),
// map_tools.cpp (the drag, magnifier and measure tools), map_overlays.cpp (what
// the tools draw, measured lengths), edit_buffer.cpp and undo_stack.cpp (object
// editing and its history),
// cartorix_model.cpp (payload access, dictionaries, bounds, extents, ClearMap),
// cartorix_view.cpp (scale, window, transforms, zoom), view_scroll.cpp (scrolling
// and the scroll loops), render.cpp (the redraw protocol: visible objects, layer
// passes, blink copies, paint with overlays, printing), stream_reader.cpp
// (LoadMapStream). The editor companions (the graph and callout overlays, the
// raster layer, the property frame, the note and text dialogs) live above the
// control in map/editor/ and attach through map_companions.h.
#pragma once

#include "map/grid_index.h"
#include "map/icon_library.h"
#include "map/map_companions.h"
#include "map/map_dictionary.h"
#include "map/map_events.h"
#include "map/map_header.h"
#include "map/map_options.h"
#include "map/my_image.h"
#include "map/object_classes.h"
#include "map/object_model.h"
#include "map/printer_settings.h"
#include "platform/bitmap.h"
#include "platform/rect.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QMenu;
class QTimer;
class TDrawObject;
class TPenCache;
class TBrushCache;
class TZevIcon;
class TSmallPreView;
struct TMapTools;

enum TInstrument : uint8_t {
    iNone = 0,
    iMeasure = 1,
    iPick = 2,
    iPolygon = 3,
    iRectangle = 4,
    iLine = 5,
    iPixel = 6,
    iBezier = 7,
    iBezierFill = 8,
    iEllipse = 9,
    iText = 10,
    iBitmap = 11,
    iZametka = 12,
    iLinza = 13,
    iRegion = 14,
    iRegionRect = 15,
    iDragMap = 16,
    iGraphVertex = 17,
    iGraphEdge = 18,
    iGraphModify = 19,
};

// A text face's advances by character (cartorix_model.cpp).
struct TFaceAdvances;

// A map stream of versions 1-12 that could not be read to its end. The map keeps
// the complete objects read before the failure and is left consistent.
class TMapStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Names with their codes, in sorted order (GetStreets, GetTowns).
using TNamedCodes = std::vector<std::pair<QString, int>>;

// The style a new object starts from.
struct TLastStyle {
    TZEVMapPen Pen{0xFFFFFF, 0, 0.0f};
    uint32_t Flags = 0;
    TZEVMapBrush Brush{0, 1};
    TZEVMapText Text{0, 0, 0, 0, 10.0f, QString()};
};

class TStreetIndex;
class TListSummary;
class TCartorix : public TMyImage, public TZevIconView {
    Q_OBJECT

public:
    explicit TCartorix(QWidget* parent = nullptr);
    ~TCartorix() override;

    // ---- Object model ------------------------------------------------------
    // The object list in use (the main map's while linked).
    TZevMapList& Objects() { return *objects_; }
    const TZevMapList& Objects() const { return *objects_; }
    TZevMapIndex& Index() { return *index_; }
    const TZevMapIndex& Index() const { return *index_; }
    // The street -> objects index, built on first use and again after the objects changed.
    const TStreetIndex& StreetIndex() const;
    // The tallest roof and the notes, kept up to date by the edits.
    const TListSummary& Summary() const { return *summary_; }
    TMapDictionary& StreetDictionary() { return *streets_; }
    TMapDictionary& TownDictionary() { return *towns_; }
    MapStreamHeader& Header() { return header_; }
    const MapStreamHeader& Header() const { return header_; }
    // The header's ObjectCount: callers walk indices 0 .. ObjectCount() - 1.
    int32_t ObjectCount() const { return header_.ObjectCount; }
    // Changes at every clear or load, unique within the process: tells a cache
    // built over the objects that the map holds other objects now.
    uint64_t LoadSerial() const { return loadSerial_; }

    TMapExtents MapExtents;
    TObjectClassList ObjectClassCatalogue;

    // Edit buffer.
    TZEVMapObjectMem CurrentObject;
    TZEVMapText CurrentText;
    TAdres CurrentAdres;
    bool CurrentObjectLoaded = false;
    int32_t CurrentIndex = -1;
    TLastStyle LastStyle;

    // Payload access. Node operations work on the point kinds only (0, 1, 2, 5, 6, 9)
    // and refuse indices outside the stated ranges and locked objects under mpLocked.
    bool GetNodeOf(const TZEVMapObjectMem& obj, int i, float& x, float& y) const;
    void SetNodeOf(TZEVMapObjectMem& obj, int i, float x, float y);
    void InsertNodeOf(TZEVMapObjectMem& obj, int i, float x, float y);
    void DeleteNodeOf(TZEVMapObjectMem& obj, int i);
    void GetTextOf(const TZEVMapObjectMem& obj, TZEVMapText& text) const;
    void SetTextOf(TZEVMapObjectMem& obj, const TZEVMapText& text);
    void GetZametkaOf(const TZEVMapObjectMem& obj, TZEVMapZametka& note) const;
    void SetZametkaOf(TZEVMapObjectMem& obj, const TZEVMapZametka& note);
    // The block's Image shares the object's image bytes (no second owner to free).
    void GetBitmapBlockOf(const TZEVMapObjectMem& obj, TBitmapBlock& block) const;
    void SetBitmapBlockOf(TZEVMapObjectMem& obj, const TBitmapBlock& block);
    void GetBitmapBlock(TBitmapBlock& block) const { GetBitmapBlockOf(CurrentObject, block); }
    void SetBitmapBlock(const TBitmapBlock& block) { SetBitmapBlockOf(CurrentObject, block); }
    void FitBitmapBlock(TBitmapBlock& block) const;
    void CalcObjectBounds(TZEVMapObjectMem& obj);
    void AddressStringsOf(const TZEVMapObjectMem& obj, TAdres& adres) const;

    // Dictionaries. Codes run 0..32767; a new name once that range is used up gets -1.
    int StreetCode(const QString& name);
    int TownCode(const QString& name);
    int FindStreetCode(const QString& name) const;
    int FindTownCode(const QString& name) const;
    QString StreetNameOf(int16_t code) const;
    QString TownNameOf(int16_t code) const;
    void GetStreets(TNamedCodes& strings) const;
    void GetTowns(TNamedCodes& strings) const;

    void ExtendExtents(TMapPoint topLeft, TMapPoint bottomRight);
    void CalcMapExtents();
    bool UseIndex() const { return useIndex_; }
    void SetUseIndex(bool value);
    int IndexSize() const { return indexSize_; }
    // Values are taken in whole hundreds; results outside 100..128000 are refused.
    void SetIndexSize(int value);
    void ClearMap();

    // ---- Stream ------------------------------------------------------------
    // Replaces the map's contents by a map stream (the bytes from the stream's
    // current position). MaxObjects >= 1 limits a version 14 stream's top-level
    // objects. A broken stream of versions 1-12 throws TMapStreamError after the
    // map was made consistent; versions 13-14 end quietly with what was read.
    void LoadMapStream(QByteArrayView stream, bool Repair = false, int MaxObjects = 0);
    // The same for a stream given up to the map: when nothing else shares its bytes,
    // the objects' payloads stay in it instead of being copied, and it lives as long
    // as they do.
    void LoadMapStream(QByteArray&& stream, bool Repair = false, int MaxObjects = 0);
    // Top-level objects from which a version 14 load reads its objects on several
    // threads, one per core the process may use, up to four (the map built is the
    // same); below, starting them costs more than they save. Tests lower it.
    int32_t SplitLoadFrom = 5000;
    // The threads LoadMapStream would read stream on, as it stands now.
    int LoadThreads(QByteArrayView stream, int MaxObjects = 0) const;
    void DoProgress();
    int32_t ObjectsRead() const { return objectsRead_; }
    // Draws every object on a test picture and deletes, without recomputing the
    // extents, each one the painter cannot draw (a record too short for its kind,
    // or a handler that throws); each such object is written to "errors.log" in
    // the current folder, made anew, only as a regular file of that name and only
    // up to a cap of 4 MiB. An object the map refuses to delete stays.
    void RepairObjects();

    // ---- View: scale, window, transforms, zoom and scrolling ----------------
    double Scale() const { return header_.Scale; }
    float XWind() const { return header_.XWind; }
    float YWind() const { return header_.YWind; }
    float ViewWidth() const { return viewWidth_; }
    float ViewHeight() const { return viewHeight_; }
    double ScaleFactor() const { return scaleFactor_; }
    int32_t Mashtab() const { return header_.Mashtab; }
    double GetScale() const { return Scale(); }
    float GetXWind() const { return XWind(); }
    float GetYWind() const { return YWind(); }
    int32_t GetMashtab() const { return Mashtab(); }
    void ViewCentre(float& x, float& y);
    // Non-finite or non-positive values are ignored (the old scale stays).
    void SetScale(double value);
    void SetXWind(float value);
    void SetYWind(float value);
    void SetMashtab(int32_t value);
    void ZoomToRect(float x0, float y0, float x1, float y1);
    // Centres the box over the listed objects; scale >= 0 is used as given, else the
    // fitted scale capped at ScaleFind. Indices outside the list are skipped.
    void ZoomToObjects(const std::vector<int32_t>& indices, double scale);
    // At the present scale a near target is scrolled to the centre; otherwise the view
    // is centred on (x, y) at the new scale. Non-positive scales change nothing.
    void ZoomAtPoint(float x, float y, double scale);

    // Extra multiplier of the world-to-screen transforms (1 in ordinary drawing).
    float ZoomFactor = 1.0f;
    // Limit every screen coordinate to -16000..16000 in the transforms (the 16-bit
    // coordinate platforms); off by default.
    bool ClampScreenCoordinates = false;
    static constexpr float kScreenLimit = 16000.0f;
    // Integer coordinates farther than this from the view centre are pulled in along
    // the ray from the centre: int never overflows and a visible segment bends by far
    // less than a pixel.
    static constexpr double kFarLimit = 4.0e6;

    void ScreenToWorld(float& x, float& y) const;
    void WorldToScreen(float& x, float& y) const;
    void WorldToScreenNT(float& x, float& y) const;
    void WorldToScreen9x(float& x, float& y) const;
    // Convert min(count, out.size()) points; no point is dropped.
    void PointsToScreen(int count, const TMapPoint* points, std::vector<QPoint>& out) const;
    void PointsToScreenNT(int count, const TMapPoint* points, std::vector<QPoint>& out) const;
    void PointsToScreen9x(int count, const TMapPoint* points, std::vector<QPoint>& out) const;
    // Like PointsToScreen, dropping points on the same or a neighbouring pixel;
    // gives the number of points written to out.
    int PolylineToScreen(int count, const TMapPoint* points, std::vector<QPoint>& out) const;
    int PolylineToScreenNT(int count, const TMapPoint* points, std::vector<QPoint>& out) const;
    int PolylineToScreen9x(int count, const TMapPoint* points, std::vector<QPoint>& out) const;

    // Direction 0..7 (left, up, right, down, up-left, up-right, down-right, down-left);
    // shifts the back buffer and redraws the uncovered strips. Fires nothing, no repaint.
    void ScrollBy(int direction, int dx, int dy);

    // Sets ScrollDirection (0 or 1000..1007) and the cursor for the pixel (x, y).
    bool CheckScrollZone(int x, int y);
    bool InScrollZone() const { return ScrollDirection != 0; }
    // Modal loop while a button is held in an edge zone; true when anything scrolled.
    bool EdgeScrollLoop();
    // Modal loop while the middle button is held.
    void AutoScroll();
    struct TAutoScrollStep {
        int Direction = -1; // -1: no scroll this round
        int Cursor = 0;
        int Distance = 0;
    };
    // The middle-button step for the mouse offset (dx, dy) from the press pixel.
    static TAutoScrollStep AutoScrollStepFor(int dx, int dy);
    float MouseWorldX() const;
    float MouseWorldY() const;

    int ScrollDirection = 0;
    // The button that started a loop is held (cleared when a loop ends it).
    bool ButtonHeld = false;
    bool EdgeScrollRunning() const { return edgeScrollRunning_; }
    // Middle-button scroll: active between the press and the release; the press pixel.
    bool MiddleScrolling = false;
    QPoint MiddleScrollPoint;
    // The pixel of the last mouse event.
    QPoint LastMousePos;

    // ---- Redraw protocol ---------------------------------------------------
    // Whoever changes what is shown sets Dirty and calls Redraw, which does nothing
    // while the map is clean and its size unchanged or while drawing is disabled.
    bool Dirty = false;
    bool DrawingEnabled() const { return drawingEnabled_; }
    void Redraw();
    // Synchronous repaint of the control (nothing while it is hidden).
    void Repaint();
    void DisableDrawing();
    void EnableDrawing();
    // Hands the changed options to the drawing back-end, sets DepthLine and
    // HouseNumberProbe, then redraws and repaints.
    void ApplyOptions();

    // ---- Rendering ---------------------------------------------------------
    // Object indices of one pass per layer, index = layer + 64 (layer -64 first).
    // The lists keep their capacity from pass to pass.
    using TLayerLists = std::array<std::vector<int32_t>, kLayerListCount>;
    TLayerLists LayerLists;
    // Extruded polygons of the pass per layer, in drawing order (deepest first).
    TLayerLists ExtrudedLists;
    // World rectangle of WindowOutcode and IsObjectInWindow.
    struct TClipWindow {
        float X0 = 0;
        float Y0 = 0;
        float X1 = 0;
        float Y1 = 0;
    };
    TClipWindow ClipWindow;
    // Two points of the line extruded polygons and walls are ordered by (far from
    // any view, so the order does not follow small moves); set by ApplyOptions.
    std::array<std::array<long double, 2>, 2> DepthLine{{{-1.0e9L, -1.0e9L}, {-1.0e9L, 1.0e9L}}};
    // Pixel size of "WWWWWWWWWWWWW" in FontSystem at mpNumberDomSizeFont (ApplyOptions).
    QSize HouseNumberProbe;
    // The object handed to PaintObject is a blink copy in the inverted phase.
    bool Blinking = false;

    // Fills the lists for the world window (x0, y0)-(x1, y1): candidates from the
    // grid index when it is enabled, else every object; the window, class filter,
    // line width, icon scale and size tests; polygons with a height into the
    // extruded lists while 3D applies. Unfiltered skips the size, width and icon tests.
    void QueryVisibleObjects(TLayerLists& layers, TLayerLists& extruded, bool unfiltered, float x0, float y0,
                             float x1, float y1, bool clear);
    // 1 left of, 4 right of ClipWindow; plus 2 above, 8 below.
    int WindowOutcode(float x, float y) const;
    // Either diagonal of the object's Bounds is not trivially outside ClipWindow;
    // false for an index outside the list.
    bool IsObjectInWindow(const TZevMapList& list, int index) const;
    void SetClipWindow(float x0, float y0, float x1, float y1);
    void SetZoomFactor(float value) { ZoomFactor = value; }
    // Sorts a list of object indices by descending depth key (the farthest vertex of
    // a polygon from DepthLine; 0 for other kinds), middle-pivot quicksort.
    void Sort3DList(std::vector<int32_t>& list);
    // The record copy drawn for a blinking object: in the inverted phase its pen and
    // brush colours inverted and handed to OnBlinkObject, and Blinking set.
    void MakeBlinkCopy(TZEVMapObjectMem& copy);
    // Redraws the back buffer inside screen rectangles (the uncovered strips of a
    // scroll, the new strips of a growing control); always draws, clears Dirty.
    void RedrawRects(const std::vector<plat::TRect>& rects);
    void RedrawRect(const plat::TRect& rect);
    // Redraws and repaints the screen rectangle of one object in the view.
    void RedrawObject(int index);
    // Synchronous repaint of a screen rectangle; a full one while more than one
    // object is selected. RepaintRects repaints the union of the rectangles.
    void RepaintRect(const plat::TRect& rect);
    void RepaintRects(const std::vector<plat::TRect>& rects);
    // Draws the world rectangle (x0, y0)-(x1, y1) at the given scale into a new
    // image of the given format and appends it to stream as a BMP file. The view,
    // Dirty and the back buffer stay as they were, also when drawing throws.
    void RenderToStream(QImage::Format format, QByteArray& stream, float x0, float y0, float x1, float y1,
                        double scale);
    void DoHeightObject(const TZEVMapObjectMem& obj, float& height);
    void DoBeforePaint(QImage& bitmap);

    // ---- Published properties -----------------------------------------------
    bool SelectedObject = false;
    int32_t BorderWidth = 0;
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value);
    QString GetNameMap() const;
    void SetNameMap(const QString& value);
    QString GetCreatedBy() const;
    void SetCreatedBy(const QString& value);
    TColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(TColor value);
    TColor GuideColor() const { return guideColor_; }
    void SetGuideColor(TColor value);
    int32_t GuideStepX() const { return guideStepX_; }
    void SetGuideStepX(int32_t value);
    int32_t GuideStepY() const { return guideStepY_; }
    void SetGuideStepY(int32_t value);
    tZevMapOptions& Options() { return *options_; }
    tZevMapPrinterSettings& PrinterSettings() { return *printerSettings_; }
    bool Filter() const { return filter_; }
    void SetFilter(bool value);
    int32_t ScaleFind = 800;
    const QImage& Grass() const { return grass_; }
    void SetGrass(const QImage& value);
    int GetTimerInterval() const;
    void SetTimerInterval(int value);

    // Companions attached from outside, observed and never owned (SetCompanion's are
    // owned); the editor companions (map/editor/) are known through map_companions.h.
    TSmallPreView* SmallView() const { return smallView_; }
    // Links the overview (nullptr unlinks); one already linked to another map is refused with a box.
    void SetSmallView(TSmallPreView* value);
    // The last overview rendering, without the frame.
    QImage OverviewBitmap;
    void RenderOverview();
    void DrawOverviewFrame();
    // Recentres the map on the world point under overview pixel (X, Y), keeping the scale.
    void OverviewClick(float X, float Y);
    // The overview's scale S (pixels per 100 world units) and origin for a W x H overview;
    // false when the extent has no width or height.
    struct TOverviewGeometry {
        double S = 0, OX = 0, OY = 0;
    };
    bool OverviewGeometry(int W, int H, TOverviewGeometry& g) const;
    // The raster layer drawn under (or over) the objects; attaching detaches the old one.
    TMapRasterLayer* ScanMap() const { return scanMap_; }
    void SetScanMap(TMapRasterLayer* value);
    // The property frame showing the current object; attaching detaches the old one.
    TMapPropertyView* CartorixProperty() const { return cartorixProperty_; }
    void SetCartorixProperty(TMapPropertyView* value);
    // The graph, the callout hints and the editing dialogs, owned by the map from
    // here on and drawn on every paint; a new one replaces (and deletes) the old one.
    TMapCompanion* Companion() const { return companion_.get(); }
    void SetCompanion(std::unique_ptr<TMapCompanion> value);
    // The raster layer's view of type Type over the world window on the canvas.
    void DrawScanMap(plat::Canvas& Canvas, uint8_t Type, float X0, float Y0, float X1, float Y1);
    // The text and note tools' press at the pixel (X, Y) of the control, handed to
    // the companion: an existing text (note) under it opens in its dialog, else a
    // new one is made there. Nothing happens without mpEdit.
    void TextToolPress(int X, int Y);
    void NoteToolPress(int X, int Y);

    // The icon set notes are drawn from: an outside set (the data module's), never
    // owned; none means the built-in set.
    TZevIcon* ZevMapIcon() const { return zevMapIcon_; }
    // Notes are drawn from value (not owned) while it is set, else from the built-in
    // set. The map is attached to value, so a set destroyed first lets go of it.
    void SetZevMapIcon(TZevIcon* value);
    void ZevIconChanged(TZevIcon* set) override;
    void ZevIconDestroyed(TZevIcon* set) override;

    // ---- Linked views --------------------------------------------------------
    TCartorix* GetMainCartorix() const { return mainCartorix_; }
    void SetMainCartorix(TCartorix* value);
    void AddLinkedView(TCartorix* map);
    void RemoveLinkedView(TCartorix* map);
    const std::vector<TCartorix*>& LinkedViewList() const { return linkedViews_; }
    void NotifyLinkedViews(bool flag1, bool flag2);

    // ---- Painting --------------------------------------------------------------
    // Draws one object on the canvas through the map's drawing back-end; Pass is 0
    // or 1 (objects flagged for two passes are drawn in both). The back-end is
    // pointed at Canvas when it draws elsewhere.
    void PaintObject(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Pass);
    // The pen of the object being painted, Extra pixels wider (a casing) and in its
    // brush colour when Extra > 0, assigned to the canvas through PenCache.
    void SelectObjectPen(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Extra);
    // Points[0 .. Count-1] (screen) as a polyline in the standard or railroad style.
    void DrawPolylineStyled(const TZEVMapObjectMem& Obj, int Count, tZevLine Style,
                            std::vector<QPoint>& Points);
    // Pixel-line mode: every pixel of the segment inside the control goes to OnPixelLineEvent.
    void DrawPixelLine(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int X1, int Y1, int X2, int Y2);
    // Cohen-Sutherland clipping to (0, 0)-(Width, Height); false when nothing is left.
    static bool ClipScreenLine(int& X1, int& Y1, int& X2, int& Y2, int Width, int Height);
    // The ellipse inscribed in the quadrilateral C0..C3 (screen points, in order round it).
    void DrawEllipse(plat::Canvas& Canvas, float X0, float Y0, float X1, float Y1, float X2, float Y2,
                     float X3, float Y3);
    static void EllipseBezierPoints(std::array<TMapPoint, 13>& Points, float X0, float Y0, float X1, float Y1,
                                    float X2, float Y2, float X3, float Y3);
    // Replaces FlattenedPoints by the points of the Bezier chain Points[0 .. HighIndex]
    // at parameter steps of Step, and its last point.
    void FlattenBezier(const TMapPoint* Points, int HighIndex, double Step);
    std::vector<TMapPoint> FlattenedPoints;
    // A note's picture: from the attached icon set, else from the built-in set;
    // ErrorBitmap when neither holds it.
    QImage GetNoteBitmap(const QString& Library, const QString& Picture);
    // The map's own set with library "Default" (made on first use).
    TZevIcon& BuiltInIcons();
    void DrawVertexMarkers(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Count);

    // Buildings and house numbers (extruded.cpp). Points are screen points; the
    // canvas pen and brush are those chosen for the object.
    void DrawExtrudedWalls(plat::Canvas& Canvas, int Count, int HeightPx, int MaxPoints,
                           const QPoint* Points);
    // Ascending depth keys over WallBuffer[L .. R].
    void SortWalls(int L, int R);
    // Moves a world anchor inside the polygon Obj when its box centre lies outside.
    void PlaceLabelInPolygon(const TZEVMapObjectMem& Obj, float& X, float& Y);
    static TColor ContrastColor(TColor Color);
    // The house-number label of Obj (after the object itself, every pass).
    void PaintHouseNumber(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas);

    // Painter state. The screen point buffer grows to the largest object painted.
    static constexpr int kScreenPointCapacity = 15000;
    std::vector<QPoint> ScreenPoints;
    const TZEVMapObjectMem* GroupObject = nullptr; // the outermost group being painted
    bool InGroup = false;
    bool FlagBorder = false; // the current pen is a casing pen
    QString HouseText;
    float PixelRadius = 2.0f; // world units
    bool PrintMode = false;   // outlines (ConturOnly) and printer house numbers (NumberDom)

    // Walls and roof of one building: at most kMaxWallPoints outline points are extruded.
    static constexpr int kMaxWallPoints = 200;
    struct TWallRecord {
        QPoint Corners[4];
        long double Depth = 0;
    };
    std::array<QPoint, kMaxWallPoints> RoofBuffer{};
    std::array<TWallRecord, kMaxWallPoints> WallBuffer{};

    // ---- Drawing resources ---------------------------------------------------
    TDrawObject& DrawObject() { return *drawObject_; }
    // The painter's pens and brushes, 50 of each.
    TPenCache& PenCache() { return *penCache_; }
    TBrushCache& BrushCache() { return *brushCache_; }
    const QImage& ErrorBitmap() const { return errorBitmap_; }
    const QImage& ScrollMarker() const { return scrollMarker_; }
    QImage OverlayBitmap;
    QMenu* PopupMenu(int i) const { return popupMenus_[size_t(i)]; } // 0..4, see the constructor

    // ---- Queries -------------------------------------------------------------
    // Crossing-number test over the closed polygon Points[0..High]. Each edge covers
    // the half-open Y range [min, max), so a point level with a vertex counts the
    // two edges meeting there once, never twice or not at all.
    static bool PointInPolygon(const TMapPoint* Points, int High, float X, float Y);

    // Query and highlight state (filled by the queries and the blink).
    std::vector<int32_t> FoundList;
    std::vector<int32_t> BlinkSet;
    bool BlinkPhase = false; // the inverted phase of the blink
    // The selection set of the region tools (without repeats) and their polygon.
    std::vector<int32_t> RegionSelection;
    std::vector<TMapPoint> RegionPoints;

    // The object hit at a world point, drawn last there (with Filter: the last one
    // the filter keeps); loaded into the edit buffer. -1 when none.
    int SelectObjectAt(float X, float Y);
    // FoundList := every object hit at the point, in drawing order.
    bool ObjectsAtPoint(float X, float Y);
    // Index when object Index of List (the object list or a group's members) is
    // hit at the point, else -1.
    int HitObject(float X, float Y, const TZevMapList& List, int Index);
    // A negative Class means any class; an empty Town any town. FoundList := the
    // matches in list order; the result is the first one or -1.
    int FindByAddress(int Class, const QString& Town, const QString& Street, const QString& House);
    // FoundList := the objects of that ID (scanned from the end when FromEnd); the
    // result is the last one found, or -1.
    int LocateById(int32_t ID, bool FromEnd);

    // BlinkSet is written only through these two (IsBlinking keeps a lookup of it).
    void SetBlinkObjects(const std::vector<int32_t>& Indices);
    void ClearBlinkObjects();
    bool IsBlinking(int Index) const;

private:
    void refreshBlinkLookup();         // blinkSorted_ from BlinkSet as it stands
    std::vector<int32_t> blinkSorted_; // BlinkSet sorted without repeats, for IsBlinking
    size_t blinkSortedFrom_ = 0;       // the size of the BlinkSet it was made from

public:
    // Class codes 0..512000; others are ignored and answer false.
    static constexpr int kMaxClassCode = 512000;
    void SetClassVisible(int Code, bool Visible);
    bool IsClassVisible(int Code) const;
    bool IsClassHit(int Code) const;
    std::vector<uint16_t> ClassVisibilityBits = std::vector<uint16_t>(kMaxClassCode / 16 + 2, 0xFFFF);
    std::vector<uint16_t> ClassHitBits = std::vector<uint16_t>(kMaxClassCode / 16 + 2, 0xFFFF);

    // RegionSelection := the objects whose box corners both lie inside the polygon
    // Points[0..High] (Count points).
    void SelectInRegion(int Count, const TMapPoint* Points, int High);
    void DoRegion();
    void DoAfterRegion();
    void AddToSelection(int Index);
    void ToggleSelection(int Index);

    // The largest note picture the hit test's index query allows for, in pixels.
    static constexpr int kNoteHitMarginPixels = 64;

    // ---- Events ----------------------------------------------------------------
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TProgressEvent OnProgress;
    TNotifyEvent OnBeforeLoad;
    TNotifyEvent OnAfterLoad;
    TChangeScale OnBeforeChangeScale;
    TNotifyEvent OnChangeScale;
    TNotifyEvent OnBeforeScroll;
    TNotifyEvent OnAfterScroll;
    TChangeInstrumentEvent OnChangeInstrument;
    TMeasureEvent OnMeasure;
    TCursorChangeEvent OnCursorChange;
    TBlinkObjectEvent OnBlinkObject;
    TFilteredObjectEvent OnFilteredObject;
    TFindEvent OnAfterFind;
    TFindEvent OnAfterLocate;
    TMapObjectEvent OnBeforeDelete;
    TMapObjectEvent OnAfterDelete;
    TNotifyEvent OnBeforePostObject;
    TNotifyEvent OnAfterPostObject;
    TNotifyEvent OnAfterAppendObject;
    TAfterCreateObject OnAfterCreateObject;
    TUndoEvent OnUndoAction;
    TRegionEvent OnRegion;
    TRegionEvent OnAfterRegion;
    TNotifyEvent OnEndDragObject;
    TPaintBackground OnPaintBackground;
    TBeforeRisovanEvent OnBeforeRisovan;
    TAfterRisovanEvent OnAfterRisovan;
    TBeforePaintEvent OnBeforePaint;
    TPaintObjectEvent OnPaintObject;
    TPaintPolylineEvent OnPaintPolyLineEvent;
    TPaintAddress OnPaintAddress;
    THeightObject OnHeightObject;
    TPixelLineEvent OnPixelLineEvent;
    // Fired by the editing tools (DoDragObject, DoNodeClick).
    TDragObjectEvent OnDragObject;
    TNodeClickEvent OnNodeClick;
    // Declared for callers that assign them; nothing fires them.
    TNotifyEvent OnBeforeSave;
    TNotifyEvent OnAfterSave;
    TNotifyEvent OnAfterReadMIF;

    void DoBeforeLoad();
    void DoAfterLoad();
    void DoBeforeScroll();
    void DoAfterScroll();
    void DoChangeScale();
    void DoAfterFind(bool value);
    void DoAfterLocate(bool value);
    void DoBeforePostObject();
    void DoAfterPostObject();
    void DoAfterAppendObject();

    // ---- Editing (edit_buffer.cpp, undo_stack.cpp) ---------------------------------
    // NewObject or LoadObject fill the buffer (CurrentObject, CurrentText,
    // CurrentAdres); PostObject stores it back, replacing object CurrentIndex or
    // appending. The buffer shares payload, address and extra block with the object
    // it was loaded from.
    void NewObject();
    // An index outside the list throws std::out_of_range; the buffer stays as it was.
    void LoadObject(int Index);
    // Without a filled buffer: an error box, nothing changes.
    void PostObject();
    // Bad indices and locked objects (under mpLocked) are ignored. Later objects
    // move down by one; lists kept by callers are not adjusted.
    void DeleteObjectAt(int Index, bool RecalcExtents);
    // Payload operations on the buffer; nothing while it is not filled.
    bool GetNode(int Index, float& X, float& Y) const;
    void SetNode(int Index, float X, float Y);
    void InsertNode(int Index, float X, float Y);
    void DeleteNode(int Index);
    void GetText(TZEVMapText& Text) const;
    void SetText(const TZEVMapText& Text);
    void GetZametka(TZEVMapZametka& Note) const;
    void SetZametka(const TZEVMapZametka& Note);
    void CalcCurrentBounds();
    void DoAfterCreateObject();
    static TMapPoint MakePoint(float X, float Y) { return {X, Y}; }

    // Operations of the editing tools. DX, DY of a clone are pixels; of a move world units.
    void CloneCurrentObject(int DX, int DY);
    // Need a filled buffer; CurrentIndex follows the object to its new place.
    void BringToFront(int Index);
    void SendToBack(int Index);
    void GroupObjects(std::vector<int32_t> Indices);
    void UngroupObject();
    void MoveObject(TZEVMapObjectMem& Obj, float DX, float DY);
    // Angle in degrees about (CX, CY); Bounds are not recomputed.
    void RotateObject(TZEVMapObjectMem& Obj, float Angle, float CX, float CY);
    void RotateCurrentObject(float Angle);
    // The screen rectangle (pixels, clamped to the control) to repaint for an object.
    void ObjectScreenRect(const TZEVMapObjectMem& Obj, plat::TRect& Rect);

    // Undo history: at most UndoLevels entries, the oldest first. Only operations
    // that set UndoArmed just before record; the recording clears it.
    struct TOperationUndo {
        int32_t Kind = 0; // 0 changed, 1 deleted, 2 appended, 4 grouped, 5 ungrouped, 6 to front, 7 to back
        std::vector<int32_t> Indices;
        TZevMapList Objects; // deep copies, in the order of Indices
    };
    std::vector<TOperationUndo> UndoStack;
    bool UndoArmed = false;
    void RecordUndo(int Index, int Kind);
    void RecordUndoMany(const std::vector<int32_t>& Indices, int Kind);
    void PushUndo(const std::vector<int32_t>& Indices, int Kind);
    void PushUndoOne(int Index, int Kind);
    void ClearUndo();
    void FreeUndoEntry(int i);
    void DoUndoAction();

    // ---- Tools and input (map_input.cpp, map_tools.cpp, map_overlays.cpp) -------
    TInstrument Instrument() const { return instrument_; }
    TInstrument GetInstrument() const { return instrument_; }
    // Leaving the measure or a region tool empties its points; fires OnChangeInstrument.
    void SetInstrument(TInstrument Value);
    // The handle mode of the editing tools (0 resize, 1 nodes, 2 rotation).
    int32_t TypeOperand() const { return typeOperand_; }
    void SetTypeOperand(int32_t Value);

    // The control's input, in pixels of the control. Each fires the user's event
    // first (KeyDown last), then the current tool acts.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void MouseMove(TShiftState Shift, int X, int Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void DblClick();
    void KeyDown(uint16_t& Key, TShiftState Shift);
    // Inside the dead margins Border* (edges included).
    bool InInnerArea(int X, int Y) const;

    // The tools' press and move handlers (pixels of the control).
    void DragMouseDown(TMouseButton Button, int X, int Y);
    void DragMouseMove(int X, int Y);
    void LinzaMouseDown(TMouseButton Button, int X, int Y);
    void LinzaMouseMove(int X, int Y);
    void MeasureMouseDown(TMouseButton Button, int X, int Y);
    void MeasureMouseMove(int X, int Y);

    // Length in metres of the first N points (world units x Mashtab / 1000); 0 when High < 1.
    float PolylineLength(int N, const TMapPoint* Points, int High) const;
    // Recomputes the lengths into MeasureText and fires OnMeasure.
    void MeasureChanged();
    void InstrumentChanged();

    // Overlays drawn by Paint (screen pixels of the control).
    void DrawMeasure(plat::Canvas& Canvas);
    void DrawMeasureHints(plat::Canvas& Canvas, const std::vector<QPoint>& Points);
    void DrawMeasureMarker(plat::Canvas& Canvas, int X, int Y, const QString& Text, TColor Color,
                           int PenWidth, int Extra);
    void DrawMeasureLabel(plat::Canvas& Canvas, QPoint From, QPoint To);
    void DrawMagnifierRect(plat::Canvas& Canvas);
    void DrawGuideLines(plat::Canvas& Canvas);

    // Tool state. World points stay put while the view pans or zooms.
    std::vector<TMapPoint> MeasurePoints; // the fixed points, then the moving end
    QString MeasureText;
    struct TMagnifierRect {
        TMapPoint Start;
        TMapPoint End;
        bool Active = false;
        bool Drawn = false; // a rectangle is on the screen
        plat::TRect Screen; // the rectangle last drawn
    };
    TMagnifierRect MagnifierRect;
    struct TDragOrigin {
        float CentreX = 0; // the view centre at the press, world units
        float CentreY = 0;
        QPoint Pixel; // the press pixel
    };
    TDragOrigin DragOrigin;
    bool SkipNextMouseDown = false;
    TMouseButton LastButton = mbLeft;
    TShiftState LastShift = 0;
    TMapPoint PressWorld; // world point of the last press
    QPoint PressPixel;

    // Sets the map's own cursor choice through OnCursorChange.
    void ChangeCursor(int cursor);
    int CurrentCursor() const { return cursor_; }

    // Input state that the tools read; CMMouseLeave marks both stopped. Dragging: a
    // map drag runs (from its press to the release).
    bool EdgeScrolling = false;
    bool Dragging = false;
    void CMMouseEnter();
    void CMMouseLeave();

    // ---- Editing tools, handles and menus (editor_selection.cpp, editor_tools.cpp,
    // editor_menus.cpp). They act only with mpEdit; the region tools select without it.
    struct TEditState {
        bool Drawing = false;    // a figure is in progress
        int Object = -1;         // the index of the object being drawn
        uint64_t Serial = 0;     // LoadSerial when the figure began
        int Node = -1;           // its current node; under iPick the node held or right-clicked
        TMapPoint Start;         // the press point of the figure
        int Handle = -1;         // the resize handle held, 0..7
        bool CornerHeld = false; // a rotation by a corner runs
        double Angle = 0;        // direction (degrees) from the centre to the mouse at the last step
        bool CentreHeld = false; // the local centre follows the mouse
        bool NodeHeld = false;   // node Node follows the mouse
        bool Moving = false;     // the left button went down on the selected object
        TMapPoint DragStart;     // world point where the object's drag started
        TMapPoint DragLast;      // world point of the last drag step
        bool Dragged = false;    // the object moved since the press
    };
    TEditState EditState;

    // The selection frame and handles of the buffer's object, the frame round a
    // selection set and the region polygon, on the composed overlay.
    void DrawSelection(plat::Canvas& Canvas);
    void DrawHandleSquare(plat::Canvas& Canvas, float X, float Y, plat::TPenMode Mode);
    void DrawHandleCircle(plat::Canvas& Canvas, float X, float Y, plat::TPenMode Mode);
    void DrawSelectionSetFrame(plat::Canvas& Canvas);
    void DrawRegion(plat::Canvas& Canvas);
    // The three above, in the order Paint draws them.
    void DrawEditorOverlays(plat::Canvas& Canvas);
    // The handle under pixel (X, Y) sets the cursor; true on a handle.
    bool HitTestHandles(int X, int Y);
    // The eight resize handles of an object in world units: the corners of its
    // Bounds quad (0..3), then the midpoints of the sides 0-1, 1-2, 2-3, 3-0 (4..7).
    static std::array<TMapPoint, 8> ResizeHandlesOf(const TZEVMapObjectMem& Obj);
    // The handle, node or corner within SizeRect pixels of (X, Y); -1 when none.
    int ResizeHandleAt(int X, int Y);
    int NodeAt(int X, int Y);
    int CornerAt(int X, int Y);
    bool OnLocalCentre(int X, int Y);

    void PickMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void EditMouseMove(TShiftState Shift, int X, int Y);
    void PickMouseUp(TMouseButton Button, int X, int Y);
    // The drawing tools (polygon, line, Bezier, rectangle, ellipse, bitmap).
    void FigureMouseDown(TMouseButton Button, int X, int Y);
    void FigureMouseMove(int X, int Y);
    // Ends the figure in progress (right button or double click).
    void EndFigure();
    void RegionMouseDown(TMouseButton Button, int X, int Y);
    void RegionMouseMove(int X, int Y);

    // Scales Obj (a group's members too) so that resize handle Handle lands on the
    // world point (X, Y), the opposite handle staying put; Proportional keeps the
    // ratio of the sides. Bounds are recomputed.
    void ResizeObject(TZEVMapObjectMem& Obj, int Handle, float X, float Y, bool Proportional);
    // Both factors made equal in size (the larger one) for a corner; a side handle's
    // factor given to the other axis.
    static void KeepProportions(int Handle, double& SX, double& SY);
    // With ShowPointsObject: (X, Y) moves onto the first vertex of a visible polygon or
    // line (not the buffer's object) within SizeRect + 3 pixels, top layer first.
    bool SnapToVertex(float& X, float& Y);
    void DoDragObject(double Dlina);
    void DoEndDragObject();
    void DoNodeClick(int PositionNode);

    struct tzevMenuType {
        uint8_t Enabled = 1;
        QString Caption;
        QString Name;
    };
    std::array<tzevMenuType, 11> MenuTable;
    // The control's own popup menu (not owned); PopupMenu(i) are the fixed editing menus.
    QMenu* PopupMenu() const;
    void SetPopupMenu(QMenu* value);
    // The system menu last built; null before the first.
    QMenu* SystemMenu() const;
    void BuildSystemMenu();
    void BuildPopupMenu();
    void EnableMenuItem(const QString& Name, bool Enabled);
    void MenuItemClick(QObject* Sender);

protected:
    // Every object a pass draws goes through here to PaintObject.
    virtual void DrawPassObject(const TZEVMapObjectMem& obj, plat::Canvas& canvas, int pass);
    void Paint(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class MapStreamReader;

    struct TOwnDataMirror {
        MapStreamHeader Header;
        TMapExtents Extents;
    };

    bool nodeEditRefused(const TZEVMapObjectMem& obj) const;
    // One entry of the repair log for the object at index.
    QString RepairLogEntry(const TZEVMapObjectMem& obj, int index) const;
    void moveInList(int index, bool toEnd);
    // The objects that may touch a world rectangle: with the index in use its
    // candidates, once each and ascending; otherwise every object, listed in all.
    const std::vector<int32_t>& candidatesIn(double x0, double y0, double x1, double y1,
                                             std::vector<int32_t>& all);
    bool editRefused(const TZEVMapObjectMem& obj) const;
    int addName(TMapDictionary& dict, int32_t& nextCode, const QString& name);
    void useOwnData();
    void resetHeader();
    void BlinkTimer();
    void buildPopupMenus();
    void fillMenuTable();
    void popupAt(QMenu* menu, int x, int y);
    // Stores the buffer's object after an editing step and redraws its old and new rectangles.
    void postEdited(const plat::TRect& before);
    void deleteHeldNode();
    // The figure in progress is in the buffer; false (and the figure dropped) once gone.
    bool figureInBuffer();
    void insertAfterHeldNode();
    void drawErrorBitmap();
    void pushTo(TCartorix& other, bool withTown);
    // ClearMap; keepStorage (a load follows) keeps the object list's room and the
    // payload store's parts for the objects to come.
    void clearMap(bool keepStorage);
    // CalcObjectBounds of a point object whose n >= 1 points are these bytes (a
    // reader hands over the stream's own, still in cache).
    static void setPointBounds(TZEVMapObjectMem& obj, const uint8_t* bytes, int n);
    // The advance tables of the map's two text faces (taken on the GUI thread): bounds
    // found from what they hold touch neither the font engine nor a shared cache, so a
    // load may find them on another thread.
    struct TTextFaces {
        const TFaceAdvances* Face = nullptr;
        const TFaceAdvances* Face1 = nullptr;
    };
    TTextFaces textFaces() const;
    // Whether both faces measured a text already.
    bool textFacesMeasured() const;
    // CalcObjectBounds; with faces, texts are measured from what they hold, and a text
    // with a character not measured yet leaves the bounds unset: false.
    bool calcObjectBounds(TZEVMapObjectMem& obj, const TTextFaces* faces);

    std::unique_ptr<tZevMapOptions> options_;
    std::unique_ptr<tZevMapPrinterSettings> printerSettings_;
    std::unique_ptr<TDrawObject> drawObject_;
    std::unique_ptr<TPenCache> penCache_;
    std::unique_ptr<TBrushCache> brushCache_;
    std::unique_ptr<TZevIcon> builtInIcons_;
    // Note pictures by the payload's library and picture name bytes, ready to draw;
    // dropped when the attached icon set changes.
    struct TNotePicture {
        std::array<uint8_t, 62> Names{};
        plat::Bitmap Picture;
    };
    std::vector<TNotePicture> notePictures_;
    size_t nextNotePicture_ = 0;
    uint64_t notePicturesFor_ = 0;
    // Decoded bitmap-object images by image bytes and scale step, least recently used first out.
    struct TImageCacheEntry {
        QByteArray Bytes; // keeps the bytes alive, so their address identifies them
        int FullWidth = 0;
        int Denominator = 1;
        uint8_t Transparent = 0;
        TColor TransparentColor = 0;
        plat::Bitmap Image;
        uint64_t LastUse = 0;
    };
    std::vector<TImageCacheEntry> imageCache_;
    uint64_t imageUse_ = 0;
    bool imageFailureReported_ = false;
    std::vector<TMapPoint> worldPoints_;
    QString textBuffer_;
    plat::Bitmap& NotePictureOf(const TZEVMapObjectMem& obj);
    // The decoded image of a bitmap object whose top edge is that long on the screen.
    const plat::Bitmap* ImageOf(const TBitmapBlock& block, double topEdge);
    const TZEVMapObjectMem* paintGroup_ = nullptr;
    uint8_t paintAlpha_ = 255;
    float paintHeight_ = 0;
    bool surfaceGdiPlus_ = false;
    void firePaintObject(const TZEVMapObjectMem& obj, plat::Canvas& canvas, bool always);
    void selectBrush(plat::Canvas& canvas, TColor color, uint8_t style);
    int loadWorldPoints(const TZEVMapObjectMem& obj);
    void ensureScreenPoints(int count);
    bool paintText(const TZEVMapObjectMem& obj, plat::Canvas& canvas);
    void paintBitmap(const TZEVMapObjectMem& obj, plat::Canvas& canvas);
    // Parts of the painter by kind (polygons and lines give their point count), repair, tools, overview.
    void paintGroup(const TZEVMapObjectMem& obj, plat::Canvas& canvas);
    void paintMember(const TZEVMapObjectMem& member, plat::Canvas& canvas, int pass);
    void selectShapePenAndBrush(const TZEVMapObjectMem& obj, plat::Canvas& canvas, bool split, int pass);
    int paintPolygon(const TZEVMapObjectMem& obj, plat::Canvas& canvas, int pass);
    int paintLine(const TZEVMapObjectMem& obj, plat::Canvas& canvas, int pass);
    void paintBezier(const TZEVMapObjectMem& obj, plat::Canvas& canvas, int pass);
    bool paintEllipse(const TZEVMapObjectMem& obj, plat::Canvas& canvas, int pass);
    void paintPixels(const TZEVMapObjectMem& obj, plat::Canvas& canvas);
    void paintNote(const TZEVMapObjectMem& obj, plat::Canvas& canvas);
    std::vector<int> undrawableObjects();
    void deleteRepairedObjects(const std::vector<int>& deleted);
    bool pressHandle(TMouseButton button, int x, int y, TMapPoint w);
    void popupPickMenu(int x, int y);
    void extendFigure(int x, int y, TMapPoint w);
    void renderOverviewPicture(TSmallPreView& view, int w, int h, bool filter, plat::Canvas* mapCanvas);

    TPayloadStore payloadStore_;
    TZevMapList ownObjects_;
    TMapDictionary ownStreets_;
    TMapDictionary ownTowns_;
    std::unique_ptr<TZevMapIndex> ownIndex_;
    TZevMapList* objects_ = &ownObjects_;
    TMapDictionary* streets_ = &ownStreets_;
    TMapDictionary* towns_ = &ownTowns_;
    TZevMapIndex* index_ = nullptr;
    // The tallest roof and the notes of the object list in use (the main map's while linked).
    std::unique_ptr<TListSummary> ownSummary_;
    TListSummary* summary_ = nullptr;
    MapStreamHeader header_;
    TOwnDataMirror ownDataMirror_;

    bool useIndex_ = false;
    int indexSize_ = 1000;
    float viewWidth_ = 0;
    float viewHeight_ = 0;
    double scaleFactor_ = 1.0;
    bool edgeScrollRunning_ = false;
    int32_t objectsRead_ = 0;
    // While set the painter throws at a record it would otherwise pass over.
    bool repairing_ = false;
    static uint64_t nextLoadSerial();
    uint64_t loadSerial_ = nextLoadSerial();
    mutable std::shared_ptr<TStreetIndex> streetIndex_;

    // How a layer loop treats notes, pass 1 and blinking objects.
    enum class TLayerLoop : uint8_t { Screen, Strip, Stream };
    bool use3D() const;
    // How far, in world units, a roof may lean from its base: the tallest building
    // of the map (kept up to date by the edits) and, while OnHeightObject may raise
    // heights, 70 pixels at the current scale.
    double roofLean() const;
    void widenFor3D(float& x0, float& y0, float& x1, float& y1) const;
    // What a load found of each top-level object for the hit index: the reaches (in
    // parts), the objects hit anywhere and the tallest roof.
    struct TLoadReach {
        bool Taken = false;
        std::vector<std::vector<TReachGrid::Entry>> Reach;
        std::vector<int32_t> Everywhere;
        double Tallest = 0;
        // The largest overhang up to OverhangLimit, and the objects standing out further.
        double OverhangLimit = 0;
        double Overhang = 0;
        std::vector<int32_t> StandOut;
    };
    // One reader's part of it.
    struct TReachPart {
        std::vector<TReachGrid::Entry> Reach;
        std::vector<int32_t> Everywhere;
        std::vector<int32_t> StandOut;
        double Tallest = 0;
        double OverhangLimit = 0;
        double Overhang = 0;
        void Take(const TZEVMapObjectMem& obj, int32_t index) { Take(obj, index, QuadExtents(obj.Bounds)); }
        // The same for the object's box of Bounds (QuadExtents) found before.
        void Take(const TZEVMapObjectMem& obj, int32_t index, const TMapExtents& box);
        // Behind what taken holds.
        void JoinInto(TLoadReach& taken);
    };
    // After a load: the notes the reader found, and the tallest roof and, for a map that
    // uses its index, the reach of every object, from which the hit index is built aside.
    // What the reader took of the objects as they stand is used; else one pass over the
    // objects on up to threads threads finds them. A map of fewer than SplitLoadFrom
    // objects builds it on its first click instead.
    void summarizeLoad(std::vector<int32_t> notes, bool notesKnown, int threads, TLoadReach taken);
    // Every object's reach and roof in one pass on up to threads threads.
    TLoadReach reachPass(int threads) const;
    // LoadMapStream's steps. What reading a stream found besides the objects: why it
    // failed, the notes, what it took for the hit index and each object's grid cells.
    struct TLoadFound {
        QString Failure;
        std::vector<int32_t> Notes;
        TLoadReach Reach;
        std::vector<TCellSpan> Cells;
        TCellCounts CellCounts; // of Cells, as the readers counted them
    };
    // The map emptied for a load; the threads it reads on, the last map's records in
    // stale for a load on several, and whether the index was enabled.
    int emptyForLoad(QByteArrayView stream, int maxObjects, TZevMapList& stale, bool& indexEnabled);
    void readStream(QByteArrayView stream, int maxObjects, int threads, bool indexEnabled, TZevMapList& stale,
                    TLoadFound& found);
    // The store, the index, the summary and the hit index as the objects were read (or
    // repaired).
    void settleLoad(bool repair, int threads, bool indexEnabled, TLoadFound& found);
    void fillBackground(plat::Canvas& canvas, const plat::TRect& rect);
    void drawLayers(const TLayerLists& layers, const TLayerLists& extruded, plat::Canvas& canvas,
                    TLayerLoop loop);
    void drawObjectOf(const TZevMapList& list, int index, plat::Canvas& canvas, int pass, bool blinkCopy);
    void composeOverlay();
    void releaseOverlay(); // before the back buffer is drawn on: it must not be shared then

    TSmallPreView* smallView_ = nullptr;
    // The view the overview's frame was last drawn for.
    struct TFramedView {
        double scale = 0;
        float x = 0, y = 0;
        int w = 0, h = 0;
        friend bool operator==(const TFramedView&, const TFramedView&) = default;
    } framedView_;

    bool drawingEnabled_ = true;
    bool redrawing_ = false;
    bool querying_ = false;
    bool painting_ = false;
    std::vector<long double> sortKeys_;
    std::vector<uint64_t> candidateBits_; // one bit an object: the candidates of a pass, in index order
    bool destroying_ = false;
    bool notifying_ = false;
    TColor backgroundColor_ = 0;
    TColor guideColor_ = 0;
    int32_t guideStepX_ = 50;
    int32_t guideStepY_ = 50;
    bool filter_ = false;
    QString fileName_;
    QImage grass_;
    QImage errorBitmap_;
    QImage scrollMarker_;
    int cursor_ = 0;
    TInstrument instrument_ = iPick;
    int32_t typeOperand_ = 0;
    std::unique_ptr<TMapTools> tools_;

    QTimer* blinkTimer_ = nullptr;
    std::vector<QMenu*> popupMenus_;
    QPointer<QMenu> userPopupMenu_;
    QPointer<QMenu> systemMenu_;

    TCartorix* mainCartorix_ = nullptr;
    std::vector<TCartorix*> linkedViews_;
    TZevIcon* zevMapIcon_ = nullptr;
    TMapRasterLayer* scanMap_ = nullptr;
    TMapPropertyView* cartorixProperty_ = nullptr;
    std::unique_ptr<TMapCompanion> companion_;
};
