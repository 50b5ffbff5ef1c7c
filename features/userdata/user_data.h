// The rubric page's matching and queries, and the user's own data of a town
// (comments on cards, user rubrics, map bookmarks) kept in its user.db.
#pragma once

#include "towndata/model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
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

struct TUserRubricEntry {
    QString Name;
    int IconIndex = -1; // -1: no icon
};

// What the user-data commands ask of the user. The program answers comments with
// the comment window; the user-rubric dialogs are never created in this program,
// so their questions are answered "cancelled" and the commands then do nothing.
class UserDataAsker {
public:
    virtual ~UserDataAsker() = default;
    // The comment text: the proposal in, the text on OK, nullopt on Cancel.
    virtual std::optional<QString> AskComment(const QString& Initial) = 0;
    // A user rubric's name and icon; nullopt when cancelled.
    virtual std::optional<TUserRubricEntry> AskUserRubric(const QString& Caption, const TUserRubricEntry& Initial) {
        (void)Caption;
        (void)Initial;
        return std::nullopt;
    }
    // The user-rubric names chosen for a card; nullopt when cancelled.
    virtual std::optional<QStringList> ChooseUserRubrics(const TMain& Card) {
        (void)Card;
        return std::nullopt;
    }
};

// Comments on the shown card CardId (table additional of user.db). A card that is
// not among TBase.Mains changes nothing. Failing statements throw DbError, and
// without a connected user.db the user is not asked at all; the card shows a
// comment only once it is stored.
void AddComment(TTown& Town, int32_t CardId, UserDataAsker& Ask);
void EditComment(TTown& Town, int32_t CardId, UserDataAsker& Ask);
void DeleteComment(TTown& Town, int32_t CardId);

// The cards of user rubric Id into TBase.Mains, fetched in batches of 200 ids and
// ordered by title over the whole list; answers the card list mode (1 or 4).
uint8_t QueryUserRubric(TTown& Town, int32_t Id);
// How many ids one card query of a user rubric takes.
inline constexpr int kUserRubricBatch = 200;

// Map bookmarks (table mapbookmarks of user.db). A change that cannot be stored is
// said in an error box; the table is reloaded after each change, which refills
// TBase.Bookmarks. Each answers whether it reloaded them: the list then shows them again.
// The proposed name of a new bookmark: "Закладка " and today's short date.
QString DefaultBookmarkName();
bool AddMapBookmark(TTown& Town);
bool RenameMapBookmark(TTown& Town, int32_t BookmarkId);
bool DeleteMapBookmark(TTown& Town, int32_t BookmarkId);
// Sets the town map's scale and view origin to bookmark Id's, in one redraw.
void GoToMapBookmark(TTown& Town, int32_t BookmarkId);

// The user's own rubrics (tables usertopics and uJumps of user.db).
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
