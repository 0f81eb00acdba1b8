// How the analyser puts values on the HART wire: unsigned integers and
// enumerations big-endian in their width, FLOAT as IEEE 754 single precision
// big-endian, PACKED_ASCII as 6-bit characters (four in three bytes), DATE as
// day, month, year - 1900.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace analyser {

using Bytes = std::vector<uint8_t>;

void PutUnsigned(Bytes& out, uint32_t value, int width);
// Single precision on the wire.
void PutFloat(Bytes& out, double value);
// Pads with blanks to `characters` (a multiple of 4); the text must already
// be valid packed ASCII (IsPackedAscii).
void PutPackedAscii(Bytes& out, const std::string& text, int characters);

// The readers expect the caller to have checked that the bytes are there.
uint32_t GetUnsigned(std::span<const uint8_t> bytes, size_t offset, int width);
float GetFloat(std::span<const uint8_t> bytes, size_t offset);
// The decoded text without its trailing blanks.
std::string GetPackedAscii(std::span<const uint8_t> bytes, size_t offset, int characters);

// Packed ASCII knows the characters 0x20 to 0x5F: blank, digits, capitals and
// some punctuation; lower-case letters are not part of it.
bool IsPackedAscii(const std::string& text, size_t max_characters);

}  // namespace analyser
