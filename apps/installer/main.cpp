#include <QCoreApplication>

// The package runner; it shows no window.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
