/*
 * Lists the objects of each street code and works out their house keys on demand. Build packs the
 * object indexes into one flat array cut up by starts_; Refresh decides whether that array still
 * stands, and TCartorix::StreetIndex calls it before handing the index out. House ranks wait for
 * the first house query after a build: streetRanks then has rankHouses fill them, and HousesOf and
 * SearchHousesOf turn ranks back into texts. Spans returned by ObjectsOf point into objects_, so
 * they hold only until the next build.
 */
#include "map/street_index.h"

#include "map/cartorix.h"
#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <unordered_map>

namespace {

// A text already as wide as width comes back whole, never cut: "12" to 5 on the left gives three
// blanks and "12", while "123456" stays as it is.
QString padded(QString text, int width, bool left) {
    if (text.size() < width) {
        const QString blanks(width - text.size(), QLatin1Char(' '));
        text = left ? blanks + text : text + blanks;
    }
    return text;
}

// A house text as stored (code page bytes), blanks and below trimmed as plat::Trim
// does: nothing at or below a blank maps above one.
struct RawHouse {
    uint8_t Length = 0;
    // Zero-filled so that the unused tail is the same for equal texts; the comparison and the hash
    // both read all 12 places.
    std::array<char, 12> Chars{};
    explicit RawHouse(const THouseText& text) {
        const QByteArray b = text;
        // A text of blanks only ends with from equal to to, hence Length 0, which rankHouses takes
        // as no house.
        qsizetype from = 0, to = b.size();
        while (from < to && uint8_t(b[from]) <= 0x20) ++from;
        while (to > from && uint8_t(b[to - 1]) <= 0x20) --to;
        Length = uint8_t(std::min<qsizetype>(to - from, qsizetype(Chars.size())));
        std::memcpy(Chars.data(), b.constData() + from, Length);
    }
    bool operator==(const RawHouse& o) const { return Length == o.Length && Chars == o.Chars; }
};

struct RawHouseHash {
    size_t operator()(const RawHouse& h) const {
        size_t v = h.Length;
        // The cast keeps bytes above 127 positive whether or not char is signed; overflow of v
        // merely wraps.
        for (char c : h.Chars) v = v * 131 + uint8_t(c);
        return v;
    }
};

} // namespace

// "7b" becomes four blanks, "7", "B" and four blanks, so 7 sorts before 12 although '7' is above
// '1'. A text without leading digits gets five blanks in front and sorts ahead of the numbered
// ones. Blanks between number and suffix are kept, so "12 a" and "12a" have different keys.
QString NormalizeHouseNumber(const QString& House) {
    const QString s = plat::TrimLeft(House.left(100));
    qsizetype digits = 0;
    while (digits < s.size() && s[digits] >= QLatin1Char('0') && s[digits] <= QLatin1Char('9'))
        ++digits;
    const QString number = padded(s.left(digits), 5, true);
    const QString rest = padded(plat::TrimRight(s.mid(digits, 255)), 5, false);
    return plat::AnsiUpperCase(number + rest);
}

void TStreetIndex::Build(const TCartorix& Map) {
    // These four values are what Refresh later compares with the map to tell whether the build
    // still holds.
    map_ = &Map;
    serial_ = Map.LoadSerial();
    count_ = Map.ObjectCount();
    revision_ = Map.Index().AddressRevision();
    const TZevMapList& list = Map.Objects();
    // The smaller of the list's size and the map's own count, with a negative count taken as 0, so
    // no index runs past the list.
    const auto n = int32_t(std::min<int64_t>(int64_t(list.size()), std::max<int32_t>(Map.ObjectCount(), 0)));
    // Two passes over the address blocks: count per code, then place.
    starts_.assign(kCodes + 1, 0);
    // Gives -1 for a missing street. A second code equal to the first is dropped, which keeps the
    // object from being listed twice under one code.
    auto codesOf = [&](int32_t i, int& a, int& b) {
        a = b = -1;
        const TZEVMapObjectMem& o = list[size_t(i)];
        if (o.HasAddress != 1 || !o.Address) return;
        a = o.Address->StreetCode;
        b = o.Address->StreetCode2;
        if (b == a) b = -1;
    };
    for (int32_t i = 0; i < n; ++i) {
        int a = 0, b = 0;
        codesOf(i, a, b);
        // Counted one place up, so that the running sum below leaves in starts_[c] the first
        // position of code c.
        if (a >= 0) ++starts_[size_t(a) + 1];
        if (b >= 0) ++starts_[size_t(b) + 1];
    }
    // With two objects on code 0 and three on code 1, the counts 0, 2, 3 become the offsets 0, 2,
    // 5.
    for (int c = 0; c < kCodes; ++c)
        starts_[size_t(c) + 1] += starts_[size_t(c)];
    objects_.assign(size_t(starts_[kCodes]), 0);
    // The ranks run parallel to objects_, so those of the former layout must go with it.
    ranked_ = false;
    ranks_.clear();
    keys_.clear();
    numbers_.clear();
    // A write position per code, copied so that starts_ itself stays intact while the places fill
    // up.
    std::vector<int32_t> next(starts_.begin(), starts_.end() - 1);
    last_ = -1;
    // Going up through the map leaves each street's objects in map order.
    for (int32_t i = 0; i < n; ++i) {
        int a = 0, b = 0;
        codesOf(i, a, b);
        if (a >= 0) objects_[size_t(next[size_t(a)]++)] = i;
        if (b >= 0) objects_[size_t(next[size_t(b)]++)] = i;
        if (a >= 0 || b >= 0) last_ = i;
    }
}

bool TStreetIndex::Refresh(const TCartorix& Map) {
    if (map_ == &Map && serial_ == Map.LoadSerial() && revision_ == Map.Index().AddressRevision()) {
        const int64_t count = Map.ObjectCount();
        if (count == count_) return false;
        // Without a renumbering, objects came or went at the end only (markers, notes):
        // the index stands unless an addressed one was among them.
        const TZevMapList& list = Map.Objects();
        bool stands = true;
        if (count > count_) {
            // Only the objects added since the last look are checked for an address.
            const int64_t end = std::min<int64_t>(count, int64_t(list.size()));
            for (int64_t i = std::max<int64_t>(count_, 0); i < end && stands; ++i)
                stands = list[size_t(i)].HasAddress != 1 || !list[size_t(i)].Address;
        } else {
            // With last_ at 40, a fall from 50 objects to 45 leaves the index standing; a fall to
            // 40 removes object 40 and forces a build.
            stands = last_ < count;
        }
        if (stands) {
            // The new count becomes the base for the next call, so the same tail is not examined
            // again.
            count_ = count;
            return false;
        }
    }
    Build(Map);
    return true;
}

std::span<const int32_t> TStreetIndex::ObjectsOf(int Code) const {
    // starts_ is empty until the first build; the other tests keep Code + 1 within its kCodes + 1
    // offsets.
    if (Code < 0 || Code >= kCodes || starts_.empty()) return {};
    const auto b = size_t(starts_[size_t(Code)]), e = size_t(starts_[size_t(Code) + 1]);
    return std::span<const int32_t>(objects_.data() + b, e - b);
}

// Returns -1 for an unknown street, which ObjectsOf and streetRanks both answer with an empty
// result.
int TStreetIndex::codeOf(const TCartorix& Map, const QString& Street) const {
    if (Street.isEmpty()) return -1;
    // The lookup ignores letter case and blanks around; the name must match exactly.
    const int code = Map.FindStreetCode(Street);
    return code >= 0 && Map.StreetNameOf(int16_t(code)) == Street ? code : -1;
}

std::span<const int32_t> TStreetIndex::ObjectsOf(const TCartorix& Map, const QString& Street) const {
    return ObjectsOf(codeOf(Map, Street));
}

// Each call may rebuild, so spans taken from an earlier call should not be kept across it.
const TStreetIndex& TCartorix::StreetIndex() const {
    if (!streetIndex_) streetIndex_ = std::make_shared<TStreetIndex>();
    streetIndex_->Refresh(*this);
    return *streetIndex_;
}

void TStreetIndex::rankHouses() const {
    ranked_ = true;
    // -1, no house, is the starting value; the passes below overwrite it only where a house or a
    // gone object is found.
    ranks_.assign(objects_.size(), -1);
    if (map_ == nullptr) return;
    const TZevMapList& list = map_->Objects();
    // Each distinct stored text is keyed once; texts with one key share its rank.
    std::unordered_map<RawHouse, int32_t, RawHouseHash> raws;
    std::vector<int32_t> rawOf(objects_.size(), -1);
    std::vector<bool> twice(objects_.size(), false);
    std::vector<QString> rawKeys;
    for (int code = 0; code < kCodes; ++code)
        for (int32_t k = starts_[size_t(code)]; k < starts_[size_t(code) + 1]; ++k) {
            const size_t at = size_t(objects_[size_t(k)]);
            // An object changed behind the index's back is no longer on the street.
            const TAddressBlock* block =
                at < list.size() && list[at].HasAddress == 1 ? list[at].Address.get() : nullptr;
            if (block == nullptr || (block->StreetCode != code && block->StreetCode2 != code)) {
                // Kept apart from -1 because the street search still lists objects without a house
                // but must skip these.
                ranks_[size_t(k)] = kGone;
                continue;
            }
            const TAddressBlock& a = *block;
            // An object on this street only through its second code starts with an empty text, so
            // the next line turns to House2.
            RawHouse house(a.StreetCode == code ? a.House : THouseText());
            const bool second = house.Length == 0 && a.StreetCode2 == code;
            if (second) house = RawHouse(a.House2);
            if (house.Length == 0) continue;
            // The value offered is the position the new key is about to take in rawKeys; for a
            // text met before, the stored position stays.
            const auto [it, added] = raws.try_emplace(house, int32_t(rawKeys.size()));
            if (added)
                rawKeys.push_back(NormalizeHouseNumber(
                    plat::fromCp1251(QByteArrayView(house.Chars.data(), house.Length))));
            rawOf[size_t(k)] = it->second;
            // The first street is this one too but has no house: the two queries treat that case
            // differently, so it is marked.
            if (second && a.StreetCode == code) twice[size_t(k)] = true;
        }
    keys_ = QStringList(rawKeys.begin(), rawKeys.end());
    std::sort(keys_.begin(), keys_.end());
    // Different stored texts can share a key, for instance when they differ only in letter case.
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    numbers_.clear();
    numbers_.reserve(keys_.size());
    for (const QString& k : keys_) numbers_ << plat::Trim(k);
    std::vector<int32_t> rankOfRaw(rawKeys.size());
    // Every raw key is present in keys_, so the search always lands on an exact match.
    for (size_t r = 0; r < rawKeys.size(); ++r)
        rankOfRaw[r] = int32_t(std::lower_bound(keys_.begin(), keys_.end(), rawKeys[r]) - keys_.begin());
    // Rank 0 is stored as -2 and rank 3 as -5, clear of the -1 for no house; -2 - r gives the rank
    // back.
    for (size_t k = 0; k < objects_.size(); ++k)
        if (rawOf[k] >= 0) ranks_[k] = twice[k] ? -2 - rankOfRaw[size_t(rawOf[k])] : rankOfRaw[size_t(rawOf[k])];
}

std::vector<int32_t> TStreetIndex::streetRanks(int Code, bool Search, std::vector<int32_t>& Objects) const {
    Objects.clear();
    if (Code < 0 || Code >= kCodes || starts_.empty()) return {};
    if (!ranked_) rankHouses();
    // The street's ranks marked in a bit set: read in order, they come sorted and once.
    std::vector<uint64_t> marked(size_t(keys_.size()) / 64 + 1, 0);
    Objects.reserve(size_t(starts_[size_t(Code) + 1] - starts_[size_t(Code)]));
    int32_t lowest = INT32_MAX, highest = -1;
    for (int32_t k = starts_[size_t(Code)]; k < starts_[size_t(Code) + 1]; ++k) {
        int32_t r = ranks_[size_t(k)];
        if (r == kGone) continue;
        // The search takes the first street's house even when it is empty.
        if (r <= -2 && !Search) r = -2 - r;
        // Taken before the rank is tested, so the search also lists objects without a house; the
        // other mode adds them only after the test.
        if (Search) Objects.push_back(objects_[size_t(k)]);
        if (r < 0) continue;
        if (!Search) Objects.push_back(objects_[size_t(k)]);
        marked[size_t(r) / 64] |= uint64_t(1) << (r % 64);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    std::vector<int32_t> ranks;
    // Only the words between the lowest and highest rank are read. Rank 70 sits in word 1 at bit 6
    // and comes back as 64 + 6; bits &= bits - 1 clears the bit just read.
    for (int32_t w = lowest / 64; highest >= 0 && w <= highest / 64; ++w)
        for (uint64_t bits = marked[size_t(w)]; bits != 0; bits &= bits - 1)
            ranks.push_back(w * 64 + std::countr_zero(bits));
    return ranks;
}

void TStreetIndex::HousesOf(int Code, QStringList& Keys, std::vector<int32_t>& Objects,
                            QStringList* Numbers) const {
    Keys.clear();
    if (Numbers != nullptr) Numbers->clear();
    // Must come before keys_ and numbers_ are read, since this call may be what fills them.
    const std::vector<int32_t> ranks = streetRanks(Code, false, Objects);
    Keys.reserve(qsizetype(ranks.size()));
    if (Numbers != nullptr) Numbers->reserve(qsizetype(ranks.size()));
    for (int32_t r : ranks) {
        // Keys and Numbers stay in step entry by entry; Objects does not, as several objects may
        // share a house.
        Keys << keys_[r];
        if (Numbers != nullptr) *Numbers << numbers_[r];
    }
}

void TStreetIndex::SearchHousesOf(const TCartorix& Map, const QString& Street, QStringList& Numbers,
                                  std::vector<int32_t>& Objects) const {
    Numbers.clear();
    const std::vector<int32_t> ranks = streetRanks(codeOf(Map, Street), true, Objects);
    Numbers.reserve(qsizetype(ranks.size()));
    for (int32_t r : ranks)
        Numbers << numbers_[r];
}
