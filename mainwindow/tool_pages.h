// The floating tool panel's pages and the module buttons on the directory panel,
// made from one table and found through it.
#pragma once

#include "features/core/tool_page.h"

#include <QList>

#include <functional>
#include <vector>

class QBoxLayout;
class QString;
class QTabWidget;
class QToolButton;
class QWidget;
class TOptions;

class ToolPages {
public:
    // The features' rows of the table, put in tab order, which is also the order in which
    // the module buttons are made and first laid out. Set before anything is built.
    void setRows(std::vector<ToolPage> rows);
    // Makes a module button with its object name, text and hint (empty: none).
    using MakeButton =
        std::function<QToolButton*(const char* name, const QString& text, const QString& hint)>;

    // The pages, in table order, on tabs; the tab of a page of one transport version is hidden.
    void buildPages(QTabWidget* tabs);
    // The module buttons, in table order, made by make, checkable, added to row;
    // pressing one releases the others, and every one may be up.
    void buildButtons(QBoxLayout* row, const MakeButton& make);

    // The page with this object name; nullptr before buildPages or for none.
    QWidget* page(const char* objectName) const;
    // The module's button; nullptr outside the table.
    QToolButton* button(int module) const;
    // The page the module's button opens in a town with these options (null: no town).
    QWidget* pageOf(int module, const TOptions* options) const;
    // The table row of a page; nullptr when it is not one of the tool pages.
    const ToolPage* rowOf(const QWidget* page) const;
    // The module buttons in the order they were made.
    const QList<QToolButton*>& buttons() const { return buttons_; }
    // The module buttons in their places from the map's side.
    QList<QToolButton*> buttonsFromMap() const;
    // The module's button down and the others up; -1 releases them all.
    void pressOnly(int module);

private:
    std::vector<ToolPage> rows_;
    QList<QWidget*> pages_;          // per table row
    QList<QToolButton*> rowButtons_; // per table row: the button of the row's module
    QList<QToolButton*> buttons_;
};
