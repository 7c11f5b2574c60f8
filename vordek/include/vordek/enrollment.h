#pragma once
// Enrollment data: the template formats, the enrollment key and the scrambler that turns
// the terminal form of a template into the form callers keep, and back.
#include "vordek/vordek_export.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vordek {

// 355 signed 32-bit integers in the caller form, 1,420 bytes in either form.
inline constexpr std::size_t kEnrollDataSize = 1420;
inline constexpr std::size_t kEnrollDataWords = kEnrollDataSize / 4;
// A short-format template travels as its first 512 bytes.
inline constexpr std::size_t kShortTemplateSize = 512;
// The word at offset 52 of the terminal form that marks the short format.
inline constexpr uint32_t kShortTemplateMark = 0x24406083u;
inline constexpr std::size_t kShortMarkOffset = 52;
// Header fields of the short format in the terminal form.
inline constexpr std::size_t kShortPrivilegeOffset = 45;
inline constexpr std::size_t kShortBackupOffset = 47;
inline constexpr std::size_t kShortEnrollOffset = 48;
// Header fields of the full format in the terminal form.
inline constexpr std::size_t kFullPrivilegeOffset = 1;
inline constexpr std::size_t kFullBackupOffset = 3;
inline constexpr std::size_t kFullEnrollOffset = 4;
// Bits 15-8 of a fingerprint read's reply value when the terminal sends the short format.
inline constexpr uint32_t kShortReadTag = 0x5A;

// The scrambler's key. The caller form is what the application stores (the template
// texts in PERSONEL.PIZI, enroll-data files): every stored template depends on this
// value, so it must never change.
inline constexpr uint8_t kEnrollScrambleKey = 0xA7;

using EnrollBytes = std::array<uint8_t, kEnrollDataSize>;

// Byte i of one form is byte i of the other XOR (i mod 256) XOR the key; its own inverse.
VORDEK_EXPORT void scrambleEnrollData(std::span<uint8_t, kEnrollDataSize> bytes);

// Whether the terminal form is a short-format template.
VORDEK_EXPORT bool isShortTemplate(std::span<const uint8_t, kEnrollDataSize> terminalForm);

// Backup number in bits 31-28, enroll number in bits 27-0.
inline int32_t enrollmentKey(int32_t backupNumber, int32_t enrollNumber)
{
    return static_cast<int32_t>((static_cast<uint32_t>(backupNumber) << 28)
                                | (static_cast<uint32_t>(enrollNumber) & 0x0FFFFFFFu));
}

// Enroll numbers, backup numbers and write privileges the operations accept.
inline constexpr int32_t kMaxEnrollNumber = 99999999;
inline constexpr int32_t kMaxBackupNumber = 13;
inline constexpr int32_t kPasswordBackup = 10;
inline constexpr int32_t kCardBackup = 11;
inline constexpr int32_t kMaxPrivilege = 3;

// Enrollments one user-list read can hold, and the records the terminal sends per chunk.
inline constexpr int32_t kUserListCapacity = 30000;
inline constexpr int32_t kUserListChunk = 500;

} // namespace vordek
