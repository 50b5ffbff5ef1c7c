#include "mainwindow/splash.h"

#include "mainwindow/town_sequence.h"
#include "platform/fs.h"
#include "platform/screen_fit.h"
#include "platform/shell.h"
#include "towndata/data_module.h"
#include "towndata/temp_files.h"
#include "towndata/world.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by all start windows, as the blinking of the original was.
bool blinkOn = false;

void showRandomTip(const TTown& town, QLabel* label) {
    if (town.Tips.isEmpty()) {
        label->clear();
        return;
    }
    label->setText(
        town.Tips.at(static_cast<qsizetype>(QRandomGenerator::global()->bounded(town.Tips.size()))));
}

} // namespace

void TSplashLabel::mousePressEvent(QMouseEvent* e) {
    move(pos() + QPoint(1, 1));
    QLabel::mousePressEvent(e);
}

void TSplashLabel::mouseReleaseEvent(QMouseEvent* e) {
    move(pos() - QPoint(1, 1));
    QLabel::mouseReleaseEvent(e);
    if (OnClick && rect().contains(e->position().toPoint())) OnClick(this);
}

QImage LoadPngFromBlob(const QByteArray& bytes, bool isNull) {
    QImage image;
    if (isNull) return image;
    if (!image.loadFromData(bytes, "PNG")) return QImage();
    return image;
}

TSplash::TSplash() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Window) {
    setObjectName("Splash");
    auto* root = new QVBoxLayout(this);
    // The window keeps the height it is given, also one below the layout's wish.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    buildHeading(root);
    buildContacts(root);
    buildBanners(root);
    sProgressBar1 = new QProgressBar(this);
    root->addWidget(sProgressBar1);
    buildTips(root);

    sbNext = new QPushButton(QString::fromUtf8("Далее  "), this);
    sbNext->setDefault(true);
    sbNext->setEnabled(false);
    connect(sbNext, &QPushButton::clicked, this, [this] { sbNextClick(); });
    sbNext->installEventFilter(this);
    root->addWidget(sbNext, 0, Qt::AlignRight);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    AutoCloseTimer = new QTimer(this);
    AutoCloseTimer->setInterval(30000);
    connect(AutoCloseTimer, &QTimer::timeout, this, [this] { AutoCloseTimerTimer(); });

    FormCreate();
}

// The version and the town in large italics, the phone code over a rule.
void TSplash::buildHeading(QVBoxLayout* root) {
    LVersion = new QLabel(this);
    lCity = new QLabel(this);
    for (QLabel* l : {LVersion, lCity}) {
        QFont f = l->font();
        f.setItalic(true);
        f.setPointSize(20);
        l->setFont(f);
        root->addWidget(l);
    }
    lPhoneKode = new QLabel(this);
    sLabelFX2 = new QLabel(this);
    sLabelFX2->setFrameShape(QFrame::HLine);
    root->addWidget(lPhoneKode);
    root->addWidget(sLabelFX2);
}

// The phones, then the e-mail and the site, both hidden until a town gives them.
void TSplash::buildContacts(QVBoxLayout* root) {
    auto* contacts = new QGridLayout;
    Label3 = new QLabel(QString::fromUtf8("Тел."), this);
    lPhoneS = new QLabel(this);
    lPhoneM = new QLabel(this);
    Label1 = new QLabel(QString::fromUtf8("e-mail:"), this);
    lEmail = new TSplashLabel(this);
    Label2 = new QLabel(QString::fromUtf8("Наш сайт:"), this);
    lWWW = new TSplashLabel(this);
    contacts->addWidget(Label3, 0, 0);
    contacts->addWidget(lPhoneS, 0, 1);
    contacts->addWidget(lPhoneM, 0, 2);
    contacts->addWidget(Label1, 1, 0);
    contacts->addWidget(lEmail, 1, 1, 1, 2);
    contacts->addWidget(Label2, 2, 0);
    contacts->addWidget(lWWW, 2, 1, 1, 2);
    root->addLayout(contacts);
    for (QWidget* w : {static_cast<QWidget*>(lEmail), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(lWWW), static_cast<QWidget*>(Label2)})
        w->setVisible(false);
    lEmail->setCursor(Qt::PointingHandCursor);
    lWWW->setCursor(Qt::PointingHandCursor);
    lEmail->OnClick = [this](TSplashLabel*) { lEmailClick(); };
    lWWW->OnClick = [this](TSplashLabel*) { lWWWClick(); };
}

// Four banners, two by two, each on a framed panel.
void TSplash::buildBanners(QVBoxLayout* root) {
    auto* banners = new QGridLayout;
    int i = 0;
    for (TSplashLabel** b : {&Start1, &Start2, &Start3, &Start4}) {
        auto* panel = new QFrame(this);
        panel->setFixedSize(262, 122);
        *b = new TSplashLabel(panel);
        (*b)->setGeometry(1, 1, 260, 120);
        (*b)->setProperty("Tag", 0);
        (*b)->OnClick = [this](TSplashLabel* banner) { BannerClick(banner); };
        banners->addWidget(panel, i / 2, i % 2);
        ++i;
    }
    root->addLayout(banners);
}

// "Знаете ли вы...", the tip and the link to the next one.
void TSplash::buildTips(QVBoxLayout* root) {
    pnlTips = new QFrame(this);
    auto* tips = new QVBoxLayout(pnlTips);
    lbl_DidYouKnow = new QLabel(QString::fromUtf8("Знаете ли вы..."), pnlTips);
    lbl_tiptext = new QLabel(pnlTips);
    lbl_tiptext->setWordWrap(true);
    lbl_NextTip = new TSplashLabel(QString::fromUtf8("Следующий совет.."), pnlTips);
    lbl_NextTip->setCursor(Qt::PointingHandCursor);
    lbl_NextTip->OnClick = [this](TSplashLabel*) { lbl_NextTipClick(); };
    tips->addWidget(lbl_DidYouKnow);
    tips->addWidget(lbl_tiptext);
    tips->addWidget(lbl_NextTip);
    root->addWidget(pnlTips);
}

TSplash::~TSplash() = default;

void TSplash::FormCreate() {
    Timer1->stop();
    pnlTips->setVisible(false);
    LVersion->setText(SplashVersion);
    lCity->setText(SplashCity);
    const bool hasCode = !SplashPhoneCode.isEmpty();
    if (hasCode) lPhoneKode->setText(QString::fromUtf8("Телефонный код города: ") + SplashPhoneCode);
    lPhoneKode->setVisible(hasCode);
    sLabelFX2->setVisible(hasCode);

    if (DataModule1 != nullptr) {
        plat::db::Table& t = DataModule1->TblSplash;
        bool open = true;
        try {
            t.Open();
            t.First();
        } catch (const std::exception&) {
            open = false;
        }
        for (TSplashLabel* b : {Start1, Start2, Start3, Start4}) {
            if (!open) break;
            try {
                const plat::db::Field file = t.FieldByName("File");
                b->setPixmap(QPixmap::fromImage(LoadPngFromBlob(file.AsBytes(), file.IsNull())));
                const int id = t.FieldByName("id_main").AsInteger();
                b->setProperty("Tag", id);
                b->setCursor(id > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
                t.Next();
            } catch (const std::exception&) {
                // A banner that cannot be read stays empty.
            }
        }
    }
    // An empty banner shows nothing and takes no room, so that a small screen has room for the rest.
    for (TSplashLabel* b : {Start1, Start2, Start3, Start4})
        b->parentWidget()->setVisible(!b->pixmap().isNull());

    TTown* town = CurrentTown();
    if (town != nullptr) {
        try {
            townSteps().LoadTips(*town);
        } catch (const std::exception&) {
        }
    }
    if (town == nullptr || town->Tips.isEmpty()) {
        pnlTips->setVisible(false);
    } else {
        showRandomTip(*town, lbl_tiptext);
        // The window is laid out with room for the tips, which show when the town is open.
        QSizePolicy keep = pnlTips->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        pnlTips->setSizePolicy(keep);
    }
}

void TSplash::BannerClick(TSplashLabel* banner) {
    AutoCloseTimer->stop();
    TTown* town = CurrentTown();
    if (town == nullptr) return;
    try {
        ShowCardHelpFile(*town, banner->property("Tag").toInt());
    } catch (const std::exception&) {
        // A banner without its card opens nothing.
    }
}

void TSplash::Timer1Timer() {
    blinkOn = !blinkOn;
    sbNext->setProperty("hover", blinkOn);
    // The lit phase must be seen whatever the style: its own colours, not a property.
    sbNext->setStyleSheet(blinkOn ? QStringLiteral("QPushButton { background: #f0b400; color: #202020; "
                                                   "border: 1px solid #8a6500; padding: 3px 12px; }")
                                  : QString());
}

void TSplash::fitContents() {
    // The layout's own size (the tips' room kept), not the share of the screen Qt gives a new
    // window: below that the fixed banners would lie under the tips. No taller than the screen.
    const auto wanted = [this] {
        QSize size = layout()->sizeHint();
        if (pnlTips->isHidden() && !pnlTips->sizePolicy().retainSizeWhenHidden())
            size.setHeight(std::max(size.height(), kNoTipsHeight));
        return size;
    };
    // Four banners and the tips need more than a small screen's height with the usual spacing.
    if (plat::FittedSize(this, wanted()).height() < wanted().height()) {
        layout()->setSpacing(2);
        layout()->setContentsMargins(6, 4, 6, 4);
    }
    resize(plat::FittedSize(this, wanted()));
}

void TSplash::showEvent(QShowEvent* event) {
    if (!sized_) {
        sized_ = true;
        fitContents();
    }
    QWidget::showEvent(event);
    activateWindow();
    // Centred on the screen it opens on, whatever the main window's place.
    if (const QScreen* screen = this->screen(); screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TSplash::keyPressEvent(QKeyEvent* event) {
    // A plain window has no default button of its own: Enter and Esc act as
    // "Далее" once the town has loaded, as closing the window does.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (sbNext->isEnabled()) sbNext->click();
        return;
    case Qt::Key_Escape:
        if (sbNext->isEnabled()) close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TSplash::eventFilter(QObject* watched, QEvent* event) {
    // A frameless window on top is not always given the keyboard by the window
    // manager: it asks for it when "Далее" becomes ready.
    if (watched == sbNext && event->type() == QEvent::EnabledChange && sbNext->isEnabled() && isVisible()) {
        raise();
        activateWindow();
        sbNext->setFocus(Qt::OtherFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void TSplash::sbNextClick() {
    TTown* town = CurrentTown();
    if (town != nullptr) town->Ready = true;
    if (MainWindow != nullptr) MainWindow->setEnabled(true);
    AutoCloseTimer->stop();
    Timer1->stop();
    if (town != nullptr && town->Splash != nullptr) town->Splash->close();
}

void TSplash::AutoCloseTimerTimer() {
    sbNextClick();
}

void TSplash::sSpeedButton1Click() {
    if (TTown* town = CurrentTown(); town != nullptr && town->Splash != nullptr) town->Splash->hide();
}

void TSplash::closeEvent(QCloseEvent* event) {
    // Closed by other means once loading is done, the window counts as "Далее":
    // otherwise the town would refuse searches for good.
    if (sbNext->isEnabled())
        if (TTown* town = CurrentTown(); town != nullptr && town->Splash == this) town->Ready = true;
    Timer1->stop();
    if (MainWindow != nullptr) MainWindow->setEnabled(true);
    event->accept();
}

void TSplash::lWWWClick() {
    plat::OpenLink(QStringLiteral("http://") + lWWW->text());
}

void TSplash::lEmailClick() {
    plat::OpenLink(QStringLiteral("mailto: ") + lEmail->text());
}

void TSplash::lbl_NextTipClick() {
    TTown* town = CurrentTown();
    if (town != nullptr && !town->Tips.isEmpty()) showRandomTip(*town, lbl_tiptext);
}
