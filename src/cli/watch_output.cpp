/*
 * Turns each watch sample into text for one of three outputs: plain lines, a terminal block
 * redrawn in place, or CSV rows. The two views share Shown for a value with its unit; the CSV log
 * writes bare numbers instead and puts the units in its header. Readings are matched to the
 * watch's items by position, so both must keep the same order. WatchScreen alone carries state
 * from one sample to the next: the height of its last block and the last answered readings.
 */
#include "watch_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "hartcomps/access/device_profile.h"
#include "file_output.h"
#include "hartcomps/model/display_text.h"

namespace cli {

using hartcomps::ItemReading;
using hartcomps::Watch;
using hartcomps::WatchSample;
using hartcomps::kDeviceStatus;

namespace {

// "12.35 mS/cm", "?" for an item without a value.
std::string Shown(const ItemReading& reading) {
    if (!reading.problem.empty()) return "?";
    return reading.unit.empty() ? reading.text : reading.text + " " + reading.unit;
}

// The first `columns` characters (UTF-8 sequences kept whole).
std::string Clipped(const std::string& line, size_t columns) {
    size_t characters = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. With 3
        // columns, "a°bcd" is cut at byte 4, where the fourth character starts, and gives "a°b".
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        if (++characters > columns) return line.substr(0, i);
    }
    return line;
}

std::string CsvField(const std::string& text) {
    // Only a separator, a quote or a line break makes quoting necessary. Inside quotes a quote is
    // doubled: 5" pipe becomes "5"" pipe".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
    std::vector<std::string> quoted;
    for (const auto& field : fields) quoted.push_back(CsvField(field));
    return hartcomps::JoinedText(quoted, ",") + "\r\n";
}

}  // namespace

std::string ChangeText(const ItemReading& before, const ItemReading& now) {
    // A difference means nothing across two units, so a unit change gives no text, just as a
    // missing number or an equal value does.
    if (!before.number || !now.number || before.unit != now.unit || *before.number == *now.number) return "";
    char text[32];
    // The plus flag keeps the sign on a rise, and four significant digits are shown: 12.35 to
    // 12.362 gives "+0.012".
    std::snprintf(text, sizeof text, "%+.4G", *now.number - *before.number);
    return text;
}

void WatchLines::Add(const WatchSample& sample) {
    const std::string time = UtcText(sample.time, true);
    for (const auto& event : sample.events) out_ << time << "  event: " << event << "\n";
    // The events are already out by now, so a sample without an answer still reports them.
    if (!sample.answered) {
        out_ << time << "  no values: communication failed\n" << std::flush;
        return;
    }
    std::vector<std::string> parts;
    for (size_t i = 0; i < watch_.Items().size(); ++i) {
        parts.push_back(watch_.Items()[i].variable + " " + Shown(sample.readings[i]));
    }
    out_ << time << "  " << hartcomps::JoinedText(parts, " | ") << "\n" << std::flush;
}

void WatchScreen::Add(const WatchSample& sample) {
    // Back to the top of the block and away with it; the events stay above.
    if (lines_drawn_ > 0) out_ << "\x1b[" << lines_drawn_ << "F\x1b[J";
    const std::string time = UtcText(sample.time, false);
    for (const auto& event : sample.events) out_ << time << "  " << event << "\n";
    std::vector<std::string> block;
    block.push_back("zorqlt watch  " + time + "  sample " + std::to_string(sample.index + 1) + ", every " + period_ +
                    "  (Ctrl-C ends)");
    if (!sample.answered) block.push_back("  no values: communication failed; trying again");
    size_t label_width = 0;
    for (const auto& item : watch_.Items()) label_width = std::max(label_width, item.label.size());
    // The readings are touched only when the device answered.
    for (size_t i = 0; sample.answered && i < watch_.Items().size(); ++i) {
        const ItemReading& reading = sample.readings[i];
        std::string line = "  " + watch_.Items()[i].label;
        // The line already holds two spaces and the label, so at least two spaces follow. With a
        // longest label of 10, a label of 4 gets 10 + 4 - 6 = 8 spaces and its value starts at
        // column 14, like the others.
        line += std::string(label_width + 4 - line.size(), ' ') + Shown(reading);
        // Empty until a first sample has been answered, so that one shows no changes.
        if (i < before_.size()) {
            const std::string change = ChangeText(before_[i], reading);
            if (!change.empty()) line += "  (" + change + ")";
        }
        if (!reading.problem.empty()) line += "  " + reading.problem;
        block.push_back(line);
    }
    const auto& items = watch_.Items();
    const bool status_shown =
        std::any_of(items.begin(), items.end(), [](const auto& item) { return item.variable == kDeviceStatus; });
    if (sample.answered && !status_shown) {
        block.push_back("  device status: " +
                        (sample.status_text.empty() ? std::string("nothing to report") : sample.status_text));
    }
    // An unanswered sample leaves the old readings in place; the next change is then measured
    // across the gap.
    if (sample.answered) before_ = sample.readings;
    // A line wider than the terminal would wrap onto a second row, and the move back up, which
    // counts lines, would stop short.
    for (const auto& line : block) out_ << Clipped(line, columns_) << "\n";
    out_ << std::flush;
    lines_drawn_ = block.size();
}

std::string CsvHeaderLine(const Watch& watch) {
    std::vector<std::string> header = {"time"};
    for (const auto& item : watch.Items()) {
        const std::string unit = watch.UnitOf(item);
        header.push_back(unit.empty() ? item.variable : item.variable + " [" + unit + "]");
    }
    header.push_back("events");
    return CsvLine(header);
}

std::string CsvSampleLine(const WatchSample& sample) {
    std::vector<std::string> row = {UtcText(sample.time, true)};
    for (const auto& reading : sample.readings) {
        char number[32] = "";
        if (reading.number) std::snprintf(number, sizeof number, "%.7g", *reading.number);
        // A problem leaves the field empty but keeps its column; a reading without a number falls
        // back to its text.
        row.push_back(!reading.problem.empty() ? "" : reading.number ? number : reading.text);
    }
    row.push_back(hartcomps::JoinedText(sample.events, "; "));
    return CsvLine(row);
}

CsvLog::CsvLog(const Watch& watch, const std::string& path)
    : path_(path), file_(path, std::ios::binary | std::ios::trunc) {
    if (!file_) throw std::runtime_error(path + ": cannot be written: " + std::strerror(errno));
    Write(CsvHeaderLine(watch));
}

void CsvLog::Add(const WatchSample& sample) { Write(CsvSampleLine(sample)); }

void CsvLog::Write(const std::string& line) {
    file_ << line;
    // Flushing per line brings a write failure to light at the sample that caused it.
    if (!file_.flush()) throw std::runtime_error(path_ + ": cannot be written: " + std::strerror(errno));
}

}  // namespace cli
