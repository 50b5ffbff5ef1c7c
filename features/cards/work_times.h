// Work times of addresses: the week table shown in a card and the status line
// for the current moment. Times of day are fractions of a day.
#pragma once

#include "platform/richview_document.h"
#include "platform/rtl.h"
#include "towndata/model.h"

#include <QString>

#include <memory>

// Hour without leading zero, ":" and two-digit minutes ("9:05").
void FormatDayTime(plat::TDateTime Time, QString& Text);
// The status of a day at the time of day now ("открыто", "закрыто (обед)", ...):
// open from the opening time, closed from the closing time.
void DayStatus(const TWorkDay& Day, plat::TDateTime now, QString& Text);
// The status of the address for today at the moment now (a date and time);
// "открыто" round the clock.
void WorkTimeNow(const TAdr& Adr, plat::TDateTime now, QString& Text);
// The tag of an address's week table.
inline constexpr int kWorkTimeTable = 1002;
// The week table (kWorkTimeTable) of the address's work time; today is 1 Monday ..
// 7 Sunday. Nullptr when the address has no work time.
std::unique_ptr<plat::RVTable> WorkTimeTable(const TAdr& Adr, int today, const plat::RVImageList* icons);
// The day of the week of a date, 1 Monday .. 7 Sunday.
int DayOfWeekMondayFirst(plat::TDateTime date);
