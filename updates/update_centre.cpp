/*
 * Drives the update centre without drawing it: it keeps a listing of rows and some button states,
 * and tells the view through signals when they change. A check asks Updater for the server list
 * and turns it into Listing; an install downloads the checked rows, queues them, runs the
 * installer and then checks again. A countdown can start the install by itself. Updater.Busy keeps
 * a check or a second install from starting during an install, and terminating_ makes a running
 * install wind up early.
 */
#include "updates/update_centre.h"

#include "platform/dialogs.h"
#include "platform/private_folder.h"
#include "platform/shell.h"
#include "updates/format_size.h"

#include <QDir>
#include <QTimer>

#include <array>
#include <exception>

namespace {

// Month names of the town versions; index 0 is empty.
constexpr std::array<const char*, 13> kMonthNames = {
    "",     "Январь", "Февраль",  "Март",    "Апрель", "Май",     "Июнь",
    "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь",
};

// Rows alternate between these two by their position within a section, so each section starts with
// kOddRow.
const QColor kOddRow(244, 248, 253);
const QColor kEvenRow(228, 238, 253);

// Adapts QTimer to the countdown interface, so that SetCountdownTimer can put another
// implementation in its place.
class QtCountdownTimer : public TCountdownTimer {
public:
    explicit QtCountdownTimer(TUpdateCentre* centre) {
        // One tick per second is what makes CountdownLength a number of seconds.
        timer_.setInterval(1000);
        QObject::connect(&timer_, &QTimer::timeout, centre, &TUpdateCentre::TimerUpdTimer);
    }
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

// The range check protects the array index. Month 3 of 2024 gives "Версия: Март 2024", month 13
// gives "Версия: ошибка 2024", and month 0 is accepted with an empty name.
QString townVersionText(const TTownVersion& v) {
    if (v.month > 12 || v.month < 0) return QStringLiteral("Версия: ошибка ") + QString::number(v.year);
    return QStringLiteral("Версия: ") + QString::fromUtf8(kMonthNames[static_cast<size_t>(v.month)]) + ' ' +
           QString::number(v.year);
}

QString programmVersionText(const TProgrammVersion& v) {
    return QStringLiteral("Версия: %1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build);
}

} // namespace

TUpdateCentre::TUpdateCentre(const QString& editionName, QObject* parent)
    : QObject(parent), EditionName(editionName), InstallCaption(InstallCaptionText()),
      timer_(std::make_unique<QtCountdownTimer>(this)) {}

TUpdateCentre::~TUpdateCentre() = default;

// The previous timer is destroyed, and a countdown running on it ends. Nothing is connected or
// started here: the new timer has to call TimerUpdTimer itself.
void TUpdateCentre::SetCountdownTimer(std::unique_ptr<TCountdownTimer> timer) { timer_ = std::move(timer); }

void TUpdateCentre::FormCreate() {
    emit Animate(false);
    Updater.UpdaterOptions.EditionName = EditionName;
    Updater.ExeBaseName = TUpdater::GetExeBaseName(EditionName);
    Updater.UpdaterOptions.Load();
    // From here on SaveOptionsAtEnd may write; ending before this point leaves the stored options
    // alone.
    loaded_ = true;
    CountdownLength = 20;
    RunMainCaption = QStringLiteral("Запустить ") + EditionName;
    if (EditionName == QStringLiteral("Лимбра"))
        InstallImage = 1;
    else if (EditionName == QStringLiteral("вельМОРА") || EditionName == QStringLiteral("орнЕСТА"))
        InstallImage = 2;
    else
        InstallImage = 0;
    emit StateChanged();
    // With the automatic check on, the check runs inside this call; otherwise the listing only
    // shows how to start one.
    if (Updater.UpdaterOptions.AutoCheckUpdate)
        sbbCheckClick();
    else
        CreateDocUpdate(1);
}

// Returns at once during an install, since a new server list would replace the packages that
// install is working on.
void TUpdateCentre::sbbCheckClick() {
    if (Updater.Busy) return;
    emit Animate(true);
    try {
        Updater.SetupHttpClient();
        // The listing reads Installed and UpdateAvailable, so it is built only after the scan, the
        // load and the marking are done.
        Updater.ScanInstalledTowns();
        if (Updater.LoadServerList(SiteIndex)) {
            Updater.MarkUpdates();
            int upd = 0, prog = 0, fresh = 0;
            const int n = CreateDocUpdate(0, upd, prog, fresh);
            if (n == 0) {
                timer_->stop();
                StopVisible = false;
                InstallEnabled = false;
                SizeVisible = false;
            } else {
                InstallEnabled = true;
                UpdateSelectedSize();
                // Only updates of what is already there raise a balloon or a countdown. With no
                // updates and five new towns, the install button is enabled and the towns are
                // listed, but nothing starts by itself.
                if (upd + prog > 0) {
                    const QString title = QStringLiteral("Доступны обновления для ") + EditionName;
                    if (Updater.UpdaterOptions.UpdateMode == 0) {
                        emit Balloon(title,
                                     QStringLiteral("На сервере доступны обновления для компонентов справочника. "
                                                    "Загрузка начнется автоматически через %1 секунд.")
                                         .arg(CountdownLength),
                                     10, TBalloonIcon::Information);
                        // Starting from zero gives the user the full time again, even if an
                        // earlier countdown was stopped halfway.
                        CountdownTicks = 0;
                        timer_->start();
                        StopVisible = true;
                    } else if (Updater.UpdaterOptions.UpdateMode == 1) {
                        emit Balloon(title,
                                     QStringLiteral("На сервере доступны обновления для компонентов справочника. "
                                                    "Нажмите на это сообщение, чтобы выбрать компоненты для "
                                                    "обновления."),
                                     10, TBalloonIcon::Information);
                    }
                }
            }
        } else {
            emit Balloon(QStringLiteral("Ошибка"),
                         QStringLiteral("Ошибка во время соединения с сервером. Возможно отсутствует "
                                        "подключение к Интернет."),
                         10, TBalloonIcon::Error);
            CreateDocUpdate(2);
        }
    } catch (const std::exception& e) {
        // A malformed info.dat ends the check; the listing keeps what it showed and
        // the user is told why.
        plat::MessageDlg(QString::fromStdString(e.what()), plat::MsgKind::Error);
    }
    // Reached after success, a failed connection and a caught exception alike, so the animation
    // started above is ended in each case.
    emit StateChanged();
    emit Animate(false);
}

// For callers that do not need the counts per section.
int TUpdateCentre::CreateDocUpdate(int Mode) {
    int u = 0, p = 0, n = 0;
    return CreateDocUpdate(Mode, u, p, n);
}

// One of town and programm must be given; programm is dereferenced whenever town is null.
// sectionRow is the row's zero-based place in its section and affects only the colour.
void TUpdateCentre::addRow(const TUpdatedTown* town, const TUpdatedProgramm* programm, int sectionRow) {
    TListingItem item;
    item.kind = TListingItem::Kind::Row;
    TListingRow& r = item.row;
    r.color = sectionRow % 2 == 0 ? kOddRow : kEvenRow;
    if (town) {
        r.index = town->index;
        r.isTown = true;
        r.caption = town->tname;
        r.checked = town->UpdateAvailable;
        r.filesize = town->filesize;
        r.descr = {townVersionText(town->Version), QStringLiteral("Размер: ") + FormatSize(town->filesize)};
        // A default town is checked but hidden and locked, so the user cannot drop it. It still
        // counts in the selected size and is installed, because both go by checked alone.
        if (town->isDefault) {
            r.mandatory = true;
            r.checked = true;
            r.enabled = false;
            r.visible = false;
        }
    } else {
        r.index = programm->index;
        r.isTown = false;
        r.caption = programm->tname;
        r.checked = programm->UpdateAvailable;
        r.filesize = programm->filesize;
        r.descr = {programmVersionText(programm->Version),
                   QStringLiteral("Размер: ") + FormatSize(programm->filesize)};
        // A default program package stays visible; only its check box is locked, at the state set
        // above.
        if (programm->isDefault) r.enabled = false;
    }
    Listing.push_back(std::move(item));
}

// Mode 0 lists the packages and returns how many rows there are: 2 updates, 1 program and 3 new
// towns give 6. Modes 1 and 2 show only a text, return 1 and leave the three counters as they
// were.
int TUpdateCentre::CreateDocUpdate(int Mode, int& UpdCount, int& ProgCount, int& NewCount) {
    Listing.clear();
    const auto text = [this](TListingItem::Kind kind, const QString& t) {
        TListingItem item;
        item.kind = kind;
        item.text = t;
        Listing.push_back(std::move(item));
    };
    int answer = 1;
    if (Mode == 1) {
        text(TListingItem::Kind::Text,
             QStringLiteral("Чтобы получить информацию о доступных обновлениях нажмите кнопку \"Проверить "
                            "обновления\"."));
        text(TListingItem::Kind::Text,
             QStringLiteral("Если вы хотите автоматически получать информацию о доступных обновлениях, неоходимо "
                            "снять выделение с пункта \"Не проверять наличие обновлений\" в настройках."));
    } else if (Mode == 2) {
        text(TListingItem::Kind::Text, QStringLiteral("Ошибка во время соединения с сервером. Возможно "
                                                      "отсутствует подключение к Интернет."));
    } else if (Mode == 0) {
        UpdCount = ProgCount = NewCount = 0;
        bool headed = false;
        for (const auto& t : Updater.ServerTowns) {
            // Installed towns with an update go here and those not installed go to the last
            // section, so no town is listed twice; an installed town without an update is left
            // out.
            if (!(t->Installed && t->UpdateAvailable)) continue;
            // The heading is added with the first matching row, so a section without rows has no
            // heading.
            if (!headed) text(TListingItem::Kind::Heading, QStringLiteral("Доступные обновления:"));
            headed = true;
            // The counter's old value is the row's place in the section, and the increment counts
            // the row.
            addRow(t.get(), nullptr, UpdCount++);
        }
        headed = false;
        for (const auto& p : Updater.ServerProgramms) {
            if (!p->UpdateAvailable) continue;
            if (!headed) text(TListingItem::Kind::Heading, QStringLiteral("Обновление компонентов программы:"));
            headed = true;
            addRow(nullptr, p.get(), ProgCount++);
        }
        headed = false;
        for (const auto& t : Updater.ServerTowns) {
            if (t->Installed) continue;
            if (!headed) text(TListingItem::Kind::Heading, QStringLiteral("Доступные на сервере для установки:"));
            headed = true;
            addRow(t.get(), nullptr, NewCount++);
        }
        answer = UpdCount + ProgCount + NewCount;
        if (answer == 0)
            text(TListingItem::Kind::Heading, QStringLiteral("Вы имеете актуальные версии всех компонентов "
                                                             "программы. Обновление не требуется."));
    }
    emit ListingChanged();
    return answer;
}

// With a length of 20 the first tick shows (19), the twentieth shows (0), and the twenty-first
// starts the install.
void TUpdateCentre::TimerUpdTimer() {
    if (CountdownTicks < CountdownLength) {
        ++CountdownTicks;
        InstallCaption = InstallCaptionText() + QStringLiteral(" (%1)").arg(CountdownLength - CountdownTicks);
        emit StateChanged();
    } else {
        InstallCaption = InstallCaptionText();
        // Stopped before the install begins, so that no further tick arrives while it runs.
        timer_->stop();
        emit StateChanged();
        sbInstallClick();
    }
}

// Cancels the countdown but leaves the listing and its selection, so the user can still install by
// hand. CountdownTicks is reset when the next countdown starts.
void TUpdateCentre::sButton1Click() {
    timer_->stop();
    StopVisible = false;
    InstallCaption = InstallCaptionText();
    emit StateChanged();
}

// Looks through towns and programs together and takes the first match, so an index has to be
// unique across both. The pointer goes into Listing and must not be kept beyond the next rebuild;
// null means there is no such row.
TListingRow* TUpdateCentre::FindRow(int32_t index) {
    for (auto& item : Listing)
        if (item.kind == TListingItem::Kind::Row && item.row.index == index) return &item.row;
    return nullptr;
}

void TUpdateCentre::SetRowChecked(int32_t index, bool checked) {
    TListingRow* r = FindRow(index);
    // Locked or hidden rows ignore the request, which keeps mandatory packages selected.
    if (r && r->enabled && r->visible) {
        r->checked = checked;
        UpdateSelectedSize();
        emit StateChanged();
    }
}

// Hidden mandatory rows are included, so the sum can exceed what the visible check marks suggest.
int64_t TUpdateCentre::GetSelectedSize() const {
    int64_t sum = 0;
    for (const auto& item : Listing)
        if (item.kind == TListingItem::Kind::Row && item.row.checked) sum += item.row.filesize;
    return sum;
}

void TUpdateCentre::UpdateSelectedSize() {
    SizeVisible = true;
    SumSize = FormatSize(GetSelectedSize());
}

// The text is kept in the row as well as signalled, so a view that redraws from Listing still
// shows it. The signal goes out even when the row is no longer there.
void TUpdateCentre::setProgress(int32_t index, const QString& text) {
    if (TListingRow* r = FindRow(index)) r->progress = text;
    emit RowProgress(index, text);
}

void TUpdateCentre::installRun(bool& mainClosed, bool& quitAfter) {
    // Downloads, in listing order; the rows are looked up by index each time.
    std::vector<std::pair<int32_t, bool>> selected;
    // The selection is copied before the downloads, so later changes to Listing do not alter what
    // this run fetches.
    for (const auto& item : Listing)
        if (item.kind == TListingItem::Kind::Row && item.row.checked)
            selected.emplace_back(item.row.index, item.row.isTown);
    // Packages install into the program folder: one the user cannot write is said
    // before anything is downloaded.
    if (!selected.empty() && !plat::canCreateFilesIn(Updater.ProgramFolder())) {
        plat::MessageDlg(
            QStringLiteral("Обновления не могут быть установлены: нет права записи в папку программы "
                           "\"%1\". Запустите центр обновлений от имени пользователя, которому "
                           "разрешена запись в эту папку.")
                .arg(QDir::toNativeSeparators(Updater.ProgramFolder())),
            plat::MsgKind::Error);
        return;
    }
    if (!downloadRows(selected)) return;
    const std::vector<int32_t> queued = queueDownloaded(mainClosed, quitAfter);
    // With nothing queued, or when the centre is ending, the installer is not started, and
    // quitAfter is withdrawn so the caller does not take the quit path.
    if (queued.empty() || terminating_) {
        quitAfter = false;
        return;
    }
    runInstaller(queued, quitAfter);
}

// False when the centre is told to end on the way.
bool TUpdateCentre::downloadRows(const std::vector<std::pair<int32_t, bool>>& selected) {
    for (const auto& [index, isTown] : selected) {
        // Signal handlers and the download can lead to EndNow while this loop is running, so the
        // flag is tested again after each step that may let them in.
        if (terminating_) return false;
        setProgress(index, QStringLiteral("Загрузка.."));
        if (terminating_) return false;
        // The index is copied into row because C++17 lambdas cannot capture a structured binding
        // by name.
        const TProgressTarget progress = [this, row = index](const QString& t) { setProgress(row, t); };
        bool ok = false;
        if (isTown) {
            for (const auto& t : Updater.ServerTowns)
                if (t->index == index) ok = t->Download(Updater, progress);
        } else {
            for (const auto& p : Updater.ServerProgramms)
                if (p->index == index) ok = p->Download(Updater, progress);
        }
        if (terminating_) return false;
        // A failed download is reported and the loop goes on, so one bad package does not hold
        // back the others. An index found in neither list also ends up as an error, as ok stays
        // false.
        if (ok) {
            setProgress(index, QStringLiteral("Загружено. Ожидает установки"));
        } else {
            emit Balloon(QStringLiteral("Ошибка"), QStringLiteral("Произошла ошибка при загрузке обновлений."), 10,
                         TBalloonIcon::Information);
            setProgress(index, QStringLiteral("Ошибка при загрузке"));
        }
    }
    return true;
}

// Queue first and close a running program only for a package that will run; the rows queued.
std::vector<int32_t> TUpdateCentre::queueDownloaded(bool& mainClosed, bool& quitAfter) {
    std::vector<int32_t> queued;
    for (const auto& t : Updater.ServerTowns) {
        if (!t->Downloaded) continue;
        setProgress(t->index, QStringLiteral("Установка.."));
        // A package that cannot be queued is skipped before any program is closed on its account.
        if (!t->Queue(Updater)) continue;
        queued.push_back(t->index);
        t->UpdateAvailable = false;
        // Town data is used by the main program, so that is the one closed here. A nonzero result
        // is remembered, so that sbInstallClick starts the program again at the end.
        if (Updater.CloseRunningProgram(Updater.MainProgramFileName(), EditionName) != 0) mainClosed = true;
    }
    for (const auto& p : Updater.ServerProgramms) {
        if (!p->Downloaded) continue;
        setProgress(p->index, QStringLiteral("Установка.."));
        if (!p->Queue(Updater)) continue;
        queued.push_back(p->index);
        // A package with action 1 makes the centre quit once the installer has returned, instead
        // of checking again.
        if (p->action == 1) quitAfter = true;
        p->UpdateAvailable = false;
        // The centre's own package is left out, since closing its program would be aimed at the
        // centre itself in the middle of the install.
        if (!p->IsSelfPackage() && Updater.CloseRunningProgram(p->localFile, EditionName) != 0) mainClosed = true;
    }
    return queued;
}

void TUpdateCentre::runInstaller(const std::vector<int32_t>& queued, bool& quitAfter) {
    // Cleared before the start because the outcome is read back per package once the installer has
    // ended.
    Updater.ClearInstallResults();
    const int rc = plat::shell().runAndWait(Updater.InstallerPath(), Updater.InstallerArguments(), {}, 100);
    // What did not install is not offered again in this run: the user hears of it once.
    Updater.NoteFailedInstalls(queued, rc != -1);
    // Only -1 is taken as a failed run; any other exit code goes on to the count per package. The
    // centre then stays open, even if a queued package asked it to quit.
    if (rc == -1) {
        quitAfter = false;
        emit Balloon(QStringLiteral("Ошибка"), QStringLiteral("Во время установки обновлений произошла ошибка"), 20,
                     TBalloonIcon::Error);
        return;
    }
    Updater.RecordInstalled(queued);
    if (quitAfter) return;
    // Report what the installer really installed, not what was queued.
    const int installed = Updater.CountInstalled(queued);
    // Both messages can appear for one run: with 3 queued and 2 installed, the user sees a success
    // balloon for 2 and then the error.
    if (installed > 0)
        emit Balloon(EditionName + QStringLiteral(" успешно обновлено"),
                     QStringLiteral("Загружено и установлено обновлений: %1").arg(installed), 20,
                     TBalloonIcon::Information);
    if (installed < static_cast<int>(queued.size()))
        emit Balloon(QStringLiteral("Ошибка"), QStringLiteral("Во время установки обновлений произошла ошибка"), 20,
                     TBalloonIcon::Error);
}

void TUpdateCentre::sbInstallClick() {
    if (Updater.Busy) return;
    // Set before the first signal, so a handler that asks for a check or another install is turned
    // away. Both ways out below clear it again.
    Updater.Busy = true;
    emit Animate(true);
    ListingEnabled = false;
    CheckEnabled = false;
    InstallEnabled = false;
    StopVisible = false;
    timer_->stop();
    InstallCaption = InstallCaptionText();
    emit StateChanged();

    // Filled by reference while the install proceeds, so mainClosed holds even if an exception
    // cuts the run short, and the closed program is still restarted.
    bool mainClosed = false;
    bool quitAfter = false;
    try {
        installRun(mainClosed, quitAfter);
    } catch (const std::exception&) {
        quitAfter = false;
    }

    // On the way out the options are saved and the main program restarted before quitting is
    // requested. The controls stay disabled, as no further use of the window is expected.
    if (quitAfter) {
        Updater.Busy = false;
        SaveOptionsAtEnd();
        if (mainClosed) N1Click();
        emit QuitRequested();
        return;
    }
    ListingEnabled = true;
    emit Animate(false);
    CheckEnabled = true;
    InstallEnabled = true;
    // Has to be cleared before the check below, which would otherwise return at once.
    Updater.Busy = false;
    emit StateChanged();
    // The new check replaces the listing with what is still open. In UpdateMode 0 it can start
    // another countdown, so an update still offered after failing would be installed again and
    // again; NoteFailedInstalls is there to prevent that.
    if (!terminating_) sbbCheckClick();
    // Restarted whatever the check did: the user's program must not stay closed.
    if (mainClosed) N1Click();
}

void TUpdateCentre::N1Click() {
    plat::shell().start(Updater.ProgramPath(Updater.MainProgramFileName()), {}, {});
}

// Asks only while an install is running. False means the user chose to go on and nothing was
// changed; true means the centre has been told to end, and closing it is left to the caller.
bool TUpdateCentre::N4Click() {
    if (Updater.Busy) {
        const QString text = QStringLiteral("В данный момент выполняется загрузка обновлений ") + EditionName +
                             QStringLiteral(".\n Вы действительно желаете прервать загрузку?");
        if (plat::MessageDlg(text, plat::MsgKind::Confirmation, plat::MsgButtons::OkCancel) != plat::MsgResult::Ok)
            return false;
    }
    EndNow();
    return true;
}

void TUpdateCentre::EndNow() {
    MinimizeToTray = false;
    // Set before the client is stopped, so that an interrupted download returns into a loop that
    // already sees the flag and does not start the next one.
    terminating_ = true;
    Updater.HttpClient->Stop();
    SaveOptionsAtEnd();
}

void TUpdateCentre::SaveOptionsAtEnd() {
    // Before the options were read there is nothing of the user's to keep.
    if (saved_ || !loaded_) return;
    // Both the quit path and EndNow come here, and the flag lets only the first of them write.
    saved_ = true;
    Updater.UpdaterOptions.Save();
}
