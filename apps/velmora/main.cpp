#include "towndata/startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    int rc = 0;
    if (StartUp(arguments)) rc = QApplication::exec();
    ShutDown();
    return rc;
}
