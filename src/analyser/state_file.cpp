/*
 * Converts the analyser's settings to JSON and back and keeps them in one file. Load parses the
 * text, accepts two layouts and hands the values to the analyser, the newer layout only after
 * range checks. SaveIfChanged compares the current settings with attempted_, which both methods
 * update, and replaces the file when they differ. Load has to come first: with attempted_ still
 * empty, the first save writes whatever the analyser holds over an existing file.
 */
#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "tables.h"
#include "wire_format.h"

namespace analyser {

// ---- the settings as JSON: every field by its name ----------------------------------

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Date, day, month, years_since_1900)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(ConcentrationPoint, concentration, temperature, conductivity)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(TcPoint, temperature, alpha)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Identity, device_id, hardware_revision, physical_signaling_code,
                                   sensor_serial_number)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(CommunicationSettings, tag, descriptor, message, date, final_assembly_number,
                                   polling_address, response_preambles, burst_mode, burst_command)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(SensorCalibration, air_conductance, zellkonstante, factor, temp_offset)

template <typename Point, size_t Slots>
void to_json(nlohmann::json& json, const PointTable<Point, Slots>& table) {
    // The points are not cut to `count`, so values in slots beyond it are kept in the file too.
    json = {{"count", table.count}, {"selected", table.selected}, {"points", table.points}};
}

template <typename Point, size_t Slots>
void from_json(const nlohmann::json& json, PointTable<Point, Slots>& table) {
    // at() throws for a missing key, which Load reports as unusable settings. The ranges of count
    // and selected are not tested here but in TableUsable.
    json.at("count").get_to(table.count);
    json.at("selected").get_to(table.selected);
    json.at("points").get_to(table.points);
}

// The member names are also the keys in the file, and reading throws when one is missing. Renaming
// or adding a member therefore makes existing files unreadable unless Load handles the older
// layout.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Configuration, pv_unit, pv_damping, input_damping, lower_range, upper_range,
                                   temp_komp_medium, temp_komp_art, alpha_komp_lin, bezugstemperatur, mtc_temperatur,
                                   leitfaehloesung, cal_alpha_komp_lin, cal_temperature, auto_hold, select_substance,
                                   process_table, concentration_table, accepted_concentration_table,
                                   concentration_table_status, tc_table, selected_diagnosis, error_current_assignment,
                                   alarm_delay, ao_simulation, ao_simulation_value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(StoredSettings, identity, communication, configuration, calibration, locking_code,
                                   forced_status)

std::map<std::string, std::string> SettingsByPath(const StoredSettings& settings) {
    // flatten() gives one entry per leaf, with array elements by index, as in
    // "/configuration/tc_table/points/0/alpha". dump() leaves strings in their quotes. `flat`
    // needs a name because items() only refers to it.
    const nlohmann::json flat = nlohmann::json(settings).flatten();
    std::map<std::string, std::string> by_path;
    for (const auto& [path, value] : flat.items()) by_path[path] = value.dump();
    return by_path;
}

namespace {

constexpr const char* kFormat = "zorqlt analyser state";
// The only version written. A file of version 1 is still read and becomes version 2 at the first
// change after loading.
constexpr int kVersion = 2;
constexpr int kVersionOfNamedSettings = 1;  // settings by name, as Analyser::Set takes them

template <typename Point, size_t Slots>
bool TableUsable(const PointTable<Point, Slots>& table) {
    // `selected` counts from 1: with count 3 it may be 1 to 3, while 0 and 4 are refused. An empty
    // table is refused as well, because Concentration reads the first point without asking.
    return table.count >= 1 && table.count <= Slots && table.selected >= 1 && table.selected <= table.count;
}

// What makes the settings impossible for the device, empty when nothing does.
std::string Impossible(const StoredSettings& s) {
    const CommunicationSettings& c = s.communication;
    // PutPackedAscii keeps the low six bits of a character without checking it, so a lower-case
    // "a" would come back as "!".
    if (!IsPackedAscii(c.tag, kTagCharacters) || !IsPackedAscii(c.descriptor, kDescriptorCharacters) ||
        !IsPackedAscii(c.message, kMessageCharacters)) {
        return "a tag, descriptor or message that is no packed ASCII of its length";
    }
    const Configuration& k = s.configuration;
    if (!TableUsable(k.concentration_table) || !TableUsable(k.accepted_concentration_table) ||
        !TableUsable(k.tc_table)) {
        return "a table with more points than it holds, or a selected point it has not";
    }
    // kDiagnosisCount is a number of entries, so it is itself out of range, whereas
    // kUserDefinedSubstance is a valid choice; hence >= and >.
    if (k.selected_diagnosis >= kDiagnosisCount || k.select_substance > kUserDefinedSubstance) {
        return "a selected diagnosis or substance the device has not";
    }
    if (s.locking_code > kHardwareLock) return "a locking code above " + std::to_string(kHardwareLock);
    return "";
}

// Asks the system to put the file on the disk. It comes after fflush, which only empties the C
// library's buffer.
void Flush(std::FILE* file) {
#ifdef _WIN32
    _commit(_fileno(file));
#else
    fsync(fileno(file));
#endif
}

// The folder's entry for the renamed file on the disk (nothing to do on Windows).
void FlushFolderOf(const std::string& path) {
#ifndef _WIN32
    // A bare file name has an empty parent path, which stands for the current folder.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
#endif
}

// Replaces the file with `text`: written beside it, flushed to the disk and
// renamed over it. Why it failed, empty when written.
std::string WriteDurably(const std::string& path, const std::string& text) {
    // In the same folder, hence on the same file system, so that the rename can replace the target
    // in one step.
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return "cannot create " + temporary + ": " + std::strerror(errno);
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    // Copied at once, since the calls below may overwrite errno before the message is made.
    const int error = errno;
    if (written) Flush(file);
    // fclose stands first so that the file is closed even after a failed write.
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::remove(temporary.c_str());
        return "cannot write " + temporary + ": " + std::strerror(error);
    }
    std::error_code ec;
    // Renamed only after the flush; otherwise a power cut could leave the new name with incomplete
    // contents. With `ec` a failure is returned as text instead of thrown.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        return "cannot replace " + path + ": " + ec.message();
    }
    FlushFolderOf(path);
    return "";
}

}  // namespace

void StateFile::Load(Analyser& analyser) {
    std::ifstream in(path_);
    if (!in) {
        attempted_ = analyser.Settings();
        return;  // a new file: made at the first change
    }
    // Throws every time, so the code after a call to it can rely on the condition just tested.
    const auto fail = [this](const std::string& why) { throw std::runtime_error("state file " + path_ + ": " + why); };
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        fail(std::string("no JSON: ") + e.what());
    }
    // value() throws for anything but an object, so is_object() is asked first. A different format
    // or a missing version gives 0, which neither accepted version equals.
    const int version = json.is_object() && json.value("format", "") == kFormat ? json.value("version", 0) : 0;
    if (!json.contains("settings") || !json["settings"].is_object() ||
        (version != kVersion && version != kVersionOfNamedSettings)) {
        fail("not an analyser state of version " + std::to_string(kVersion));
    }
    if (version == kVersionOfNamedSettings) {
        // Each name goes through Set on its own, so settings taken before a refused one stay in
        // the analyser when this throws.
        for (const auto& [name, value] : json["settings"].items()) {
            if (!value.is_string() || !analyser.Set(name, value.get<std::string>())) {
                fail("the analyser refuses " + name + "=" + value.dump());
            }
        }
    } else {
        // Filled and checked apart from the analyser, which stays untouched when the file is
        // refused.
        StoredSettings settings;
        try {
            json["settings"].get_to(settings);
        } catch (const nlohmann::json::exception& e) {
            fail(std::string("settings the analyser cannot take: ") + e.what());
        }
        if (const std::string why = Impossible(settings); !why.empty()) fail("settings the analyser cannot take: " + why);
        analyser.RestoreSettings(settings);
    }
    // Read back from the analyser, not taken from the file, so that the next comparison starts
    // from what it really holds.
    attempted_ = analyser.Settings();
}

std::string StateFile::SaveIfChanged(const Analyser& analyser) {
    StoredSettings settings = analyser.Settings();
    if (settings == attempted_) return "";
    const nlohmann::json json = {{"format", kFormat}, {"version", kVersion}, {"settings", settings}};
    // Recorded before the write, so a failing disk is not tried again at each transaction. The
    // JSON above must be built first, as this moves the settings away.
    attempted_ = std::move(settings);
    return WriteDurably(path_, json.dump(2) + "\n");
}

}  // namespace analyser
