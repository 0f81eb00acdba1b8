// The simulated analyser: the Orvane Quelta Duzo inductive conductivity
// analyser as a HART slave, for a host on this machine to talk to without
// hardware. Everything it does is a function of the requests it gets, the
// settings made and the time advanced with Tick, so every run is the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_state.h"

namespace analyser {

class Analyser {
public:
    // One HART transaction: a master's request frame (STX) in, the device's
    // reply frame (ACK) out. Empty when the device stays silent: the bytes are
    // not a complete request, the request is addressed to another device,
    // a short frame carries another command than 0, or command 11 names
    // another tag. A request with a wrong parity byte that is addressed to
    // the device gets the communication-error reply (0x88: longitudinal
    // parity error) without data.
    std::vector<uint8_t> Transact(const std::vector<uint8_t>& request_frame);

    // Advances the simulated time: the process drifts, alarm delays run.
    void Tick(double seconds);

    // Initial state by name (see settings.h); false and no change for an
    // unknown name or a value the variable cannot take.
    bool Set(const std::string& name, const std::string& value);
    // The value as the device holds it, as text; nothing for an unknown name.
    std::optional<std::string> Get(const std::string& name) const;
    // The loop current now (mA), and whether the device holds it fixed
    // (multidrop, current simulation, a calibration holding the output).
    double LoopCurrent() const;
    bool OutputFixed() const;
    // The settings the device keeps while switched off, and the same put back.
    StoredSettings Settings() const { return Stored(state_); }
    void RestoreSettings(const StoredSettings& settings) { Restore(state_, settings); }
    // Every name Set accepts.
    static std::vector<std::string> SettingNames();

private:
    DeviceState state_;
};

}  // namespace analyser
