#include "mainwindow/tool_pages.h"

#include "towndata/model.h"

#include <QBoxLayout>
#include <QString>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// TOptions.ToolPage numbers the module buttons, not the tabs: "Рубрики" is 0 though
// "Поиск" comes first, and both transport pages share one button. Laid out for a
// side, the bookmarks' button sits nearer the map than the transport one.
constexpr ToolPage kToolPages[] = {
    {"sTabSheet2", "Поиск", 1, "ToolButton", "Поиск", nullptr, 265, 0, 0},
    {"sTabSheet1", "Рубрики", 0, "TopicButton", "Рубрикатор", nullptr, 265, 0, 1},
    {"TabTransp", "Транспорт", 2, "TranspButton", "Транспорт", nullptr, 265, 0, 3},
    {"TabTransp1", "Транспорт", 2, nullptr, nullptr, nullptr, 265, 1, 0},
    {"Bookmarks", "Закладки на карте", 3, "BookmarkBtn", "Закладки", "<b>Закладки на карте</b>", 265, 0, 2},
    {"sTabSheet3", "Недвижимость", 4, "NedvBtn", "Недвижимость", nullptr, 300, 0, 4},
};

QString utf8(const char* text) {
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

} // namespace

std::span<const ToolPage> toolPageTable() {
    return kToolPages;
}

void ToolPages::buildPages(QTabWidget* tabs) {
    for (const ToolPage& row : toolPageTable()) {
        auto* p = new QWidget(tabs);
        p->setObjectName(QString::fromLatin1(row.page));
        const int index = tabs->addTab(p, utf8(row.caption));
        if (row.onlyTransportVersion != 0) tabs->setTabVisible(index, false);
        pages_ << p;
    }
}

void ToolPages::buildButtons(QBoxLayout* row, const MakeButton& make) {
    for (const ToolPage& r : toolPageTable()) {
        QToolButton* b = r.button != nullptr ? make(r.button, utf8(r.buttonCaption), utf8(r.buttonHint))
                                             : button(r.module);
        if (r.button != nullptr) {
            b->setCheckable(true);
            row->addWidget(b);
            buttons_ << b;
        }
        rowButtons_ << b;
    }
    for (QToolButton* b : buttons_)
        QObject::connect(b, &QToolButton::toggled, b, [b, group = buttons_](bool down) {
            if (!down) return;
            for (QToolButton* other : group)
                if (other != b) other->setChecked(false);
        });
}

QWidget* ToolPages::page(const char* objectName) const {
    for (qsizetype i = 0; i < pages_.size(); ++i)
        if (qstrcmp(toolPageTable()[i].page, objectName) == 0) return pages_[i];
    return nullptr;
}

QToolButton* ToolPages::button(int module) const {
    for (qsizetype i = 0; i < rowButtons_.size(); ++i)
        if (toolPageTable()[i].module == module) return rowButtons_[i];
    return nullptr;
}

QWidget* ToolPages::pageOf(int module, const TOptions* options) const {
    QWidget* anyTown = nullptr;
    for (qsizetype i = 0; i < pages_.size(); ++i) {
        const ToolPage& row = toolPageTable()[i];
        if (row.module != module) continue;
        if (row.onlyTransportVersion == 0) {
            if (anyTown == nullptr) anyTown = pages_[i];
        } else if (options != nullptr && options->VerTrnsp == row.onlyTransportVersion) {
            return pages_[i];
        }
    }
    return anyTown;
}

const ToolPage* ToolPages::rowOf(const QWidget* page) const {
    const auto it = page != nullptr ? std::find(pages_.begin(), pages_.end(), page) : pages_.end();
    return it != pages_.end() ? &toolPageTable()[it - pages_.begin()] : nullptr;
}

QList<QToolButton*> ToolPages::buttonsFromMap() const {
    QList<std::pair<int, QToolButton*>> placed;
    for (qsizetype i = 0; i < rowButtons_.size(); ++i)
        if (toolPageTable()[i].button != nullptr)
            placed.append({toolPageTable()[i].placeFromMap, rowButtons_[i]});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QToolButton*> out;
    for (const auto& p : placed)
        out << p.second;
    return out;
}

void ToolPages::pressOnly(int module) {
    QToolButton* down = button(module);
    for (QToolButton* b : buttons_)
        b->setChecked(b == down);
}
