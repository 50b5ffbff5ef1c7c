// The module update dialog (events, TV programme, real estate): a small INI file
// on the town's update site offers a newer version; its RAR archive is
// downloaded with a gauge and a stop button and unpacked into the town folder.
#pragma once

#include "features/core/module_update_offer.h"
#include "platform/http.h"
#include "towndata/module_update.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TfUpdate : public QDialog {
    Q_OBJECT

public:
    explicit TfUpdate(QWidget* parent = nullptr);
    ~TfUpdate() override;

    QGroupBox* sGroupBox1;
    QLineEdit* sEdit1; // installed version
    QLineEdit* sEdit2; // available version
    QLineEdit* sEdit3; // size in kilobytes
    QLabel* sLabel4;   // size in bytes, hidden
    QProgressBar* sProgressBar;
    QPushButton* sBitBtn2; // "Загрузить" / "обновление"
    QPushButton* sButton2; // "Остановить скачивание"
    QPushButton* sBitBtn1; // "&Закрыть"

    // Kind 0 events, 1 real estate, 2 TV programme with events. True when the
    // current town's update site offers a newer version; the controls are then
    // filled and the caller shows the dialog modally. On OK the caller stores
    // sEdit2's number as the town's installed version.
    bool CheckUpdate(uint8_t Kind);
    // Set by CheckUpdate when the site could not be read (the error was shown):
    // the caller then says nothing about the installed version being the latest.
    bool CheckFailed = false;
    void DownloadINIFile(const QString& Url, const QString& FileName, const QString& Unused = {});
    // True only for a whole answer: status 200 and every byte of its length, or
    // without one the body read to its end, within FallbackSize and a margin.
    bool DownloadFile(const QString& Url, const QString& SizeUrl, const QString& FileName, const QString& Unused,
                      qint64 FallbackSize);
    void GetUrlInfo(int InfoLevel, const QString& Url, QString& Value);
    void sButton1Click();
    void sButton2Click();

    // The size cap, deadline and minimum rate of the INI file and the archive
    // (the INI's Size is the archive's declared size).
    plat::DownloadLimits Limits;

    bool downloading() const { return downloading_; }
    plat::HttpClient& httpClient() { return *http_; }

    // Stops a running download first.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<plat::HttpClient> http_;
    bool downloading_ = false;
    uint8_t kind_ = 0; // of the offer CheckUpdate made
};

// The module updates the features ask for, answered by the dialog the shell
// was handed; without one the installed module counts as the latest.
class DialogModuleUpdate final : public ModuleUpdateOffer {
public:
    // Not owned; cleared when the dialog is freed.
    void SetDialog(TfUpdate* dialog) { dialog_ = dialog; }
    TfUpdate* Dialog() const { return dialog_; }

    Check CheckUpdate(Module module) override;
    bool ShowUpdate(QString& version) override;

private:
    QPointer<TfUpdate> dialog_;
};

// Set by TfUpdate::CheckUpdate.
inline QString UpdateFileName;
inline QString UpdateSizeFileName;
inline QString UpdateSite;
// Set at the start of every download, cleared by the stop button.
inline bool DownloadActive = false;
