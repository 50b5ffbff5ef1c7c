#include "mainwindow/form1.h"

#include "towndata/data_module.h"
#include "towndata/globals.h"

#include <QCloseEvent>
#include <QDir>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), spcTowns(new QTabWidget(this)) {
    spcTowns->setObjectName(QStringLiteral("spcTowns"));
    spcTowns->setTabsClosable(true);
    setCentralWidget(spcTowns);
    AddTab = new QToolButton(spcTowns);
    AddTab->setObjectName(QStringLiteral("AddTab"));
    AddTab->setText(QStringLiteral("Открыть"));
    AddTab->setToolTip(QStringLiteral("Открыть карту города из списка доступных"));
    sProgressBar1 = new QProgressBar(this);
    sProgressBar1->setObjectName(QStringLiteral("sProgressBar1"));
    sProgressBar1->setVisible(false);
    statusBar()->addPermanentWidget(sProgressBar1);
    BannerTimer = new QTimer(this);
    BannerTimer->setInterval(5000);
    setWindowTitle(EditionTitle);
    resize(1024, 720);
}

TForm1::~TForm1() = default;

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    if (World == nullptr) return;
    QString folder;
    TWorld::GetUserDataFolder(folder);
    if (!folder.isEmpty()) World->SaveOptionsXml(QDir(folder).filePath(QStringLiteral("Options.xml")));
}
