// Stand-ins for the platform's replaceable interfaces: they record what the
// program would have shown or started, and give scripted answers.
#pragma once

#include "platform/dialogs.h"
#include "platform/shell.h"

#include <QApplication>
#include <QCursor>
#include <QProgressDialog>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

// Installs itself as the message sink for its lifetime.
class MessageRecorder : public plat::MessageSink {
public:
    MessageRecorder() { plat::setMessageSink(this); }
    ~MessageRecorder() override { plat::setMessageSink(nullptr); }

    plat::MsgResult show(const plat::MessageRequest& request) override {
        shown.push_back(request);
        if (answers.empty()) return request.buttons == plat::MsgButtons::YesNo ? plat::MsgResult::Yes
                                                                               : plat::MsgResult::Ok;
        const plat::MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }

    QStringList texts() const {
        QStringList t;
        for (const auto& r : shown) t.append(r.text);
        return t;
    }

    // Input boxes: each asked one is recorded and takes the next answer (none left: Cancel).
    std::optional<QString> input(const plat::InputRequest& request) override {
        asked.push_back(request);
        if (inputs.empty()) return std::nullopt;
        // Taken apart: gcc's optimiser warns of a copied optional<QString> as maybe uninitialised.
        const bool answered = inputs.front().has_value();
        const QString text = answered ? *inputs.front() : QString();
        inputs.pop_front();
        if (!answered) return std::nullopt;
        return text;
    }

    // File and colour dialogs: recorded; each takes the next scripted answer (none left: Cancel).
    std::optional<QString> file(const plat::FileRequest& request) override {
        files.push_back(request);
        if (fileAnswers.empty()) return std::nullopt;
        const QString name = fileAnswers.front();
        fileAnswers.pop_front();
        if (name.isEmpty()) return std::nullopt;
        return name;
    }
    std::optional<plat::TColor> color(plat::TColor initial) override {
        colorsAsked.push_back(initial);
        if (colorAnswers.empty()) return std::nullopt;
        const plat::TColor c = colorAnswers.front();
        colorAnswers.pop_front();
        return c;
    }

    // Print dialogs: recorded; PrintAnswer plays the user (set the printer, accept); none: Cancel.
    bool print(QPrinter& printer, const plat::PrintRequest& request) override {
        prints.push_back(request);
        return PrintAnswer ? PrintAnswer(printer, request) : false;
    }

    // Steps of long tasks: recorded with whether a progress window showed the step's text and the
    // cursor was busy; StopAtStep (counted from 1, 0: never) plays the user's "Отмена".
    bool progress(const plat::ProgressStep& step) override {
        bool window = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d != nullptr && d->isVisible())
                window = window || d->labelText() == step.text;
        const QCursor* cursor = QApplication::overrideCursor();
        steps.push_back({step, window, cursor != nullptr && cursor->shape() == Qt::BusyCursor});
        return StopAtStep == 0 || static_cast<int>(steps.size()) < StopAtStep;
    }
    struct Progress {
        plat::ProgressStep step;
        bool shownInWindow = false;
        bool busyCursor = false;
    };
    std::vector<Progress> steps;
    int StopAtStep = 0;

    std::vector<plat::MessageRequest> shown;
    std::deque<plat::MsgResult> answers;
    std::vector<plat::InputRequest> asked;
    std::deque<std::optional<QString>> inputs;
    std::vector<plat::FileRequest> files;
    std::deque<QString> fileAnswers; // an empty name cancels
    std::vector<plat::TColor> colorsAsked;
    std::deque<plat::TColor> colorAnswers;
    std::vector<plat::PrintRequest> prints;
    std::function<bool(QPrinter&, const plat::PrintRequest&)> PrintAnswer;
};

// Installs itself as the shell for its lifetime; runs nothing.
class ShellRecorder : public plat::Shell {
public:
    struct Call {
        QString what; // "open", "start" or "run"
        QString target;
        QStringList arguments;
        QString workingDir;
    };

    ShellRecorder() { plat::setShell(this); }
    ~ShellRecorder() override { plat::setShell(nullptr); }

    bool open(const QString& target) override {
        calls.push_back({"open", target, {}, {}});
        return openResult;
    }
    bool start(const QString& program, const QStringList& arguments, const QString& workingDir) override {
        calls.push_back({"start", program, arguments, workingDir});
        return true;
    }
    int runAndWait(const QString& program, const QStringList& arguments, const QString& workingDir,
                   int) override {
        calls.push_back({"run", program, arguments, workingDir});
        return exitCode;
    }

    std::vector<Call> calls;
    int exitCode = 0;
    bool openResult = true; // false: nothing on the desktop opens a link
};

} // namespace testsupport
