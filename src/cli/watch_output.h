// Where the watch's samples go: the view at a terminal, one line per sample
// elsewhere, and the CSV log.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "hartcomps/access/watch_sampling.h"

namespace cli {

// Not a terminal: each sample's events, then one line for the sample.
class WatchLines final : public hartcomps::WatchOutput {
public:
    WatchLines(const hartcomps::Watch& watch, std::ostream& out) : watch_(watch), out_(out) {}
    void Add(const hartcomps::WatchSample& sample) override;

private:
    const hartcomps::Watch& watch_;
    std::ostream& out_;
};

// A terminal: the events scroll, and below them one block that is drawn
// again in place for every sample: the time, each value with its unit and
// its change since the sample before, the device status in words.
class WatchScreen final : public hartcomps::WatchOutput {
public:
    WatchScreen(const hartcomps::Watch& watch, std::ostream& out, std::string period, size_t columns)
        : watch_(watch), out_(out), period_(std::move(period)), columns_(columns) {}
    void Add(const hartcomps::WatchSample& sample) override;

private:
    const hartcomps::Watch& watch_;
    std::ostream& out_;
    std::string period_;
    size_t columns_;
    size_t lines_drawn_ = 0;
    std::vector<hartcomps::ItemReading> before_;
};

// A CSV file: a header with the units, then a row per sample, flushed as
// written: the time stamp, each value, the events of the sample.
class CsvLog final : public hartcomps::WatchOutput {
public:
    // Throws std::runtime_error when the file cannot be written.
    CsvLog(const hartcomps::Watch& watch, const std::string& path);
    void Add(const hartcomps::WatchSample& sample) override;

private:
    void Write(const std::string& line);

    std::string path_;
    std::ofstream file_;
};

// The CSV log's lines, each ending in CRLF: the header (the variables with
// their units now), and a sample's row.
std::string CsvHeaderLine(const hartcomps::Watch& watch);
std::string CsvSampleLine(const hartcomps::WatchSample& sample);

// A value's change as shown: "+0.012", or empty when there is none to tell.
std::string ChangeText(const hartcomps::ItemReading& before, const hartcomps::ItemReading& now);

}  // namespace cli
