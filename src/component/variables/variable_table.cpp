// The 121 variables in declaration order. A row lists only what the variable
// sets; FLOAT is the type where none is given, and a variable without a
// handling keeps the host's.
#include "variables/variable_table.h"

#include "variables/device_entries.h"
#include "variables/hart_common_tables.h"
#include "variables/universal_entries.h"
#include "variables/variable_rules.h"

namespace zorqlt {

namespace {

// A HART common table: an unlabelled enumeration the host holds for itself.
constexpr VariableRow CodeTable(std::string_view name, std::span<const EnumEntry> entries) {
    // With no handling given, the row keeps the host's flags: SetHandling returns before it clears
    // write and read, so neither is touched. No label, help or unit is given either, so SetTexts
    // makes no call for such a row. The size must be stated because SetType passes it on for each
    // type but FLOAT. After the 13 class flags are cleared, kLocal is the one set again. The name
    // is more than a caption: an entry whose copied_from holds it gets its description by looking
    // this variable up in the host under that name, so a renamed table must be renamed there too.
    return {.name = name, .type = VariableType::Enumerated, .size = 1, .entries = entries, .classes = {kLocal}};
}

// A fixed unit shown with another variable: unlabelled, held by the host, read only.
constexpr VariableRow FixedUnit(std::string_view name, std::span<const EnumEntry> entries) {
    // The explicit Handling::Read is what separates this row from a CodeTable row: SetHandling
    // clears write and read and then sets read alone, so the unit ends up not writable whatever
    // the host had before. There is no parameter for a validity rule, so a unit that applies only
    // under a condition needs a full row of its own, as v_temp_offset_unit has with
    // ValidUnlessCompensationOff. A unit that may be written, such as v_pv_unit_mS_cm, is likewise
    // spelled out.
    return {.name = name,
            .type = VariableType::Enumerated,
            .size = 1,
            .entries = entries,
            .classes = {kLocal},
            .handling = Handling::Read};
}

// Designated initializers must follow the member order of VariableRow, so a new field goes in its
// place, not at the end. An omitted field differs from a zero or empty one: min = 0 still sets a
// minimum, and the empty label of variable_array_index still calls SetLabel. Formats and limits
// take effect only for FLOAT and UNSIGNED_INTEGER, and a size given to a FLOAT is ignored. Limits
// pass through Literal: 10 goes out as a whole number, 99.99 as a double, and 16777215, the
// largest 3-byte value, as a 32-bit integer. Names in max_from and indexed_array are looked up in
// the host when the row is emitted.
constexpr VariableRow kVariables[] = {
    // ---- The HART common tables, held by the host only.
    CodeTable("unique_device_type_code", kUniqueDeviceTypeCodes),
    CodeTable("rosemount_model_code", kRosemountModelCodes),
    CodeTable("rosemount_analytical_model_code", kRosemountAnalyticalModelCodes),
    CodeTable("kayray_model_code", kKayRayModelCodes),
    CodeTable("micro_motion_model_code", kMicroMotionModelCodes),
    CodeTable("units_code", kUnitsCodes),
    CodeTable("transfer_function_code", kTransferFunctionCodes),
    CodeTable("material_code", kMaterialCodes),
    CodeTable("alarm_selection_code", kAlarmSelectionCodes),
    CodeTable("write_protect_code", kWriteProtectCodes),
    CodeTable("company_identification_code", kCompanyIdentificationCodes),
    CodeTable("burst_mode_control_code", kBurstModeControlCodes),
    CodeTable("physical_signaling_codes", kPhysicalSignalingCodes),
    CodeTable("flag_assignment", kFlagAssignments),
    CodeTable("operating_mode_code", kOperatingModeCodes),
    CodeTable("analog_output_numbers_code", kAnalogOutputNumbers),
    // ---- Response and status bytes, identity, user texts, preambles and burst settings.
    {.name = "response_code",
     .help = "Command Specific Response Code- Data that is returned in the Field Device response, that indicates "
             "the relative success of the Command sent in the Host request. This information may relate to the "
             "Data of the Host request or to the command itself.|fr|Code de réponse spécifique à la commande- "
             "Donnée renvoyée dans la réponse de l'instrument, qui indique le succès relatif de la commande "
             "envoyée dans la requête de l'hôte. Cette information peut concerner les données de la requête de "
             "l'hôte ou la commande elle-même.|de|Kommandospezifischer Antwortcode- Daten in der Antwort des "
             "Feldgerätes, die den Erfolg des in der Anfrage des Hosts gesendeten Kommandos anzeigen. Diese "
             "Information kann sich auf die Daten der Anfrage des Hosts oder auf das Kommando selbst beziehen.",
     .type = VariableType::Enumerated,
     .size = 1,
     .entries = kResponseCodes,
     .classes = {kDiagnostic, kLocal}},
    {.name = "comm_status",
     .help = "Communications Error Summary- The Field Device has detected the following error condition while "
             "attempting to receive the Host request. Therefore the Command was not accepted, and the Host "
             "request caused no change to occur in the Field Device.|fr|Résumé des erreurs de communication- "
             "L'instrument a détecté l'erreur suivante en recevant la requête de l'hôte. La commande n'a donc pas "
             "été acceptée, et la requête de l'hôte n'a provoqué aucun changement dans "
             "l'instrument.|de|Zusammenfassung der Kommunikationsfehler- Das Feldgerät hat beim Empfang der "
             "Anfrage des Hosts folgenden Fehler erkannt. Das Kommando wurde deshalb nicht angenommen, und die "
             "Anfrage des Hosts hat im Feldgerät keine Änderung bewirkt.",
     .type = VariableType::BitEnumerated,
     .size = 1,
     .bits = kCommStatusBits,
     .classes = {kHart, kDynamic, kDiagnostic}},
    {.name = "device_status",
     .label = "Device status|de|Gerätestatus",
     .help = "Field Device Status- Data indicating that the Field Device has detected condition(s) in the Field "
             "Device relating to: its hardware / the validity of a variable / its operating status / an internal "
             "process.|fr|État de l'instrument- Données indiquant que l'instrument a détecté une ou plusieurs "
             "conditions concernant : son matériel / la validité d'une variable / son état de fonctionnement / un "
             "processus interne.|de|Feldgerätestatus- Daten, die anzeigen, dass das Feldgerät Zustände erkannt "
             "hat, die folgendes betreffen: seine Hardware / die Gültigkeit einer Variablen / seinen "
             "Betriebszustand / einen internen Vorgang.",
     .type = VariableType::BitEnumerated,
     .size = 1,
     .bits = kDeviceStatusBits,
     .classes = {kHart, kDynamic, kDiagnostic},
     .handling = Handling::Read},
    {.name = "manufacturer_id",
     .label = "Manufacturer|fr|Fabricant|de|Hersteller|kt|me-ka-",
     .help = "Manufacturer Identification Code- References a specific manufacturer, which is usually a company "
             "name, that is responsible for the manufacture of this Field Device.|fr|Code d'identification du "
             "fabricant- Désigne un fabricant précis, en général le nom d'une société, responsable de la "
             "fabrication de cet instrument.|de|Herstellerkennung- Bezeichnet einen bestimmten Hersteller, meist "
             "einen Firmennamen, der für die Herstellung dieses Feldgerätes verantwortlich ist.",
     .type = VariableType::Enumerated,
     .size = 1,
     .entries = kManufacturerIds,
     .classes = {kHart},
     .handling = Handling::Read},
    {.name = "device_type",
     .label = "Model|fr|Type d'instrument|de|Gerätetyp|kt|moderu",
     .help = "Model- References the type of Field Device, usually an advertised model number, that is unique to a "
             "single manufacturer.|fr|Modèle- Désigne le type d'instrument, en général une référence commerciale, "
             "propre à un seul fabricant.|de|Modell- Bezeichnet den Typ des Feldgerätes, meist eine "
             "veröffentlichte Modellnummer, die nur bei einem Hersteller vorkommt.",
     .type = VariableType::Enumerated,
     .size = 1,
     .entries = kDeviceTypes,
     .classes = {kHart},
     .handling = Handling::Read},
    {.name = "request_preambles",
     .label = "Num req preams|fr|Nbr préamb requis|de|Anz.ben.Einleit.|kt|puriannburusuu",
     .help = "Number of Request Preambles- Number of Preambles required from the Host request by the Field "
             "Device.|fr|Nombre de préambules de requête- Nombre de préambules que l'instrument exige dans la "
             "requête de l'hôte.|de|Anzahl der Anfrage-Einleitungszeichen- Anzahl der Einleitungszeichen, die das "
             "Feldgerät in der Anfrage des Hosts benötigt.",
     .type = VariableType::UnsignedInteger,
     .size = 1,
     .min = 2, .max = 20,
     .classes = {kHart},
     .handling = Handling::Read},
    {.name = "universal_revision",
     .label = "Universal rev|fr|Indice universel|de|Universal Rev.|kt|yuniba-saru rebizyonn",
     .help = "Universal Revision- Revision of the Universal Device Description, that the Field Device conforms "
             "to.|fr|Indice universel- Indice de la description universelle d'instrument à laquelle l'instrument "
             "est conforme.|de|Universal-Revision- Revision der universellen Gerätebeschreibung, der das "
             "Feldgerät entspricht.",
     .type = VariableType::UnsignedInteger,
     .size = 1,
     .max = 253,
     .classes = {kHart},
     .handling = Handling::Read},
    {.name = "transmitter_revision",
     .label = "Fld dev rev|fr|Indice instrument|de|Feldgeräte Rev.|kt|fwi-rudodebaisu rebizyonn",
     .help = "Field Device Revision- Revision of the Field Device Specific Device Description, that the Field "
             "Device conforms to.|fr|Indice de l'instrument- Indice de la description spécifique à l'instrument à "
             "laquelle l'instrument est conforme.|de|Feldgeräte-Revision- Revision der gerätespezifischen "
             "Gerätebeschreibung, der das Feldgerät entspricht.",
     .type = VariableType::UnsignedInteger,
     .size = 1,
     .max = 253,
     .classes = {kHart},
     .handling = Handling::Read},
    {.name = "software_revision",
     .label = "Software rev|fr|Indice logiciel|de|Software Rev.|kt|sohutowhea rebizyonn",
     .help = "Field Device Software Revision- This revision corresponds to the software or firmware, that is "
             "embedded in the Field Device.|fr|Indice logiciel de l'instrument- Cet indice correspond au logiciel "
             "ou micrologiciel intégré dans l'instrument.|de|Software-Revision des Feldgerätes- Diese Revision "
             "entspricht der im Feldgerät eingebetteten Software oder Firmware.",
     .type = VariableType::UnsignedInteger,
     .size = 1,
     .max = 253,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "hardware_revision",
     .label = "Hardware rev|fr|Indice matériel|de|Hardware Rev.|kt|ha-dowhea rebizyonn",
     .help = "Hardware Revision- Revision that corresponds to the electronics hardware of the Field "
             "Device.|fr|Indice matériel- Indice correspondant au matériel électronique de "
             "l'instrument.|de|Hardware-Revision- Revision, die der Elektronik-Hardware des Feldgerätes "
             "entspricht.",
     .type = VariableType::UnsignedInteger,
     .size = 1,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "physical_signaling_code",
     .label = "Physicl signl code|fr|Code signal phys|de|Code phys.Sign.|kt|fwizikaru sigunaru ko-do",
     .help = "Physical Signaling Code- The Physical Signaling Code describes the type of Physical Layer that has "
             "been implemented in the hardware that is responsible for the HART Communication port.|fr|Code de "
             "signal physique- Le code de signal physique décrit le type de couche physique mis en œuvre dans le "
             "matériel responsable du port de communication HART.|de|Code der physikalischen Signalisierung- Der "
             "Code beschreibt die Art der physikalischen Schicht, die in der für die "
             "HART-Kommunikationsschnittstelle zuständigen Hardware ausgeführt ist.",
     .type = VariableType::Enumerated,
     .size = 1,
     .entries = kPhysicalSignalingCodeEntries,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "device_flags",
     .label = "Dev flags|fr|Fanions instrument|de|Gerätekennzeichen|kt|debaisu sirusi",
     .help = "Field Device Flags- Describes special features of the Field Device that affect the Data Link "
             "Layer.|fr|Fanions d'instrument- Décrivent des particularités de l'instrument touchant à la couche "
             "liaison de données.|de|Gerätekennzeichen- beschreibt spezielle Bauart des Feldgerätes, die die "
             "Datenübertrag.schicht betrifft.",
     .type = VariableType::BitEnumerated,
     .size = 1,
     .bits = kDeviceFlagBits,
     .classes = {kHart},
     .handling = Handling::Read},
    {.name = "device_id",
     .label = "Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e.",
     .help = "Field Device Identification- Uniquely identifies the Field Device when combined with the "
             "Manufacturer Identification and Device Type. Therefore, this variable cannot be modified by the "
             "Host user.|fr|Identification de l'instrument- Identifie l'instrument de manière unique, combinée "
             "avec l'identification du fabricant et le type d'instrument. Cette variable ne peut donc pas être "
             "modifiée par l'utilisateur de l'hôte.|de|Feldgerätekennung- Kennzeichnet das Feldgerät zusammen mit "
             "der Herstellerkennung und dem Gerätetyp eindeutig. Diese Variable kann daher vom Benutzer des Hosts "
             "nicht geändert werden.",
     .type = VariableType::UnsignedInteger,
     .size = 3,
     .classes = {kHart},
     .handling = Handling::Read},
    {.name = "polling_address",
     .label = "Poll addr|fr|Adresse|de|Aufrufadresse|kt|po-ru adoresu",
     .help = "Polling Address- Address used by the Host to identify a Field Device, and changeable by the User to "
             "control: the Multidrop Mode for Analog Output 1), and the Analog Output Fixed Mode of Analog Output "
             "1).|fr|Adresse d'interrogation- Adresse utilisée par l'hôte pour identifier un instrument, "
             "modifiable par l'utilisateur pour commander : le mode multipoint de la sortie analogique 1) et le "
             "mode fixe de la sortie analogique 1).|de|Aufrufadresse- Adresse, mit der der Host ein Feldgerät "
             "erkennt; vom Benutzer änderbar, um zu steuern: den Multidrop-Betrieb des Analogausgangs 1) und den "
             "Festwertbetrieb des Analogausgangs 1).",
     .type = VariableType::UnsignedInteger,
     .size = 1,
     .max = 15,
     .classes = {kHart},
     .handling = Handling::Write},
    {.name = "tag",
     .label = "Set tag number|de|Messtelle",
     .help = "Tag- Text that is associated with the Field Device installation. This text can be used by the user "
             "in any way. A recommended use is as a unique label to a plant that correlates to a Field Device "
             "label: a plant drawing, or on a Control System. This variable is also used as a type of data link "
             "layer address handle.|fr|Repère- Texte associé à l'installation de l'instrument. L'utilisateur peut "
             "s'en servir à sa guise. Il est recommandé de l'utiliser comme repère unique de l'instrument, "
             "correspondant à son étiquette sur un plan d'usine ou dans un système de conduite. Cette variable "
             "sert aussi d'adresse de la couche liaison de données.|de|Messstelle- Text, der der Installation des "
             "Feldgerätes zugeordnet ist. Der Benutzer kann ihn beliebig verwenden. Empfohlen wird eine "
             "eindeutige Bezeichnung, die der Kennzeichnung des Feldgerätes in einem Anlagenplan oder in einem "
             "Leitsystem entspricht. Diese Variable dient auch als Adresse der Datenübertragungsschicht.",
     .type = VariableType::PackedAscii,
     .size = 8,
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "message",
     .label = "Message|fr|Message|de|Nachricht|kt|meltuse-zi",
     .help = "Message- Text that is associated with the Field Device. This text can be used by the user in any "
             "way. There is no recommended use.|fr|Message- Texte associé à l'instrument. L'utilisateur peut s'en "
             "servir à sa guise. Aucun usage n'est recommandé.|de|Nachricht- Text, der dem Feldgerät zugeordnet "
             "ist. Der Benutzer kann ihn beliebig verwenden. Es gibt keine empfohlene Verwendung.",
     .type = VariableType::PackedAscii,
     .size = 32,
     .classes = {kDevice}},
    {.name = "descriptor",
     .label = "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu",
     .help = "Descriptor- Text that is associated with the Field Device. This text can be used by the user in any "
             "way. There is no specific recommended use.|fr|Descripteur- Texte associé à l'instrument. "
             "L'utilisateur peut s'en servir à sa guise. Aucun usage particulier n'est "
             "recommandé.|de|Beschreibung- Text, der dem Feldgerät zugeordnet ist. Der Benutzer kann ihn beliebig "
             "verwenden. Es gibt keine besondere empfohlene Verwendung.",
     .type = VariableType::PackedAscii,
     .size = 16,
     .classes = {kDevice}},
    {.name = "date",
     .label = "Date|fr|Date|de|Datum|kt|hiduke",
     .help = "Date- Gregorian calendar date that is stored in the Field Device. This date can be used by the user "
             "in any way. There is no specific recommended use.|fr|Date- Date du calendrier grégorien enregistrée "
             "dans l'instrument. L'utilisateur peut s'en servir à sa guise. Aucun usage particulier n'est "
             "recommandé.|de|Datum- Im Feldgerät gespeichertes Datum des gregorianischen Kalenders. Der Benutzer "
             "kann es beliebig verwenden. Es gibt keine besondere empfohlene Verwendung.",
     .type = VariableType::Date,
     .size = 3,
     .classes = {kDevice}},
    {.name = "write_protect",
     .label = "Write protect|fr|Protect en écrit|de|Schreibgeschützt|kt|kakikomikinnsi",
     .help = "Write Protect Mode- Indicates whether variables can be written to the Field Device, or whether "
             "commands that cause actions, to be performed in the Field Device, can or cannot occur. Depending on "
             "the Field Device, this is a mode that is controllable by the user, either via the Field Device "
             "hardware or the HART Protocol.|fr|Mode de protection en écriture- Indique si des variables peuvent "
             "être écrites dans l'instrument, et si des commandes provoquant des actions dans l'instrument "
             "peuvent ou non être exécutées. Selon l'instrument, ce mode est commandé par l'utilisateur soit par "
             "le matériel de l'instrument, soit par le protocole HART.|de|Schreibschutz- Zeigt an, ob Variablen "
             "in das Feldgerät geschrieben werden können und ob Kommandos, die im Feldgerät Aktionen auslösen, "
             "ausgeführt werden können oder nicht. Je nach Feldgerät kann der Benutzer diesen Modus entweder über "
             "die Hardware des Feldgerätes oder über das HART-Protokoll steuern.",
     .type = VariableType::Enumerated,
     .size = 1,
     .entries = kWriteProtectEntries,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "private_label_distributor",
     .label = "Distributor|fr|Distributeur|de|Vertreiber|kt|dhisutoribyu-ta-",
     .help = "Private Label Distributor- References the company that is responsible for the distribution of this "
             "Field Device to customers.|fr|Distributeur- Désigne la société responsable de la distribution de "
             "cet instrument aux clients.|de|Vertreiber- Bezeichnet die Firma, die für den Vertrieb dieses "
             "Feldgerätes an die Kunden verantwortlich ist.",
     .type = VariableType::Enumerated,
     .size = 1,
     .entries = kPrivateLabelDistributors,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "final_assembly_number",
     .label = "Final asmbly num|fr|Numéro ens final|de|Werknummer|kt|seizoubanngou",
     .help = "Final Assembly Number- Number that is used for identification purposes, and is associated with the "
             "overall Field Device.|fr|Numéro d'ensemble final- Numéro servant à l'identification, associé à "
             "l'instrument dans son ensemble.|de|Werknummer- Nummer zur Identifikation, die dem Feldgerät als "
             "Ganzem zugeordnet ist.",
     .type = VariableType::UnsignedInteger,
     .size = 3,
     .edit_format = "8u", .max = 16777215,
     .classes = {kDevice}},
    {.name = "xmtr_specific_status_0",
     .label = "Status group 1|fr|Groupe états 1|de|Zustandsgruppe 1|kt|sute-tasu guru-pu1",
     .help = "Field Device Specific Status Byte 1- Data that has Field Device status information relating to: "
             "failures / warnings / status of process's.|fr|Octet d'état spécifique de l'instrument 1- Données "
             "d'état de l'instrument concernant : les défaillances / les avertissements / l'état du "
             "procédé.|de|Gerätespezifisches Statusbyte 1- Statusinformationen des Feldgerätes zu: Ausfällen / "
             "Warnungen / Prozesszustand.",
     .type = VariableType::BitEnumerated,
     .size = 1,
     .bits = kXmtrStatus0Bits,
     .classes = {kDevice, kDynamic, kDiagnostic},
     .handling = Handling::Read},
    {.name = "xmtr_specific_status_1",
     .label = "Status group 2|fr|Groupe états 2|de|Zustandsgruppe 2|kt|sute-tasu guru-pu2",
     .help = "Field Device Specific Status Byte 2- Data that has Field Device status information relating to: "
             "failures / warnings / status of process's.|fr|Octet d'état spécifique de l'instrument 2- Données "
             "d'état de l'instrument concernant : les défaillances / les avertissements / l'état du "
             "procédé.|de|Gerätespezifisches Statusbyte 2- Statusinformationen des Feldgerätes zu: Ausfällen / "
             "Warnungen / Prozesszustand.",
     .type = VariableType::BitEnumerated,
     .size = 1,
     .bits = kXmtrStatus1Bits,
     .classes = {kDevice, kDynamic, kDiagnostic},
     .handling = Handling::Read},
    {.name = "xmtr_specific_status_2",
     .label = "Status group 3|fr|Groupe états 3|de|Zustandsgruppe 3|kt|sute-tasu guru-pu3",
     .help = "Field Device Specific Status Byte 3- Data that has Field Device status information relating to: "
             "failures / warnings / status of process's.|fr|Octet d'état spécifique de l'instrument 3- Données "
             "d'état de l'instrument concernant : les défaillances / les avertissements / l'état du "
             "procédé.|de|Gerätespezifisches Statusbyte 3- Statusinformationen des Feldgerätes zu: Ausfällen / "
             "Warnungen / Prozesszustand.",
     .type = VariableType::BitEnumerated,
     .size = 1,
     .bits = kXmtrStatus2Bits,
     .classes = {kDevice, kDynamic, kDiagnostic},
     .handling = Handling::Read},
    {.name = "xmtr_specific_status_3",
     .label = "Status group 4|fr|Groupe états 4|de|Zustandsgruppe 4|kt|sute-tasu guru-pu4",
     .help = "Field Device Specific Status Byte 4- Data that has Field Device status information relating to: "
             "failures / warnings / status of process's.|fr|Octet d'état spécifique de l'instrument 4- Données "
             "d'état de l'instrument concernant : les défaillances / les avertissements / l'état du "
             "procédé.|de|Gerätespezifisches Statusbyte 4- Statusinformationen des Feldgerätes zu: Ausfällen / "
             "Warnungen / Prozesszustand.",
     .type = VariableType::BitEnumerated,
     .size = 1,
     .bits = kXmtrStatus3Bits,
     .classes = {kDevice, kDynamic, kDiagnostic},
     .handling = Handling::Read},
    {.name = "response_preambles",
     .label = "Num resp preams|fr|Nbre préamb req|de|Anz.Antw.Einl.|kt|puriannburusuu",
     .help = "Number of Response Preambles- Number of Preambles to be sent in the response message from the Field "
             "Device to the Host.|fr|Nombre de préambules de réponse- Nombre de préambules à envoyer dans le "
             "message de réponse de l'instrument à l'hôte.|de|Anzahl der Antwort-Einleitungszeichen- Anzahl der "
             "Einleitungszeichen, die das Feldgerät in seiner Antwort an den Host sendet.",
     .type = VariableType::UnsignedInteger,
     .size = 1,
     .classes = {kHart},
     .handling = Handling::Write},
    {.name = "burst_command_number",
     .label = "Burst option|fr|Option rafale|de|Burst-Option|kt|ba-suto opusyonn",
     .help = "Burst Option- Selects the variable(s) that will be Bursted if Burst Mode is enabled.|fr|Option "
             "rafale- Choisit la ou les variables émises en rafale lorsque le mode rafale est "
             "activé.|de|Burst-Option- Wählt die Variable(n), die gesendet werden, wenn der Burst-Betrieb "
             "eingeschaltet ist.",
     .type = VariableType::Enumerated,
     .size = 1,
     .entries = kBurstCommandNumbers,
     .classes = {kHart},
     .handling = Handling::Write},
    {.name = "burst_mode_select",
     .label = "Burst mode|fr|Mode rafale|de|Burst-Betriebsart|kt|ba-sutomo-do",
     .help = "Burst Mode Select- Selects the mode for the Burst Mode functionality. If Burst is enabled the Field "
             "Device will generate HART messages on the Link without individual requests from the "
             "Host.|fr|Sélection du mode rafale- Choisit le mode de la fonction rafale. Si la rafale est activée, "
             "l'instrument émet des messages HART sur la liaison sans requête individuelle de "
             "l'hôte.|de|Burst-Betriebsart- Wählt die Betriebsart der Burst-Funktion. Ist Burst eingeschaltet, "
             "sendet das Feldgerät HART-Nachrichten auf der Leitung ohne einzelne Anfragen des Hosts.",
     .type = VariableType::Enumerated,
     .size = 1,
     .entries = kBurstModeSelections,
     .classes = {kHart},
     .handling = Handling::Write},
    // ---- Measurement, range, compensation and calibration.
    FixedUnit("v_no_unit", kNoUnit),
    FixedUnit("v_perc_per_kelvin_unit", kPercentPerKelvin),
    FixedUnit("v_temperature_unit", kDegreesCelsius),
    {.name = "v_output_current",
     .label = "AO|de|AO",
     .help = "AO|fr|AO|de|Analogausgang|kt|.b.AO.e.",
     .unit = "mA|kt|.b.mA.e.",
     .display_format = "5.2f",
     .classes = {kDynamic},
     .handling = Handling::Read},
    {.name = "v_percent_range",
     .label = "% rnge|fr|% étendue|de|% Meßspanne|kt|% rennzi",
     .unit = "Percent|fr|Pourcentage|de|Prozent|kt|pa-sennto",
     .display_format = "6.1f",
     .classes = {kDynamic},
     .handling = Handling::Read},
    {.name = "v_sensor_unit",
     .label = "Snsr unit|fr|Unité capt|de|Sensoreinheit|kt|sennsa-rimiltuto",
     .type = VariableType::Enumerated, .size = 1, .entries = kNotUsedUnit,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_sensor_upper_limit",
     .label = "USL|fr|MaxG|de|Ob.Meßb.grenze|kt|.b.USL.e.",
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_sensor_lower_limit",
     .label = "LSL|fr|MinG|de|Unt.Meßb.grenze|kt|.b.LSL.e.",
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_sensor_minimum_span",
     .label = "Min span|fr|EMR mini|de|Min.Meßspanne|kt|saisyou supann",
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_sensor_serial_number",
     .label = "Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e.",
     .type = VariableType::UnsignedInteger, .size = 3,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_pv_damping",
     .label = "Damp|fr|Amort|de|Dämpfung|kt|dannpinngu",
     .unit = "s|kt|.b.s.e.",
     .classes = {kInput},
     .handling = Handling::ReadWrite},
    {.name = "v_dummy",
     .label = "dummy variable",
     .display_format = "8.3f",
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_measured_parameter",
     .label = "Measured value|de|Messwert",
     .format_rule = MeasuredValueDisplayFormat,
     .classes = {kDynamic},
     .handling = Handling::Read},
    {.name = "v_temperature_parameter",
     .validity = ValidUnlessCompensationOff,
     .label = "Temperature|de|Temperatur",
     .display_format = "5.1f",
     .classes = {kDynamic},
     .handling = Handling::Read},
    {.name = "v_temp_mess_unit",
     .validity = ValidUnlessCompensationOff,
     .label = "Temp unit|fr|Unité temp|de|Einh.Temperatur|kt|onndo tanni",
     .type = VariableType::Enumerated, .size = 1, .entries = kDegreesCelsius,
     .classes = {kInput},
     .handling = Handling::Read},
    {.name = "v_state_operation_mode",
     .label = "Operating status|de|Betriebszustand",
     .type = VariableType::Enumerated, .size = 2, .entries = kOperationModes,
     .classes = {kDynamic, kDiagnostic},
     .handling = Handling::Read,
     .post_read_method = "m_mask_state_operation_mode"},
    {.name = "v_pv_unit",
     .label = "Unit meas. value|de|Einheit Messwert",
     .type = VariableType::Enumerated, .size = 1, .entries = kMeasuredValueUnits,
     .classes = {kInput},
     .handling = Handling::ReadWrite,
     .pre_edit_method = "m_edit_pv_unit"},
    {.name = "v_pv_unit_mS_cm",
     .label = "Unit meas. value|de|Einheit Messwert",
     .type = VariableType::Enumerated, .size = 1, .entries = kMillisiemensPerCm,
     .classes = {kLocal},
     .handling = Handling::ReadWrite},
    {.name = "v_input_damping",
     .label = "Signal damping|de|Signal Daempfung",
     .type = VariableType::UnsignedInteger, .size = 1,
     .display_format = "2u", .edit_format = "2u", .min = 1, .max = 10,
     .classes = {kInput},
     .handling = Handling::ReadWrite},
    {.name = "v_lower_range_value",
     .label = "Value for 4mA|de|Wert fuer 4mA",
     .format_rule = RangeValueFormats, .min = 0,
     .classes = {kAnalogOutput},
     .handling = Handling::ReadWrite},
    {.name = "v_upper_range_value",
     .label = "Value for 20mA|de|Wert fuer 20mA",
     .format_rule = RangeValueFormats, .min = 0,
     .classes = {kAnalogOutput},
     .handling = Handling::ReadWrite},
    {.name = "v_range_value_unit",
     .label = "Rnge unit|fr|Unité échelle|de|Einheit|kt|rennzi tanni",
     .type = VariableType::Enumerated, .size = 1, .entries = kRangeValueUnits,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_remote_calibration",
     .label = "Calibration|de|Kalibrieren",
     .type = VariableType::UnsignedInteger, .size = 1,
     .classes = {kService},
     .handling = Handling::ReadWrite},
    {.name = "v_unit_remote_calibration",
     .type = VariableType::Enumerated, .size = 1, .entries = kNoUnit,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_alpha_komp_lin",
     .validity = ValidForLinearMedium,
     .label = "Temp. coefficient|de|Temp. Koeffizient",
     .display_format = "5.2f", .edit_format = "5.2f", .min = 0, .max = 10,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    {.name = "v_temp_komp_medium",
     .label = "TC Medium|de|TK Medium",
     .type = VariableType::Enumerated, .size = 1, .entries = kCompensationMedia,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    {.name = "v_bezugstemperatur",
     .validity = ValidForAnyMedium,
     .label = "Reference temp.|de|Bezugstemperatur",
     .display_format = "5.1f", .edit_format = "5.1f", .min = -35, .max = 250,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    FixedUnit("v_temp_bezug_unit", kDegreesCelsius),
    {.name = "v_airset_value",
     .label = "Airset value|de|Airset Wert",
     .display_format = "8.3f", .edit_format = "8.3f",
     .classes = {kCorrection},
     .handling = Handling::Read},
    FixedUnit("v_airset_unit", kAirsetMicrosiemensPerCm),
    {.name = "v_zellkonstante",
     .label = "Cell constant|de|Zellkonstante",
     .display_format = "7.4f", .edit_format = "7.4f", .min = 0.0025, .max = 99.99,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    FixedUnit("v_zk_unit", kPerCentimeter),
    {.name = "v_factor",
     .label = "Installat. factor|de|Einbaufaktor",
     .display_format = "5.3f", .edit_format = "5.3f", .min = 0.1, .max = 5,
     .classes = {kCorrection, kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_temp_komp_art",
     .label = "Temp. compensation|de|Temp. Kompensation",
     .type = VariableType::Enumerated, .size = 1, .entries = kCompensationTypes,
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_mtc_temperatur",
     .label = "MTC temp. entry|de|Eingabe MTC Temp.",
     .display_format = "5.1f", .edit_format = "5.1f", .min = -35, .max = 250,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    {.name = "v_temp_offset",
     .validity = ValidUnlessCompensationOff,
     .label = "Temp. correction|de|Temp. Korrektur",
     .display_format = "5.1f", .edit_format = "5.1f", .min = -20, .max = 20,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    {.name = "v_temp_offset_unit",
     .validity = ValidUnlessCompensationOff,
     .type = VariableType::Enumerated, .size = 1, .entries = kDegreesCelsius,
     .classes = {kLocal},
     .handling = Handling::Read},
    {.name = "v_leitfaehloesung",
     .label = "Conduct. Solution|de|Leitfaeh. Loesung",
     .display_format = "8.4f", .edit_format = "8.4f",
     .classes = {kCorrection},
     .handling = Handling::ReadWriteOutsideMeasuring},
    FixedUnit("v_cal_loesung_unit", kMillisiemensPerCm),
    {.name = "v_cal_alpha_komp_lin",
     .label = "TC solution|de|TK Loesung",
     .display_format = "5.2f", .edit_format = "5.2f", .min = 0, .max = 10,
     .classes = {kCorrection},
     .handling = Handling::ReadWriteOutsideMeasuring},
    {.name = "v_cal_temperature",
     .label = "Temp. solution|de|Temp. Loesung",
     .display_format = "5.1f", .edit_format = "5.1f", .min = -35, .max = 250,
     .classes = {kCorrection},
     .handling = Handling::ReadWriteOutsideMeasuring},
    // ---- Tables, diagnosis, service and the reserved host variables.
    {.name = "v_auto_hold_bei_cal",
     .label = "Auto HOLD at cal|de|Auto HOLD bei Kal",
     .type = VariableType::Enumerated, .size = 1, .entries = kOffOn,
     .classes = {kAnalogOutput},
     .handling = Handling::ReadWrite},
    {.name = "v_select_substance",
     .label = "Select substance|de|Stoffauswahl",
     .type = VariableType::Enumerated, .size = 1, .entries = kSubstances,
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_process_table",
     .label = "Process Table|de|Tab. bearbeiten",
     .type = VariableType::Enumerated, .size = 1, .entries = kTableEditing,
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_anz_stuetzpunkte_lv5",
     .label = "Tot.numb.of elem.|de|Anzahl Elemente",
     .type = VariableType::UnsignedInteger, .size = 1,
     .display_format = "2u", .edit_format = "2u", .min = 5, .max = 16,
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_ausw_stuetzpunkt_lv5",
     .label = "Select element|de|Auswahl Element",
     .type = VariableType::UnsignedInteger, .size = 1,
     .display_format = "2u", .edit_format = "2u", .min = 1, .max_from = "v_anz_stuetzpunkte_lv5",
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_table_concentration",
     .label = "Concentration|de|Konzentration",
     .display_format = "5.2f", .edit_format = "5.2f", .min = 0, .max = 99.99,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    FixedUnit("v_concentration_unit", kPercent),
    {.name = "v_table_temp_lv5",
     .label = "Temperature value|de|Temperaturwert",
     .display_format = "5.1f", .edit_format = "5.1f", .min = -35, .max = 250,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    {.name = "v_table_conductivity",
     .label = "Conductivity|de|Leitfaehigkeit",
     .display_format = "8.4f", .edit_format = "8.4f", .min = 0, .max = 2000,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    FixedUnit("v_conductivity_unit", kMillisiemensPerCm),
    {.name = "v_table_status_lv5",
     .label = "Status|de|Status",
     .type = VariableType::Enumerated, .size = 1, .entries = kConcentrationTableStates,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_anz_stuetzpunkte",
     .label = "Tot.numb.of elem.|de|Anzahl Elemente",
     .type = VariableType::UnsignedInteger, .size = 1,
     .display_format = "2u", .edit_format = "2u", .min = 2, .max = 10,
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_ausw_stuetzpunkt",
     .label = "Select element|de|Auswahl Element",
     .type = VariableType::UnsignedInteger, .size = 1,
     .display_format = "2u", .edit_format = "2u", .min = 1, .max_from = "v_anz_stuetzpunkte",
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_tk_tab_temperature",
     .label = "Temperature value|de|Temperaturwert",
     .display_format = "5.1f", .edit_format = "5.1f", .min = -35, .max = 250,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    {.name = "v_alpha_tk_tab",
     .label = "Alpha value|de|Alpha Wert",
     .display_format = "5.2f", .edit_format = "5.2f", .min = 0, .max = 10,
     .classes = {kCorrection},
     .handling = Handling::ReadWrite},
    {.name = "v_table_status_lv6",
     .label = "Status|de|Status",
     .type = VariableType::Enumerated, .size = 1, .entries = kCoefficientTableStates,
     .classes = {kDevice},
     .handling = Handling::Read},
    {.name = "v_auswahl_diag",
     .label = "Diag.code select|de|Diag.Code Ausw.",
     .type = VariableType::Enumerated, .size = 1, .entries = kDiagnosisCodes,
     .classes = {kDiagnostic},
     .handling = Handling::ReadWrite},
    {.name = "v_fehlerstatus",
     .label = "Alarm status|de|Alarm Status",
     .type = VariableType::Enumerated, .size = 1, .entries = kAlarmStates,
     .classes = {kDiagnostic, kAnalogOutput},
     .handling = Handling::Read},
    {.name = "v_fehlerstromzuordnung",
     .label = "Alarm assignment|de|Alarm Zuordnung",
     .type = VariableType::Enumerated, .size = 1, .entries = kAlarmCurrents,
     .classes = {kDiagnostic, kAnalogOutput},
     .handling = Handling::ReadWrite},
    {.name = "v_fehlerstromverzoegerung",
     .label = "Alarm delay|de|Alarm Verzoeger.",
     .type = VariableType::UnsignedInteger, .size = 1,
     .display_format = " 2u", .edit_format = " 2u", .min = 0, .max = 30,
     .classes = {kAnalogOutput},
     .handling = Handling::ReadWrite},
    FixedUnit("v_strom_verz_unit", kSeconds),
    {.name = "v_verriegelung",
     .label = "Security locking|de|Verriegelung",
     .type = VariableType::UnsignedInteger, .size = 2,
     .display_format = "4u", .edit_format = "4u", .min = 0, .max = 9998,
     .classes = {kDevice},
     .handling = Handling::ReadWrite},
    {.name = "v_diagnosecode",
     .label = "Diagnostic code|de|Diagnose Code",
     .type = VariableType::UnsignedInteger, .size = 2,
     .classes = {kDynamic, kDiagnostic},
     .handling = Handling::Read},
    {.name = "v_software_version",
     .label = "Software version|de|Software-Version",
     .type = VariableType::UnsignedInteger, .size = 2,
     .classes = {kDevice, kDiagnostic},
     .handling = Handling::Read},
    {.name = "v_hardware_version",
     .label = "Hardware version|de|Hardware-Version",
     .type = VariableType::UnsignedInteger, .size = 2,
     .classes = {kDevice, kDiagnostic},
     .handling = Handling::Read},
    {.name = "v_set_default",
     .label = "Default values|de|Werkswerte",
     .type = VariableType::Enumerated, .size = 1, .entries = kDefaultResets,
     .classes = {kService},
     .write_timeout = 1000,
     .handling = Handling::ReadWrite},
    {.name = "v_ao_simulation",
     .label = "Sim. current out.|de|Sim. Stromausgang",
     .type = VariableType::Enumerated, .size = 1, .entries = kOffOn,
     .classes = {kAnalogOutput, kService},
     .handling = Handling::ReadWrite},
    {.name = "v_ao_simulation_value",
     .validity = ValidWhileSimulating,
     .label = "Set sim. current|de|Simuliere Strom",
     .display_format = "5.2f", .edit_format = "5.2f", .min = 4, .max = 22,
     .classes = {kAnalogOutput, kService},
     .handling = Handling::ReadWrite},
    FixedUnit("v_ao_sim_val_unit", kMilliampere),
    {.name = "variable_array_index",
     .label = "",
     .type = VariableType::Index, .size = 1, .indexed_array = "variable_array_val",
     .classes = {kLocal}},
    {.name = "__ZOR__PatchRev",
     .label = "Patch Rev.",
     .type = VariableType::Enumerated, .size = 1, .entries = kPatchRevisions,
     .classes = {kLocal},
     .handling = Handling::Read},
    {.name = "__ZOR__FDTLogingLocation",
     .validity = AlwaysValid,
     .type = VariableType::Ascii, .size = 32,
     .classes = {kLocal},
     .handling = Handling::ReadWrite},
    {.name = "__ZOR__DynAvailTime",
     .label = "Dynamic Parameter Refresh|de|Aktualisierung dynamischer Parameter",
     .help = "timer interval for refresh of dynamic parameters|de|Zeitintervall für die Aktualisierung dynamischer "
             "Parameter",
     .type = VariableType::Enumerated, .size = 1, .entries = kDynamicRefreshTimes,
     .classes = {kLocal}},
    {.name = "__ZOR__StaticAvailTime",
     .label = "Static Parameter Refresh|de|Aktualisierung statischer Parameter",
     .help = "timer interval for refresh of static parameters|de|Zeitintervall für die Aktualisierung statischer "
             "Parameter",
     .type = VariableType::Enumerated, .size = 2, .entries = kStaticRefreshTimes,
     .classes = {kLocal}},
    {.name = "__ZOR__RefreshOnConnect",
     .label = "Refresh on Connect|de|Aktualisierung beim Verbindungsaufbau",
     .help = "Sets the behavior for the connect.\r\n"
             "If refresh is switched off, data that was loaded from the device in a previous session is not loaded "
             "from the device again. Update of the data is then dependend only from the refresh intervalls.\r\n"
             "If refresh is switched on, all data will be loaded from the device.|de|Legt das Verhalten während "
             "eines Verbindungsaufbaus fest.\r\n"
             "Wird die Aktualisierung ausgeschaltet, werden die zuletzt gelesenen Daten weiter verwendet. Die "
             "Aktualiserung der Daten ist dann abhängig von der Einstellung der Aktualisierungsintervalle.\r\n"
             "Wird die Aktualisierung eingeschaltet, werden alle benötigten Daten direkt vom Gerät neu geladen.",
     .type = VariableType::Enumerated, .size = 1, .entries = kConnectRefreshes,
     .classes = {kLocal}},
    {.name = "__ZOR__InterfaceVersion",
     .label = "Interface Version",
     .type = VariableType::Enumerated, .size = 1, .entries = kInterfaceVersions,
     .classes = {kLocal}},
};

}  // namespace

// The span views the constant array without copying it. The array has static storage, so the span
// and references to its rows stay valid for the whole run of the program. The length is taken from
// the array, so an added or removed row needs no count changed here, and the rows come out in the
// order they are written above. Each row is in the form FillVariable takes, together with the
// host's object for that variable.
std::span<const VariableRow> VariableTable() { return kVariables; }

}  // namespace zorqlt
