// Methods that edit one device parameter and re-read what depends on it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "methods/method_bodies.h"
#include "methods/method_frame.h"
#include "methods/method_handling.h"

namespace zorqlt {

namespace {

constexpr int32_t kWriteUnitParameter = 145;
constexpr std::string_view kLabelPrompt = "%[L]{0}";

// After the number of table points changed, the selected point must not lie beyond it.
struct PointLimit {
    std::string_view count;     // number of points
    std::string_view selected;  // selected point
    int32_t selected_parameter;
};

// One edit method: the variable the user edits and the device parameter written.
struct EditRow {
    std::string_view variable;
    int32_t parameter;
    bool reports;  // both reports after the write, each then abort; the read-back handling
    const PointLimit* limit;
    std::span<const int32_t> reads;  // parameters the device recomputes
};

constexpr int32_t kRangeAndAirset[] = {5, 6, 20};  // v_lower_range_value, v_upper_range_value, v_airset_value
constexpr int32_t kConcentrationTableStatus[] = {87};  // v_table_status_lv5
constexpr int32_t kAlphaTableStatus[] = {100};         // v_table_status_lv6
constexpr int32_t kPvUnitReads[] = {0, 5, 6};          // v_dummy and the range values

constexpr PointLimit kConcentrationPoint{"v_anz_stuetzpunkte_lv5", "v_ausw_stuetzpunkt_lv5", 83};
constexpr PointLimit kAlphaPoint{"v_anz_stuetzpunkte", "v_ausw_stuetzpunkt", 97};

constexpr EditRow kCellConstant{"v_zellkonstante", 21, true, nullptr, kRangeAndAirset};
constexpr EditRow kInstallationFactor{"v_factor", 22, true, nullptr, kRangeAndAirset};
constexpr EditRow kProcessTable{"v_process_table", 81, true, nullptr, kConcentrationTableStatus};
constexpr EditRow kAlphaTemperature{"v_tk_tab_temperature", 98, false, nullptr, kAlphaTableStatus};
constexpr EditRow kConcentrationPoints{"v_anz_stuetzpunkte_lv5", 82, false, &kConcentrationPoint, {}};
constexpr EditRow kAlphaPoints{"v_anz_stuetzpunkte", 96, false, &kAlphaPoint, kAlphaTableStatus};

void ReadParameters(MethodFrame& f, std::span<const int32_t> parameters, const host::ByteBufferPtr& status) {
    for (const int32_t n : parameters) f.ReadParameter(n, status);
}

// temp1 and temp2 of the two table-point methods.
struct PointLocals {
    int32_t* count = nullptr;
    int32_t* selected = nullptr;
};

void LimitSelectedPoint(MethodFrame& f, const PointLimit& limit, const PointLocals& temp,
                        const host::ByteBufferPtr& status) {
    *temp.count = f.IntValue(limit.count);
    *temp.selected = f.IntValue(limit.selected);
    if (*temp.count < *temp.selected) {
        f.AssignLong(limit.selected, *temp.count);
        f.WriteParameter(limit.selected_parameter, status);
    }
}

void EditParameter(MethodFrame& f, const EditRow& row) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    std::vector<int32_t>& ids = f.Ids("ids", 2);
    const PointLocals temp = row.limit ? PointLocals{&f.Long("temp1"), &f.Long("temp2")} : PointLocals{};
    f.Start();
    f.Context().SetRetryCount(10);
    SetStatusHandling(f);
    ids[0] = f.GetVariableId(row.variable);
    if (f.EditDeviceValue(kLabelPrompt, row.variable, MethodFrame::PromptIds(ids)) != 0) {
        f.Abort();
        return;  // no value accepted: nothing is written
    }
    f.WriteParameter(row.parameter, status);
    if (row.reports) {
        f.AbortOnReports(kWriteUnitParameter, status);
        SetReadBackHandling(f);
    }
    if (row.limit) LimitSelectedPoint(f, *row.limit, temp, status);
    ReadParameters(f, row.reads, status);
}

}  // namespace

// The edit action of v_state_operation_mode: only the low byte is the state.
void MaskStateOperationMode(MethodFrame& f) {
    f.Start();
    f.Context().SetEditValue(static_cast<int16_t>(f.Context().GetEditValue() & 0xFF));
    f.EndWithoutAbortCheck();
}

// The edit action of v_pv_unit: the unit the host holds is written, then the range re-read.
void EditPvUnit(MethodFrame& f) {
    const host::ByteBufferPtr status = f.Buffer("status", 3);
    f.Buffer("xmtr_status", 4);  // declared by the method, never used
    f.Ids("ids", 2);             // likewise
    f.Start();
    SetStatusHandling(f);
    f.WriteParameter(3, status);  // v_pv_unit
    f.AbortOnReports(kWriteUnitParameter, status);
    SetReadBackHandling(f);
    ReadParameters(f, kPvUnitReads, status);
}

void EditCellConstant(MethodFrame& f) { EditParameter(f, kCellConstant); }
void EditInstallationFactor(MethodFrame& f) { EditParameter(f, kInstallationFactor); }
void EditProcessTable(MethodFrame& f) { EditParameter(f, kProcessTable); }
void EditConcentrationPoints(MethodFrame& f) { EditParameter(f, kConcentrationPoints); }
void EditAlphaPoints(MethodFrame& f) { EditParameter(f, kAlphaPoints); }
void EditAlphaTemperature(MethodFrame& f) { EditParameter(f, kAlphaTemperature); }

}  // namespace zorqlt
