// The analyser's settings kept in a file between runs (zorqlt serve and the
// in-process analyser alike): every setting by name as JSON, written again
// whenever a transaction changed one.
#pragma once

#include <map>
#include <string>

#include "analyser.h"

namespace analyser {

class StateFile {
public:
    explicit StateFile(std::string path) : path_(std::move(path)) {}

    // Takes the settings from the file when it exists; throws
    // std::runtime_error for a file that is unreadable or not ours, or a
    // setting the analyser refuses.
    void Load(Analyser& analyser);
    // Writes the file when a setting changed since the last load or save;
    // throws std::runtime_error when it cannot.
    void SaveIfChanged(const Analyser& analyser);

private:
    std::string path_;
    std::map<std::string, std::string> saved_;
};

}  // namespace analyser
