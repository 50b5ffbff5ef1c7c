/*
 * Ties the user's data to the main window: rubric links clicked on a card open the rubric page,
 * and the comment commands run the functions that store comments. The constructor registers both
 * link styles and the destructor withdraws them, so the shell has to outlive this object.
 */
#include "features/userdata/user_data_feature.h"

#include "features/cards/rv_styles.h"
#include "features/core/guide_shell.h"
#include "features/userdata/comment_window.h"
#include "platform/dialogs.h"
#include "towndata/data_module.h"
#include "towndata/user_db.h"

#include <QPlainTextEdit>
#include <QPointer>

std::optional<QString> CommentWindowAsker::AskComment(const QString& Initial) {
    TfComment dialog(shell_.window());
    dialog.sMemo1->setPlainText(Initial);
    // Cancel gives nullopt, while OK on an emptied memo gives an empty string. EditComment relies
    // on the difference: the first leaves the comment, the second deletes it.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.sMemo1->toPlainText();
}

UserDataFeature::UserDataFeature(GuideShell& Shell, QWidget* RubricsPage, QWidget* BookmarksPage, QWidget* Host)
    : shell_(Shell), commentWindow_(Shell), suggestions_(Shell, Host), rubrics_(Shell, RubricsPage, commentWindow_),
      bookmarks_(BookmarksPage) {
    shell_.cardLinks().registerStyle(rvs::sTopics, *this);
    shell_.cardLinks().registerStyle(rvs::sUserTopics, *this);
}

UserDataFeature::~UserDataFeature() {
    shell_.cardLinks().unregister(*this);
}

void UserDataFeature::townActivated(TTown& Town) {
    bookmarks_.FillBookmarkList(Town);
    rubrics_.FillRubricList(Town);
}

void UserDataFeature::cardLink(const CardLink& link) {
    if (link.Style == rvs::sTopics)
        rubrics_.ShowRubricByName(link.Text);
    else if (link.Style == rvs::sUserTopics)
        rubrics_.ShowUserRubric(link.Tag);
}

void UserDataFeature::UseAsker(UserDataAsker& Ask) {
    // Only the address is kept, so Ask has to live as long as commands can come.
    ask_ = &Ask;
    rubrics_.UseAsker(Ask);
}

void UserDataFeature::CommentCommand(TTown& Town, int Command, int32_t CardId) {
    if (!Town.Base || DataModule1 == nullptr) return;
    try {
        if (Command == 4) AddComment(Town, CardId, *ask_);
        else if (Command == 5) EditComment(Town, CardId, *ask_);
        else if (Command == 8) DeleteComment(Town, CardId);
    } catch (const std::exception& e) {
        // No exception leaves the menu's slot; what was not stored is said.
        const QString failure =
            Command == 8 ? QStringLiteral("Ошибка при удалении комментария. Комментарий не удалён: ")
                         : QStringLiteral("Ошибка при сохранении комментария. Комментарий не сохранён: ");
        plat::MessageDlg(failure + UserDbWriteFailure(e) + u'.', plat::MsgKind::Error);
    }
    // Also reached after a failure, so the list shows what the cards hold now.
    shell_.showCardList(Town, 1);
}
