#pragma once
// The USB enrollment store: enrollments gathered in memory without a terminal, saved to
// and read from enroll-data files. Nothing here talks to a terminal.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vordek {

// What the store (and so one enroll-data file) can hold.
inline constexpr int32_t kUsbTemplateCapacity = 3000;
inline constexpr int32_t kUsbPasswordCapacity = 30000;
inline constexpr int32_t kUsbCardCapacity = 30000;
inline constexpr int32_t kUsbNameCapacity = 30000;
inline constexpr int32_t kUsbGlyphCapacity = 3150;

inline constexpr std::size_t kUsbTemplateRecord = 1420; // a template in the terminal form
// Enroll number in bits 31-4, privilege in bits 3-0; then the password or card number.
inline constexpr std::size_t kUsbNumberRecord = 8;
// Enroll number; the 16-byte name field (code page, space padded); four zero bytes.
inline constexpr std::size_t kUsbNameRecord = 24;
inline constexpr std::size_t kUsbNameFieldOffset = 4;
// 16-bit code, then the character's columns of both bitmap bands.
inline constexpr std::size_t kUsbGlyphRecord = 32;

// An enroll-data file: a 15-byte tag without terminator, the counts T, P, C, N and G
// (32-bit little-endian), then the records of the five tables in that order.
inline constexpr std::string_view kEnrollFileTag = "DrevoEnrollData";
inline constexpr std::string_view kEnrollFileShortTag = "XaltaEnrollData"; // a short template was stored
inline constexpr std::size_t kEnrollFileTagSize = 15;
inline constexpr std::size_t kEnrollFileHeaderSize = kEnrollFileTagSize + 5 * 4;

} // namespace vordek
