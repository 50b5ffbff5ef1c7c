#include "platform/process.h"
#include "platform/translations.h"
#include "mainwindow/startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plat::installQtTranslation(app);
    // A SIGTERM (the update centre closing the program before an update, or the
    // session ending) closes the windows normally, so the settings are written.
    plat::onTerminationSignal([] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    int rc = 0;
    if (StartUp(arguments)) rc = QApplication::exec();
    ShutDown();
    return rc;
}
