// The settings dialog: it shows a TOptionsChoice and hands one back when accepted,
// so the window reads the settings from it and never from the dialog's controls.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

// Every value the dialog holds, by its meaning. Colours are TColor values.
struct TOptionsChoice {
    int MapMove = 0;   // moving between objects: 0 a flight, 1 at once
    int PanelSide = 0; // the directory panel: 0 left, 1 right
    int SelectedColour = 0;
    // The card colours: collapsed even and odd cards, the expanded card, even and
    // odd addresses, the main colour.
    int CollapsedColour = 0;
    int CollapsedOddColour = 0;
    int ExpandedColour = 0;
    int EvenAddressColour = 0;
    int OddAddressColour = 0;
    int MainColour = 0;
    bool Pseudo3D = false;
    int AntiAliasing = 0; // 0 none .. 4 the best
    // Hidden in the dialog: a frame around each printed card, and the suggestion
    // lists' limit as typed.
    bool CardFrame = false;
    QString SuggestionLimit = QStringLiteral("200");
};

class TfOptions : public QDialog {
    Q_OBJECT

public:
    explicit TfOptions(QWidget* parent = nullptr);

    // The controls show choice. A map move or panel side outside the choices
    // shows the first map move and leaves the side as it is.
    void ShowChoice(const TOptionsChoice& choice);
    // What the controls hold now.
    TOptionsChoice Choice() const;
    // Runs the dialog modally: what it holds when accepted, nullopt when cancelled.
    std::optional<TOptionsChoice> Ask();

    void GenerateSkinsList();
    void FormShow();
    void sBitBtn3Click();
    void sSprPositionClick();
    void SkinsListBoxClick();

    QComboBox* sMapViewCh = nullptr;
    QComboBox* sSprPosition = nullptr;
    QToolButton* sColorSelected = nullptr;
    QCheckBox* scbPsevdo3d = nullptr;
    QSlider* stbAntiAliasing = nullptr;
    QPushButton* sBitBtn3 = nullptr;
    QListWidget* SkinsListBox = nullptr;
    QToolButton* sColorCollapsed = nullptr;
    QToolButton* sColorCollapsed2 = nullptr;
    QToolButton* sColorEven = nullptr;
    QToolButton* sColorOdd = nullptr;
    QToolButton* sColorMain = nullptr;
    QToolButton* sColorExpanded = nullptr;
    QCheckBox* CheckBox4 = nullptr; // hidden; read by printing
    QLineEdit* sEdit2 = nullptr;    // hidden; the suggestion limit
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;

    // The colour a colour control shows (its "ColorValue").
    static void SetColour(QToolButton* control, int colour);

signals:
    // The user picked a directory panel side, or the defaults brought one back:
    // the window shows it at once.
    void panelSideChosen(int side);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildGeneralPage(QTabWidget* pages);
    QGroupBox* buildSmoothingBox(QWidget* page);
    void buildLooksPage(QTabWidget* pages);
};
