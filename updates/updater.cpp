/*
 * Runs the update cycle: fetches the site's list, compares it with what is installed, downloads
 * packages and hands them to a separate installer through a queue file. LoadServerList fills
 * WorkDir and the server lists that the marking, download, queue and result methods read, so it
 * has to run before them. A package goes through DownloadFile, which checks its signed statement,
 * and then through Queue, which writes the install list. After the installer has run, its result
 * file tells CountInstalled, RecordInstalled and NoteFailedInstalls what became of each queued
 * index.
 */
#include "updates/updater.h"

#include "platform/dialogs.h"
#include "platform/fileversion.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/rtl.h"
#include "updates/format_size.h"
#include "updates/install_list.h"
#include "updates/installed_towns.h"
#include "updates/package_check.h"
#include "updates/update_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// The work folder's own files, which no package may replace.
bool IsWorkFolderOwnName(const QString& name) {
    for (const char* own : {"options.xml", kInstallListFileName, kInstallResultFileName, kInstalledFileName})
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0) return true;
    // Names that extend the two with a dot are reserved too: options.xml.old is refused, while
    // options.xml2 passes this test.
    return name.startsWith(QLatin1String(kInstallListFileName) + u'.', Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("options.xml."), Qt::CaseInsensitive);
}

// The name comes from the server's list and is appended to WorkDir, so it must not carry a path
// that leads elsewhere.
bool PackageFileNameAllowed(const QString& name) {
    return plat::isBareFileName(name) && !IsWorkFolderOwnName(name);
}

} // namespace

int64_t PackageSizeCap(int64_t declaredSize) {
    return plat::DownloadLimits::SizeCap(declaredSize);
}

TUpdater::TUpdater()
    : HttpClient(std::make_unique<plat::HttpClient>()),
      PublisherKey(ProgramPublisherKey(plat::programFolder())) {
    HttpClient->OnProgress = [this](qint64 read, qint64 total) { DownloadProgress(read, total); };
}

TUpdater::~TUpdater() = default;

bool TUpdater::IsTownOlder(const TTownVersion& A, const TTownVersion& B) {
    return ::IsTownOlder(A, B);
}

bool TUpdater::IsProgrammOlder(const TProgrammVersion& A, const TProgrammVersion& B) {
    return ::IsProgrammOlder(A, B);
}

QString TUpdater::GetWorkDir(const QString& EditionName) {
    // An empty root has to stop here, since QDir would take it for the current directory and the
    // folders would be made there.
    const QString root = plat::userDataRoot();
    if (root.isEmpty()) return {};
    const QString edition = QDir(root).filePath(GetEditionFolder(EditionName));
    // A fresh account may lack the data folder itself, so the chain is made.
    if (!QDir().mkpath(edition)) return {};
    const QString work = QDir(edition).filePath(QStringLiteral("updater"));
    if (!QDir().mkpath(work)) return {};
    return work + u'/';
}

QString TUpdater::GetFileVersion(const QString& FileName) {
    if (FileName.isEmpty()) return QStringLiteral("0.0.0.0");
    return plat::readFileVersion(FileName);
}

QString TUpdater::ProgramFolder() const {
    return QDir::cleanPath(plat::programFolder());
}

QString TUpdater::MainProgramFileName() const {
    return ExeBaseName.toLower();
}

QString TUpdater::ProgramPath(const QString& fileName) const {
    return plat::findFileCaseInsensitive(ProgramFolder(), fileName);
}

QString TUpdater::InstallerPath() const {
    return ProgramPath(QString::fromLatin1(kInstallerFileName));
}

QString TUpdater::InstallListPath() const {
    return WorkDir.isEmpty() ? QString() : WorkDir + QString::fromLatin1(kInstallListFileName);
}

QStringList TUpdater::InstallerArguments() const {
    return {ProgramFolder(), InstallListPath()};
}

// Success is read from this file by index alone. A leftover 0 for an index that is queued again
// would make CountInstalled and RecordInstalled report a package the new run did not install.
void TUpdater::ClearInstallResults() const {
    if (!WorkDir.isEmpty()) QFile::remove(WorkDir + QString::fromLatin1(kInstallResultFileName));
}

TInstalledRecord TUpdater::InstalledRecord() const {
    if (WorkDir.isEmpty()) return {};
    return TInstalledRecord::Load(WorkDir + QString::fromLatin1(kInstalledFileName));
}

// Matches results to versions through the current server lists, so it must run before
// LoadServerList replaces them. An index counts when it was queued and its result is 0; one
// without a result is left out.
void TUpdater::RecordInstalled(const std::vector<int32_t>& queued) const {
    if (WorkDir.isEmpty()) return;
    const std::map<int32_t, int> results =
        ReadInstallResults(WorkDir + QString::fromLatin1(kInstallResultFileName));
    const auto installed = [&](int32_t index) {
        const auto it = results.find(index);
        return it != results.end() && it->second == 0 &&
               std::find(queued.begin(), queued.end(), index) != queued.end();
    };
    TInstalledRecord record = InstalledRecord();
    for (const auto& t : ServerTowns)
        if (installed(t->index)) record.Note(t->index, t->Version);
    for (const auto& p : ServerProgramms)
        if (installed(p->index)) record.Note(p->index, p->Version);
    record.Save(WorkDir + QString::fromLatin1(kInstalledFileName));
}

// Takes the highest of the recorded version and those of matching installed towns, where the index
// or the name is enough for a match. An installed town needs a strictly newer offer: with 5 on
// disk and 7 in the record, an offer of 6 or 7 is turned down and 8 is accepted.
bool TUpdater::IsNewerThanInstalled(const TUpdatedTown& town) const {
    const TInstalledRecord record = InstalledRecord();
    const auto recorded = record.towns.find(town.index);
    const bool hasRecord = recorded != record.towns.end();
    bool installed = false;
    TTownVersion newest = hasRecord ? recorded->second : TTownVersion{};
    for (const auto& i : InstalledTowns)
        if (i->index == town.index || i->tname == town.tname) {
            installed = true;
            if (IsTownOlder(newest, i->Version)) newest = i->Version;
        }
    // A town no longer installed may come back at the version it had.
    if (!installed) return !hasRecord || !IsTownOlder(town.Version, newest);
    return IsTownOlder(newest, town.Version);
}

// The file's own version and the recorded one are compared and the higher wins, so an old copy put
// back in the program folder does not reopen versions already installed once.
bool TUpdater::IsNewerThanInstalled(const TUpdatedProgramm& programm) const {
    TProgrammVersion local;
    ParseProgrammVersion(local, GetFileVersion(ProgramPath(programm.localFile)));
    const TInstalledRecord record = InstalledRecord();
    const auto recorded = record.programms.find(programm.index);
    if (recorded != record.programms.end() && IsProgrammOlder(local, recorded->second))
        local = recorded->second;
    return IsProgrammOlder(local, programm.Version);
}

// With queued 4, 7 and 9 and results 4=0 and 7=1, the count is 1: a missing result is no success.
// An index listed twice in queued counts twice.
int TUpdater::CountInstalled(const std::vector<int32_t>& queued) const {
    if (WorkDir.isEmpty()) return 0;
    const std::map<int32_t, int> results =
        ReadInstallResults(WorkDir + QString::fromLatin1(kInstallResultFileName));
    int n = 0;
    for (int32_t index : queued) {
        const auto it = results.find(index);
        if (it != results.end() && it->second == 0) ++n;
    }
    return n;
}

void TUpdater::ScanInstalledTowns() {
    ScanTownFolders(ProgramFolder(), InstalledTowns);
}

// ExeBaseName, UpdaterOptions.EditionName and InstalledTowns must be set before the call. Clearing
// the lists destroys the packages of the previous check, so pointers to them may not be kept
// across it.
bool TUpdater::LoadServerList(int SiteNumber) {
    ServerTowns.clear();
    ServerProgramms.clear();
    SiteUrl = SiteUrlOverride.isEmpty() ? GetSiteUrl(SiteNumber) : SiteUrlOverride;
    WorkDir = GetWorkDir(UpdaterOptions.EditionName);
    const QByteArray text = HttpGetText(SiteUrl + QStringLiteral("upd/update.php"));
    const bool ok = ParseUpdateList(text, plat::AnsiUpperCase(ExeBaseName), ServerTowns, ServerProgramms);
    for (const auto& i : InstalledTowns)
        for (const auto& s : ServerTowns)
            if (i->index == s->index || i->tname == s->tname) s->Installed = true;
    return ok;
}

// Statement() leaves the digest empty, so the key is the same before and after a download.
// DownloadFile builds the same bytes from its request when it fills RefusedOffers; both places
// have to change together, or refused() misses the entry.
template <class Package> QByteArray TUpdater::offerKey(const Package& p) {
    return p.Statement().Bytes() + p.file.toUtf8();
}

template <class Package> bool TUpdater::refused(const Package& p) const {
    const QByteArray key = offerKey(p);
    return RefusedOffers.count(key) > 0 || FailedOffers.count(key) > 0;
}

// A queued index fails unless the results hold 0 for it. With ran false the map stays empty, so
// the whole queue is noted without looking at results an earlier run may have left.
void TUpdater::NoteFailedInstalls(const std::vector<int32_t>& queued, bool ran) {
    const std::map<int32_t, int> results =
        ran && !WorkDir.isEmpty() ? ReadInstallResults(WorkDir + QString::fromLatin1(kInstallResultFileName))
                                  : std::map<int32_t, int>{};
    const auto failed = [&](int32_t index) {
        if (std::find(queued.begin(), queued.end(), index) == queued.end()) return false;
        const auto it = results.find(index);
        return it == results.end() || it->second != 0;
    };
    for (const auto& t : ServerTowns)
        if (failed(t->index)) FailedOffers.insert(offerKey(*t));
    for (const auto& p : ServerProgramms)
        if (failed(p->index)) FailedOffers.insert(offerKey(*p));
}

// A town must be older on disk and also pass IsNewerThanInstalled, which adds the recorded
// version, and the flag goes on both the installed and the server entry. Towns that are not
// installed get no mark here.
void TUpdater::MarkUpdates() {
    for (const auto& i : InstalledTowns)
        for (const auto& s : ServerTowns) {
            if (s->index == -1) continue;
            const bool same = i->index == s->index || i->tname == s->tname;
            if (same && IsTownOlder(i->Version, s->Version) && IsNewerThanInstalled(*s) && !refused(*s))
                i->UpdateAvailable = s->UpdateAvailable = true;
        }
    for (const auto& p : ServerProgramms)
        if (IsNewerThanInstalled(*p) && !refused(*p)) p->UpdateAvailable = true;
}

// The deadline is set for each request because DownloadFile leaves a package's deadline in the
// shared Settings. Whatever arrived before a failure is dropped.
QByteArray TUpdater::HttpGetText(const QString& Url) {
    QByteArray body;
    HttpClient->Settings.deadlineMs = ListDeadlineMs;
    if (!HttpClient->Get(QUrl(Url), body, kMaxUpdateListBytes)) return {};
    return body;
}

int TUpdater::PackageDeadlineMs(int64_t declaredSize) const {
    return plat::DownloadLimits{MinBytesPerSecond, RateWindowMs, ListDeadlineMs}.DeadlineMs(declaredSize);
}

// Copies the options and rate limits into the client, so later changes to them take effect only
// after another call. Deadlines are not set here: each request brings its own.
void TUpdater::SetupHttpClient() {
    plat::HttpSettings& s = HttpClient->Settings;
    s.connectTimeoutMs = 1000;
    s.minBytesPerSecond = MinBytesPerSecond;
    s.rateWindowMs = RateWindowMs;
    s.proxyHost = UpdaterOptions.ProxyServer;
    // The cast to 16 bits would wrap, for instance 70000 to 4464, so a port out of range becomes
    // 8080.
    s.proxyPort = UpdaterOptions.ProxyPort >= 1 && UpdaterOptions.ProxyPort <= 65535
                      ? static_cast<quint16>(UpdaterOptions.ProxyPort)
                      : 8080;
    // The login goes with every proxy mode, whatever "Аутентификация" says: a system
    // proxy may ask for it too.
    s.proxyUser = UpdaterOptions.ProxyLogin;
    s.proxyPassword = UpdaterOptions.ProxyPassword;
    switch (UpdaterOptions.ProxyMode) {
    case 0:
        s.access = plat::HttpAccess::Direct;
        break;
    case 1:
        s.access = plat::HttpAccess::System;
        break;
    case 2:
        s.access = plat::HttpAccess::SystemNoAutoDetect;
        break;
    case 3:
        s.access = plat::HttpAccess::Proxy;
        break;
    // LoadFrom admits any mode up to 255; one above 3 leaves the client's present access as it is.
    default:
        break;
    }
}

void TUpdater::DownloadProgress(int64_t Read, int64_t Total) {
    if (!progressTarget_) return;
    const int64_t total = Total >= 0 ? Total : progressSizeHint_;
    progressTarget_(QStringLiteral("Загружено ") + FormatSize(Read) + QStringLiteral(" из ") +
                    FormatSize(total));
}

// The digest is handed out only at the very end, so on any failure sha256 is empty, and CanQueue
// uses that as its sign that the package passed.
bool TUpdater::DownloadFile(const TDownloadRequest& r, const TProgressTarget& progress, QByteArray& sha256) {
    sha256.clear();
    LastDownloadError.clear();
    if (r.FileName.isEmpty() || !QFileInfo(r.FileName).isAbsolute()) return false;
    // The package goes to a side file first and replaces FileName only once it
    // has arrived whole and its signature checks.
    const QString part = r.FileName + QStringLiteral(".part");
    progressTarget_ = progress;
    progressSizeHint_ = r.DeclaredSize;
    HttpClient->Settings.deadlineMs = PackageDeadlineMs(r.DeclaredSize);
    bool ok = false;
    {
        QSaveFile file(part);
        if (file.open(QIODevice::WriteOnly)) {
            ok = HttpClient->Get(QUrl(r.Url), file, PackageSizeCap(r.DeclaredSize));
            if (!ok) LastDownloadError = HttpClient->LastError();
            // commit() moves the finished data to the .part name; cancelWriting() drops what
            // arrived, so a failed transfer leaves no new .part file.
            ok = ok ? file.commit() : (file.cancelWriting(), false);
        }
    }
    progressTarget_ = nullptr;
    progressSizeHint_ = -1;
    if (!ok) return false;
    const std::optional<QByteArray> digest = FileSha256(part);
    // The expected statement is built from the list entry plus the digest of the bytes on disk,
    // then compared whole with the one carried in the list. A valid signature for another index,
    // version or file name therefore fails before VerifySignature is reached.
    TPackageStatement expected = r.Statement;
    if (digest) expected.sha256 = *digest;
    const auto carried = QByteArray::fromBase64Encoding(r.StatementBase64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The signature vouches for this package in this slot, not for its bytes alone.
    if (!digest || !carried || carried.decoded != expected.Bytes())
        LastDownloadError = QStringLiteral("the package is not the one its statement names");
    else if (!VerifySignature(carried.decoded, r.Signature, PublisherKey))
        LastDownloadError = QStringLiteral("the package statement is not signed by the publisher");
    else if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(r.FileName).constData()) != 0)
        LastDownloadError = QStringLiteral("cannot store the package");
    if (!LastDownloadError.isEmpty()) {
        if (digest) RefusedOffers.insert(r.Statement.Bytes() + r.Url.toUtf8());
        QFile::remove(part);
        return false;
    }
    sha256 = *digest;
    return true;
}

bool TUpdater::AddToInstallList(int32_t Index, const QString& Name, const QString& Params,
                                const QString& Path, int32_t Action, int32_t Wait, bool SelfClose,
                                const QByteArray& Sha256, const QString& Statement,
                                const QString& Signature) {
    if (WorkDir.isEmpty()) return false;
    const TQueueEntry entry{Index, Name, Path, Params, Action, Wait, SelfClose, Sha256, Statement, Signature};
    return AppendToInstallList(InstallListPath(), entry) != TQueueResult::Failed;
}

// The processes are listed before the box opens, so one started while it waits is not ended. A
// nonzero result says that at least one was ended, and 0 covers both none running and none that
// could be ended.
qint64 TUpdater::CloseRunningProgram(const QString& ExeName, const QString& EditionName) {
    const std::vector<plat::ProcessEntry> running = plat::findProgramProcesses(ExeName, ProgramFolder());
    if (running.empty()) return 0;
    plat::MessageDlg(QStringLiteral("Для установки обновления необходимо закрыть ") + EditionName +
                         QStringLiteral(".\n После нажатия кнопки Ок программа будет закрыта автоматически."),
                     plat::MsgKind::Information, plat::MsgButtons::Ok);
    qint64 last = 0;
    for (const plat::ProcessEntry& p : running)
        if (plat::terminateProcess(p, CloseGraceMs)) last = p.pid;
    return last;
}

namespace {

template <class Package>
bool DownloadPackage(TUpdater& updater, Package& p, const TProgressTarget& progress) {
    // Without a work folder or with a refused name no request is made, yet the offer is noted as
    // failed like a broken transfer.
    p.Downloaded = false;
    if (!updater.WorkDir.isEmpty() && PackageFileNameAllowed(p.filename)) {
        const TDownloadRequest r{
            p.file, updater.WorkDir + p.filename, p.Statement(), p.edStatement, p.edSignature, p.filesize};
        p.Downloaded = updater.DownloadFile(r, progress, p.sha256);
    }
    // Failed once, it is not fetched again in this run: the user hears of it once.
    if (!p.Downloaded) updater.NoteFailedDownload(p);
    return p.Downloaded;
}

// Looks again just before queueing: the file may be gone, or the same version may have been
// installed since the list was marked.
template <class Package> bool CanQueue(const TUpdater& updater, const Package& p) {
    return !updater.WorkDir.isEmpty() && !p.sha256.isEmpty() && PackageFileNameAllowed(p.filename) &&
           QFileInfo::exists(updater.WorkDir + p.filename) && updater.IsNewerThanInstalled(p);
}

} // namespace

// DownloadFile compares Bytes() with the signed statement, so a change to a value or its text form
// here makes packages fail that check. A town has no localFile, and that place stays empty.
TPackageStatement TUpdatedTown::Statement() const {
    return {QString::fromLatin1(kStatementTown), index, TownVersionText(Version), filename, params, {}, {}};
}

bool TUpdatedTown::Download(TUpdater& updater, const TProgressTarget& progress) {
    return DownloadPackage(updater, *this, progress);
}

bool TUpdatedTown::Queue(TUpdater& updater) {
    if (!CanQueue(updater, *this)) return false;
    return updater.AddToInstallList(index, tname, params, updater.WorkDir + filename, 0, 0, false, sha256,
                                    edStatement, edSignature);
}

TPackageStatement TUpdatedProgramm::Statement() const {
    return {QString::fromLatin1(kStatementProgramm),
            index,
            ProgrammVersionText(Version),
            filename,
            params,
            localFile,
            {}};
}

bool TUpdatedProgramm::IsSelfPackage() const {
    return localFile == QLatin1String(kUpdaterFileName);
}

bool TUpdatedProgramm::Download(TUpdater& updater, const TProgressTarget& progress) {
    return DownloadPackage(updater, *this, progress);
}

bool TUpdatedProgramm::Queue(TUpdater& updater) {
    if (!CanQueue(updater, *this)) return false;
    return updater.AddToInstallList(index, tname, params, updater.WorkDir + filename, action, 0,
                                    IsSelfPackage(), sha256, edStatement, edSignature);
}
