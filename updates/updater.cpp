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

#include <cstdio>

TUpdater::TUpdater() : HttpClient(std::make_unique<plat::HttpClient>()), PublisherKey(BuildPublisherKey()) {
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

void TUpdater::ClearInstallResults() const {
    if (!WorkDir.isEmpty()) QFile::remove(WorkDir + QString::fromLatin1(kInstallResultFileName));
}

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

void TUpdater::MarkUpdates() {
    for (const auto& i : InstalledTowns)
        for (const auto& s : ServerTowns) {
            if (s->index == -1) continue;
            const bool same = i->index == s->index || i->tname == s->tname;
            if (same && IsTownOlder(i->Version, s->Version)) i->UpdateAvailable = s->UpdateAvailable = true;
        }
    for (const auto& p : ServerProgramms) {
        TProgrammVersion local;
        ParseProgrammVersion(local, GetFileVersion(ProgramPath(p->localFile)));
        if (IsProgrammOlder(local, p->Version)) p->UpdateAvailable = true;
    }
}

QByteArray TUpdater::HttpGetText(const QString& Url) {
    QByteArray body;
    if (!HttpClient->Get(QUrl(Url), body, kMaxUpdateListBytes)) return {};
    return body;
}

void TUpdater::SetupHttpClient() {
    plat::HttpSettings& s = HttpClient->Settings;
    s.connectTimeoutMs = 1000;
    s.proxyHost = UpdaterOptions.ProxyServer;
    s.proxyPort = UpdaterOptions.ProxyPort >= 1 && UpdaterOptions.ProxyPort <= 65535
                      ? static_cast<quint16>(UpdaterOptions.ProxyPort)
                      : 8080;
    // The password goes only to the proxy the user named, and only when asked to.
    const bool auth = UpdaterOptions.ProxyMode == 3 && UpdaterOptions.ProxyAuth;
    s.proxyUser = auth ? UpdaterOptions.ProxyLogin : QString();
    s.proxyPassword = auth ? UpdaterOptions.ProxyPassword : QString();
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

bool TUpdater::DownloadFile(const QString& Url, const QString& FileName, const QString& Signature,
                            int64_t sizeHint, const TProgressTarget& progress, QByteArray& sha256) {
    sha256.clear();
    if (FileName.isEmpty() || !QFileInfo(FileName).isAbsolute()) return false;
    // The package goes to a side file first and replaces FileName only once it
    // has arrived whole and its signature checks.
    const QString part = FileName + QStringLiteral(".part");
    progressTarget_ = progress;
    progressSizeHint_ = sizeHint;
    bool ok = false;
    {
        QSaveFile file(part);
        if (file.open(QIODevice::WriteOnly)) {
            ok = HttpClient->Get(QUrl(Url), file, -1);
            ok = ok ? file.commit() : (file.cancelWriting(), false);
        }
    }
    progressTarget_ = nullptr;
    progressSizeHint_ = -1;
    if (!ok) return false;
    const std::optional<QByteArray> digest = FileSha256(part);
    if (!digest || !VerifyPackageSignature(part, Signature, PublisherKey) ||
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(FileName).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    sha256 = *digest;
    return true;
}

bool TUpdater::AddToInstallList(int32_t Index, const QString& Name, const QString& Params,
                                const QString& Path, int32_t Action, int32_t Wait, bool SelfClose,
                                const QByteArray& Sha256) {
    if (WorkDir.isEmpty()) return false;
    const TQueueEntry entry{Index, Name, Path, Params, Action, Wait, SelfClose, Sha256};
    return AppendToInstallList(InstallListPath(), entry) != TQueueResult::Failed;
}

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

bool TUpdatedTown::Download(TUpdater& updater, const TProgressTarget& progress) {
    Downloaded =
        !updater.WorkDir.isEmpty() && plat::isBareFileName(filename) &&
        updater.DownloadFile(file, updater.WorkDir + filename, edSignature, filesize, progress, sha256);
    return Downloaded;
}

bool TUpdatedTown::Queue(TUpdater& updater) {
    if (updater.WorkDir.isEmpty() || sha256.isEmpty() || !QFileInfo::exists(updater.WorkDir + filename))
        return false;
    return updater.AddToInstallList(index, tname, params, updater.WorkDir + filename, 0, 0, false, sha256);
}

bool TUpdatedProgramm::IsSelfPackage() const {
    return localFile == QLatin1String(kUpdaterFileName);
}

bool TUpdatedProgramm::Download(TUpdater& updater, const TProgressTarget& progress) {
    Downloaded =
        !updater.WorkDir.isEmpty() && plat::isBareFileName(filename) &&
        updater.DownloadFile(file, updater.WorkDir + filename, edSignature, filesize, progress, sha256);
    return Downloaded;
}

bool TUpdatedProgramm::Queue(TUpdater& updater) {
    if (updater.WorkDir.isEmpty() || sha256.isEmpty() || !QFileInfo::exists(updater.WorkDir + filename))
        return false;
    return updater.AddToInstallList(index, tname, params, updater.WorkDir + filename, action, 0,
                                    IsSelfPackage(), sha256);
}
