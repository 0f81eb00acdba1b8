// Enumeration and bit-enumeration entries of the universal variables other
// than the HART common tables: response code, identity, copies of code
// tables, burst settings and the status bytes with their status and output
// classes (numbers whose meaning the host defines).
#pragma once

#include <array>

#include "variables/hart_common_tables.h"
#include "variables/variable_table.h"

namespace zorqlt {

// Only success has a text here. Any other response code finds no entry, so a caller has to cope
// with a missing text for exactly the codes that report something other than success.
inline constexpr EnumEntry kResponseCodes[] = {{0, "Success|fr|Succès|de|Erfolg|kt|seikou"}};
// Uses the constant so that the number is kept in one place. The general manufacturer table goes
// from 78 to 80, so a search there for 79 finds nothing; this one entry supplies the name.
inline constexpr EnumEntry kManufacturerIds[] = {{kMakerManufacturerCode, "Orvane|kt|.b.Orvane.e."}};
// The name has no language tags, so the same text serves for all languages.
inline constexpr EnumEntry kDeviceTypes[] = {{142, "QUELTA LFI"}};

// Each entry gives the name of the source table and a code, not a text. The name is a string and
// is not tied to the C++ array, so renaming kPhysicalSignalingCodes does not change it. Code 4 of
// that table is not taken over.
inline constexpr EnumEntry kPhysicalSignalingCodeEntries[] = {
    CopiedEntry("physical_signaling_codes", 0),
    CopiedEntry("physical_signaling_codes", 1),
    CopiedEntry("physical_signaling_codes", 2),
};

// Lists every code of kWriteProtectCodes, in the same order. The codes are picked singly because
// nothing lies between 1 and 250.
inline constexpr EnumEntry kWriteProtectEntries[] = {
    CopiedEntry("write_protect_code", 0),   CopiedEntry("write_protect_code", 1),
    CopiedEntry("write_protect_code", 250), CopiedEntry("write_protect_code", 251),
    CopiedEntry("write_protect_code", 252), CopiedEntry("write_protect_code", 253),
};

// Distributors 1 to 74, 100 and 250 to 253, named as the manufacturer table names them.
inline constexpr std::array<EnumEntry, 79> kPrivateLabelDistributors = [] {
    // The size is the sum of both loops: 74 codes from the first and 5 from the second make 79.
    // Change it with the loops. If it is too small, the write past the end stops compilation,
    // since the array is built as a constant; if it is too large, the last elements silently stay
    // as the braces initialized them.
    std::array<EnumEntry, 79> entries{};
    // Both loops share this write position, so the second continues where the first stopped. It is
    // 74 after the first loop and 79 after the second.
    size_t next = 0;
    // The manufacturer table has an entry for each code from 1 to 74, so the run has no gap. Code
    // 1 lands at index 0 and code 74 at index 73. Some names occur twice, such as 5 and 18, so
    // only the code tells these entries apart.
    for (int32_t code = 1; code <= 74; ++code) entries[next++] = CopiedEntry("company_identification_code", code);
    // Fills indexes 74 to 78: code 100 goes to 74 and 253 to 78. Codes 75 to 89 of the
    // manufacturer table are not offered.
    for (int32_t code : {100, 250, 251, 252, 253}) entries[next++] = CopiedEntry("company_identification_code", code);
    // A std::array can be returned by value, which a plain array like those of the other tables
    // cannot.
    return entries;
}();

// The values are the HART command numbers. The second field is the short label and the third the
// long help. Neighbouring string pieces are joined without a space, so the blank at the end of a
// piece is needed; a comma between pieces would start a new field.
inline constexpr EnumEntry kBurstCommandNumbers[] = {
    {1, "PV|fr|Variable principale|de|Hauptvariable|kt|.b.PV.e.",
     "Primary Variable|fr|Variable primaire|de|Hauptvariable|kt|itizihennsuu"},
    {2, "% range/current|fr|% échelle & courant|de|% Meßspanne/Strom|kt|% rennzi/dennryuu",
     "Percent of Range of the Primary Variable and Analog Output 1 Current|fr|Pourcentage d'étendue de mesure de la "
     "variable primaire et courant de la sortie analogique 1.|de|Prozent der Meßspanne der Hauptvariablen und Strom "
     "Analogausgang 1|kt|itizihennsuuno rennzino pa-senntooyobi anarogusyuturyoku 1 dennryuu"},
    {3, "Process vars/crnt|fr|Var proc/courant|de|Proz.variab/Strom|kt|purosesu bariaburu/dennryuu",
     "All Dynamic Process Variables and Analog Output 1 Current|fr|Toutes les variables de procédé dynamiques et "
     "courant de la sortie analogique 1.|de|Alle dynamischen Prozeßvariablen und Strom Analogausg. 1|kt|subeteno "
     "dainamiltuku purosesu bariaburuoyobi anarogusyuturyoku 1 dennryuu."},
};

// On is listed before Off.
inline constexpr EnumEntry kBurstModeSelections[] = {{1, kOn}, {0, kOff}};

// The first field is a bit mask, so errors can add up: 24 is 16 + 8, a framing error and a
// longitudinal parity error. Masks 1, 4 and 128 have no entry.
inline constexpr BitEntry kCommStatusBits[] = {
    {2, "Buffer overflow|fr|Débordement tampon|de|Pufferüberlauf|kt|baltufwa- o-ba-huro-", {0, 9}},
    {8, "Longitudinal parity error|fr|Erreur parité longitudinale|de|Längsparitätsfehler", {0, 9}},
    {16, "Framing error|fr|Erreur trame|de|Formfehler|kt|hure-mu era-", {0, 9}},
    {32, "Overrun error|fr|Erreur cadence|de|Ueberlauffehler|kt|o-ba-rann era-", {0, 9}},
    {64, "Vertical parity error|fr|Erreur parité verticale|de|Vertikalparitätsfehl", {0, 9}},
};

// All eight masks are used. The first four rows have an output class row but no status classes;
// their empty braces hold that place, so that the next value lands in the right field. The last
// four have status classes only.
inline constexpr BitEntry kDeviceStatusBits[] = {
    {1, "Process applied to the primary variable is outside the operating limits of the field device|fr|Variable primaire hors limites|de|Prozeß der Hauptvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts|kt|purosesuno itizinyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu", {}, OutputClassRow{0, false, true}},
    {2, "Process applied to the non-primary variable is outside the operating limits of the field device|fr|Variable non primaire hors lim.|de|Prozeß der Nebenvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts|kt|purosesuno itiziigainonyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu", {}, OutputClassRow{0, false, true}},
    {4, "Analog output 1 and its digital representation are outside the operating range limits, and not responding to input|fr|Var prim & sortie analog 1 sat|de|Analogausgang 1 und der digitale Wert sind außerhalb Meßbereich, keine Reaktion auf Eingangswert|kt|anarogusyuturyoku1to dezitaruhyouziga opere-thinngurennzirimiltutowo koeteimasu, nyuuryokuni outousimasenn", {}, OutputClassRow{2, false, true}},
    {8, "Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes|fr|Var prim & sortie analog 1 const|de|Analogausgang 1 und der digitale Wert sind auf Festwert, keine Uebereinstimmung mit Eingangswert|kt|anarogusyuturyoku1to dezitaruhyouziga koteimo-doni naltuteimasu, nyuuryokuga hennkasitemo outousimasenn", {}, OutputClassRow{2, true, false}},
    {16, "Field device has more status available|fr|Il y a d'autres infos d'état|de|Feldgerät hat mehr Statusinformationen|kt|fwi-rudodebaisuniha madasute-tasuga nokoltuteimasu", {13}},
    {32, "A reset or self test of the field device has occurred, or power has been removed and reapplied|fr|Démarrage initial|de|Feldgerät Kaltstart oder Selbsttest erfolgt, bzw.Energiezufuhr war unterbrochen|kt|fwi-rudodebaisuwo riseltutomataha seruhutesutosuruka, denngennwo irenaositekudasai", {5}},
    {64, "A modification has been made to the configuration of the field device|fr|La configuration a changé|de|Feldgerät Konfiguration wurde verändert", {5, 15}},
    {128, "Field device has malfunctioned due to a hardware error or failure|fr|Mauvais fonctionnement instr.|de|Fehlfunktion Feldgerät: Gerätefehler oder Ausfall|kt|fwi-rudodebaisuha ha-dowheaera- mataha kosyounotame seizyounidousasimasenn", {13}},
};

// The error number in a text does not follow from the mask: mask 4 is error 007 and mask 16 is
// error 010. Masks 8 and 16, the sensor errors, end their status classes with 9, the others with
// 10.
inline constexpr BitEntry kXmtrStatus0Bits[] = {
    {1, "Internal fault    Error No.    001|de|Interner Fehler   Fehler Nr.   001", {0, 7, 10}, OutputClassRow{3, false, true}},
    {2, "Error:EEPROM System data  Error No.    002|de|Fehler:EEPROM System Daten  Fehler Nr.   002", {0, 7, 10}, OutputClassRow{3, false, true}},
    {4, "Transmitter Error   Error No.    007|de|Transmitter Fehler   Fehler Nr.   007", {0, 7, 10}, OutputClassRow{3, false, true}},
    {8, "Sensor (-connection) Fault  Error No.    008|de|Sensor (-Anschluss)  Fehler  Fehler Nr.   008", {0, 7, 9}, OutputClassRow{3, false, true}},
    {16, "Alarm : temperature sensor  Error No.    010|de|Fehler:Temperatur Sensor  Fehler Nr.   010", {0, 7, 9}, OutputClassRow{3, false, true}},
    {32, "Calibration range airset value exceeded Error No.    025|de|Kalibrierbereich Airset Wert ueberschritten Fehler Nr.   025", {2, 7, 10}, OutputClassRow{3, false, true}},
    {64, "Calibration range sensor exceeded Error No.    036|de|Kalibrierbereich Sensor ueberschritten Fehler Nr.   036", {2, 7, 10}, OutputClassRow{3, false, true}},
    {128, "Calibration range sensor below lower limit Error No.    037|de|Kalibrierbereich Sensor unterschritten Fehler Nr.   037", {2, 7, 10}, OutputClassRow{3, false, true}},
};

// Opposite limits are not classed alike: mask 32 (below the range) starts with class 5, mask 64
// (above it) with 2. Edit each row by itself.
inline constexpr BitEntry kXmtrStatus1Bits[] = {
    {1, "Calibration aborted   Error No.    045|de|Kalibrierabbruch   Fehler Nr.   045", {2, 7, 9}, OutputClassRow{0, false, true}},
    {2, "Current output range limits exchanged Error No.    046|de|Stromausgang Messbereichsgrenzen vertauscht Fehler Nr.   046", {2, 7, 9}, OutputClassRow{0, false, true}},
    {4, "Error   Error No.    047|de|Fehler   Fehler Nr.   047", {2, 7, 9}, OutputClassRow{0, false, true}},
    {8, "Calibration range installat. factor exceeded Error No.    049|de|Kalibrierbereich Einbaufaktor ueberschritten Fehler Nr.   049", {2, 7, 9}, OutputClassRow{0, false, true}},
    {16, "Calibration range installat. factor below lower limit Error No.    050|de|Kalibrierbereich Einbaufaktor unterschritten Fehler Nr.   050", {5, 7, 9}, OutputClassRow{2, false, true}},
    {32, "Main parameter below lower measuring range Error No.    055|de|Hauptparameter Messbereich unterschrittem Fehler Nr.   055", {5, 7, 9}, OutputClassRow{2, false, true}},
    {64, "Main parameter exceeded measuring range Error No.    057|de|Hauptparameter Messbereich ueberschritten Fehler Nr.   057", {2, 7, 9}, OutputClassRow{2, false, true}},
    {128, "Temperature below limit of measuring range Error No.    059|de|Temperatur Messbereich unterschritten Fehler Nr.   059", {4, 7, 9}, OutputClassRow{2, false, true}},
};

// The upper temperature limit is mask 1 here, while the lower one is mask 128 of kXmtrStatus1Bits.
// The words Error and Warning do not decide the classes: error 079 and warning 080 both have 2, 7
// and 9.
inline constexpr BitEntry kXmtrStatus2Bits[] = {
    {1, "Temperature exceeded measuring range Error No.    061|de|Temperatur Messbereich ueberschritten Fehler Nr.   061", {3, 7, 9}, OutputClassRow{2, false, false}},
    {2, "Current output below limit of measuring range Error No.    063|de|Stromausgang Messbereich unterschritten Fehler Nr.   063", {3, 7, 9}, OutputClassRow{3, false, true}},
    {4, "Current output exceeded measuring range Error No.    064|de|Stromausgang Messbereich ueberschritten Fehler Nr.   064", {3, 7, 9}, OutputClassRow{3, false, true}},
    {8, "Temperature beyond TC table Error No.    077|de|Temperatur ausserhalb TK Tabelle Fehler Nr.   077", {4, 7, 9}, OutputClassRow{3, false, true}},
    {16, "Temperature beyond concentr. table Error No.    078|de|Temperatur ausserhalb Konz. Tabelle Fehler Nr.   078", {4, 7, 9}, OutputClassRow{0, false, true}},
    {32, "Conductivity beyond concentr. table Error No.    079|de|Leitfaehigkeit ausserhalb Konz. Tabelle Fehler Nr.   079", {2, 7, 9}, OutputClassRow{0, false, false}},
    {64, "Current output span too small  Warning No. 080|de|Stromausgang Bereich zu klein  Hinweis Nr. 080", {2, 7, 9}, OutputClassRow{2, false, true}},
    {128, "Simulation current output active Warning No. 100|de|Simulation Stromausgang aktiviert Hinweis Nr. 100", {4, 7, 9}, OutputClassRow{2, false, true}},
};

// Only the lower four bits have entries. A byte of 18 is 16 + 2 and gives one text, Download
// active, because 16 is not listed.
inline constexpr BitEntry kXmtrStatus3Bits[] = {
    {1, "Service additional function active Warning No. 101|de|Service Zusatzfunktionen aktiviert Hinweis Nr. 101", {3, 7, 9}, OutputClassRow{3, false, true}},
    {2, "Download active   Warning No. 106|de|Download aktiv   Hinweis Nr. 106", {4, 7, 9}, OutputClassRow{3, false, true}},
    {4, "Download error   Error No.    116|de|Download Fehler   Fehler Nr.   116", {4, 7, 9}, OutputClassRow{3, false, true}},
    {8, "TC table Temperature values inadmissible Warning No. 150|de|TK Tabelle Temperaturwerte unzulaessig Hinweis Nr. 150", {4, 7, 9}, OutputClassRow{3, false, true}},
};

// The flags name the features of flag_assignment.
inline constexpr BitEntry kDeviceFlagBits[] = {
    {.bit = 1, .description = {}, .copied_from = "flag_assignment"},
    {.bit = 2, .description = {}, .copied_from = "flag_assignment"},
    {.bit = 4, .description = {}, .copied_from = "flag_assignment"},
};

}  // namespace zorqlt
