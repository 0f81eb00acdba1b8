// The HART common tables that the universal code-table variables carry:
// engineering units, transfer functions, materials, alarm selection, write
// protection, manufacturer identification, burst mode control, physical
// signaling, flag assignments, operating modes, analog output numbers and the
// four model-code tables. Other variables copy their texts from these tables
// through the host. Descriptions and helps are display texts (English, then
// French and German; a Japanese part only where the device's own texts carry
// one).
#pragma once

#include <cstdint>
#include <string_view>

#include "variables/variable_table.h"

namespace zorqlt {

// The maker's (Orvane's) HART manufacturer code: a code the manufacturer
// table of this description leaves free (between Drexelbrook, 78, and K-TEK,
// 80), so that no company of the table is named as the device's maker.
inline constexpr int32_t kMakerManufacturerCode = 79;

// The four entries that close most tables.
inline constexpr std::string_view kNotUsed = "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai";
// Stands with code 251 wherever a table uses it, between kNotUsed at 250 and kUnknown at 252. All
// its languages sit in one string: the English text comes first without a tag, then each further
// language follows as a tag and its text, split by bars. Here that gives None, then Néant after
// fr, Kein after de and nasi after kt. A bar inside a text would break this pattern. The view
// points at a string literal, which lives as long as the program, so many entries can share it and
// none has to own it.
inline constexpr std::string_view kNone = "None|fr|Néant|de|Kein|kt|nasi";
// Stands with code 252 and is an ordinary listed value, not a fallback. A code that a table lacks
// does not turn into this text by itself: kMaterialCodes goes from 28 straight to 30, so a search
// there for 29 finds no entry at all, while 252 finds this one. Code that reads these tables must
// handle the two cases separately. The text is shared, so a change of wording here shows in every
// table that ends with the four closing entries.
inline constexpr std::string_view kUnknown = "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn";
// Stands with code 253. Unlike the other three closing texts it is also used without them:
// kUniqueDeviceTypeCodes lists 253 but not 250, 251 or 252. A table that has this entry therefore
// need not have the whole group. The English part is shortened to Spcl while the French and German
// parts are longer words, so the English text cannot be used to search for the full word.
inline constexpr std::string_view kSpecial = "Spcl|fr|Spécial|de|Sonder|kt|supesyaru";

// Holds only the text; the number is joined to it in each table. Both kBurstModeControlCodes and
// kBurstModeSelections in universal_entries.h pair it with 0, so a new wording here changes both
// lists at once. The kt part keeps the Latin word between the marks .b. and .e., which the French
// and German parts do not have. Keep the marks in place when the word is edited, since they are
// part of the stored string.
inline constexpr std::string_view kOff = "Off|fr|Arrêt|de|Aus|kt|.b.Off.e.";
// The partner of kOff, paired with 1 in the same two tables. The tables do not agree on which of
// the two comes first: kBurstModeControlCodes starts with Off, kBurstModeSelections with On.
// Whoever needs the state must go by the entry's value, because the first position means 0 in one
// list and 1 in the other.
inline constexpr std::string_view kOn = "On|fr|Marche|de|Ein|kt|.b.On.e.";

// An entry whose help is its name again (the tables give no other text).
constexpr EnumEntry Named(int32_t value, std::string_view text) { return {value, text, text}; }

// The codes are sparse, so the position in the array is not the code: index 1 holds 253 and index
// 2 holds 254. Search by value. Entry 0 has a French and a kt part but no German one, which shows
// that a language may be missing in the middle of a text. A reader has to look for the tag and
// cannot count parts: the second tag is kt in entry 0 but de in entry 254. The array takes its
// size from the list, so a new entry needs no count to be changed.
inline constexpr EnumEntry kUniqueDeviceTypeCodes[] = {
    {0, "ASCII Term|fr|Term ASCII|kt|.b.ASCII Term.e."},
    {253, kSpecial},
    {254, "Expansion|fr|Expansion|de|Expansion|kt|kakutyou"},
};

// Model designations of the legacy model-code tables.
inline constexpr EnumEntry kRosemountModelCodes[] = {
    {1, "30518"},
    {2, "3044 Temp discontinued"},
    {3, "1151"},
    {4, "Magmeter"},
    {5, "2001"},
    {6, "3051S or 3051"},
    {11, "3001L HTG"},
    {12, "Mag HS"},
    {13, "3044C Temp discontinued"},
    {14, "3001C HTG"},
    {15, "3051LP"},
    {16, "Vortex"},
    {17, "3201 SAM"},
    {18, "1152"},
    {19, "3202 SAM"},
    {20, "3001S HTG"},
    {21, "3095FT"},
    {22, "3095MV"},
    {23, "544 Temp"},
    {24, "644 Temperature"},
    {25, "3144P Temperature"},
    {26, "3244 Temp discontinued"},
};

// A model code means something only together with its table, because the model-code tables reuse
// each other's numbers. Code 6 is 2081 pH here but 3051S or 3051 in kRosemountModelCodes, and code
// 21 is 3081C here, 3095FT there and plain 21 in kMicroMotionModelCodes. Merging the tables would
// make such codes ambiguous, so the right table has to be chosen before the code is looked up. The
// designations carry no language tags, so there is just one text for all languages. The four
// closing entries from 250 to 253 are absent here, as in the other model-code tables.
inline constexpr EnumEntry kRosemountAnalyticalModelCodes[] = {
    {6, "2081 pH"},   {7, "2081 Cond"},  {10, "2054 pH"},   {11, "2054 Cond"},
    {20, "3081 pH"},  {21, "3081C"},     {80, "54 pH/ORP"}, {81, "54 EC"},
};

// No designation of these codes could be established: the code stands as its text.
inline constexpr EnumEntry kKayRayModelCodes[] = {{8, "8"}, {9, "9"}, {15, "15"}};
// Kept apart from kKayRayModelCodes although both follow the same rule, since the two belong to
// different sets of codes. Number and text are written separately and nothing ties them together,
// so an edit to one must be repeated in the other: {21, "21"} has to stay equal on both sides for
// as long as no designation is known. Both codes also occur in kRosemountAnalyticalModelCodes with
// other texts, 2081 Cond for 7 and 3081C for 21, so a lookup in the wrong table still succeeds and
// gives a wrong name.
inline constexpr EnumEntry kMicroMotionModelCodes[] = {{7, "7"}, {21, "21"}};

// Engineering units in the order the host lists them: the symbol, and the
// name in words as help.
inline constexpr EnumEntry kUnitsCodes[] = {
    {32, "degC|fr|°C|de|°C|kt|.b.degC.e.", "Degrees Celsius|fr|Degrés Celsius|de|Grad Celsius|kt|.b.Deg .e.serusiusu"},
    {33, "degF|fr|°F|de|°F", "Degrees Fahrenheit|fr|Degrés Fahrenheit|de|Grad Fahrenheit"},
    {34, "degR|fr|°R|de|°R", "Degrees Rankine|fr|Degrés Rankine|de|Grad Rankine"},
    {35, "Kelvin", "Kelvin|fr|Kelvins|de|Kelvin"},
    {1, "inH2O", "Inches of water at 68 degrees F|fr|Pouces d'eau à 68 °F|de|Zoll Wassersäule bei 68 °F"},
    {2, "inHg", "Inches of mercury at 0 degrees C|fr|Pouces de mercure à 0 °C|de|Zoll Quecksilbersäule bei 0 °C"},
    {3, "FtH2O", "Feet of water at 68 degrees F|fr|Pieds d'eau à 68 °F|de|Fuß Wassersäule bei 68 °F"},
    {4, "mmH2O", "Millimeters of water at 68 degrees F|fr|Millimètres d'eau à 68 °F|de|Millimeter Wassersäule bei 68 °F"},
    {5, "mmHg", "Millimeters of mercury at 0 degrees C|fr|Millimètres de mercure à 0 °C|de|Millimeter Quecksilbersäule bei 0 °C"},
    {6, "psi", "Pounds per square inch|fr|Livres par pouce carré|de|Pfund pro Quadratzoll"},
    {7, "bar", "Bars|fr|Bars|de|Bar"},
    {8, "mbar", "Millibars|fr|Millibars|de|Millibar"},
    {9, "g/Sqcm", "Grams per square centimeter|fr|Grammes par centimètre carré|de|Gramm pro Quadratzentimeter"},
    {10, "kg/Sqcm", "Kilograms per square centimeter|fr|Kilogrammes par centimètre carré|de|Kilogramm pro Quadratzentimeter"},
    {11, "Pa", "Pascals|fr|Pascals|de|Pascal"},
    {12, "kPa", "Kilopascals|fr|Kilopascals|de|Kilopascal"},
    {13, "torr", "Torr|fr|Torrs|de|Torr"},
    {14, "atm", "Atmospheres|fr|Atmosphères|de|Atmosphären"},
    {237, "MPa", "Megapascals|fr|Mégapascals|de|Megapascal"},
    {238, "in4H2O", "Inches of water at 4 degrees C|fr|Pouces d'eau à 4 °C|de|Zoll Wassersäule bei 4 °C"},
    {239, "mm4H2O", "Millimeters of water at 4 degrees C|fr|Millimètres d'eau à 4 °C|de|Millimeter Wassersäule bei 4 °C"},
    {15, "Cuft/min", "Cubic feet per minute|fr|Pieds cubes par minute|de|Kubikfuß pro Minute"},
    {16, "gal/min", "Gallons per minute|fr|Gallons par minute|de|Gallonen pro Minute"},
    {17, "L/min", "Liters per minute|fr|Litres par minute|de|Liter pro Minute"},
    {18, "Impgal/min", "Imperial gallons per minute|fr|Gallons impériaux par minute|de|Imperial-Gallonen pro Minute"},
    {19, "Cum/h", "Cubic meters per hour|fr|Mètres cubes par heure|de|Kubikmeter pro Stunde"},
    {22, "gal/s", "Gallons per second|fr|Gallons par seconde|de|Gallonen pro Sekunde"},
    {23, "MMgal/d", "Million gallons per day|fr|Millions de gallons par jour|de|Millionen Gallonen pro Tag"},
    {24, "L/s", "Liters per second|fr|Litres par seconde|de|Liter pro Sekunde"},
    {25, "ML/d", "Million liters per day|fr|Millions de litres par jour|de|Millionen Liter pro Tag"},
    {26, "Cuft/s", "Cubic feet per second|fr|Pieds cubes par seconde|de|Kubikfuß pro Sekunde"},
    {27, "Cuft/d", "Cubic feet per day|fr|Pieds cubes par jour|de|Kubikfuß pro Tag"},
    {28, "Cum/s", "Cubic meters per second|fr|Mètres cubes par seconde|de|Kubikmeter pro Sekunde"},
    {29, "Cum/d", "Cubic meters per day|fr|Mètres cubes par jour|de|Kubikmeter pro Tag"},
    {30, "Impgal/h", "Imperial gallons per hour|fr|Gallons impériaux par heure|de|Imperial-Gallonen pro Stunde"},
    {31, "Impgal/d", "Imperial gallons per day|fr|Gallons impériaux par jour|de|Imperial-Gallonen pro Tag"},
    {121, "Nm3/h", "Normal cubic meters per hour (MKS system)|fr|Mètres cubes normaux par heure (système MKS)|de|Normkubikmeter pro Stunde (MKS-System)"},
    {122, "nl/h", "Normal liters per hour (MKS system)|fr|Litres normaux par heure (système MKS)|de|Normliter pro Stunde (MKS-System)"},
    {123, "StdCuft/min", "Standard cubic feet per minute (US system)|fr|Pieds cubes standard par minute (système US)|de|Standardkubikfuß pro Minute (US-System)"},
    {130, "Cuft/h", "Cubic feet per hour|fr|Pieds cubes par heure|de|Kubikfuß pro Stunde"},
    {131, "Cum/min", "Cubic meters per minute|fr|Mètres cubes par minute|de|Kubikmeter pro Minute"},
    {132, "bbl/s", "Barrels per second (1 barrel = 42 US gallons)|fr|Barils par seconde (1 baril = 42 gallons US)|de|Barrel pro Sekunde (1 Barrel = 42 US-Gallonen)"},
    {133, "bbl/min", "Barrels per minute (1 barrel = 42 US gallons)|fr|Barils par minute (1 baril = 42 gallons US)|de|Barrel pro Minute (1 Barrel = 42 US-Gallonen)"},
    {134, "bbl/h", "Barrels per hour (1 barrel = 42 US gallons)|fr|Barils par heure (1 baril = 42 gallons US)|de|Barrel pro Stunde (1 Barrel = 42 US-Gallonen)"},
    {135, "bbl/d", "Barrels per day (1 barrel = 42 US gallons)|fr|Barils par jour (1 baril = 42 gallons US)|de|Barrel pro Tag (1 Barrel = 42 US-Gallonen)"},
    {136, "gal/h", "Gallons per hour|fr|Gallons par heure|de|Gallonen pro Stunde"},
    {137, "Impgal/s", "Imperial gallons per second|fr|Gallons impériaux par seconde|de|Imperial-Gallonen pro Sekunde"},
    {138, "l/h", "Liters per hour|fr|Litres par heure|de|Liter pro Stunde"},
    {235, "gal/d", "Gallons per day|fr|Gallons par jour|de|Gallonen pro Tag"},
    {20, "ft/s", "Feet per second|fr|Pieds par seconde|de|Fuß pro Sekunde"},
    {21, "m/s", "Meters per second|fr|Mètres par seconde|de|Meter pro Sekunde"},
    {120, "m/h", "Meters per hour|fr|Mètres par heure|de|Meter pro Stunde"},
    {40, "gal", "Gallons|fr|Gallons|de|Gallonen"},
    {41, "L", "Liters|fr|Litres|de|Liter"},
    {42, "Impgal", "Imperial gallons|fr|Gallons impériaux|de|Imperial-Gallonen"},
    {43, "Cum", "Cubic meters|fr|Mètres cubes|de|Kubikmeter"},
    {46, "bbl", "Barrels (1 barrel = 42 US gallons)|fr|Barils (1 baril = 42 gallons US)|de|Barrel (1 Barrel = 42 US-Gallonen)"},
    {110, "bush", "Bushels|fr|Boisseaux|de|Scheffel"},
    {111, "Cuyd", "Cubic yards|fr|Yards cubes|de|Kubikyard"},
    {112, "Cuft", "Cubic feet|fr|Pieds cubes|de|Kubikfuß"},
    {113, "Cuin", "Cubic inches|fr|Pouces cubes|de|Kubikzoll"},
    {124, "bbl(liq)", "Liquid barrels (1 liquid barrel = 31.5 US gallons)|fr|Barils liquides (1 baril liquide = 31,5 gallons US)|de|Flüssigkeitsbarrel (1 Flüssigkeitsbarrel = 31,5 US-Gallonen)"},
    {166, "NmlCum", "Normal cubic meters (MKS system)|fr|Mètres cubes normaux (système MKS)|de|Normkubikmeter (MKS-System)"},
    {167, "NmlL", "Normal liters (MKS system)|fr|Litres normaux (système MKS)|de|Normliter (MKS-System)"},
    {168, "StdCuft", "Standard cubic feet (US system)|fr|Pieds cubes standard (système US)|de|Standardkubikfuß (US-System)"},
    {236, "hL", "Hectoliters|fr|Hectolitres|de|Hektoliter"},
    {44, "ft", "Feet|fr|Pieds|de|Fuß"},
    {45, "m", "Meters|fr|Mètres|de|Meter"},
    {47, "in", "Inches|fr|Pouces|de|Zoll"},
    {48, "cm", "Centimeters|fr|Centimètres|de|Zentimeter"},
    {49, "mm", "Millimeters|fr|Millimètres|de|Millimeter"},
    {50, "min", "Minutes|fr|Minutes|de|Minuten"},
    {51, "s|kt|.b.s.e.", "Seconds|fr|Secondes|de|Sekunden|kt|sekonndo"},
    {52, "h", "Hours|fr|Heures|de|Stunden"},
    {53, "d", "Days|fr|Jours|de|Tage"},
    {60, "g", "Grams|fr|Grammes|de|Gramm"},
    {61, "kg", "Kilograms|fr|Kilogrammes|de|Kilogramm"},
    {62, "MetTon", "Metric tons|fr|Tonnes métriques|de|Metrische Tonnen"},
    {63, "lb", "Pounds|fr|Livres|de|Pfund"},
    {64, "STon", "Short tons|fr|Tonnes courtes|de|Amerikanische Tonnen"},
    {65, "LTon", "Long tons|fr|Tonnes longues|de|Britische Tonnen"},
    {125, "ounce", "Ounces|fr|Onces|de|Unzen"},
    {70, "g/s", "Grams per second|fr|Grammes par seconde|de|Gramm pro Sekunde"},
    {71, "g/min", "Grams per minute|fr|Grammes par minute|de|Gramm pro Minute"},
    {72, "g/h", "Grams per hour|fr|Grammes par heure|de|Gramm pro Stunde"},
    {73, "kg/s", "Kilograms per second|fr|Kilogrammes par seconde|de|Kilogramm pro Sekunde"},
    {74, "kg/min", "Kilograms per minute|fr|Kilogrammes par minute|de|Kilogramm pro Minute"},
    {75, "kg/h", "Kilograms per hour|fr|Kilogrammes par heure|de|Kilogramm pro Stunde"},
    {76, "kg/d", "Kilograms per day|fr|Kilogrammes par jour|de|Kilogramm pro Tag"},
    {77, "MetTon/min", "Metric tons per minute|fr|Tonnes métriques par minute|de|Metrische Tonnen pro Minute"},
    {78, "MetTon/h", "Metric tons per hour|fr|Tonnes métriques par heure|de|Metrische Tonnen pro Stunde"},
    {79, "MetTon/d", "Metric tons per day|fr|Tonnes métriques par jour|de|Metrische Tonnen pro Tag"},
    {80, "lb/s", "Pounds per second|fr|Livres par seconde|de|Pfund pro Sekunde"},
    {81, "lb/min", "Pounds per minute|fr|Livres par minute|de|Pfund pro Minute"},
    {82, "lb/h", "Pounds per hour|fr|Livres par heure|de|Pfund pro Stunde"},
    {83, "lb/d", "Pounds per day|fr|Livres par jour|de|Pfund pro Tag"},
    {84, "STon/min", "Short tons per minute|fr|Tonnes courtes par minute|de|Amerikanische Tonnen pro Minute"},
    {85, "STon/h", "Short tons per hour|fr|Tonnes courtes par heure|de|Amerikanische Tonnen pro Stunde"},
    {86, "STon/d", "Short tons per day|fr|Tonnes courtes par jour|de|Amerikanische Tonnen pro Tag"},
    {87, "LTon/h", "Long tons per hour|fr|Tonnes longues par heure|de|Britische Tonnen pro Stunde"},
    {88, "LTon/d", "Long tons per day|fr|Tonnes longues par jour|de|Britische Tonnen pro Tag"},
    {90, "SGU", "Specific gravity units|fr|Unités de densité relative|de|Einheiten der relativen Dichte"},
    {91, "g/CuCm", "Grams per cubic centimeter|fr|Grammes par centimètre cube|de|Gramm pro Kubikzentimeter"},
    {92, "kg/m3", "Kilograms per cubic meter|fr|Kilogrammes par mètre cube|de|Kilogramm pro Kubikmeter"},
    {93, "lb/gal", "Pounds per gallon|fr|Livres par gallon|de|Pfund pro Gallone"},
    {94, "lb/Cuft", "Pounds per cubic foot|fr|Livres par pied cube|de|Pfund pro Kubikfuß"},
    {95, "g/mL", "Grams per milliliter|fr|Grammes par millilitre|de|Gramm pro Milliliter"},
    {96, "kg/L", "Kilograms per liter|fr|Kilogrammes par litre|de|Kilogramm pro Liter"},
    {97, "g/L", "Grams per liter|fr|Grammes par litre|de|Gramm pro Liter"},
    {98, "lb/Cuin", "Pounds per cubic inch|fr|Livres par pouce cube|de|Pfund pro Kubikzoll"},
    {99, "STon/Cuyd", "Short tons per cubic yard|fr|Tonnes courtes par yard cube|de|Amerikanische Tonnen pro Kubikyard"},
    {100, "degTwad", "Degrees Twaddell|fr|Degrés Twaddell|de|Grad Twaddell"},
    {102, "degBaum hv", "Degrees Baume heavy|fr|Degrés Baumé lourd|de|Grad Baumé schwer"},
    {103, "degBaum lt", "Degrees Baume light|fr|Degrés Baumé léger|de|Grad Baumé leicht"},
    {104, "degAPI", "Degrees API|fr|Degrés API|de|Grad API"},
    {54, "cSt", "Centistokes|fr|Centistokes|de|Centistokes"},
    {55, "cP", "Centipoise|fr|Centipoises|de|Centipoise"},
    {36, "mV", "Millivolts|fr|Millivolts|de|Millivolt"},
    {58, "V", "Volts|fr|Volts|de|Volt"},
    {39, "mA|kt|.b.mA.e.", "Milliamperes|fr|Milliampères|de|Milliampere|kt|miriannpea"},
    {37, "Ohm", "Ohms|fr|Ohms|de|Ohm"},
    {163, "kOhm", "Kiloohms|fr|Kiloohms|de|Kiloohm"},
    {89, "datherm", "Deka therms|fr|Décathermies|de|Dekatherm"},
    {126, "ft lbf", "Foot pounds force|fr|Pieds-livres force|de|Fuß-Pfund-Kraft"},
    {128, "kWh", "Kilowatt hours|fr|Kilowattheures|de|Kilowattstunden"},
    {164, "MJ", "Megajoules|fr|Mégajoules|de|Megajoule"},
    {165, "Btu", "British thermal units|fr|Unités thermiques britanniques|de|British Thermal Units"},
    {162, "Mcal", "Megacalories (1 calorie = 4.184 joules)|fr|Mégacalories (1 calorie = 4,184 joules)|de|Megakalorien (1 Kalorie = 4,184 Joule)"},
    {127, "kW", "Kilowatts|fr|Kilowatts|de|Kilowatt"},
    {129, "hp", "Horsepower|fr|Chevaux-vapeur|de|Pferdestärken"},
    {140, "Mcal/h", "Megacalories per hour (1 calorie = 4.184 joules)|fr|Mégacalories par heure (1 calorie = 4,184 joules)|de|Megakalorien pro Stunde (1 Kalorie = 4,184 Joule)"},
    {141, "MJ/h", "Megajoules per hour|fr|Mégajoules par heure|de|Megajoule pro Stunde"},
    {142, "Btu/h", "British thermal units per hour|fr|Unités thermiques britanniques par heure|de|British Thermal Units pro Stunde"},
    {38, "Hz", "Hertz|fr|Hertz|de|Hertz"},
    {56, "uMho", "Microsiemens|fr|Microsiemens|de|Mikrosiemens"},
    {57, "%|kt|%", "Percent|fr|Pourcentage|de|Prozent"},
    {59, "pH", "pH|fr|pH|de|pH"},
    {66, "mS/cm|kt|.b.mS/cm.e.", "Millisiemens per centimeter|fr|Millisiemens par centimètre|de|Millisiemens pro Zentimeter"},
    {67, "uS/cm|kt|.b.uS/cm.e.", "Microsiemens per centimeter|fr|Microsiemens par centimètre|de|Mikrosiemens pro Zentimeter"},
    {101, "degBrix", "Degrees Brix|fr|Degrés Brix|de|Grad Brix"},
    {105, "% sol-wt", "Percent solids per weight|fr|Pourcentage de solides en poids|de|Prozent Feststoff nach Gewicht"},
    {106, "% sol-vol", "Percent solids per volume|fr|Pourcentage de solides en volume|de|Prozent Feststoff nach Volumen"},
    {107, "degBall", "Degrees Balling|fr|Degrés Balling|de|Grad Balling"},
    {108, "proof/vol", "Proof per volume|fr|Proof par volume|de|Proof pro Volumen"},
    {109, "proof/mass", "Proof per mass|fr|Proof par masse|de|Proof pro Masse"},
    {139, "ppm", "Parts per million|fr|Parties par million|de|Teile pro Million"},
    {150, "% Stm Qual", "Percent steam quality|fr|Pourcentage de titre de vapeur|de|Prozent Dampfgehalt"},
    {151, "ftin16"},
    {152, "Cuft/lb", "Cubic feet per pound|fr|Pieds cubes par livre|de|Kubikfuß pro Pfund"},
    {153, "pF", "Picofarads|fr|Picofarads|de|Picofarad"},
    {160, "% plato", "Percent Plato|fr|Pourcentage Plato|de|Prozent Plato"},
    {250, kNotUsed},
    {251, kNone},
    {252, kUnknown},
    {253, kSpecial},
};

// Transfer functions; the help is the name in words.
inline constexpr EnumEntry kTransferFunctionCodes[] = {
    {0, "Linear|fr|Linéaire|de|Linear", "Linear (y = mx + b)|fr|Linéaire (y = mx + b)|de|Linear (y = mx + b)"},
    {1, "Square Root|fr|Racine carrée|de|Radizierend",
     "Square root (y = sqrt(x))|fr|Racine carrée (y = sqrt(x))|de|Quadratwurzel (y = sqrt(x))"},
    {2, "Square Root Third Power|fr|Racine carrée puissance 3|de|Wurzel dritte Potenz",
     "Square root of the third power (y = sqrt(x^3))|fr|Racine carrée de la puissance trois (y = sqrt(x^3))|de|"
     "Quadratwurzel der dritten Potenz (y = sqrt(x^3))"},
    {3, "Square Root Fifth Power|fr|Racine carrée puissance 5|de|Wurzel fünfte Potenz",
     "Square root of the fifth power (y = sqrt(x^5))|fr|Racine carrée de la puissance cinq (y = sqrt(x^5))|de|"
     "Quadratwurzel der fünften Potenz (y = sqrt(x^5))"},
    Named(4, "Special Curve|fr|Courbe spéciale|de|Sonderkurve"),
    Named(231, "Square Root Plus Special Curve|fr|Racine carrée et courbe spéciale|de|Radizierend und Sonderkurve"),
    Named(232,
          "Square Root Third Power Plus Special Curve|fr|Racine carrée puissance 3 et courbe spéciale|de|"
          "Wurzel dritte Potenz und Sonderkurve"),
    Named(233,
          "Square Root Fifth Power Plus Special Curve|fr|Racine carrée puissance 5 et courbe spéciale|de|"
          "Wurzel fünfte Potenz und Sonderkurve"),
    {250, kNotUsed},
    {251, kNone},
    {252, kUnknown},
    {253, kSpecial},
};

// Wetted materials.
inline constexpr EnumEntry kMaterialCodes[] = {
    Named(0, "Carbon Steel|fr|Acier au carbone|de|Kohlenstoffstahl"),
    Named(1, "Stainless Steel 304|fr|Acier inoxydable 304|de|Edelstahl 304"),
    Named(2, "Stainless Steel 316|fr|Acier inoxydable 316|de|Edelstahl 316"),
    Named(3, "Hastelloy C|fr|Hastelloy C|de|Hastelloy C"),
    Named(4, "Monel|fr|Monel|de|Monel"),
    Named(5, "Tantalum|fr|Tantale|de|Tantal"),
    Named(6, "Titanium|fr|Titane|de|Titan"),
    Named(7, "Pt Ir|fr|Pt Ir|de|Pt Ir"),
    Named(8, "Alloy 20|fr|Alliage 20|de|Legierung 20"),
    Named(9, "Co Cr Ni|fr|Co Cr Ni|de|Co Cr Ni"),
    Named(10, "PTFE|fr|PTFE|de|PTFE"),
    Named(11, "Viton|fr|Viton|de|Viton"),
    Named(12, "Buna N|fr|Buna N|de|Buna N"),
    Named(13, "Ethyl Prop|fr|Éthylène-propylène|de|Ethylen-Propylen"),
    Named(14, "Urethane|fr|Uréthane|de|Urethan"),
    Named(15, "Gold Monel|fr|Monel doré|de|Monel vergoldet"),
    Named(16, "Tefzel|fr|Tefzel|de|Tefzel"),
    Named(17, "Ryton|fr|Ryton|de|Ryton"),
    Named(18, "Ceramic|fr|Céramique|de|Keramik"),
    Named(19, "Stainless Steel 316L|fr|Acier inoxydable 316L|de|Edelstahl 316L"),
    Named(20, "PVC|fr|PVC|de|PVC"),
    Named(21, "Nitrile Rubber|fr|Caoutchouc nitrile|de|Nitrilkautschuk"),
    Named(22, "Kalrez|fr|Kalrez|de|Kalrez"),
    Named(23, "Inconel|fr|Inconel|de|Inconel"),
    Named(24, "Kynar|fr|Kynar|de|Kynar"),
    Named(25, "Aluminium|fr|Aluminium|de|Aluminium"),
    Named(26, "Nickel|fr|Nickel|de|Nickel"),
    Named(27, "FEP|fr|FEP|de|FEP"),
    Named(28, "Stainless Steel 316 Ti|fr|Acier inoxydable 316 Ti|de|Edelstahl 316 Ti"),
    Named(30, "Hastelloy C276|fr|Hastelloy C276|de|Hastelloy C276"),
    Named(31, "Klinger C4401|fr|Klinger C4401|de|Klinger C4401"),
    Named(32, "Thermotork|fr|Thermotork|de|Thermotork"),
    Named(33, "Grafoil|fr|Grafoil|de|Grafoil"),
    Named(34, "PTFE Coated 316l Sst|fr|Inox 316l revêtu PTFE|de|Edelstahl 316l PTFE-beschichtet"),
    Named(35, "Gold Plated Hastelloy C276|fr|Hastelloy C276 plaqué or|de|Hastelloy C276 vergoldet"),
    Named(36, "PTFE Glass|fr|PTFE verre|de|PTFE Glas"),
    Named(37, "PTFE Graphite|fr|PTFE graphite|de|PTFE Graphit"),
    Named(239, "Monel 400|fr|Monel 400|de|Monel 400"),
    {250, kNotUsed},
    {251, kNone},
    {252, kUnknown},
    {253, kSpecial},
};

// Zero is a real choice here: it means High, not that no selection was made, for which the table
// has 251 (None) and 250 (Not used). A variable that merely starts at zero would thus read as
// High. Code 239 is valid only in the sense of this table; the same number is Monel 400 in
// kMaterialCodes and mm4H2O in kUnitsCodes. The first three entries go through Named and so repeat
// their name as help, while the four closing entries are given without a help text. Codes from 2
// to 238 and from 240 to 249 have no entry.
inline constexpr EnumEntry kAlarmSelectionCodes[] = {
    Named(0, "High|fr|Haut|de|Hoch"),
    Named(1, "Low|fr|Bas|de|Tief"),
    Named(239, "Hold Last Output Value|fr|Maintien dernière valeur|de|Letzten Ausgangswert halten"),
    {250, kNotUsed},
    {251, kNone},
    {252, kUnknown},
    {253, kSpecial},
};

// The value cannot be used as a plain true or false. Only 1 says that the device is protected and
// only 0 says that it is not; 250 to 253 are not zero either, yet they do not mean Yes. A test for
// nonzero would count 252 (Unknown) as protected, so compare with the exact code. The first two
// entries are written out in place of using Named because their help says more than the short Yes
// or No. kWriteProtectEntries in universal_entries.h names the same six codes one by one, so a
// code added or removed here has to be matched there.
inline constexpr EnumEntry kWriteProtectCodes[] = {
    {0, "No|fr|Non|de|Nein", "Not write protected|fr|Pas de protection en écriture|de|Nicht schreibgeschützt"},
    {1, "Yes|fr|Oui|de|Ja", "Write protected|fr|Protégé en écriture|de|Schreibgeschützt"},
    {250, kNotUsed},
    {251, kNone},
    {252, kUnknown},
    {253, kSpecial},
};

// Manufacturers as the table prints them (some companies stand twice).
inline constexpr EnumEntry kCompanyIdentificationCodes[] = {
    {1, "Acromag"},
    {2, "Allen Bradley"},
    {3, "Ametek"},
    {4, "Analog Devices"},
    {5, "Elsag Bailey"},
    {6, "Beckman"},
    {7, "Bell Microsensor"},
    {8, "Bourns"},
    {9, "Bristol Babcock"},
    {10, "Brooks Instrument"},
    {11, "Chessell"},
    {12, "Combustion Engineering"},
    {13, "Daniel Industries"},
    {14, "Delta"},
    {15, "Dieterich Standard"},
    {16, "Dohrmann"},
    {17, "Endress & Hauser"},
    {18, "Elsag Bailey"},
    {19, "Fisher Controls"},
    {20, "Foxboro"},
    {21, "Fuji"},
    {22, "ABB Automation"},
    {23, "Honeywell"},
    {24, "ITT Barton"},
    {25, "Kay Ray/Sensall"},
    {26, "ABB Automation"},
    {27, "Leeds & Northrup"},
    {28, "Leslie"},
    {29, "M-System Co."},
    {30, "Measurex"},
    {31, "Micro Motion"},
    {32, "Moore Industries"},
    {33, "Moore Products"},
    {34, "Ohkura Electric"},
    {35, "Paine"},
    {36, "Rochester Instrument Systems"},
    {37, "Ronan"},
    {38, "Rosemount"},
    {39, "Peek Measurement"},
    {40, "Schlumberger"},
    {41, "Sensall"},
    {42, "Siemens"},
    {43, "Weed"},
    {44, "Toshiba"},
    {45, "Transmation"},
    {46, "Rosemount Analytic"},
    {47, "Metso Automation"},
    {48, "Flowserve"},
    {49, "Varec"},
    {50, "Viatran"},
    {51, "Delta/Weed"},
    {52, "Westinghouse"},
    {53, "Xomox"},
    {54, "Yamatake"},
    {55, "Yokogawa"},
    {56, "Nuovo Pignone"},
    {57, "Promac"},
    {58, "Exac Corporation"},
    {59, "Meggitt Mobrey"},
    {60, "Arcom Control System"},
    {61, "Princo"},
    {62, "Smar"},
    {63, "Foxboro Eckardt"},
    {64, "Measurement Technology"},
    {65, "Applied System Technologies"},
    {66, "Samson"},
    {67, "Sparling Instruments"},
    {68, "Fireye"},
    {69, "Krohne"},
    {70, "Betz"},
    {71, "Druck"},
    {72, "SOR"},
    {73, "Elcon Instruments"},
    {74, "EMCO"},
    {75, "Termiflex Corporation"},
    {76, "VAF Instruments"},
    {77, "Westlock Controls"},
    {78, "Drexelbrook"},
    {80, "K-TEK"},
    {81, "Flowdata"},
    {82, "Draeger"},
    {83, "Raytek"},
    {84, "Siemens Milltronics PI"},
    {85, "BTG"},
    {86, "Magnetrol"},
    {87, "Metso Automation"},
    {88, "Milltronics"},
    {89, "HELIOS"},
    {100, "Oval"},
    {250, kNotUsed},
    {251, kNone},
    {252, kUnknown},
    {253, kSpecial},
};

// This is the full list for the burst mode, with the four closing codes after the two states.
// kBurstModeSelections in universal_entries.h offers just the two states, so a value such as 252
// has a text here but is no choice there. As with write protection, a nonzero value does not prove
// that the mode is on: only 1 does. Both states take their texts from kOff and kOn, which keeps
// the wording the same in the two lists.
inline constexpr EnumEntry kBurstModeControlCodes[] = {
    {0, kOff}, {1, kOn}, {250, kNotUsed}, {251, kNone}, {252, kUnknown}, {253, kSpecial},
};

// Entry 4 carries the text of entry 0, as the device's description has it.
inline constexpr std::string_view kBell202Current =
    "Bell 202 current|fr|Courant Bell 202|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu";
// Two codes share one text, so the way back from text to code is not unique: Bell 202 current fits
// both 0 and 4. Store and compare the code, never the text. Sharing the constant keeps the two
// texts equal when one is edited. Code 3 has no entry, so index 3 holds code 4 and the position
// matches the code only from 0 to 2. The four closing entries are absent, and
// kPhysicalSignalingCodeEntries in universal_entries.h takes over 0, 1 and 2 but not 4.
inline constexpr EnumEntry kPhysicalSignalingCodes[] = {
    {0, kBell202Current},
    {1, "Bell 202 voltage|fr|Tension Bell 202|de|Bell 202 Spannung"},
    {2, "RS-485"},
    {4, kBell202Current},
};

// The values are single bits, not running numbers, so several can hold at once in one byte. A byte
// of 5 is 4 + 1 and means both Protocol Bridge Device and Multi-Sensor Field Device; looking up 5
// itself finds nothing, so each bit has to be tested on its own. A further flag would need an
// unused power of two such as 8, because 3 would read as the first two together. kDeviceFlagBits
// in universal_entries.h refers to these three values for its texts, so a change of the values
// must be made in both places.
inline constexpr EnumEntry kFlagAssignments[] = {
    Named(1, "Multi-Sensor Field Device|fr|Instrument multicapteur|de|Multisensor-Feldgerät"),
    {2, "EEPROM Control|fr|Contrôle EEPROM|de|EEPROM-Steuerung"},
    {4, "Protocol Bridge Device|fr|Passerelle de protocole|de|Protokoll-Brückengerät"},
};

// Normal is the only actual mode listed, and its code is zero, so a zero value is a valid state
// and not a missing one. Codes 1 to 249 have no entry, and a device value in that range finds no
// text here. The step from index 0 to index 1 goes from code 0 to code 250, so the index cannot
// stand in for the code. The entry is written without Named and therefore gives no help text,
// unlike the modes of kAlarmSelectionCodes.
inline constexpr EnumEntry kOperatingModeCodes[] = {
    {0, "Normal|fr|Normal|de|Normal"}, {250, kNotUsed}, {251, kNone}, {252, kUnknown}, {253, kSpecial},
};

// Numbering starts at 1 while the array starts at 0, so output 1 is at index 0 and output 4 at
// index 3. Using the number as an index would give the next output's name, and for 4 it would read
// past the end. Zero has no entry, and neither do the codes 250 to 253, so this table has no text
// for an unused or unknown output. The digit also stands inside each text and in each language, so
// a new entry needs it changed in four places: the value and the three texts.
inline constexpr EnumEntry kAnalogOutputNumbers[] = {
    Named(1, "Analog Output 1|fr|Sortie analogique 1|de|Analogausgang 1"),
    Named(2, "Analog Output 2|fr|Sortie analogique 2|de|Analogausgang 2"),
    Named(3, "Analog Output 3|fr|Sortie analogique 3|de|Analogausgang 3"),
    Named(4, "Analog Output 4|fr|Sortie analogique 4|de|Analogausgang 4"),
};

}  // namespace zorqlt
