// A text a host object holds (an item name, a label, a help or enumeration
// text), in its session's object memory: a description brings thousands of
// them, made together and dropped together.
#pragma once

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "hartcomps/model/object_memory.h"

namespace hartcomps {

// The three fields change together: either all are unset, or data_ points at exactly size_ bytes
// taken from *memory_. No terminating zero is stored, so the bytes can be read only with their
// length.
class HostText {
public:
    HostText() = default;  // the empty text, which takes no memory
    HostText(ObjectMemory& memory, std::string_view text) { Assign(&memory, text); }
    // A copy takes a block of its own from the same memory as the original. Copying an empty text
    // passes a null memory, which is fine because Assign returns before using it.
    HostText(const HostText& other) { Assign(other.memory_, other.view()); }
    // The source is left empty, so its destructor releases nothing and the block keeps a single
    // owner.
    HostText(HostText&& other) noexcept
        : memory_(std::exchange(other.memory_, nullptr)),
          data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)) {}
    // The parameter is already a finished copy or move, so the swap cannot fail and assigning a
    // text to itself works. The old block leaves with `other`, together with the memory it has to
    // go back to.
    HostText& operator=(HostText other) noexcept {
        std::swap(memory_, other.memory_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~HostText() {
        // Size and alignment repeat those given to Allocate, and the memory must still exist here,
        // so it has to outlive the texts in it.
        if (data_) memory_->Deallocate(data_, size_, 1);
    }

    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
    std::string str() const { return std::string(view()); }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

    friend bool operator==(const HostText& a, const HostText& b) { return a.view() == b.view(); }
    friend bool operator==(const HostText& a, std::string_view b) { return a.view() == b; }
    friend std::string operator+(std::string a, const HostText& b) { return a.append(b.view()); }
    friend std::string operator+(const HostText& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(const char* a, const HostText& b) { return std::string(a).append(b.view()); }
    friend std::ostream& operator<<(std::ostream& out, const HostText& text) { return out << text.view(); }

private:
    // Runs only from constructors, on unset fields: it would not release a block already held.
    void Assign(ObjectMemory* memory, std::string_view text) {
        if (text.empty()) return;
        data_ = static_cast<char*>(memory->Allocate(text.size(), 1));
        std::memcpy(data_, text.data(), text.size());
        memory_ = memory;
        size_ = text.size();
    }

    ObjectMemory* memory_ = nullptr;
    char* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace hartcomps
