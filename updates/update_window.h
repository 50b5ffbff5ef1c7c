// The update centre's window "Центр обновления" and its tray icon: a view over
// TUpdateCentre. Without a system tray the window stays shown and closing it
// ends the program, so the centre is never unreachable, and what a balloon would
// say is said in the window.
#pragma once

#include "updates/update_centre.h"

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSystemTrayIcon;
class QVBoxLayout;
class TfSettins;

class Tupdateform : public QWidget {
    Q_OBJECT

public:
    // trayAllowed false keeps the tray away (tests); otherwise the tray is used
    // where the desktop has one.
    explicit Tupdateform(TUpdateCentre& centre, bool trayAllowed = true, QWidget* parent = nullptr);
    ~Tupdateform() override;

    // Where the window lives in the tray (false: it is shown instead).
    bool HasTray() const { return TrayIcon != nullptr; }
    // Shows the window at start when there is no tray to live in.
    void TrayIconStartup();
    void ShowFromTray();
    // A second start asked to be activated.
    void ActivateFromSecond();
    void N4Click();
    void sBitBtn3Click();

    // The three tray icons and the install button's images, drawn here; the first
    // tray image is the update centre's icon, drawn at any size in pixels.
    static QImage DrawTrayImage(int n, int size);
    static QIcon TrayImage(int n);
    static QIcon MenuImage(int n);

    QPushButton* sbInstall = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sbbCheck = nullptr;
    QPushButton* sBitBtn3 = nullptr;
    QScrollArea* rvUpdate = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* slSumSize = nullptr;
    // Without a tray: the balloons' title and text that are no errors (errors come
    // in a message box).
    QLabel* StatusLine = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* TrayPopup = nullptr;
    QAction* N1 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    TfSettins* fSettins = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The parts of the window, made in the order Tab visits them.
    QHBoxLayout* buildButtonRow();
    void buildListing();
    QHBoxLayout* buildSizeRow();
    void fitDesignSize();
    void connectCentre();
    void buildTray(bool trayAllowed);
    void rebuildListing();
    void syncState();
    void showProgress(int32_t index, const QString& text);
    void showBalloon(const QString& title, const QString& text, int seconds, TBalloonIcon icon);
    void animate(bool on);

    TUpdateCentre& centre_;
    QWidget* listing_ = nullptr;
    QVBoxLayout* listingLayout_ = nullptr;
    std::map<int32_t, QPointer<QLabel>> progress_;
    QTimer cycle_;
    int cycleIcon_ = 0;
};
