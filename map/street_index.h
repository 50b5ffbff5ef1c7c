// House sort keys and the street -> objects index of a map.
#pragma once

#include <QString>
#include <QStringList>

#include <climits>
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
    // Builds again when the map was cleared or loaded, an addressed object was posted
    // or deleted, or objects were renumbered (the grid index's address revision), or
    // the count changed by objects with an address, since the last build; true when
    // it built. Objects without an address added or taken at the end keep it.
    bool Refresh(const TCartorix& Map);
    // Empty for a code without objects.
    std::span<const int32_t> ObjectsOf(int Code) const;
    // The objects carrying the street named exactly Street (the map's dictionary).
    std::span<const int32_t> ObjectsOf(const TCartorix& Map, const QString& Street) const;
    // The houses of a street: the keys (NormalizeHouseNumber) of its objects' houses
    // on that street (the first street's house when it has one, else the second's,
    // blanks trimmed), sorted, each once; and the objects with a house there, in map
    // order; Numbers, when given, the house numbers of those keys (trimmed). The keys
    // of every house are worked out once per build, on first use.
    void HousesOf(int Code, QStringList& Keys, std::vector<int32_t>& Objects, QStringList* Numbers = nullptr) const;
    // The houses of the street named exactly Street as the street search lists them:
    // Objects, every object carrying the street, in map order; Numbers, the trimmed
    // keys of their houses sorted, each once, empty ones left out, where an object's
    // house is its first street's when that is this street (even without a house),
    // else its second street's.
    void SearchHousesOf(const TCartorix& Map, const QString& Street, QStringList& Numbers,
                        std::vector<int32_t>& Objects) const;

private:
    static constexpr int kCodes = 32768;
    std::vector<int32_t> starts_; // kCodes + 1 offsets into objects_
    std::vector<int32_t> objects_;
    void rankHouses() const;
    int codeOf(const TCartorix& Map, const QString& Street) const;
    // The distinct ranks of a street's houses, ascending; Objects, those with a house
    // there, or with Search every object of the street and the search's house rule.
    std::vector<int32_t> streetRanks(int Code, bool Search, std::vector<int32_t>& Objects) const;
    mutable bool ranked_ = false;
    // Per entry of objects_: its house's key in keys_, or -1 for none; -2 - key when
    // the object carries the street twice and only the second one has a house;
    // kGone when the object no longer carries the street.
    static constexpr int32_t kGone = INT32_MIN;
    mutable std::vector<int32_t> ranks_;
    mutable QStringList keys_;           // every house key of the map, sorted, once each
    mutable QStringList numbers_;        // the keys trimmed
    const TCartorix* map_ = nullptr;
    uint64_t serial_ = 0;
    int64_t count_ = -1;
    uint64_t revision_ = 0;
    int64_t last_ = -1; // the highest object listed
};
