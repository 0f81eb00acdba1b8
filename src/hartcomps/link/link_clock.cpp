/*
 * Implements the clock that the links share in normal running: it reads std::chrono's steady clock
 * and blocks the calling thread to wait.
 */
#include "hartcomps/link/link_clock.h"

#include <thread>

namespace hartcomps {

namespace {

class SteadyClock final : public LinkClock {
public:
    Time Now() const override { return std::chrono::steady_clock::now(); }
    void SleepUntil(Time time) override { std::this_thread::sleep_until(time); }
};

}  // namespace

LinkClock& LinkClock::Steady() {
    static SteadyClock clock;
    return clock;
}

}  // namespace hartcomps
