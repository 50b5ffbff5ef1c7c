// The events window: its controls, its opening and the handlers of the
// calendar, the range buttons, the type tabs and the history buttons.
#include "features/events/events_window.h"

#include "platform/dialogs.h"
#include "towndata/model.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using plat::TDateTime;

namespace {

constexpr plat::TColor kDocColor = 13759487;
// A day number used as the end of an unbounded range; FormShow pairs it with a start of 0.
constexpr TDateTime kEverything = 99999.0;

// Sunday 1 .. Saturday 7.
int DayOfWeek(TDateTime t) {
    // Qt counts Monday 1 to Sunday 7, so the remainder moves Sunday to the front: Sunday gives 7 %
    // 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7. The floor drops the time of day first.
    return plat::ToQDateTime(std::floor(t)).date().dayOfWeek() % 7 + 1;
}

} // namespace

TfAfisha::TfAfisha(QWidget* parent)
    : QDialog(parent), CurrentAfisha(std::make_unique<TAfisha>()),
      AfishaHistory(std::make_unique<TAfishaHist>()) {
    setObjectName(QStringLiteral("fAfisha"));
    setWindowTitle(QString::fromUtf8("Афиша города"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(792, 531);
    // The styles are filled before the controls are built, because buildDocument hands the
    // document view a pointer to them.
    InitRVStAfisha(RVStAfisha);
    buildControls();
}

TfAfisha::~TfAfisha() {
    closeConnection();
}

void TfAfisha::buildControls() {
    auto* left = new QVBoxLayout;
    buildCalendar(left);
    buildRangeButtons(left);
    left->addStretch(1);
    sBitBtn4 = new QPushButton(QString::fromUtf8("Проверить обновление Афиши"), this);
    sBitBtn4->setObjectName(QStringLiteral("sBitBtn4"));
    sBitBtn4->setToolTip(
        QString::fromUtf8("<b>Обновление</b><br>Проверить наличие более новой версии афиши на сервере"));
    left->addWidget(sBitBtn4);
    sBitBtn1 = new QPushButton(QString::fromUtf8("&Закрыть"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    left->addWidget(sBitBtn1);

    auto* right = new QVBoxLayout;
    right->addLayout(buildCaptionRow());
    right->setSpacing(0);
    right->addSpacing(4);
    buildDocument(right);

    auto* all = new QHBoxLayout(this);
    all->setContentsMargins(8, 8, 8, 8);
    all->addLayout(left);
    all->addLayout(right, 1);
    // Comes last: each connection needs its control to exist, and nothing set up above can run a
    // handler yet.
    connectControls();
}

void TfAfisha::buildCalendar(QVBoxLayout* column) {
    sMonthCalendar1 = new QCalendarWidget(this);
    sMonthCalendar1->setObjectName(QStringLiteral("sMonthCalendar1"));
    sMonthCalendar1->setToolTip(QString::fromUtf8("Выберите день для просмотра мероприятий"));
    sMonthCalendar1->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    sMonthCalendar1->setFirstDayOfWeek(Qt::Monday);
    sMonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QTextCharFormat weekend;
    weekend.setForeground(Qt::red);
    sMonthCalendar1->setWeekdayTextFormat(Qt::Saturday, weekend);
    sMonthCalendar1->setWeekdayTextFormat(Qt::Sunday, weekend);
    sMonthCalendar1->setFixedSize(230, 170);
    column->addWidget(sMonthCalendar1);
    sTodayButton = new QPushButton(QString::fromUtf8("Сегодня"), this);
    sTodayButton->setObjectName(QStringLiteral("sTodayButton"));
    column->addWidget(sTodayButton);
}

// "Показать события:" and the six range buttons, "Все" at the top and pressed.
void TfAfisha::buildRangeButtons(QVBoxLayout* column) {
    lbl2 = new QLabel(QString::fromUtf8("Показать события:"), this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    column->addSpacing(6);
    column->addWidget(lbl2);
    sSpeedGroup = new QButtonGroup(this);
    sSpeedGroup->setExclusive(true);
    // The caption of "На Cегодня" has always had a Latin "C".
    const QString captions[6] = {QString::fromUtf8("На ") + QLatin1Char('C') + QString::fromUtf8("егодня"),
                                 QString::fromUtf8("На Завтра"),
                                 QString::fromUtf8("На Выходные"),
                                 QString::fromUtf8("На Неделю"),
                                 QString::fromUtf8("На Месяц"),
                                 QString::fromUtf8("Все")};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("sSpeedButton%1").arg(i + 1));
        b->setText(captions[i]);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        sSpeedGroup->addButton(b, i + 1);
        sSpeedButtons[static_cast<size_t>(i)] = b;
    }
    // Added from the last to the first, which puts sSpeedButtons[5] at the top while array
    // positions and ids keep the order of the handlers.
    for (int i = 5; i >= 0; --i)
        column->addWidget(sSpeedButtons[static_cast<size_t>(i)]);
    sSpeedButtons[5]->setChecked(true);
}

// "Афиша на:" with the shown days, and the history buttons.
QHBoxLayout* TfAfisha::buildCaptionRow() {
    auto* caption = new QHBoxLayout;
    lbl1 = new QLabel(QString::fromUtf8("Афиша на:"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    QFont bold = lblDate->font();
    bold.setBold(true);
    lblDate->setFont(bold);
    caption->addWidget(lbl1);
    caption->addWidget(lblDate);
    caption->addStretch(1);
    sBitBtn3 = new QPushButton(QString::fromUtf8("Назад"), this);
    sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
    sBitBtn3->setToolTip(QString::fromUtf8("<b>Назад</b><br>История навигации по афише"));
    sBitBtn2 = new QPushButton(QString::fromUtf8("Вперед"), this);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    sBitBtn2->setToolTip(QString::fromUtf8("<b>Вперед</b><br>История навигации по афише"));
    caption->addWidget(sBitBtn3);
    caption->addWidget(sBitBtn2);
    return caption;
}

// The type tabs over the document.
void TfAfisha::buildDocument(QVBoxLayout* column) {
    // Qt's tabs cannot wrap onto several rows: they scroll instead.
    sTabControl1 = new QTabBar(this);
    sTabControl1->setObjectName(QStringLiteral("sTabControl1"));
    sTabControl1->setUsesScrollButtons(true);
    sTabControl1->setExpanding(false);
    sTabControl1->setDrawBase(false);
    sTabControl1->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 65px; }"));
    rvAfisha = new plat::RichView(this);
    rvAfisha->setObjectName(QStringLiteral("rvAfisha"));
    rvAfisha->Style = &RVStAfisha;
    rvAfisha->SetColor(kDocColor);
    rvAfisha->OnJump = [this](plat::RichView* sender, int id) { rvAfishaJump(sender, id); };
    column->addWidget(sTabControl1);
    column->addWidget(rvAfisha, 1);
}

void TfAfisha::connectControls() {
    // The clicked signal comes from the user alone, so SetCalendarDate can move the selection from
    // a handler without loading a day.
    connect(sMonthCalendar1, &QCalendarWidget::clicked, this, [this] { sMonthCalendar1Click(); });
    connect(sTodayButton, &QPushButton::clicked, this, [this] {
        // Selecting a date in code emits no click, so the handler is called by hand after the date
        // is set; it reads the day back from the calendar.
        SetCalendarDate(plat::Date());
        sMonthCalendar1Click();
    });
    // Entry i serves sSpeedButtons[i], so the order here must match the captions in
    // buildRangeButtons.
    void (TfAfisha::*const ranges[6])() = {&TfAfisha::sSpeedButton1Click, &TfAfisha::sSpeedButton2Click,
                                           &TfAfisha::sSpeedButton3Click, &TfAfisha::sSpeedButton4Click,
                                           &TfAfisha::sSpeedButton5Click, &TfAfisha::sSpeedButton6Click};
    for (size_t i = 0; i < sSpeedButtons.size(); ++i)
        connect(sSpeedButtons[i], &QToolButton::clicked, this, ranges[i]);
    connect(sTabControl1, &QTabBar::currentChanged, this, [this] { sTabControl1Change(); });
    connect(sBitBtn3, &QPushButton::clicked, this, &TfAfisha::sBitBtn3Click);
    connect(sBitBtn2, &QPushButton::clicked, this, &TfAfisha::sBitBtn2Click);
    connect(sBitBtn4, &QPushButton::clicked, this, &TfAfisha::sBitBtn4Click);
    connect(sBitBtn1, &QPushButton::clicked, this, [this] { done(1); });
}

void TfAfisha::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, as when a minimized window is restored;
    // reloading then would throw away the view the user had.
    if (event->spontaneous()) return;
    if (QWidget* main = parentWidget() != nullptr ? parentWidget() : QApplication::activeWindow();
        main != nullptr && main != this)
        move(main->frameGeometry().center() - rect().center());
    showing_ = true;
    FormShow();
    showing_ = false;
}

TDateTime TfAfisha::CalendarDate() const {
    return plat::FromQDateTime(QDateTime(sMonthCalendar1->selectedDate(), QTime(0, 0)));
}

void TfAfisha::SetCalendarDate(TDateTime date) {
    sMonthCalendar1->setSelectedDate(plat::ToQDateTime(std::floor(date)).date());
}

QString TfAfisha::RangeCaption(TDateTime start, TDateTime end) {
    const QString format = QStringLiteral("d.m.yyyy");
    // Compares whole days, so two times within one day still give a single date.
    if (std::floor(start) == std::floor(end)) return plat::FormatDateTime(format, start);
    return plat::FormatDateTime(format, start) + QStringLiteral(" - ") + plat::FormatDateTime(format, end);
}

void TfAfisha::rebuildTabs() {
    // Removing and adding tabs changes the current index; unblocked, such a change would run
    // sTabControl1Change, which resets the Shown flags the loop below reads and draws the document
    // again.
    const QSignalBlocker block(sTabControl1);
    while (sTabControl1->count() > 0)
        sTabControl1->removeTab(0);
    // The tab carries the type's id, as its position shifts when types that are not shown are
    // skipped: ids 1, 2, 3 with 2 hidden give tabs 0 and 1 for ids 1 and 3.
    for (const TTypeMeasure& t : CurrentAfisha->Types)
        if (t.Shown) sTabControl1->setTabData(sTabControl1->addTab(t.Name), t.Id);
    sTabControl1->setCurrentIndex(0);
}

// Runs at each showing, from showEvent: resets the range to everything, the calendar to today and
// the range buttons to the last one, then reads the file and records the first view in the
// history.
void TfAfisha::FormShow() {
    damagedReported_ = false;
    TAfisha& a = *CurrentAfisha;
    a.RangeStart = 0;
    a.RangeEnd = kEverything;
    const TDateTime today = plat::Date();
    SetCalendarDate(today);
    lblDate->setText(RangeCaption(today, today + 31));
    // setChecked emits toggled and not clicked, so the button looks pressed without running
    // sSpeedButton6Click and its narrower range.
    sSpeedButtons[5]->setChecked(true);
    // The file may have been replaced since the last use: read the version afresh.
    closeConnection();
    const int version = GetCurrVersion();
    TTown* t = town();
    // A failed read gives -1, which must not overwrite the version stored for the town.
    if (version != -1 && t != nullptr && t->Options) t->Options->VerAfs = version;
    // Without the database the message was shown; the update check may bring it.
    if (!Connected()) {
        // Put off until control is back in the event loop, so that showEvent has finished before
        // the window may be rejected.
        QTimer::singleShot(0, this, [this] { missingDatabaseUpdateCheck(); });
        return;
    }
    LoadFilms(a.RangeStart, a.RangeEnd);
    LoadTypesMeasure();
    CreateDoc(0);
    RecordView();
    // The network check waits for its answer: the window shows the events first.
    QTimer::singleShot(0, this, [this] { openingUpdateCheck(); });
}

void TfAfisha::openingUpdateCheck() {
    // The user may have closed the window before the timer fired.
    if (!isVisible()) return;
    // Unless an update was taken, the view drawn by FormShow stands. That view is already in the
    // history, so the redraw below adds no second entry.
    if (offerUpdate(ModuleUpdateOffer::Module::Events) != UpdateOffer::Taken) return;
    // The data was loaded before the check: show what the update brought.
    LoadFilms(CurrentAfisha->RangeStart, CurrentAfisha->RangeEnd);
    LoadTypesMeasure();
    CreateDoc(0);
}

void TfAfisha::missingDatabaseUpdateCheck() {
    if (!isVisible()) return;
    if (offerUpdate(ModuleUpdateOffer::Module::Events) == UpdateOffer::Taken) {
        // Opening the file can fail during the load, which closes the window, so the object may be
        // gone when LoadFilms returns; the guard is read before any member is.
        const QPointer<TfAfisha> self(this);
        LoadFilms(CurrentAfisha->RangeStart, CurrentAfisha->RangeEnd);
        if (!self) return;
        if (Connected()) {
            LoadTypesMeasure();
            CreateDoc(0);
            // FormShow returned before recording anything, so the first history entry is made
            // here.
            RecordView();
            return;
        }
    }
    // Reached when no update was taken or the file still did not open. A failed load may have
    // closed the window already, hence the test.
    if (isVisible()) reject();
}

// Shared end of the six range buttons. The calendar, the caption and the events must be set before
// it, since RecordView reads the first two from the controls.
void TfAfisha::rangeButtonDone() {
    CreateDoc(0);
    RecordView();
}

void TfAfisha::sSpeedButton1Click() {
    const TDateTime today = plat::Date();
    SetCalendarDate(today);
    LoadFilms(today, today);
    CurrentAfisha->RangeStart = today;
    CurrentAfisha->RangeEnd = today;
    lblDate->setText(RangeCaption(today, today));
    rangeButtonDone();
}

void TfAfisha::sSpeedButton2Click() {
    SetCalendarDate(plat::Date() + 1);
    const TDateTime day = CalendarDate();
    CurrentAfisha->RangeStart = day;
    CurrentAfisha->RangeEnd = day;
    LoadFilms(day, day);
    lblDate->setText(RangeCaption(day, day));
    rangeButtonDone();
}

void TfAfisha::sSpeedButton3Click() {
    const TDateTime today = plat::Date();
    // Adds the days left until Saturday, which is 7: on a Wednesday, 4, it adds 3; on a Saturday
    // it adds 0; on a Sunday, 1, it adds 6 and lands on the coming weekend.
    const TDateTime saturday = today + 7 - DayOfWeek(today);
    SetCalendarDate(saturday);
    CurrentAfisha->RangeStart = saturday;
    CurrentAfisha->RangeEnd = saturday + 1;
    LoadFilms(saturday, saturday + 1);
    lblDate->setText(RangeCaption(saturday, saturday + 1));
    rangeButtonDone();
}

void TfAfisha::sSpeedButton4Click() {
    const TDateTime today = plat::Date();
    SetCalendarDate(today);
    CurrentAfisha->RangeStart = today;
    CurrentAfisha->RangeEnd = today + 6;
    LoadFilms(today, today + 7);
    lblDate->setText(RangeCaption(today, today + 6));
    rangeButtonDone();
}

void TfAfisha::sSpeedButton5Click() {
    const TDateTime today = plat::Date();
    SetCalendarDate(today);
    CurrentAfisha->RangeStart = CalendarDate();
    CurrentAfisha->RangeEnd = today + 31;
    LoadFilms(today, today + 31);
    lblDate->setText(RangeCaption(today, today + 31));
    rangeButtonDone();
}

void TfAfisha::sSpeedButton6Click() {
    const TDateTime today = plat::Date();
    SetCalendarDate(today);
    CurrentAfisha->RangeStart = 0;
    CurrentAfisha->RangeEnd = today + 31;
    LoadFilms(0, today + 31);
    lblDate->setText(RangeCaption(today, today + 31));
    rangeButtonDone();
}

void TfAfisha::sMonthCalendar1Click() {
    if (!CurrentAfisha) return;
    const TDateTime day = CalendarDate();
    lblDate->setText(RangeCaption(day, day));
    LoadFilms(day, day);
    CreateDoc(0);
    RecordView();
}

void TfAfisha::sMonthCalendar1DblClick() {
    if (!CurrentAfisha) return;
    const TDateTime day = CalendarDate();
    CurrentAfisha->RangeStart = day;
    CurrentAfisha->RangeEnd = day;
    sMonthCalendar1Click();
}

void TfAfisha::sTabControl1Change() {
    const int index = sTabControl1->currentIndex();
    // A tab bar without tabs has the index -1, and there is no type to filter by.
    if (index < 0) return;
    const int id = sTabControl1->tabData(index).toInt();
    // The id -1 shows every type; another id leaves only its own type shown. With ids 1, 2 and 3,
    // choosing 2 sets the flags to false, true, false. LoadFilms is not called: the filter works
    // on the events already loaded.
    for (TTypeMeasure& t : CurrentAfisha->Types)
        t.Shown = id == -1 || t.Id == id;
    rvAfisha->ScrollToTop();
    CreateDoc(0);
}

void TfAfisha::sBitBtn3Click() {
    showRestored(AfishaHistory->Back(*CurrentAfisha));
}

void TfAfisha::sBitBtn2Click() {
    showRestored(AfishaHistory->Forward(*CurrentAfisha));
}

void TfAfisha::RecordView() {
    AfishaHistory->Push(*CurrentAfisha, lblDate->text(), CalendarDate());
}

// Back and Forward have already put the stored view into CurrentAfisha, so only the controls and
// the document remain to be set. DocMode brings back the kind of page that was open, not just the
// list. Nothing is recorded here: stepping through the history must not add to it.
void TfAfisha::showRestored(const std::optional<TAfishaShown>& shown) {
    if (!shown) return;
    SetCalendarDate(shown->CalendarDay);
    lblDate->setText(shown->Caption);
    CreateDoc(CurrentAfisha->DocMode);
}

void TfAfisha::sBitBtn4Click() {
    // Here the user asked for the check, so having no update is answered with a message;
    // openingUpdateCheck passes over the same result in silence.
    switch (offerUpdate(ModuleUpdateOffer::Module::Events)) {
    case UpdateOffer::Taken: {
        const TDateTime today = plat::Date();
        LoadFilms(today, today + 31);
        CreateDoc(0);
        RecordView();
        break;
    }
    case UpdateOffer::None:
        plat::ShowMessage(QString::fromUtf8("Вы имеете последнюю версию Афиши. ") + QStringLiteral("\n\r") +
                          QString::fromUtf8("Обновление не требуется. "));
        break;
    case UpdateOffer::Failed: // the failure was shown
    case UpdateOffer::Declined:
        break;
    }
}
