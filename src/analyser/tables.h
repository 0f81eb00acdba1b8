// The two tables of the analyser: the user concentration table (edited,
// then accepted as a whole) and the temperature-coefficient table (used as
// soon as its temperatures ascend).
#pragma once

#include <cstdint>

#include "device_state.h"

namespace analyser {

// Status of the concentration table (parameter 87).
constexpr uint8_t kConcentrationTableOk = 0;
constexpr uint8_t kConcentrationTableInProgress = 2;
constexpr uint8_t kConcentrationTableInvalid = 3;
// Status of the TC table (parameter 100).
constexpr uint8_t kTcTableInvalid = 0;
constexpr uint8_t kTcTableOk = 1;

// Actions of parameter 81.
constexpr uint8_t kTableKeepValid = 0;
constexpr uint8_t kTableReset = 1;
constexpr uint8_t kTableEdit = 2;
constexpr uint8_t kTableAccept = 3;

constexpr uint8_t kUserDefinedSubstance = 4;

// Concentration and conductivity ascend from point to point.
bool ConcentrationTableValid(const ConcentrationTable& table);
void RunConcentrationTableAction(Configuration& configuration, uint8_t action);
// After the number of points or a value of a point has been written.
void MarkConcentrationTableEdited(Configuration& configuration);

struct ConcentrationResult {
    double concentration = 0;  // %
    bool temperature_outside = false;
    bool conductivity_outside = false;
};
// Concentration of the selected substance at a compensated conductivity:
// built-in substances by their typical slope, the user-defined one from the
// accepted table.
ConcentrationResult Concentration(const Configuration& configuration, double conductivity, double temperature);

// Temperatures ascend from point to point.
bool TcTableValid(const Configuration& configuration);
uint8_t TcTableStatus(const Configuration& configuration);

struct TcResult {
    double alpha = 0;  // %/K
    bool temperature_outside = false;
};
// Interpolated in the TC table, held at the end values outside it.
TcResult TcAlpha(const Configuration& configuration, double temperature);

}  // namespace analyser
