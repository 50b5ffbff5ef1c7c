/*
 * Shows the pages laid out by the print window's engine one at a time and lets the user turn,
 * zoom, rebuild and print them. The document and the page count live in TfPrint; this dialog keeps
 * just the current page number and the zoom. Navigation ends in GoToPage, which clamps the number
 * and has RefreshPreview render the page into TPrintPreviewPage. The part boxes go through
 * rebuild, which makes TfPrint prepare the document again. PrepareFor is meant to run after the
 * pages are formatted and before the dialog is shown.
 */
#include "features/printing/print_preview_window.h"

#include "features/printing/print_document.h"
#include "features/printing/print_window.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Counted in sizeHint and again in paintEvent; the two must agree or the page sits off centre.
constexpr int kShadow = 6;
// The combo box is filled in this order and scbMashtabChange indexes this array by the box's
// position. Index 1, chosen in the constructor, is the 100 that zoom_ starts with.
constexpr int kZooms[] = {150, 100, 75, 50, 25};

} // namespace

TPrintPreviewPage::TPrintPreviewPage(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::gray);
    setPalette(p);
}

// The scroll area shows its widget at the widget's own size, so the size must be fixed anew
// whenever the page image changes. Otherwise the scroll bars would follow the old zoom.
void TPrintPreviewPage::SetPage(const QImage& page) {
    page_ = page;
    setFixedSize(sizeHint());
    update();
}

QSize TPrintPreviewPage::sizeHint() const {
    // A 20 pixel margin on each side plus the shadow: a page of 800 x 1100 asks for 846 x 1146.
    return page_.size() + QSize(2 * 20 + kShadow, 2 * 20 + kShadow);
}

void TPrintPreviewPage::paintEvent(QPaintEvent*) {
    if (page_.isNull()) return;
    QPainter painter(this);
    // The shadow's width is left out of the centring. At a width of 846 an 800 pixel page starts
    // at (846 - 800 - 6) / 2 = 20.
    const QPoint origin((width() - page_.width() - kShadow) / 2, 20);
    painter.fillRect(QRect(origin + QPoint(kShadow, kShadow), page_.size()), Qt::darkGray);
    painter.drawImage(origin, page_);
    painter.setPen(Qt::black);
    // A one pixel pen draws the right and bottom edges just outside the rectangle, so it is shrunk
    // by one to keep the frame on the page.
    painter.drawRect(QRect(origin, page_.size()).adjusted(0, 0, -1, -1));
}

// Creates the controls, then connects them, so the initial combo selection triggers no redraw. The
// reference to print is stored for later use.
TfPrintSpravPreview::TfPrintSpravPreview(TfPrint& print, QWidget* parent) : QDialog(parent), print_(print) {
    setObjectName(QStringLiteral("fPrintSpravPreview"));
    setWindowTitle(QStringLiteral("Предварительный просмотр печати справочника"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [&](QPushButton*& b, const char* name, const QString& text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a QDialog are auto-default, so without this the Enter key could press one of
        // them.
        b->setAutoDefault(false);
        bar->addWidget(b);
    };
    button(sBitBtn4, "sBitBtn4", QStringLiteral("|<"));
    button(sBitBtn2, "sBitBtn2", QStringLiteral("<"));
    sePageInfo = new QLineEdit(this);
    sePageInfo->setObjectName(QStringLiteral("sePageInfo"));
    sePageInfo->setReadOnly(true);
    sePageInfo->setMinimumWidth(170);
    bar->addWidget(sePageInfo);
    button(sBitBtn1, "sBitBtn1", QStringLiteral(">"));
    button(sBitBtn3, "sBitBtn3", QStringLiteral(">|"));
    scbMashtab = new QComboBox(this);
    scbMashtab->setObjectName(QStringLiteral("scbMashtab"));
    for (int z : kZooms)
        scbMashtab->addItem(QString::number(z) + u'%');
    scbMashtab->setCurrentIndex(1);
    bar->addWidget(scbMashtab);
    // The page buttons as narrow as their arrows, so the bar fits the smallest screen.
    for (QPushButton* b : {sBitBtn4, sBitBtn2, sBitBtn1, sBitBtn3})
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    bar->addStretch(1);
    button(sbPrint, "sbPrint", QStringLiteral("Печать"));
    button(sbCancel, "sbCancel", QStringLiteral("Отмена"));
    layout->addLayout(bar);
    // What is printed, on a line of its own under the buttons.
    auto* parts = new QHBoxLayout;
    const auto box = [&](QCheckBox*& b, const char* name, const QString& text) {
        b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        parts->addWidget(b);
    };
    box(scbPrintMap, "scbPrintMap", QStringLiteral("Карта"));
    box(sCheckBox2, "sCheckBox2", QStringLiteral("Справочник"));
    box(scbAllList, "scbAllList", QStringLiteral("На весь лист"));
    scbAllList->setEnabled(false);
    parts->addStretch(1);
    layout->addLayout(parts);

    RVPrintPreview1 = new QScrollArea(this);
    RVPrintPreview1->setObjectName(QStringLiteral("RVPrintPreview1"));
    RVPrintPreview1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    RVPrintPreview1->setBackgroundRole(QPalette::Dark);
    // Made without a parent, because setWidget hands the ownership to the scroll area.
    PreviewPage = new TPrintPreviewPage;
    RVPrintPreview1->setWidget(PreviewPage);
    // Wheel events arrive at the viewport rather than at the scroll area, so the filter has to sit
    // there.
    RVPrintPreview1->viewport()->installEventFilter(this);
    layout->addWidget(RVPrintPreview1, 1);

    connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
    connect(sBitBtn3, &QPushButton::clicked, this, [this] { sBitBtn3Click(); });
    connect(sBitBtn4, &QPushButton::clicked, this, [this] { sBitBtn4Click(); });
    connect(scbMashtab, &QComboBox::currentIndexChanged, this, [this] { scbMashtabChange(); });
    // clicked answers the user alone; setChecked in PrepareFor does not emit it.
    for (QCheckBox* b : {scbPrintMap, sCheckBox2, scbAllList})
        connect(b, &QCheckBox::clicked, this, [this] { scbPrintMapClick(); });
    connect(sbPrint, &QPushButton::clicked, this, [this] { sbPrintClick(); });
    connect(sbCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

void TfPrintSpravPreview::FormCreate() {
    resize(1000, 700);
}

void TfPrintSpravPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowState(windowState() | Qt::WindowMaximized);
}

int TfPrintSpravPreview::PageCount() const {
    return print_.RVPrint1.PagesCount();
}

// Brings the controls in line with the request without rebuilding anything. BoxesArmed is down
// while the boxes are set, so scbPrintMapClick would not start a rebuild.
void TfPrintSpravPreview::PrepareFor(PrintKind Kind) {
    BoxesArmed = false;
    scbAllList->setChecked(false);
    scbPrintMap->setChecked(printsMap(Kind));
    sCheckBox2->setChecked(printsDirectory(Kind));
    scbAllList->setEnabled(printsMap(Kind));
    BoxesArmed = true;
    const QString zoom = QString::number(zoom_) + u'%';
    const int index = scbMashtab->findText(zoom);
    if (index >= 0) {
        // The signal would redraw the page at once; GoToPage below does that anyway.
        const QSignalBlocker block(scbMashtab);
        scbMashtab->setCurrentIndex(index);
    }
    GoToPage(1);
}

// The upper bound is at least 1, since std::clamp needs its bounds in order even when there are no
// pages. Callers may therefore pass numbers out of range: 7 of 3 pages becomes 3, and "next" on
// the last page stays there.
void TfPrintSpravPreview::GoToPage(int page) {
    page_ = std::clamp(page, 1, std::max(PageCount(), 1));
    RefreshPreview();
}

// The engine takes the zoom as a factor, so 75 percent is passed as 0.75. With no pages an empty
// image clears the view.
void TfPrintSpravPreview::RefreshPreview() {
    if (PageCount() > 0)
        PreviewPage->SetPage(print_.RVPrint1.RenderPageImage(page_, zoom_ / 100.0));
    else
        PreviewPage->SetPage(QImage());
    sePageInfo->setText(QStringLiteral("Страница ") + QString::number(page_) + QStringLiteral(" из ") +
                        QString::number(PageCount()));
    // After long work the whole window is stale (a closed question box over it): all of it is painted again.
    update();
    RVPrintPreview1->viewport()->update();
}

void TfPrintSpravPreview::RVPrintPreview1MouseWheelDown() {
    sBitBtn1Click();
}

void TfPrintSpravPreview::RVPrintPreview1MouseWheelUp() {
    sBitBtn2Click();
}

void TfPrintSpravPreview::sBitBtn1Click() {
    GoToPage(page_ + 1);
}

void TfPrintSpravPreview::sBitBtn2Click() {
    GoToPage(page_ - 1);
}

void TfPrintSpravPreview::sBitBtn3Click() {
    GoToPage(PageCount());
}

void TfPrintSpravPreview::sBitBtn4Click() {
    GoToPage(1);
}

void TfPrintSpravPreview::scbMashtabChange() {
    const int i = scbMashtab->currentIndex();
    // A combo box without a selection reports -1, which must not reach the array.
    if (i < 0 || i >= static_cast<int>(std::size(kZooms))) return;
    zoom_ = kZooms[i];
    RefreshPreview();
}

void TfPrintSpravPreview::scbPrintMapClick() {
    // Runs even while unarmed, so the whole-sheet box is usable just when the map is to be
    // printed.
    scbAllList->setEnabled(scbPrintMap->isChecked());
    if (!BoxesArmed) return;
    // The whole-sheet box can stay ticked while disabled, so the map box is tested as well.
    // WholeSheet must be set before rebuild, because preparing the document reads it.
    print_.WholeSheet = scbAllList->isChecked() && scbPrintMap->isChecked();
    rebuild(PrintKindOf(scbPrintMap->isChecked(), sCheckBox2->isChecked()));
}

void TfPrintSpravPreview::srgPrintSetClick(int ItemIndex) {
    static constexpr PrintKind kKinds[] = {PrintKind::MapFragment, PrintKind::Directory,
                                           PrintKind::MapAndDirectory};
    if (ItemIndex < 0 || ItemIndex > 2) return;
    rebuild(kKinds[ItemIndex]);
}

// Prepares the document for the new parts and shows it again. If the directory is wanted but no
// card is expanded, the user is asked first. On "no" the previous document stays and is merely
// paginated again. On "yes" the cards are expanded before the preparation counts them.
void TfPrintSpravPreview::rebuild(PrintKind kind) {
    bool build = true;
    if (printsDirectory(kind) && print_.CountOpenCards() == 0) {
        build = TfPrint::AskExpandAll();
        if (build) print_.ExpandAll();
    }
    if (!build) {
        print_.FormatPages();
    } else if (print_.PrepareWithProgress(kind) < 0) {
        // Stopped: the half-built document is not worth a print.
        reject();
        return;
    }
    // Keeps the reader's place as far as possible: page 5 becomes page 2 if the new document has
    // two pages.
    GoToPage(page_);
}

// Asks for the printer settings, lays the pages out for them and prints under a progress window.
// The dialog closes with accept unless the job was stopped.
void TfPrintSpravPreview::sbPrintClick() {
    QPrinter& printer = print_.Printer();
    if (!plat::PrintDialog(printer, 1, std::max(PageCount(), 1), this)) return;
    // In Qt a range of 0 to 0 stands for the whole document.
    if (printer.printRange() == QPrinter::AllPages) printer.setFromTo(0, 0);
    printer.setDocName(QApplication::applicationDisplayName());
    plat::ProgressTask task(TfPrint::ProgressCaption(), this);
    task.Step(QStringLiteral("Разметка страниц..."), 0, 0);
    // The dialog may have changed the paper: the engine clamps the range to the new count.
    print_.FormatPages();
    // done counts finished pages from 0, so the text adds one: the first of ten reads 1 of 10. The
    // value returned by Step goes back to the engine.
    print_.RVPrint1.OnProgress = [&task](int done, int total) {
        return task.Step(QStringLiteral("Печать страницы %1 из %2").arg(done + 1).arg(total), done, total);
    };
    print_.RVPrint1.Print(printer);
    // The callback holds a reference to the local task and must be gone before this function ends.
    print_.RVPrint1.OnProgress = nullptr;
    print_.FormatPages();
    // Stopped, the preview stays for another try.
    if (task.Stopped()) {
        GoToPage(page_);
        return;
    }
    accept();
}

bool TfPrintSpravPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RVPrintPreview1->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() < 0)
            RVPrintPreview1MouseWheelDown();
        else if (wheel->angleDelta().y() > 0)
            RVPrintPreview1MouseWheelUp();
        // Consuming the event keeps the scroll area from scrolling as well. A purely horizontal
        // turn is consumed too, without changing the page.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
