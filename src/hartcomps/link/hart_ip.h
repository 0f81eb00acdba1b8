// HART-IP messages: an 8-byte header (version, message type, message id,
// status, sequence number, byte count of the whole message) and a body.
// Version 1 sessions are plain; a version 2 Session Initiate asks for a
// secure session (TLS or DTLS after the server's answer), whose messages
// carry version 2. Shared by the client link, the server and the capture
// writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "hartcomps/link/hart_frame.h"

namespace hartcomps::hart_ip {

constexpr uint16_t kDefaultPort = 5094;
constexpr uint8_t kVersion = 1;
constexpr uint8_t kSecureVersion = 2;
constexpr size_t kHeaderSize = 8;

enum class MessageType : uint8_t { Request = 0, Response = 1, Publish = 2, Error = 3, Nak = 15 };
enum class MessageId : uint8_t { SessionInitiate = 0, SessionClose = 1, KeepAlive = 2, PassThrough = 3 };

// Codes of an error message's body.
enum class ErrorCode : uint8_t { SessionClosed = 0, PrimarySessionUnavailable = 1, ServiceUnavailable = 2 };

constexpr uint8_t kPrimaryHost = 1;

struct Message {
    MessageType type = MessageType::Request;
    MessageId id = MessageId::PassThrough;
    uint8_t status = 0;
    uint16_t sequence = 0;
    Bytes body;
    uint8_t version = kVersion;

    bool IsError() const { return type == MessageType::Error || type == MessageType::Nak; }
};

Bytes Encode(const Message& message);

// The header at the start of `bytes` (the message without its body, and the
// byte count it announces); nothing when `bytes` holds less than a header or
// the header is not version 1 or 2.
struct Header {
    Message message;
    size_t size = 0;
};
std::optional<Header> ReadHeader(std::span<const uint8_t> bytes);

// The byte count a header announces, or nothing when `bytes` holds less
// than a header or the header is not version 1 or 2 or counts fewer bytes
// than itself (a stream cannot be framed past it).
std::optional<size_t> AnnouncedSize(std::span<const uint8_t> bytes);
bool KnownVersion(uint8_t version);

// One whole message, exactly `bytes` long; nothing when it is not one.
std::optional<Message> Decode(std::span<const uint8_t> bytes);

// Session initiate body: master type and inactivity close timer in ms.
Bytes SessionInitiateBody(uint8_t master_type, uint32_t inactivity_ms);
std::optional<uint32_t> InactivityTimer(const Message& initiate);

// HOST[:PORT] (HOST a name, an IPv4 address or [IPv6]); the port 5094 when
// none is given. Throws std::invalid_argument.
std::pair<std::string, uint16_t> ParseHostAndPort(const std::string& text, uint16_t lowest_port);

// The error code's meaning, for messages to the user.
std::string ErrorText(const Message& error);

}  // namespace hartcomps::hart_ip
