// How long the host waits for a device and how often it tries again: one
// place for the links' time-outs, the HART-IP session's timing and the
// retries of a send. The defaults are those of a primary master; the
// command line's options write into it.
#pragma once

#include <chrono>
#include <cstdint>

namespace hartcomps {

namespace serial {

// One character of 11 bits at 1200 baud.
constexpr std::chrono::microseconds kCharacterTime{9167};
// Link quiet time of a primary master: how long it waits for a reply to start.
constexpr auto kPrimaryQuietTime = 33 * kCharacterTime;
// Link grant time: the longest pause this host accepts inside a reply.
constexpr auto kGrantTime = 8 * kCharacterTime;

}  // namespace serial

struct LinkPolicy {
    // For each answer of a HART-IP server (a Session Initiate, a keep-alive,
    // a pass-through, the secure handshake).
    std::chrono::milliseconds hart_ip_answer{1000};
    // For a reply on a serial line to start.
    std::chrono::milliseconds serial_answer =
        std::chrono::duration_cast<std::chrono::milliseconds>(serial::kPrimaryQuietTime);
    // For a TCP connection to a HART-IP server.
    std::chrono::milliseconds connect{1000};
    // The inactivity close time a HART-IP session asks for.
    std::chrono::milliseconds inactivity{60000};
    // Tries at a HART-IP session when the link opens.
    int open_tries = 3;
    // The wait before a try at a new HART-IP session after a failed one: the
    // first, doubled after each failure, up to the longest.
    std::chrono::milliseconds first_back_off{100};
    std::chrono::milliseconds longest_back_off{1600};
    // How many more times a command is sent while no device answered it, its
    // reply was unreadable, or the device was busy or its delayed response
    // pending (the same on every link; a method sets its own).
    int32_t send_retries = 2;
    // How many sends in a row (each with its retries) may go unanswered
    // before the host counts the link as lost: a list of reads or writes goes
    // on past a lost reply (a noisy loop recovers) and ends there.
    int32_t unanswered_sends = 2;
};

}  // namespace hartcomps
