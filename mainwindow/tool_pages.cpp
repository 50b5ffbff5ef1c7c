/*
 * Turns one sorted table into tab pages and module buttons, then answers lookups between modules,
 * buttons, pages and rows. The page and button lists are filled by walking the rows, so one index
 * means the same row in all three, and the lookups rely on it. Rows must be set first, and each
 * build step run once, because building appends without clearing.
 */
#include "mainwindow/tool_pages.h"

#include "towndata/model.h"

#include <QBoxLayout>
#include <QString>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace {

QString utf8(const char* text) {
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

} // namespace

void ToolPages::setRows(std::vector<ToolPage> rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ToolPage& a, const ToolPage& b) { return a.tab < b.tab; });
    rows_ = std::move(rows);
}

void ToolPages::buildPages(QTabWidget* tabs) {
    for (const ToolPage& row : rows_) {
        auto* p = new QWidget(tabs);
        p->setObjectName(QString::fromLatin1(row.page));
        const int index = tabs->addTab(p, utf8(row.caption));
        // Hidden rather than left out, so the row still gets its entry in pages_.
        if (row.onlyTransportVersion != 0) tabs->setTabVisible(index, false);
        pages_ << p;
    }
}

void ToolPages::buildButtons(QBoxLayout* row, const MakeButton& make) {
    for (const ToolPage& r : rows_) {
        // A row without a button name borrows the one already made for its module, so the naming
        // row must sort earlier. Two such rows of one module give two entries in rowButtons_ but
        // one in buttons_.
        QToolButton* b = r.button != nullptr ? make(r.button, utf8(r.buttonCaption), utf8(r.buttonHint))
                                             : button(r.module);
        if (r.button != nullptr) {
            b->setCheckable(true);
            row->addWidget(b);
            buttons_ << b;
        }
        rowButtons_ << b;
    }
    // Connected after the loop above because each handler captures a copy of the list, which must
    // be complete by then.
    for (QToolButton* b : buttons_)
        QObject::connect(b, &QToolButton::toggled, b, [b, group = buttons_](bool down) {
            if (!down) return;
            for (QToolButton* other : group)
                if (other != b) other->setChecked(false);
        });
}

QWidget* ToolPages::page(const char* objectName) const {
    for (qsizetype i = 0; i < pages_.size(); ++i)
        if (qstrcmp(rows_[i].page, objectName) == 0) return pages_[i];
    return nullptr;
}

QToolButton* ToolPages::button(int module) const {
    for (qsizetype i = 0; i < rowButtons_.size(); ++i)
        if (rows_[i].module == module) return rowButtons_[i];
    return nullptr;
}

// An exact version match wins over the general page, wherever it stands. With rows of versions 0
// and 2 for a module, VerTrnsp 2 gives the second page; 1 or null options give the first.
QWidget* ToolPages::pageOf(int module, const TOptions* options) const {
    QWidget* anyTown = nullptr;
    for (qsizetype i = 0; i < pages_.size(); ++i) {
        const ToolPage& row = rows_[i];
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
    return it != pages_.end() ? &rows_[it - pages_.begin()] : nullptr;
}

QList<QToolButton*> ToolPages::buttonsFromMap() const {
    QList<std::pair<int, QToolButton*>> placed;
    for (qsizetype i = 0; i < rowButtons_.size(); ++i)
        if (rows_[i].button != nullptr) placed.append({rows_[i].placeFromMap, rowButtons_[i]});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QToolButton*> out;
    for (const auto& p : placed)
        out << p.second;
    return out;
}

void ToolPages::pressOnly(int module) {
    // A module not found gives nullptr, which equals no made button, so all are released.
    QToolButton* down = button(module);
    for (QToolButton* b : buttons_)
        b->setChecked(b == down);
}
