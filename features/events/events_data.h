// The events of a town as the events window loads them from afisha.db: a tree
// event -> venue -> date range -> start times, the event types of the tabs, and
// the window's back and forward history of views.
//
// Dates are day numbers (plat::TDateTime). A venue is held once under every
// event that takes place there. A history snapshot shares the event objects of
// the view it records (only the list is copied).
#pragma once

#include "platform/color.h"
#include "platform/rtl.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct TDates {
    plat::TDateTime DateStart = 0;
    plat::TDateTime DateEnd = 0;
    QStringList Times; // "H:mm"
};

struct TPlace {
    int32_t Id = 0;
    int32_t MainId = 0; // the venue's card in info.db
    int32_t Logo = 0;   // not 0: the venue has a logo
    QString Descr;
    QString Title;
    bool Selected = false;
    std::vector<TDates> Dates;
    QImage Picture; // null when absent or unreadable
};

struct TMeasure {
    int32_t Id = 0;
    int32_t TypeId = 0;
    QString Name;
    QString Desc;
    bool Selected = false;
    int32_t PictId = 0; // not 0: the event has a picture
    std::vector<TPlace> Places;
    QImage Picture;

    // Over all date ranges of all venues; 0 when there are none.
    plat::TDateTime EarliestStart() const;
    plat::TDateTime LatestEnd() const;
};

struct TTypeMeasure {
    int32_t Id = 0; // -1: the pseudo type "Все"
    QString Name;
    QImage Picture;
    bool Shown = false;
    bool Active = false;
};

class TAfisha {
public:
    std::vector<std::shared_ptr<TMeasure>> Measures; // in query order
    std::vector<TTypeMeasure> Types;
    plat::TColor BorderColor = 2433209;
    plat::TColor CellColor = plat::clNone;
    plat::TDateTime RangeStart = 0;
    plat::TDateTime RangeEnd = 0;
    int32_t BorderWidth = 3;
    uint8_t DocMode = 0; // 0 list, 1 one event, 2 one venue
    // The event and the venue marked Selected when the view was recorded
    // (0: none), so that going back shows the page that was recorded.
    int32_t SelectedMeasure = 0;
    int32_t SelectedPlace = 0;
    // The caption and the calendar day shown with the view: a day picked in the
    // calendar loads that day without changing the range, so the range alone
    // cannot tell what the view showed.
    QString Caption;
    plat::TDateTime CalendarDay = 0;

    // Takes what a history snapshot records: the event list (the same
    // objects), the mode, the range and the selection.
    void CopyView(const TAfisha& from);

    const TMeasure* SelectedEvent() const;
    const TPlace* SelectedVenue() const;
};

// What the window shows with a restored view besides the document: the
// calendar's day and the caption over the list.
struct TAfishaShown {
    plat::TDateTime CalendarDay = 0;
    QString Caption;
};

class TAfishaHist {
public:
    static constexpr int kSlots = 9;

    std::vector<std::unique_ptr<TAfisha>> Snapshots; // slot i holds snapshot number i + 1
    int Top = 0;                                     // number of snapshots
    int Position = 0;                                // the snapshot shown, from 1; 0 when empty

    // Records the view with the caption and calendar day shown with it, after
    // the one shown, dropping any snapshots after it and the oldest beyond nine.
    void Push(const TAfisha& view, const QString& caption, plat::TDateTime calendarDay);
    // Make the previous or next snapshot the current view; neither records one.
    // Empty when there is none to go to.
    std::optional<TAfishaShown> Back(TAfisha& current);
    std::optional<TAfishaShown> Forward(TAfisha& current);
    // Makes snapshot slot index (from 0) the current view, with its marks on the
    // shared events; empty for a slot that does not exist.
    std::optional<TAfishaShown> Restore(int index, TAfisha& current) const;
};
