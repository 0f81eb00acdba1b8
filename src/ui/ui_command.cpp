// zorqlt ui: connects as every command does, serves the page, prints its
// address with the token, opens the browser, and ends on SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <asio/ip/address.hpp>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "device_page.h"
#include "ui_command.h"
#include "ui_server.h"

extern char** environ;

namespace cli {

namespace {

// The browser of a desktop session, given the address; nothing without one.
pid_t OpenBrowser(const std::string& url) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The address to serve on: loopback, or the one --bind names (a warning
// then); bad usage for no address or one that stands for every address.
std::string ServedAddress(const Options& options, std::ostream& err) {
    if (!options.bind) return "127.0.0.1";
    asio::error_code ec;
    const auto address = asio::ip::make_address(*options.bind, ec);
    if (ec) throw UsageError("--bind wants an IP address of this machine, got '" + *options.bind + "'");
    if (address.is_unspecified()) {
        throw UsageError("--bind " + *options.bind +
                         ": name the one address the browser will use (the page checks that its requests name it)");
    }
    if (!address.is_loopback()) {
        err << "zorqlt: warning: serving the page on " << *options.bind
            << ": whoever reaches this address and has the token can change the device (plain HTTP, not encrypted)\n";
    }
    return address.to_string();
}

}  // namespace

int UiCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (!options.operands.empty()) throw UsageError("ui takes no arguments");
    ui::UiServerOptions where;
    where.address = ServedAddress(options, err);
    if (options.port) where.port = *options.port;
    if (options.grace) where.grace = *options.grace;

    // SIGINT and SIGTERM are taken by a thread of their own: every thread
    // started from here on leaves them to it.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stop_signals, &before);
    struct Unblock {
        sigset_t mask;
        ~Unblock() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } unblock{before};

    // The address is taken before the device is asked anything; requests
    // wait until the device has been read.
    ui::DevicePage page(options);
    std::unique_ptr<ui::UiServer> server;
    try {
        server = std::make_unique<ui::UiServer>(page, where);
    } catch (const std::runtime_error& e) {
        err << "zorqlt: " << e.what() << "\n";
        return 1;
    }
    if (!page.Connect(err)) return 1;
    out << server->Url() << "\n" << std::flush;
    err << "zorqlt: the page of the device on " << options.link_text << "; Ctrl-C ends\n" << std::flush;
    const pid_t browser = options.no_browser ? -1 : OpenBrowser(server->Url());

    std::atomic<bool> ended{false};
    std::atomic<int> signal_taken{0};
    std::thread signals([&] {
        const timespec nap{0, 100'000'000};
        while (!ended) {
            siginfo_t info{};
            if (signal_taken == 0 && sigtimedwait(&stop_signals, &info, &nap) > 0) signal_taken = info.si_signo;
            if (signal_taken != 0) {
                server->Stop();  // again until it ends: the first may come before it listens
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    });
    server->Run();
    // A method still running is abandoned: its abort path runs unattended
    // before the program ends.
    const nlohmann::json method = page.EndMethod("zorqlt ui was stopped");
    ended = true;
    signals.join();
    if (method.is_object() && method["end"].is_object()) {
        const nlohmann::json& end = method["end"];
        err << "zorqlt: " << method.value("method", "") << ": " << end.value("end", "")
            << (end.value("reason", "").empty() ? "" : ": " + end.value("reason", ""))
            << (end.contains("analyser") ? "; analyser: " + end.value("analyser", "") : "") << "\n";
    }
    if (browser > 0) waitpid(browser, nullptr, WNOHANG);
    if (signal_taken != 0) err << "zorqlt: stopped on signal " << signal_taken << "\n";
    return 0;
}

}  // namespace cli
