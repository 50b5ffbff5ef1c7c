// The update centre's settings dialog "Настройки": the automatic check and its
// action, and the proxy for the connection. It edits TUpdaterOptions in memory.
#pragma once

#include "updates/updater_options.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Fixes a window at its design size, or wider and taller where the desktop's
// font needs more room for the captions than the design's font did.
void FixDesignSize(QWidget* window, QSize design);

class TfSettins : public QDialog {
    Q_OBJECT

public:
    explicit TfSettins(QWidget* parent = nullptr);

    // Fills the controls from the options.
    void LoadOptions(const TUpdaterOptions& o);
    // Stores the controls into the options (what OK does).
    void StoreOptions(TUpdaterOptions& o) const;
    // Shows the dialog modally; only OK changes the options. True on OK.
    bool Edit(TUpdaterOptions& o);

    void scbUpdateCheckClick();
    void srbProxyNoClick() { updateProxyEnabling(); }
    void srbProxyAutoClick() { updateProxyEnabling(); }
    void srbProxyManualClick() { updateProxyEnabling(); }

    QCheckBox* scbUpdateCheck = nullptr;
    QGroupBox* srgUpdateCheckAct = nullptr;
    QButtonGroup* updateActs = nullptr; // ids 0 and 1: the UpdateMode
    QGroupBox* srgUpdateCheckperiod = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QRadioButton* srbProxyNo = nullptr;
    QRadioButton* srbProxyAuto = nullptr;
    QRadioButton* srbProxyManual = nullptr;
    QLabel* slProxyServer = nullptr;
    QLabel* slProxyPort = nullptr;
    QLabel* slProxyLogin = nullptr;
    QLabel* slProxyPass = nullptr;
    QLineEdit* seProxyServer = nullptr;
    QLineEdit* seProxyPort = nullptr;
    QLineEdit* seProxyLogin = nullptr;
    QLineEdit* seProxyPass = nullptr;
    QCheckBox* scbProxyAuth = nullptr;
    QPushButton* sBitBtn1 = nullptr; // OK
    QPushButton* sBitBtn2 = nullptr; // Cancel

private:
    // The two tabs, made in the order Tab visits their controls.
    QWidget* buildUpdatesPage();
    QWidget* buildConnectionPage();
    void updateProxyEnabling();
};
