// The main window: one tab per open town.
#pragma once

#include <QMainWindow>

class QProgressBar;
class QTabWidget;
class QTimer;
class QToolButton;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QTabWidget* spcTowns = nullptr;
    QToolButton* AddTab = nullptr;         // beside the town tabs, on spcTowns
    QProgressBar* sProgressBar1 = nullptr; // progress of the card loaders
    QTimer* BannerTimer = nullptr;         // banner rotation, 5000 ms

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
};

inline TForm1* Form1 = nullptr;
