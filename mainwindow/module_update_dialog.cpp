/*
 * Checks whether a town module has a newer version on a web site, and downloads and unpacks it
 * into the town folder. CheckUpdate fetches a small INI file and, when it offers a newer version,
 * fills the fields and remembers the site, file names and kind. sButton1Click works from those
 * remembered values, so a successful check has to come before it. Both transfers share one HTTP
 * client and the flag DownloadActive, which sButton2Click clears to mark a deliberate stop.
 * DialogModuleUpdate drives the dialog for its callers: first the check, then the modal display.
 */
#include "mainwindow/module_update_dialog.h"

#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "platform/ini.h"
#include "platform/private_folder.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/web_sites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kDownloadError = QStringLiteral("Ошибка при скачивании");

QUrl urlOf(const QString& text) {
    // Tolerant parsing accepts a file name with a blank in it, which a strict parse would refuse.
    return QUrl(text, QUrl::TolerantMode);
}

QLineEdit* readOnlyEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

QString townFile(const TTown& town, const char* name) {
    return QDir(town.Folder).filePath(QString::fromLatin1(name));
}

} // namespace

TfUpdate::TfUpdate(QWidget* parent) : QDialog(parent), http_(std::make_unique<plat::HttpClient>()) {
    setObjectName(QStringLiteral("fUpdate"));
    setWindowTitle(QStringLiteral("Обновление модуля"));

    sGroupBox1 = new QGroupBox(this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    sEdit1 = readOnlyEdit(sGroupBox1, "sEdit1");
    sEdit2 = readOnlyEdit(sGroupBox1, "sEdit2");
    sEdit3 = readOnlyEdit(sGroupBox1, "sEdit3");
    sLabel4 = new QLabel(sGroupBox1);
    sLabel4->setObjectName(QStringLiteral("sLabel4"));
    // Never shown: this label keeps the exact byte count, which sButton1Click reads back as the
    // fallback size. sEdit3 holds only rounded kilobytes.
    sLabel4->setVisible(false);
    auto* grid = new QGridLayout(sGroupBox1);
    grid->addWidget(new QLabel(QStringLiteral("Установленная версия:"), sGroupBox1), 0, 0);
    grid->addWidget(sEdit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Доступная версия:"), sGroupBox1), 1, 0);
    grid->addWidget(sEdit2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Размер:"), sGroupBox1), 2, 0);
    grid->addWidget(sEdit3, 2, 1);
    grid->addWidget(sLabel4, 3, 0);

    sProgressBar = new QProgressBar(this);
    sProgressBar->setObjectName(QStringLiteral("sProgressBar"));
    sProgressBar->setTextVisible(true);
    sProgressBar->setFormat(QStringLiteral("%p%"));
    sProgressBar->setRange(0, 100);
    sProgressBar->setValue(0);

    sBitBtn2 = new QPushButton(QStringLiteral("Загрузить\nобновление"), this);
    sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
    sButton2 = new QPushButton(QStringLiteral("Остановить скачивание"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setEnabled(false);
    sBitBtn1 = new QPushButton(QStringLiteral("&Закрыть"), this);
    sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then start a
    // download.
    sBitBtn2->setAutoDefault(false);
    sButton2->setAutoDefault(false);
    sBitBtn1->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sBitBtn2);
    buttons->addWidget(sButton2);
    buttons->addStretch();
    buttons->addWidget(sBitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sGroupBox1);
    layout->addWidget(sProgressBar);
    layout->addLayout(buttons);

    connect(sBitBtn2, &QPushButton::clicked, this, [this] { sButton1Click(); });
    connect(sButton2, &QPushButton::clicked, this, [this] { sButton2Click(); });
    connect(sBitBtn1, &QPushButton::clicked, this, &TfUpdate::reject);
}

TfUpdate::~TfUpdate() = default;

// The dialog can be shown more than once, so a bar left full by an earlier download starts again
// at zero.
void TfUpdate::showEvent(QShowEvent* event) {
    sProgressBar->setValue(0);
    QDialog::showEvent(event);
}

// The close button and Escape both arrive here. A running transfer is only asked to stop;
// sButton1Click still has to return from DownloadFile and finish its own clean-up.
void TfUpdate::reject() {
    if (downloading_) sButton2Click();
    QDialog::reject();
}

// True means that a newer version is on offer and the fields describe it. On false, CheckFailed
// tells a failed transfer or an unwritable folder from the plain case of nothing to offer.
bool TfUpdate::CheckUpdate(uint8_t Kind) {
    CheckFailed = false;
    TTown* town = World != nullptr ? World->currentTown() : nullptr;
    if (town == nullptr || !town->Options || town->Options->TownKey.isEmpty()) return false;
    const TOptions& o = *town->Options;
    const auto& sites = WebSites().Modules;
    // An index outside the list falls back to the first site, so the list must hold at least one.
    const QString site = o.AfsUrl >= 0 && o.AfsUrl < static_cast<int>(sites.size())
                             ? sites[static_cast<size_t>(o.AfsUrl)]
                             : sites[0];
    QString section, caption;
    int32_t installed = 0;
    switch (Kind) {
    // Kinds 0 and 2 share the INI section and the installed version and differ here only in the
    // caption; kind_ keeps them apart for the unpacking.
    case 0:
    case 2:
        section = QStringLiteral("Afisha");
        installed = o.VerAfs;
        caption = Kind == 0 ? QStringLiteral("Обновление Афиши") : QStringLiteral("Обновление телепрограммы и афиши");
        break;
    case 1:
        section = QStringLiteral("Nedv");
        installed = o.VerNdv;
        caption = QStringLiteral("Обновление базы недвижимости");
        break;
    default:
        return false;
    }

    // The module goes into the town folder; one the user cannot write still answers
    // whether there is an update, from a private temporary folder.
    const bool writable = plat::canCreateFilesIn(town->Folder);
    const QString temp = writable ? QString() : plat::privateTempFolder();
    const QString iniPath = writable         ? townFile(*town, "temp.upd")
                            : temp.isEmpty() ? QString()
                                             : QDir(temp).filePath(QStringLiteral("temp.upd"));
    QFile::remove(iniPath); // never an earlier check's answer when this one cannot be written
    // Encoding keeps the key a single path segment: "a/b" becomes "a%2Fb". The result is plain
    // ASCII, so the Latin-1 conversion loses nothing.
    DownloadINIFile(site + QString::fromLatin1(QUrl::toPercentEncoding(o.TownKey)) + QStringLiteral(".upd"),
                    iniPath);
    if (CheckFailed) return false; // part of an answer offers nothing
    const plat::IniFile ini = plat::IniFile::load(iniPath);
    const int32_t ver = ini.ReadInteger(section, QStringLiteral("Ver"), -1);
    if (!writable) QFile::remove(iniPath);
    // -1 is the default for a missing Ver. With version 12 installed, 13 is an offer and 12 is
    // not.
    if (ver == -1 || ver <= installed) return false;
    if (!writable) {
        // Said before anything is downloaded that could not be put in place.
        CheckFailed = true;
        plat::MessageDlg(
            QStringLiteral("Доступно обновление модуля (версия %1), но установить его нельзя: нет права "
                           "записи в папку города \"%2\". Модули обновляются в папке программы; "
                           "обновите их от имени пользователя, которому разрешена запись в неё.")
                .arg(ver)
                .arg(QDir::toNativeSeparators(town->Folder)),
            plat::MsgKind::Error);
        return false;
    }

    // Whole bytes in 64 bits: a single-precision size loses bytes above 16 MiB.
    const double sizeValue = ini.ReadFloat(section, QStringLiteral("Size"), 0);
    // NaN or infinity has no whole value and counts as 0. A Size of 2560000 shows as 2500 кб,
    // while sLabel4 keeps 2560000.
    const qint64 size = std::isfinite(sizeValue) ? plat::Round(sizeValue) : 0;
    sEdit3->setText(plat::FloatToStr(static_cast<double>(plat::Round(static_cast<double>(size) / 1024))) +
                    QStringLiteral(" кб"));
    sLabel4->setText(QString::number(size));
    sEdit1->setText(QString::number(installed));
    sEdit2->setText(QString::number(ver));
    // No check follows that could still refuse, so these fields change together and describe one
    // offer. A missing File is stored empty, and sButton1Click then does nothing.
    UpdateFileName = ini.ReadString(section, QStringLiteral("File"), {});
    UpdateSizeFileName = ini.ReadString(section, QStringLiteral("FileNew"), {});
    sGroupBox1->setTitle(caption);
    UpdateSite = site;
    kind_ = Kind;
    return true;
}

// Returns nothing: a failure is reported through CheckFailed, which CheckUpdate clears beforehand
// and tests right afterwards. The local file closes on return, before the INI is loaded.
void TfUpdate::DownloadINIFile(const QString& Url, const QString& FileName, const QString& Unused) {
    (void)Unused;
    QFile file(FileName);
    // An empty path cannot be opened, so no request is sent when there is no temporary folder.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    DownloadActive = true;
    plat::HttpClient& c = *http_;
    // The client is shared with DownloadFile, so the settings start afresh and no limit of an
    // earlier transfer carries over.
    c.Settings = plat::HttpSettings{};
    c.Settings.access = plat::HttpAccess::System;
    c.UserAgent = QStringLiteral("Tarvin-Update");
    constexpr qint64 kMaxIniBytes = 1024 * 1024;
    Limits.Apply(c.Settings, kMaxIniBytes);
    // No dialog shows yet, so nothing could stop a slow answer: the small file has a short deadline of its
    // own.
    c.Settings.deadlineMs = Limits.iniDeadlineMs;
    c.OnProgress = [this](qint64, qint64) {
        if (!DownloadActive) http_->Stop();
    };
    // An error page of the server is no INI file and shows nothing; a site that
    // cannot be reached, or an answer cut by its limits, does.
    if (!c.Get(urlOf(Url), file, kMaxIniBytes) && c.LastStatus() < 400 && DownloadActive) {
        CheckFailed = true;
        plat::ShowMessage(kDownloadError);
    }
    // The client outlives this call; a callback left behind would also run for later requests.
    c.OnProgress = nullptr;
}

// Asks for one header with a HEAD request, without fetching the body. An unknown InfoLevel gives
// an empty Value and sends nothing.
void TfUpdate::GetUrlInfo(int InfoLevel, const QString& Url, QString& Value) {
    Value.clear();
    QByteArray header;
    switch (InfoLevel) {
    case 1:
        header = "Content-Type";
        break;
    case 5:
        header = "Content-Length";
        break;
    case 11:
        header = "Last-Modified";
        break;
    default:
        return;
    }
    plat::HttpClient& c = *http_;
    const QString agent = c.UserAgent;
    // The agent is swapped for this request only and put back, since DownloadFile sets its own
    // before calling here and its GET must still carry it.
    c.UserAgent = QStringLiteral("RADOVOR Download");
    const QByteArray value = c.HeadHeader(urlOf(Url), header);
    c.UserAgent = agent;
    // The header is read into a buffer of 20 bytes: a longer one is unavailable.
    if (value.size() < 20) Value = QString::fromLatin1(value);
}

// True only for a complete file. The size asked from SizeUrl merely scales the gauge; the limits
// and the cap on received bytes come from FallbackSize.
bool TfUpdate::DownloadFile(const QString& Url, const QString& SizeUrl, const QString& FileName,
                            const QString& Unused, qint64 FallbackSize) {
    (void)Unused;
    QFile::remove(FileName);
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        plat::ShowMessage(kDownloadError);
        return false;
    }
    DownloadActive = true;
    plat::HttpClient& c = *http_;
    c.Settings = plat::HttpSettings{};
    c.Settings.access = plat::HttpAccess::System;
    c.UserAgent = QStringLiteral("Tarvin-Update");
    Limits.Apply(c.Settings, FallbackSize);

    QString sizeText;
    GetUrlInfo(5, SizeUrl, sizeText);
    if (sizeText.isEmpty()) sizeText = QString::number(FallbackSize);
    // The range is in kilobytes, which keeps sizes of several gigabytes within int. It is at least
    // 1 because a range of 0 to 0 turns the bar into a busy indicator: 500 bytes round to 0 and
    // are raised to 1.
    double gaugeBytes = 0;
    if (!sizeText.isEmpty() && plat::TryStrToFloat(sizeText, gaugeBytes))
        sProgressBar->setMaximum(static_cast<int>(std::max<int64_t>(1, plat::Round(gaugeBytes / 1024))));
    sProgressBar->setValue(0);
    // The empty file opened above stays behind here; the scope guard in sButton1Click removes it.
    if (!DownloadActive) return false; // stopped while the size was asked

    // The gauge counts kilobytes received, whatever the size of each read.
    c.OnProgress = [this](qint64 read, qint64) {
        // The bar ignores values above its maximum, so without the clamp it would stick short of
        // the end whenever more arrives than announced.
        sProgressBar->setValue(static_cast<int>(std::min<qint64>(read / 1024, sProgressBar->maximum())));
        if (!DownloadActive) http_->Stop();
    };
    const bool complete = c.GetComplete(urlOf(Url), file, plat::DownloadLimits::SizeCap(FallbackSize));
    c.OnProgress = nullptr;
    // Closing flushes the buffered bytes before the archive is unpacked, and Windows cannot delete
    // a file that is still open.
    file.close();
    if (complete) {
        // Whole kilobytes drop the last partial one, and the announced size may be off, so the bar
        // is filled explicitly.
        sProgressBar->setValue(sProgressBar->maximum());
        return true;
    }
    // Part of an archive is of no use, and may be large.
    QFile::remove(FileName);
    // A stop by the user has cleared the flag and needs no error message.
    if (DownloadActive) plat::ShowMessage(kDownloadError);
    return false;
}

void TfUpdate::sButton1Click() {
    if (downloading_ || UpdateFileName.isEmpty() || UpdateSite.isEmpty()) return;
    TTown* town = World != nullptr ? World->currentTown() : nullptr;
    if (town == nullptr) return;
    // The folder is copied before the transfer, so the archive and its unpacking keep one target
    // even if the current town changes meanwhile.
    const QString folder = town->Folder;
    QPointer<TfUpdate> self(this);
    downloading_ = true;
    sBitBtn2->setEnabled(false);
    sButton2->setEnabled(true);
    const QString archive = QDir(folder).filePath(QStringLiteral("upd.rar"));
    // Unpacked or refused, the archive has done its work: it does not stay in the town folder.
    const auto dropArchive = qScopeGuard([archive] { QFile::remove(archive); });
    const bool complete = DownloadFile(UpdateSite + UpdateFileName, UpdateSite + UpdateSizeFileName, archive,
                                       {}, sLabel4->text().toLongLong());
    // The dialog may be gone by now, and then its fields must not be touched. The archive is still
    // removed, because the guard holds its own copy of the path.
    if (self.isNull()) return;
    downloading_ = false;
    sButton2->setEnabled(false);
    sBitBtn2->setEnabled(true);
    // A deliberate stop also ends here, so stopping the download closes the dialog.
    if (!complete) {
        QDialog::reject();
        return;
    }
    if (!ExtractRarArchive(archive, folder, ModuleFiles(kind_))) {
        plat::ShowMessage(kDownloadError);
        QDialog::reject();
        return;
    }
    plat::ShowMessage(QStringLiteral("Обновление успешно завершено"));
    // Accepting is what makes exec() in ShowUpdate report success.
    accept();
}

void TfUpdate::sButton2Click() {
    // The flag goes first: when the transfer returns as failed, it already marks the stop as
    // deliberate and suppresses the message.
    DownloadActive = false;
    http_->Stop();
}

// The enum values are passed on as the Kind numbers of TfUpdate::CheckUpdate, so the two must stay
// in step. Without a dialog the module counts as up to date.
ModuleUpdateOffer::Check DialogModuleUpdate::CheckUpdate(Module module) {
    if (dialog_ == nullptr) return Check::Latest;
    if (dialog_->CheckUpdate(static_cast<uint8_t>(module))) return Check::Offered;
    return dialog_->CheckFailed ? Check::Failed : Check::Latest;
}

// Expects an offer from CheckUpdate, whose sEdit2 text becomes the version. On false, version is
// left unchanged.
bool DialogModuleUpdate::ShowUpdate(QString& version) {
    if (dialog_ == nullptr || dialog_->exec() != QDialog::Accepted) return false;
    version = dialog_->sEdit2->text();
    return true;
}
