// Version information of the component library, kept as data so that a Windows
// build can turn it into the VERSIONINFO resource and the code can quote it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zorqlt::resources {

struct VersionNumber {
    uint16_t major;
    uint16_t minor;
    uint16_t build;
    uint16_t revision;
};

struct VersionString {
    std::string_view key;
    std::string_view value;
};

struct TableString {
    uint16_t id;
    std::string_view text;
};

inline constexpr VersionNumber kFileVersion{1, 4, 188, 39};
inline constexpr VersionNumber kProductVersion{1, 4, 0, 188};

// US English, Unicode: the one string block and its translation entry.
inline constexpr std::string_view kStringBlock = "040904B0";
inline constexpr uint16_t kLanguage = 0x0409;
inline constexpr uint16_t kCodePage = 0x04B0;

inline constexpr std::array<VersionString, 7> kVersionStrings{{
    {"CompanyName", "Orvane"},
    {"ProductName", "Quelta Duzo. I / Rondel / V2.10"},
    {"FileVersion", "1.04.0188"},
    {"ProductVersion", "1.4.188.39"},
    {"InternalName", "ZORQLT"},
    {"OriginalFilename", "ZORQLT.dll"},
    {"OLESelfRegister", ""},
}};

// The library's string table; nothing reads it.
inline constexpr std::array<TableString, 1> kStringTable{{
    {1000, "ORVANE"},
}};

}  // namespace zorqlt::resources
