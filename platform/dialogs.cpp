/*
 * Shows the program's message boxes, its input, file, colour and print dialogs, and the window of
 * a long task. The free functions pack their arguments into a request and pass it to the sink in
 * use: the one set by setMessageSink, or else the built-in desktop one. For text, files and
 * colours the caller's variable changes only when the dialog was accepted. ProgressTask draws its
 * own window and merely reports each step to the sink, which may stop the task. The sink pointer
 * is shared by the whole process and not owned, so a sink must be unset before it is destroyed.
 */
#include "platform/dialogs.h"

#include "platform/screen_fit.h"

#include <QApplication>
#include <QEventLoop>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace plat {

namespace {

class DesktopSink : public MessageSink {
public:
    MsgResult show(const MessageRequest& r) override {
        QMessageBox box;
        box.setWindowFlags(kCloseOnlyDialog);
        // Over the window the user works in: window managers give such a box
        // neither a minimise nor a maximise button.
        if (const QWidget* active = QApplication::activeWindow(); active != nullptr && active->windowHandle()) {
            // Creates the native window now: before the first show windowHandle() would still be
            // null on the next line.
            box.winId();
            box.windowHandle()->setTransientParent(active->windowHandle());
        }
        switch (r.kind) {
        case MsgKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
        case MsgKind::Information: box.setIcon(QMessageBox::Information); break;
        case MsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgKind::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
        }
        box.setWindowTitle(r.caption.isEmpty() ? QApplication::applicationDisplayName() : r.caption);
        box.setText(r.text);
        switch (r.buttons) {
        case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        KeepTitleWhole(&box);
        switch (box.exec()) {
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Cancel: return MsgResult::Cancel;
        // Ok arrives here, as would any code not listed above. A Yes/No box then answers No, so
        // that only the Yes button itself gives Yes.
        default: return r.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
        }
    }
    std::optional<QString> input(const InputRequest& r) override {
        const std::unique_ptr<QInputDialog> dialog = MakeInputDialog(r);
        // An accepted empty text comes back as an empty string, which callers can tell from the
        // nullopt of Cancel.
        if (dialog->exec() != QDialog::Accepted) return std::nullopt;
        return dialog->textValue();
    }
    std::optional<QString> file(const FileRequest& r) override {
        QFileDialog dialog(nullptr, r.title, r.fileName, r.filter);
        dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // AnyFile lets the user name a file that does not exist yet; ExistingFile does not.
        dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Qt adds the suffix only to a name typed without one: with "txt", "report" becomes
        // "report.txt" while "report.csv" stays.
        if (r.save && !r.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(r.defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
    std::optional<TColor> color(TColor initial) override {
        const QColor chosen = QColorDialog::getColor(toQColor(initial));
        // Qt reports Cancel as an invalid colour.
        if (!chosen.isValid()) return std::nullopt;
        return fromQColor(chosen);
    }
    bool print(QPrinter& printer, const PrintRequest& r) override {
        return MakePrintDialog(printer, r)->exec() == QDialog::Accepted;
    }
};

} // namespace

std::unique_ptr<QInputDialog> MakeInputDialog(const InputRequest& request) {
    auto dialog = std::make_unique<QInputDialog>();
    dialog->setWindowTitle(request.caption);
    dialog->setLabelText(request.prompt);
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setTextValue(request.value);
    // Asked before KeepTitleWhole, so the layout already exists when that gets the dialog.
    dialog->sizeHint(); // the dialog makes its layout only when asked for its size
    KeepTitleWhole(dialog.get());
    return dialog;
}

std::unique_ptr<QPrintDialog> MakePrintDialog(QPrinter& printer, const PrintRequest& request) {
    auto dialog = std::make_unique<QPrintDialog>(&printer, request.parent);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    // Printing to a file stays allowed: without a printer it is the only way.
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->setMinMax(request.minPage, request.maxPage);
    // Set on the printer itself before the dialog is shown, so the full range stays there even
    // when the user cancels.
    printer.setFromTo(request.minPage, request.maxPage);
    printer.setCollateCopies(true);
    return dialog;
}

namespace {

// A static inside a function is ready at its first use, whatever the order in which other files'
// globals are initialised. The reference lets setMessageSink assign through it.
MessageSink*& current() {
    static MessageSink* sink = nullptr;
    return sink;
}

} // namespace

void setMessageSink(MessageSink* sink) { current() = sink; }

// The desktop sink is built on the first call and lives until the program ends, so the result is
// never null.
MessageSink* messageSink() {
    static DesktopSink desktop;
    return current() ? current() : &desktop;
}

MsgResult showMessageBox(const MessageRequest& request) { return messageSink()->show(request); }

// The empty braces are the caption, so the desktop box takes the application's title.
void ShowMessage(const QString& text) { showMessageBox({MsgKind::Plain, text, {}, MsgButtons::Ok}); }

MsgResult MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons) {
    return showMessageBox({kind, text, {}, buttons});
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
    const std::optional<QString> entered = messageSink()->input({caption, prompt, value});
    if (!entered) return false;
    value = *entered;
    return true;
}

// Works on pairs of description and patterns: "Images (*.bmp)|*.bmp;*.Dib" splits into two parts,
// the description is cut to "Images", and the result is "Images (*.bmp *.BMP *.dib *.DIB)".
QString QtFileFilter(const QString& vclFilter) {
    const QStringList parts = vclFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Needs both halves of a pair: a last description without patterns, or the empty part after a
    // closing "|", is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // Qt reads the patterns from the description's parentheses: they are rebuilt.
        const qsizetype open = description.lastIndexOf(QLatin1Char('('));
        // A bracket at the very start is kept, since cutting there would leave no description.
        if (open > 0 && description.endsWith(QLatin1Char(')'))) description = description.left(open).trimmed();
        QStringList patterns;
        for (const QString& raw : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = raw.trimmed();
            // The two spellings of "*.*" are equal, so the check for duplicates lists it once.
            for (const QString& p : {pattern.toLower(), pattern.toUpper()})
                if (!p.isEmpty() && !patterns.contains(p)) patterns.append(p);
        }
        if (patterns.isEmpty()) continue;
        filters.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

bool OpenFileDialog(const QString& title, const QString& vclFilter, QString& fileName) {
    const std::optional<QString> chosen = messageSink()->file({false, title, QtFileFilter(vclFilter), {}, fileName});
    if (!chosen) return false;
    fileName = *chosen;
    return true;
}

bool SaveFileDialog(const QString& title, const QString& vclFilter, const QString& defaultExt, QString& fileName) {
    const std::optional<QString> chosen =
        messageSink()->file({true, title, QtFileFilter(vclFilter), defaultExt, fileName});
    if (!chosen) return false;
    fileName = *chosen;
    return true;
}

bool ColorDialog(TColor& color) {
    const std::optional<TColor> chosen = messageSink()->color(color);
    if (!chosen) return false;
    color = *chosen;
    return true;
}

bool PrintDialog(QPrinter& printer, int minPage, int maxPage, QWidget* parent) {
    return messageSink()->print(printer, {minPage, maxPage, parent});
}

namespace {

// A window manager maps a new window a moment after show(): until then nothing
// paints, and a long step after the first would leave a hole in the screen where
// the progress window stands. Waits (briefly) for the window to be exposed, then
// paints it at once.
class ExposeWatcher : public QObject {
public:
    explicit ExposeWatcher(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An expose event also comes when a window stops being exposed, hence the look at
        // isExposed(). The event is never swallowed, as the window needs it to paint.
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed()) loop_.quit();
        }
        return false;
    }

private:
    // Not owned: the loop must outlive the watcher, which is why waitUntilExposed declares the
    // loop first.
    QEventLoop& loop_;
};

void waitUntilExposed(QWidget* widget) {
    // The nested loop below can run code that deletes the widget or its window. These pointers
    // turn null then, and are tested again after the loop.
    const QPointer<QWidget> guard(widget);
    const QPointer<QWindow> window(widget->windowHandle());
    if (window == nullptr) return;
    if (!window->isExposed()) {
        QEventLoop loop;
        ExposeWatcher watcher(loop);
        window->installEventFilter(&watcher);
        // Ends the wait after half a second if the window never gets exposed. With the loop as its
        // context, a timer still pending when the loop is destroyed does nothing.
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        // Clicks and key presses stay queued during the wait and are handled by a later round of
        // events.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (window != nullptr) window->removeEventFilter(&watcher);
    }
    if (guard != nullptr && guard->isVisible()) guard->repaint();
}

} // namespace

ProgressTask::ProgressTask(const QString& caption, QWidget* parent)
    : caption_(caption), dialog_(new QProgressDialog(parent)) {
    dialog_->setWindowTitle(caption);
    dialog_->setCancelButtonText(QStringLiteral("Отмена"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    // Left on, these two would reset and hide the window as soon as the value reached the maximum,
    // though a task may go on with further steps.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    // Qt would otherwise hold the window back for its default delay.
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(320);
    KeepTitleWhole(dialog_);
    // Override cursors form a stack, so this one is matched by exactly one restore in the
    // destructor; this is also why the task cannot be copied.
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

ProgressTask::~ProgressTask() {
    QApplication::restoreOverrideCursor();
    // A parent that died first has already deleted the dialog; the pointer is then null and the
    // delete does nothing.
    delete dialog_.data();
}

bool ProgressTask::Step(const QString& text, int value, int maximum) {
    // A stop is final: later calls return at once, without touching the window or asking the sink.
    if (stopped_ || dialog_ == nullptr) return false;
    dialog_->setLabelText(text);
    dialog_->setMaximum(std::max(maximum, 0));
    // The value is kept within the range: 12 of 10 shows as 10. A maximum of 0 or less gives the
    // range 0 to 0, which Qt draws as a bar without measure.
    dialog_->setValue(maximum > 0 ? std::clamp(value, 0, maximum) : 0);
    if (!dialog_->isVisible()) {
        dialog_->show();
        waitUntilExposed(dialog_);
        // The wait ran an event loop, in which the dialog may have been deleted.
        if (dialog_ == nullptr) return false;
    }
    // The window paints, the stop button answers; the rest of the program waits for the task.
    QCoreApplication::processEvents();
    // The order matters: the dialog is tested for null before it is asked, and the sink hears of
    // the step only when the user has not already stopped the task.
    stopped_ = dialog_ == nullptr || dialog_->wasCanceled() ||
               !messageSink()->progress({caption_, text, value, maximum});
    return !stopped_;
}

} // namespace plat
