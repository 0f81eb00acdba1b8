// A PostgreSQL server of its own for a test: a cluster made by initdb in a
// temporary folder, listening only on a Unix socket in that folder, run as
// the postgres user when the test runs as root (the server refuses root),
// stopped and removed at the end.
#pragma once

#include <pwd.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

class PostgresServer {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

    static bool Available() { return std::filesystem::exists(std::string(kBin) + "/initdb"); }

    PostgresServer() {
        char folder[] = "/tmp/zorqlt-pg-XXXXXX";
        if (!mkdtemp(folder)) return;
        folder_ = folder;
        if (geteuid() == 0) {
            const passwd* postgres = getpwnam("postgres");
            if (!postgres || chown(folder, postgres->pw_uid, postgres->pw_gid) != 0) return;
            as_ = "runuser -u postgres -- ";
        }
        port_ = FreePort();
        ok_ = Shell(std::string(kBin) + "/initdb -D " + folder_ + "/data -U postgres --auth=trust -E UTF8 --no-locale "
                    "--no-sync > " + folder_ + "/initdb.log 2>&1") &&
              Start();
    }
    ~PostgresServer() {
        Stop();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool Ok() const { return ok_; }
    // The server's log, for a failure's message.
    std::string Log() const { return folder_ + "/server.log"; }
    // The URL of its database `postgres` (over the socket, no password).
    std::string Url() const {
        return "postgresql:///postgres?host=" + folder_ + "&port=" + std::to_string(port_) + "&user=postgres";
    }

    bool Start() {
        running_ = Shell(std::string(kBin) + "/pg_ctl -D " + folder_ + "/data -l " + folder_ +
                         "/server.log -w -t 30 -o \"-k " + folder_ + " -p " + std::to_string(port_) +
                         " -c listen_addresses='' -c fsync=off\" start > /dev/null 2>&1");
        return running_;
    }
    // Fast shutdown: the sessions are ended.
    void Stop() {
        if (!running_) return;
        Shell(std::string(kBin) + "/pg_ctl -D " + folder_ + "/data -m fast -w -t 30 stop > /dev/null 2>&1");
        running_ = false;
    }

private:
    bool Shell(const std::string& command) const { return std::system((as_ + command).c_str()) == 0; }

    static int FreePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = 55432;
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port = ntohs(address.sin_port);
        }
        if (s >= 0) close(s);
        return port;
    }

    std::string folder_;
    std::string as_;
    int port_ = 0;
    bool ok_ = false;
    bool running_ = false;
};

}  // namespace testing_support
