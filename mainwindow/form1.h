// The main window: one tab per open town.
#pragma once

#include <QMainWindow>

class QTabWidget;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QTabWidget* spcTowns = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
};

inline TForm1* Form1 = nullptr;
