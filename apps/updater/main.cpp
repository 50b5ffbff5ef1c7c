#include <QApplication>

// The update centre; its window and engine arrive with the update subsystem.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
