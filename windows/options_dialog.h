// The settings dialog, and the layout routine that puts the directory panel on the
// left or the right of the main window (usable before the dialog exists).
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QToolButton;

class TfOptions : public QDialog {
    Q_OBJECT

public:
    explicit TfOptions(QWidget* parent = nullptr);

    // 0: directory panel on the left, 1: on the right; other values do nothing.
    static void changeSprPosition(int Side);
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

protected:
    void showEvent(QShowEvent* event) override;
};

inline TfOptions* fOptions = nullptr;
