#include "platform/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace plat {

namespace {

class DesktopSink : public MessageSink {
public:
    MsgResult show(const MessageRequest& r) override {
        QMessageBox box;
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
        switch (box.exec()) {
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Cancel: return MsgResult::Cancel;
        default: return r.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
        }
    }
    std::optional<QString> input(const InputRequest& r) override {
        bool ok = false;
        const QString text = QInputDialog::getText(nullptr, r.caption, r.prompt, QLineEdit::Normal, r.value, &ok);
        if (!ok) return std::nullopt;
        return text;
    }
};

MessageSink*& current() {
    static MessageSink* sink = nullptr;
    return sink;
}

} // namespace

void setMessageSink(MessageSink* sink) { current() = sink; }

MessageSink* messageSink() {
    static DesktopSink desktop;
    return current() ? current() : &desktop;
}

MsgResult showMessageBox(const MessageRequest& request) { return messageSink()->show(request); }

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

} // namespace plat
