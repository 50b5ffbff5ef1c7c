// The guide around a benchmark: the data module on the one town of a folder,
// opened as the current town, and the main window with its search page and card
// list shown offscreen.
#pragma once

#include "features/search/search_page.h"
#include "mainwindow/form1.h"
#include "platform/richview_view.h"
#include "towndata/data_module.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTabWidget>

#include <chrono>
#include <memory>

namespace bench {

class GuideSession {
public:
    explicit GuideSession(const QString& programFolder) {
        dataModule_ = std::make_unique<TDataModule1>();
        DataModule1 = dataModule_.get();
        World->ScanTowns(programFolder);
        World->Current = 0;
        TTown& town = *World->Towns.front();
        town.Base = std::make_unique<TBase>();
        town.Find = std::make_unique<TFind>();
        town.Options = std::make_unique<TOptions>();
        town.History = std::make_unique<THistory>();
        town.Ready = true;
        TDataModule1::ConnectTownDb(DataModule1->ADOConnection1, town, "info.db");

        form_ = std::make_unique<TForm1>();
        Form1 = form_.get();
        if (form_->Search == nullptr) {
            auto* panel = new QTabWidget(form_.get());
            auto* page = new QWidget;
            panel->addTab(page, QStringLiteral("Поиск"));
            form_->BuildSearchPage(page);
        }
        if (form_->rvFull == nullptr) {
            auto* navigate = new QTabWidget(form_.get());
            auto* page = new QWidget;
            navigate->addTab(page, QStringLiteral("Организации"));
            form_->BuildCardList(page);
            form_->setCentralWidget(navigate);
        }
        form_->resize(1000, 700);
        form_->show();
        QCoreApplication::processEvents();
    }
    ~GuideSession() {
        Form1 = nullptr;
        form_.reset();
        DataModule1 = nullptr;
        dataModule_.reset();
    }
    GuideSession(const GuideSession&) = delete;
    GuideSession& operator=(const GuideSession&) = delete;

    TTown& town() const { return *World->Towns.front(); }

private:
    std::unique_ptr<TDataModule1> dataModule_;
    std::unique_ptr<TForm1> form_;
};

// Seconds from the start of click to the card list painted, as the user sees it:
// the paint the click made itself, or else the one it left for the event loop.
// A paint forced afterwards would count the list twice.
template <class Click> double secondsToPaintedList(Click&& click) {
    class PaintSeen : public QObject {
    public:
        bool seen = false;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) seen = true;
            return false;
        }
    } paint;
    QWidget* viewport = Form1->rvFull->viewport();
    viewport->installEventFilter(&paint);
    const auto start = std::chrono::steady_clock::now();
    click();
    if (!paint.seen) QCoreApplication::processEvents();
    if (!paint.seen) viewport->repaint();
    const auto end = std::chrono::steady_clock::now();
    viewport->removeEventFilter(&paint);
    return std::chrono::duration<double>(end - start).count();
}

} // namespace bench
