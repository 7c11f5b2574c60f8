#pragma once
// State shared by every control instance in the process. It is allocated once at full
// size (static storage) and reused by every call, so no operation allocates.
#include "quorvil_codec/bytes.h"
#include "vordek/errors.h"
#include "vordek/usbstore.h"
#include "vordek/vordek_export.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vordek {

// Records as the terminal sent them, with the terminal they were read from, the next
// record to hand out and how many are valid.
template <std::size_t RecordSize, std::size_t Capacity>
struct RecordList {
    static constexpr std::size_t recordSize = RecordSize;
    static constexpr std::size_t capacity = Capacity;

    int32_t machineNumber = 0;
    int32_t cursor = 0;
    int32_t count = 0;
    int32_t announced = 0; // what the terminal said the last Read would send
    std::array<uint8_t, RecordSize * Capacity> records{};

    uint8_t *record(std::size_t index) { return records.data() + index * RecordSize; }
    const uint8_t *record(std::size_t index) const { return records.data() + index * RecordSize; }
};

using GeneralLogList = RecordList<8, 300000>; // 2,400,000 bytes
using SuperLogList = RecordList<12, 2500>;    // 30,000 bytes
using UserList = RecordList<8, 30000>;        // 240,000 bytes, one record per enrollment

// The USB store's tables: records filled from the start, `count` of them in use.
template <std::size_t RecordSize, std::size_t Capacity>
struct StoreTable {
    static constexpr std::size_t recordSize = RecordSize;
    static constexpr std::size_t capacity = Capacity;

    int32_t count = 0;
    std::array<uint8_t, RecordSize * Capacity> records{};

    uint8_t *record(std::size_t index) { return records.data() + index * RecordSize; }
    const uint8_t *record(std::size_t index) const { return records.data() + index * RecordSize; }
    bool full() const { return count >= int32_t(Capacity); }
    std::size_t usedBytes() const { return std::size_t(count) * RecordSize; }
};

struct UsbTables {
    StoreTable<kUsbTemplateRecord, kUsbTemplateCapacity> templates; // 4,260,000 bytes
    StoreTable<kUsbNumberRecord, kUsbPasswordCapacity> passwords;   // 240,000 bytes
    StoreTable<kUsbNumberRecord, kUsbCardCapacity> cards;           // 240,000 bytes
    StoreTable<kUsbNameRecord, kUsbNameCapacity> names;             // 720,000 bytes
    StoreTable<kUsbGlyphRecord, kUsbGlyphCapacity> glyphs;          // 100,800 bytes
};

enum class UsbPhase { Templates, Passwords, Cards };

// Two sets of tables: the one in use, and the one a file is read into, which takes its
// place only when the whole file was good.
struct UsbStore {
    std::array<UsbTables, 2> sets;
    int active = 0;
    int32_t templateCursor = 0;
    int32_t passwordCursor = 0;
    int32_t cardCursor = 0;
    UsbPhase phase = UsbPhase::Templates;
    bool shortFormat = false; // a short-format template was stored

    UsbTables &tables() { return sets[std::size_t(active)]; }
    UsbTables &spare() { return sets[std::size_t(1 - active)]; }
};

struct SharedState {
    int32_t lastError = 0;
    bool enableAccepted = false; // the last EnableDevice reply had a nonzero status
    bool terminalBusy = false;   // the last exchange's send was answered: another host's link
    ErrorDetail detail;
    GeneralLogList generalLog;
    SuperLogList superLog;
    UserList userList;
    // The last template that passed through, in the terminal form.
    std::array<uint8_t, 1420> enrollBuffer{};
    UsbStore usb;
};

// The one copy for the process.
VORDEK_PRIVATE_EXPORT SharedState &sharedState();

inline void setLastError(int32_t code) { sharedState().lastError = code; }
inline void setLastError(LastError code) { setLastError(static_cast<int32_t>(code)); }
inline int32_t lastError() { return sharedState().lastError; }

// Little-endian words, as every record and data block carries them: the wire's helpers.
using quorvil::codec::getU16;
using quorvil::codec::getU32;
using quorvil::codec::putU16;
using quorvil::codec::putU32;

} // namespace vordek
