// The main window: one tab per open town.
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <vector>

class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TCartorix;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QTabWidget* spcTowns = nullptr;
    QToolButton* AddTab = nullptr;         // beside the town tabs, on spcTowns
    QProgressBar* sProgressBar1 = nullptr; // progress of the card loaders
    QTimer* BannerTimer = nullptr;         // banner rotation, 5000 ms

    // Search panel and card list (form1_search.cpp): the controls of the page
    // "Поиск" and the card list view on the page "Организации".
    void BuildSearchPage(QWidget* page);
    void BuildCardList(QWidget* page);

    // Map coupling (form1_map.cpp). Indices are positions in the map's object list.
    void ViewMapObj(const std::vector<int32_t>& Indices, TCartorix* Map);
    void StartBlink(const std::vector<int32_t>& Indices, TCartorix* Map);
    // Connects the map's events to the window's Cartorix1* handlers.
    void BindMapEvents(TCartorix* Map);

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
    // The hidden zoom buttons (made by BindMapEvents); the keys click them while enabled.
    QToolButton* sbZoomIn = nullptr;
    QToolButton* sbZoomOut = nullptr;
    // The measure window's labels, attached by that window (observed).
    class QLabel* lSumm = nullptr;
    class QLabel* lLast = nullptr;
    double BlinkStart = 0; // TDateTime of the last StartBlink
    int LastMouseX = 0;
    int LastMouseY = 0;
    bool Scrolling = false;
    // The pauses of a flight in milliseconds; tests replace the thread sleep.
    void (*FlightSleep)(int) = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
};

inline TForm1* Form1 = nullptr;
