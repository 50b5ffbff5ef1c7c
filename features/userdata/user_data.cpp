/*
 * Runs the rubric queries and keeps the user's comments, bookmarks and rubrics in step between the
 * database and the town's TBase. When a comment is stored, or a user rubric is changed or deleted,
 * the copy in memory follows the statement, so a statement that throws leaves it as it was.
 * Comment and user rubric functions let database errors reach the caller, while the bookmark
 * functions report a failed statement themselves. The queries of DataModule1 are shared, so they
 * are closed before new SQL is set.
 */
#include "features/userdata/user_data.h"

#include "features/cards/article.h"
#include "features/cards/search_clause.h"
#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/dialogs.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/house_number_font.h"
#include "towndata/user_db.h"

#include <algorithm>

namespace {

// The pointer is borrowed from base.Mains and must not be kept across a refill of that list. An id
// that is not shown gives nullptr, at which the comment functions return before they ask the user
// or touch the database.
TMain* shownCard(TBase& base, int32_t id) {
    for (const auto& m : base.Mains)
        if (m && m->Id == id) return m.get();
    return nullptr;
}

bool hasCommentRow(plat::db::Query& q, int32_t id) {
    q.Close();
    q.SQL = QStringLiteral("SELECT id FROM additional WHERE id_main = :id");
    q.Parameters = {{QStringLiteral(":id"), id}};
    q.Open();
    const bool found = !q.IsEmpty();
    q.Close();
    return found;
}

void reopen(plat::db::Query& table) {
    table.Close();
    table.Open();
}

// Entries of CommentIds equal to id become -1 (kept, not removed).
void forgetCommentId(TBase& base, int32_t id) {
    std::replace(base.CommentIds.begin(), base.CommentIds.end(), id, -1);
}

// Errors end here because the change before it has already been stored or reported; a failing
// reload must not look like a failed change.
void reloadBookmarks() {
    try {
        reopen(DataModule1->TblMapBookmark);
    } catch (const std::exception&) {
        // The list then shows what the table holds.
    }
}

// Wraps the reload that follows a stored comment. If its error got out, the caller would tell the
// user that the comment was not saved although the row is in the table.
template <class F> void swallow(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

// Asked before the user types anything that could not be kept.
void requireUserDb() {
    if (!DataModule1->ADOUserConnection.Connected()) throw plat::db::DbError("the database is not connected");
}

// A bookmark statement: what it could not store is said, never dropped.
template <class F> void storeBookmark(const char* failure, F&& f) {
    // The exception goes no further than this box, so the bookmark functions carry on with their
    // reload after a failed statement.
    try {
        f();
    } catch (const std::exception& e) {
        plat::MessageDlg(QString::fromUtf8(failure) + UserDbWriteFailure(e) + u'.', plat::MsgKind::Error);
    }
}

} // namespace

QString LowerCaseCp1251(const QString& Text) {
    QString out = Text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // In both alphabets a small letter lies 32 above its capital: А is U+0410 and а is U+0430.
        // Ё is U+0401, outside А–Я, and stays a capital. Text and names therefore have to be
        // folded by this same function, or a name with Ё would not match.
        if (u >= u'A' && u <= u'Z') c = QChar(u + 32);
        else if (u >= u'А' && u <= u'Я') c = QChar(u + 32);
    }
    return out;
}

void FilterTopics(TBase& Base, const QString& Text) {
    if (Text.isEmpty()) {
        Base.FilteredTopics = Base.Topics;
        return;
    }
    Base.FilteredTopics.clear();
    for (const auto& t : Base.Topics)
        if (t && LowerCaseCp1251(t->Name).contains(Text)) Base.FilteredTopics.push_back(t);
}

QString NotFoundEntry(const QString& Text) {
    return QLatin1Char('"') + Text + QStringLiteral("\" нигде не встречается..");
}

QStringList RubricTabEntries(TBase& Base, const QString& Text) {
    // One folding for the typed text and the names, so a rubric with "Ё" is found.
    FilterTopics(Base, LowerCaseCp1251(Text));
    QStringList entries;
    for (const auto& t : Base.FilteredTopics) entries << t->Name;
    // Quotes the text as typed, not the folded copy used for matching.
    if (entries.isEmpty()) entries << NotFoundEntry(Text);
    return entries;
}

std::optional<int32_t> RubricIdByName(const TBase& Base, const QString& Name) {
    for (const auto& t : Base.Topics)
        if (t && t->Name == Name) return t->Id;
    return std::nullopt;
}

uint8_t QueryRubric(TTown& Town, int32_t Id) {
    plat::db::Query& q = DataModule1->QMain;
    q.Close();
    // The subquery picks cards by id instead of joining Jumps, so a card linked twice to the
    // rubric still comes back once.
    q.SQL = QStringLiteral("SELECT ") + CardColumns(DataModule1->ADOConnection1).join(QStringLiteral(", ")) +
            QStringLiteral(" FROM Main WHERE Main.Id IN (SELECT Jumps.Id_Main FROM Jumps WHERE Jumps.Id_Topic = "
                           ":topic) ORDER BY Main.Title");
    q.Parameters = {{QStringLiteral(":topic"), Id}};
    if (RunCardQuery(q, Town).RowCount == 0) return 3;
    // The header is written here only after rows were found. An Id that is missing from Topics
    // leaves it alone, and the answer is still 1.
    for (const auto& t : Town.Base->Topics)
        if (t && t->Id == Id) {
            Town.Base->Header = QStringLiteral("Рубрика: ") + t->Name;
            break;
        }
    return 1;
}

void AddComment(TTown& Town, int32_t CardId, UserDataAsker& Ask) {
    TMain* card = shownCard(*Town.Base, CardId);
    if (card == nullptr) return;
    requireUserDb();
    const std::optional<QString> entered = Ask.AskComment(QString());
    if (!entered) return;
    // Text of nothing but spaces counts as no comment. Like Cancel, it ends the command without a
    // write, so adding an empty text does not wipe a comment already stored.
    const QString text = plat::Trim(*entered);
    if (text.isEmpty()) return;
    plat::db::Query& q = DataModule1->QUMain;
    // An existing row is updated: the card shows the comment as saved, so it must be.
    if (hasCommentRow(q, CardId))
        DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("UPDATE additional SET comment = :c WHERE id_main = :id"),
                                               {{QStringLiteral(":c"), text}, {QStringLiteral(":id"), CardId}});
    else
        DataModule1->ADOUserConnection.ExecSQL(
            QStringLiteral("INSERT INTO additional (id_main, comment) VALUES (:id, :c)"),
            {{QStringLiteral(":id"), CardId}, {QStringLiteral(":c"), text}});
    // Shown as saved only once it is.
    card->UserComment = text;
    card->HasUserComment = true;
    if (!HasUserComment(*Town.Base, CardId)) Town.Base->CommentIds.push_back(CardId);
    swallow([] { reopen(DataModule1->TblAdditional); });
}

void EditComment(TTown& Town, int32_t CardId, UserDataAsker& Ask) {
    TMain* card = shownCard(*Town.Base, CardId);
    if (card == nullptr) return;
    requireUserDb();
    const std::optional<QString> entered = Ask.AskComment(card->UserComment);
    // An UPDATE that matches no row raises no error, and the card would then show a text that was
    // never stored. The row is therefore looked up first, and a card without one is left alone.
    if (!entered || !hasCommentRow(DataModule1->QUMain, CardId)) return;
    const QString text = plat::Trim(*entered);
    if (!text.isEmpty()) {
        DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("UPDATE additional SET comment = :c WHERE id_main = :id"),
                                               {{QStringLiteral(":c"), text}, {QStringLiteral(":id"), CardId}});
        card->UserComment = text;
    } else {
        // Confirming an emptied text deletes the comment: the row goes first, then the text on the
        // card, its id in CommentIds and its flag.
        DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("DELETE FROM additional WHERE id_main = :id"),
                                               {{QStringLiteral(":id"), CardId}});
        card->UserComment.clear();
        forgetCommentId(*Town.Base, CardId);
        card->HasUserComment = false;
    }
    swallow([] { reopen(DataModule1->TblAdditional); });
}

void DeleteComment(TTown& Town, int32_t CardId) {
    TMain* card = shownCard(*Town.Base, CardId);
    if (card == nullptr) return;
    // A comment that stays in the file stays on the card.
    if (!hasCommentRow(DataModule1->QUMain, CardId)) {
        // Nothing is stored for this card, so only its flag is put right and no statement runs.
        card->HasUserComment = false;
        return;
    }
    DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("DELETE FROM additional WHERE id_main = :id"),
                                           {{QStringLiteral(":id"), CardId}});
    card->HasUserComment = false;
    card->UserComment.clear();
    forgetCommentId(*Town.Base, CardId);
    swallow([] { reopen(DataModule1->TblAdditional); });
}

uint8_t QueryUserRubric(TTown& Town, int32_t Id) {
    TBase& base = *Town.Base;
    // The links are in user.db and the cards in Main of the town's own database. The ids are
    // therefore read first and then handed to the card queries as lists, instead of joining the
    // tables in one statement.
    plat::db::Query& links = DataModule1->qUJumps;
    links.Close();
    links.SQL = QStringLiteral("SELECT id_main, id_utopic FROM uJumps WHERE id_utopic = :t");
    links.Parameters = {{QStringLiteral(":t"), Id}};
    links.Open();
    std::vector<int32_t> ids;
    for (links.First(); !links.Eof(); links.Next()) ids.push_back(links.FieldByName(QStringLiteral("id_main")).AsInteger());
    links.Close();
    // Leaves before the header and Mains are touched, so an empty rubric keeps the previous cards
    // in memory.
    if (ids.empty()) return 4;
    // The count is added to whatever Header holds, so the caller has to set the rubric's title
    // anew before each call. It counts rows of uJumps, not the cards that Main then returns.
    base.Header += QStringLiteral(" (") + QString::number(ids.size()) + QLatin1Char(')');
    // Cleared once, ahead of the loop, because the batches gather in this one list.
    base.Mains.clear();
    const QString columns = CardColumns(DataModule1->ADOConnection1).join(QStringLiteral(", "));
    plat::db::Query& q = DataModule1->qMainUser;
    // With 450 ids this makes three queries, for positions 0 to 199, 200 to 399 and 400 to 449;
    // std::min cuts the last one short.
    for (size_t from = 0; from < ids.size(); from += kUserRubricBatch) {
        QStringList batch;
        const size_t to = std::min(ids.size(), from + kUserRubricBatch);
        // Numbers read from uJumps, so they go into the statement as numbers.
        for (size_t i = from; i < to; ++i) batch << QString::number(ids[i]);
        q.Close();
        q.SQL = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Main WHERE Main.Id IN (") +
                batch.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY Main.Title");
        q.Parameters.clear();
        OpenUserRubricCards(q, Town);
    }
    // Each batch came sorted on its own: the whole list is sorted by title.
    std::stable_sort(base.Mains.begin(), base.Mains.end(), [](const auto& a, const auto& b) {
        // Titles that compare equal keep the order in which the batches brought them, since the
        // sort is stable.
        return plat::db::CompareRu(a->Title, b->Title) < 0;
    });
    return 1;
}

QString DefaultBookmarkName() {
    return QStringLiteral("Закладка ") + plat::FormatDateTime(QStringLiteral("dd.mm.yyyy"), plat::Date());
}

bool AddMapBookmark(TTown& Town) {
    if (!DataModule1->ADOUserConnection.Connected()) {
        // requireUserDb is passed only for the exception it throws: storeBookmark then shows the
        // same kind of box as for a failed insert, and the user is not asked for a name first.
        storeBookmark("Ошибка при сохранении закладки. Закладка не сохранена: ", requireUserDb);
        return false;
    }
    QString name = DefaultBookmarkName();
    if (!plat::InputQuery(QStringLiteral("Добавление закладки"), QStringLiteral("Введите название закладки:"), name))
        return false;
    TCartorix* map = Town.Map;
    if (map == nullptr) return false;
    // Scale and origin are read after the name box has closed, so the bookmark holds the view of
    // that moment. GoToMapBookmark sets the same three values again.
    storeBookmark("Ошибка при сохранении закладки. Закладка не сохранена: ", [&] {
        DataModule1->ADOUserConnection.ExecSQL(
            QStringLiteral("INSERT INTO mapbookmarks (name, scale, xwind, ywind) VALUES (:n, :s, :x, :y)"),
            {{QStringLiteral(":n"), name},
             {QStringLiteral(":s"), map->Scale()},
             {QStringLiteral(":x"), double(map->XWind())},
             {QStringLiteral(":y"), double(map->YWind())}});
    });
    reloadBookmarks();
    // True says that the reload was run, not that the bookmark was stored; a failed insert has
    // been reported by then.
    return true;
}

bool RenameMapBookmark(TTown&, int32_t BookmarkId) {
    QString name;
    if (!plat::InputQuery(QStringLiteral("Изменение названия закладки"), QStringLiteral("Введите название закладки:"),
                          name))
        return false;
    storeBookmark("Ошибка при изменении названия закладки. Название не изменено: ", [&] {
        DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("UPDATE mapbookmarks SET name = :n WHERE id = :id"),
                                               {{QStringLiteral(":n"), name}, {QStringLiteral(":id"), BookmarkId}});
    });
    reloadBookmarks();
    return true;
}

// Deletes without asking, so any confirmation is up to the caller. An id without a row removes
// nothing, and the reload runs all the same.
bool DeleteMapBookmark(TTown&, int32_t BookmarkId) {
    storeBookmark("Ошибка при удалении закладки. Закладка не удалена: ", [&] {
        DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("DELETE FROM mapbookmarks WHERE id = :id"),
                                               {{QStringLiteral(":id"), BookmarkId}});
    });
    reloadBookmarks();
    return true;
}

void GoToMapBookmark(TTown& Town, int32_t BookmarkId) {
    TCartorix* map = Town.Map;
    if (map == nullptr || !Town.Base) return;
    for (const auto& b : Town.Base->Bookmarks) {
        if (!b || b->Id != BookmarkId) continue;
        // Drawing is held back while scale and origin change one after the other, so that the new
        // scale is not painted at the old origin. A return added before EnableDrawing would leave
        // the map switched off.
        map->DisableDrawing();
        // SetScale reaches the scale handler, so the slider follows; the house numbers
        // follow only the paths that set their font.
        map->SetScale(b->Scale);
        if (Town.Options) UpdateHouseNumberFont(map, map->Scale(), *Town.Options);
        map->SetXWind(float(b->XWind));
        map->SetYWind(float(b->YWind));
        map->EnableDrawing();
        map->Dirty = true;
        map->Redraw();
        map->Repaint();
        return;
    }
}

// Names are compared exactly, letter case included, and the first of several equal names wins. The
// pointer is borrowed from UserTopics, so it must not be kept across a reload or a deletion.
const TTopic* UserRubricByName(const TBase& Base, const QString& Name) {
    for (const auto& t : Base.UserTopics)
        if (t && t->Name == Name) return t.get();
    return nullptr;
}

namespace {
// Unlike the bookmark reload this one lets its error out, so an exception from AddUserRubric can
// also come after the row was inserted.
void reloadUserRubrics() {
    reopen(DataModule1->TblUserTopic);
}
} // namespace

void AddUserRubric(TTown&, const QString& Name, int32_t IconId) {
    DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("INSERT INTO usertopics (name, id_icon) VALUES (:n, :i)"),
                                           {{QStringLiteral(":n"), Name}, {QStringLiteral(":i"), IconId}});
    // The insert names no id, so the new rubric reaches UserTopics by reading the table again.
    reloadUserRubrics();
}

void UpdateUserRubric(TTown& Town, int32_t Id, const QString& Name, int32_t IconId) {
    DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("UPDATE usertopics SET name = :n, id_icon = :i WHERE id = :id"),
                                           {{QStringLiteral(":n"), Name},
                                            {QStringLiteral(":i"), IconId},
                                            {QStringLiteral(":id"), Id}});
    // The rubric is changed in place instead of reloading the table, so the list keeps its order
    // and pointers into it stay good.
    for (const auto& t : Town.Base->UserTopics)
        if (t && t->Id == Id) {
            t->Name = Name;
            t->IconId = IconId;
        }
}

void DeleteUserRubric(TTown& Town, int32_t Id) {
    DataModule1->ADOUserConnection.ExecSQL(QStringLiteral("DELETE FROM usertopics WHERE id = :id"),
                                           {{QStringLiteral(":id"), Id}});
    RefArray<TTopic>& list = Town.Base->UserTopics;
    // remove_if moves the entries that stay to the front in their old order, empty ones included,
    // and erase cuts off the rest.
    list.erase(std::remove_if(list.begin(), list.end(), [Id](const auto& t) { return t && t->Id == Id; }),
               list.end());
}

int UserRubricCardCount(int32_t Id) {
    plat::db::Query& q = DataModule1->qUJumps;
    q.Close();
    q.SQL = QStringLiteral("SELECT COUNT(*) AS n FROM uJumps WHERE id_utopic = :t");
    q.Parameters = {{QStringLiteral(":t"), Id}};
    q.Open();
    // COUNT answers with one row even for a rubric without links, so the field can be read without
    // a check and is then 0.
    const int n = q.FieldByName(QStringLiteral("n")).AsInteger();
    q.Close();
    return n;
}

void AssignUserRubrics(TTown& Town, TMain& Card, const QStringList& Names) {
    QString ids;
    plat::db::Query& q = DataModule1->qUJumps;
    for (const QString& name : Names) {
        const TTopic* rubric = UserRubricByName(*Town.Base, name);
        // A name without a rubric would link the card to rubric -1.
        if (rubric == nullptr) continue;
        Card.UserTopicIds.push_back(rubric->Id);
        // Each id is followed by a semicolon, the last one too: rubrics 3 and 8 give "3;8;".
        ids += QString::number(rubric->Id) + u';';
        const plat::db::Params link = {{QStringLiteral(":c"), Card.Id}, {QStringLiteral(":r"), rubric->Id}};
        q.Close();
        q.SQL = QStringLiteral("SELECT id FROM uJumps WHERE id_main = :c AND id_utopic = :r");
        q.Parameters = link;
        q.Open();
        // Asked before the insert, so assigning the same rubric again adds no second row to
        // uJumps.
        const bool linked = !q.IsEmpty();
        q.Close();
        if (!linked)
            DataModule1->ADOUserConnection.ExecSQL(
                QStringLiteral("INSERT INTO uJumps (id_main, id_utopic) VALUES (:c, :r)"), link);
    }
    // The column is overwritten, not extended: it holds just the rubrics found in this call and
    // becomes empty when no name was known. Main is reached through another connection than
    // uJumps, so this update runs on its own after the links.
    DataModule1->ADOConnection1.ExecSQL(QStringLiteral("UPDATE Main SET id_uTopics = :t WHERE Id = :id"),
                                        {{QStringLiteral(":t"), ids}, {QStringLiteral(":id"), Card.Id}});
}
