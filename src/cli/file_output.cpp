#include "file_output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace cli {

void WriteFileWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush()) {
            std::filesystem::remove(temporary);
            throw std::runtime_error(path + ": cannot be written");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary);
        throw std::runtime_error(path + ": cannot be written: " + ec.message());
    }
}

std::string UtcText(std::chrono::system_clock::time_point time, bool milliseconds) {
    using namespace std::chrono;
    const auto in_ms = floor<std::chrono::milliseconds>(time);
    const auto day_start = floor<days>(in_ms);
    const year_month_day day{day_start};
    const hh_mm_ss clock{in_ms - day_start};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    std::string out = text;
    if (milliseconds) {
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(clock.subseconds().count()));
        out += text;
    }
    return out + "Z";
}

}  // namespace cli
