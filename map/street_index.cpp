#include "map/street_index.h"

#include "map/cartorix.h"
#include "platform/rtl.h"

#include <algorithm>

namespace {

QString padded(QString text, int width, bool left) {
    if (text.size() < width) {
        const QString blanks(width - text.size(), QLatin1Char(' '));
        text = left ? blanks + text : text + blanks;
    }
    return text;
}

} // namespace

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
    map_ = &Map;
    serial_ = Map.LoadSerial();
    count_ = Map.ObjectCount();
    revision_ = Map.Index().AddressRevision();
    const TZevMapList& list = Map.Objects();
    const auto n = int32_t(std::min<int64_t>(int64_t(list.size()), std::max<int32_t>(Map.ObjectCount(), 0)));
    // Two passes over the address blocks: count per code, then place.
    starts_.assign(kCodes + 1, 0);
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
        if (a >= 0) ++starts_[size_t(a) + 1];
        if (b >= 0) ++starts_[size_t(b) + 1];
    }
    for (int c = 0; c < kCodes; ++c)
        starts_[size_t(c) + 1] += starts_[size_t(c)];
    objects_.assign(size_t(starts_[kCodes]), 0);
    std::vector<int32_t> next(starts_.begin(), starts_.end() - 1);
    for (int32_t i = 0; i < n; ++i) {
        int a = 0, b = 0;
        codesOf(i, a, b);
        if (a >= 0) objects_[size_t(next[size_t(a)]++)] = i;
        if (b >= 0) objects_[size_t(next[size_t(b)]++)] = i;
    }
}

bool TStreetIndex::Refresh(const TCartorix& Map) {
    if (map_ == &Map && serial_ == Map.LoadSerial() && count_ == Map.ObjectCount() &&
        revision_ == Map.Index().AddressRevision())
        return false;
    Build(Map);
    return true;
}

std::span<const int32_t> TStreetIndex::ObjectsOf(int Code) const {
    if (Code < 0 || Code >= kCodes || starts_.empty()) return {};
    const auto b = size_t(starts_[size_t(Code)]), e = size_t(starts_[size_t(Code) + 1]);
    return std::span<const int32_t>(objects_.data() + b, e - b);
}

std::span<const int32_t> TStreetIndex::ObjectsOf(const TCartorix& Map, const QString& Street) const {
    if (Street.isEmpty()) return {};
    // The lookup ignores letter case and blanks around; the name must match exactly.
    const int code = Map.FindStreetCode(Street);
    if (code < 0 || Map.StreetNameOf(int16_t(code)) != Street) return {};
    return ObjectsOf(code);
}

const TStreetIndex& TCartorix::StreetIndex() const {
    if (!streetIndex_) streetIndex_ = std::make_shared<TStreetIndex>();
    streetIndex_->Refresh(*this);
    return *streetIndex_;
}
