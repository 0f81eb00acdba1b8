/*
 * Encodes numbers and text into bytes, most significant first, and decodes them again. Floats and
 * packed text go through the unsigned functions, which therefore fix the byte order for all of
 * them.
 */
#include "wire_format.h"

#include <bit>

namespace analyser {

namespace {

constexpr char kFirstPackedChar = 0x20;
constexpr char kLastPackedChar = 0x5F;

uint8_t SixBitCode(char c) { return static_cast<uint8_t>(c) & 0x3F; }

// Codes 0x00-0x1F stand for 0x40-0x5F, codes 0x20-0x3F for themselves.
char CharOfSixBitCode(uint32_t code) { return static_cast<char>((code & 0x20) != 0 ? code : (code | 0x40)); }

}  // namespace

void PutUnsigned(Bytes& out, uint32_t value, int width) {
    // 0x1234 in width 2 becomes 0x12, 0x34; bits above the width are dropped.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutFloat(Bytes& out, double value) { PutUnsigned(out, std::bit_cast<uint32_t>(static_cast<float>(value)), 4); }

void PutPackedAscii(Bytes& out, const std::string& text, int characters) {
    for (int group = 0; group < characters; group += 4) {
        uint32_t bits = 0;
        for (int i = group; i < group + 4; ++i) {
            const char c = static_cast<size_t>(i) < text.size() ? text[i] : ' ';
            bits = (bits << 6) | SixBitCode(c);
        }
        // Four 6-bit codes fill 24 bits: "HART" becomes 0x20 0x14 0x94.
        PutUnsigned(out, bits, 3);
    }
}

uint32_t GetUnsigned(std::span<const uint8_t> bytes, size_t offset, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes[offset + i];
    return value;
}

float GetFloat(std::span<const uint8_t> bytes, size_t offset) {
    return std::bit_cast<float>(GetUnsigned(bytes, offset, 4));
}

std::string GetPackedAscii(std::span<const uint8_t> bytes, size_t offset, int characters) {
    std::string text;
    for (int group = 0; group < characters; group += 4) {
        // Each four characters take three bytes, so characters 4 to 7 start at byte 3.
        const uint32_t bits = GetUnsigned(bytes, offset + group / 4 * 3, 3);
        for (int shift = 18; shift >= 0; shift -= 6) text += CharOfSixBitCode((bits >> shift) & 0x3F);
    }
    // For all blanks the search gives npos, and npos + 1 wraps to 0, which empties the text.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool IsPackedAscii(const std::string& text, size_t max_characters) {
    if (text.size() > max_characters) return false;
    for (char c : text) {
        // Bytes from 0x80 up fail whether char is signed or not.
        if (c < kFirstPackedChar || c > kLastPackedChar) return false;
    }
    return true;
}

}  // namespace analyser
