/*
 * Turns failure indexes and month numbers into the guide's Russian texts and puts failures on
 * screen. ShowErrorMessage first applies the process-wide switch ShowErrorMessages, then takes the
 * text from ErrorMessage and, where the caller names no kind, the box kind from ErrorMessageKind.
 * The tables hold UTF-8 literals that are converted to QString at each lookup.
 */
#include "towndata/globals.h"

// The position is the index callers pass, and the functions below hard-code some positions (14, 19
// to 26, 28), so inserting or removing an entry would shift their meaning.
const std::array<const char*, 41> ErrorMessages = {
    "Error#0: Ошибка при считывании названий городов из корня",
    "Error#1: Ошибка при чтении параметров запуска",
    "Error#2: Ошибка при построении меню запуска городов",
    "Error#3: Ошибка при подключении к базе",
    "Error#4: Ошибка при считывании телефонного кода города",
    "Error#5: Ошибка при создании сплэша",
    "Error#6: Ошибка при создании карты",
    "Error#7: Ошибка при смене раскладки клавиатуры",
    "Error#8: Ошибка при определении актуальности версии",
    "Error#9: Ошибка при загрузке рекламного модуля на панели инструментов",
    "Error#10: Ошибка при отображении рекламного модуля на панели инструментов",
    "Error#11: Ошибка при подключении модулей и вкладок справочника",
    "Error#12: Ошибка при подключении дополнительных модулей справочника",
    "Error#13: Ошибка при подключении сглаживания карты",
    "Error#14: Ошибка при подключении библиотеки графики. Переустановите программу.",
    "Error#15: Ошибка при декодировании карты",
    "Error#16: Ошибка при загрузке карты",
    "Error#17: Ошибка при загрузке постоянных логотипов на карте",
    "Error#18: Ошибка при отображении прогресса загрузки карты",
    "Error#19: Ошибка при изменении размера шрифта",
    "Error#20: Ошибка при изменении положения справочника",
    "Error#21: Ошибка при смене баннера над справочником",
    "Error#22: Ошибка при загрузке баннера над справочником",
    "Error#23: Ошибка при переназначении миникарты",
    "Error#24: Ошибка при переключении города. Не могу загрузить закладки",
    "Error#25: Непредвиденная ошибка при загрузке",
    "Error#26: Ошибка при попытке удалить хинты",
    "Error#27: Ошибка при смене активного города",
    "Error#28: Ошибка при определии пути к директории Application Data",
    "Error#29: Ошибка при ",
    "Error#30: Ошибка при ",
    "Error#31: Ошибка при ",
    "Error#32: Ошибка при ",
    "Error#33: Ошибка при ",
    "Error#34: Ошибка при ",
    "Error#35: Ошибка при ",
    "Error#36: Ошибка при ",
    "Error#37: Ошибка при ",
    "Error#38: Ошибка при ",
    "Error#39: Ошибка при ",
    "Error#37: Ошибка при загрузке рекламного модуля на панели инструментов",
};

const std::array<const char*, 13> MonthNames = {
    "",     "Январь", "Февраль",  "Март",    "Апрель", "Май",     "Июнь",
    "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь",
};

// An index outside the table gives an empty string instead of reading past the array.
QString ErrorMessage(int index) {
    if (index < 0 || index >= static_cast<int>(ErrorMessages.size())) return {};
    return QString::fromUtf8(ErrorMessages[static_cast<size_t>(index)]);
}

// Entry 27 lies between the error entries but stays Information, as does an index outside the
// table.
plat::MsgKind ErrorMessageKind(int index) {
    if ((index >= 19 && index <= 26) || index == 28) return plat::MsgKind::Error;
    return plat::MsgKind::Information;
}

void ShowErrorMessage(int index, std::optional<plat::MsgKind> kind) {
    // Entry 14 passes even when messages are switched off.
    if (!ShowErrorMessages && index != 14) return;
    plat::MessageDlg(ErrorMessage(index), kind.value_or(ErrorMessageKind(index)), plat::MsgButtons::Ok);
}

QString MonthName(int month) {
    if (month < 0) return {};
    // The remainder keeps the index within 0..12: 12 gives December, 13 the empty name and 14
    // January again.
    return QString::fromUtf8(MonthNames[static_cast<size_t>(month % 13)]);
}
