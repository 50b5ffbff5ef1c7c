// A shared reference of one word, for the payloads and blocks a town's many map
// objects hold: a std::shared_ptr is two, and every object carries two references.
//
// A referent is either its own (made by MakeShared, counted in a header before it)
// or lies in a slab of a payload store part (counted on the part, found from the
// referent's address by the slab's alignment): the reference keeps either alive, so
// an object copied out of a map stays valid after the map is cleared. Counting is
// atomic, as std::shared_ptr's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace storeref {

// What a slab's referents are counted on; Release runs when the last reference goes.
struct TOwner {
    std::atomic<intptr_t> Refs{0};
    void (*Release)(TOwner*) = nullptr;
};

// Slabs are kSlabBytes long and aligned to their length; their first bytes name the owner.
inline constexpr size_t kSlabBytes = size_t(1) << 18;
struct TSlabHead {
    TOwner* Owner = nullptr;
};
inline constexpr size_t kSlabHeadBytes = 64;

inline TOwner* OwnerOf(const void* p) {
    return reinterpret_cast<const TSlabHead*>(reinterpret_cast<uintptr_t>(p) & ~(kSlabBytes - 1))->Owner;
}

inline void Retain(TOwner* owner) { owner->Refs.fetch_add(1, std::memory_order_relaxed); }
inline void Drop(TOwner* owner, intptr_t count = 1) {
    if (owner->Refs.fetch_sub(count, std::memory_order_acq_rel) == count) owner->Release(owner);
}

// References given up to their owners in runs: a load drops the last map's references
// slot by slot, most of a run's to one owner, and each locked count costs as much as
// the rest of reading an object.
class TDrops {
public:
    TDrops() = default;
    TDrops(const TDrops&) = delete;
    TDrops& operator=(const TDrops&) = delete;
    ~TDrops() { Flush(); }
    void Add(TOwner* owner) {
        if (owner != owner_) {
            Flush();
            owner_ = owner;
        }
        ++count_;
    }
    void Flush() {
        if (count_ != 0) Drop(owner_, count_);
        owner_ = nullptr;
        count_ = 0;
    }

private:
    TOwner* owner_ = nullptr;
    intptr_t count_ = 0;
};

// A referent of its own sits kOwnHead<T> bytes after its count.
using TOwnCount = std::atomic<intptr_t>;
template <typename T> inline constexpr size_t kOwnHead = alignof(T) > sizeof(TOwnCount) ? alignof(T) : sizeof(TOwnCount);

} // namespace storeref

template <typename T> class TSharedRef {
public:
    TSharedRef() = default;
    TSharedRef(std::nullptr_t) {} // NOLINT: as a null std::shared_ptr
    TSharedRef(const TSharedRef& other) : bits_(other.bits_) { retain(); }
    TSharedRef(TSharedRef&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    ~TSharedRef() { drop(); }
    // The other reference is taken before this one's referent may go: it may lie inside it.
    TSharedRef& operator=(const TSharedRef& other) {
        if (bits_ == other.bits_) return *this;
        const uintptr_t taken = other.bits_;
        other.retain();
        drop();
        bits_ = taken;
        return *this;
    }
    TSharedRef& operator=(TSharedRef&& other) noexcept {
        if (this == &other) return *this;
        const uintptr_t taken = std::exchange(other.bits_, 0);
        drop();
        bits_ = taken;
        return *this;
    }
    TSharedRef& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // A referent in a slab whose owner is counted for it here.
    static TSharedRef InSlab(T* p) {
        storeref::Retain(storeref::OwnerOf(p));
        TSharedRef r;
        r.bits_ = reinterpret_cast<uintptr_t>(p);
        return r;
    }
    // The same for an owner that counted the reference already.
    static TSharedRef InSlabCounted(T* p) {
        TSharedRef r;
        r.bits_ = reinterpret_cast<uintptr_t>(p);
        return r;
    }
    template <typename... Args> static TSharedRef Own(Args&&... args) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        char* raw = static_cast<char*>(::operator new(kHead + sizeof(T)));
        T* value;
        try {
            value = ::new (raw + kHead) T(std::forward<Args>(args)...);
        } catch (...) {
            ::operator delete(raw);
            throw;
        }
        ::new (raw) storeref::TOwnCount(1);
        TSharedRef r;
        r.bits_ = reinterpret_cast<uintptr_t>(value) | kOwnTag;
        return r;
    }

    T* get() const { return reinterpret_cast<T*>(bits_ & ~kOwnTag); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return bits_ != 0; }
    void reset() {
        drop();
        bits_ = 0;
    }
    // reset(), a slab's referent counted off with the other drops of its run.
    void DropInto(storeref::TDrops& drops) {
        if (bits_ == 0 || IsOwn()) return reset();
        drops.Add(storeref::OwnerOf(get()));
        bits_ = 0;
    }
    void swap(TSharedRef& other) noexcept { std::swap(bits_, other.bits_); }
    // Whether the referent is its own rather than a store's.
    bool IsOwn() const { return (bits_ & kOwnTag) != 0; }
    // Whether it is its own and this is its only reference.
    bool IsOwnAlone() const { return IsOwn() && count()->load(std::memory_order_acquire) == 1; }

    friend bool operator==(const TSharedRef& a, const TSharedRef& b) { return a.get() == b.get(); }
    friend bool operator==(const TSharedRef& a, std::nullptr_t) { return !a; }

private:
    // User-space addresses leave the top bit clear.
    static constexpr uintptr_t kOwnTag = uintptr_t(1) << 63;
    static constexpr size_t kHead = storeref::kOwnHead<T>;

    storeref::TOwnCount* count() const {
        return std::launder(reinterpret_cast<storeref::TOwnCount*>(reinterpret_cast<char*>(get()) - kHead));
    }
    void retain() const {
        if (bits_ == 0) return;
        if (IsOwn())
            count()->fetch_add(1, std::memory_order_relaxed);
        else
            storeref::Retain(storeref::OwnerOf(get()));
    }
    void drop() {
        if (bits_ == 0) return;
        if (!IsOwn()) return storeref::Drop(storeref::OwnerOf(get()));
        storeref::TOwnCount* c = count();
        if (c->fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        get()->~T();
        std::destroy_at(c);
        ::operator delete(static_cast<void*>(c));
    }

    uintptr_t bits_ = 0;
};

// The counterpart of std::make_shared: a referent of its own.
template <typename T, typename... Args> TSharedRef<T> MakeShared(Args&&... args) {
    return TSharedRef<T>::Own(std::forward<Args>(args)...);
}
