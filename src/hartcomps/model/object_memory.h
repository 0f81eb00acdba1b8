// Memory of the host's objects. A host model makes thousands of small objects
// (ids, definitions, enumeration entries) and drops them together; a pool per
// session serves them at a fraction of the general allocator's cost. Under
// AddressSanitizer every object gets an allocation of its own, so that an
// object used after it was freed is still found. The pool keeps its memory
// until the session and its last object are gone.
//
// A session and its objects are used by one thread at a time, like the host
// model they belong to: neither the pool nor its count of users is locked.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>
#include <utility>

namespace hartcomps {

#if defined(__SANITIZE_ADDRESS__)
#define HARTCOMPS_OBJECTS_UNPOOLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARTCOMPS_OBJECTS_UNPOOLED 1
#endif
#endif

// The pool, alive while its session holds it or any of its blocks is in use.
// Blocks come in sizes of 16 bytes up to 512; a freed block waits in the list
// of its size for the next object of that size. Larger objects, and every
// object under AddressSanitizer, come from the general allocator.
class ObjectMemory {
public:
    // A new pool, held by the caller until it calls Drop.
    static ObjectMemory* Create() { return new ObjectMemory; }
    ObjectMemory(const ObjectMemory&) = delete;
    ObjectMemory& operator=(const ObjectMemory&) = delete;
    // One holder lets go; the last one frees the pool.
    void Drop() {
        if (--holders_ == 0) Destroy();
    }

    void* Allocate(size_t bytes, size_t alignment) {
        if (!Pooled(bytes, alignment)) [[unlikely]] return AllocateLarge(bytes, alignment);
        ++holders_;
        FreeBlock*& free = free_[ClassOf(bytes)];
        return free ? std::exchange(free, free->next) : Carve(ClassOf(bytes));
    }
    void Deallocate(void* p, size_t bytes, size_t alignment) {
        if (!Pooled(bytes, alignment)) [[unlikely]] return DeallocateLarge(p, alignment);
        FreeBlock*& free = free_[ClassOf(bytes)];
        free = new (p) FreeBlock{free};
        Drop();
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static constexpr size_t kGrain = 16;
    static constexpr size_t kLargest = 512;
    static constexpr size_t kChunk = 16384;

    ObjectMemory() = default;
    // Out of line: inlined into a caller that drops twice, gcc warns of a use after free it cannot rule out.
    [[gnu::noinline]] void Destroy() { delete this; }
    ~ObjectMemory() {
        for (void* chunk : chunks_) ::operator delete(chunk, std::align_val_t(kGrain));
    }
    static bool Pooled([[maybe_unused]] size_t bytes, [[maybe_unused]] size_t alignment) {
#ifdef HARTCOMPS_OBJECTS_UNPOOLED
        return false;
#else
        return bytes != 0 && bytes <= kLargest && alignment <= kGrain;
#endif
    }
    static size_t ClassOf(size_t bytes) { return (bytes - 1) / kGrain; }
    // Blocks beyond the pool's sizes, and every block under AddressSanitizer.
    [[gnu::noinline]] void* AllocateLarge(size_t bytes, size_t alignment) {
        void* block = ::operator new(bytes, std::align_val_t(alignment));
        ++holders_;
        return block;
    }
    [[gnu::noinline]] void DeallocateLarge(void* p, size_t alignment) {
        ::operator delete(p, std::align_val_t(alignment));
        Drop();
    }
    // A fresh block of class `size_class` from the current chunk, or a new one.
    void* Carve(size_t size_class) {
        const size_t size = (size_class + 1) * kGrain;
        if (static_cast<size_t>(chunk_end_ - chunk_next_) < size) [[unlikely]] NewChunk();
        return std::exchange(chunk_next_, chunk_next_ + size);
    }
    [[gnu::noinline]] void NewChunk() {
        chunks_.push_back(::operator new(kChunk, std::align_val_t(kGrain)));
        chunk_next_ = static_cast<std::byte*>(chunks_.back());
        chunk_end_ = chunk_next_ + kChunk;
    }

    long holders_ = 1;  // the session and every block in use
    std::array<FreeBlock*, kLargest / kGrain> free_{};
    std::vector<void*> chunks_;
    std::byte* chunk_next_ = nullptr;
    std::byte* chunk_end_ = nullptr;
};

// Allocator of shared host objects from a pool; the pool outlives every
// block it gave out, so a copy need not hold it.
template <class T>
class ObjectAllocator {
public:
    using value_type = T;

    explicit ObjectAllocator(ObjectMemory& memory) : memory_(&memory) {}
    template <class U>
    ObjectAllocator(const ObjectAllocator<U>& other) : memory_(other.memory_) {}  // NOLINT(google-explicit-constructor)

    T* allocate(size_t n) { return static_cast<T*>(memory_->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, size_t n) { memory_->Deallocate(p, n * sizeof(T), alignof(T)); }

    template <class U>
    bool operator==(const ObjectAllocator<U>& other) const {
        return memory_ == other.memory_;
    }

private:
    template <class U>
    friend class ObjectAllocator;
    ObjectMemory* memory_;
};

}  // namespace hartcomps
