// The user's own data in the main window: the pages "Рубрики" and "Закладки на
// карте", the card menu's comment commands, the user rubrics and the suggestion
// lists of the search edits. The shell makes it when it builds the tool panel.
#pragma once

#include "features/cards/card_link_router.h"
#include "features/core/guide_feature.h"
#include "features/userdata/bookmarks_page.h"
#include "features/userdata/rubric_page.h"
#include "features/userdata/suggestion_lists.h"
#include "features/userdata/user_data.h"

#include <QObject>

#include <cstdint>

class GuideShell;
class QWidget;
class TTown;

// Comments asked in the comment window, over the window that asks.
class CommentWindowAsker : public UserDataAsker {
public:
    explicit CommentWindowAsker(GuideShell& Shell) : shell_(Shell) {}
    std::optional<QString> AskComment(const QString& Initial) override;

private:
    GuideShell& shell_;
};

// The rubric links of the card views (sTopics by name, sUserTopics by id) are its own.
class UserDataFeature : public QObject, public CardLinkHandler, public GuideFeature {
public:
    static constexpr ToolPage kToolPages[] = {
        {1, "sTabSheet1", "Рубрики", 0, "TopicButton", "Рубрикатор", nullptr, 265, 0, 1},
        {4, "Bookmarks", "Закладки на карте", 3, "BookmarkBtn", "Закладки", "<b>Закладки на карте</b>", 265,
         0, 2},
    };
    std::span<const ToolPage> toolPages() const override { return kToolPages; }

    // RubricsPage and BookmarksPage are the tool panel's pages, Host the panel itself.
    UserDataFeature(GuideShell& Shell, QWidget* RubricsPage, QWidget* BookmarksPage, QWidget* Host);
    ~UserDataFeature() override;

    void cardLink(const CardLink& link) override;
    // The town's bookmarks and rubrics in their lists.
    void townActivated(TTown& Town) override;

    // Where the comment and user-rubric questions go from now on (the comment window until then).
    void UseAsker(UserDataAsker& Ask);
    // The search that a chosen suggestion or rubric runs; none until handed.
    void UseSearch(SearchRunner& Search) {
        suggestions_.UseSearch(Search);
        rubrics_.UseSearch(Search);
    }

    RubricPage& rubrics() { return rubrics_; }
    BookmarksPage& bookmarks() { return bookmarks_; }
    SuggestionLists& suggestions() { return suggestions_; }

    // 4 add, 5 change, 8 delete the comment of card CardId, then the card list again.
    void CommentCommand(TTown& Town, int Command, int32_t CardId);

private:
    GuideShell& shell_;
    CommentWindowAsker commentWindow_;
    UserDataAsker* ask_ = &commentWindow_;
    SuggestionLists suggestions_;
    RubricPage rubrics_;
    BookmarksPage bookmarks_;
};
