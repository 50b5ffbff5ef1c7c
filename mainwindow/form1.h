// The main window: one tab per open town.
#pragma once

#include "platform/richview_style.h"

#include <QMainWindow>

#include <cstdint>
#include <vector>

class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TCartorix;

// Search panel and card list.
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class TTown;
namespace plat {
class RichView;
class RVData;
} // namespace plat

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

    // Search edits, card list and their handlers (form1_search.cpp, card_list.cpp).
    QLineEdit* sEMegaFind = nullptr;
    QLineEdit* sETitle = nullptr;
    QLineEdit* sEPhone = nullptr;
    QLineEdit* sETopic = nullptr;
    QLineEdit* sEStreet = nullptr;
    QLineEdit* sENumber = nullptr;
    QLineEdit* sEWWW = nullptr;
    QLineEdit* sEEmail = nullptr;
    QToolButton* sSpeedButton13 = nullptr; // reset buttons of the edits, in the order above
    QToolButton* sSpeedButton20 = nullptr;
    QToolButton* sSpeedButton19 = nullptr;
    QToolButton* sSpeedButton18 = nullptr;
    QToolButton* sSpeedButton16 = nullptr;
    QToolButton* sSpeedButton21 = nullptr;
    QToolButton* sSpeedButton14 = nullptr;
    QToolButton* sSpeedButton15 = nullptr;
    QToolButton* sSpeedButton4 = nullptr; // "Показать подсказки"
    QPushButton* sBFind = nullptr;        // "Найти"
    QPushButton* sBClear = nullptr;       // "Очистить"
    QWidget* stsSprav = nullptr;          // the page "Организации"
    plat::RichView* rvFull = nullptr;
    plat::RVStyle RVStyle1;
    QMenu* PopupMenu1 = nullptr;
    QAction* N15 = nullptr; // "Копировать &адрес сайта"
    QAction* N9 = nullptr;  // expand all
    QAction* N10 = nullptr; // collapse all
    QAction* N4 = nullptr;  // "&Добавить комментарий"
    QAction* N5 = nullptr;  // "&Изменить комментарий"
    QAction* N8 = nullptr;  // "&Удалить комментарий"

    // The search edits' state: Tag 0 the placeholder is shown, 1 the user's text.
    static int EditTag(const QLineEdit* Edit);
    void ClearEdit(QObject* Sender);
    void MarkEditTyped(QLineEdit* Edit);
    void SearchEditEnter(QLineEdit* Edit);
    void SearchEditExit(QLineEdit* Edit);
    void SearchEditChange(QLineEdit* Edit);
    void SearchEditReset(QLineEdit* Edit);
    void EnterAllSearchEdits();
    void ExitAllSearchEdits();
    void sSpeedButton4Click();
    void sBClearClick();
    void sBFindClick();
    void FlushKeyMessages();
    void RestoreSearchEdits(TTown& Town);
    void ShowAutoloadRubric();
    void sPageControl1Change();
    // The placeholder of a search edit; empty for other widgets.
    QString PlaceholderOf(const QLineEdit* Edit) const;

    void ShowCardList(uint8_t Mode);
    void rvFullJump(plat::RichView* Sender, int id);
    void rvFullRVMouseUp(plat::RichView* Sender, Qt::MouseButton Button, int X, int Y);
    void SelectCell(plat::RVData* Data);
    void SelectCellRight(plat::RVData* Data);
    void ChExpanded(const QString& IdText);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void N15Click();
    void stsSpravShow();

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
