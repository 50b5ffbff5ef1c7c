// The events window "Афиша города" of the current town: a calendar and six range
// buttons choose the days, type tabs filter, and a rich-text document shows the
// list by type, the page of one event or the page of one venue, with links
// between them and a back and forward history. The same database holds the
// town's TV programme, which the main window opens through this window
// (features/events/events_feature.h).
//
// afisha.db is opened read-only on the window's own connection, on demand; it is
// closed before a module update may replace the file.
#pragma once

#include "features/core/module_update_offer.h"
#include "features/events/events_data.h"
#include "platform/db.h"
#include "platform/richview_view.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QCalendarWidget;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class TTown;

class TfAfisha : public QDialog {
    Q_OBJECT

public:
    explicit TfAfisha(QWidget* parent = nullptr);
    ~TfAfisha() override;

    // The module updates the window offers; not owned. Null: none is offered.
    void SetUpdateOffer(ModuleUpdateOffer* offer) { updates_ = offer; }
    ModuleUpdateOffer* Updates() const { return updates_; }

    // Data (afisha.db).
    // (Re)opens the current town's afisha.db; on failure shows the message and
    // closes the window.
    void LoadDB();
    // Called by nothing: the update check of the window is sBitBtn4Click, and the
    // window has no directory database of its own to load.
    void checkupdate() {}
    bool LoadMainDB() { return true; }
    // Options.Version of afisha.db, -1 on any failure.
    int GetCurrVersion();
    void CheckUpdateTV();
    void ShowTV();
    void OpenTvChm(const plat::db::Field& field);
    // Replaces the event tree by the events whose date ranges overlap the days
    // from Start to End (whole days on both sides).
    void LoadFilms(plat::TDateTime Start, plat::TDateTime End);
    void LoadTypesMeasure();
    // The statement LoadFilms reads the events with; :dstart and :dend are day numbers.
    static QString EventsStatement();
    static QImage LoadJpegFromBlob(const QByteArray& blob);
    // programFolder/afisha/<N>.jpg, a null image when absent.
    static QImage LoadPict(int N);
    static void RussianPluralForm(int N, const QString& One, const QString& Few, const QString& Many,
                                  QString& Word);
    bool Connected() const { return ADOAfishaConnect.Connected(); }
    // Shown, once per showing of the window, when a query of afisha.db passes its
    // budget: the file is damaged. The events stay empty; the file stays as it is.
    static const QString kDamagedMessage;

    // The document.
    void CreateDoc(uint8_t Mode);
    void ShowFilmInfo(int32_t eventId);
    void ShowPlaceInfo(int32_t venueId);
    void rvAfishaJump(plat::RichView* Sender, int id);

    // Handlers.
    void FormShow();
    void sSpeedButton1Click(); // "На Cегодня"
    void sSpeedButton2Click(); // "На Завтра"
    void sSpeedButton3Click(); // "На Выходные"
    void sSpeedButton4Click(); // "На Неделю"
    void sSpeedButton5Click(); // "На Месяц"
    void sSpeedButton6Click(); // "Все"
    void sMonthCalendar1Click();
    void sMonthCalendar1DblClick();
    void sTabControl1Change();
    void sBitBtn3Click(); // back
    void sBitBtn2Click(); // forward
    void sBitBtn4Click(); // update check
    // Records the current view, its caption and calendar day in the history.
    void RecordView();

    // The calendar's date as a day number, and setting it.
    plat::TDateTime CalendarDate() const;
    void SetCalendarDate(plat::TDateTime date);
    // "d.m.yyyy", or "d.m.yyyy - d.m.yyyy" when the two days differ.
    static QString RangeCaption(plat::TDateTime start, plat::TDateTime end);

    std::unique_ptr<TAfisha> CurrentAfisha;
    std::unique_ptr<TAfishaHist> AfishaHistory;

    QCalendarWidget* sMonthCalendar1 = nullptr;
    QPushButton* sTodayButton = nullptr;
    QLabel* lbl2 = nullptr;
    // sSpeedButton1 .. sSpeedButton6.
    std::array<QToolButton*, 6> sSpeedButtons{};
    QButtonGroup* sSpeedGroup = nullptr;
    QPushButton* sBitBtn4 = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QTabBar* sTabControl1 = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lblDate = nullptr;
    QPushButton* sBitBtn3 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    plat::RichView* rvAfisha = nullptr;
    plat::RVStyle RVStAfisha;

    plat::db::Connection ADOAfishaConnect;
    plat::db::Query qQuery{&ADOAfishaConnect};

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows a view the history restored; nothing when there was none.
    void showRestored(const std::optional<TAfishaShown>& shown);
    void buildControls();
    void buildCalendar(QVBoxLayout* column);
    void buildRangeButtons(QVBoxLayout* column);
    QHBoxLayout* buildCaptionRow();
    void buildDocument(QVBoxLayout* column);
    void connectControls();
    TTown* town() const;
    void closeConnection();
    enum class UpdateOffer { None, Failed, Declined, Taken };
    // Shows the update dialog when a newer module is offered; on OK stores its
    // version as the town's VerAfs.
    UpdateOffer offerUpdate(ModuleUpdateOffer::Module module);
    void openingUpdateCheck();
    // The opening without afisha.db: the update may bring it, else the window closes.
    void missingDatabaseUpdateCheck();
    void rangeButtonDone();
    void rebuildTabs();

    void reportDamaged();
    // Runs sql, whose rows are an id and a picture's bytes, over the days from
    // Start to End; a row that fails is left out, a failed query ends the reading.
    void readPictures(const QString& sql, plat::TDateTime Start, plat::TDateTime End,
                      const std::function<void(int32_t, const plat::db::Field&)>& take);

    bool showing_ = false;
    bool damagedReported_ = false;
    ModuleUpdateOffer* updates_ = nullptr;
};

// The style sheet RVStAfisha: 14 text styles, 10 paragraph styles.
void InitRVStAfisha(plat::RVStyle& sheet);
