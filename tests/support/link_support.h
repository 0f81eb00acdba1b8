// The links the end-to-end tests run over, and the analyser server behind
// them in another process: `zorqlt serve` on a free loopback port, or on one
// end of a pseudo-terminal pair that socat makes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analyser/state_file.h"
#include "hartcomps/link/hart_frame.h"
#include "hartcomps/link/hart_link.h"
#include "hartcomps/link/link_clock.h"
#include "hartcomps/link/link_policy.h"

extern char** environ;

namespace testing_support {

// HartIpTls and HartIpDtls: secure HART-IP with a pre-shared key.
enum class LinkKind { InProcess, HartIpUdp, HartIpTcp, HartIpTls, HartIpDtls, Serial };

inline constexpr LinkKind kAllLinks[] = {LinkKind::InProcess, LinkKind::HartIpUdp, LinkKind::HartIpTcp,
                                         LinkKind::HartIpTls, LinkKind::HartIpDtls, LinkKind::Serial};

inline bool Secure(LinkKind kind) { return kind == LinkKind::HartIpTls || kind == LinkKind::HartIpDtls; }

inline std::string LinkName(LinkKind kind) {
    switch (kind) {
        case LinkKind::InProcess: return "InProcess";
        case LinkKind::HartIpUdp: return "HartIpUdp";
        case LinkKind::HartIpTcp: return "HartIpTcp";
        case LinkKind::HartIpTls: return "HartIpTls";
        case LinkKind::HartIpDtls: return "HartIpDtls";
        case LinkKind::Serial: return "SerialPty";
    }
    return "?";
}

// Test names of a suite parameterised by link.
inline std::string LinkTestName(const ::testing::TestParamInfo<LinkKind>& info) { return LinkName(info.param); }

// The host's policy with `answer` as every answer and connect time-out.
inline hartcomps::LinkPolicy Waiting(std::chrono::milliseconds answer) {
    hartcomps::LinkPolicy policy;
    policy.hart_ip_answer = policy.serial_answer = policy.connect = answer;
    return policy;
}

// A clock that moves only when the test moves it, or when the code sleeps
// (it is then at once where the sleep ends). Read from any thread.
class TestClock final : public hartcomps::LinkClock {
public:
    using Duration = std::chrono::steady_clock::duration;
    Time Now() const override { return Time(Duration(now_.load())); }
    void SleepUntil(Time time) override {
        const auto now = Now();
        if (time <= now) return;
        slept_ += (time - now).count();
        now_ = time.time_since_epoch().count();
    }
    void Advance(Duration by) { now_ += by.count(); }
    // How long the code has slept on this clock.
    Duration Slept() const { return Duration(slept_.load()); }

private:
    std::atomic<Duration::rep> now_{std::chrono::duration_cast<Duration>(std::chrono::hours(1)).count()};
    std::atomic<Duration::rep> slept_{0};
};

// Command 0 to polling address 0, as the host sends it first.
inline hartcomps::Bytes Identify() { return hartcomps::BuildRequestFrame(std::nullopt, 0, 0, {}, 5); }

inline bool IsIdentityReply(const hartcomps::LinkReply& reply) {
    return reply.outcome == hartcomps::LinkOutcome::Reply &&
           hartcomps::ParseReplyFrame(reply.frame, std::nullopt, 0, 0).frame;
}

inline bool HaveProgram(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// A child process, stopped with SIGTERM (then SIGKILL) when it goes.
class Child {
public:
    // Starts `args`; its stdout into a pipe when `read_output`, its stderr
    // into the file `errors` (else nowhere).
    Child(const std::vector<std::string>& args, bool read_output, const std::string& errors = "/dev/null") {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipe_fds[2] = {-1, -1};
        if (read_output && pipe(pipe_fds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pipe_fds[1] >= 0) close(pipe_fds[1]);
        output_ = pipe_fds[0];
    }
    Child(const Child&) = delete;
    pid_t Pid() const { return pid_; }
    ~Child() { Stop(); }

    // The next line it prints, within a bounded time.
    std::string NextLine() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        fcntl(output_, F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < deadline) {
            char c;
            const ssize_t n = read(output_, &c, 1);
            if (n == 1 && c == '\n') return line;
            if (n == 1) line += c;
            if (n == 0) return line;
            if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return line;
    }

    // Stops it; its exit status, or nothing when it had to be killed.
    std::optional<int> Stop(int signal = SIGTERM) {
        if (pid_ <= 0) return std::nullopt;
        kill(pid_, signal);
        return Wait(std::chrono::seconds(10));
    }

    // Its exit status once it ends within `limit`; nothing when it had to be killed.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return std::nullopt;
        int status = 0;
        for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += std::chrono::milliseconds(10)) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (output_ >= 0) close(output_);
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// A fresh folder for one test's files, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorqlt-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A PSK file made for one test: `identity` with a fresh random 16-byte key,
// private to its owner unless `mode` says otherwise. Its path.
inline std::string WritePskFile(const std::string& path, const std::string& identity = "plant",
                                std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write) {
    std::random_device random;
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        constexpr char kDigits[] = "0123456789abcdef";
        const unsigned byte = random() & 0xFF;
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    std::ofstream(path) << identity << ":" << hex << "\n";
    std::filesystem::permissions(path, mode);
    return path;
}

// Two connected pseudo-terminals made by socat, as a serial line between
// a device end and a host end.
class PtyPair {
public:
    PtyPair() : socat_({"socat", "pty,raw,echo=0,link=" + device_end_, "pty,raw,echo=0,link=" + host_end_}, false) {
        for (int i = 0; i < 500 && !(std::filesystem::exists(device_end_) && std::filesystem::exists(host_end_)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const std::string& DeviceEnd() const { return device_end_; }
    const std::string& HostEnd() const { return host_end_; }

private:
    TempDir dir_;
    const std::string device_end_ = dir_ / "device", host_end_ = dir_ / "host";
    Child socat_;
};

// `zorqlt serve` with the analyser set up from `device` (NAME=VALUE) and its
// settings kept in a state file the test reads; the --link address to reach it.
class AnalyserServer {
public:
    AnalyserServer(LinkKind kind, const std::vector<std::string>& device, std::vector<std::string> extra = {})
        : kind_(kind), device_(device) {
        args_ = {ZORQLT_BINARY, "serve", "--state", dir_ / "state.json"};
        for (const auto& d : device) args_.insert(args_.end(), {"--device", d});
        args_.insert(args_.end(), extra.begin(), extra.end());
        if (Secure(kind)) args_.insert(args_.end(), {"--psk", WritePskFile(dir_ / "psk")});
        if (kind == LinkKind::Serial) {
            line_.emplace();
            args_.insert(args_.end(), {"--serial", line_->DeviceEnd()});
            link = "serial:" + line_->HostEnd();
        }
        Start();
    }

    // Starts the server (again: on the same port, with the same state file).
    void Start() {
        std::vector<std::string> args = args_;
        if (kind_ != LinkKind::Serial) args.insert(args.end(), {"--hart-ip", "127.0.0.1:" + port_});
        server_.emplace(args, true);
        const std::string line = server_->NextLine();  // "serving ... on 127.0.0.1:PORT (UDP and TCP)"
        if (kind_ != LinkKind::Serial && port_ == "0") {
            const auto colon = line.rfind(':'), space = line.rfind(" (");
            if (colon != std::string::npos && space != std::string::npos) {
                port_ = line.substr(colon + 1, space - colon - 1);
            }
            link = std::string(Scheme()) + "://127.0.0.1:" + port_;
        }
    }

    // The options that reach it: the link, and the key for a secure one.
    std::vector<std::string> LinkArgs() const {
        std::vector<std::string> args = {"--link", link};
        if (Secure(kind_)) args.insert(args.end(), {"--psk", dir_ / "psk"});
        return args;
    }
    std::string PskFile() const { return dir_ / "psk"; }

    // The setting as the server's analyser holds it: as set up, then as its
    // state file keeps it.
    std::string Setting(const std::string& name) const {
        analyser::Analyser analyser;
        for (const auto& d : device_) {
            const size_t equals = d.find('=');
            analyser.Set(d.substr(0, equals), d.substr(equals + 1));
        }
        analyser::StateFile(dir_ / "state.json").Load(analyser);
        return analyser.Get(name).value_or("?");
    }

    Child& Process() { return *server_; }
    std::string link;

private:
    const char* Scheme() const {
        switch (kind_) {
            case LinkKind::HartIpTcp: return "hart-ip+tcp";
            case LinkKind::HartIpTls: return "hart-ips";
            case LinkKind::HartIpDtls: return "hart-ips+udp";
            default: return "hart-ip";
        }
    }

    LinkKind kind_;
    TempDir dir_;
    std::vector<std::string> device_;
    std::vector<std::string> args_;
    std::string port_ = "0";
    std::optional<PtyPair> line_;
    std::optional<Child> server_;
};

}  // namespace testing_support
