// The update centre: one per user session, living in the tray.
#include "platform/single_instance.h"
#include "platform/translations.h"
#include "updates/update_centre.h"
#include "updates/update_window.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kEditionName = QStringLiteral("вельМОРА");
constexpr int kSiteIndex = 3;

int signalPipe[2] = {-1, -1};
// What a termination signal does once the centre exists; until then it only quits.
std::function<void()> onTerminationSignal;

void onTerminate(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGHUP (the end of the session, a service stop) end the centre
// through the event loop, so the options are saved on the way out. Installed
// before the single-instance socket exists: a signal sent as soon as the socket
// is seen must not find the default action.
void watchTerminationSignals(QObject* context) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        if (onTerminationSignal)
            onTerminationSignal();
        else
            QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

// Every request to quit (the window, the session manager's end) ends a running
// transfer before the event loops unwind, so no later step of a run starts.
class QuitWatcher : public QObject {
public:
    explicit QuitWatcher(TUpdateCentre& centre) : centre_(centre) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) centre_.EndNow();
        return false;
    }

private:
    TUpdateCentre& centre_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    plat::installQtTranslation(app);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Центр обновления"));
    // The desktop entry's name: Wayland's app id, by which the desktop finds its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora-updater"));
    QApplication::setWindowIcon(Tupdateform::TrayImage(0));
    watchTerminationSignals(&app);

    // A second start wakes the first and ends before making any window.
    plat::SingleInstance guard(TUpdater::GetEditionFolder(kEditionName) + QStringLiteral("-updater"));
    if (guard.Check() == plat::SingleInstance::Role::Second) return 0;

    TUpdateCentre centre(kEditionName);
    centre.SiteIndex = kSiteIndex;
    Tupdateform form(centre);
    guard.OnActivate = [&form] { form.ActivateFromSecond(); };

    const auto saveAndQuit = [&centre] {
        centre.EndNow();
        QCoreApplication::quit();
    };
    onTerminationSignal = saveAndQuit;
    QuitWatcher quitWatcher(centre);
    app.installEventFilter(&quitWatcher);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&centre](QSessionManager&) { centre.SaveOptionsAtEnd(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&centre] { centre.EndNow(); });
    QObject::connect(&centre, &TUpdateCentre::QuitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    form.TrayIconStartup();
    QTimer::singleShot(0, &centre, &TUpdateCentre::FormCreate);
    return app.exec();
}
