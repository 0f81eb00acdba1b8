/*
 * Looks up concentrations and temperature coefficients by linear interpolation and runs the
 * editing cycle of the concentration table. Edits go to concentration_table, while Concentration
 * reads only accepted_concentration_table, so a half-edited table does not affect the result. The
 * TC table has no such second copy, so its changes act at once.
 */
#include "tables.h"

#include <algorithm>
#include <span>

namespace analyser {

namespace {

// Conductivity of 1 % of the built-in substances at 25 degC, mS/cm per %:
// NaOH, HCl, HNO3, H2SO4.
constexpr double kSubstanceSlopes[] = {53.0, 98.0, 56.0, 48.0};

struct Lookup {
    double y = 0;
    bool outside = false;
};

// Piecewise-linear y(x) over points whose x ascends; held at the end values.
template <typename Point, typename XOf, typename YOf>
Lookup PiecewiseLinear(std::span<const Point> points, XOf x_of, YOf y_of, double x) {
    if (points.empty()) return {};
    // Both ends are settled here, so the search below stops at the last point at the latest. A
    // value exactly on an end point is not outside.
    if (x <= x_of(points.front())) return {y_of(points.front()), x < x_of(points.front())};
    if (x >= x_of(points.back())) return {y_of(points.back()), x > x_of(points.back())};
    size_t i = 1;
    while (x > x_of(points[i])) ++i;
    const double x0 = x_of(points[i - 1]), x1 = x_of(points[i]);
    const double y0 = y_of(points[i - 1]), y1 = y_of(points[i]);
    // Here x0 < x <= x1, so the divisor is not zero. Between (20, 1.0) and (30, 2.0), x = 25 gives
    // 1.5.
    return {y0 + (y1 - y0) * (x - x0) / (x1 - x0), false};
}

template <typename Point, typename ValueOf>
bool Ascending(std::span<const Point> points, ValueOf value_of) {
    for (size_t i = 1; i < points.size(); ++i) {
        // Written as a negated > so that NaN fails as well as equal neighbours. A single point
        // passes.
        if (!(value_of(points[i]) > value_of(points[i - 1]))) return false;
    }
    return true;
}

template <typename Point, size_t Slots>
std::span<const Point> Points(const PointTable<Point, Slots>& table) {
    // Only the slots in use; `count` must not exceed Slots.
    return std::span<const Point>(table.points).first(table.count);
}

double ConcentrationOf(const ConcentrationPoint& p) { return p.concentration; }
double ConductivityOf(const ConcentrationPoint& p) { return p.conductivity; }
double TemperatureOf(const ConcentrationPoint& p) { return p.temperature; }
double TcTemperatureOf(const TcPoint& p) { return p.temperature; }
double AlphaOf(const TcPoint& p) { return p.alpha; }

}  // namespace

bool ConcentrationTableValid(const ConcentrationTable& table) {
    const auto points = Points(table);
    return Ascending(points, ConcentrationOf) && Ascending(points, ConductivityOf);
}

void RunConcentrationTableAction(Configuration& configuration, uint8_t action) {
    switch (action) {
        case kTableKeepValid:  // leave editing, the edits are dropped
            configuration.concentration_table.count = configuration.accepted_concentration_table.count;
            configuration.concentration_table.points = configuration.accepted_concentration_table.points;
            // Uses the count restored above: point 5 selected in the edited table becomes 3 when
            // the accepted one has 3 points.
            configuration.concentration_table.selected =
                std::min(configuration.concentration_table.selected, configuration.concentration_table.count);
            configuration.concentration_table_status = kConcentrationTableOk;
            configuration.process_table = kTableKeepValid;
            break;
        case kTableReset:
            configuration.concentration_table = FactoryConcentrationTable();
            configuration.accepted_concentration_table = configuration.concentration_table;
            configuration.concentration_table_status = kConcentrationTableOk;
            configuration.process_table = kTableKeepValid;
            break;
        case kTableEdit:
            MarkConcentrationTableEdited(configuration);
            break;
        case kTableAccept:
            // A refused table stays open for editing, and the accepted one remains in use
            // unchanged.
            if (ConcentrationTableValid(configuration.concentration_table)) {
                configuration.accepted_concentration_table = configuration.concentration_table;
                configuration.concentration_table_status = kConcentrationTableOk;
                configuration.process_table = kTableKeepValid;
            } else {
                configuration.concentration_table_status = kConcentrationTableInvalid;
                configuration.process_table = kTableEdit;
            }
            break;
        default:
            break;
    }
}

void MarkConcentrationTableEdited(Configuration& configuration) {
    configuration.concentration_table_status = kConcentrationTableInProgress;
    configuration.process_table = kTableEdit;
}

ConcentrationResult Concentration(const Configuration& configuration, double conductivity, double temperature) {
    if (configuration.select_substance < kUserDefinedSubstance) {
        // Substances 0 to 3 index the slopes: substance 0 at 106 mS/cm gives 106 / 53 = 2 %.
        // Neither range flag is ever set for them.
        return {conductivity / kSubstanceSlopes[configuration.select_substance], false, false};
    }
    const auto points = Points(configuration.accepted_concentration_table);
    const Lookup concentration = PiecewiseLinear(points, ConductivityOf, ConcentrationOf, conductivity);
    // Needs at least one point. The temperatures need not ascend, so their range is searched for;
    // it only sets the flag and does not alter the concentration.
    double lowest = points.front().temperature, highest = lowest;
    for (const auto& p : points) {
        lowest = std::min(lowest, TemperatureOf(p));
        highest = std::max(highest, TemperatureOf(p));
    }
    return {concentration.y, temperature < lowest || temperature > highest, concentration.outside};
}

bool TcTableValid(const Configuration& configuration) {
    return Ascending(Points(configuration.tc_table), TcTemperatureOf);
}

uint8_t TcTableStatus(const Configuration& configuration) {
    // Here 1 means good and 0 invalid, while 0 is the good status of the concentration table.
    return TcTableValid(configuration) ? kTcTableOk : kTcTableInvalid;
}

TcResult TcAlpha(const Configuration& configuration, double temperature) {
    // The order of the points is not tested here; TcTableValid tells whether the result is
    // meaningful.
    const Lookup alpha = PiecewiseLinear(Points(configuration.tc_table), TcTemperatureOf, AlphaOf, temperature);
    return {alpha.y, alpha.outside};
}

}  // namespace analyser
