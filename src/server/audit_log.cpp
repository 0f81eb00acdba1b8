/*
 * Turns server events into JSON lines and appends them to a file. Each public method builds its
 * object through Event, which stamps the UTC time and the peer's fields, adds its own details and
 * passes the compact dump to Append. Append is where the file is written and where failing_
 * changes, so a write failure reaches the report stream there and not the caller.
 */
#include "audit_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace server {

namespace {

using json = nlohmann::ordered_json;  // the time first, as written

// 2026-01-31T12:34:56.789Z
std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part below a second, 0 to 999: 1500 ms since the epoch gives 500,
    // printed as ".500".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", std::gmtime(&seconds));
    char with_millis[40];
    std::snprintf(with_millis, sizeof with_millis, "%s.%03dZ", text, static_cast<int>(millis));
    return with_millis;
}

json Event(const char* name, const AuditPeer& peer) {
    json event = {{"time", UtcNow()},         {"event", name},          {"session", peer.session},
                  {"peer", peer.address},     {"transport", peer.transport}, {"secure", peer.secure}};
    // With no identity the key is left out, not written empty.
    if (!peer.identity.empty()) event["identity"] = peer.identity;
    return event;
}

}  // namespace

AuditLog::AuditLog(const std::string& path, std::ostream& report)
    : path_(path), file_(std::fopen(path.c_str(), "a")), report_(report) {
    if (!file_) throw std::runtime_error("cannot open the audit trail " + path + ": " + std::strerror(errno));
}

// file_ is never null here: the constructor throws when the open fails, and then no destructor
// runs.
AuditLog::~AuditLog() { std::fclose(file_); }

void AuditLog::Append(const std::string& line) {
    // Cleared first, so that an error left by an earlier call is not reported as this one's; still
    // 0 after a failure, it selects "write failed".
    errno = 0;
    // Flushing each line brings a buffered write's error out here, while failing_ can still record
    // it.
    const bool written = std::fputs((line + "\n").c_str(), file_) >= 0 && std::fflush(file_) == 0;
    if (written) {
        failing_ = false;
        return;
    }
    if (!failing_) {
        report_ << "zorqlt: warning: cannot write the audit trail " << path_ << ": "
                << (errno ? std::strerror(errno) : "write failed") << "; serving on\n" << std::flush;
    }
    failing_ = true;
    std::clearerr(file_);
}

void AuditLog::SessionOpened(const AuditPeer& peer) { Append(Event("session opened", peer).dump()); }

void AuditLog::SessionClosed(const AuditPeer& peer, const std::string& why) {
    json event = Event("session closed", peer);
    event["reason"] = why;
    Append(event.dump());
}

void AuditLog::SessionRefused(const AuditPeer& peer, const std::string& why) {
    json event = Event("session refused", peer);
    event["reason"] = why;
    Append(event.dump());
}

void AuditLog::HandshakeFailed(const AuditPeer& peer, const std::string& why) {
    json event = Event("handshake failed", peer);
    event["reason"] = why;
    Append(event.dump());
}

void AuditLog::SettingsChanged(const AuditPeer& peer, uint8_t command, int response_code,
                               const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
    json changes = json::array();
    for (const auto& [name, value] : after) {
        const auto old = before.find(name);
        // A name missing from `before` counts as changed, with a null old value. Before {a: 1} and
        // after {a: 2, b: 3} give a from 1 to 2 and b from null to 3; names found only in `before`
        // are not listed.
        if (old != before.end() && old->second == value) continue;
        changes.push_back({{"variable", name},
                           {"old", old == before.end() ? json() : json::parse(old->second)},
                           {"new", json::parse(value)}});
    }
    if (changes.empty()) return;
    json event = Event("settings changed", peer);
    event["command"] = command;
    event["response_code"] = response_code;
    event["changes"] = std::move(changes);
    Append(event.dump());
}

}  // namespace server
