// The rubric page's matching and queries, and the user's own data of a town
// (comments on cards, user rubrics, map bookmarks) kept in its user.db.
#pragma once

#include "towndata/model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// A–Z and the code-page-1251 capitals А–Я to lower case; everything else, Ё among
// it, stays as it is.
QString LowerCaseCp1251(const QString& Text);

// TBase.FilteredTopics: every rubric for an empty text, else those whose folded
// name contains Text (already folded), in TBase.Topics order.
void FilterTopics(TBase& Base, const QString& Text);
// The entries of the rubric page's list for the typed text: the matching names,
// or one "not found" line.
QStringList RubricTabEntries(TBase& Base, const QString& Text);
// The line a suggestion list shows when nothing matches Text.
QString NotFoundEntry(const QString& Text);

// The cards of rubric Id into TBase.Mains (QMain on info.db); answers the card
// list mode to show: 1 with rows (the header then names the rubric), 3 without.
uint8_t QueryRubric(TTown& Town, int32_t Id);
// The id of the first rubric named exactly Name, or nullopt.
std::optional<int32_t> RubricIdByName(const TBase& Base, const QString& Name);

// The comment text asked from the user: the proposal in, the text on OK, nullopt on
// Cancel. Set by the main window to the comment window; tests replace it.
inline std::function<std::optional<QString>(const QString& Initial)> AskComment;

// Comments on the shown card CardId (table additional of user.db). A card that is
// not among TBase.Mains changes nothing. Failing statements throw DbError.
void AddComment(TTown& Town, int32_t CardId);
void EditComment(TTown& Town, int32_t CardId);
void DeleteComment(TTown& Town, int32_t CardId);
bool HasUserComment(const TBase& Base, int32_t CardId);

// The cards of user rubric Id into TBase.Mains, fetched in batches of 200 ids and
// ordered by title over the whole list; answers the card list mode (1 or 4).
uint8_t QueryUserRubric(TTown& Town, int32_t Id);
// How many ids one card query of a user rubric takes.
inline constexpr int kUserRubricBatch = 200;

// Map bookmarks (table mapbookmarks of user.db). Failures are swallowed; the table
// is reloaded after each change, which refills TBase.Bookmarks and the list.
// The proposed name of a new bookmark: "Закладка " and today's short date.
QString DefaultBookmarkName();
void AddMapBookmark(TTown& Town);
void RenameMapBookmark(TTown& Town, int32_t BookmarkId);
void DeleteMapBookmark(TTown& Town, int32_t BookmarkId);
// Sets the town map's scale and view origin to bookmark Id's, in one redraw.
void GoToMapBookmark(TTown& Town, int32_t BookmarkId);

// The user's own rubrics (tables usertopics and uJumps of user.db). The dialogs
// these commands rest on are never created in this program: AskUserRubric and
// ChooseUserRubrics stay unset and the commands then do nothing.
struct TUserRubricEntry {
    QString Name;
    int IconIndex = -1; // -1: no icon
};
inline std::function<std::optional<TUserRubricEntry>(const QString& Caption, const TUserRubricEntry& Initial)>
    AskUserRubric;
// The user-rubric names chosen for a card; nullopt when cancelled.
inline std::function<std::optional<QStringList>(const TMain& Card)> ChooseUserRubrics;
// A new rubric; the table is reloaded (TBase.UserTopics, UserRubricsChanged).
void AddUserRubric(TTown& Town, const QString& Name, int32_t IconId);
void UpdateUserRubric(TTown& Town, int32_t Id, const QString& Name, int32_t IconId);
// The usertopics row and the rubric of TBase.UserTopics go, the others keep their
// order; the rubric's uJumps rows stay.
void DeleteUserRubric(TTown& Town, int32_t Id);
int UserRubricCardCount(int32_t Id);
// Links the card to the named user rubrics (a name no rubric has is skipped), each
// link once, and stores the ids with the card's directory row.
void AssignUserRubrics(TTown& Town, TMain& Card, const QStringList& Names);
const TTopic* UserRubricByName(const TBase& Base, const QString& Name);
