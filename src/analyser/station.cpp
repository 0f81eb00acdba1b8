/*
 * Runs transactions against the analyser, advancing its time before each one and saving changed
 * settings after it, and computes how long an exchange occupies the line.
 */
#include "station.h"

#include <algorithm>

namespace analyser {

void Station::KeepStateIn(const std::string& path) {
    auto state = std::make_unique<StateFile>(path);
    // Loaded before it is adopted: when Load throws, state_ stays as it was.
    state->Load(analyser_);
    state_ = std::move(state);
}

namespace {

constexpr double kCharacterMicroseconds = 11 * 1e6 / 1200;
constexpr size_t kFewestPreambles = 5;
constexpr size_t kSlaveGapCharacters = 2;   // hold
constexpr size_t kMasterGapCharacters = 8;  // RT2, the link grant time
constexpr size_t kSlaveTimeoutCharacters = 28;

// A frame's characters on the line: at least the preambles a master sends.
size_t Characters(const std::vector<uint8_t>& frame) {
    size_t preambles = 0;
    while (preambles < frame.size() && frame[preambles] == 0xFF) ++preambles;
    // Three preambles and 9 other bytes count as 9 + 5 = 14 characters; with 20 preambles they
    // count as 29.
    return frame.size() - preambles + std::max(preambles, kFewestPreambles);
}

}  // namespace

std::chrono::microseconds LineTime(const std::vector<uint8_t>& request, const std::vector<uint8_t>& reply) {
    // An unanswered request of 14 characters takes 14 + 8 + 28 = 50 characters, about 458 ms.
    const size_t characters = Characters(request) + kMasterGapCharacters +
                              (reply.empty() ? kSlaveTimeoutCharacters : kSlaveGapCharacters + Characters(reply));
    return std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(characters) * kCharacterMicroseconds));
}

std::vector<uint8_t> Station::Answer(const std::vector<uint8_t>& request) {
    analyser_.Tick(kSecondsPerTransaction);
    auto reply = analyser_.Transact(request);
    if (state_) {
        if (const std::string error = state_->SaveIfChanged(analyser_); !error.empty()) {
            *report_ << "zorqlt: warning: the changed settings are not saved: " << error << "\n" << std::flush;
        }
    }
    return reply;
}

}  // namespace analyser
