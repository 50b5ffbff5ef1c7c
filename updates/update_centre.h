// The update centre's behaviour behind its window: the check and its listing,
// the automatic countdown, the install run and the tray balloons. The window
// only shows the listing and the control states and forwards the user's
// commands; tests drive this class directly.
#pragma once

#include "updates/updater.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One row of the listing: a town or program package.
struct TListingRow {
    int32_t index = -1;
    bool isTown = true;
    QString caption;   // the check box's caption, plain text
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    QStringList descr; // right cell, style "Descr"
    bool mandatory = false; // a last line "Обязательное" in style "Default Update"
    QString progress;
    int64_t filesize = 0;
    QColor color;
};

// An item of the listing in order: a text paragraph, a section heading or a row.
struct TListingItem {
    enum class Kind { Text, Heading, Row };
    Kind kind = Kind::Text;
    QString text;
    TListingRow row;
};

enum class TBalloonIcon { Information, Error };

// The countdown's timer; the window uses a 1000 ms QTimer, tests tick by hand.
class TCountdownTimer {
public:
    virtual ~TCountdownTimer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class TUpdateCentre : public QObject {
    Q_OBJECT

public:
    explicit TUpdateCentre(const QString& editionName, QObject* parent = nullptr);
    ~TUpdateCentre() override;

    TUpdater Updater;
    const QString EditionName;
    int SiteIndex = 3;
    int CountdownLength = 20;
    int CountdownTicks = 0;
    // Closing the window hides it while set; N4 clears it.
    bool MinimizeToTray = true;

    // Replaces the countdown timer (default: a 1000 ms QTimer calling TimerUpdTimer).
    void SetCountdownTimer(std::unique_ptr<TCountdownTimer> timer);
    TCountdownTimer& CountdownTimer() { return *timer_; }

    // The listing and the states of the window's controls.
    std::vector<TListingItem> Listing;
    bool InstallEnabled = false;
    QString InstallCaption;
    bool CheckEnabled = true;
    bool ListingEnabled = true;
    bool StopVisible = false;
    bool SizeVisible = false;
    QString SumSize;
    // Image of sbInstall: 0, 1 or 2 by edition.
    int InstallImage = 0;
    QString RunMainCaption; // the tray's first command

    void FormCreate();
    void sbbCheckClick();
    int CreateDocUpdate(int Mode, int& UpdCount, int& ProgCount, int& NewCount);
    int CreateDocUpdate(int Mode);
    void TimerUpdTimer();
    void sButton1Click();
    void sbInstallClick();
    void UpdateSelectedSize();
    int64_t GetSelectedSize() const;
    // A click on a row's check box.
    void SetRowChecked(int32_t index, bool checked);
    TListingRow* FindRow(int32_t index);

    // Starts the main program; the result is not checked.
    void N1Click();
    // Asks while an install run is under way; true when the centre is to end.
    bool N4Click();
    // Saves the options once per end, whichever end comes first.
    void SaveOptionsAtEnd();
    // The end without a question (a signal, the session's end): stops a running
    // transfer, so that no further step of an install run starts, and saves.
    void EndNow();

    static QString InstallCaptionText() { return QStringLiteral("&Установить выбранные"); }

signals:
    void ListingChanged();   // rebuilt: the view lays it out again
    void RowProgress(int32_t index, const QString& text);
    void StateChanged();     // control states or captions
    void Balloon(const QString& title, const QString& text, int seconds, TBalloonIcon icon);
    void Animate(bool on);
    void QuitRequested();    // the centre ends now, without a question

private:
    void setProgress(int32_t index, const QString& text);
    void addRow(const TUpdatedTown* town, const TUpdatedProgramm* programm, int sectionRow);
    void installRun(bool& mainClosed, bool& quitAfter);
    // The parts of an install run: downloads, the queue, the installer.
    bool downloadRows(const std::vector<std::pair<int32_t, bool>>& selected);
    std::vector<int32_t> queueDownloaded(bool& mainClosed, bool& quitAfter);
    void runInstaller(const std::vector<int32_t>& queued, bool& quitAfter);

    std::unique_ptr<TCountdownTimer> timer_;
    bool terminating_ = false;
    bool loaded_ = false;
    bool saved_ = false;
};
