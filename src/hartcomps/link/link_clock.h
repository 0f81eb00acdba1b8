// The time the links keep and wait by: the steady clock, or one that a test
// moves on itself.
#pragma once

#include <chrono>

namespace hartcomps {

class LinkClock {
public:
    using Time = std::chrono::steady_clock::time_point;
    virtual ~LinkClock() = default;
    virtual Time Now() const = 0;
    // Returns once `time` has come (at once when it has passed).
    virtual void SleepUntil(Time time) = 0;

    // The steady clock, shared.
    static LinkClock& Steady();
};

}  // namespace hartcomps
