// The tool panel's page "Закладки на карте": the town map's bookmarks.
#pragma once

#include <QObject>

#include <cstdint>

class QListWidget;
class QToolButton;
class QWidget;
class TTown;

class BookmarksPage : public QObject {
public:
    // Builds the page's controls on Page (the page Bookmarks).
    explicit BookmarksPage(QWidget* Page);

    QListWidget* lbMapBookmark = nullptr;
    QToolButton* sSpeedButton1 = nullptr;  // "Добавить закладку"
    QToolButton* sSpeedButton2 = nullptr;  // "Редактировать название закладки"
    QToolButton* sSpeedButton17 = nullptr; // "Удалить закладку"

    // The list shows the town's bookmarks (TBase.Bookmarks), none without a working set.
    void FillBookmarkList(TTown& Town);
    int32_t SelectedBookmarkId() const; // -1 without a selection
    void sSpeedButton1Click();
    void sSpeedButton2Click();
    void sSpeedButton17Click();
    void lbMapBookmarkClick();
};
