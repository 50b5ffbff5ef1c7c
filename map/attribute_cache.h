// The fixed-size caches of pens, brushes and fonts: a lookup by a 32-bit hash of
// the key with a last-hit shortcut; the full key is compared on every hash match
// (the hash is linear, so distinct colours collide); when full, the least-used
// entry (the lowest index among equals) is reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// h := (h rotated left by 5) xor b, for each key byte in order.
inline uint32_t AttributeHash(const void* key, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(key);
    uint32_t h = 0;
    for (size_t i = 0; i < count; ++i)
        h = ((h << 5) | (h >> 27)) ^ bytes[i];
    return h;
}

// Key: equality-comparable with a member Hash(). Value: made by the caller's factory.
template <class Key, class Value> class TAttributeCache {
public:
    struct Entry {
        uint32_t hash;
        Key key;
        int32_t uses;
        Value value;
    };

    explicit TAttributeCache(int capacity) : capacity_(capacity) {
        entries_.reserve(static_cast<size_t>(capacity));
    }

    template <class Make> Value& Lookup(const Key& key, Make&& make) {
        return Lookup(key, make, [&make](const Key& k, Value& value) { value = make(k); });
    }

    // As above, but a reused entry's value is handed to refill(key, value) to be
    // changed in place, so that it can keep its storage.
    template <class Make, class Refill> Value& Lookup(const Key& key, Make&& make, Refill&& refill) {
        const uint32_t h = key.Hash();
        if (lastHit_ >= 0 && lastHit_ < Count()) {
            Entry& e = entries_[static_cast<size_t>(lastHit_)];
            if (e.hash == h && e.key == key) {
                ++e.uses;
                return e.value;
            }
        }
        for (int i = 0; i < Count(); ++i) {
            Entry& e = entries_[static_cast<size_t>(i)];
            if (e.hash == h && e.key == key) {
                ++e.uses;
                lastHit_ = i;
                return e.value;
            }
        }
        if (Count() < capacity_) {
            entries_.push_back(Entry{h, key, 0, make(key)});
            lastHit_ = Count() - 1;
            return entries_.back().value;
        }
        int victim = 0;
        for (int i = 1; i < Count(); ++i)
            if (entries_[static_cast<size_t>(i)].uses < entries_[static_cast<size_t>(victim)].uses)
                victim = i;
        Entry& e = entries_[static_cast<size_t>(victim)];
        e.hash = h;
        e.key = key;
        e.uses = 0;
        refill(key, e.value);
        lastHit_ = victim;
        return e.value;
    }

    void Clear() {
        entries_.clear();
        lastHit_ = -1;
    }
    int Count() const { return static_cast<int>(entries_.size()); }
    int Capacity() const { return capacity_; }
    int LastHit() const { return lastHit_; }
    const Entry& At(int index) const { return entries_.at(static_cast<size_t>(index)); }

private:
    int capacity_;
    std::vector<Entry> entries_;
    int lastHit_ = -1;
};
