// The print preview of the directory: the formatted pages of the print
// window, the parts to print, the zoom and the page, and the print command.
#pragma once

#include "features/printing/print_document.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TfPrint;

// Paints one page of the print window's engine, zoomed, on grey with a shadow.
class TPrintPreviewPage : public QWidget {
    Q_OBJECT

public:
    explicit TPrintPreviewPage(QWidget* parent = nullptr);
    void SetPage(const QImage& page);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage page_;
};

class TfPrintSpravPreview : public QDialog {
    Q_OBJECT

public:
    // Shows and prints the pages of print, which outlives it.
    explicit TfPrintSpravPreview(TfPrint& print, QWidget* parent = nullptr);

    // The check boxes, zoom box and first page for a request of that kind.
    void PrepareFor(PrintKind Kind);

    void FormCreate();
    void RVPrintPreview1MouseWheelDown();
    void RVPrintPreview1MouseWheelUp();
    void sBitBtn1Click(); // next
    void sBitBtn2Click(); // previous
    void sBitBtn3Click(); // last
    void sBitBtn4Click(); // first
    void scbMashtabChange();
    void scbPrintMapClick();
    // Bound to no control: rebuilds the document for item 0 map, 1 directory, 2 both.
    void srgPrintSetClick(int ItemIndex);
    void sbPrintClick();

    int CurrentPage() const { return page_; }
    int PageCount() const;
    int ZoomPercent() const { return zoom_; }
    // Goes to the page (clamped), redraws it and updates the page text.
    void GoToPage(int page);
    // Redraws the current page after the document or the zoom changed.
    void RefreshPreview();

    bool BoxesArmed = false;

    QScrollArea* RVPrintPreview1 = nullptr;
    TPrintPreviewPage* PreviewPage = nullptr;
    QLineEdit* sePageInfo = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QPushButton* sBitBtn3 = nullptr;
    QPushButton* sBitBtn4 = nullptr;
    QComboBox* scbMashtab = nullptr;
    QCheckBox* scbPrintMap = nullptr;
    QCheckBox* sCheckBox2 = nullptr;
    QCheckBox* scbAllList = nullptr;
    QPushButton* sbPrint = nullptr;
    QPushButton* sbCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild(PrintKind Kind);
    TfPrint& print_;
    int page_ = 1;
    int zoom_ = 100;
};
