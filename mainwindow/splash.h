// The town start window: town name and data period, phone code and contacts, up
// to four banners that open the linked card's article, the loading progress and a
// tip of the day. "Далее" marks the town ready and gives the main window back.
#pragma once

#include "towndata/globals.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class QFrame;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

// A label that reports clicks, for the banners and the links.
class TSplashLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<void(TSplashLabel*)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TSplash : public QWidget {
    Q_OBJECT
public:
    // Top-level (no parent), so that disabling the main window leaves it usable.
    TSplash();
    ~TSplash() override;

    QLabel* LVersion = nullptr;
    QLabel* lCity = nullptr;
    QLabel* lPhoneKode = nullptr;
    QLabel* sLabelFX2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lPhoneS = nullptr;
    QLabel* lPhoneM = nullptr;
    QLabel* Label1 = nullptr;
    TSplashLabel* lEmail = nullptr;
    QLabel* Label2 = nullptr;
    TSplashLabel* lWWW = nullptr;
    TSplashLabel* Start1 = nullptr;
    TSplashLabel* Start2 = nullptr;
    TSplashLabel* Start3 = nullptr;
    TSplashLabel* Start4 = nullptr;
    QProgressBar* sProgressBar1 = nullptr;
    QFrame* pnlTips = nullptr;
    QLabel* lbl_DidYouKnow = nullptr;
    QLabel* lbl_tiptext = nullptr;
    TSplashLabel* lbl_NextTip = nullptr;
    QPushButton* sbNext = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* AutoCloseTimer = nullptr;

    void BannerClick(TSplashLabel* banner);
    void Timer1Timer();
    void sbNextClick();
    void lWWWClick();
    void lEmailClick();
    void lbl_NextTipClick();
    // Bound to nothing that runs: the timer is never started, no control is bound.
    void AutoCloseTimerTimer();
    void sSpeedButton1Click();

    static constexpr int kNoTipsHeight = 453;

    // The main window, disabled while the town opens: "Далее" and closing give it back.
    QPointer<QWidget> MainWindow;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeading(QVBoxLayout* root);
    void buildContacts(QVBoxLayout* root);
    void buildBanners(QVBoxLayout* root);
    void buildTips(QVBoxLayout* root);
    void FormCreate();
    // Sized once, when first shown: the contacts are filled in between.
    void fitContents();
    bool sized_ = false;
};

// The PNG picture of a BLOB; a null image for NULL or bytes that are not a PNG.
QImage LoadPngFromBlob(const QByteArray& bytes, bool isNull);
