#include "station.h"

namespace analyser {

void Station::KeepStateIn(const std::string& path) {
    auto state = std::make_unique<StateFile>(path);
    state->Load(analyser_);
    state_ = std::move(state);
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
