/*
 * Prepares the directory and map for printing and opens the preview on the result. printSprav is
 * the entry: PrepareWithProgress builds the document in rvPrint through prePrintSprav and lays it
 * out with FormatPages, then the preview window is set up and run. The preview calls back into the
 * same methods when its boxes or the paper change. The printer, the document, the header and
 * WholeSheet are shared between the two windows.
 */
#include "features/printing/print_window.h"

#include "features/core/guide_shell.h"
#include "features/printing/print_document.h"
#include "features/printing/print_preview_window.h"
#include "features/cards/card_markup.h"
#include "map/cartorix.h"
#include "platform/dialogs.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/world.h"

#include <QPainter>

TfPrint::TfPrint(GuideShell& shell, QWidget* parent) : QDialog(parent), shell_(shell) {
    setObjectName(QStringLiteral("fPrint"));
    setWindowTitle(QStringLiteral("Предварительный просмотр печати"));
    InitPrintHeaderStyle(RVStyle1);
    RVPrint1.OnPagePrepaint = [this](plat::RVPrint* sender, int page, QPainter& canvas, bool preview, QRectF area) {
        RVPrint1PagePrepaint(sender, page, canvas, preview, area);
    };
    // A replaceable hook; printSprav skips the preview when it is empty.
    ExecPreview = [](TfPrintSpravPreview& preview) { preview.exec(); };
    preview_ = std::make_unique<TfPrintSpravPreview>(*this);
}

// Defined here, where TfPrintSpravPreview is a complete type, so that its owning pointer can
// delete it.
TfPrint::~TfPrint() = default;

void TfPrint::ExpandAll() {
    shell_.expandAllCards();
}

// Created on first use and then kept, so settings chosen in the print dialog carry over to later
// layouts. It starts as A4 portrait.
QPrinter& TfPrint::Printer() {
    if (printer_ == nullptr) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setPageSize(QPageSize(QPageSize::A4));
        printer_->setPageOrientation(QPageLayout::Portrait);
    }
    return *printer_;
}

// Gives a town only if both its Base and its Options exist, so callers need one null test before
// using either.
TTown* TfPrint::town() const {
    TTown* t = World != nullptr ? World->currentTown() : nullptr;
    return t != nullptr && t->Base && t->Options ? t : nullptr;
}

int TfPrint::CountOpenCards() {
    TTown* t = town();
    return t != nullptr ? CountExpanded(t->Base->Mains) : 0;
}

bool TfPrint::AskExpandAll() {
    plat::MessageRequest request;
    request.kind = plat::MsgKind::Confirmation;
    request.buttons = plat::MsgButtons::YesNo;
    request.caption = QStringLiteral("Подтверждение");
    request.text = QStringLiteral("Не открыто ни одной карточки. \n\rРаскрыть все карточки организаций и напечатать?");
    return plat::showMessageBox(request) == plat::MsgResult::Yes;
}

// Fills the header and rvPrint but lays out no pages. The result tells the caller whether there is
// something to print: 1 for the map alone, the number of expanded cards for the directory kinds, 0
// for nothing.
int TfPrint::prePrintSprav(PrintKind Kind) {
    TTown* t = town();
    try {
        BuildPrintHeader(RichViewEdit1, t != nullptr ? PrintTitle(EditionTitle, *t->Options) : QString());
    } catch (const std::exception&) {
        // A header that cannot be built only leaves the pages without it.
    }
    // BuildPrintBody appends, so the previous document has to go first.
    rvPrint.Clear();
    if (t == nullptr) return Kind == PrintKind::MapFragment ? 1 : 0;
    QImage map;
    if (printsMap(Kind) && t->Map != nullptr) {
        TCartorix& m = *t->Map;
        const int zoom = PrintMapZoom(m.ViewWidth());
        const double bottom = PrintMapBottom(m.YWind(), m.ViewWidth(), m.ViewHeight(), WholeSheet);
        QByteArray stream;
        try {
            m.RenderToStream(QImage::Format_RGB32, stream, m.XWind(), m.YWind(), m.XWind() + m.ViewWidth(),
                             static_cast<float>(bottom), zoom);
            map = QImage::fromData(stream, "BMP");
        } catch (const std::exception&) {
            // A null picture is skipped by BuildPrintBody, so a failed rendering costs the map and
            // not the cards.
            map = QImage();
        }
    }
    // Stays empty when no task is set, and BuildPrintBody then runs without reporting.
    std::function<bool(int, int)> cards;
    if (progress_ != nullptr)
        cards = [task = progress_](int done, int total) {
            return task->Step(QStringLiteral("Подготовка карточек: %1 из %2").arg(done).arg(total), done,
                              total);
        };
    BuildPrintBody(rvPrint, shell_.cardStyles(), t->Base->Mains, Kind, map, shell_.printCardFrame(), cards);
    switch (Kind) {
    case PrintKind::MapFragment:
        return 1;
    case PrintKind::Directory:
    case PrintKind::MapAndDirectory:
        return CountOpenCards();
    case PrintKind::Nothing:
        break;
    }
    return 0;
}

// Margins, source and header must be in place before the engine's FormatPages, which lays out with
// them. Call this again after the document or the printer settings change. On portrait A4, 210 mm
// wide, the side margins leave 170 mm for the text.
int TfPrint::FormatPages() {
    RVPrint1.LeftMarginMM = 20;
    RVPrint1.RightMarginMM = 20;
    RVPrint1.BottomMarginMM = 20;
    RVPrint1.TopMarginMM = 25;
    RVPrint1.AssignSource(rvPrint, shell_.cardStyles());
    RVPrint1.SetHeader(&RichViewEdit1, &RVStyle1);
    return RVPrint1.FormatPages(Printer());
}

// Returns what prePrintSprav reports, or -1 when the user stopped the work. In that case rvPrint
// may be incomplete and is not laid out, so callers must not show it.
int TfPrint::PrepareWithProgress(PrintKind Kind) {
    if (!printsDirectory(Kind) || CountOpenCards() == 0) {
        const int result = prePrintSprav(Kind);
        FormatPages();
        return result;
    }
    plat::ProgressTask task(ProgressCaption(), preview_.get());
    // Points at a local object and is reset right after the build, before the task goes out of
    // scope.
    progress_ = &task;
    const int result = prePrintSprav(Kind);
    progress_ = nullptr;
    if (!task.Step(QStringLiteral("Разметка страниц..."), 0, 0)) return -1;
    FormatPages();
    return result;
}

void TfPrint::printSprav(PrintKind Kind) {
    // Below 0 means stopped and ends quietly; 0 means no card is expanded, which leads to the
    // question.
    int ready = PrepareWithProgress(Kind);
    if (ready < 0) return;
    if (ready < 1) {
        if (!AskExpandAll()) return;
        shell_.expandAllCards();
        // Nothing to expand means nothing to print: no second question.
        if (PrepareWithProgress(Kind) < 1) return;
    }
    preview_->PrepareFor(Kind);
    if (ExecPreview) ExecPreview(*preview_);
}

QString TfPrint::FooterText(int page, int count) {
    return QString::asprintf("- Страница %d из %d -", page, count);
}

// Runs for each page the engine paints and writes the page number centred just below the print
// area, in the bottom margin. Saving and restoring the painter keeps this font and pen out of the
// page's own drawing.
void TfPrint::RVPrint1PagePrepaint(plat::RVPrint* Sender, int PageNo, QPainter& Canvas, bool, QRectF PrintArea) {
    const plat::RVTextStyle& style = RVStyle1.TextStyle(0);
    QFont font(style.FontName);
    // In layout pixels, so the painter's scale carries it to any device.
    font.setPixelSize(qRound(RVStyle1.EffectiveSize(style) * 96.0 / 72.0));
    Canvas.save();
    Canvas.setFont(font);
    Canvas.setPen(plat::toQColor(style.Color));
    Canvas.setBackgroundMode(Qt::TransparentMode);
    const QString text = FooterText(PageNo, Sender->PagesCount());
    const QFontMetricsF metrics(font);
    Canvas.drawText(QRectF(PrintArea.left(), PrintArea.bottom(), PrintArea.width(), metrics.height() + 2),
                    Qt::AlignHCenter | Qt::AlignTop, text);
    Canvas.restore();
}

void TfPrint::ParseString(const QString& Text, plat::RVData& Target) {
    RenderEscapeMarkup(Text, Target, RVStyle1);
}

// TColor keeps red in its lowest byte, so the bytes are written from low to high to give RRGGBB:
// 0x123456 becomes "563412". Each byte is padded to two digits.
QString TfPrint::GetColorStr(plat::TColor Color) {
    const auto byte = [Color](int shift) { return QStringLiteral("%1").arg((Color >> shift) & 0xFF, 2, 16, QLatin1Char('0')); };
    return (byte(0) + byte(8) + byte(16)).toUpper();
}
