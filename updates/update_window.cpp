/*
 * Shows the centre's listing and control states and passes the user's commands back to it. The
 * constructor builds the widgets, fixes the size, connects the signals, makes the tray and then
 * copies the centre's state once. After that ListingChanged rebuilds the rows, StateChanged
 * refreshes the controls and RowProgress changes a single label, while the install, stop and check
 * buttons call the centre directly. A null TrayIcon means there is no tray, and starting, closing
 * and balloons then use the window itself.
 */
#include "updates/update_window.h"

#include "platform/dialogs.h"
#include "updates/settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

const QString kFont = QStringLiteral("Arial");

// Reads kFont, so kFont must stay defined above the style constants: within one source file such
// objects are initialised from top to bottom.
QString css(const QString& body) { return QStringLiteral("QLabel{font-family:'%1';%2}").arg(kFont, body); }

// Styles of the listing.
const QString kNormalText = css("font-weight:bold;color:rgb(0,164,234);");
const QString kProgress = css("font-size:9pt;color:grey;margin-left:10px;");
const QString kDescr = css("font-size:8pt;font-style:italic;color:grey;margin-right:20px;margin-top:3px;"
                           "margin-bottom:3px;");
const QString kDefaultUpdate = css("font-size:8pt;font-style:italic;color:red;margin-right:20px;margin-top:3px;"
                                   "margin-bottom:3px;");

// Plain text shows markup characters in a package's text as they are, where Qt's default might
// render them as rich text. The label has no parent until a layout in a widget takes it in.
QLabel* plainLabel(const QString& text, const QString& style) {
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    return l;
}

} // namespace

QImage Tupdateform::DrawTrayImage(int n, int size) {
    // A blue disc with a white arrow turning a third further in each image, on a 32-unit grid.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is drawn in 32 units: at size 64 the factor is 2, and the disc 28 units
    // wide covers 56 pixels.
    p.scale(size / 32.0, size / 32.0);
    p.setBrush(QColor(0, 164, 234));
    p.setPen(QPen(QColor(0, 90, 160), 1.5));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.translate(16, 16);
    p.rotate(120.0 * n);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this starts at 30 degrees and runs 240
    // degrees counter-clockwise.
    p.drawArc(QRectF(-9, -9, 18, 18), 30 * 16, 240 * 16);
    QPainterPath head;
    // The head sits at the arc's start: with radius 9 and 30 degrees that is x = 9 * cos 30 = 7.8
    // and y = -4.5, as y grows downwards.
    head.moveTo(7.8, -4.5 - 4);
    head.lineTo(7.8 + 5, -4.5 + 1);
    head.lineTo(7.8 - 3, -4.5 + 3);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(head);
    return image;
}

QIcon Tupdateform::TrayImage(int n) {
    // Every size a tray or a task bar asks for is drawn, not scaled from one bitmap.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(DrawTrayImage(n, size)));
    return icon;
}

QIcon Tupdateform::MenuImage(int n) {
    // A downward arrow into a tray, in the edition's colour.
    static const QColor colours[] = {QColor(90, 140, 60), QColor(200, 110, 30), QColor(0, 164, 234)};
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A number outside 0 to 2 takes the first colour instead of reading past the table.
    const QColor c = colours[n >= 0 && n < 3 ? n : 0];
    p.setPen(QPen(c.darker(130), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(12, 3), QPointF(12, 14));
    p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)}));
    p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
    return QIcon(pm);
}

Tupdateform::Tupdateform(TUpdateCentre& centre, bool trayAllowed, QWidget* parent)
    : QWidget(parent), centre_(centre) {
    setWindowTitle(QStringLiteral("Центр обновления"));
    setWindowIcon(TrayImage(0));
    QHBoxLayout* buttons = buildButtonRow();
    buildListing();
    QHBoxLayout* size = buildSizeRow();
    StatusLine = new QLabel;
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setWordWrap(true);
    StatusLine->hide();
    auto* main = new QVBoxLayout(this);
    main->addLayout(buttons);
    main->addWidget(rvUpdate, 1);
    main->addLayout(size);
    main->addWidget(StatusLine);
    fitDesignSize();

    fSettins = new TfSettins(this);
    connectCentre();
    buildTray(trayAllowed);
    // Needs the final size, so it follows fitDesignSize. A 471 by 448 window on a free area of
    // 1920 by 1040 at the origin gives (959, 519) - (235, 223), so its top left corner goes to
    // (724, 296).
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // Signals sent before the connections were made are not repeated, so the state is fetched
    // here. This needs N1, which buildTray makes.
    syncState();
}

QHBoxLayout* Tupdateform::buildButtonRow() {
    sbInstall = new QPushButton(TUpdateCentre::InstallCaptionText());
    sbInstall->setDefault(true);
    sbInstall->setEnabled(false);
    sbInstall->setIconSize(QSize(24, 24));
    sButton1 = new QPushButton(QStringLiteral("Стоп"));
    sButton1->hide();
    sbbCheck = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload),
                               QStringLiteral("&Проверить обновление"));
    sBitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                               QStringLiteral("&Настройки"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sbInstall);
    buttons->addWidget(sButton1);
    buttons->addStretch();
    buttons->addWidget(sbbCheck);
    buttons->addWidget(sBitBtn3);
    return buttons;
}

// setWidget hands listing_ to rvUpdate, which then owns it; rebuildListing fills and empties its
// layout. setWidgetResizable lets it follow the width of the scroll area.
void Tupdateform::buildListing() {
    rvUpdate = new QScrollArea;
    rvUpdate->setWidgetResizable(true);
    rvUpdate->setFrameShape(QFrame::NoFrame);
    rvUpdate->setBackgroundRole(QPalette::Base);
    listing_ = new QWidget;
    listingLayout_ = new QVBoxLayout(listing_);
    listingLayout_->setContentsMargins(0, 0, 0, 0);
    listingLayout_->setSpacing(0);
    rvUpdate->setWidget(listing_);
}

QHBoxLayout* Tupdateform::buildSizeRow() {
    sLabel1 = new QLabel(QStringLiteral("Размер выбранных обновлений:"));
    slSumSize = new QLabel;
    QFont bold = slSumSize->font();
    bold.setBold(true);
    slSumSize->setFont(bold);
    sLabel1->hide();
    slSumSize->hide();
    auto* size = new QHBoxLayout;
    size->addWidget(sLabel1);
    size->addWidget(slSumSize);
    size->addStretch();
    return size;
}

void Tupdateform::fitDesignSize() {
    // Room for the countdown caption with "Стоп" beside it, so the buttons never cut their captions.
    sbInstall->setText(TUpdateCentre::InstallCaptionText() + QStringLiteral(" (%1)").arg(99));
    sbInstall->setIcon(MenuImage(0));
    // The icon is set first because the size hint counts it. The minimum stays when the shorter
    // caption comes back, so the button does not shrink below the countdown's width.
    sbInstall->setMinimumWidth(sbInstall->sizeHint().width());
    // A layout gives hidden widgets no room, so the button is shown while the size is worked out.
    sButton1->show();
    FixDesignSize(this, QSize(471, 448));
    sButton1->hide();
    sbInstall->setText(TUpdateCentre::InstallCaptionText());
}

void Tupdateform::connectCentre() {
    connect(sbInstall, &QPushButton::clicked, &centre_, &TUpdateCentre::sbInstallClick);
    connect(sButton1, &QPushButton::clicked, &centre_, &TUpdateCentre::sButton1Click);
    connect(sbbCheck, &QPushButton::clicked, &centre_, &TUpdateCentre::sbbCheckClick);
    connect(sBitBtn3, &QPushButton::clicked, this, &Tupdateform::sBitBtn3Click);
    connect(&centre_, &TUpdateCentre::ListingChanged, this, &Tupdateform::rebuildListing);
    connect(&centre_, &TUpdateCentre::StateChanged, this, &Tupdateform::syncState);
    connect(&centre_, &TUpdateCentre::RowProgress, this, &Tupdateform::showProgress);
    connect(&centre_, &TUpdateCentre::Balloon, this, &Tupdateform::showBalloon);
    connect(&centre_, &TUpdateCentre::Animate, this, &Tupdateform::animate);

    cycle_.setInterval(300);
    connect(&cycle_, &QTimer::timeout, this, [this] {
        // Goes 0, 1, 2 and back to 0, so one turn takes 900 ms. The count runs without a tray too.
        cycleIcon_ = (cycleIcon_ + 1) % 3;
        if (TrayIcon) TrayIcon->setIcon(TrayImage(cycleIcon_));
    });
}

// The tray's menu is made in any case; the icon only where the desktop has a tray.
void Tupdateform::buildTray(bool trayAllowed) {
    TrayPopup = new QMenu(this);
    // This caption stands until the centre has a RunMainCaption, which syncState puts in its
    // place.
    N1 = TrayPopup->addAction(QStringLiteral("Запустить ") + centre_.EditionName);
    TrayPopup->addSeparator();
    N3 = TrayPopup->addAction(QStringLiteral("Показать центр обновления"));
    N4 = TrayPopup->addAction(QStringLiteral("Закрыть центр обновления"));
    connect(N1, &QAction::triggered, &centre_, &TUpdateCentre::N1Click);
    connect(N3, &QAction::triggered, this, &Tupdateform::ShowFromTray);
    connect(N4, &QAction::triggered, this, &Tupdateform::N4Click);
    if (trayAllowed && QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(TrayImage(0), this);
        TrayIcon->setToolTip(QStringLiteral("Центр обновления"));
        TrayIcon->setContextMenu(TrayPopup);
        connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            // Trigger is a plain click. A request for the context menu also arrives here and must
            // not show the window.
            if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) ShowFromTray();
        });
        connect(TrayIcon, &QSystemTrayIcon::messageClicked, this, &Tupdateform::ShowFromTray);
        TrayIcon->show();
    }
}

Tupdateform::~Tupdateform() = default;

void Tupdateform::TrayIconStartup() {
    if (!HasTray()) show();
}

void Tupdateform::ShowFromTray() {
    // showNormal also restores a minimised window; raise and activateWindow are for one already
    // shown behind others.
    showNormal();
    raise();
    activateWindow();
}

void Tupdateform::ActivateFromSecond() {
    if (isMinimized()) showNormal();
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

// Nothing happens unless the centre agrees to end. close() goes through closeEvent, which saves
// the options and accepts once MinimizeToTray is cleared; quit() then leaves the event loop,
// whether or not closing the last window would.
void Tupdateform::N4Click() {
    if (!centre_.N4Click()) return;
    close();
    QCoreApplication::quit();
}

void Tupdateform::sBitBtn3Click() { fSettins->Edit(centre_.Updater.UpdaterOptions); }

// With MinimizeToTray and a tray the window only hides. With the flag alone the centre is asked
// whether it may end, and with the flag cleared the options are saved and the window closes.
void Tupdateform::closeEvent(QCloseEvent* event) {
    if (centre_.MinimizeToTray && HasTray()) {
        hide();
        TrayIcon->show();
        event->ignore();
        return;
    }
    // Without a tray the close button is the only way out: it ends the centre.
    if (centre_.MinimizeToTray) {
        if (!centre_.N4Click()) {
            event->ignore();
            return;
        }
        // A zero timer lets this event finish, with the options saved below, before the
        // application quits.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    centre_.SaveOptionsAtEnd();
    event->accept();
}

void Tupdateform::rebuildListing() {
    progress_.clear();
    // takeAt hands over the layout item, and deleting that does not delete its widget, so both are
    // deleted. The stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = listingLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TListingItem& item : centre_.Listing) {
        if (item.kind != TListingItem::Kind::Row) {
            QLabel* l = plainLabel(item.text, kNormalText);
            l->setWordWrap(true);
            if (item.kind == TListingItem::Kind::Heading) l->setContentsMargins(4, 10, 4, 5);
            else l->setContentsMargins(4, 2, 4, 2);
            listingLayout_->addWidget(l);
            continue;
        }
        const TListingRow& r = item.row;
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("row"));
        // The #row selector keeps the style to this frame: QLabel derives from QFrame, so a plain
        // QFrame rule would reach the labels inside as well.
        row->setStyleSheet(QStringLiteral("QFrame#row{background-color:%1;border:none;}").arg(r.color.name()));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* left = new QVBoxLayout;
        auto* check = new QCheckBox(r.caption);
        // The click handler below finds the box by this name, so the two patterns must match:
        // index 7 gives "check7".
        check->setObjectName(QStringLiteral("check%1").arg(r.index));
        check->setChecked(r.checked);
        check->setEnabled(r.enabled);
        QFont f(kFont);
        f.setBold(true);
        check->setFont(f);
        // A hidden check box keeps its line, so the row's layout does not jump.
        QSizePolicy keep = check->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        check->setSizePolicy(keep);
        check->setVisible(r.visible);
        const int32_t index = r.index;
        // setChecked does not emit clicked, so the handler does not call itself. The centre
        // decides: the box is set to the row's state afterwards, which undoes a click the centre
        // did not take.
        connect(check, &QCheckBox::clicked, this, [this, index](bool on) {
            centre_.SetRowChecked(index, on);
            if (const TListingRow* now = centre_.FindRow(index))
                if (auto* c = listing_->findChild<QCheckBox*>(QStringLiteral("check%1").arg(index)))
                    c->setChecked(now->checked);
        });
        left->addWidget(check);
        QLabel* progress = plainLabel(r.progress, kProgress);
        progress->setObjectName(QStringLiteral("progress%1").arg(r.index));
        // showProgress finds the label here. Row indexes should differ, since a second row with
        // the same index would take over the entry.
        progress_[r.index] = progress;
        left->addWidget(progress);
        auto* right = new QVBoxLayout;
        for (const QString& line : r.descr) {
            QLabel* l = plainLabel(line, kDescr);
            l->setAlignment(Qt::AlignRight);
            right->addWidget(l);
        }
        if (r.mandatory) {
            QLabel* l = plainLabel(QStringLiteral("Обязательное"), kDefaultUpdate);
            l->setAlignment(Qt::AlignRight);
            right->addWidget(l);
        }
        h->addLayout(left, 60);
        h->addLayout(right, 40);
        listingLayout_->addWidget(row);
    }
    // Takes the spare height, so a short listing stays at the top.
    listingLayout_->addStretch();
    syncState();
}

void Tupdateform::showProgress(int32_t index, const QString& text) {
    // Text for an index without a row is dropped. Only the label changes, so a rebuild goes back
    // to the progress stored in the row.
    const auto it = progress_.find(index);
    if (it != progress_.end() && it->second) it->second->setText(text);
}

// Copies the centre's fields into the widgets and changes nothing in the centre, so repeated calls
// do no harm.
void Tupdateform::syncState() {
    sbInstall->setEnabled(centre_.InstallEnabled);
    sbInstall->setText(centre_.InstallCaption);
    sbInstall->setIcon(MenuImage(centre_.InstallImage));
    sButton1->setVisible(centre_.StopVisible);
    sbbCheck->setEnabled(centre_.CheckEnabled);
    rvUpdate->setEnabled(centre_.ListingEnabled);
    sLabel1->setVisible(centre_.SizeVisible);
    slSumSize->setVisible(centre_.SizeVisible);
    slSumSize->setText(centre_.SumSize);
    if (!centre_.RunMainCaption.isEmpty()) N1->setText(centre_.RunMainCaption);
}

void Tupdateform::showBalloon(const QString& title, const QString& text, int seconds, TBalloonIcon icon) {
    if (TrayIcon) {
        // Qt takes the time in milliseconds, so 5 seconds become 5000.
        TrayIcon->showMessage(title, text,
                              icon == TBalloonIcon::Error ? QSystemTrayIcon::Critical
                                                          : QSystemTrayIcon::Information,
                              seconds * 1000);
        return;
    }
    // No tray to show it: the window says it, an error in a box of its own.
    if (icon == TBalloonIcon::Error) {
        plat::showMessageBox({plat::MsgKind::Error, text, title, plat::MsgButtons::Ok});
        return;
    }
    // The text stays until the next one replaces it; seconds is not used here.
    StatusLine->setText(title + QStringLiteral(": ") + text);
    StatusLine->show();
}

// The first change comes one interval after the start. Stopping returns to image 0, so the next
// run begins with image 1.
void Tupdateform::animate(bool on) {
    if (on) {
        cycle_.start();
        return;
    }
    cycle_.stop();
    cycleIcon_ = 0;
    if (TrayIcon) TrayIcon->setIcon(TrayImage(0));
}
