// A town opened for searching: its info.db connected, the search page and the
// card list built into the main window, the edition sites as the build has them.
#pragma once

#include "features/cards/card_list.h"
#include "features/search/search_page.h"
#include "mainwindow/form1.h"
#include "platform/richview_render.h"
#include "platform/richview_view.h"
#include "tests/mainwindow/town_fixture.h"
#include "towndata/web_sites.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>

class SearchFixture : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        ResetWebSites();
        plat::setClock([] { return QDateTime(QDate(2009, 8, 12), QTime(10, 0)); }); // a Wednesday
        makeForm();
        if (form->Search == nullptr) {
            auto* panel = new QTabWidget(form.get());
            auto* page = new QWidget;
            panel->addTab(page, QStringLiteral("Поиск"));
            form->BuildSearchPage(page);
        }
        if (form->rvFull == nullptr) {
            navigate = new QTabWidget(form.get());
            auto* page = new QWidget;
            navigate->addTab(new QWidget, QStringLiteral("Транспорт"));
            navigate->addTab(page, QStringLiteral("Организации"));
            form->BuildCardList(page);
            form->setCentralWidget(navigate);
        }
        if (navigate == nullptr) navigate = form->spcNavigate;
        form->setEnabled(true); // the start window enables the main window
        form->show();
        form->rvFull->resize(600, 500);
    }
    void TearDown() override {
        ResetWebSites();
        plat::setClock({});
        TownFixture::TearDown();
    }

    // Opens the town of folder name as the current one, its start window passed.
    TTown& open(const QString& name, townbuilder::InfoDb db) {
        addTown(name, std::move(db));
        scan();
        TTown& t = townNamed(name);
        World->Current = World->IndexOfTown(name);
        t.Base = std::make_unique<TBase>();
        t.Find = std::make_unique<TFind>();
        t.Options = std::make_unique<TOptions>();
        t.History = std::make_unique<THistory>();
        t.Options->TownKey = "testograd";
        t.Options->CC = 0x111111;
        t.Options->CC2 = 0x222222;
        t.Ready = true;
        TDataModule1::ConnectTownDb(DataModule1->ADOConnection1, t, "info.db");
        return t;
    }

    // The window's page "Поиск".
    TSearchPage& search() { return *form->Search; }
    // Every edition's web site, whichever edition the guide is; put back after each test.
    static void setEditionSites(const char* site) {
        for (QString& s : WebSites().Editions) s = QString::fromUtf8(site);
    }

    // Types text into a search edit as the user would.
    void type(QLineEdit* edit, const QString& text) {
        search().SearchEditEnter(edit);
        edit->setText(text);
    }

    QStringList titles(const TTown& t) const {
        QStringList out;
        for (const auto& m : t.Base->Mains)
            out << m->Title;
        return out;
    }

    // The middle of an item's first character, in document coordinates.
    static QPointF itemPoint(const plat::RVRendering& r, const plat::RVData* data, int itemNo) {
        int start = 0;
        int end = 0;
        if (!r.ItemRangeOf(data, itemNo, start, end)) return {-1, -1};
        const QTextBlock block = r.Document().findBlock(start);
        const QRectF br = r.Document().documentLayout()->blockBoundingRect(block);
        const int rel = start - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(rel);
        const qreal x = (line.cursorToX(rel) + line.cursorToX(rel + 1)) / 2;
        return {br.left() + x, br.top() + line.y() + line.height() / 2};
    }
    QPoint toViewport(QPointF doc) const {
        return (doc - QPointF(form->rvFull->HScrollPos(), form->rvFull->VScrollPos())).toPoint();
    }

    QTabWidget* navigate = nullptr;
};

// Items of a container with a given text style, in order.
inline std::vector<int> itemsInStyle(const plat::RVData& data, int style) {
    std::vector<int> out;
    for (int i = 0; i < data.ItemCount(); ++i)
        if (data.Item(i).Type == plat::RVItemType::Text && data.Item(i).StyleNo == style) out.push_back(i);
    return out;
}

// The first table item of a container.
inline plat::RVTable* firstTable(plat::RVData& data) {
    for (int i = 0; i < data.ItemCount(); ++i)
        if (data.Item(i).Type == plat::RVItemType::Table) return data.Item(i).Table.get();
    return nullptr;
}
