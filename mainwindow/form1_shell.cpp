// Construction of the main window's controls and its creation steps.
#include "mainwindow/form1.h"

#include "features/printing/print_window.h"
#include "mainwindow/form1_guide_shell.h"
#include "mainwindow/guide_town_ui.h"
#include "mainwindow/module_update_dialog.h"

#include "mainwindow/options_dialog.h"
#include "mainwindow/town_sequence.h"
#include "platform/dialogs.h"
#include "platform/event_hook.h"
#include "platform/fitted_tabs.h"
#include "platform/richview_style.h"
#include "platform/richview_view.h"
#include "platform/screen_fit.h"
#include "platform/skin.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <functional>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Moves its floating panel inside the panel's parent while the left button is held, and
// shows the panel's caption.
class DragBar : public QWidget {
public:
    // The caption is kept as a function, not as text, because paintEvent asks for it at each
    // paint. The owner must therefore call update() on the bar when the caption changes, as
    // buildToolPanel does on a page change. panel is the widget that gets moved; it need not be
    // the bar's parent, though both callers here pass the same widget for the two.
    DragBar(QWidget* panel, QWidget* parent, std::function<QString()> caption)
        : QWidget(parent), panel_(panel), caption_(std::move(caption)) {
        setCursor(Qt::SizeAllCursor);
        setFixedHeight(fontMetrics().height() + 4);
        // A plain child widget does not paint its own background, so without this flag the Window
        // colour set below would not be seen.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x3c, 0x6e, 0xb4));
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Six pixels are kept free on the left and four on the right; the caption is elided to the
        // width that remains, so a narrow bar ends it in an ellipsis instead of cutting a letter.
        const QRect text = rect().adjusted(6, 0, -4, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(caption_ ? caption_() : QString(), Qt::ElideRight, text.width()));
    }
    // Keeps the distance between the cursor on the screen and the panel's position in its parent.
    // The two use different origins, but the difference stays constant during a drag: with the
    // cursor at (500, 300) and the panel at (310, 40) grab_ is (190, 260), and moving the cursor
    // to (510, 300) gives the panel (320, 40).
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) grab_ = e->globalPosition().toPoint() - panel_->pos();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // A move event carries the held buttons in buttons(); its button() is empty, so the test
        // of mousePressEvent would not work here. A panel without a parent has no room to be
        // clamped to and is left alone.
        if (!(e->buttons() & Qt::LeftButton) || panel_->parentWidget() == nullptr) return;
        QPoint to = e->globalPosition().toPoint() - grab_;
        const QRect room = panel_->parentWidget()->rect();
        // The inner max keeps the upper bound from going under zero, because std::clamp needs low
        // <= high. A panel 355 wide in a parent 300 wide gives max(0, -55) = 0, so it sits at the
        // left edge and overflows to the right.
        to.setX(std::clamp(to.x(), 0, std::max(0, room.width() - panel_->width())));
        to.setY(std::clamp(to.y(), 0, std::max(0, room.height() - panel_->height())));
        panel_->move(to);
        // Read by the Show hook that buildToolPanel installs: once set, the tool panel reappears
        // where the user left it and placeToolPanel is no longer run for it.
        panel_->setProperty("movedByHand", true);
    }

private:
    // Not owned; the bar only reads its position and size and moves it.
    QWidget* panel_;
    std::function<QString()> caption_;
    // Set by a left press and valid until the button is released.
    QPoint grab_;
};

// Returns the widget it was given, with its own type, so that creating, naming and storing it fit
// in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Pages are appended, so the order of the calls is the order of the tabs. The tab widget takes the
// page over.
QWidget* page(QTabWidget* tabs, const char* name, const QString& caption) {
    auto* p = named(new QWidget(tabs), name);
    tabs->addTab(p, caption);
    return p;
}

// An empty hint leaves the tool tip unset. The buttons come out flat until the mouse is over them;
// a caller that wants a permanent frame turns auto-raise off again, as the constructor does for
// AddTab.
QToolButton* button(QWidget* parent, const char* name, const QString& text, const QString& hint = {}) {
    auto* b = named(new QToolButton(parent), name);
    b->setText(text);
    if (!hint.isEmpty()) b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// The map tools of the look without a skin keep less room beside their captions.
class CompactToolStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        // Takes four pixels off the usual width but leaves at least two beyond the contents. With
        // contents 50 wide, a usual 60 becomes max(52, 56) = 56, while a usual 54 becomes max(52,
        // 50) = 52. The height is not touched.
        if (type == CT_ToolButton) s.rwidth() = std::max(size.width() + 2, s.width() - 4);
        return s;
    }
};

// The width of the visible buttons of tools in one row.
int rowWidth(const QList<QToolButton*>& tools, int spacing) {
    // The spacing is also added after the last button, so the result is one spacing more than the
    // row really takes. isHidden is asked rather than isVisible: before the window is shown no
    // button is visible, yet those not hidden on their own must be counted.
    int used = 0;
    for (QToolButton* b : tools)
        if (!b->isHidden()) used += b->sizeHint().width() + spacing;
    return used;
}

// On a narrow map side the buttons first lose the room between them, then take a smaller font,
// down to a size still read, so that the row fits with its captions whole.
void narrowToFit(const QList<QToolButton*>& tools, QBoxLayout* row, int room) {
    // Each run starts again from the default spacing and the inherited font. Measuring the buttons
    // as the last run left them would keep them small after the panel has grown wide again.
    row->setSpacing(-1);
    for (QToolButton* b : tools)
        b->setFont(QFont());
    if (tools.isEmpty() || rowWidth(tools, row->spacing()) <= room) return;
    row->setSpacing(0);
    QFont font = tools.front()->font();
    // A font given in pixels reports a point size of -1, so the shrinking is done in the unit the
    // font really uses.
    const bool points = font.pointSizeF() > 0;
    const double full = points ? font.pointSizeF() : font.pixelSize();
    // Goes down in half steps until the row fits or the next step would fall below 70 percent of
    // the full size. From 9 points the limit is 6.3, so the last size tried is 6.5. Pixel sizes
    // are whole and are cut off: 8.5 is set as 8. If the row is still too wide at the limit, the
    // caller wraps it.
    for (double size = full; rowWidth(tools, 0) > room && size - 0.5 >= full * 0.7;) {
        size -= 0.5;
        if (points)
            font.setPointSizeF(size);
        else
            font.setPixelSize(static_cast<int>(size));
        for (QToolButton* b : tools)
            b->setFont(font);
    }
}

// The map tools in the look without a skin, in one row; on a narrow map side the
// buttons that do not fit move to a second row, captions whole.
void flowInRows(QFrame* panel, const QList<QToolButton*>& tools) {
    auto* second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(first);
    rows->addLayout(second);
    panel->setLayout(rows);
    rows->setContentsMargins(2, 2, 2, 2);
    // setStyle does not take ownership, and one style object serves all the buttons; the panel as
    // its parent keeps it alive while they use it and deletes it at the end.
    auto* compact = new CompactToolStyle;
    compact->setParent(panel);
    for (QToolButton* b : tools)
        b->setStyle(compact);
    // The hook below keeps this function after flowInRows has returned, so everything is captured
    // by value, the list of buttons included.
    auto reflow = [panel, tools, first, second] {
        // The four pixels are the left and right margins of two each set on the rows above.
        const int room = panel->width() - 4;
        narrowToFit(tools, first, room);
        int used = 0;
        bool wrapped = false;
        // A button may be in either row from the last run, so it is taken out of both before it is
        // placed anew.
        for (QToolButton* b : tools) {
            first->removeWidget(b);
            second->removeWidget(b);
        }
        // What is left after the buttons are gone are the stretches added by the last run. Without
        // removing them each resize would add one more to both rows.
        for (QLayout* l : {static_cast<QLayout*>(first), static_cast<QLayout*>(second)})
            while (QLayoutItem* rest = l->takeAt(0)) delete rest;
        for (QToolButton* b : tools) {
            // A hidden button uses no width, but it stays in the first row so that it has a place
            // in the layout if it is shown later.
            if (b->isHidden()) {
                first->addWidget(b);
                continue;
            }
            used += b->sizeHint().width() + first->spacing();
            // Once one button does not fit, the following ones go to the second row too, even a
            // narrow one that would still fit, so the tools keep their order. With room 300 and
            // 280 used, a button of 40 brings the sum to 320 and starts the second row.
            wrapped = wrapped || used > room;
            (wrapped ? second : first)->addWidget(b);
        }
        // The stretch at the end takes the spare width and keeps the buttons together at the left.
        first->addStretch(1);
        second->addStretch(1);
    };
    reflow();
    // The first run above happens while the toolbar is being built, before the panel has its final
    // width. Resize and Show repeat it with the real one, and Show also takes in buttons that were
    // hidden meanwhile. The hook claims no event.
    new EventHook(panel, [reflow](QEvent* event) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) reflow();
        return false;
    });
}

// Only a page the user picks runs the page change: a press, key or wheel on the
// tab bar, or a key the page control takes (Ctrl+Tab), marks the change that it
// makes; the pages the program turns to change nothing else.
void watchPagePicks(TForm1& form, QTabWidget* pages) {
    // Shared by the event hooks, the timer and the page-change slot, which live on after this
    // function, so the flag is on the heap and held by each of them.
    auto picking = std::make_shared<bool>(false);
    const auto mark = [&form, picking](QEvent* e) {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress ||
            e->type() == QEvent::Wheel) {
            *picking = true;
            // The tab widget changes its page while it handles the event itself, so the mark is
            // still set then. The zero timer takes it back when control returns to the event loop;
            // otherwise a press on the tab already shown would leave it set, and the program's
            // next page change would pass for the user's.
            QTimer::singleShot(0, &form, [picking] { *picking = false; });
        }
        return false;
    };
    // Presses and the wheel arrive at the tab bar, while Ctrl+Tab may be handled by the page
    // control itself, so both are watched.
    new EventHook(pages->findChild<QTabBar*>(), &form, mark);
    new EventHook(pages, &form, mark);
    QObject::connect(pages, &QTabWidget::currentChanged, &form, [&form, picking] {
        // Reset before the handler runs: if sPageControl1Change turns the page again, that second
        // change is not taken for another pick.
        if (!*picking) return;
        *picking = false;
        form.sPageControl1Change();
    });
}

// An ampersand in the caption marks the menu's access key.
QAction* item(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// A handler's failure ends in a message box, as an unhandled one would.
template <class F> auto reporting(F f) {
    // Wraps a handler for connect; f is copied into the wrapper. An exception must not pass out of
    // a slot through Qt's event loop, so those derived from std::exception stop here. Other types
    // are not caught.
    return [f] {
        try {
            f();
        } catch (const std::exception& e) {
            plat::MessageDlg(QString::fromUtf8(e.what()), plat::MsgKind::Error);
        }
    };
}

// The pictures of the additions menu button: a discount tag, a timetable, a poster.
QPixmap menuPicture(int kind) {
    QPixmap p(24, 24);
    // A new pixmap has undefined contents, so it is cleared before drawing; the parts around the
    // shape stay transparent on the button.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(0xc8, 0x3a, 0x2e), QColor(0x2e, 0x7d, 0x4a), QColor(0x2f, 0x5a, 0xa8)};
    // The clamp only protects the colour index. The shape comes from the switch, where a kind
    // other than 0 and 1 draws the poster: 5 gives a poster in the third colour, -1 a poster in
    // the first.
    const QColor c = colours[std::clamp(kind, 0, 2)];
    g.setPen(QPen(c.darker(130), 1.2));
    g.setBrush(c);
    QFont f = g.font();
    f.setBold(true);
    // The size is set in pixels because the picture is; a point size would change with the
    // screen's resolution and could outgrow the tag.
    f.setPixelSize(13);
    g.setFont(f);
    switch (kind) {
    case 0: // tag with a percent sign
        g.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 3, 3);
        g.setPen(Qt::white);
        g.drawText(QRectF(2, 4, 20, 16), Qt::AlignCenter, QStringLiteral("%"));
        break;
    case 1: // clock face
        g.drawEllipse(QRectF(2.5, 2.5, 19, 19));
        g.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        // The hands start at the centre (12, 12): one goes six pixels straight up, the other to
        // the right and slightly down, roughly towards four.
        g.drawLine(QPointF(12, 12), QPointF(12, 6));
        g.drawLine(QPointF(12, 12), QPointF(16, 14));
        break;
    default: // poster sheet with lines
        g.drawRect(QRectF(4.5, 2.5, 15, 19));
        g.setPen(QPen(Qt::white, 1.5));
        for (int y : {7, 11, 15}) g.drawLine(QPointF(7, y), QPointF(17, y));
        break;
    }
    return p;
}

// Builds the style table for rvTown. Texts refer to styles by number, so the tables are made long
// enough for the highest one filled in, 27 for text and 10 for paragraphs; entries that are not
// set keep their defaults. Size the text table before taking the references below, since a later
// resize could move its elements.
std::unique_ptr<plat::RVStyle> makeTownChooserStyle() {
    auto s = std::make_unique<plat::RVStyle>();
    s->TextStyles.resize(28);
    s->TextStyles[0].StyleName = QStringLiteral("Normal text");
    s->TextStyles[0].Size = 8;
    plat::RVTextStyle& heading = s->TextStyles[23];
    heading.StyleName = QStringLiteral("Заголовки жирные голубые");
    heading.Bold = true;
    heading.Color = 14898176;
    plat::RVTextStyle& town = s->TextStyles[27];
    town.StyleName = QStringLiteral("TownName");
    town.Size = 12;
    town.Color = 16744448;
    town.HoverColor = 14248960;
    town.HoverUnderline = true;
    // The only text style here that is a link; a click on it reaches rvTownJump through the OnJump
    // handler set in buildTownPanel.
    town.Jump = true;
    s->ParaStyles.resize(11);
    s->ParaStyles[10].LeftIndent = 10;
    return s;
}

} // namespace

// The building steps depend on each other. The features come first because they supply the rows of
// toolPages_, from which buildBannerPanel makes buttons and buildToolPanel makes pages. buildMenus
// attaches menus to buttons of the banner panel and of the map toolbar, so it follows both.
// connectHandlers needs all the controls, and FormCreate runs last, on a finished window.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), guideShell_(std::make_unique<TForm1GuideShell>(*this)),
      townChooserStyle_(makeTownChooserStyle()), Events(adopt(std::make_unique<EventsFeature>())),
      StreetSearch(adopt(std::make_unique<StreetSearchFeature>())),
      ModuleUpdates(std::make_unique<DialogModuleUpdate>()) {
    setObjectName(QStringLiteral("Form1"));
    // The pages and module buttons below are made from the rows the features bring.
    toolPages_.setRows(featureToolPages());
    // The least and the usual size count the frame in, so the window fits a small screen when not maximised.
    setMinimumSize(plat::FittedSize(this, QSize(800, 600)));
    // This size is used only when the window leaves the maximised state set at the end of this
    // constructor.
    resize(plat::FittedSize(this, QSize(1024, 720)));
    setWindowTitle(EditionTitle);

    auto* central = named(new QWidget(this), "pnlClient");
    setCentralWidget(central);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The builders create their panel as a child of the window; it is then moved to the side it
    // belongs to and put into that layout.
    buildBannerPanel();
    sBannerPanel->setParent(central);
    row->addWidget(sBannerPanel);

    auto* mapSide = named(new QWidget(central), "pnlMap");
    auto* column = new QVBoxLayout(mapSide);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildMapToolbar();
    ToolPanel->setParent(mapSide);
    column->addWidget(ToolPanel);
    spcTowns = named(new QTabWidget(mapSide), "spcTowns");
    spcTowns->setTabsClosable(true);
    spcTowns->setContentsMargins(0, 7, 0, 0);
    spcTowns->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 20px; width: 150px; }"));
    // The stretch factor gives the town tabs all the height the toolbar does not need; the map
    // side gets the spare width in the same way, while the banner panel stays at its fixed width.
    column->addWidget(spcTowns, 1);
    row->addWidget(mapSide, 1);

    // Made on the window for now; FormCreate puts it onto the town tabs.
    AddTab = button(this, "AddTab", QStringLiteral("Открыть"),
                    QStringLiteral("Открыть карту города из списка доступных"));
    AddTab->setAutoRaise(false);
    // A click opens the menu at once, so the button has no clicked handler of its own.
    AddTab->setPopupMode(QToolButton::InstantPopup);
    TownMenu = named(new QMenu(this), "TownMenu");
    AddTab->setMenu(TownMenu);

    // The tool panel is in no layout and floats over the row. Being created after the banner panel
    // and the map side, it is stacked above them.
    buildToolPanel(central);
    buildMenus();

    sProgressBar1 = named(new QProgressBar(this), "sProgressBar1");
    sProgressBar1->setVisible(false);
    statusBar()->addPermanentWidget(sProgressBar1);
    // The status bar holds only the progress bar: without it, it would be an empty strip under the map.
    statusBar()->setVisible(false);
    new EventHook(sProgressBar1, [this](QEvent* event) {
        // The ToParent events report that the bar itself was shown or hidden even while its parent
        // is invisible. An ordinary Show event would not come here, because the status bar around
        // the progress bar is hidden at that moment.
        if (event->type() == QEvent::ShowToParent) statusBar()->setVisible(true);
        if (event->type() == QEvent::HideToParent) statusBar()->setVisible(false);
        return false;
    });
    // Only made and set to five seconds here, not started; MenuTimer, in contrast, is started at
    // the end of the constructor.
    BannerTimer = named(new QTimer(this), "BannerTimer");
    BannerTimer->setInterval(5000);
    MenuTimer = named(new QTimer(this), "MenuTimer");
    MenuTimer->setInterval(2000);

    // One object fills both roles that SetTownWindow takes. It is registered before FormCreate and
    // released with the same pair at the start of the destructor.
    townUi_ = std::make_unique<GuideTownUi>(this);
    SetTownWindow(townUi_.get(), townUi_.get());
    connectHandlers();
    FormCreate();
    // The first tick comes two seconds after this, once the event loop runs, and calls
    // MenuTimerTimer.
    MenuTimer->start();
    // Enabled by the town start window once the town is set up.
    setEnabled(false);
    // 1024x720 is the size to come back to from the maximised state.
    setWindowState(windowState() | Qt::WindowMaximized);
}

// The order matters: first the town side lets go of townUi_ while that object still exists, then
// the event hooks are removed, and the features go last, while the members they were built on are
// still there.
TForm1::~TForm1() {
    ReleaseTownWindow(townUi_.get(), townUi_.get());
    // The event hooks call into this window; its children outlive this body, and a
    // focused edit still sends its focus-out while it is deleted.
    // EventHook has no meta-object of its own, so findChildren<EventHook*> would match every object.
    for (QObject* child : findChildren<QObject*>())
        if (auto* hook = dynamic_cast<EventHook*>(child)) delete hook;
    // The last made goes first; features unregister from the shell as they go.
    while (!features_.empty())
        features_.pop_back();
}

// Builds the floating panel with its drag bar, close button and pages. toolPages_ must have its
// rows by now, which the constructor sees to.
void TForm1::buildToolPanel(QWidget* host) {
    sToolPanel = named(new QFrame(host), "sToolPanel");
    sToolPanel->setFrameShape(QFrame::StyledPanel);
    sToolPanel->setAutoFillBackground(true);
    // Only the size lasts; placeToolPanel sets another position when the panel is shown, unless it
    // was moved by hand.
    sToolPanel->setGeometry(310, 40, 355, 301);
    auto* v = new QVBoxLayout(sToolPanel);
    v->setContentsMargins(1, 1, 1, 1);
    v->setSpacing(0);
    auto* top = new QHBoxLayout;
    // The bar is made before the page control, hence the null test. The ampersands are removed
    // because drawText would paint the access-key marks as letters.
    sDragBar1 = named(new DragBar(sToolPanel, sToolPanel,
                                  [this] { return sPageControl1 != nullptr ? sPageControl1->tabText(sPageControl1->currentIndex()).remove(u'&') : QString(); }),
                      "sDragBar1");
    top->addWidget(sDragBar1, 1);
    sSpeedButton28 = button(sToolPanel, "sSpeedButton28", QStringLiteral("×"));
    top->addWidget(sSpeedButton28);
    v->addLayout(top);
    sPageControl1 = named(new QTabWidget(sToolPanel), "sPageControl1");
    // The bar reads its caption only while painting, so a page change has to ask for a repaint.
    connect(sPageControl1, &QTabWidget::currentChanged, this, [this] { sDragBar1->update(); });
    v->addWidget(sPageControl1, 1);
    toolPages_.buildPages(sPageControl1);
    // The pages are found by name, so their order in the rows may change freely. The name must
    // match the one in the row exactly.
    sTabSheet2 = toolPages_.page("sTabSheet2");
    sTabSheet1 = toolPages_.page("sTabSheet1");
    TabTransp = toolPages_.page("TabTransp");
    TabTransp1 = toolPages_.page("TabTransp1");
    Bookmarks = toolPages_.page("Bookmarks");
    sTabSheet3 = toolPages_.page("sTabSheet3");
    // Connected after the pages have been built, so the page changes made while adding them do not
    // reach it.
    watchPagePicks(*this, sPageControl1);
    sToolPanel->setVisible(false);
    // Shown, the panel keeps clear of the town tabs and the directory unless moved by hand.
    new EventHook(sToolPanel, [this](QEvent* event) {
        if (event->type() == QEvent::Show && !sToolPanel->property("movedByHand").toBool()) placeToolPanel();
        return false;
    });
}

// Puts the panel under the town tabs and beside the directory, ten pixels from it. Everything is
// computed in the coordinates of the panel's parent; the banner's geometry can be used as it is
// because it has the same parent.
void TForm1::placeToolPanel() {
    QWidget* host = sToolPanel->parentWidget();
    if (host == nullptr || spcTowns == nullptr || sBannerPanel == nullptr) return;
    const QRect tabs(spcTowns->tabBar()->mapTo(host, QPoint(0, 0)), spcTowns->tabBar()->size());
    const QRect banner = sBannerPanel->geometry();
    // Takes the lower of the tab bar's end and the end of AddTab, plus six pixels. QRect::bottom
    // is the last row inside, hence the + 1: a tab bar at y 40 and 20 high ends at 59, which gives
    // 60; with AddTab ending at 63 the top is 63 + 6 = 69.
    const int top = std::max(tabs.bottom() + 1, AddTab != nullptr ? AddTab->mapTo(host, QPoint(0, AddTab->height())).y() : 0) + 6;
    // The banner's middle tells which side the directory is on. At the left, 296 wide from x 0,
    // its right() is 295 and the panel starts at 295 + 1 + 10 = 306. At the right, starting at
    // 728, a panel 355 wide starts at 728 - 10 - 355 = 363.
    const bool directoryLeft = banner.center().x() < host->width() / 2;
    int left = directoryLeft ? banner.right() + 1 + 10 : banner.left() - 10 - sToolPanel->width();
    // In a window too small for the wanted place the panel is pushed back inside; if it is larger
    // than the parent, it starts at zero.
    left = std::clamp(left, 0, std::max(0, host->width() - sToolPanel->width()));
    sToolPanel->move(left, std::clamp(top, 0, std::max(0, host->height() - sToolPanel->height())));
}

// Builds the directory side from top to bottom: picture, module buttons, directory tabs, card
// buttons and the two picture labels. Only the tabs get a stretch factor, so they take the height
// that is left.
void TForm1::buildBannerPanel() {
    sBannerPanel = named(new QFrame(this), "sBannerPanel");
    sBannerPanel->setFixedWidth(296);
    auto* v = new QVBoxLayout(sBannerPanel);
    v->setContentsMargins(2, 2, 2, 2);
    BannerImage = named(new QLabel(sBannerPanel), "BannerImage");
    BannerImage->setFixedSize(281, 57);
    v->addWidget(BannerImage);

    auto* modules = new QHBoxLayout;
    // The rows decide which buttons there are and in what order, with name, text and hint; this
    // function only gives them the same look as the other buttons.
    toolPages_.buildButtons(modules, [this](const char* name, const QString& text, const QString& hint) {
        return button(sBannerPanel, name, text, hint);
    });
    // The numbers are positions in the rows, not the order of these lines. If a feature changes
    // the order of its rows, these numbers have to follow, and so does the 3 that BookmarkBtnClick
    // passes with its page.
    ToolButton = toolPages_.button(1);
    TopicButton = toolPages_.button(0);
    TranspButton = toolPages_.button(2);
    BookmarkBtn = toolPages_.button(3);
    NedvBtn = toolPages_.button(4);
    connect(ToolButton, &QToolButton::clicked, this, [this] { ToolButtonClick(); });
    connect(TopicButton, &QToolButton::clicked, this, [this] { TopicButtonClick(); });
    connect(BookmarkBtn, &QToolButton::clicked, this, [this] { BookmarkBtnClick(); });
    // It gets its menu and its icon later, in buildMenus.
    sbMenu = button(sBannerPanel, "sbMenu", QString());
    sbMenu->setPopupMode(QToolButton::InstantPopup);
    modules->addWidget(sbMenu);
    v->addLayout(modules);

    // The tabs share the panel's fixed width with their captions whole: the result count at the
    // end of the directory's caption is the only place that shows it.
    spcNavigate = named(new plat::FittedTabWidget(sBannerPanel), "spcNavigate");
    stsSprav = page(spcNavigate, "stsSprav", QStringLiteral("Организации"));
    stsNedv = page(spcNavigate, "stsNedv", QStringLiteral("Недвижимость"));
    stsTransp = page(spcNavigate, "stsTransp", QStringLiteral("Транспорт"));
    rvTransp = named(new plat::RichView(stsTransp), "rvTransp");
    (new QVBoxLayout(stsTransp))->addWidget(rvTransp);
    v->addWidget(spcNavigate, 1);

    sSpravBtnPanel = named(new QFrame(sBannerPanel), "sSpravBtnPanel");
    auto* h = new QHBoxLayout(sSpravBtnPanel);
    h->setContentsMargins(0, 0, 0, 0);
    SpeedButton1 = button(sSpravBtnPanel, "SpeedButton1", QStringLiteral("+"), QStringLiteral("Развернуть все карточки"));
    SpeedButton2 = button(sSpravBtnPanel, "SpeedButton2", QStringLiteral("−"), QStringLiteral("Свернуть все карточки"));
    sBHistoryBack = button(sSpravBtnPanel, "sBHistoryBack", QStringLiteral("<"), QStringLiteral("История: назад"));
    sBHistoryNext = button(sSpravBtnPanel, "sBHistoryNext", QStringLiteral(">"), QStringLiteral("История: вперед"));
    sSpeedButton6 = button(sSpravBtnPanel, "sSpeedButton6", QStringLiteral("Скрыть"));
    sSpeedButton5 = button(sSpravBtnPanel, "sSpeedButton5", QStringLiteral("Показать"));
    for (QToolButton* b : {SpeedButton1, SpeedButton2, sBHistoryBack, sBHistoryNext, sSpeedButton6, sSpeedButton5})
        h->addWidget(b);
    sSpeedButton5->hide(); // shown while the directory panel is hidden
    v->addWidget(sSpravBtnPanel);

    sRecBtnPanel = named(new QFrame(sBannerPanel), "sRecBtnPanel");
    auto* ads = new QHBoxLayout(sRecBtnPanel);
    ads->setContentsMargins(0, 0, 0, 0);
    ads->setSpacing(0);
    ImPanel = named(new QLabel(sRecBtnPanel), "ImPanel");
    imPanel2 = named(new QLabel(sRecBtnPanel), "imPanel2");
    ads->addWidget(ImPanel);
    ads->addWidget(imPanel2);
    v->addWidget(sRecBtnPanel);
}

// Builds the map tools and connects those that act on the map directly. The remaining buttons are
// connected in connectHandlers, and the print button gets its menu in buildMenus.
void TForm1::buildMapToolbar() {
    ToolPanel = named(new QFrame(this), "ToolPanel");
    sSBdragmap = button(ToolPanel, "sSBdragmap", QStringLiteral("Рука"));
    sSBlinse = button(ToolPanel, "sSBlinse", QStringLiteral("Лупа"));
    sSBmeasure = button(ToolPanel, "sSBmeasure", QStringLiteral("Линейка"));
    int tag = 1;
    // The tags run 1, 2, 3 in the order of this list, the same numbers by which SelectTool knows
    // drag, magnifier and measure.
    for (QToolButton* b : {sSBdragmap, sSBlinse, sSBmeasure}) {
        b->setCheckable(true);
        // Auto-exclusive buttons with the same parent form one group, so checking one releases the
        // others. sB3d and sBMiniMap are checkable without this flag and switch independently.
        b->setAutoExclusive(true);
        b->setProperty("Tag", tag++);
    }
    // Sets only the look: setChecked sends no clicked signal, so no tool is selected on a map
    // here.
    sSBdragmap->setChecked(true);
    sSpeedButton29 = button(ToolPanel, "sSpeedButton29", QStringLiteral("Найти"),
                            QStringLiteral("Поиск объектов на карте"));
    sSpeedButton37 = button(ToolPanel, "sSpeedButton37", QStringLiteral("Печать"));
    sSpeedButton37->setPopupMode(QToolButton::InstantPopup);
    sbOptions = button(ToolPanel, "sbOptions", QStringLiteral("Настройки"), QStringLiteral("Настройки"));
    sbUpdate = button(ToolPanel, "sbUpdate", QStringLiteral("Обновления"),
                      QStringLiteral("Запустить центр обновлений"));
    sSpeedButton8 = button(ToolPanel, "sSpeedButton8", QStringLiteral("Помощь"));
    sB3d = button(ToolPanel, "sB3d", QStringLiteral("3D"), QStringLiteral("Псевдо3D"));
    sB3d->setCheckable(true);
    sBMiniMap = button(ToolPanel, "sBMiniMap", QStringLiteral("Общий вид"), QStringLiteral("Общий вид"));
    sbZoomIn = button(ToolPanel, "sbZoomIn", QStringLiteral("+"));
    sbZoomOut = button(ToolPanel, "sbZoomOut", QStringLiteral("−"));
    // The order of this list is the order on the screen. Buttons hidden below are counted in the
    // first run and left out when the panel is next resized or shown.
    flowInRows(ToolPanel, {sSBdragmap, sSBlinse, sSBmeasure, sSpeedButton29, sSpeedButton37, sbOptions,
                           sbUpdate, sSpeedButton8, sB3d, sBMiniMap, sbZoomIn, sbZoomOut});
    sbZoomIn->setVisible(false);
    sbZoomOut->setVisible(false);
    sSpeedButton32 = button(ToolPanel, "sSpeedButton32", QString(), QStringLiteral("Выделить область"));
    sSpeedButton32->setVisible(false);
    connect(sSpeedButton32, &QToolButton::clicked, this, [this] { sSpeedButton32Click(); });
    sBMiniMap->setCheckable(true);
    connect(sB3d, &QToolButton::clicked, this, [this] { sB3dClick(); });
    connect(sBMiniMap, &QToolButton::clicked, this, [this] { sBMiniMapClick(); });
    connect(sbZoomIn, &QToolButton::clicked, this, [this] { sbZoomInClick(); });
    connect(sbZoomOut, &QToolButton::clicked, this, [this] { sbZoomOutClick(); });
    connectMapTools();
}

// Builds the floating list of towns in the manner of buildToolPanel, with a fixed caption on the
// drag bar.
void TForm1::buildTownPanel(QWidget* host) {
    sTownPanel = named(new QFrame(host), "sTownPanel");
    sTownPanel->setFrameShape(QFrame::StyledPanel);
    sTownPanel->setAutoFillBackground(true);
    sTownPanel->setGeometry(310, 40, 355, 301);
    auto* v = new QVBoxLayout(sTownPanel);
    v->setContentsMargins(1, 1, 1, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(named(new DragBar(sTownPanel, sTownPanel, [] { return QStringLiteral("Города"); }), "sDragBar2"), 1);
    btn1 = button(sTownPanel, "btn1", QStringLiteral("×"));
    top->addWidget(btn1);
    v->addLayout(top);
    rvTown = named(new plat::RichView(sTownPanel), "rvTown");
    // The view gets a plain pointer; the form keeps the style in townChooserStyle_.
    rvTown->Style = townChooserStyle_.get();
    v->addWidget(rvTown, 1);
    sTownPanel->setVisible(false);
    connect(btn1, &QToolButton::clicked, this, [this] { btn1Click(); });
    rvTown->OnJump = [this](plat::RichView* sender, int id) { rvTownJump(sender, id); };
}

// Makes the print and additions menus and hangs them on buttons that buildMapToolbar and
// buildBannerPanel must have made before.
void TForm1::buildMenus() {
    DDPrint = named(new QMenu(this), "DDPrint");
    // A QMenu does not show its actions' tool tips by default; without this the hint on N3 would
    // not appear.
    DDPrint->setToolTipsVisible(true);
    N2 = item(DDPrint, "N2", QStringLiteral("Печать фрагмента &карты"));
    N3 = item(DDPrint, "N3", QStringLiteral("Печать &справочника"));
    N3->setToolTip(QStringLiteral("Печатаются только развернутые карточки справочника"));
    N14 = item(DDPrint, "N14", QStringLiteral("Печать карты и справочника"));
    sSpeedButton37->setMenu(DDPrint);

    DDaddition = named(new QMenu(this), "DDaddition");
    N12 = item(DDaddition, "N12", QStringLiteral("Афиша города"));
    N13 = item(DDaddition, "N13", QStringLiteral("Расписание транспорта"));
    nDiscont = item(DDaddition, "nDiscont", QString());
    nTV = item(DDaddition, "nTV", QStringLiteral("Телепрограмма"));
    sbMenu->setMenu(DDaddition);

    // Discount, transport schedule, events.
    sAlphaImageList6 = {menuPicture(0), menuPicture(1), menuPicture(2)};
    sAlphaImageList4 = sAlphaImageList6;
    sbMenu->setIcon(sAlphaImageList4.value(0));
}

// Connects the controls that the builders have made, so it must run after all of them. The form is
// the context of each connection, which Qt therefore drops when the form is destroyed.
void TForm1::connectHandlers() {
    connect(spcTowns, &QTabWidget::tabCloseRequested, this, [this](int index) { spcTownsCloseBtnClick(index); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N3, &QAction::triggered, this, [this] { N3Click(); });
    connect(N14, &QAction::triggered, this, [this] { N14Click(); });
    connect(N12, &QAction::triggered, this, [this] { Events.N12Click(); });
    connect(N13, &QAction::triggered, this, reporting([this] { N13Click(); }));
    connect(nTV, &QAction::triggered, this, [this] { Events.nTVClick(); });
    connect(sSpeedButton8, &QToolButton::clicked, this, reporting([this] { sSpeedButton8Click(); }));
    connect(sbOptions, &QToolButton::clicked, this, [this] { sbOptionsClick(); });
    connect(sSpeedButton29, &QToolButton::clicked, this, [this] { sSpeedButton29Click(); });
    connect(sbUpdate, &QToolButton::clicked, this, [this] { sbUpdateClick(); });
    connect(sSpeedButton28, &QToolButton::clicked, this, [this] { sSpeedButton28Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(sBHistoryBack, &QToolButton::clicked, this, [this] { sBHistoryBackClick(); });
    connect(sBHistoryNext, &QToolButton::clicked, this, [this] { sBHistoryNextClick(); });
    connect(sSpeedButton6, &QToolButton::clicked, this, [this] { sSpeedButton6Click(); });
    connect(sSpeedButton5, &QToolButton::clicked, this, [this] { sSpeedButton5Click(); });
    connect(MenuTimer, &QTimer::timeout, this, [this] { MenuTimerTimer(); });
    if (nDiscont != nullptr) connect(nDiscont, &QAction::triggered, this, [this] { nDiscontClick(); });
}

void TForm1::FormCreate() {
    // The rich-text views take PNG pictures and the window manager draws the
    // frame, so the first two creation steps have nothing to do here.
    makeFeatures();

    // This edition calls the map a plan, so the captions and hints that mention it are replaced.
    // It is done after the controls exist and been given their usual texts.
    if (EditionTitle == QStringLiteral("Лимбра")) {
        N2->setText(QStringLiteral("Печать фрагмента &план-схемы"));
        N14->setText(QStringLiteral("Печать план-схемы &и справочника"));
        // The tab is looked up through its page because its position depends on the rows. If the
        // page is not among the tabs, indexOf gives -1 and setTabText does nothing.
        sPageControl1->setTabText(sPageControl1->indexOf(Bookmarks), QStringLiteral("Закладки на план-схеме"));
        sSpeedButton29->setToolTip(QStringLiteral("Поиск объектов на план-схеме"));
        BookmarkBtn->setToolTip(QStringLiteral(
            "<b>Закладки на план-схеме</b><br/>Если вам необходимо часто обращаться<br/> к определенному месту "
            "план-схемы, <br/>Вы можете создать \"Закладку\"<br/>для быстрого возврата к нему."));
    }

    BuildTownMenu();
    // setParent hides a widget, so show() is needed afterwards. The button lies on the tab widget
    // outside any layout, which is why it is placed by coordinates.
    AddTab->setParent(spcTowns);
    AddTab->move(10, 1);
    AddTab->show();
}

// FormClose runs while the window and its controls are still whole. The event is then accepted in
// all cases, so closing cannot be refused here.
void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    // The base class goes first, so that FormResize runs after Qt's own handling of the new size.
    QMainWindow::resizeEvent(event);
    FormResize();
}
