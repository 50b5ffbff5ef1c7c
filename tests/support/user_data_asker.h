// A stand-in for the questions of the user-data commands: scripted answers, each
// question recorded. Empty scripts answer "cancelled".
#pragma once

#include "features/userdata/user_data.h"

#include <QStringList>

#include <deque>
#include <optional>

namespace testsupport {

// Each kind of question draws on its own queue, front first, so a test can fill the three scripts
// in any order relative to each other.
class ScriptedUserDataAsker : public UserDataAsker {
public:
    std::optional<QString> AskComment(const QString& Initial) override {
        commentProposals << Initial;
        return next(comments);
    }
    std::optional<TUserRubricEntry> AskUserRubric(const QString& Caption, const TUserRubricEntry&) override {
        rubricCaptions << Caption;
        return next(rubrics);
    }
    // Only the answer is scripted here; unlike the other two questions, this one leaves no record.
    std::optional<QStringList> ChooseUserRubrics(const TMain&) override { return next(choices); }

    std::deque<std::optional<QString>> comments;
    std::deque<std::optional<TUserRubricEntry>> rubrics;
    std::deque<std::optional<QStringList>> choices;
    QStringList commentProposals;
    QStringList rubricCaptions;

private:
    // A queued std::nullopt cancels one question and is used up, so later ones can still be
    // answered; an exhausted script goes on cancelling.
    template <class T> static std::optional<T> next(std::deque<std::optional<T>>& script) {
        if (script.empty()) return std::nullopt;
        std::optional<T> answer = script.front();
        script.pop_front();
        return answer;
    }
};

} // namespace testsupport
