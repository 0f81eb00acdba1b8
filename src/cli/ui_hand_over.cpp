/*
 * Replaces the running process by the program named in ZORQLT_UI_PROGRAM, taken from this
 * executable's own folder. Where that macro is not defined, the same function only throws
 * UsageError.
 */
#include "ui_command.h"

#ifdef ZORQLT_UI_PROGRAM
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>
#endif

namespace cli {

#ifdef ZORQLT_UI_PROGRAM

int HandOverToUiProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::error_code error;
    // The link names the running executable itself, so the folder is right whatever the working
    // directory or PATH.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        err << "zorqlt: cannot find this program's folder to start " << ZORQLT_UI_PROGRAM << ": " << error.message()
            << "\n";
        return 1;
    }
    const std::string program = (self.parent_path() / ZORQLT_UI_PROGRAM).string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // A successful execv discards this process's memory, and with it any text still in the stream
    // buffers.
    out.flush();
    err.flush();
    execv(program.c_str(), argv.data());
    err << "zorqlt: cannot start " << program << ": " << std::strerror(errno) << "\n";
    return 1;
}

#else

int HandOverToUiProgram(const std::vector<std::string>&, std::ostream&, std::ostream&) {
    throw UsageError("this build of zorqlt has no web page (it was built without cpp-httplib)");
}

#endif

}  // namespace cli
