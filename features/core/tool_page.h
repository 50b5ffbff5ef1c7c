// A page of the floating tool panel and the module button that opens it. The shell
// builds the panel's pages and the module buttons from a table of these, in tab order;
// each row belongs to the feature that fills its page.
#pragma once

struct ToolPage {
    // The page's tab position in the panel; the module buttons are made and first laid
    // out in the same order.
    int tab;
    // The tab's object name: tests and the tour find it by it.
    const char* page;
    // Tab text, UTF-8.
    const char* caption;
    // TOptions.ToolPage of the page's module button. It numbers the buttons, not the tabs:
    // "Рубрики" is 0 though "Поиск" comes first, and both transport pages share one button.
    int module;
    // The module button's object name; nullptr: the page shares the button of an earlier row's module.
    const char* button;
    // The button's text and hint, UTF-8; nullptr: no hint.
    const char* buttonCaption;
    const char* buttonHint;
    // The panel's height while a tab picked by the user shows the page.
    int height;
    // 0: the page of any town; else only of towns with this transport version, its tab hidden until
    // the town's modules show it.
    int onlyTransportVersion;
    // The button's place in the directory panel's row once laid out for a side, counted from the map's side.
    int placeFromMap;
};
