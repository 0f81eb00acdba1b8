// The analyser as a station on a link, in this process or behind a server:
// each transaction advances its time by what a transaction takes on the
// wire, and its settings go into the state file when there is one.
#pragma once

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analyser.h"
#include "state_file.h"

namespace analyser {

// Seconds of the analyser's time one transaction takes (a HART transaction
// at 1200 bit/s with its preambles).
inline constexpr double kSecondsPerTransaction = 0.4;

// How long one transaction takes on a 1200-baud FSK loop: the request with
// the master's preambles, the slave's gap before it answers (a hold of two
// characters), the reply with its preambles, and the master's gap before its
// next request (the link grant time, eight characters); characters of 11
// bits. A request nobody answers costs the slave time-out instead of gap and
// reply.
std::chrono::microseconds LineTime(const std::vector<uint8_t>& request, const std::vector<uint8_t>& reply);

class Station {
public:
    explicit Station(Analyser& analyser) : analyser_(analyser) {}

    // Loads the state file (see StateFile::Load) and keeps it from now on.
    void KeepStateIn(const std::string& path);
    // Where a settings change that cannot be written is reported (standard
    // error unless set); the device goes on with it all the same.
    void ReportStateErrorsTo(std::ostream& report) { report_ = &report; }

    const Analyser& Device() const { return analyser_; }

    // The reply to a request frame, empty when the device stays silent.
    std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);

private:
    Analyser& analyser_;
    std::unique_ptr<StateFile> state_;
    std::ostream* report_ = &std::cerr;
};

}  // namespace analyser
