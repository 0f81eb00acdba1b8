// The host's error: the shape of a COM error (HRESULT, source, description).
// Every failing host operation throws it; the component catches nothing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace host {

// HRESULT values the contract uses.
inline constexpr int32_t E_FAIL_CODE = static_cast<int32_t>(0x80004005);
inline constexpr int32_t E_INVALIDARG_CODE = static_cast<int32_t>(0x80070057);
inline constexpr int32_t E_NOINTERFACE_CODE = static_cast<int32_t>(0x80004002);
inline constexpr int32_t DISP_E_TYPEMISMATCH_CODE = static_cast<int32_t>(0x80020005);
inline constexpr int32_t DISP_E_BADINDEX_CODE = static_cast<int32_t>(0x8002000B);

class Error : public std::runtime_error {
public:
    Error(int32_t code, std::string source, std::string description)
        : std::runtime_error(description),
          code_(code),
          source_(std::move(source)),
          description_(std::move(description)) {}

    int32_t Code() const noexcept { return code_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& Description() const noexcept { return description_; }

private:
    int32_t code_;
    std::string source_;
    std::string description_;
};

}  // namespace host
