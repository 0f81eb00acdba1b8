/*
 * Replaces a file as a whole by writing a neighbour first and renaming it into place, and turns a
 * time point into UTC text. The two functions share no state.
 */
#include "file_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace cli {

void WriteFileWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error(path + ": cannot be written: " + std::strerror(errno));
    // Flushing here brings out a full disk while errno still belongs to the write; the next line
    // saves it because fclose may overwrite it.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    const int write_error = errno;
    // fclose stands first in the condition so that the file is closed even after a failed write.
    if (std::fclose(file) != 0 || !written) {
        const int error = written ? errno : write_error;
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": cannot be written: " + std::strerror(error));
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error(path + ": cannot be written: " + ec.message());
    }
}

std::string UtcText(std::chrono::system_clock::time_point time, bool milliseconds) {
    using namespace std::chrono;
    // floor rounds towards the past, so the clock part stays positive before 1970 too: one
    // millisecond before the epoch gives 1969-12-31T23:59:59.999Z, where a plain cast would give a
    // negative time of day.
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
