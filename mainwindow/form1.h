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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
};

inline TForm1* Form1 = nullptr;
