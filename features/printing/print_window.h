// Card and map printing: the hidden documents that are printed (the header
// line and the body), the page set-up and the page footer.
#pragma once

#include "features/printing/print_document.h"
#include "platform/richview_document.h"
#include "platform/richview_print.h"
#include "platform/richview_style.h"

#include <QDialog>
#include <QPrinter>

#include <cstdint>
#include <functional>
#include <memory>

class GuideShell;
namespace plat {
class ProgressTask;
}
class TTown;
class TfPrintSpravPreview;

class TfPrint : public QDialog {
    Q_OBJECT

public:
    // The preview is made with the window and goes with it.
    explicit TfPrint(GuideShell& shell, QWidget* parent = nullptr);
    ~TfPrint() override;

    TfPrintSpravPreview& Preview() { return *preview_; }

    void printSprav(PrintKind Kind);
    int prePrintSprav(PrintKind Kind);
    int CountOpenCards();
    void RVPrint1PagePrepaint(plat::RVPrint* Sender, int PageNo, QPainter& Canvas, bool Preview, QRectF PrintArea);
    // Formats the pages on Printer with the margins; returns the page count.
    int FormatPages();
    // prePrintSprav and FormatPages under a progress window when there are cards to
    // lay out; prePrintSprav's result, or -1 when the user stopped the work.
    int PrepareWithProgress(PrintKind Kind);
    // The progress window's caption and texts.
    static QString ProgressCaption() { return QStringLiteral("Печать справочника"); }
    static QString FooterText(int page, int count);
    // The question of an empty print; true for Yes.
    static bool AskExpandAll();
    // Expands every card, through the main window.
    void ExpandAll();

    // Members that nothing calls.
    void printMap() {}
    void FormCreate() {}
    // The escape markup of Text into Target in this window's own sheet.
    void ParseString(const QString& Text, plat::RVData& Target);
    // Six hexadecimal digits, red, green, blue.
    static QString GetColorStr(plat::TColor Color);

    // "На весь лист": the printed map covers a portrait sheet.
    bool WholeSheet = false;

    plat::RVStyle RVStyle1;     // the header's own sheet
    plat::RVData RichViewEdit1; // the header
    plat::RVData rvPrint;       // the body, in the main window's sheet
    plat::RVPrint RVPrint1;
    // The printer, A4 portrait, made on first use: making one loads the print
    // support and asks the print system for its printers, which start-up need not wait for.
    QPrinter& Printer();

    // Shows the preview modally; replaceable for tests.
    std::function<void(TfPrintSpravPreview& preview)> ExecPreview;

private:
    TTown* town() const;
    // Set while PrepareWithProgress runs.
    plat::ProgressTask* progress_ = nullptr;

    GuideShell& shell_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TfPrintSpravPreview> preview_;
};
