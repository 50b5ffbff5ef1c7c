#include "features/mapcoupling/measure_result_window.h"

#include "features/core/guide_shell.h"
#include "platform/screen_fit.h"

#include <QGridLayout>
#include <QLabel>

TfMeasureResult::TfMeasureResult(GuideShell& Shell, QWidget* parent) : QDialog(parent), shell_(Shell) {
    setObjectName(QStringLiteral("fMeasureResult"));
    setWindowTitle(QStringLiteral("Результат измерений"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Всего:"), this), 0, 0);
    lSumm = new QLabel(QStringLiteral("0 м"), this);
    lSumm->setObjectName(QStringLiteral("lSumm"));
    grid->addWidget(lSumm, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Длина\nсегмента:"), this), 1, 0);
    lLast = new QLabel(QStringLiteral("0 м"), this);
    lLast->setObjectName(QStringLiteral("lLast"));
    grid->addWidget(lLast, 1, 1);
    grid->setColumnMinimumWidth(1, 90);
    // Its size is known before the first show: the main window places it by its width.
    plat::KeepTitleWhole(this);
    adjustSize();
}

TfMeasureResult::~TfMeasureResult() = default;

void TfMeasureResult::reject() {
    // Still visible here, so the button handler takes this as switching measuring off.
    shell_.measureWindowClosing();
    QDialog::reject();
}
