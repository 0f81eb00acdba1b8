/*
 * Reads a key file into a list of identities with their binary keys, or throws; a partial list is
 * never returned. The file's permissions are checked before it is opened for reading, then each
 * line is split at its first colon, decoded and compared with the keys already taken. Messages
 * give the line number and at most the identity, so key digits do not reach a log.
 */
#include "hartcomps/link/psk_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace hartcomps {

namespace {

// A PSK of TLS 1.2 is at most 256 bytes; shorter than 16 bytes is too weak to accept.
constexpr size_t kShortestKey = 16;
constexpr size_t kLongestKey = 256;
constexpr size_t kLongestIdentity = 128;

// The digit's value, as 12 for 'c' or 'C', or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<PreSharedKey> ReadPskFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::perms perms = fs::status(path, ec).permissions();
    if (ec) throw std::runtime_error("cannot read the PSK file " + path + ": " + ec.message());
    // One permission bit for group or others is enough to refuse: 0640 fails, 0600 passes.
    if ((perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(perms & fs::perms::mask));
        throw std::runtime_error("the PSK file " + path + " is open to others (mode " + mode +
                                 "): keys must be private; chmod 600 " + path);
    }
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the PSK file " + path);
    std::vector<PreSharedKey> keys;
    std::string line;
    // Skipped lines are counted too, so the number in a message matches the file.
    for (int number = 1; std::getline(in, line); ++number) {
        // Lines ended with CR LF keep the CR after getline; left there, it would count as a bad
        // key digit.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string where = path + " line " + std::to_string(number);
        const size_t colon = line.find(':');
        // The colon's position is also the identity's length, so 0 means an empty identity and 128
        // is the longest allowed.
        if (colon == std::string::npos || colon == 0 || colon > kLongestIdentity) {
            throw std::runtime_error(where + ": expected IDENTITY:HEXKEY (an identity of 1 to " +
                                     std::to_string(kLongestIdentity) + " characters)");
        }
        PreSharedKey key{line.substr(0, colon), {}};
        const std::string hex = line.substr(colon + 1);
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
            if (high < 0 || low < 0) break;
            key.key.push_back(static_cast<uint8_t>(high << 4 | low));
        }
        // Comparing lengths catches both a bad digit, which stopped the loop early, and an odd
        // count: three digits give one byte, and 2 is not 3.
        if (key.key.size() * 2 != hex.size() || key.key.size() < kShortestKey || key.key.size() > kLongestKey) {
            throw std::runtime_error(where + ": the key of '" + key.identity + "' is not " +
                                     std::to_string(kShortestKey) + " to " + std::to_string(kLongestKey) +
                                     " bytes in hexadecimal digits");
        }
        // A server looks its key up by identity, so each may appear only once.
        for (const PreSharedKey& known : keys) {
            if (known.identity == key.identity) throw std::runtime_error(where + ": '" + key.identity + "' again");
        }
        keys.push_back(std::move(key));
    }
    if (keys.empty()) throw std::runtime_error("the PSK file " + path + " holds no IDENTITY:HEXKEY line");
    return keys;
}

}  // namespace hartcomps
