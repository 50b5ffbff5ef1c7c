/*
 * Builds a town, recognises region names and keeps a bounded history of result lists. Push, Back
 * and Forward move Position within the filled slots 0 to Top, and Restore copies a slot's card
 * list and header back.
 */
#include "towndata/model.h"

#include "towndata/search_index.h"

TTown::TTown(int32_t id, const QString& name, const QString& folder, int32_t year, int32_t month)
    : Name(name), Id(id), IsRegion(IsRegionName(name)), Folder(folder), Year(year), Month(month),
      Options(std::make_unique<TOptions>()) {}

// Defined here because unique_ptr needs the complete TSearchIndex to delete it, and the header
// only declares it.
TTown::~TTown() = default;

bool IsRegionName(const QString& name) {
    const QString lower = name.toLower();
    for (const char* word : {"область", "республика", "Россия"})
        if (lower.contains(QString::fromUtf8(word).toLower())) return true;
    return false;
}

void THistory::Push(const TBase& current) {
    if (LogoOnly) return;
    if (Position < Top) {
        for (int i = Position + 1; i <= Top; ++i) Slots[static_cast<size_t>(i)].reset();
        Top = Position;
    }
    // With Top at 9, slot 0 falls out, the rest move down and Position stays 9, where the new
    // snapshot goes; otherwise both indexes advance, from -1 to 0 on the first push.
    if (Top == kSlots - 1) {
        for (int i = 1; i < kSlots; ++i) Slots[static_cast<size_t>(i - 1)] = std::move(Slots[static_cast<size_t>(i)]);
    } else {
        ++Top;
        ++Position;
    }
    auto snapshot = std::make_shared<TBase>();
    snapshot->Mains = current.Mains;
    snapshot->Header = current.Header;
    Slots[static_cast<size_t>(Position)] = std::move(snapshot);
}

bool THistory::Back(TBase& current) {
    if (Position <= 0) return false;
    --Position;
    Restore(Position, current);
    return true;
}

bool THistory::Forward(TBase& current) {
    if (Position >= Top) return false;
    ++Position;
    Restore(Position, current);
    return true;
}

void THistory::Restore(int Index, TBase& current) const {
    if (Index < 0 || Index >= kSlots) return;
    const auto& snapshot = Slots[static_cast<size_t>(Index)];
    if (!snapshot) return;
    current.Mains = snapshot->Mains;
    current.Header = snapshot->Header;
}
