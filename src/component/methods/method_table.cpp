/*
 * Keeps the methods as one constant table and works from its rows: they fill the host's method
 * definitions and supply the body to run. To execute a method, its name is looked up, and the row
 * found goes through RunMethodBody to MethodFrame::Run, which receives the row's body function. To
 * define one, the row's label, help and class bits are copied to the host object in one of two
 * orders, chosen by a flag in the row. The rows hold views of string literals, so the table owns
 * no memory and is never changed at run time.
 */
#include "methods/method_table.h"

#include "frame/dispatch.h"
#include "methods/method_bodies.h"
#include "methods/method_frame.h"

namespace zorqlt {

namespace {

// Turns flag numbers into a mask with bit i for flag i: {8, 9} gives 0x100 | 0x200 = 0x300. The
// mask has 16 bits, so a number above 15 would be lost in the cast.
constexpr uint16_t Classes(std::initializer_list<int> flags) {
    uint16_t bits = 0;
    for (int f : flags) bits = static_cast<uint16_t>(bits | (1u << f));
    return bits;
}

constexpr std::string_view kSoftwareVersionHelp =
    "Field Device Software Revision- This revision corresponds to the software or firmware, that is embedded in the "
    "Field Device.|fr|Indice logiciel- Indice de révision du logiciel ou du micrologiciel interne à "
    "l'instrument.|de|Software Revision Feldgerät- Revisionsstand der Software oder Firmware, die im Feldgerät "
    "vorhanden ist.|kt|fwi-rudodebaisu sohutowhea rebizyonn - koreha sohutowheamataha fwa-muwheano "
    "rebizyonnnokotode, fwi-rudodebaisuni kakikomareteimasu.";
constexpr std::string_view kHardwareVersionHelp =
    "Hardware Revision- Revision that corresponds to the electronics hardware of the Field Device.|fr|Indice "
    "matériel- Indice de révision du module électronique de l'instrument.|de|Hardware Revision- Revisionsstand der "
    "Elektronikbauteile des Feldgerätes.|kt|ha-dowhea rebizyonn - fwi-rudodebaisuno erekutoronikusu ha-dowheano "
    "rebizyonndesu.";
constexpr std::string_view kResetCcfHelp =
    "|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually.|de|Zurücksetzen des "
    "Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell zurückgesetzt werden.";

// The name is the key ExecuteMethod looks up. SetDefaultValues registers "m_update_matrix" by that
// literal, so the row's name and the literal must change together.
constexpr MethodRow kMethods[] = {
    {"m_remote_calibration", Classes({1}), "Calibration|de|Kalibrieren", "", false, RemoteCalibration},
    {"m_kal_parameter_anzeigen", Classes({1}), "", "", false, ShowCalibrationParameters},
    {"m_kal_mit_fehler_beendet", Classes({1}), "", "", false, CalibrationEndedWithErrors},
    {"m_kal_ohne_fehler_beendet", Classes({1}), "", "", false, CalibrationEndedWithoutErrors},
    {"m_kal_update_kal_parameter", Classes({1}), "", "", false, UpdateCalibrationParameters},
    {"m_kal_abbrechen_temp", Classes({1}), "", "", false, CancelCalibrationTemperature},
    {"m_kal_abbrechen_2", Classes({1}), "", "", false, LeaveRemoteCalibration},
    {"m_kal_menu_abbr", Classes({1}), "", "", false, CancelCalibrationMenu},
    {"m_mask_state_operation_mode", Classes({9}), "", "", false, MaskStateOperationMode},
    {"m_edit_pv_unit", Classes({2}), "Unit meas. value|de|Einheit Messwert", "", false, EditPvUnit},
    {"m_zellkonstante", Classes({2}), "Cell constant|de|Zellkonstante", "", false, EditCellConstant},
    {"m_factor", Classes({2}), "Installat. factor|de|Einbaufaktor", "", false, EditInstallationFactor},
    {"m_process_table", Classes({2}), "Process Table|de|Tab. bearbeiten", "", false, EditProcessTable},
    {"m_anz_stp", Classes({2}), "Tot.numb.of elem.|de|Anzahl Elemente", "", false, EditConcentrationPoints},
    {"m_anz_stuetzpunkte", Classes({2}), "Tot.numb.of elem.|de|Anzahl Elemente", "", false, EditAlphaPoints},
    {"m_tk_tab_temperature", Classes({2}), "Temperature value|de|Temperaturwert", "", false, EditAlphaTemperature},
    {"m_write_protect", Classes({9}), "", "", false, WriteProtectNotice},
    {"m_verriegelung_method", Classes({8}), "Security locking|de|Verriegelung", "", false, SecurityLocking},
    {"m_diagnosecode_anzeige", Classes({9}), "Diagnostic code|de|Diagnose Code", "", false, ShowDiagnosisCode},
    {"m_software_version_anzeige", Classes({8, 9}), "Software-Version|de|Software-Version", kSoftwareVersionHelp,
     false, ShowSoftwareVersion},
    {"m_hardware_version_anzeige", Classes({8, 9}), "Hardware-Version|de|Hardware-Version", kHardwareVersionHelp,
     false, ShowHardwareVersion},
    {"m_set_default", Classes({10}), "Default values|de|Werkswerte", "", false, SetDefaultValues},
    {"m_update_matrix", Classes({8}), "", "", false, UpdateMatrix},
    {"__ZOR__ResetCCFMethod", Classes({9}), "|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers",
     kResetCcfHelp, true, ResetConfigurationChangedFlag},
};

// Bounds both loops of SetClasses; a row with flag 11 or higher would compile, but the flag would
// not reach the host.
constexpr int kMethodClassFlags = 11;  // flags 0 to 10

// Clears flags 0 to 10 in ascending order, then sets the method's own.
void SetClasses(const MethodRow& row, const host::MethodDefPtr& obj) {
    const host::MethodClassSetPtr classes = obj->ClassSet();
    // Without this pass, a flag the definition already carried would stay on beside the row's own.
    for (int flag = 0; flag < kMethodClassFlags; ++flag) classes->SetFlag(flag, false);
    for (int flag = 0; flag < kMethodClassFlags; ++flag) {
        if (row.classes & (1u << flag)) classes->SetFlag(flag, true);
    }
}

}  // namespace

// The span views a static array, so it and pointers to its rows stay valid after the call.
std::span<const MethodRow> MethodTable() { return kMethods; }

void FillMethod(const Host&, const MethodRow& row, const host::MethodDefPtr& obj) {
    // In this order the help is set without a test. In the other one an empty help makes no call,
    // so the definition keeps whatever help it had.
    if (row.label_first) {
        obj->SetLabel(std::string(row.label));
        obj->SetHelp(std::string(row.help));
        SetClasses(row, obj);
        return;
    }
    SetClasses(row, obj);
    if (!row.help.empty()) obj->SetHelp(std::string(row.help));
    obj->SetLabel(std::string(row.label));
}

// Every method keeps the validity the host gave its definition.
void ApplyMethodValidity(const Host&, const MethodRow&, const host::MethodDefPtr&) {}

void RunMethodBody(const Host& host, const MethodRow& row, const std::string& name, const host::ObjectPtr& obj,
                   bool& in_abort) {
    MethodFrame::Run(row.body, host, name, obj, in_abort);
}

void ExecuteMethod(const Host& host, const std::string& name, const host::ObjectPtr& obj, bool& in_abort) {
    if (const MethodRow* row = FindByName(MethodTable(), name)) {
        // The body gets a Host with the same three services but this method's name. The temporary
        // lives until the whole call returns, which matters because MethodFrame stores a reference
        // to its host, not a copy.
        RunMethodBody(Host{host.factory, host.kernel, host.model, name}, *row, name, obj, in_abort);
    }
}

}  // namespace zorqlt
