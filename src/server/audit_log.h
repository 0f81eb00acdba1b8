// The server's audit trail: one JSON object a line for every session opened
// or closed, every session refused, every failed handshake and every command
// that changed a setting (with the old and new values), each with its UTC
// time. Appended and flushed line by line; keys never go in. A line that
// cannot be written is reported (once until writing works again) and the
// service goes on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>

namespace server {

// Who an event is about.
struct AuditPeer {
    int session = 0;
    std::string address;    // ADDRESS:PORT of the client
    std::string transport;  // "TCP" or "UDP"
    bool secure = false;
    std::string identity;   // the key's identity, once a secure session is established
};

class AuditLog {
public:
    // Opens `path` for appending; throws std::runtime_error when it cannot.
    AuditLog(const std::string& path, std::ostream& report);
    ~AuditLog();
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    void SessionOpened(const AuditPeer& peer);
    void SessionClosed(const AuditPeer& peer, const std::string& why);
    void SessionRefused(const AuditPeer& peer, const std::string& why);
    void HandshakeFailed(const AuditPeer& peer, const std::string& why);
    // Settings by name (JSON text of each value) before and after the
    // command; written only when they differ.
    void SettingsChanged(const AuditPeer& peer, uint8_t command, int response_code,
                         const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after);

private:
    void Append(const std::string& line);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::ostream& report_;
    bool failing_ = false;  // reported; said once until a line is written again
};

}  // namespace server
