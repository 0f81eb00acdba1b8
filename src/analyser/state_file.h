// The analyser's settings kept in a file between runs (zorqlt serve and the
// in-process analyser alike): what the device keeps while switched off
// (StoredSettings) as JSON, written again only when a setting changed, so
// that reads cost no write.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "analyser.h"

namespace analyser {

// The settings by their path in the state file ("/communication/tag"), each
// value as JSON text: for telling what a command changed.
std::map<std::string, std::string> SettingsByPath(const StoredSettings& settings);

class StateFile {
public:
    explicit StateFile(std::string path) : path_(std::move(path)) {}

    // Takes the settings from the file when it exists; throws
    // std::runtime_error for a file that is unreadable, not ours, or holds
    // settings the device cannot have.
    void Load(Analyser& analyser);
    // Writes the file when a setting changed since the last load or write
    // attempt, so that a crash or a power cut leaves the old file or the new
    // one. Why it could not be written, empty when written or unchanged; a
    // failed change is tried again with the next change.
    std::string SaveIfChanged(const Analyser& analyser);

private:
    std::string path_;
    std::optional<StoredSettings> attempted_;  // the settings last loaded or written, or tried to be
};

}  // namespace analyser
