// Shared helpers of the tests: a host with the component loaded, a traced
// run of one entry point, and the expected serial names of a trace.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "hartcomps/model/host_model.h"
#include "zorqlt.h"

namespace testing_support {

inline std::unique_ptr<hartcomps::HostModel> NewHost() {
    return std::make_unique<hartcomps::HostModel>(zorqlt::CreateDDDataModel);
}

// Runs `entry` with recording on and returns the trace lines.
// Name and kind of an item id, copied (for comparisons).
inline std::pair<std::string, int32_t> KeyCopy(const host::ItemIdPtr& id) {
    const auto [name, kind] = hartcomps::KeyOf(id);
    return {std::string(name), kind};
}

inline std::vector<std::string> Traced(hartcomps::HostModel& host, const std::function<void()>& entry) {
    host.session->BeginEntry(true);
    try {
        entry();
    } catch (...) {
        host.session->EndEntry();
        throw;
    }
    auto lines = host.session->Lines();
    host.session->EndEntry();
    return lines;
}

// Gives trace names the way the recorder does: a serial per object on first appearance.
class Serials {
public:
    std::string operator()(const std::string& interface_name, const std::string& key) {
        auto found = serials_.find(key);
        if (found == serials_.end()) found = serials_.emplace(key, next_++).first;
        return interface_name + "#" + std::to_string(found->second);
    }

private:
    std::map<std::string, int> serials_;
    int next_ = 1;
};

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

inline CliResult RunCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = cli::Run(args, out, err);
    return {status, out.str(), err.str()};
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace testing_support
