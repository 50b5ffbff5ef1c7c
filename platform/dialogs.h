// Message boxes. Everything the programs show goes through one replaceable sink, so
// tests see exactly the boxes a user would have seen, and answer them.
#pragma once

#include "platform/color.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QInputDialog;
class QPrintDialog;
class QPrinter;
class QProgressDialog;
class QWidget;

namespace plat {

enum class MsgKind { Plain, Information, Warning, Error, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageRequest {
    MsgKind kind = MsgKind::Plain;
    QString text;
    QString caption; // empty: the application title
    MsgButtons buttons = MsgButtons::Ok;
};

// A one-line input box: caption, prompt and the proposed text.
struct InputRequest {
    QString caption;
    QString prompt;
    QString value;
};

// The desktop's text question, unshown: wide enough for its title.
std::unique_ptr<QInputDialog> MakeInputDialog(const InputRequest& request);

// An open or save dialog. Filter is already in Qt's form (see QtFileFilter).
struct FileRequest {
    bool save = false;
    QString title;
    QString filter;
    QString defaultSuffix; // without the dot; save dialogs only
    QString fileName;      // proposed name or folder
};

// A print dialog for pages minPage..maxPage of a document on printer.
struct PrintRequest {
    int minPage = 1;
    int maxPage = 1;
    QWidget* parent = nullptr;
};

// The desktop's print dialog, unshown: page numbers and collation allowed, a
// selection not, printing to a file allowed; printer's range set to the request's.
std::unique_ptr<QPrintDialog> MakePrintDialog(QPrinter& printer, const PrintRequest& request);

// One step of a long task: what its progress window shows, value of maximum
// (maximum 0: no measure, only that the work goes on).
struct ProgressStep {
    QString caption;
    QString text;
    int value = 0;
    int maximum = 0;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual MsgResult show(const MessageRequest& request) = 0;
    // The entered text, or nullopt for Cancel. A sink without input boxes cancels.
    virtual std::optional<QString> input(const InputRequest&) { return std::nullopt; }
    // The chosen file, or nullopt for Cancel. A sink without file dialogs cancels.
    virtual std::optional<QString> file(const FileRequest&) { return std::nullopt; }
    // The chosen colour, or nullopt for Cancel. A sink without colour dialogs cancels.
    virtual std::optional<TColor> color(TColor) { return std::nullopt; }
    // True when the print dialog was accepted; the printer then holds the choice.
    // A sink without print dialogs cancels.
    virtual bool print(QPrinter&, const PrintRequest&) { return false; }
    // Each step of a long task, after its progress window shows it; false stops
    // the task as its stop button would. A sink without progress lets it run.
    virtual bool progress(const ProgressStep&) { return true; }
};

// The sink in use; nullptr restores the desktop boxes. Not owned.
void setMessageSink(MessageSink* sink);
MessageSink* messageSink();

MsgResult showMessageBox(const MessageRequest& request);

// Delphi's ShowMessage: a plain box with one OK button.
void ShowMessage(const QString& text);
// Delphi's MessageDlg.
MsgResult MessageDlg(const QString& text, MsgKind kind, MsgButtons buttons = MsgButtons::Ok);
// Delphi's InputQuery: true with value replaced by the entered text on OK, false on Cancel.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

// A filter of the form "Bitmaps (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg" as a Qt filter:
// "Bitmaps (*.bmp *.BMP);;JPEG (*.jpg *.JPG)". Each pattern also appears in lower and
// upper case, since file names on Linux keep their letter case.
QString QtFileFilter(const QString& vclFilter);
// Open and save dialogs (filters in the "|" form): true with fileName set on OK.
bool OpenFileDialog(const QString& title, const QString& vclFilter, QString& fileName);
bool SaveFileDialog(const QString& title, const QString& vclFilter, const QString& defaultExt, QString& fileName);
// The colour dialog: true with color set on OK.
bool ColorDialog(TColor& color);
// The print dialog, page numbers and collation allowed, a selection not: true
// when accepted, with printer's page range set within minPage..maxPage.
bool PrintDialog(QPrinter& printer, int minPage, int maxPage, QWidget* parent);

// A long task run on the GUI thread: for its lifetime a progress window with a
// stop button ("Отмена") and a busy cursor. Each Step shows how far the task
// is and lets the windows paint and the stop button answer.
class ProgressTask {
public:
    ProgressTask(const QString& caption, QWidget* parent);
    ~ProgressTask();
    ProgressTask(const ProgressTask&) = delete;
    ProgressTask& operator=(const ProgressTask&) = delete;

    // False once the task has been stopped.
    bool Step(const QString& text, int value, int maximum);
    bool Stopped() const { return stopped_; }

private:
    QString caption_;
    QPointer<QProgressDialog> dialog_; // deleted with the task
    bool stopped_ = false;
};

// Window flags of a dialog that offers only its close button in the title: a
// message or a small editor has nothing to minimise or maximise.
inline constexpr Qt::WindowFlags kCloseOnlyDialog =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace plat
