// The 32 class flags of a variable or method class set, one bit each.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

namespace hartcomps {

class ClassFlags {
public:
    static constexpr int32_t kCount = 32;
    // The variable classes the host itself looks at.
    static constexpr int32_t kDynamic = 9;
    static constexpr int32_t kDiagnostic = 10;
    static constexpr int32_t kService = 11;
    static constexpr int32_t kLocal = 12;
    static bool InRange(int32_t index) { return index >= 0 && index < kCount; }

    void Set(int32_t index, bool value) { bits_.set(static_cast<size_t>(index), value); }
    bool IsSet(int32_t index) const { return InRange(index) && bits_.test(static_cast<size_t>(index)); }
    // The indexes of the flags that are set, lowest first.
    std::vector<int32_t> SetIndexes() const {
        std::vector<int32_t> set;
        for (int32_t i = 0; i < kCount; ++i) {
            if (bits_.test(static_cast<size_t>(i))) set.push_back(i);
        }
        return set;
    }
    bool operator==(const ClassFlags&) const = default;

private:
    std::bitset<kCount> bits_;
};

}  // namespace hartcomps
