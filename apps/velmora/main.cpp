#include "mainwindow/startup.h"
#include "platform/process.h"
#include "platform/translations.h"

#include <QApplication>

namespace {
bool terminated = false;
} // namespace

int main(int argc, char** argv) {
    plat::restartWithHugePageHeap(argv);
    QApplication app(argc, argv);
    plat::installQtTranslation(app);
    // A SIGTERM (the update centre closing the program before an update, or the
    // session ending) closes the windows normally, so the settings are written.
    // One that comes while a town opens, before the event loop runs, ends the
    // program once the start-up is through.
    plat::onTerminationSignal([] {
        terminated = true;
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    int rc = 0;
    if (StartUp(arguments) && !terminated) rc = QApplication::exec();
    ShutDown();
    return rc;
}
