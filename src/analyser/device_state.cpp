/*
 * Supplies the factory contents of the two tables and copies the lasting settings out of and back
 * into a DeviceState. Stored and Restore must cover the same members, or a setting is lost between
 * them.
 */
#include "device_state.h"

#include <algorithm>
#include <iterator>

namespace analyser {

namespace {

// A user concentration table of one substance over its temperature range.
constexpr ConcentrationPoint kFactoryConcentrationTable[] = {
    {1.0, 0, 50.0}, {2.0, 25, 95.0}, {3.0, 50, 135.0}, {4.0, 75, 170.0}, {5.0, 100, 200.0},
};

constexpr TcPoint kFactoryTcTable[] = {{0, 1.80}, {25, 2.00}, {50, 2.20}, {100, 2.50}};

// Diagnoses 1, 2, 7, 8 and 10 (the electronics and sensor faults) drive the
// error current from the factory.
constexpr size_t kFaultsWithErrorCurrent = 5;

// N must not exceed the table's slots. Slots after the copied points keep their default values,
// and point 1 stays selected.
template <typename Table, typename Point, size_t N>
Table TableOf(const Point (&factory)[N]) {
    Table table;
    table.count = N;
    std::copy(std::begin(factory), std::end(factory), table.points.begin());
    return table;
}

}  // namespace

ConcentrationTable FactoryConcentrationTable() { return TableOf<ConcentrationTable>(kFactoryConcentrationTable); }

// The accepted table copies the edited one, which works because concentration_table is declared
// first and so is initialised first.
Configuration::Configuration()
    : concentration_table(FactoryConcentrationTable()),
      accepted_concentration_table(concentration_table),
      tc_table(TableOf<TcTable>(kFactoryTcTable)) {
    // The index is the position in the diagnosis list, not the printed number.
    for (size_t i = 0; i < kFaultsWithErrorCurrent; ++i) error_current_assignment[i] = 1;
}

StoredSettings Stored(const DeviceState& state) {
    // The values are matched by position, so they must follow the member order of StoredSettings.
    return {state.identity,      state.communication, state.configuration,
            state.calibration,   state.locking_code,  state.forced_status};
}

void Restore(DeviceState& state, const StoredSettings& settings) {
    state.identity = settings.identity;
    state.communication = settings.communication;
    state.configuration = settings.configuration;
    state.calibration = settings.calibration;
    state.locking_code = settings.locking_code;
    state.forced_status = settings.forced_status;
}

bool WriteProtected(const DeviceState& state) { return state.locking_code != kUnlocked; }

}  // namespace analyser
