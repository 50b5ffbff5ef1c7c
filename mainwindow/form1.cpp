#include "mainwindow/form1.h"

#include "towndata/data_module.h"
#include "towndata/globals.h"

#include <QCloseEvent>
#include <QDir>
#include <QTabWidget>

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), spcTowns(new QTabWidget(this)) {
    spcTowns->setObjectName(QStringLiteral("spcTowns"));
    spcTowns->setTabsClosable(true);
    setCentralWidget(spcTowns);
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
