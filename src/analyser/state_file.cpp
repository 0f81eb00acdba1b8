#include "state_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace analyser {

namespace {

constexpr const char* kFormat = "zorqlt analyser state";
constexpr int kVersion = 1;

std::map<std::string, std::string> Settings(const Analyser& analyser) {
    std::map<std::string, std::string> settings;
    for (const auto& name : Analyser::SettingNames()) {
        if (auto value = analyser.Get(name)) settings[name] = *value;
    }
    return settings;
}

}  // namespace

void StateFile::Load(Analyser& analyser) {
    std::ifstream in(path_);
    if (!in) {
        saved_ = Settings(analyser);
        return;  // a new file: made at the first change
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("state file " + path_ + " is no JSON: " + e.what());
    }
    if (!json.is_object() || json.value("format", "") != kFormat || json.value("version", 0) != kVersion ||
        !json.contains("settings") || !json["settings"].is_object()) {
        throw std::runtime_error("state file " + path_ + " is not an analyser state of version 1");
    }
    for (const auto& [name, value] : json["settings"].items()) {
        if (!value.is_string() || !analyser.Set(name, value.get<std::string>())) {
            throw std::runtime_error("state file " + path_ + ": the analyser refuses " + name + "=" + value.dump());
        }
    }
    saved_ = Settings(analyser);
}

void StateFile::SaveIfChanged(const Analyser& analyser) {
    auto settings = Settings(analyser);
    if (settings == saved_) return;
    const nlohmann::json json = {{"format", kFormat}, {"version", kVersion}, {"settings", settings}};
    // Written beside and renamed, so that a crash leaves the old file or the new one.
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << json.dump(2) << "\n";
        if (!out) throw std::runtime_error("cannot write the state file " + temporary);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path_, ec);
    if (ec) throw std::runtime_error("cannot replace the state file " + path_ + ": " + ec.message());
    saved_ = std::move(settings);
}

}  // namespace analyser
