// `zorqlt serve --devices` as an I/O system on loopback, for the tests that
// reach its sub-devices.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link_support.h"

namespace testing_support {

// `zorqlt serve --devices ...` on a free port of 127.0.0.1.
class ServedIoSystem {
public:
    explicit ServedIoSystem(std::vector<std::string> extra) {
        std::vector<std::string> args = {ZORQLT_BINARY, "serve", "--hart-ip", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_.emplace(args, true);
        const std::string line = server_->NextLine();  // "serving an I/O system of N analysers over HART-IP on ..."
        const auto colon = line.rfind(':'), space = line.rfind(" (");
        if (colon != std::string::npos && space != std::string::npos && line.find("I/O system") != std::string::npos) {
            link = "hart-ip://127.0.0.1:" + line.substr(colon + 1, space - colon - 1);
        }
    }

    // The command line's arguments with the link to this I/O system.
    std::vector<std::string> With(std::vector<std::string> args) const {
        args.insert(args.end(), {"--link", link});
        return args;
    }
    void Stop() { server_.reset(); }

    std::string link;

private:
    std::optional<Child> server_;
};

}  // namespace testing_support
