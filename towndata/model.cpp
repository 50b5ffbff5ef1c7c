#include "towndata/model.h"

TTown::TTown(int32_t id, const QString& name, const QString& folder, int32_t year, int32_t month)
    : Name(name), Id(id), IsRegion(IsRegionName(name)), Folder(folder), Year(year), Month(month),
      Options(std::make_unique<TOptions>()) {}

TTown::~TTown() = default;

bool IsRegionName(const QString& name) {
    const QString lower = name.toLower();
    for (const char* word : {"область", "республика", "Россия"})
        if (lower.contains(QString::fromUtf8(word).toLower())) return true;
    return false;
}
