// The update engine of the update centre: the edition tables, the update list
// from the edition's site, the towns and program versions installed in the
// program folder, downloads into the work folder, the install queue and the
// closing of running programs. It has no window; the update-centre window
// drives it on the GUI thread.
//
// The window's check: SetupHttpClient, ScanInstalledTowns, LoadServerList,
// then (when it answered True) MarkUpdates. Its install run: Download the
// chosen packages; Queue each downloaded one, closing the programs it replaces
// first (CloseRunningProgram with MainProgramFileName or localFile, except for
// the self package); run InstallerPath with InstallerArguments; report
// CountInstalled of the queued indexes.
#pragma once

#include "platform/http.h"
#include "updates/installed_record.h"
#include "updates/packages.h"
#include "updates/updater_options.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <vector>

// One package download: where from, where to and what it must be.
struct TDownloadRequest {
    QString Url;
    QString FileName;            // absolute
    TPackageStatement Statement; // its sha256 is filled from the download
    QString StatementBase64;     // the list's edStatement
    QString Signature;           // the list's edSignature
    int64_t DeclaredSize = 0;    // the list's filesize; 0: not declared
};

// Bytes accepted past a package's declared size, and the most written when no
// size is declared.
int64_t PackageSizeCap(int64_t declaredSize);
inline constexpr int64_t kUndeclaredPackageCap = plat::DownloadLimits::kUndeclaredCap;

class TUpdater {
public:
    TUpdater();
    ~TUpdater();
    TUpdater(const TUpdater&) = delete;
    TUpdater& operator=(const TUpdater&) = delete;

    QString SiteUrl;
    bool Busy = false;
    QString WorkDir; // with a trailing "/", empty when it cannot be made
    QString ExeBaseName;
    std::vector<std::unique_ptr<TUpdatedTown>> ServerTowns;
    std::vector<std::unique_ptr<TUpdatedTown>> InstalledTowns;
    std::vector<std::unique_ptr<TUpdatedProgramm>> ServerProgramms;
    std::unique_ptr<plat::HttpClient> HttpClient;
    TUpdaterOptions UpdaterOptions;

    // Settings with production defaults. The site URL replaces the table's entry
    // when set (a test server); the publisher key checks package signatures.
    QString SiteUrlOverride;
    QByteArray PublisherKey;
    int CloseGraceMs = 5000;
    // A transfer slower than this (averaged over RateWindowMs) or longer than
    // its deadline fails; the deadline of a package grows with its size.
    qint64 MinBytesPerSecond = plat::DownloadLimits{}.minBytesPerSecond;
    int RateWindowMs = plat::DownloadLimits{}.rateWindowMs;
    int ListDeadlineMs = plat::DownloadLimits{}.baseDeadlineMs;
    int PackageDeadlineMs(int64_t declaredSize) const;

    // Sets SiteUrl and WorkDir, reads the update list into ServerTowns and
    // ServerProgramms and marks Installed. False when the answer was no list.
    bool LoadServerList(int SiteNumber);
    // Refills InstalledTowns from the program folder; throws plat::ConvertError
    // at a malformed info.dat (the towns before it stay).
    void ScanInstalledTowns();
    // Sets UpdateAvailable on towns and programs after a successful list.
    void MarkUpdates();

    static bool IsTownOlder(const TTownVersion& A, const TTownVersion& B);
    static bool IsProgrammOlder(const TProgrammVersion& A, const TProgrammVersion& B);
    static QString GetExeBaseName(const QString& EditionName);
    static QString GetEditionFolder(const QString& EditionName);
    static QString GetSiteUrl(int SiteNumber);
    // <per-user data>/<edition folder>/updater/, created when missing; "" on failure.
    static QString GetWorkDir(const QString& EditionName);
    // The ".fileversion" text of a program file, "0.0.0.0" when there is none.
    static QString GetFileVersion(const QString& FileName);

    // The body of a GET through HttpClient; empty on any failure.
    QByteArray HttpGetText(const QString& Url);
    // Applies the options to HttpClient.
    void SetupHttpClient();

    // Downloads r.Url to r.FileName, writing a file only when the whole answer
    // came within its size cap and deadline, the list's statement is the one
    // expected with the download's digest, and its signature checks; sha256
    // receives the digest. The declared size stands for the total when the
    // server does not give one.
    bool DownloadFile(const TDownloadRequest& r, const TProgressTarget& progress, QByteArray& sha256);
    // Why the last download failed, for the log.
    QString LastDownloadError;
    // Offers (statement and URL) whose download this run refused as not signed
    // for what the list says: not marked as updates again, so that a hostile
    // list cannot make the automatic mode fetch them over and over.
    std::set<QByteArray> RefusedOffers;
    // Offers whose download failed in this run (the transfer, its size or its
    // digest), and offers queued in this run that the installer did not install
    // (it failed, or could not be started): not marked as updates again either,
    // so that the automatic mode does not fetch and run them every cycle.
    std::set<QByteArray> FailedOffers;
    // Notes in FailedOffers the queued packages the last installer run did not
    // install; ran false: the installer could not be started.
    void NoteFailedInstalls(const std::vector<int32_t>& queued, bool ran);
    template <class Package> void NoteFailedDownload(const Package& p) { FailedOffers.insert(offerKey(p)); }
    // The download's progress text for the current target.
    void DownloadProgress(int64_t Read, int64_t Total);

    // Appends an entry to WorkDir + "InstallList.xml". True when the package is
    // now in the queue (appended, or its index was there already).
    // Statement and Signature are the list's, for the runner to check again.
    bool AddToInstallList(int32_t Index, const QString& Name, const QString& Params, const QString& Path,
                          int32_t Action, int32_t Wait, bool SelfClose, const QByteArray& Sha256,
                          const QString& Statement = {}, const QString& Signature = {});

    // Ends this user's processes that run ExeName from the program folder, after
    // one information box; the id of the last one ended, 0 when none was.
    qint64 CloseRunningProgram(const QString& ExeName, const QString& EditionName);

    // The program folder (plat::programFolder) and the programs in it.
    QString ProgramFolder() const;
    QString MainProgramFileName() const;                // ExeBaseName in lower case
    QString ProgramPath(const QString& fileName) const; // exact name first, then ignoring case
    QString InstallerPath() const;
    QStringList InstallerArguments() const; // program folder, queue path
    QString InstallListPath() const;
    // Before the installer runs: forget the results of an earlier run.
    void ClearInstallResults() const;
    // How many of the queued indexes the last installer run installed (ran and
    // ended with exit code 0, or was started detached).
    int CountInstalled(const std::vector<int32_t>& queued) const;
    // Notes the versions the last installer run installed in the record.
    void RecordInstalled(const std::vector<int32_t>& queued) const;
    TInstalledRecord InstalledRecord() const;
    // True when the package is newer than what is installed and than the
    // highest version installed so far: only such a package is queued.
    bool IsNewerThanInstalled(const TUpdatedTown& town) const;
    bool IsNewerThanInstalled(const TUpdatedProgramm& programm) const;

private:
    template <class Package> static QByteArray offerKey(const Package& p);
    template <class Package> bool refused(const Package& p) const;

    TProgressTarget progressTarget_;
    int64_t progressSizeHint_ = -1;
};

// The update centre's own file name; a program package with this localFile is
// the self package.
inline constexpr char kUpdaterFileName[] = "updater";
inline constexpr char kInstallerFileName[] = "installer";
