// The tool panel's page "Рубрики": the rubric filter and list, and the hidden
// user-rubric controls with their commands.
#pragma once

#include <QObject>

#include <cstdint>

class GuideShell;
class SearchRunner;
class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPainter;
class QRadioButton;
class QRect;
class QToolButton;
class QWidget;
class TTown;
class TfTopic;
class UserDataAsker;

class RubricPage : public QObject {
public:
    // Builds the page's controls on Page; the user-rubric questions go to Ask.
    RubricPage(GuideShell& Shell, QWidget* Page, UserDataAsker& Ask);

    // Where the user-rubric questions go from now on.
    void UseAsker(UserDataAsker& Ask) { ask_ = &Ask; }
    // The search a rubric picked by name runs; none until handed.
    void UseSearch(SearchRunner& Search) { search_ = &Search; }

    QLineEdit* sEdit1 = nullptr; // the rubric filter
    QListWidget* sListBox1 = nullptr;
    QRadioButton* sRadioButton1 = nullptr; // hidden
    QRadioButton* sRadioButton2 = nullptr; // hidden
    QListWidget* sListBox2 = nullptr;      // hidden
    QToolButton* sSpeedButton23 = nullptr; // hidden
    QToolButton* sSpeedButton24 = nullptr; // hidden
    QToolButton* sSpeedButton25 = nullptr; // hidden
    QAction* N6 = nullptr;                 // hidden
    QAction* N7 = nullptr;                 // hidden
    // The rubric form of the user-rubric commands, never created.
    TfTopic* fTopic = nullptr;

    void sEdit1Enter();
    void sEdit1KeyUp(int Key); // Qt key codes; typing arrives through textEdited
    void FilterRubricTab(const QString& Text);
    void FillRubricList(TTown& Town);
    void sListBox1Click();
    void ShowRubric(int32_t Id);
    void ShowRubricByName(const QString& Name);
    void ShowUserRubric(int32_t RubricId);
    // The hidden switch between the rubrics and the user rubrics, the user-rubric
    // commands (their dialogs are never created) and the unbound rubric combo's keys.
    void sRadioButton1Click();
    void sRadioButton2Click();
    void sSpeedButton23Click();
    void sSpeedButton24Click();
    void sSpeedButton25Click();
    void N6Click();
    void N7Click();
    void sListBox2Click();
    void sListBox2DrawItem(QPainter& Canvas, const QRect& Rect, int Index, bool Selected);
    void scbTopicKeyUp(QComboBox* Combo, int Key);

private:
    GuideShell& shell_;
    SearchRunner* search_ = nullptr;
    UserDataAsker* ask_;
};
