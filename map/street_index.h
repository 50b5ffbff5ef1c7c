// House sort keys and the street -> objects index of a map.
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

class TCartorix;

// The sort key of a house number: the text cut to 100 characters and left-trimmed;
// its leading decimal digits padded on the left with blanks to 5, then the rest
// (cut to 255, right-trimmed) padded on the right with blanks to 5; upper-cased.
// Keys of houses compare in code-unit order: by number, then by suffix.
QString NormalizeHouseNumber(const QString& House);

// For every street code, the objects whose address carries it as the first or the
// second street, in map order (an object once even when it carries it twice).
class TStreetIndex {
public:
    // Builds over the map's objects as they stand.
    void Build(const TCartorix& Map);
    // Builds again when the map was cleared or loaded, its object count changed, or an
    // addressed object was posted or deleted or objects renumbered (the grid index's
    // address revision) since the last build; true when it built.
    bool Refresh(const TCartorix& Map);
    // Empty for a code without objects.
    std::span<const int32_t> ObjectsOf(int Code) const;
    // The objects carrying the street named exactly Street (the map's dictionary).
    std::span<const int32_t> ObjectsOf(const TCartorix& Map, const QString& Street) const;

private:
    static constexpr int kCodes = 32768;
    std::vector<int32_t> starts_; // kCodes + 1 offsets into objects_
    std::vector<int32_t> objects_;
    const TCartorix* map_ = nullptr;
    uint64_t serial_ = 0;
    int64_t count_ = -1;
    uint64_t revision_ = 0;
};
