// Process-wide switches and tables of the guide, set by the start-up.
#pragma once

#include "platform/dialogs.h"

#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <optional>

// The compiled-in edition title.
inline constexpr char kEditionTitle[] = "вельМОРА";

inline QString EditionTitle;
inline bool ShowErrorMessages = true;
inline bool SingleTownMode = false; // nothing sets it; its branches are dormant
inline bool OnlineCatalogue = false;
inline bool MapReady = false;
inline QStringList RequestedTowns;
// The start window's texts, set by an opening before the window is made.
inline QString SplashCity;
inline QString SplashVersion;
inline QString SplashPhoneCode;

// 41 failure texts; 0..39 begin with "Error#<index>:".
extern const std::array<const char*, 41> ErrorMessages;
// Month names by month number; index 0 is empty.
extern const std::array<const char*, 13> MonthNames;

QString ErrorMessage(int index);
// The kind of box an entry is shown in: entries 19..26 and 28 are errors.
plat::MsgKind ErrorMessageKind(int index);
// Shows entry index when ShowErrorMessages is set (entry 14 always), in its own
// kind unless the caller names one (entry 3 is an error box on activation).
void ShowErrorMessage(int index, std::optional<plat::MsgKind> kind = std::nullopt);
// Runs step; a failure is shown as entry errorIndex (none when it is negative) and
// goes no further, so the steps after it still run.
template <class F> void GuardedStep(int errorIndex, const F& step) {
    try {
        step();
    } catch (const std::exception&) {
        if (errorIndex >= 0) ShowErrorMessage(errorIndex);
    }
}
// MonthNames[month mod 13]; negative months give the empty name.
QString MonthName(int month);
